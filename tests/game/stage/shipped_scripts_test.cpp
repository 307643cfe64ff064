/*
 * Runs every stage record of the built data set through the stage loader and the script
 * interpreter, inside a scratch folder that links to the game folder. For each record, the script
 * is first only parsed statement by statement. That pass counts the cells, waves and objects it
 * names and checks that each named file exists. The script is then run for real, and the loaded
 * globals must match those counts, with the player and every object standing over a floor. After
 * the last stage, every field object mesh is loaded, and the log must hold no script or open
 * error. LinkGameDir has to run before StartDevice, and FreeStage has to run between stages so the
 * counts start from zero.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/file.h"
#include "effects/lake.h"
#include "game/cell_set.h"
#include "game/field.h"
#include "game/field_object.h"
#include "game/stage_init.h"
#include "game/stage_script.h"
#include "platform/testing/testing.h"
#include "tests/game/stage/stage_test_support.h"

namespace stage_test {
namespace {

// The built data set seen from a scratch folder: every entry of the game folder linked in, so
// the scripts find their files and the log is written beside them, not into the data set.
class ShippedScriptsTest : public StageTest {
protected:
    // Returns false when init00.txt is absent, which the test turns into a skip. profile.txt is
    // not linked, so the log read back from the scratch folder is the one this test writes.
    bool LinkGameDir() {
        const std::filesystem::path game(VARNELD_GAME_DIR);
        if (!std::filesystem::exists(game / "init00.txt")) return false;
        for (const auto& entry : std::filesystem::directory_iterator(game)) {
            if (entry.path().filename() == "profile.txt") continue;
            std::filesystem::create_symlink(entry.path(), dir_->path() / entry.path().filename());
        }
        return true;
    }

    // Sweeps a segment from 1000 above p to 3000 below it against each height cell and stops at
    // the first hit. For example, p.y = 50 sweeps from y = 1050 down to y = -2950.
    static bool FloorBelow(VECTOR p) {
        for (CELL& cell : g_heightCells) {
            VECTOR hit, normal;
            if (cell.SweepGround(p + VECTOR(0, 1000, 0), p + VECTOR(0, -3000, 0), &hit, &normal)) return true;
        }
        return false;
    }

    // Empties the object and wave lists and the field's cell set, so the next record's counts
    // start from zero.
    void FreeStage() {
        g_fieldObjects.FreeAll();
        g_bumpWaves.FreeAll();
        g_field.m_cellSet.Clear();
    }
};

TEST_F(ShippedScriptsTest, EveryStageScriptRunsCleanlyAndNamesOnlyFilesOfTheDataSet) {
    if (!LinkGameDir()) GTEST_SKIP() << "no data set in " << VARNELD_GAME_DIR;
    StartDevice();
    auto script = std::make_unique<STAGE_SCRIPT>();
    int stages = 0;
    // Records run from init00.txt to init99.txt; n = 7 gives "init07.txt". The loop stops at the
    // first missing number, so records after a gap are never checked.
    for (int n = 0; n < 100; ++n) {
        char record[32];
        std::snprintf(record, sizeof record, "init%d%d.txt", n / 10, n % 10);
        if (!FileExists(record)) break;
        SCOPED_TRACE(record);
        STAGE_INIT init{};
        ASSERT_TRUE(LoadStageInit(&init, record));
        ++stages;

        // What the script names, read with the interpreter's own parser.
        std::string scriptPath = init.m_szScript;
        // The record may name the script with backslashes; they are turned into slashes so
        // std::filesystem can open the path.
        for (char& c : scriptPath)
            if (c == '\\') c = '/';
        std::string text = test_support::ReadFile(dir_->path() / scriptPath);
        ASSERT_FALSE(text.empty()) << init.m_szScript;
        // LoadText only puts the text in place. ReadStatement then walks it without executing, so
        // nothing is loaded in this pass.
        LoadText(script.get(), text);
        int cells = 0, waves = 0, objects = 0;
        std::vector<VECTOR> placed;
        VECTOR start;
        while (script->ReadStatement()) {
            // Statements that do not complete a command are passed over.
            if (!script->m_bCommandReady) continue;
            const int* v = script->m_nArgs;
            const char* name = script->m_szArgs[0];
            switch (script->m_nCommand) {
            case 1:
                ++cells;
                // Each cell name must come with its height and wall meshes and the .dec file for
                // each.
                for (const char* suffix : {"_h.x", "_h.dec", "_w.x", "_w.dec"})
                    EXPECT_TRUE(FileExists((std::string(name) + suffix).c_str())) << name << suffix;
                break;
            case 2:
                // This command is treated as writing a file, so any use of it fails the test.
                ADD_FAILURE() << "a shipped script would write into the data set: " << name;
                break;
            case 3:
                ++waves;
                EXPECT_TRUE(FileExists(name)) << name;
                break;
            case 4:
                start = VECTOR(float(v[0]), float(v[1]), float(v[2]));
                break;
            case 5:
                ++objects;
                // The first argument is the object type and must lie within the type count. The
                // sixth must be positive. The second to fourth are kept as the object's position
                // for the floor check.
                EXPECT_GE(v[0], 0);
                EXPECT_LT(v[0], FIELD_OBJECT_TYPES);
                EXPECT_GT(v[5], 0);
                placed.push_back(VECTOR(float(v[1]), float(v[2]), float(v[3])));
                break;
            default:
                break;
            }
        }
        EXPECT_GT(cells, 0);

        // Second pass: Run reads the file itself and executes it, filling the globals.
        ASSERT_TRUE(script->Run(init.m_szScript));
        EXPECT_TRUE(testctl::MessageBoxes().empty());
        int loaded = 0;
        // A slot counts only when both its height cell and its wall cell have collision flags,
        // matching the four files each cell command names.
        for (int i = 0; i < CELL_SLOTS; ++i)
            if (g_heightCells[i].m_collision.m_pFlags && g_wallCells[i].m_collision.m_pFlags) ++loaded;
        EXPECT_EQ(loaded, cells);
        EXPECT_EQ(CountFieldObjects(), objects);
        int added = 0;
        // Walks the wave list from its head node, counting every node and requiring each one to be
        // loaded.
        for (BUMP_WAVE* w = BUMP_WAVE::s_head.m_pNext; w; w = w->m_pNext, ++added) EXPECT_TRUE(w->m_bLoaded);
        EXPECT_EQ(added, waves);
        // The player starts, and every object stands, over a floor of the stage.
        EXPECT_TRUE(FloorBelow(g_field.m_player.m_part.m_body.m_vPos));
        // Only the height of the start is compared with the script's value.
        EXPECT_FLOAT_EQ(g_field.m_player.m_part.m_body.m_vPos.y, start.y);
        for (const VECTOR& p : placed) EXPECT_TRUE(FloorBelow(p)) << p.x << ", " << p.y << ", " << p.z;
        FreeStage();
    }
    EXPECT_GE(stages, 3);

    // Loaded once after all stages, independent of any record.
    g_fieldObjects.LoadMeshes();
    for (int i = 0; i < FIELD_OBJECT_TYPES; ++i) EXPECT_TRUE(g_fieldObjectMeshes[i].m_bLoaded) << g_szFieldObjectFile[i];
    g_fieldObjects.DeleteAll();

    // Log closes and rereads the file, so it holds lines from every stage.
    std::string log = Log();
    for (const char* error : {"STAGE_SCRIPT", "OpenError", "open error"})
        EXPECT_EQ(log.find(error), std::string::npos) << log;
}

}  // namespace
}  // namespace stage_test
