/*
 * Tests HITBOX in four steps. Create lays out eight corners and twelve triangle faces from two
 * extents, and Update poses them with an owner's world matrix. Probe tests a segment against a
 * range of faces, returning the face hit or -1. Collide moves a body onto the top, off a side, or
 * down under the bottom. The HitBoxTest fixture runs on the graphics fixture so vertex and index
 * buffers can be made, and every case poses the box before probing, since an unposed box has its
 * corners at the origin. The last test runs without a device.
 */
#include "game/hit_box.h"

#include <gtest/gtest.h>

#include "tests/graphics/graphics_fixture.h"

namespace {

class HitBoxTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
    void TearDown() override {
        // The box is deleted before the graphics fixture tears down, so its buffers are released
        // first.
        box_.Delete();
        GraphicsTest::TearDown();
    }
    // A box 400 wide and deep, from y0 to y1, posed at the owner's place.
    void Make(float y0, float y1, VECTOR at = VECTOR(0.0f, 0.0f, 0.0f)) {
        box_.Create(-200.0f, y0, -200.0f, 200.0f, y1, 200.0f);
        owner_.m_vPos = at;
        // Setting the previous position equal to the new one makes UpdateMovement see no movement,
        // so the owner starts still.
        owner_.m_vPrevPos = at;
        owner_.UpdateMovement();
        ASSERT_TRUE(box_.Update(owner_));
    }
    // A body that stands still at p, coming down at the first frame's fall speed.
    static MODEL_OBJECT Body(VECTOR p) {
        MODEL_OBJECT body;
        body.m_vPos = p;
        body.m_vPrevPos = p;
        body.m_fFall = 0.98f;
        // No landing count and all contact flags cleared, so whatever Collide sets is visible
        // afterwards.
        body.m_fLandCount = 0.0f;
        body.m_bMoving = 0;
        body.m_bGround = 0;
        body.m_bWallHit = 0;
        return body;
    }

    HITBOX box_;
    MODEL_OBJECT owner_;
};

TEST_F(HitBoxTest, CreateLaysOutCornersAndFacesFromTheExtents) {
    box_.Create(-1.0f, 2.0f, -3.0f, 4.0f, 5.0f, 6.0f);
    EXPECT_TRUE(box_.m_bReady);
    EXPECT_NE(box_.m_pVB, nullptr);
    EXPECT_NE(box_.m_pIB, nullptr);
    // Corners 0 to 3 lie on the z0 side and 4 to 7 on the z1 side; each group runs (x0, y1), (x1,
    // y1), (x1, y0), (x0, y0).
    const float expected[8][3] = {{-1, 5, -3}, {4, 5, -3}, {4, 2, -3}, {-1, 2, -3},
                                  {-1, 5, 6},  {4, 5, 6},  {4, 2, 6},  {-1, 2, 6}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(box_.m_localCorners[i].x, expected[i][0]) << i;
        EXPECT_EQ(box_.m_localCorners[i].y, expected[i][1]) << i;
        EXPECT_EQ(box_.m_localCorners[i].z, expected[i][2]) << i;
        EXPECT_EQ(box_.m_localCorners[i].colour, 0xFFFFFFFFu);
    }
    // Twelve triangles of three indices, two per side: faces 0 and 1 use corners 0, 1, 4 and 5,
    // the y1 top, and faces 8 and 9 use corners 1, 2, 5 and 6, the x1 side the probe tests rely
    // on.
    const unsigned short faces[36] = {4, 5, 0, 5, 1, 0, 2, 6, 7, 3, 2, 7, 0, 1, 2, 0, 2, 3,
                                      6, 5, 4, 7, 6, 4, 1, 5, 6, 1, 6, 2, 7, 4, 0, 3, 7, 0};
    for (int i = 0; i < 36; ++i) EXPECT_EQ(box_.m_wIndices[i], faces[i]) << i;
    box_.Delete();
    EXPECT_FALSE(box_.m_bReady);
    EXPECT_EQ(box_.m_pVB, nullptr);
    EXPECT_EQ(box_.m_pIB, nullptr);
    EXPECT_FALSE(box_.Update(owner_)) << "a deleted box is not posed";
}

TEST_F(HitBoxTest, UpdatePosesTheCornersWithTheOwnersWorldMatrix) {
    box_.Create(-2.0f, 0.0f, -2.0f, 2.0f, 8.0f, 2.0f);
    owner_.m_vPos = VECTOR(100.0f, 50.0f, -30.0f);
    owner_.m_fScale = 10.0f;
    // About π/2 radians, so the pose includes a real turn as well as the scale of 10.
    owner_.m_fAngleY = 1.5707964f;
    ASSERT_TRUE(box_.Update(owner_));
    MATRIX m = owner_.GetWorldMatrix();
    for (int i = 0; i < 8; ++i) {
        // Each local corner passed through the owner's world matrix must match the world corner,
        // and the vertex copy in m_vertices must carry the same y.
        VECTOR w = m.TransformPoint(VECTOR(box_.m_localCorners[i].x, box_.m_localCorners[i].y, box_.m_localCorners[i].z));
        EXPECT_FLOAT_EQ(box_.m_vWorldCorners[i].x, w.x);
        EXPECT_FLOAT_EQ(box_.m_vertices[i].y, w.y);
        EXPECT_FLOAT_EQ(box_.m_vWorldCorners[i].z, w.z);
    }
    // The centre is the owner's position: y 50, not the middle of the posed box, which would be 50
    // + 40.
    EXPECT_FLOAT_EQ(box_.m_vCentre.x, 100.0f);
    EXPECT_FLOAT_EQ(box_.m_vCentre.y, 50.0f);
    EXPECT_EQ(box_.m_owner.m_fScale, 10.0f);
    // The owner's local corners stay as made.
    EXPECT_EQ(box_.m_localCorners[0].y, 8.0f);
}

TEST_F(HitBoxTest, ABoxNeverPosedOrFarAwayHitsNothing) {
    box_.Create(-200.0f, 0.0f, -200.0f, 200.0f, 100.0f, 200.0f);
    VECTOR hit, normal;
    // The second and third arguments bound the faces tested; 0 to 12 covers all of them, as the
    // next test's cutting shows.
    EXPECT_EQ(box_.Probe(1, 0, 12, VECTOR(50, 300, -20), VECTOR(50, -300, -20), &hit, &normal), -1)
        << "an unposed box has its corners at the origin";
    ASSERT_TRUE(box_.Update(owner_));
    EXPECT_EQ(box_.Probe(0, 4, 12, VECTOR(5000, 20, 10), VECTOR(-5000, 20, 10), &hit, &normal), -1)
        << "both ends beyond 4000 of the centre";
    // Starting from 3000 puts one end within 4000 of the centre; the segment then meets the x1
    // side, face 9, whose normal is +x.
    EXPECT_EQ(box_.Probe(0, 4, 12, VECTOR(3000, 20, 10), VECTOR(-5000, 20, 10), &hit, &normal), 9)
        << "the x1 side's second face";
    EXPECT_FLOAT_EQ(normal.x, 1.0f);
}

TEST_F(HitBoxTest, AProbeRangeBeyondTheTwelveFacesIsCutToThem) {
    Make(0.0f, 100.0f);
    VECTOR hit, normal;
    // -7 and 1000 are cut to 0 and 12, so the downward segment at (50, -20) reaches face 1 on the
    // top at y 100.
    EXPECT_EQ(box_.Probe(1, -7, 1000, VECTOR(50, 300, -20), VECTOR(50, -300, -20), &hit, &normal), 1);
    EXPECT_FLOAT_EQ(hit.y, 100.0f);
    EXPECT_FLOAT_EQ(normal.y, 1.0f);
    // A range starting at 12 leaves no face to hit.
    EXPECT_EQ(box_.Probe(1, 12, 1000, VECTOR(50, 300, -20), VECTOR(50, -300, -20), &hit, &normal), -1);
}

TEST_F(HitBoxTest, ABodyOnARisingLiftRidesSixteenAboveTheTopPlusTheLiftsDelta) {
    Make(0.0f, 100.0f);
    MODEL_OBJECT body = Body(VECTOR(50.0f, 116.0f, -20.0f));
    for (int frame = 1; frame <= 5; ++frame) {
        // Each frame the lift rises 5 and is posed again, so its movement delta is (0, 5, 0).
        owner_.m_vPrevPos = owner_.m_vPos;
        owner_.m_vPos.y += 5.0f;
        owner_.UpdateMovement();
        ASSERT_TRUE(box_.Update(owner_));
        // The body falls 0.98 and carries a jump of 3 into Collide, and both must be cleared.
        body.m_fFall = 0.98f;
        body.m_vPos.y -= body.m_fFall;
        body.m_fJump = 3.0f;
        ASSERT_TRUE(box_.Collide(&body));
        const float top = 100.0f + 5.0f * float(frame);
        // On frame 1 that is 105 + 16 + 5 = 126.
        EXPECT_FLOAT_EQ(body.m_vPos.y, top + 16.0f + 5.0f) << frame;
        EXPECT_EQ(body.m_fFall, 0.0f);
        EXPECT_EQ(body.m_fJump, 0.0f);
        // The landing count goes up by one for each frame on the lift.
        EXPECT_EQ(body.m_fLandCount, float(frame));
        EXPECT_TRUE(body.m_bGround);
        EXPECT_FLOAT_EQ(body.m_vGroundNormal.y, 1.0f);
        EXPECT_FALSE(body.m_bWallHit);
    }
}

TEST_F(HitBoxTest, ABoxMovingIntoAStillBodyMeetsItsSideProbe) {
    Make(0.0f, 400.0f);
    // Still: the probe goes from the body toward the box.
    MODEL_OBJECT body = Body(VECTOR(300.0f, 0.0f, 0.0f));
    body.m_fAngleY = 0.0f;  // facing away along -z: the heading is not what aims the probe
    ASSERT_TRUE(box_.Collide(&body));
    EXPECT_TRUE(body.m_bWallHit);
    // The x1 side is at 200, so the body ends 200 + m_fRadius out, with z near 0 and y still at
    // the floor.
    EXPECT_FLOAT_EQ(body.m_vPos.x, 200.0f + body.m_fRadius) << "held off the x1 side by the probe's length";
    EXPECT_NEAR(body.m_vPos.z, 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(body.m_vPos.y, 0.0f);
}

TEST_F(HitBoxTest, AMovingBodyProbesAlongItsDirectionOfMovement) {
    Make(0.0f, 400.0f);
    MODEL_OBJECT body = Body(VECTOR(300.0f, 0.0f, 0.0f));
    body.m_bMoving = 1;
    // About 3π/2, which under the heading rule (-sin h, -cos h) faces +x.
    body.m_fMoveDir = 4.712389f;  // facing +x, away from the box
    ASSERT_TRUE(box_.Collide(&body));
    EXPECT_FALSE(body.m_bWallHit);
    // The probe points away from the box, so nothing stops the body and x stays 300.
    EXPECT_EQ(body.m_vPos.x, 300.0f);
}

TEST_F(HitBoxTest, TheUndersideStopsAHeadFromBelow) {
    Make(300.0f, 400.0f);
    // Feet at 100, with the box from 300 to 400 above them.
    MODEL_OBJECT body = Body(VECTOR(50.0f, 100.0f, -20.0f));
    ASSERT_TRUE(box_.Collide(&body));
    // The probe reaches from 16 to twice the radius above the feet; its top end is put on the
    // underside.
    EXPECT_FLOAT_EQ(body.m_vPos.y, 300.0f - (2.0f * body.m_fRadius - 16.0f));
    EXPECT_FALSE(body.m_bGround);
    // The fall of 0.98 is kept and the body is not grounded, so it goes on falling.
    EXPECT_EQ(body.m_fFall, 0.98f);
}

TEST_F(HitBoxTest, AFlatBoxCarriesButStopsNothingFromTheSide) {
    Make(0.0f, 0.0f);
    // Beside the flat box at x 300, 100 past its x1 side, and 30 below its level.
    MODEL_OBJECT side = Body(VECTOR(300.0f, -30.0f, 0.0f));
    ASSERT_TRUE(box_.Collide(&side));
    EXPECT_FALSE(side.m_bWallHit);
    EXPECT_EQ(side.m_vPos.x, 300.0f);
    MODEL_OBJECT top = Body(VECTOR(50.0f, 10.0f, -20.0f));
    ASSERT_TRUE(box_.Collide(&top));
    // Feet at 10 over the flat top at 0 are put at 0 + 16 and grounded.
    EXPECT_FLOAT_EQ(top.m_vPos.y, 16.0f);
    EXPECT_TRUE(top.m_bGround);
}

// Without the graphics fixture, Create still returns true but makes no vertex buffer. Update
// refuses such a box, while Draw and Delete still return true.
TEST(HitBoxWithoutDevice, ABoxWhoseBuffersFailedIsNeverPosed) {
    HITBOX box;
    MODEL_OBJECT owner;
    EXPECT_FALSE(box.Update(owner)) << "not created";
    EXPECT_TRUE(box.Create(-2.0f, 0.0f, -2.0f, 2.0f, 8.0f, 2.0f));
    EXPECT_EQ(box.m_pVB, nullptr);
    EXPECT_FALSE(box.Update(owner));
    EXPECT_TRUE(box.Draw());
    EXPECT_TRUE(box.Delete());
}

}  // namespace
