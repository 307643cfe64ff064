// A leave cut short by Esc, end to end: a key pressed on the stage select, Esc during its fade-out,
// then X on the title: the stage select that opens stays until it is asked to leave.
#include <gtest/gtest.h>

#include <string>

#include "game/scene.h"
#include "game/transition.h"
#include "tests/app/harness.h"

using app_test::GameRun;

namespace {

void PressNow(int key) { GameRun::Tap(testctl::PeekVirtualClock(), key); }

enum class Step { ToSelect, Select, Fading, BackOnTitle, Watch, Done };

struct Run {
    int key;  // pressed on the stage select before Esc
    app_test::WalkToStageSelect walk{};
    Step step = Step::ToSelect;
    int since = 0;
    int framesWatched = 0;
    int leftTo = -1;  // the scene the watched stage select went to, if any
};

void Advance(Run* run, int present) {
    ++run->since;
    auto next = [&](Step step) {
        run->step = step;
        run->since = 0;
    };
    switch (run->step) {
    case Step::ToSelect:
        if (run->walk.Advance()) {
            PressNow(run->key);
            next(Step::Select);
        }
        break;
    case Step::Select:
        // The fade-out has begun: Esc cuts it short.
        if (g_transition.IsActive()) {
            PressNow(VK_ESCAPE);
            next(Step::Fading);
        }
        break;
    case Step::Fading:
        if (g_nScene == SCENE_TITLE && !g_transition.IsActive() && run->since >= 5) {
            PressNow('X');
            next(Step::BackOnTitle);
        }
        break;
    case Step::BackOnTitle:
        if (g_nScene == SCENE_STAGE_SELECT) next(Step::Watch);
        break;
    case Step::Watch:
        if (g_nScene != SCENE_STAGE_SELECT && run->leftTo < 0) run->leftTo = g_nScene;
        if (++run->framesWatched >= 90) {
            next(Step::Done);
            PostQuitMessage(0);
        }
        break;
    case Step::Done:
        break;
    }
    if (present > 1500) PostQuitMessage(0);
}

}  // namespace

// Plays the walk with the given key pressed on the stage select before Esc.
void ExpectTheStageSelectStays(int key) {
    GameRun game;
    Run run{key};
    testctl::SetFrameHook([&run](int present) { Advance(&run, present); });
    EXPECT_EQ(game.Run(), 0);
    EXPECT_EQ(run.step, Step::Done) << "the walk did not reach its end";
    EXPECT_EQ(run.leftTo, -1) << "the stage select left by itself, for scene " << run.leftTo;
    const std::string log = game.Log();
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log.substr(log.size() - 8), "...end\n\n");
}

TEST(MenuLeave, AfterZAndEscOnTheStageSelectTheNextStageSelectStays) { ExpectTheStageSelectStays('Z'); }

// With X the pending leave would have started the field by itself.
TEST(MenuLeave, AfterXAndEscOnTheStageSelectTheNextStageSelectStays) { ExpectTheStageSelectStays('X'); }
