/*
 * Checks MOUSE against a scripted cursor inside a 100 by 50 test window, which SetUp creates after
 * resetting the platform and TearDown destroys before resetting again. Cursor positions come from
 * testctl::SetMouse once ScriptMouse is on.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/test_window.h"
#include "core/window_globals.h"
#include "core/mouse.h"
#include "platform/testing/testing.h"

namespace {

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::Reset();
        test_window_ = std::make_unique<test_support::ScopedTestWindow>("MouseTest", 100, 50);
        window_ = test_window_->get();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        test_window_.reset();
        testctl::Reset();
    }
    std::unique_ptr<test_support::ScopedTestWindow> test_window_;
    HWND window_ = nullptr;
};

}  // namespace

// Offsets outside the window, negative or past its size, come back unclamped: the cursor at origin
// plus (-5, 7) reads as (-5, 7).
TEST_F(MouseTest, ClientPositionIsTheCursorLessTheClientOrigin) {
    POINT origin = {0, 0};
    ASSERT_TRUE(ClientToScreen(window_, &origin));
    testctl::ScriptMouse(true);
    struct Case {
        int dx, dy;
    } cases[] = {{0, 0}, {320, 240}, {-5, 7}, {639, 479}};
    MOUSE mouse;
    for (const Case& c : cases) {
        testctl::SetMouse(origin.x + c.dx, origin.y + c.dy);
        VECTOR2 pos = mouse.GetClientPos(window_);
        EXPECT_FLOAT_EQ(pos.x, static_cast<float>(c.dx));
        EXPECT_FLOAT_EQ(pos.y, static_cast<float>(c.dy));
    }
}

TEST_F(MouseTest, NewMouseHoldsAZeroVector) {
    MOUSE mouse;
    EXPECT_EQ(mouse.m_vPos.x, 0.0f);
    EXPECT_EQ(mouse.m_vPos.y, 0.0f);
    EXPECT_EQ(mouse.m_vPos.z, 0.0f);
    EXPECT_EQ(mouse.m_vPos.w, 0.0f);
}

// ShowCursor returns the new display count. Hiding from 0 leaves -1, and showing from -3 lands on
// exactly 0. The last ShowCursor(TRUE) puts the count back at 0 before TearDown.
TEST_F(MouseTest, HidingTakesTheDisplayCountBelowZeroAndShowingBringsItBack) {
    MOUSE mouse;
    mouse.SetCursorShown(true);
    mouse.SetCursorShown(false);
    EXPECT_EQ(ShowCursor(TRUE), 0) << "hidden at -1";
    ShowCursor(FALSE);
    ShowCursor(FALSE);
    ShowCursor(FALSE);
    mouse.SetCursorShown(true);
    EXPECT_EQ(ShowCursor(FALSE), -1) << "shown at 0";
    ShowCursor(TRUE);
}
