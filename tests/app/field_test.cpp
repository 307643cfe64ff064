// The field end to end on the shipped data: building and playing, leaving and re-entering, the
// stage's end, and the loading and effect test scenes.
#include "game/field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "effects/ring_arc.h"
#include "game/chara_list.h"
#include "game/effect_test.h"
#include "game/scene.h"
#include "game/transition.h"
#include "platform/d3d8/d3d8.h"
#include "tests/app/harness.h"

using app_test::GameRun;

namespace {

// Lines that report a failure: any "error", a Japanese "failed", out of memory, or a stage
// script complaint.
std::vector<std::string> ErrorLines(const std::string& log) {
    std::vector<std::string> found;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("error") != std::string::npos || line.find("失敗") != std::string::npos ||
            line.find("E_OUTOFMEMORY") != std::string::npos || line.find("STAGE_SCRIPT ->") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Held over the next frame's key-pad poll.
void PressNow(int key) { GameRun::Tap(testctl::PeekVirtualClock(), key); }

}  // namespace

TEST(Field, TheShippedStageBuildsPlaysAndSpawnsWithoutAnErrorLine) {
    GameRun run;
    int mostEnemies = 0;
    testctl::SetFrameHook([&](int present) {
        mostEnemies = std::max(mostEnemies, g_nEnemyCount);
        if (present >= 320) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_GE(mostEnemies, 2) << "stage 00 sends one enemy every 150 frames";
    std::string log = run.Log();
    EXPECT_EQ(ErrorLines(log), std::vector<std::string>{}) << log;
    EXPECT_EQ(Count(log, "FIELD::Create"), 1);
    EXPECT_EQ(Count(log, "FIELD::Delete"), 1) << "at exit";
}

TEST(Field, EscDeletesTheFieldAndTheRebuiltFieldCountsFromZero) {
    GameRun run;
    enum { Playing, Title, Select, Back, Done } step = Playing;
    int killsOnReturn = -1;
    bool deletedOnEsc = false;
    testctl::SetFrameHook([&](int present) {
        switch (step) {
            case Playing:
                if (present == 20) {
                    g_nKillCount = 7;
                    PressNow(VK_ESCAPE);
                    step = Title;
                }
                break;
            case Title:
                if (g_nScene == SCENE_TITLE) {
                    deletedOnEsc = run.Log().find("FIELD::Delete") != std::string::npos;
                    PressNow('X');
                    step = Select;
                }
                break;
            case Select:
                if (g_nScene == SCENE_STAGE_SELECT && !g_transition.IsActive()) {
                    PressNow('X');
                    step = Back;
                }
                break;
            case Back:
                if (g_nScene == SCENE_FIELD) {
                    killsOnReturn = g_nKillCount;
                    step = Done;
                    PostQuitMessage(0);
                }
                break;
            case Done:
                break;
        }
        if (present > 600) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(deletedOnEsc);
    EXPECT_EQ(step, Done);
    EXPECT_EQ(killsOnReturn, 0);
    std::string log = run.Log();
    EXPECT_EQ(Count(log, "FIELD::Create"), 2);
    EXPECT_EQ(ErrorLines(log), std::vector<std::string>{}) << log;
}

TEST(Field, ThePlayersDeathFadesOutToTheStageSelect) {
    GameRun run;
    int deathAt = -1, selectAt = -1;
    bool fadingBetween = true;
    testctl::SetFrameHook([&](int present) {
        if (present == 30) {
            g_field.m_player.m_part.m_fHealth = 0.0f;
            deathAt = present;
        }
        if (deathAt > 0 && selectAt < 0) {
            if (g_nScene == SCENE_STAGE_SELECT) {
                selectAt = present;
            } else if (present > deathAt && present < deathAt + 17 && !g_transition.IsActive()) {
                fadingBetween = false;
            }
        }
        if (selectAt > 0 && present > selectAt + 20) PostQuitMessage(0);
        if (present > 300) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    ASSERT_GT(selectAt, 0) << "the stage ended";
    EXPECT_GE(selectAt - deathAt, 17);
    EXPECT_LE(selectAt - deathAt, 20);
    EXPECT_TRUE(fadingBetween);
    EXPECT_EQ(g_bStageEnd, 0);
    EXPECT_NE(run.Log().find("FIELD::Delete"), std::string::npos);
}

TEST(Field, TheLoadingSceneBuildsTheFieldAndHandsItOver) {
    constexpr int kHeldFrames = 3;
    GameRun run;
    int loadingFrames = 0, fieldFramesAfter = 0;
    bool entered = false, handedOver = false;
    int camera = 0;
    testctl::SetFrameHook([&](int present) {
        if (present == 5) {
            // The worker stays unfinished until three loading frames have been shown.
            testctl::Hold("LoadFieldThread");
            DeleteScene(SCENE_FIELD);
            SetScene(SCENE_LOADING);
            entered = true;
            return;
        }
        if (!entered) return;
        if (!handedOver) {
            if (g_nScene == SCENE_LOADING) {
                if (++loadingFrames == kHeldFrames) testctl::LetGo("LoadFieldThread");
            } else if (g_nScene == SCENE_FIELD) {
                handedOver = true;
                camera = g_nCameraFrames;
            }
        } else if (++fieldFramesAfter == 10) {
            EXPECT_EQ(g_nCameraFrames, camera + 10) << "the field runs and draws";
            PressNow(VK_ESCAPE);
        } else if (fieldFramesAfter > 10 && g_nScene == SCENE_TITLE) {
            PressNow(VK_ESCAPE);
        }
        // Once let go, the worker takes real time while loading frames are quick: a generous bound.
        if (present > 200000) {
            testctl::LetGo("LoadFieldThread");
            PostQuitMessage(0);
        }
    });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(handedOver);
    EXPECT_GE(loadingFrames, kHeldFrames);
    EXPECT_EQ(g_nScene, SCENE_TITLE);
    std::string log = run.Log();
    EXPECT_EQ(Count(log, "FIELD::Create"), 2);
    EXPECT_NE(log.find("image\\load.bmp"), std::string::npos);
    EXPECT_EQ(ErrorLines(log), std::vector<std::string>{}) << log;
}

TEST(Field, TheEffectTestSceneRingsAndClicksUntilEscLeavesIt) {
    GameRun run;
    float ringAngle = 0.0f, clickAngle = 0.0f;
    int rings = 0;
    testctl::SetFrameHook([&](int present) {
        if (present == 5) {
            DeleteScene(SCENE_FIELD);
            SetScene(SCENE_EFFECT_TEST);
        }
        if (present == 20) testctl::SetKey(VK_LBUTTON, true);
        if (present == 30) testctl::SetKey(VK_LBUTTON, false);
        if (present == 41) {
            ringAngle = g_fRingAngle;
            clickAngle = g_fClickRingAngle;
            for (RING* r = RING::m_head.m_pNext; r; r = r->m_pNext) ++rings;
            PressNow(VK_ESCAPE);
        }
        if (present == 45 && g_nScene == SCENE_TITLE) PressNow(VK_ESCAPE);
        if (present > 200) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(g_nScene, SCENE_TITLE);
    // 36 frames in the scene: a ring every ninth, and one click however long it was held.
    EXPECT_NEAR(ringAngle, 4 * 0.785f, 1e-4);
    EXPECT_NEAR(clickAngle, 0.785f, 1e-4);
    EXPECT_EQ(rings, 5);
    std::string log = run.Log();
    EXPECT_NE(log.find("image\\sky.bmp"), std::string::npos);
    EXPECT_EQ(ErrorLines(log), std::vector<std::string>{}) << log;
}

namespace {

// The hero's box in the arrival view, 90 frames in: he stands at the bottom middle.
constexpr int kPictureWidth = 640, kHeroLeft = 280, kHeroTop = 280, kHeroRight = 380, kHeroBottom = 440;

// How far the hero box's colour moves between two pictures: the largest change of a channel's
// mean over the box (0 to 255). His pose may differ by a hair between two fields, which moves
// edge pixels but hardly the mean.
double HeroBoxColourShift(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    double shift[3] = {};
    for (int y = kHeroTop; y < kHeroBottom; ++y)
        for (int x = kHeroLeft; x < kHeroRight; ++x) {
            const std::uint32_t p = a[size_t(y * kPictureWidth + x)], q = b[size_t(y * kPictureWidth + x)];
            for (int c = 0; c < 3; ++c) shift[c] += int(p >> (8 * c) & 0xFF) - int(q >> (8 * c) & 0xFF);
        }
    const double pixels = double((kHeroRight - kHeroLeft) * (kHeroBottom - kHeroTop));
    return std::max({std::fabs(shift[0]), std::fabs(shift[1]), std::fabs(shift[2])}) / pixels;
}

}  // namespace

// The second field is built by the loading worker from textures made again, so it is drawn from
// GL storage the first field's textures left behind; the hero must look as he did.
TEST(Field, AFieldBuiltAgainDrawsTheHeroAsTheFirstDid) {
    constexpr int kFrames = 90;
    GameRun run;
    testctl::CapturePresents(true);
    enum { First, ToSelect, Back, Second, Done } step = First;
    app_test::WalkToStageSelect walk;
    int fieldFrames = 0;
    std::vector<std::uint32_t> first, second;
    testctl::SetFrameHook([&](int present) {
        int w = 0, h = 0;
        if ((step == First || step == Second) && g_nScene == SCENE_FIELD && ++fieldFrames == 1) {
            // The hero's look is rolled for each field: both get the plain one. A chrome look left
            // on him by an earlier field's roll was the pale hero of a second field, once taken for
            // a fault of the textures' memory savings.
            g_field.m_player.m_part.m_body.m_nShader = 0;
            g_field.m_player.m_part.m_body.m_bEnvMap = 0;
        }
        switch (step) {
            case First:
                if (fieldFrames == kFrames) {
                    first = testctl::PresentedPicture(&w, &h);
                    step = ToSelect;
                }
                break;
            case ToSelect:
                if (walk.Advance()) {
                    PressNow('X');
                    step = Back;
                }
                break;
            case Back:
                if (g_nScene == SCENE_FIELD) {
                    fieldFrames = 0;
                    step = Second;
                }
                break;
            case Second:
                if (fieldFrames == kFrames) {
                    second = testctl::PresentedPicture(&w, &h);
                    step = Done;
                    PostQuitMessage(0);
                }
                break;
            case Done:
                break;
        }
        if (present > 2000) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(step, Done);
    ASSERT_EQ(first.size(), size_t(kPictureWidth * 480));
    ASSERT_EQ(second.size(), first.size());
    // The plain look drawn twice moves by about 0.04; the environment map by 18, and the shaders
    // that change his colours by 2 to 22.
    EXPECT_LT(HeroBoxColourShift(first, second), 1.0);
}
