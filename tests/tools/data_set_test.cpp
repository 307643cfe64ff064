// The built data set holds every file the game opens, and the tables read as the game reads them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "tests/tools/data_files.h"

using namespace data_test;

namespace {

// Every fixed name the game opens, as the game writes it.
const char* const kFixedFiles[] = {
    "chara.txt", "init00.txt", "init01.txt", "init02.txt", "Effect\\EffectData.txt",
    "image\\title3.bmp", "image\\stage00.bmp", "image\\stage01.bmp", "image\\stage02.bmp", "image\\system.bmp",
    "image\\effect2.bmp", "image\\p_01.dds", "image\\color.dds", "image\\earthenvmap.jpg", "image\\Lake.bmp",
    "image\\spec.bmp", "image\\metal.bmp", "image\\soft.bmp", "image\\tlparticle.bmp", "image\\sky.bmp",
    "image\\star.dds", "image\\load.bmp", "image\\Font.dds_enc", "bin\\Font22.Bin",
    "x\\sky.x", "x\\pel.x", "x\\object\\nsx.x", "x\\object\\plane.x", "x\\object\\box.x", "x\\object\\box2.x",
    "x\\object\\jump.x", "x\\object\\break.x", "x\\object\\ball.x",
};

// Only a regular file counts, so a directory of that name fails. The game-style backslashes are
// turned into '/' by GamePath first.
bool Exists(const std::string& name) { return std::filesystem::is_regular_file(GamePath(name)); }

// The fields are in the order they follow each '#' in chara.txt.
struct CharaRecord {
    int number;
    std::string model, motion, combo;
    int boneA, boneB, scale;
};

// The first field is the record count. Each record starts after the next '#' and is read as seven
// fields. A missing file reads as empty text, so the count is 0 and the result is empty. Fewer '#'
// than the count stops the loop early, so the size can be below the count, which the tests then
// catch.
std::vector<CharaRecord> ReadCharaTable() {
    const std::string text = ReadText("chara.txt");
    size_t pos = 0;
    const int count = std::atoi(NextField(text, pos).c_str());
    std::vector<CharaRecord> records;
    for (int i = 0; i < count; ++i) {
        pos = text.find('#', pos);
        if (pos == std::string::npos) break;
        ++pos;
        CharaRecord r;
        r.number = std::atoi(NextField(text, pos).c_str());
        r.model = NextField(text, pos);
        r.motion = NextField(text, pos);
        r.combo = NextField(text, pos);
        r.boneA = std::atoi(NextField(text, pos).c_str());
        r.boneB = std::atoi(NextField(text, pos).c_str());
        r.scale = std::atoi(NextField(text, pos).c_str());
        records.push_back(r);
    }
    return records;
}

// The script's name is the first field of init0N.txt. The name holds one digit only for stages 0
// to 9.
std::string StageScript(int stage) {
    const std::string text = ReadText("init0" + std::to_string(stage) + ".txt");
    size_t pos = 0;
    return NextField(text, pos);
}

// The texture names inside a .x file, looked up in the model's own folder as the loaders do.
std::vector<std::string> TexturesOf(const std::string& model) {
    // The folder keeps its trailing backslash, so "x\object\box.x" gives "x\object\". A name
    // without a backslash gives rfind's npos, and npos + 1 wraps to 0, so the folder is empty.
    const std::string text = ReadText(model);
    const std::string folder = model.substr(0, model.rfind('\\') + 1);
    std::vector<std::string> names;
    // The next search starts one past the last hit, so each TextureFilename entry is read once,
    // taking the next quoted string after it.
    for (size_t at = text.find("TextureFilename"); at != std::string::npos; at = text.find("TextureFilename", at + 1)) {
        const size_t open = text.find('"', at), close = text.find('"', open + 1);
        names.push_back(folder + text.substr(open + 1, close - open - 1));
    }
    return names;
}

}  // namespace

// Sounds are numbered SE00 to SE15. For n = 12, n / 10 and n % 10 give "SE12".
TEST(DataSet, HoldsEveryFixedFileTheGameOpens) {
    for (const char* name : kFixedFiles) EXPECT_TRUE(Exists(name)) << name;
    for (int n = 0; n < 16; ++n) {
        const std::string name = "wav\\SE" + std::to_string(n / 10) + std::to_string(n % 10) + ".wav";
        EXPECT_TRUE(Exists(name)) << name;
    }
}

// The numbering has three files, init00 to init02, and the fourth name must not resolve to any
// file.
TEST(DataSet, StageSelectFindsThreeStagesAndStopsAtTheFourth) {
    EXPECT_TRUE(Exists("init00.txt") && Exists("init01.txt") && Exists("init02.txt"));
    EXPECT_FALSE(Exists("init03.txt"));
}

TEST(DataSet, CharacterTableNamesTheHeroAndTwoEnemiesWithTheirFiles) {
    const std::vector<CharaRecord> records = ReadCharaTable();
    // This stops the test before records[0] below is read out of range.
    ASSERT_EQ(records.size(), 3u);
    for (const CharaRecord& r : records) {
        EXPECT_TRUE(Exists(r.model)) << r.model;
        EXPECT_TRUE(Exists(r.motion)) << r.motion;
        EXPECT_TRUE(Exists(r.combo)) << r.combo;
        EXPECT_GT(r.scale, 0);
        // The two trail bones are adjacent frames.
        EXPECT_EQ(r.boneB, r.boneA + 1);
        for (const std::string& texture : TexturesOf(r.model)) EXPECT_TRUE(Exists(texture)) << texture;
    }
    // The spark special trails between mesh frames 8 and 9, the hero's hilt and tip.
    EXPECT_EQ(records[0].boneA, 8);
    EXPECT_EQ(records[0].boneB, 9);
}

TEST(DataSet, EveryStageScriptNamesFilesThatExist) {
    for (int stage = 0; stage < 3; ++stage) {
        const std::string script = StageScript(stage);
        // An ASSERT ends the whole test, so one missing script hides any checks on later stages.
        ASSERT_TRUE(Exists(script)) << script;
        const std::string text = ReadText(script);
        EXPECT_EQ(text.find(':'), std::string::npos) << "a ':' makes a line unreadable";
        std::set<int> slots;
        int cells = 0, water = 0, starts = 0;
        std::set<int> objectTypes;
        for (const Statement& s : ReadScript(text)) {
            if (s.command == "AddCell") {
                ASSERT_EQ(s.args.size(), 5u);
                // insert returns false in .second for a slot number seen before, so duplicate
                // slots fail.
                EXPECT_TRUE(slots.insert(std::atoi(s.args[0].c_str())).second);
                // The fifth argument is a base name B that needs B_h.x, B_h.dec, B_w.x and
                // B_w.dec.
                for (const char* suffix : {"_h.x", "_h.dec", "_w.x", "_w.dec"})
                    EXPECT_TRUE(Exists(s.args[4] + suffix)) << s.args[4] << suffix;
                ++cells;
            } else if (s.command == "AddBumpWave") {
                ASSERT_EQ(s.args.size(), 6u);
                EXPECT_TRUE(Exists(s.args[5])) << s.args[5];
                ++water;
            } else if (s.command == "SetPos") {
                ASSERT_EQ(s.args.size(), 3u);
                ++starts;
            } else if (s.command == "AddObject") {
                ASSERT_EQ(s.args.size(), 6u);
                const int type = std::atoi(s.args[0].c_str());
                EXPECT_GE(type, 0);
                EXPECT_LE(type, 5);
                objectTypes.insert(type);
            } else {
                // ReadScript keeps everything before '(' as the command, leading spaces included.
                // Any line that is not one of the four commands above must read exactly "Init".
                EXPECT_EQ(s.command, "Init");
            }
        }
        // Each stage needs at least two cells, some water and exactly one start. It also needs at
        // least five distinct object types, and types can only be 0 to 5.
        EXPECT_GT(cells, 1) << script;
        EXPECT_GT(water, 0) << script;
        EXPECT_EQ(starts, 1) << script;
        EXPECT_GE(objectTypes.size(), 5u) << script;
    }
}

TEST(DataSet, MotionFilesHoldStandRunAttackAndHitWithACommentAfterEveryEntry) {
    for (const CharaRecord& r : ReadCharaTable()) {
        const std::string text = ReadText(r.motion);
        const size_t colon = text.find(':');
        ASSERT_NE(colon, std::string::npos);
        // atoi reads the number right after the colon and stops at the first non-digit.
        const int count = std::atoi(text.c_str() + colon + 1);
        ASSERT_GE(count, 4) << r.motion;
        // One entry a line after the count's line: start, end, loop, hit ';' comment.
        size_t line = text.find('\n', colon) + 1;
        std::vector<std::array<int, 4>> entries;
        for (int i = 0; i < count; ++i) {
            const size_t end = text.find('\n', line);
            const std::string l = text.substr(line, end - line);
            const size_t semicolon = l.find(';');
            ASSERT_NE(semicolon, std::string::npos) << l;
            EXPECT_GT(l.size(), semicolon + 1) << "a comment must follow the ';': " << l;
            std::array<int, 4> e{};
            // A line with fewer than four numbers leaves the missing fields at 0 from e{}.
            std::sscanf(l.c_str(), "%d,%d,%d,%d", &e[0], &e[1], &e[2], &e[3]);
            entries.push_back(e);
            line = end + 1;
        }
        EXPECT_EQ(entries[0][2], 1);  // stand loops
        EXPECT_EQ(entries[1][2], 1);  // run loops
        EXPECT_EQ(entries[2][2], 0);  // an attack must end for the enemy's attack state to end
        // The fourth field is the hit flag: the attack entry, third, has it set, and the hit
        // entry, fourth, has it clear.
        EXPECT_EQ(entries[2][3], 1);
        EXPECT_EQ(entries[3][3], 0);
        // Every entry must end after it starts.
        for (const auto& e : entries) EXPECT_LT(e[0], e[1]);
    }
}

// After NextField reads the length, pos sits on the comma that ends it. Each value then runs from
// pos + 1 to the next comma. For example, "...:5,0,2,4,5,-1," gives {0, 2, 4, 5, -1}.
TEST(DataSet, HeroComboChainsThreeAttacksAndEveryComboEnds) {
    std::vector<CharaRecord> records = ReadCharaTable();
    for (const CharaRecord& r : records) {
        const std::string text = ReadText(r.combo);
        size_t pos = 0;
        ASSERT_GE(std::atoi(NextField(text, pos).c_str()), 1);
        const int length = std::atoi(NextField(text, pos).c_str());
        std::vector<int> list;
        for (int i = 0; i < length; ++i) {
            const size_t next = text.find(',', pos + 1);
            list.push_back(std::atoi(text.substr(pos + 1, next - pos - 1).c_str()));
            pos = next;
        }
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back(), -1) << r.combo;
        // Comparing addresses picks out the first record, the hero, without using an index.
        if (&r == &records[0]) {
            EXPECT_EQ(list, (std::vector<int>{0, 2, 4, 5, -1}));
        }
    }
}

// A definition is a '#', a sheet name, a frame count and then one "{l,t,r,b}" rect per frame. Each
// rect is followed by a field that is -1 or -2 on the last frame.
TEST(DataSet, EffectDefinitionsCutTheirFramesFromTheAtlas) {
    const std::string text = ReadText("Effect\\EffectData.txt");
    size_t pos = 0;
    const int count = std::atoi(NextField(text, pos).c_str());
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 64);
    for (int d = 0; d < count; ++d) {
        pos = text.find('#', pos);
        ASSERT_NE(pos, std::string::npos);
        const std::string sheet = NextField(text, pos);
        EXPECT_TRUE(Exists(sheet)) << sheet;
        const int frames = std::atoi(NextField(text, pos).c_str());
        ASSERT_GT(frames, 0);
        int last = 0;
        for (int f = 0; f < frames; ++f) {
            const size_t open = text.find('{', pos), close = text.find('}', open);
            int rect[4] = {};
            // All four numbers must parse, or the rect checks below would compare zeros.
            ASSERT_EQ(std::sscanf(text.substr(open + 1, close - open - 1).c_str(), "%d,%d,%d,%d", &rect[0], &rect[1],
                                  &rect[2], &rect[3]),
                      4);
            EXPECT_LT(rect[0], rect[2]);
            EXPECT_LT(rect[1], rect[3]);
            // Right edges stay within 512 and bottom edges within 1024.
            EXPECT_LE(rect[2], 512);
            EXPECT_LE(rect[3], 1024);
            // Moving pos to the '}' makes NextField read the value after the brace, not a field
            // inside the rect.
            pos = close;
            last = std::atoi(NextField(text, pos).c_str());
        }
        EXPECT_TRUE(last == -1 || last == -2) << "definition " << d << " runs past its end";
    }
}

TEST(DataSet, EveryMeshUsesEachOfItsMaterialsAndFindsItsTextures) {
    // The mesh loaders pair attribute group i with material i: a material no face uses would
    // shift every later group onto the wrong material.
    int meshes = 0;
    // Names are turned back into backslash form so ReadText and TexturesOf see them as the game
    // does; TexturesOf needs the backslash to find the folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(GamePath("x"))) {
        if (entry.path().extension() != ".x") continue;
        std::string name = std::filesystem::relative(entry.path(), VARNELD_GAME_DIR).string();
        for (char& c : name)
            if (c == '/') c = '\\';
        const std::string text = ReadText(name);
        for (size_t at = text.find("MeshMaterialList {"); at != std::string::npos;
             at = text.find("MeshMaterialList {", at + 1)) {
            // 18 is the length of "MeshMaterialList {", so pos sits on the material count.
            size_t pos = at + 18;
            char* end = nullptr;
            const long materials = std::strtol(text.c_str() + pos, &end, 10);
            // end + 1 skips the one separator after each number, and strtol skips any whitespace
            // before the next. The face count comes first, then that many material indices, one
            // per face.
            const long faces = std::strtol(end + 1, &end, 10);
            std::set<long> used;
            for (long f = 0; f < faces; ++f) used.insert(std::strtol(end + 1, &end, 10));
            ASSERT_GT(materials, 0) << name;
            // Equal counts and a largest index of materials - 1 are checked together. With 3
            // materials, {0, 1, 2} passes, while {0, 2} and {1, 2, 3} fail.
            EXPECT_EQ(used.size(), size_t(materials)) << name;
            EXPECT_EQ(*used.rbegin(), materials - 1) << name;
            ++meshes;
        }
        for (const std::string& texture : TexturesOf(name)) EXPECT_TRUE(Exists(texture)) << name << ": " << texture;
    }
    // The count is of MeshMaterialList blocks over all .x files, not of files.
    EXPECT_GT(meshes, 40);
}
