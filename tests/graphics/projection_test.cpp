#include <gtest/gtest.h>

#include <memory>

#include "core/window_globals.h"
#include "core/mouse.h"
#include "graphics/camera.h"
#include "graphics/projection.h"
#include "platform/testing/testing.h"
#include "tests/test_window.h"

namespace {

// A 640 x 480 client area, as the game's window has.
class ProjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<test_support::ScopedTestWindow>("ProjectionTest");
        g_hWnd = window_->get();
        ASSERT_NE(g_hWnd, nullptr);
        ResetCamera();
        g_camera.m_fAngleX = 4.71f;
        MODEL_OBJECT target;
        target.m_vPos = VECTOR(0, 0, 0);
        SetChaseCamera(&target, 0);
    }
    void TearDown() override {
        window_.reset();
        g_hWnd = nullptr;
        testctl::Reset();
    }
    std::unique_ptr<test_support::ScopedTestWindow> window_;
};

}  // namespace

TEST_F(ProjectionTest, ThePointLookedAtProjectsToTheCentre) {
    MODEL_OBJECT o;
    o.m_vPos = VECTOR(0, 500, 0);
    VECTOR p = WorldToScreen(&o);
    EXPECT_NEAR(p.x, 320.0f, 1e-2f);
    EXPECT_NEAR(p.y, 240.0f, 1e-2f);
    EXPECT_GT(p.w, 0.0f);
}

TEST_F(ProjectionTest, OnScreenBoundsAreInclusiveAndMarginsShrinkOrGrowThem) {
    MODEL_OBJECT o;
    o.m_vPos = VECTOR(0, 500, 0);
    EXPECT_TRUE(IsOnScreen(0.0f, &o));
    EXPECT_TRUE(IsOnScreen(-239.0f, &o)) << "a negative margin shrinks the rectangle on every side";
    EXPECT_FALSE(IsOnScreen(-241.0f, &o));
    // Behind the eye: mirrored through the centre, not rejected.
    o.m_vPos = VECTOR(0, 700, -3000);
    VECTOR p = WorldToScreen(&o);
    EXPECT_LT(p.w, 0.0f);
    EXPECT_TRUE(IsOnScreen(0.0f, &o));
}

TEST_F(ProjectionTest, CentrePixelMapsAlongTheCameraObjectsOwnZAxis) {
    g_camera.m_vPos = VECTOR(10, 20, 30);
    g_camera.m_fAngleY = 0.5f;
    MATRIX world = g_camera.GetWorldMatrixYXZ();
    VECTOR p = ScreenToWorld(320, 240, 2.0f);
    EXPECT_NEAR(p.x, 10 + 1200 * world._31, 1e-3f);
    EXPECT_NEAR(p.y, 20 + 1200 * world._32, 1e-3f);
    EXPECT_NEAR(p.z, 30 + 1200 * world._33, 1e-3f);
}

TEST_F(ProjectionTest, MouseWorldPositionIsTheCursorAheadOfTheCamera) {
    testctl::ScriptMouse(true);
    POINT origin = {0, 0};
    ClientToScreen(g_hWnd, &origin);
    testctl::SetMouse(origin.x + 330, origin.y + 230);  // 10 right of and 10 above the centre
    g_camera.m_vPos = VECTOR(0, 0, 0);
    g_camera.m_fAngleX = 0;
    g_camera.m_fAngleY = 0;
    MOUSE mouse;
    VECTOR p = mouse.GetWorldPos();
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.y, 10.0f, 1e-4f);
    EXPECT_NEAR(p.z, 600.0f, 1e-4f);
}
