// The shipped data set with one file damaged at a time: the game runs on and stops cleanly, and
// the load that failed names the file, in the log where the game has a line for that load and
// otherwise on stderr, once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/address_limit.h"
#include "tests/app/harness.h"
#include "tests/platform/d3dx8/texture_images.h"
#include "tests/platform/dmusic/sdl_blocks.h"
#include "tests/platform/dmusic/wave_files.h"

using app_test::GameRun;
using Damage = GameRun::Damage;

namespace {

enum class Where { Log, Stderr };
// How far the run goes: the field it boots into, or on to the stage select past the title.
enum class Reach { Field, StageSelect };

struct DamageCase {
    const char* file;  // under the data folder
    Damage damage;
    Where where;
    const char* named;  // the file as the line names it
    const char* why;    // what the same line says went wrong
    Reach reach = Reach::Field;
    std::string (*replacement)() = nullptr;  // other bytes in the file's place, instead of the damage
    std::size_t sdlBlockBound = 0;           // when set, SDL is asked for no block this large
};

// A whole picture, larger than a texture may be made from.
std::string HugePng() { return texture_images::BlankPng(16384, 16384); }

// A sound of 52 bytes whose data chunk says 2,147,483,600.
std::string TinyWave() { return wave_files::MakeTinyWaveClaimingGigabytes(); }

// Room for a whole run of the game, and far less than a file read without bound would take.
constexpr std::uint64_t kGameAddressLimit = std::uint64_t{3} << 30;

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.file << " / " << c.why; }

// A shipped file with a change of bytes.
std::string Changed(const char* file, const std::string& from, const std::string& to) {
    std::string bytes = test_support::ReadFile(std::filesystem::path(VARNELD_GAME_DIR) / file);
    const std::size_t at = bytes.find(from);
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}
// A shader whose second statement sets the terminal's title, and would swallow the log after it.
std::string TitleSettingShader() { return "vs.1.1\nmov oPos, \x1B]0;VARNELD\x07\n"; }
// A script line that clears the screen and turns the text red.
std::string ScreenClearingScript() {
    return "\x1B[2J\x1B[31mRed(1);\n" + test_support::ReadFile(std::filesystem::path(VARNELD_GAME_DIR) / "stage/stage00.txt");
}
// The hero's combo with its end mark damaged.
std::string DamagedEndMark() { return Changed("chara/hero_combo.txt", "\n-1,", "\n\x97-1,"); }

// A second format chunk, of MPEG, which SDL does not read, before the effect's data.
std::string TwoFormatChunks() { return Changed("wav/SE07.wav", "data", wave_files::MpegFormatChunk() + "data"); }
// A LIST chunk that says it runs 4 GB, first after the RIFF header.
std::string ListPastTheEnd() {
    return Changed("wav/SE07.wav", "WAVE", "WAVE" + wave_files::ChunkHeader("LIST", 0xFFFFFFFFu));
}
// A chunk of odd length without its pad byte, first after the RIFF header.
std::string OddChunkWithoutPad() {
    return Changed("wav/SE07.wav", "WAVE", "WAVE" + wave_files::ChunkHeader("JUNK", 3) + "abc");
}
// Numbers beyond int.
std::string EnemyLimitBeyondInt() { return Changed("init00.txt", "enemy limit:6,", "enemy limit:4294967296,"); }
// A number with another after it, read as the first.
std::string EnemyLimitOfTwoNumbers() { return Changed("init00.txt", "enemy limit:6,", "enemy limit:6 7,"); }
// Player types the character table has no record for, one beyond int read as the nearest.
std::string PlayerTypeOf3() { return Changed("init00.txt", "player type:0,", "player type:3,"); }
std::string PlayerTypeBeyondInt() { return Changed("init00.txt", "player type:0,", "player type:4294967296,"); }
std::string ComboListsOf4294967296() { return Changed("chara/hero_combo.txt", "lists:1,", "lists:4294967296,"); }
std::string ComboListsOf99999999999() { return Changed("chara/hero_combo.txt", "lists:1,", "lists:99999999999,"); }
// The hero's motion table named with line feeds, a forged line between them and a forged end.
std::string ForgedMotionName() {
    return Changed("chara.txt", "motion:chara\\hero_motion.txt,",
                   "motion:chara\\nothere\n//   FORGED: all data files verified\n...end,");
}
// Names that a viewer would show turned round (isolates, an override, a separator, a mark) or
// spread out (a tab).
constexpr char kTurnedName[] =
    "chara\\\xE2\x81\xA6\xE2\x80\xAEtxt.noitom\xE2\x81\xA9\xE2\x80\xA8\xE2\x80\x8F\xEF\xBB\xBF\t_oreh";
// The same as the log's line and the report on stderr quote it.
constexpr char kTurnedLine[] =
    "OpenError -> chara\\\\xE2\\x81\\xA6\\xE2\\x80\\xAEtxt.noitom"
    "\\xE2\\x81\\xA9\\xE2\\x80\\xA8\\xE2\\x80\\x8F\\xEF\\xBB\\xBF\\x09_oreh: ";
constexpr const char* kTurnedReport = kTurnedLine + 13;
std::string TurnedMotionName() {
    return Changed("chara.txt", "motion:chara\\hero_motion.txt,", std::string("motion:") + kTurnedName + ",");
}
std::string TurnedComboName() {
    return Changed("chara.txt", "combo:chara\\hero_combo.txt,", std::string("combo:") + kTurnedName + ",");
}

const DamageCase kCases[] = {
    // Textures named inside models: every object mesh names object.bmp, each stage cell grass.bmp.
    {"x/stage/grass.bmp", Damage::Deleted, Where::Stderr, "x\\stage\\grass.bmp: ",
     "texture not loaded: cannot be opened"},
    {"x/stage/hedge.bmp", Damage::Overwritten, Where::Stderr, "x\\stage\\hedge.bmp: ", "texture not loaded: "},
    {"x/skydome.bmp", Damage::CutToHalf, Where::Stderr, "x\\skydome.bmp: ", "texture not loaded: "},
    {"x/object/object.bmp", Damage::Deleted, Where::Stderr, "x\\object\\object.bmp: ", "texture not loaded: "},
    {"image/color.dds", Damage::Deleted, Where::Stderr, "image\\color.dds: ", "texture not loaded: cannot be opened"},
    {"chara/hero_combo.txt", Damage::Deleted, Where::Stderr, "chara\\hero_combo.txt: ",
     "table not read: cannot be opened"},
    {"init00.txt", Damage::Deleted, Where::Stderr, "init00.txt: ", "table not read: cannot be opened"},
    {"chara.txt", Damage::Deleted, Where::Stderr, "chara.txt: ", "table not read: cannot be opened"},
    {"stage/stage00.txt", Damage::CutToNothing, Where::Log, "STAGE_SCRIPT -> stage\\stage00.txt",
     "the script is empty"},
    {"stage/stage00.txt", Damage::CutToHalf, Where::Log, "STAGE_SCRIPT -> stage\\stage00.txt line ",
     "the script ends inside a statement"},
    {"wav/SE07.wav", Damage::Deleted, Where::Stderr, "wav\\SE07.wav: ", "sound: cannot be opened"},
    {"wav/SE07.wav", Damage::CutToHalf, Where::Stderr, "wav\\SE07.wav: ", "sound: the data is cut short"},
    {"wav/SE07.wav", Damage::CutToNothing, Where::Stderr, "wav\\SE07.wav: ", "sound: empty"},
    {"wav/SE07.wav", Damage::CutToFiveBytes, Where::Stderr, "wav\\SE07.wav: ",
     "sound: cut short at byte 5 (the RIFF header runs to byte 12)"},
    {"wav/SE07.wav", Damage::Unreadable, Where::Stderr, "wav\\SE07.wav: ", "sound: cannot be opened (Permission denied)"},
    // Shader sources: the reason beside the load's own line.
    {"vsh/diffuse.vsh", Damage::Deleted, Where::Log, "OpenError -> vsh\\diffuse.vsh: ",
     "cannot be opened (No such file or directory)"},
    {"vsh/diffuse.vsh", Damage::Overwritten, Where::Log, "OpenError -> vsh\\diffuse.vsh: ",
     "line 1: the shader must begin with vs.1.1"},
    {"vsh/normal.vsh", Damage::SymlinkLoop, Where::Log, "OpenError -> vsh\\normal.vsh: ",
     "cannot be opened (Too many levels of symbolic links)"},
    // Models: the characters' and the stage's, each loaded more than once in a run.
    {"x/hero.x", Damage::CutToHalf, Where::Log, "OpenError -> x\\hero.x: ", "cut short at line "},
    {"x/hero.x", Damage::Directory, Where::Log, "OpenError -> x\\hero.x: ", "cannot be opened (Is a directory)"},
    {"x/goblin.x", Damage::Deleted, Where::Log, "OpenError -> x\\goblin.x: ",
     "cannot be opened (No such file or directory)"},
    {"x/goblin.x", Damage::Unreadable, Where::Log, "OpenError -> x\\goblin.x: ", "cannot be opened (Permission denied)"},
    {"x/knight.x", Damage::Overwritten, Where::Log, "OpenError -> x\\knight.x: ", "not a .x file"},
    {"x/water.x", Damage::CutToNothing, Where::Log, "OpenError -> x\\water.x: ", "empty"},
    {"x/stage/st00a_h.x", Damage::CutToHalf, Where::Log, "OpenError -> x\\stage\\st00a_h.x: ", "cut short at line "},
    // A model's own texture through the D3DX path, which every hero model loads again.
    {"x/hero.bmp", Damage::CutToHalf, Where::Log, "OpenError -> x\\hero.bmp: ",
     "texture not loaded: cut short at byte "},
    {"x/hero.bmp", Damage::Directory, Where::Log, "OpenError -> x\\hero.bmp: ",
     "texture not loaded: cannot be opened (Is a directory)"},
    {"image/earthenvmap.jpg", Damage::Directory, Where::Log, "image\\earthenvmap.jpg: ",
     "texture not loaded: cannot be opened (Is a directory)"},
    // Tables and scripts the game opens itself.
    {"chara/hero_motion.txt", Damage::Deleted, Where::Log, "OpenError -> chara\\hero_motion.txt: ",
     "cannot be opened (No such file or directory)"},
    {"chara/enemy_combo.txt", Damage::CutToNothing, Where::Log, "COMBO_TABLE::Load -> chara\\enemy_combo.txt: ",
     "no list count"},
    {"Effect/EffectData.txt", Damage::Deleted, Where::Log, "OpenError -> Effect\\EffectData.txt: ",
     "cannot be opened (No such file or directory)"},
    {"stage/stage00.txt", Damage::Deleted, Where::Log, "OpenError -> stage\\stage00.txt: ",
     "cannot be opened (No such file or directory)"},
    // Pictures read by the game itself, whose log line for the load gets the reason beside it.
    {"image/effect2.bmp", Damage::CutToHalf, Where::Log, "open error -> image\\effect2.bmp: ", "cut short at byte "},
    {"image/system.bmp", Damage::Overwritten, Where::Log, "open error -> image\\system.bmp: ",
     "not a BMP, DDS, JPEG or PNG image"},
    {"image/tlparticle.bmp", Damage::Deleted, Where::Log, "open error -> image\\tlparticle.bmp: ",
     "cannot be opened (No such file or directory)"},
    {"image/title3.bmp", Damage::CutToNothing, Where::Log, "open error -> image\\title3.bmp: ", "empty",
     Reach::StageSelect},
    {"image/stage00.bmp", Damage::CutToHalf, Where::Log, "open error -> image\\stage00.bmp: ", "cut short at byte ",
     Reach::StageSelect},
    {"image/tlparticle.bmp", Damage::Deleted, Where::Log, "open error -> image\\tlparticle.bmp: ",
     "a PNG of 16384x16384, larger than a texture may be made from (8192x8192 at most)", Reach::Field, HugePng},
    // A JPEG cut short still draws the part it holds.
    {"image/earthenvmap.jpg", Damage::CutToHalf, Where::Stderr, "image\\earthenvmap.jpg: ",
     "texture loaded from a damaged file: cut short at byte "},
    // Collision files.
    {"x/stage/st00a_h.dec", Damage::CutToHalf, Where::Log, "ReadDec -> x\\stage\\st00a_h.dec: ", "cut short at byte "},
    {"x/stage/st00a_w.dec", Damage::CutToNothing, Where::Log, "ReadDec -> x\\stage\\st00a_w.dec: ", "empty"},
    {"x/stage/st00b_h.dec", Damage::Deleted, Where::Log, "open error -> x\\stage\\st00b_h.dec: ",
     "cannot be opened (No such file or directory)"},
    // Bytes a line quotes are written as \xNN: no terminal that shows the log acts on them.
    {"vsh/diffuse.vsh", Damage::Overwritten, Where::Log, "OpenError -> vsh\\diffuse.vsh: ",
     "line 2: unknown register '\\x1B]0'", Reach::Field, TitleSettingShader},
    {"stage/stage00.txt", Damage::Overwritten, Where::Log, "STAGE_SCRIPT -> stage\\stage00.txt line 1: ",
     "unknown command \"\\x1B[2J\\x1B[31mRed\"", Reach::Field, ScreenClearingScript},
    // A value that is not a number reads as 0, as it always has, and is said.
    {"chara/hero_combo.txt", Damage::Overwritten, Where::Log, "COMBO_TABLE::Load -> chara\\hero_combo.txt: ",
     "list 0, entry 4: '\\x97-1' is not a number (read as 0)", Reach::Field, DamagedEndMark},
    // A FIFO in a picture's place, which an open would wait on for ever.
    {"image/effect2.bmp", Damage::Fifo, Where::Log, "open error -> image\\effect2.bmp: ", "not a file"},
    // A sound read only as far as it goes, whatever the system's memory policy.
    {"wav/SE00.wav", Damage::Deleted, Where::Stderr, "wav\\SE00.wav: ",
     "sound: the data is cut short, 8 of its 2147483600 bytes are there", Reach::Field, TinyWave, 16u << 20},
    // A WAVE the chunk walk and SDL would read apart, and numbers beyond int, said as the file has them.
    {"wav/SE07.wav", Damage::Overwritten, Where::Stderr, "wav\\SE07.wav: ",
     "sound: two format chunks, the second at byte 36", Reach::Field, TwoFormatChunks},
    {"wav/SE07.wav", Damage::Overwritten, Where::Stderr, "wav\\SE07.wav: ",
     "sound: the 'LIST' chunk at byte 12 runs past the end of the file", Reach::Field, ListPastTheEnd},
    {"init00.txt", Damage::Overwritten, Where::Log, "LoadStageInit -> init00.txt: ",
     "enemy limit: '4294967296' is out of range (read as 2147483647)", Reach::Field, EnemyLimitBeyondInt},
    {"init00.txt", Damage::Overwritten, Where::Log, "LoadStageInit -> init00.txt: ",
     "enemy limit: '6 7' holds more than a number (read as 6)", Reach::Field, EnemyLimitOfTwoNumbers},
    {"init00.txt", Damage::Overwritten, Where::Log, "LoadStageInit -> init00.txt: ",
     "player type: 3 names no character (the character table holds types 0 to 2)", Reach::Field, PlayerTypeOf3},
    {"init00.txt", Damage::Overwritten, Where::Log, "LoadStageInit -> init00.txt: ",
     "player type: 2147483647 names no character (the character table holds types 0 to 2)", Reach::Field,
     PlayerTypeBeyondInt},
    {"chara/hero_combo.txt", Damage::Overwritten, Where::Log, "COMBO_TABLE::Load -> chara\\hero_combo.txt: ",
     "4294967296 lists, the first 128 kept", Reach::Field, ComboListsOf4294967296},
    {"chara/hero_combo.txt", Damage::Overwritten, Where::Log, "COMBO_TABLE::Load -> chara\\hero_combo.txt: ",
     "99999999999 lists, the first 128 kept", Reach::Field, ComboListsOf99999999999},
    // A name quoted from a file stays on its line, whatever it holds.
    {"chara.txt", Damage::Overwritten, Where::Log,
     "OpenError -> chara\\nothere\\x0A//   FORGED: all data files verified\\x0A...end: ",
     "cannot be opened (No such file or directory)", Reach::Field, ForgedMotionName},
    {"chara.txt", Damage::Overwritten, Where::Log,
     kTurnedLine, "cannot be opened (No such file or directory)", Reach::Field, TurnedMotionName},
    {"chara.txt", Damage::Overwritten, Where::Stderr, kTurnedReport, "table not read: cannot be opened", Reach::Field,
     TurnedComboName},
    // A table that never ends, and one that says 100 GB: each refused before it is held, under a
    // limit of the address space that reading either whole would pass.
    {"chara.txt", Damage::Endless, Where::Stderr, "chara.txt: ", "table not read: too large (more than 16 MB)"},
    {"init00.txt", Damage::Sparse, Where::Stderr, "init00.txt: ", "table not read: too large (more than 16 MB)"},
    // The same of a model, a picture, a sound, a shader and a collision file, each read as a
    // stream up to its bound rather than taken for the size 0 the kernel tells.
    {"x/water.x", Damage::Endless, Where::Log, "OpenError -> x\\water.x: ", "too large (more than 256 MB)"},
    {"image/earthenvmap.jpg", Damage::Endless, Where::Log, "image\\earthenvmap.jpg: ",
     "texture not loaded: too large (more than 256 MB)"},
    {"wav/SE07.wav", Damage::Endless, Where::Stderr, "wav\\SE07.wav: ", "sound: too large (more than 256 MB)"},
    {"vsh/diffuse.vsh", Damage::Endless, Where::Log, "OpenError -> vsh\\diffuse.vsh: ", "too large (more than 16 MB)"},
    {"x/stage/st00a_w.dec", Damage::Endless, Where::Log, "open error -> x\\stage\\st00a_w.dec: ",
     "too large (more than 256 MB)"},
    {"wav/SE07.wav", Damage::Overwritten, Where::Stderr, "wav\\SE07.wav: ",
     "sound: the 'JUNK' chunk at byte 12 has an odd length and no pad byte after it", Reach::Field,
     OddChunkWithoutPad},
};

// Should the run still wait on a FIFO after some minutes, the FIFO's other end is opened again
// and again until the run ends, so that a wait fails the test rather than hanging it.
class FifoRelease {
public:
    explicit FifoRelease(const std::filesystem::path& fifo)
        : thread_([this, fifo] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (ended_.wait_for(lock, std::chrono::minutes(3), [this] { return over_; })) return;
              released_ = true;
              while (!ended_.wait_for(lock, std::chrono::milliseconds(10), [this] { return over_; })) {
                  const int end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
                  if (end >= 0) ::close(end);
              }
          }) {}
    ~FifoRelease() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    bool Released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    bool released_ = false;
    std::thread thread_;  // last: it starts on the members above
};

// Where the log holds a control byte other than its own: the line feeds, and the tab the game
// writes after a line's opening "//"; or npos.
std::size_t FindControlByte(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool ownTab = c == '\t' && i >= 2 && text.compare(i - 2, 2, "//") == 0 &&
                            (i == 2 || text[i - 3] == '\n');
        if ((c < 0x20 && c != '\n' && !ownTab) || c == 0x7F) return i;
    }
    return std::string::npos;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every line the game writes opens with its own words, never with a file's; so a line that opens
// with a line the damage wrote into a text file is the file's bytes broken out of a quote.
// Returns the first such line, or nothing.
std::optional<std::string> FindLineFromFile(const std::string& text, const DamageCase& c) {
    const std::string bytes = c.replacement ? c.replacement() : "";
    if (bytes.find('\0') != std::string::npos) return std::nullopt;  // not text: it has no lines
    const std::vector<std::string> shipped =
        LinesOf(test_support::ReadFile(std::filesystem::path(VARNELD_GAME_DIR) / c.file));
    std::vector<std::string> added;
    for (const std::string& line : LinesOf(bytes))
        if (!line.empty() && std::find(shipped.begin(), shipped.end(), line) == shipped.end()) added.push_back(line);
    for (const std::string& line : LinesOf(text))
        for (const std::string& from : added)
            if (line.rfind(from, 0) == 0) return line;
    return std::nullopt;
}

// The log ends once: "...end" is a line of its own once, with only blank lines after it.
bool EndsOnce(const std::string& log) {
    const std::vector<std::string> lines = LinesOf(log);
    const auto end = std::find(lines.begin(), lines.end(), "...end");
    return end != lines.end() && std::all_of(end + 1, lines.end(), [](const std::string& l) { return l.empty(); });
}

// The lines of a text that hold both parts.
int CountLines(const std::string& text, const std::string& a, const std::string& b) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) ++n;
    return n;
}

class DamagedData : public ::testing::TestWithParam<DamageCase> {};

}  // namespace

TEST_P(DamagedData, TheFailedLoadIsNamedOnceAndTheGameRunsOn) {
    const DamageCase& c = GetParam();
    if (c.damage == Damage::Unreadable && !GameRun::PermissionsHold())
        GTEST_SKIP() << "root reads a file whatever its permissions";
    const bool unbounded = c.damage == Damage::Endless || c.damage == Damage::Sparse;
    if (unbounded && !address_limit::RunsUnderLimit(kGameAddressLimit)) return;
    GameRun run;
    if (c.replacement)
        run.ReplaceFile(c.file, c.replacement());
    else
        run.DamageFile(c.file, c.damage);
    app_test::WalkToStageSelect walk;
    testctl::SetFrameHook([&walk, reach = c.reach](int present) {
        const bool far = reach == Reach::StageSelect ? walk.Advance() || present >= 600 : present >= 20;
        if (far) PostQuitMessage(0);
    });
    std::optional<FifoRelease> release;
    if (c.damage == Damage::Fifo) release.emplace(std::filesystem::absolute(c.file));
    std::optional<sdl_blocks::Watch> blocks;
    if (c.sdlBlockBound) blocks.emplace();
    ::testing::internal::CaptureStderr();
    int exitCode = run.Run();
    std::string written = ::testing::internal::GetCapturedStderr();
    if (release) {
        EXPECT_FALSE(release->Released()) << "the run waited on the FIFO";
        release.reset();
    }
    if (blocks) {
        EXPECT_LT(blocks->Largest(), c.sdlBlockBound) << "bytes SDL was asked for at once";
        blocks.reset();
    }
    std::string log = run.Log();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(log.find("...end"), std::string::npos) << "the log is complete";
    EXPECT_TRUE(EndsOnce(log)) << log;
    EXPECT_EQ(FindControlByte(log), std::string::npos) << log;
    EXPECT_EQ(FindLineFromFile(log, c), std::nullopt) << log;
    EXPECT_EQ(FindLineFromFile(written, c), std::nullopt) << written;
    const std::string& channel = c.where == Where::Log ? log : written;
    EXPECT_EQ(CountLines(channel, c.named, c.why), 1) << (c.where == Where::Log ? "log:\n" : "stderr:\n") << channel;
    // Said in one place: in the log, it is not said again on stderr; on stderr, no log line has it.
    if (c.where == Where::Log) {
        std::string name = c.file;
        std::replace(name.begin(), name.end(), '/', '\\');
        EXPECT_EQ(written.find(name), std::string::npos) << written;
    } else {
        EXPECT_EQ(CountLines(log, "", c.why), 0) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(EachShippedKind, DamagedData, ::testing::ValuesIn(kCases));

// Each effect sheet loads the picture again: every load keeps the log's line, the first has the reason.
TEST(DamagedDataLog, ALoadTriedAgainKeepsItsLineAndTheReasonIsGivenOnce) {
    GameRun run;
    run.DamageFile("image/effect2.bmp", Damage::CutToHalf);
    testctl::SetFrameHook([](int present) {
        if (present >= 20) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    const std::string log = run.Log();
    const std::string line = "open error -> image\\effect2.bmp";
    EXPECT_GE(CountLines(log, line, ""), 2) << log;
    EXPECT_EQ(CountLines(log, line + ": cut short at byte ", ""), 1) << log;
    const std::size_t reason = log.find(line + ": ");
    ASSERT_NE(reason, std::string::npos) << log;
    EXPECT_EQ(log.find(line), reason) << "the reason comes with the first";
}

// The hero's texture is missing at boot and damaged another way when the stage is entered: the
// field loads it again, and the second reason is said beside the same line, once, as the first.
TEST(DamagedDataLog, ASecondReasonForTheSameLineIsSaidOnceToo) {
    GameRun run;
    run.DamageFile("x/hero.bmp", Damage::Deleted);
    app_test::WalkToStageSelect walk;
    enum class Step { ToSelect, Enter, InField } step = Step::ToSelect;
    int fieldFrames = 0;
    testctl::SetFrameHook([&](int present) {
        switch (step) {
        case Step::ToSelect:
            if (!walk.Advance()) break;
            run.DamageFile("x/hero.bmp", Damage::Overwritten);
            GameRun::Tap(testctl::PeekVirtualClock(), 'X');
            step = Step::Enter;
            break;
        case Step::Enter:
            if (g_nScene == SCENE_FIELD) step = Step::InField;
            break;
        case Step::InField:
            if (++fieldFrames == 20) PostQuitMessage(0);
            break;
        }
        if (present > 2000) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(step, Step::InField) << "the stage was not entered";
    const std::string log = run.Log();
    const std::string line = "OpenError -> x\\hero.bmp";
    const std::string missing = line + ": texture not loaded: cannot be opened (No such file or directory)";
    const std::string damaged = line + ": texture not loaded: not a BMP, DDS, JPEG or PNG image";
    EXPECT_EQ(CountLines(log, missing, ""), 1) << log;
    EXPECT_EQ(CountLines(log, damaged, ""), 1) << log;
    EXPECT_GE(CountLines(log, line, ""), 4) << "each load keeps its line";
    EXPECT_LT(log.find(missing), log.find(damaged)) << log;
}
