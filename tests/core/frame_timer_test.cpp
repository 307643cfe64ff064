#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/window_globals.h"
#include "core/frame_timer.h"
#include "platform/testing/testing.h"
#include "tests/test_window.h"

namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::Reset();
        ResetFrameTimer();
        window_ = std::make_unique<test_support::ScopedTestWindow>("FrameTimerTest");
        g_hWnd = window_->get();
        ASSERT_NE(g_hWnd, nullptr);
        testctl::UseVirtualClock(17);
    }
    void TearDown() override {
        window_.reset();
        g_hWnd = nullptr;
        testctl::Reset();
        ResetFrameTimer();
    }
    std::unique_ptr<test_support::ScopedTestWindow> window_;

    static std::string Title() {
        char title[256];
        GetWindowTextA(g_hWnd, title, sizeof title);
        return title;
    }
    // Sets the clock and asks whether a frame is due.
    static bool DueAt(DWORD ms) {
        testctl::UseVirtualClock(ms);
        return g_frameTimer.IsFrameDue();
    }
};

}  // namespace

TEST_F(FrameTimerTest, FramesAreDueSeventeenWholeMillisecondsApartWithoutCatchUp) {
    struct Step {
        DWORD clock;
        bool due;
    } steps[] = {
        {17, true},    // the first call: the reference starts at 0
        {33, false},   // 16 ms after the granted frame
        {34, true},    // 17 ms
        {50, false},
        {51, true},
        {400, true},   // after a pause one frame runs at once...
        {401, false},  // ...and the reference is now the present, so no others follow
        {416, false},
        {417, true},
        {100, false},  // the counter wrapped below the reference: it is reset to the clock
        {116, false},
        {117, true},
    };
    for (const auto& s : steps) EXPECT_EQ(DueAt(s.clock), s.due) << "at " << s.clock;
}

TEST_F(FrameTimerTest, TimeToNextFrameIsWhatIsLeftAtTheLastCheckAndReadsNoClock) {
    struct Step {
        DWORD clock;
        DWORD left;
    } steps[] = {
        {17, 0},   // granted: the reference is now 17
        {20, 14},  // due at 34
        {33, 1},
        {34, 0},   // granted
        {400, 0},  // granted after a pause, the reference jumping to 400
        {401, 16},
        {100, 17},  // the counter wrapped: a whole interval from the reset reference
    };
    for (const auto& s : steps) {
        DueAt(s.clock);
        EXPECT_EQ(g_frameTimer.TimeToNextFrame(), s.left) << "at " << s.clock;
    }
    testctl::UseVirtualClock(120, 1);
    g_frameTimer.IsFrameDue();
    const DWORD left = g_frameTimer.TimeToNextFrame();
    const DWORD clock = testctl::PeekVirtualClock();
    EXPECT_EQ(g_frameTimer.TimeToNextFrame(), left);
    EXPECT_EQ(testctl::PeekVirtualClock(), clock);
}

TEST_F(FrameTimerTest, FrameDoneOnlyFromTheSecondFrame) {
    EXPECT_FALSE(g_frameTimer.IsFrameDone());
    EXPECT_TRUE(g_frameTimer.EndFrame());
    EXPECT_TRUE(g_frameTimer.IsFrameDone());
}

TEST_F(FrameTimerTest, TitleIsEmptiedByTheFirstFrameThenShowsTheRateOnceASecond) {
    testctl::OverrideAvailableMemory(64LL * 1024 * 1024 * 1024);  // more than 2 GiB free
    EXPECT_EQ(Title(), "VARNELD");
    testctl::UseVirtualClock(1000);
    g_frameTimer.EndFrame();
    EXPECT_EQ(Title(), "") << "the title text is empty until the first second closes";
    for (DWORD t = 1017; t < 2000; t += 17) {
        testctl::UseVirtualClock(t);
        g_frameTimer.EndFrame();
    }
    EXPECT_EQ(Title(), "");
    testctl::UseVirtualClock(2000);
    g_frameTimer.EndFrame();
    EXPECT_EQ(Title(), "FPS:60, MEMORY = 67108864KB");
    testctl::UseVirtualClock(2017);
    g_frameTimer.EndFrame();
    EXPECT_EQ(Title(), "FPS:60, MEMORY = 67108864KB") << "kept until the next second closes";
}
