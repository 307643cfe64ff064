/*
 * Drives the model viewer frame by frame with scripted keys, over a character table that the
 * fixture fills itself. Arrow taps walk the selection and wrap, S steps the shader, Z asks to
 * leave through the scene manager, and the last case loads the shipped table from the game folder.
 * SetUp saves and zeroes the global character table and resets the key pad, transition and viewer
 * globals. TearDown deletes the viewer and puts the saved table back, so each test starts from the
 * same state. Tap leaves the key up for a second frame, so two taps in a row are two presses
 * rather than one held key.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/key_pad.h"
#include "game/chara_table.h"
#include "game/model_view.h"
#include "game/scene.h"
#include "game/transition.h"
#include "graphics/shader_set.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

class ModelViewTest : public graphics_test::GraphicsTest {
protected:
    // The table is copied before it is zeroed so that TearDown can restore whatever was there.
    // After ScriptKeys(true), every test sets key state through testctl::SetKey.
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        saved_ = g_charaTable;
        std::memset(&g_charaTable, 0, sizeof g_charaTable);
        testctl::ScriptKeys(true);
        g_keyPad.Reset();
        g_transition = SCREEN_TRANSITION{};
        g_nModelViewSel = 0;
        g_nModelViewShader = 0;
        g_bModelViewLeave = 0;
    }
    // The viewer is deleted while the test's records are still in place, and only then is the
    // saved table restored.
    void TearDown() override {
        g_modelView.Delete();
        g_charaTable = saved_;
        GraphicsTest::TearDown();
    }
    // Fills the first count records, each with a model path carrying its index and a scale of 1;
    // count 3 gives names ending in 0, 1 and 2. Records past count keep what they held, and for
    // count 0 only the count changes.
    void SetRecords(int count) {
        g_charaTable.m_nCount = count;
        for (int i = 0; i < count; ++i) {
            std::snprintf(g_charaTable.m_records[i].m_szModel, CHARA_NAME_SIZE, "x\\none%d.x", i);
            g_charaTable.m_records[i].m_fScale = 1.0f;
        }
    }
    // One frame with a key held through it, then one with it up.
    void Tap(int virtualKey) {
        testctl::SetKey(virtualKey, true);
        g_keyPad.Update(0);
        g_modelView.Frame();
        testctl::SetKey(virtualKey, false);
        g_keyPad.Update(0);
        g_modelView.Frame();
    }
    CHARA_TABLE saved_;
};

}  // namespace

// With three records, right from 0 gives 1, the two lefts go 1 to 0 to 2, and right from 2 wraps
// to 0.
TEST_F(ModelViewTest, TheArrowsWalkTheTypesAndWrap) {
    SetRecords(3);
    g_modelView.Create();
    Tap(VK_RIGHT);
    EXPECT_EQ(g_nModelViewSel, 1);
    Tap(VK_LEFT);
    Tap(VK_LEFT);
    EXPECT_EQ(g_nModelViewSel, 2) << "left from 0 wraps to the last";
    Tap(VK_RIGHT);
    EXPECT_EQ(g_nModelViewSel, 0);
}

// With one record both arrows keep 0. After SetRecords(0) on a live viewer the count is 0, and the
// arrows still leave the selection at 0.
TEST_F(ModelViewTest, OneRecordKeepsTypeZeroAndNoRecordIgnoresTheArrows) {
    SetRecords(1);
    g_modelView.Create();
    Tap(VK_RIGHT);
    EXPECT_EQ(g_nModelViewSel, 0);
    Tap(VK_LEFT);
    EXPECT_EQ(g_nModelViewSel, 0);
    SetRecords(0);
    Tap(VK_RIGHT);
    Tap(VK_LEFT);
    EXPECT_EQ(g_nModelViewSel, 0);
}

// ModelViewCount caps the 20 records at 16, so right from 15 wraps to 0 instead of reaching a
// seventeenth type.
TEST_F(ModelViewTest, AtMostSixteenTypesAreOffered) {
    SetRecords(20);
    EXPECT_EQ(ModelViewCount(), 16);
    g_modelView.Create();
    g_nModelViewSel = 15;
    Tap(VK_RIGHT);
    EXPECT_EQ(g_nModelViewSel, 0);
}

// Eight S taps give i % 8 each time and end back on 0. A ninth gives 1, and Delete followed by
// Create leaves that value as it was.
TEST_F(ModelViewTest, ShaderCyclesThroughEightAndSurvivesReentry) {
    SetRecords(1);
    g_modelView.Create();
    for (int i = 1; i <= 8; ++i) {
        Tap('S');
        EXPECT_EQ(g_nModelViewShader, i % 8);
    }
    Tap('S');
    g_modelView.Delete();
    g_modelView.Create();
    EXPECT_EQ(g_nModelViewShader, 1);
}

// Each frame with right held adds 1 to the light's w, so three updates give before + 3.
TEST_F(ModelViewTest, HeldArrowsTurnTheLightAsWell) {
    SetRecords(2);
    g_modelView.Create();
    float before = g_vLightDirection.w;
    testctl::SetKey(VK_RIGHT, true);
    for (int i = 0; i < 3; ++i) {
        g_keyPad.Update(0);
        g_modelView.Frame();
    }
    EXPECT_FLOAT_EQ(g_vLightDirection.w, before + 3.0f);
    testctl::SetKey(VK_RIGHT, false);
}

// Z sets the choice to 1, and within 40 frames the fade ends and the scene becomes the title.
TEST_F(ModelViewTest, ZLeavesForTheTitleAfterTheFade) {
    SetRecords(1);
    SetScene(SCENE_MODEL_VIEW);
    Tap('Z');
    EXPECT_EQ(g_nModelViewNext, 1);
    for (int frame = 0; frame < 40 && g_nScene == SCENE_MODEL_VIEW; ++frame) {
        g_keyPad.Update(0);
        UpdateScene();
    }
    EXPECT_EQ(g_nScene, SCENE_TITLE);
    DeleteScene(g_nScene);
}

// SetScene into the viewer clears a leave flag and a choice left from before. A flag set
// afterwards with choice 0 runs 40 frames, is cleared, and the scene stays.
TEST_F(ModelViewTest, ALeaveLeftPendingIsForgottenAndOnlyAChoiceOfOneOrTwoLeaves) {
    SetRecords(1);
    g_bModelViewLeave = 1;
    g_nModelViewNext = 2;
    SetScene(SCENE_MODEL_VIEW);
    EXPECT_EQ(g_bModelViewLeave, 0);
    EXPECT_EQ(g_nModelViewNext, 0);

    // A flag with no choice behind it ends without a scene change.
    g_bModelViewLeave = 1;
    for (int frame = 0; frame < 40; ++frame) {
        g_keyPad.Update(0);
        UpdateScene();
    }
    EXPECT_EQ(g_nScene, SCENE_MODEL_VIEW);
    EXPECT_EQ(g_bModelViewLeave, 0);
    DeleteScene(g_nScene);
}

// Skips when the game data is absent. The working folder moves to the data folder so that relative
// model paths open, and moves back to the fixture folder before the log is searched for open
// errors.
TEST_F(ModelViewTest, TheShippedModelsLoad) {
    std::string dir = VARNELD_GAME_DIR;
    if (!std::filesystem::exists(dir + "/chara.txt")) GTEST_SKIP() << "no data set";
    std::filesystem::current_path(dir);
    ASSERT_TRUE(LoadCharaTable(&g_charaTable, "chara.txt"));
    ASSERT_GT(g_charaTable.m_nCount, 0);
    g_modelView.Create();
    for (int i = 0; i < ModelViewCount(); ++i) EXPECT_TRUE(g_modelView.m_mesh[i].m_bLoaded) << i;
    g_modelView.Frame();
    g_modelView.Delete();
    std::filesystem::current_path(dir_->path());
    EXPECT_EQ(Log().find("OpenError"), std::string::npos) << Log();
}
