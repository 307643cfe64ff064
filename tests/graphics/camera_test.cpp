/*
 * Tests the camera module, which keeps its state in globals such as g_camera, g_matView and
 * g_matProj. The tests cover chase-view placement and its matrices, the CAMERA_MOVE timeline and
 * path, the quaternion helpers, the look-at matrix, reset, setters, and the helpers that step
 * toward a goal. Each test starts from ResetCamera with distance 1700 and height 640, so values
 * left by one test do not reach the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/camera.h"

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCamera();
        g_fCameraDistance = 1700.0f;
        g_fCameraHeight = 640.0f;
    }
};

}  // namespace

TEST_F(CameraTest, ChaseEyeSitsBehindAndAboveTheTarget) {
    // At this angle the eye keeps the target's x, sits 1700 behind it in z, and sits a little over
    // the 640 height above it.
    g_camera.m_fAngleX = 4.71f;
    g_camera.m_fAngleY = 0.0f;
    MODEL_OBJECT target;
    target.m_vPos = VECTOR(100, 50, 200);
    ComputeChaseView(&target);
    EXPECT_NEAR(g_camera.m_vPos.x, 100.0f, 1e-3f);
    EXPECT_NEAR(g_camera.m_vPos.y, 50.0f + 644.06f, 0.01f);
    EXPECT_NEAR(g_camera.m_vPos.z, 200.0f - 1700.0f, 0.01f);
    // The view takes the look-at point onto the +z axis in front of the eye.
    VECTOR at = g_matView.TransformPoint(VECTOR(100, 550, 200));
    EXPECT_NEAR(at.x, 0.0f, 1e-2f);
    EXPECT_NEAR(at.y, 0.0f, 1e-2f);
    EXPECT_GT(at.z, 1600.0f);
}

TEST_F(CameraTest, ChaseAndMovingProjectionsDifferInTheirFarPlane) {
    MODEL_OBJECT target;
    g_camera.m_fAngleX = 4.71f;
    SetChaseCamera(&target, 0);
    // A left-handed perspective: z' = z*f/(f-n) - n*f/(f-n), w = z. Depth 1 at the far plane.
    auto depthAt = [](float z) { return (z * g_matProj._33 + g_matProj._43) / z; };
    EXPECT_NEAR(depthAt(100.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(depthAt(600000.0f), 1.0f, 1e-4f);
    CAMERA_MOVE move;
    move.Start(VECTOR(0, 0, 0), VECTOR(0, 0, 0));
    move.Apply();
    EXPECT_NEAR(depthAt(100000.0f), 1.0f, 1e-4f);
}

TEST_F(CameraTest, MoveTakesOneHundredAndOneUpdatesThenEnds) {
    CAMERA_MOVE move;
    EXPECT_FALSE(move.IsMoving());
    // Update on a move that was never started returns false.
    EXPECT_FALSE(move.Update()) << "a fresh move does not run";
    move.Start(VECTOR(1000, 0, 0), VECTOR(0, 0, 0));
    int updates = 0;
    while (move.Update()) ++updates;
    EXPECT_EQ(updates, 101);
    EXPECT_FALSE(move.IsMoving());
    EXPECT_NEAR(move.m_fT, 1.0099994f, 1e-6f);
    // The last update is a little past the end pose.
    EXPECT_NEAR(move.m_current.position.x, 1000.0f, 25.0f);
}

TEST_F(CameraTest, MovePathDrawsBackFirstAndPassesTheMiddleAtAQuarter) {
    CAMERA_MOVE move;
    move.Start(VECTOR(1000, 0, 0), VECTOR(0, 0, 0));
    for (int i = 0; i < 25; ++i) move.Update();
    // After 25 updates x has gone below the start at 0. After 50, halfway through, it has covered
    // only a quarter of the 1000.
    EXPECT_NEAR(move.m_current.position.x, -31.25f, 0.5f);
    for (int i = 0; i < 25; ++i) move.Update();
    EXPECT_NEAR(move.m_current.position.x, 250.0f, 1.0f);
}

TEST_F(CameraTest, SlerpOfAQuaternionAndItsNegativeStaysPut) {
    CAMERA_QUATERNION q;
    q.QuaternionFromAngles(0.3f, 0.7f, -0.2f);
    // q and -q give the same rotation, so the slerp must return q at every t.
    CAMERA_QUATERNION minus = {-q.x, -q.y, -q.z, -q.w};
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        CAMERA_QUATERNION out;
        SlerpQuaternion(&out, q, minus, t);
        EXPECT_NEAR(out.x, q.x, 1e-6f);
        EXPECT_NEAR(out.y, q.y, 1e-6f);
        EXPECT_NEAR(out.z, q.z, 1e-6f);
        EXPECT_NEAR(out.w, q.w, 1e-6f);
    }
}

TEST_F(CameraTest, QuaternionAnglesAndMatrices) {
    CAMERA_QUATERNION zero = {0, 0, 0, 0};
    MATRIX m;
    // The 5 preset in _12 shows that the call overwrites the whole matrix.
    m._12 = 5;
    zero.MatrixFromQuaternion(&m);
    EXPECT_EQ(m, MATRIX()) << "the all-zero quaternion gives the identity";
    // The overhead pose looks straight down: the view takes -y (below) onto +z.
    CAMERA_QUATERNION down;
    down.QuaternionFromAngles(0, 0, 1.5707963f);
    down.MatrixFromQuaternion(&m);
    VECTOR below = m.TransformPoint(VECTOR(0, -1, 0));
    EXPECT_NEAR(below.z, 1.0f, 1e-5f);
}

TEST_F(CameraTest, LookAtAlongZIsTheIdentityAndAVerticalLookKeepsTheLastGoodRotation) {
    MATRIX m;
    // The 7 preset in _11 shows that the call writes every element.
    m._11 = 7;
    MakeLookAtMatrix(&m, VECTOR(0, 0, 0), VECTOR(0, 0, 1), VECTOR(0, 1, 0));
    EXPECT_EQ(m, MATRIX());
    MATRIX kept;
    kept.RotateY(0.5f);
    MATRIX copy = kept;
    // Looking along the up vector gives no usable rotation, so the matrix is left as it was.
    MakeLookAtMatrix(&kept, VECTOR(0, 0, 0), VECTOR(0, 10, 0), VECTOR(0, 1, 0));
    EXPECT_EQ(kept, copy);
}

TEST_F(CameraTest, ResetZeroesEverythingButTheScale) {
    g_camera.m_vPos = VECTOR(1, 2, 3);
    g_camera.m_fAngleY = 2;
    ResetCamera();
    EXPECT_FLOAT_EQ(g_camera.m_fScale, 1.0f);
    EXPECT_FLOAT_EQ(g_camera.m_vPos.x, 0.0f);
    // After reset the look-at matrix is all zero, not the identity.
    EXPECT_FLOAT_EQ(g_camera.m_matLookAt._11, 0.0f);
    EXPECT_EQ(GetCamera(), &g_camera);
    SetCameraPosition(4, 5, 6);
    VECTOR p;
    GetCameraPosition(&p);
    EXPECT_FLOAT_EQ(p.y, 5.0f);
}

TEST_F(CameraTest, AnglesAndPositionAreSetThenAddedTo) {
    SetCameraAngles(0.1f, 0.2f, 0.3f);
    AddCameraAngles(0.1f, 0.1f, 0.1f);
    // 0.3 + 0.1 = 0.2 would fail here, so the first argument of SetCameraAngles goes to the y
    // angle and the third to the z angle.
    EXPECT_FLOAT_EQ(g_camera.m_fAngleZ, 0.2f);
    EXPECT_FLOAT_EQ(g_camera.m_fAngleY, 0.4f);
    AddCameraPosition(1, 1, 1);
    EXPECT_FLOAT_EQ(g_camera.m_vPos.x, 1.0f);
}

TEST_F(CameraTest, StepTowardArrivesOneStepShortOfTheTarget) {
    VECTOR p(0, 0, 0), target(0, 0, 100);
    int steps = 0;
    while (!StepToward(&p, &target, 10.0f) && steps < 100) ++steps;
    EXPECT_EQ(steps, 8);
    EXPECT_NEAR(p.z, 90.0f, 1e-3f);
}

TEST_F(CameraTest, MoveCameraTowardClosesInWithoutLandingAndEndsWhenThere) {
    MODEL_OBJECT camera, goal;
    goal.m_vPos = VECTOR(500, 200, -300);
    goal.m_fAngleY = 1.0f;
    // Quarter steps close in on an angle without ever landing on it.
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(MoveCameraToward(&camera, goal));
    EXPECT_NEAR(camera.m_vPos.x, 500.0f, 20.0f);
    EXPECT_NEAR(camera.m_vPos.y, 200.0f, 20.0f);
    EXPECT_NEAR(camera.m_fAngleY, 1.0f, 1e-4f);
    MODEL_OBJECT here = camera;
    // A goal equal to the camera's own pose gives true at once.
    EXPECT_TRUE(MoveCameraToward(&camera, here)) << "nothing left to move or turn";
}

TEST_F(CameraTest, MultiplyCameraWorldRaisesItsTranslationToTheEighthPower) {
    MATRIX eighth;
    g_camera = MODEL_OBJECT();
    g_camera.m_vPos = VECTOR(1, 0, 0);
    // g_camera is reset to a default object first, so only the unit x translation feeds the
    // product, and _41 comes out as 8.
    MultiplyCameraWorld(&eighth);
    EXPECT_FLOAT_EQ(eighth._41, 8.0f) << "a translation to the eighth power moves eight times";
}
