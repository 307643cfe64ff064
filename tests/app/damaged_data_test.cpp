// The shipped data set with one file damaged at a time: the game runs on and stops cleanly, and
// the load that failed names the file, in the log where the game has a line for that load and
// otherwise on stderr, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>

#include "tests/app/harness.h"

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
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.file << " / " << c.why; }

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
    {"vsh/diffuse.vsh", Damage::Deleted, Where::Log, "OpenError -> vsh\\diffuse.vsh", "OpenError"},
    {"vsh/diffuse.vsh", Damage::Overwritten, Where::Log, "LoadVertexShader -> vsh\\diffuse.vsh(", "error: "},
    // Models: the characters' and the stage's, each loaded more than once in a run.
    {"x/hero.x", Damage::CutToHalf, Where::Stderr, "x\\hero.x: ", "cut short at line "},
    {"x/goblin.x", Damage::Deleted, Where::Stderr, "x\\goblin.x: ", "cannot be opened"},
    {"x/knight.x", Damage::Overwritten, Where::Stderr, "x\\knight.x: ", "not a .x file"},
    {"x/water.x", Damage::CutToNothing, Where::Stderr, "x\\water.x: ", "empty"},
    {"x/stage/st00a_h.x", Damage::CutToHalf, Where::Stderr, "x\\stage\\st00a_h.x: ", "cut short at line "},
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
    // A JPEG cut short still draws the part it holds.
    {"image/earthenvmap.jpg", Damage::CutToHalf, Where::Stderr, "image\\earthenvmap.jpg: ",
     "texture loaded from a damaged file: cut short at byte "},
    // Collision files.
    {"x/stage/st00a_h.dec", Damage::CutToHalf, Where::Log, "ReadDec -> x\\stage\\st00a_h.dec: ", "cut short at byte "},
    {"x/stage/st00a_w.dec", Damage::CutToNothing, Where::Log, "ReadDec -> x\\stage\\st00a_w.dec: ", "empty"},
    {"x/stage/st00b_h.dec", Damage::Deleted, Where::Log, "open error -> x\\stage\\st00b_h.dec: ",
     "cannot be opened (No such file or directory)"},
};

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
    GameRun run;
    run.DamageFile(c.file, c.damage);
    app_test::WalkToStageSelect walk;
    testctl::SetFrameHook([&walk, reach = c.reach](int present) {
        const bool far = reach == Reach::StageSelect ? walk.Advance() || present >= 600 : present >= 20;
        if (far) PostQuitMessage(0);
    });
    ::testing::internal::CaptureStderr();
    int exitCode = run.Run();
    std::string written = ::testing::internal::GetCapturedStderr();
    std::string log = run.Log();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(log.find("...end"), std::string::npos) << "the log is complete";
    const std::string& channel = c.where == Where::Log ? log : written;
    EXPECT_EQ(CountLines(channel, c.named, c.why), 1) << (c.where == Where::Log ? "log:\n" : "stderr:\n") << channel;
    // Said in the log, it is not said again on stderr.
    if (c.where == Where::Log) {
        std::string name = c.file;
        std::replace(name.begin(), name.end(), '/', '\\');
        EXPECT_EQ(written.find(name), std::string::npos) << written;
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
