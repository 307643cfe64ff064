// Esc in the window procedure: a scene goes to the title at once, the title quits.
#include <gtest/gtest.h>

#include "app/app.h"
#include "game/scene.h"
#include "game/stage_select.h"
#include "game/title.h"
#include "game/transition.h"
#include "tests/game/scene_fixture.h"

using scene_test::SceneTest;

namespace {

TEST_F(SceneTest, EscInASceneGoesToTheTitleAtOnceAndOnTheTitleQuits) {
    WriteStages(1);
    SetScene(SCENE_STAGE_SELECT);
    Frame({'Z'});  // a fade-out running when Esc comes
    WndProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(g_nScene, SCENE_TITLE);
    EXPECT_EQ(g_stageSelect.m_texStage[0].m_pTexture, nullptr) << "the stage select was deleted";
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The fade-out finishes and the screen stays black.
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_FALSE(g_transition.IsActive());
    EXPECT_EQ(g_transition.m_nValue, 255);
    EXPECT_EQ(g_transition.m_nPreset, 2);

    WndProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(g_nScene, SCENE_TITLE);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
}

// Esc during a fade-out drops the scene with its leave pending; the next visit must not act on it.
TEST_F(SceneTest, ALeaveCutShortByEscIsForgottenOnTheNextVisit) {
    struct Case {
        const char* what;
        int key;  // pressed on the stage select before Esc
    } cases[] = {{"Z, for the title", 'Z'}, {"X, for the field", 'X'}};
    for (const Case& c : cases) {
        ResetScenes();
        WriteStages(2);
        SetScene(SCENE_STAGE_SELECT);
        for (int i = 0; i < 20; ++i) Frame();  // past any fade
        Frame({c.key});
        ASSERT_EQ(g_bStageSelectLeave, 1) << c.what;
        WndProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
        ASSERT_EQ(g_nScene, SCENE_TITLE) << c.what;
        for (int i = 0; i < 40; ++i) Frame();
        Frame({'X'});
        ASSERT_EQ(FramesUntilSceneIsNot(SCENE_TITLE), 18) << c.what;
        ASSERT_EQ(g_nScene, SCENE_STAGE_SELECT) << c.what;
        EXPECT_EQ(g_bStageSelectLeave, 0) << c.what;
        EXPECT_EQ(g_nStageSelectNext, 0) << c.what;
        EXPECT_EQ(FramesUntilSceneIsNot(SCENE_STAGE_SELECT, 200), 200) << c.what << ": left unasked";
        EXPECT_EQ(g_nScene, SCENE_STAGE_SELECT) << c.what;
        DeleteScene(g_nScene);
    }

    // The title's flag likewise starts clear.
    ResetScenes();
    WriteStages(1);
    g_bTitleLeave = 1;
    SetScene(SCENE_TITLE);
    EXPECT_EQ(g_bTitleLeave, 0);
    EXPECT_EQ(FramesUntilSceneIsNot(SCENE_TITLE, 100), 100);
}

}  // namespace
