/*
 * Checks the conversions between world and screen that use the global camera, plus box culling
 * against the device's view. ProjectionTest gives each test a fresh window as g_hWnd, resets the
 * camera, sets its X angle and chases a target at the origin. Its teardown drops the window and
 * resets the test controls. The tests cover WorldToScreen, IsOnScreen margins, ScreenToWorld, the
 * mouse's world position, IsBoxOutsideView with a fixed perspective on the device, and
 * BoxOfPositions over strided vertices.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/window_globals.h"
#include "core/mouse.h"
#include "graphics/camera.h"
#include "graphics/projection.h"
#include "platform/d3dx8/math.h"
#include "platform/testing/testing.h"
#include "tests/graphics/graphics_fixture.h"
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
    // The centre sits 240 pixels from the top and bottom edges. A margin of -239 still leaves a
    // band of rows 239..241 that holds it, while -241 crosses the edges past each other.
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
    // The centre pixel lands along the third row of the camera's Y-X-Z matrix, 1200 units from its
    // position, for a depth argument of 2.0. The mouse test lands 600 ahead with no argument.
    EXPECT_NEAR(p.x, 10 + 1200 * world._31, 1e-3f);
    EXPECT_NEAR(p.y, 20 + 1200 * world._32, 1e-3f);
    EXPECT_NEAR(p.z, 30 + 1200 * world._33, 1e-3f);
}

TEST_F(ProjectionTest, MouseWorldPositionIsTheCursorAheadOfTheCamera) {
    // The mouse is scripted, and the client origin is turned into screen coordinates so the cursor
    // can be placed relative to the client area.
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
    // With the camera at the origin looking down +z, each pixel off centre is one unit at 600
    // ahead: 10 right and 10 above give x 10 and y 10.
    EXPECT_NEAR(p.z, 600.0f, 1e-4f);
}

namespace {

// The device looking down +z from the origin, a quarter turn across, from 1 to 100 units away.
class BoxViewTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
        GetGraphicsDevice()->SetTransform(D3DTS_VIEW, &identity);
        GetGraphicsDevice()->SetTransform(D3DTS_PROJECTION, &projection);
    }
};

}  // namespace

TEST_F(BoxViewTest, OnlyBoxesWhollyBeyondOnePlaneOfTheViewAreOutside) {
    // At 10 units ahead the view reaches 10 units to each side.
    struct Case {
        const char* name;
        D3DVECTOR lo, hi, move;
        bool outside;
    } const cases[] = {
        {"ahead", {-1, -1, 9}, {1, 1, 11}, {0, 0, 0}, false},
        {"behind the eye", {-1, -1, -11}, {1, 1, -9}, {0, 0, 0}, true},
        {"left", {-30, -1, 9}, {-12, 1, 11}, {0, 0, 0}, true},
        {"right", {12, -1, 9}, {30, 1, 11}, {0, 0, 0}, true},
        {"below", {-1, -30, 9}, {1, -12, 11}, {0, 0, 0}, true},
        {"above", {-1, 12, 9}, {1, 30, 11}, {0, 0, 0}, true},
        {"past the far plane", {-1, -1, 101}, {1, 1, 110}, {0, 0, 0}, true},
        {"across the left edge", {-30, -1, 9}, {-9, 1, 11}, {0, 0, 0}, false},
        {"across the near plane", {-1, -1, -5}, {1, 1, 5}, {0, 0, 0}, false},
        {"across the far plane", {-1, -1, 90}, {1, 1, 110}, {0, 0, 0}, false},
        {"round the eye", {-50, -50, -50}, {50, 50, 50}, {0, 0, 0}, false},
        {"ahead, moved left out of view", {-1, -1, 9}, {1, 1, 11}, {-40, 0, 0}, true},
        {"behind, moved into view", {-1, -1, -11}, {1, 1, -9}, {0, 0, 20}, false},
        // Flat, as a shadow's quad is.
        {"flat ahead", {-1, 0, 9}, {1, 0, 11}, {0, 0, 0}, false},
        {"flat below", {-1, -12, 9}, {1, -12, 11}, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        D3DXMATRIX world;
        // Each box is moved by its world translation before testing. The "behind, moved into view"
        // box goes from z -11..-9 to 9..11. The "across the left edge" box reaches x -9, inside
        // the ±9..11 width at that depth.
        D3DXMatrixTranslation(&world, c.move.x, c.move.y, c.move.z);
        EXPECT_EQ(IsBoxOutsideView(world, c.lo, c.hi), c.outside) << c.name;
    }
}

TEST_F(BoxViewTest, TheBoxRoundPositionsReadsTheFirstThreeFloatsOfEachVertex) {
    const float vertices[3][5] = {{1, -2, 3, 99, 99}, {-4, 5, 0, -99, 99}, {2, 0, -6, 99, -99}};
    D3DVECTOR lo{}, hi{};
    // The stride is five floats, so the 99 values in elements three and four are never read. A
    // count of 0 returns false.
    ASSERT_TRUE(BoxOfPositions(reinterpret_cast<const BYTE*>(vertices), 3, sizeof vertices[0], &lo, &hi));
    EXPECT_EQ(lo.x, -4.0f);
    EXPECT_EQ(lo.y, -2.0f);
    EXPECT_EQ(lo.z, -6.0f);
    EXPECT_EQ(hi.x, 2.0f);
    EXPECT_EQ(hi.y, 5.0f);
    EXPECT_EQ(hi.z, 3.0f);
    EXPECT_FALSE(BoxOfPositions(reinterpret_cast<const BYTE*>(vertices), 0, sizeof vertices[0], &lo, &hi));
}
