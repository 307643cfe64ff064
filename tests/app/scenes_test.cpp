// The scenes end to end: a keyed walk from the field through the title and the stage select.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/scene.h"
#include "game/stage_select.h"
#include "game/transition.h"
#include "platform/d3d8/d3d8.h"
#include "tests/app/harness.h"

using app_test::GameRun;

namespace {

// The walk's stages in order; each waits for its condition, then next() presses a key and moves
// on.
enum class Step { Field, Title, ToStageSelect, StageSelect, ToTitle, Quit };

// stepStart is the present at which the current step began, and seen gets one note each time a
// step is left, so the test can check the order of the whole walk.
struct Walk {
    Step step = Step::Field;
    int stepStart = 0;
    std::vector<std::string> seen;
    std::vector<std::uint32_t> titlePicture;
    int selectedAfterRight = -1;
};

// Holds Esc for 5 ms of virtual time from this clock reading, a shorter press than GameRun::Tap's
// 30 ms.
void PressEsc() {
    std::uint32_t now = testctl::PeekVirtualClock();
    testctl::ScheduleKey(now, VK_ESCAPE, true);
    testctl::ScheduleKey(now + 5, VK_ESCAPE, false);
}

// The hook runs inside a frame, after its Present; a key set here is read by the next frame.
void Advance(Walk* walk, int present) {
    auto next = [&](Step step, const char* note) {
        walk->step = step;
        walk->stepStart = present;
        walk->seen.push_back(note);
    };
    // Presents since the step began: a step begun at present 40 has since 5 at present 45.
    int since = present - walk->stepStart;
    switch (walk->step) {
    case Step::Field:
        // Only the fifth present counts here: if the scene is not the field then, Esc is never
        // pressed and only the 600-present bound ends the run.
        if (since == 5 && g_nScene == SCENE_FIELD) {
            PressEsc();
            next(Step::Title, "field");
        }
        break;
    case Step::Title:
        if (g_nScene == SCENE_TITLE && since >= 5) {
            int w = 0, h = 0;
            walk->titlePicture = testctl::PresentedPicture(&w, &h);
            testctl::SetKey('X', true);
            next(Step::ToStageSelect, "title");
        }
        break;
    case Step::ToStageSelect:
        // X was set by the previous call, so it is held over exactly one frame; Right and Z below
        // are released the same way.
        testctl::SetKey('X', false);
        if (g_nScene == SCENE_STAGE_SELECT && !g_transition.IsActive()) {
            testctl::SetKey(VK_RIGHT, true);
            next(Step::StageSelect, "stage select");
        }
        break;
    case Step::StageSelect:
        testctl::SetKey(VK_RIGHT, false);
        walk->selectedAfterRight = g_nSelectedStage;
        testctl::SetKey('Z', true);
        next(Step::ToTitle, "right");
        break;
    case Step::ToTitle:
        testctl::SetKey('Z', false);
        if (g_nScene == SCENE_TITLE) {
            PressEsc();
            next(Step::Quit, "back on the title");
        }
        break;
    case Step::Quit:
        break;
    }
    // A bound for a stalled walk; the test asserts the count stays under it, which shows that Esc
    // on the title quit first.
    if (present > 600) PostQuitMessage(0);
}

}  // namespace

TEST(Scenes, EscXRightZAndEscWalkFromTheFieldThroughTheMenusToTheEnd) {
    GameRun run;
    testctl::CapturePresents(true);
    Walk walk;
    testctl::SetFrameHook([&walk](int present) { Advance(&walk, present); });
    EXPECT_EQ(run.Run(), 0);

    EXPECT_EQ(walk.seen, (std::vector<std::string>{"field", "title", "stage select", "right", "back on the title"}));
    EXPECT_EQ(walk.selectedAfterRight, 1);
    EXPECT_EQ(g_nScene, SCENE_TITLE);
    EXPECT_LT(testctl::PresentCount(), 600) << "Esc on the title quit";

    ASSERT_EQ(walk.titlePicture.size(), 640u * 480u);
    int lit = 0;
    for (std::uint32_t pixel : walk.titlePicture) {
        // Only the low 24 bits are tested, so the top byte never makes a black pixel count as lit.
        if ((pixel & 0xFFFFFF) != 0) ++lit;
    }
    EXPECT_GT(lit, 640 * 480 / 10) << "the title picture is on the screen";

    std::string log = run.Log();
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log.substr(log.size() - 8), "...end\n\n");
    EXPECT_EQ(log.find("OpenError"), std::string::npos) << log;
}
