// The scene manager, the title and the stage select, driven frame by frame with scripted keys.
#include "game/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/window_globals.h"
#include "core/key_pad.h"
#include "effects/orb.h"
#include "game/field.h"
#include "game/stage_init.h"
#include "game/stage_select.h"
#include "game/title.h"
#include "game/transition.h"
#include "graphics/device.h"
#include "graphics/sprite.h"
#include "graphics/texture.h"
#include "tests/game/back_buffer_pixels.h"
#include "tests/game/scene_fixture.h"
#include "tests/graphics/graphics_fixture.h"

using scene_test::SceneTest;

namespace {

// X on frame 0 sets the leave flag and starts the fade out at 15, and the scene switches on the
// eighteenth frame after it. The stage select begins with preset 3 at 240, falling 15 a frame.
// Frames 19 to 34 take it from 225 down to 0 while it is still active, and one more frame ends it.
TEST_F(SceneTest, XOnTheTitleSwitchesInFrameEighteenAndTheFadeInLastsSeventeenFrames) {
    WriteStages(1);
    SetScene(SCENE_TITLE);
    Frame({'X'});  // frame 0
    EXPECT_EQ(g_bTitleLeave, 1);
    EXPECT_EQ(g_transition.m_nValue, 15);
    int frame = 1;
    while (g_nScene == SCENE_TITLE && frame < 100) {
        Frame();
        ++frame;
    }
    EXPECT_EQ(frame - 1, 18) << "the frame that switched";
    EXPECT_EQ(g_nScene, SCENE_STAGE_SELECT);
    EXPECT_EQ(g_bTitleLeave, 0);
    EXPECT_EQ(g_transition.m_nPreset, 3);
    EXPECT_EQ(g_transition.m_nValue, 240);
    for (int f = 19; f <= 34; ++f) {
        Frame();
        EXPECT_EQ(g_transition.m_nValue, 240 - 15 * (f - 18)) << f;
    }
    EXPECT_TRUE(g_transition.IsActive());
    Frame();
    EXPECT_FALSE(g_transition.IsActive());
}

// With Z and X held in the same frame, Z's choice of 1 is taken. The switch to the title takes the
// same 18 frames and clears both the flag and the choice.
TEST_F(SceneTest, ZAndXInOneFrameOnTheStageSelectGoBackToTheTitle) {
    WriteStages(2);
    SetScene(SCENE_STAGE_SELECT);
    Frame({'Z', 'X'});
    EXPECT_EQ(g_nStageSelectNext, 1);
    EXPECT_EQ(FramesUntilSceneIsNot(SCENE_STAGE_SELECT), 18);
    EXPECT_EQ(g_nScene, SCENE_TITLE);
    EXPECT_EQ(g_bStageSelectLeave, 0);
    EXPECT_EQ(g_nStageSelectNext, 0);
}

// Frame releases all four keys before pressing the given ones, and the keyless frame between right
// and X makes X a fresh press. Stage 1 is built from init01.txt, whose enemy limit is 10 + 1 = 11
// and whose script names stage01.
TEST_F(SceneTest, XOnTheStageSelectBuildsTheStageOnShowInTheField) {
    WriteStages(3);
    SetScene(SCENE_STAGE_SELECT);
    Frame({VK_RIGHT});
    Frame();
    Frame({'X'});
    EXPECT_EQ(FramesUntilSceneIsNot(SCENE_STAGE_SELECT), 18);
    EXPECT_EQ(g_nScene, SCENE_FIELD);
    EXPECT_EQ(g_stageInit.m_nEnemyLimit, 11);
    EXPECT_EQ(std::string(g_stageInit.m_szScript), "stage\\stage01.txt");
    EXPECT_EQ(g_nKillCount, 0);
}

// A transition already running when X is pressed sets no flag and no choice, and 40 frames later
// the scene is unchanged.
TEST_F(SceneTest, XDuringTheFadeInIsIgnored) {
    WriteStages(2);
    SetScene(SCENE_STAGE_SELECT);
    ASSERT_TRUE(g_transition.Start(3));
    Frame({'X'});
    EXPECT_EQ(g_bStageSelectLeave, 0);
    EXPECT_EQ(g_nStageSelectNext, 0);
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(g_nScene, SCENE_STAGE_SELECT);
}

TEST_F(SceneTest, ASelectionPastTheStagesFoundIsBroughtBackToTheLast) {
    WriteStages(3);
    g_nSelectedStage = 7;
    SetScene(SCENE_STAGE_SELECT);
    EXPECT_EQ(g_nStageCount, 3);
    EXPECT_EQ(g_nSelectedStage, 2);
    DeleteScene(SCENE_STAGE_SELECT);
    std::filesystem::remove(dir_->path() / "init02.txt");
    std::filesystem::remove(dir_->path() / "init01.txt");
    SetScene(SCENE_STAGE_SELECT);
    EXPECT_EQ(g_nSelectedStage, 0);
    for (int i = 0; i < 20; ++i) Frame();
    Frame({'X'});
    EXPECT_EQ(FramesUntilSceneIsNot(SCENE_STAGE_SELECT), 18);
    EXPECT_EQ(g_nScene, SCENE_FIELD) << "the one stage there is";
}

// The files from earlier cases are removed first, so each case counts only its own. Twenty files
// count as 16.
TEST_F(SceneTest, TheStageSelectCountsTheStageFilesUpToSixteen) {
    struct Case {
        int files;
        int counted;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {16, 16}, {20, 16}};
    for (const Case& c : cases) {
        for (int n = 0; n < 20; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "init%02d.txt", n);
            std::filesystem::remove(dir_->path() / name);
        }
        WriteStages(c.files);
        g_stageSelect.Create();
        EXPECT_EQ(g_nStageCount, c.counted) << c.files;
        g_stageSelect.Delete();
    }
}

// Counting stops at the first missing number, so with init01.txt gone only init00.txt counts.
TEST_F(SceneTest, AGapInTheStageFilesEndsTheCount) {
    WriteStages(3);
    std::filesystem::remove(dir_->path() / "init01.txt");
    g_stageSelect.Create();
    EXPECT_EQ(g_nStageCount, 1);
}

// A move starts the cross fade at 240 and records the stage it came from. The fade falls 15 a
// frame, reaching 15 on frame 15 and 0 on frame 16, and it stays at 0. Right from 2 wraps to 0 and
// left from 0 wraps to 2, with keyless frames between presses so that each is a new press.
TEST_F(SceneTest, RightAndLeftWrapAndRestartTheCrossFade) {
    WriteStages(3);
    SetScene(SCENE_STAGE_SELECT);
    Frame({VK_RIGHT});
    EXPECT_EQ(g_nSelectedStage, 1);
    EXPECT_EQ(g_nPrevStage, 0);
    EXPECT_EQ(g_nStageFade, 240);
    for (int f = 1; f < 16; ++f) {
        Frame();
        EXPECT_EQ(g_nStageFade, 240 - 15 * f) << f;
    }
    EXPECT_EQ(g_nStageFade, 15);
    Frame();
    EXPECT_EQ(g_nStageFade, 0);
    Frame();
    EXPECT_EQ(g_nStageFade, 0);

    Frame({VK_RIGHT});
    Frame();
    Frame({VK_RIGHT});
    EXPECT_EQ(g_nSelectedStage, 0) << "wraps from the last to 0";
    EXPECT_EQ(g_nPrevStage, 2);
    Frame();
    Frame({VK_LEFT});
    EXPECT_EQ(g_nSelectedStage, 2) << "wraps from 0 to the last";
    EXPECT_EQ(g_nStageFade, 240);
}

// With a single stage both arrows keep the selection at 0, yet each still restarts the fade at
// 240.
TEST_F(SceneTest, WithOneStageRightKeepsStageZeroAndStillRestartsTheFade) {
    WriteStages(1);
    SetScene(SCENE_STAGE_SELECT);
    Frame({VK_RIGHT});
    EXPECT_EQ(g_nSelectedStage, 0);
    EXPECT_EQ(g_nStageFade, 240);
    Frame();
    Frame({VK_LEFT});
    EXPECT_EQ(g_nSelectedStage, 0);
    EXPECT_EQ(g_nStageFade, 240);
}

// Held for 13 frames, right moves the stage on the first frame and not again through frame 7, then
// repeats, giving more than two changes in all.
TEST_F(SceneTest, HoldingRightRepeatsAfterTheFirstFrame) {
    WriteStages(16);
    SetScene(SCENE_STAGE_SELECT);
    int changes = 0, last = g_nSelectedStage;
    for (int f = 0; f < 13; ++f) {
        Frame({VK_RIGHT});
        if (g_nSelectedStage != last) ++changes;
        last = g_nSelectedStage;
        if (f == 0) {
            EXPECT_EQ(changes, 1);
        }
        if (f == 7) {
            EXPECT_EQ(changes, 1) << "no repeat before the pad's delay";
        }
    }
    EXPECT_GT(changes, 2);
}

// With no stage files the arrows and X change nothing and start no transition, while Z still sets
// the choice to 1.
TEST_F(SceneTest, WithNoStageLeftRightAndXDoNothing) {
    SetScene(SCENE_STAGE_SELECT);
    ASSERT_EQ(g_nStageCount, 0);
    Frame({VK_RIGHT});
    Frame();
    Frame({VK_LEFT});
    Frame();
    Frame({'X'});
    EXPECT_EQ(g_nSelectedStage, 0);
    EXPECT_EQ(g_nStageFade, 0);
    EXPECT_EQ(g_bStageSelectLeave, 0);
    EXPECT_FALSE(g_transition.IsActive());
    Frame();
    Frame({'Z'});
    EXPECT_EQ(g_nStageSelectNext, 1) << "Z still leads back to the title";
}

// The selection lives in a global, so it survives Delete and re-entry, and the stage count is read
// again on entry.
TEST_F(SceneTest, TheSelectedStageIsKeptFromOneVisitToTheNext) {
    WriteStages(3);
    SetScene(SCENE_STAGE_SELECT);
    Frame({VK_RIGHT});
    DeleteScene(SCENE_STAGE_SELECT);
    SetScene(SCENE_STAGE_SELECT);
    EXPECT_EQ(g_nSelectedStage, 1);
    EXPECT_EQ(g_nStageCount, 3);
}

// Back buffer pixels as 32-bit values, indexed row by row at 640 per row by the title test.
std::vector<std::uint32_t> Screen() { return game_test::BackBufferPixels(); }

// The strip that pulses is cut from rows 298 to 350 of the shipped title picture and drawn at
// (80, 312): above its words the screen stays black.
TEST_F(SceneTest, TheShippedTitleDrawsNoLineAboveItsPulsingWords) {
    // Skips when the game data is absent, and draws one title frame from the game folder before
    // returning to the fixture folder. Rows 312 and 313 from x 80 onward must be all zero. Rows
    // 316 to 349 must hold more than 200 pixels whose low byte is above 0xC0.
    const std::filesystem::path game(VARNELD_GAME_DIR);
    if (!std::filesystem::exists(game / "image" / "title3.bmp")) GTEST_SKIP() << "no data set";
    std::filesystem::current_path(game);
    SetScene(SCENE_TITLE);
    Frame();
    const std::vector<std::uint32_t> screen = Screen();
    DeleteScene(SCENE_TITLE);
    std::filesystem::current_path(dir_->path());
    ASSERT_EQ(screen.size(), 640u * 480u);
    int lit = 0;
    for (int y = 312; y < 314; ++y)
        for (int x = 80; x < 640; ++x)
            if (screen[size_t(y) * 640 + size_t(x)] != 0) ++lit;
    EXPECT_EQ(lit, 0) << "pixels lit on the strip's first two rows";
    int words = 0;
    for (int y = 316; y < 350; ++y)
        for (int x = 80; x < 640; ++x)
            if ((screen[size_t(y) * 640 + size_t(x)] & 0xFF) > 0xC0) ++words;
    EXPECT_GT(words, 200) << "PRESS X KEY";
}

// Phase 0 gives 255 and pi gives 55. The 2000 steps of 0.04 cover about 80 radians, enough to
// reach both ends several times. Two title frames advance the title time by 0.04 each, to 0.08.
TEST_F(SceneTest, TheTitlePulseRunsFromFiftyFiveToTwoHundredFiftyFive) {
    EXPECT_EQ(TitlePulseAlpha(0.0f), 255);
    EXPECT_EQ(TitlePulseAlpha(3.14159265f), 55);
    int lowest = 1000, highest = -1;
    for (int i = 0; i < 2000; ++i) {
        int alpha = TitlePulseAlpha(0.04f * static_cast<float>(i));
        lowest = std::min(lowest, alpha);
        highest = std::max(highest, alpha);
    }
    EXPECT_EQ(lowest, 55);
    EXPECT_EQ(highest, 255);

    SetScene(SCENE_TITLE);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(g_fTitleTime, 0.08f);
}

// Scene 9 is stored even though no scene has that number. UpdateScene still steps transition
// preset 2 to 15 on its first frame.
TEST_F(SceneTest, SetSceneSetsTheNumberEvenOutsideTheSixAndUpdateStillStepsTheTransition) {
    SetScene(9);
    EXPECT_EQ(g_nScene, 9);
    ASSERT_TRUE(g_transition.Start(2));
    UpdateScene();
    EXPECT_EQ(g_transition.m_nValue, 15);
    DeleteScene(9);
}

// Each Delete and ExitGame returns true twice in a row, including for the stage select and field
// that were never entered. The title's texture pointer is null afterwards.
TEST_F(SceneTest, EveryDeleteIsSafeTwiceAndOnScenesNeverCreated) {
    WriteStages(2);
    SetScene(SCENE_TITLE);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(g_title.Delete());
        EXPECT_TRUE(g_stageSelect.Delete());
        EXPECT_TRUE(g_field.Delete());
        EXPECT_TRUE(ExitGame());
    }
    EXPECT_EQ(g_title.m_texTitle.m_pTexture, nullptr);
}

// Entering the field clears a kill count of 7 and the stage-end flag, and one frame later the
// scene is still the field.
TEST_F(SceneTest, EnteringTheFieldStartsTheKillCountAtZero) {
    g_nKillCount = 7;
    g_bStageEnd = 1;
    SetScene(SCENE_FIELD);
    EXPECT_EQ(g_nKillCount, 0);
    EXPECT_EQ(g_bStageEnd, 0);
    Frame();
    EXPECT_EQ(g_nScene, SCENE_FIELD);
}

// The effects floor's orbs learn the player from the scenes' file; they refill this field's player.
TEST(OrbPlayerTest, TheOrbsFlyToTheFieldsPlayer) {
    // Compared by address, so the orb pointers must lead into this very player's fields rather
    // than to copies of their values.
    CHARA_PART& player = g_field.m_player.m_part;
    EXPECT_EQ(g_orbPlayer.m_pWeaponBoneA, &player.m_nWeaponBoneA);
    EXPECT_EQ(g_orbPlayer.m_pWeaponBoneB, &player.m_nWeaponBoneB);
    EXPECT_EQ(g_orbPlayer.m_pEnergy, &player.m_fEnergy);
    EXPECT_EQ(g_orbPlayer.m_pEnergyFrames, &player.m_nEnergyFrames);
}

}  // namespace
