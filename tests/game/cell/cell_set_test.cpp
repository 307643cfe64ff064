// The cell set lands bodies on the first floor in range and pushes them out of walls.
#include <cmath>

#include "game/cell_set.h"
#include "tests/game/cell/cell_test_support.h"

namespace cell_test {
namespace {

class CellSetTest : public ScratchTest {
protected:
    void TearDown() override {
        set_.Clear();
        ScratchTest::TearDown();
    }
    // A flat floor two cells wide at height y (world units) around the slot's offset.
    static void FlatFloor(int slot, float y, VECTOR offset = VECTOR()) {
        const float h = y / 2400.0f;
        FillTriangle(g_heightCells[slot].m_collision, VECTOR(-1, h, -1), VECTOR(-1, h, 1), VECTOR(1, h, -1), offset);
    }
    // A wall across x at z = 0 (world), one cell high, facing negative z; its normal is of unit
    // length, so a push moves 64.
    static void Wall(int slot, VECTOR offset = VECTOR()) {
        FillTriangle(g_wallCells[slot].m_collision, VECTOR(-0.5f, 0, 0), VECTOR(-0.5f, 1, 0), VECTOR(0.5f, 0, 0),
                     offset);
        g_heightCells[slot].m_collision.m_vOffset = offset;
    }
    static MODEL_OBJECT Body(float x, float y, float z) {
        MODEL_OBJECT body;
        body.m_vPos = VECTOR(x, y, z);
        body.m_fFall = 5.0f;
        body.m_fJump = 3.0f;
        return body;
    }
    CELL_SET set_;
};

TEST_F(CellSetTest, BodyLandsSixteenAboveTheFloor) {
    FlatFloor(0, 0.0f);
    MODEL_OBJECT body = Body(-600, 10, -600);
    body.m_fLandCount = 2.0f;
    EXPECT_TRUE(set_.Collide(&body));
    EXPECT_TRUE(body.m_bGround);
    EXPECT_FALSE(body.m_bWallHit);
    EXPECT_NEAR(body.m_vPos.y, 16.0f, 0.01f);
    EXPECT_EQ(body.m_fFall, 0.0f);
    EXPECT_EQ(body.m_fJump, 0.0f);
    EXPECT_EQ(body.m_fLandCount, 3.0f);
    EXPECT_FLOAT_EQ(body.m_vGroundNormal.y, 1.0f);
    EXPECT_EQ(body.m_vPrevPos.y, body.m_vPos.y);
    EXPECT_EQ(g_heightCells[0].m_collision.m_pHits[0], 1);
}

TEST_F(CellSetTest, FloorIsFoundFromOneHundredTwentyEightAboveToSixteenBelow) {
    FlatFloor(0, 0.0f);
    struct Case {
        float y;
        bool lands;
    } cases[] = {{-127.0f, true}, {-129.0f, false}, {15.0f, true}, {16.0f, false}, {17.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        MODEL_OBJECT body = Body(-600, c.y, -600);
        set_.Collide(&body);
        EXPECT_EQ(body.m_bGround != 0, c.lands);
        EXPECT_NEAR(body.m_vPos.y, c.lands ? 16.0f : c.y, 0.01f);
        EXPECT_EQ(body.m_fFall, c.lands ? 0.0f : 5.0f);  // a body that finds no floor keeps falling
    }
}

TEST_F(CellSetTest, SlotsFartherThanTwentyThousandHorizontallyAreNotCollided) {
    // The floor lies under the body; only the slot's offset is far.
    for (float distance : {20000.0f, 20000.01f}) {
        SCOPED_TRACE(distance);
        const float h = 0.0f, d = distance / 2400.0f;
        FillTriangle(g_heightCells[0].m_collision, VECTOR(-d - 1, h, -1), VECTOR(-d - 1, h, 1), VECTOR(-d + 1, h, -1),
                     VECTOR(distance, 0, 0));
        MODEL_OBJECT body = Body(0, 10, 0);
        set_.Collide(&body);
        EXPECT_EQ(body.m_bGround != 0, distance == 20000.0f);
    }
}

TEST_F(CellSetTest, LowerSlotDecidesTheHeightWhereFloorsOverlap) {
    for (bool higherFirst : {false, true}) {
        SCOPED_TRACE(higherFirst);
        FlatFloor(0, higherFirst ? 50.0f : 0.0f);
        FlatFloor(1, higherFirst ? 0.0f : 50.0f);
        MODEL_OBJECT body = Body(-600, 10, -600);
        set_.Collide(&body);
        EXPECT_NEAR(body.m_vPos.y, higherFirst ? 66.0f : 16.0f, 0.01f);
        EXPECT_EQ(g_heightCells[1].m_collision.m_pHits[0], 0);
    }
}

TEST_F(CellSetTest, MovingBodySlidesBackOnASlopeAndAStillOneDoesNot) {
    // Rises one along x per cell: normal (-1, 1, 0) / sqrt 2.
    FillTriangle(g_heightCells[0].m_collision, VECTOR(0, 0, 0), VECTOR(0, 0, 1), VECTOR(1, 1, 0));
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving);
        MODEL_OBJECT body = Body(600, 610, 600);
        body.m_bMoving = moving;
        body.m_vMove = VECTOR(10, 0, 4);
        set_.Collide(&body);
        ASSERT_TRUE(body.m_bGround);
        EXPECT_NEAR(body.m_vPos.y, 616.0f, 0.01f);
        EXPECT_NEAR(body.m_vPos.x, moving ? 600.0f - 10.0f * std::sqrt(0.5f) : 600.0f, 0.001f);
        EXPECT_NEAR(body.m_vPos.z, 600.0f, 0.001f);  // the normal has no z
        EXPECT_NEAR(body.m_vGroundNormal.x, -std::sqrt(0.5f), 1e-6f);
    }
}

TEST_F(CellSetTest, WallPushesTheBodyBackFromItsFrontAndOnlySetsXAndZFromTheContact) {
    Wall(0);
    MODEL_OBJECT body = Body(600, 0, -50);
    body.m_fRadius = 100.0f;
    body.m_fMoveDir = 3.14159265f;  // heading toward +z
    set_.Collide(&body);
    EXPECT_TRUE(body.m_bWallHit);
    EXPECT_FALSE(body.m_bGround);
    EXPECT_NEAR(body.m_vPos.x, 600.0f, 0.01f);
    EXPECT_NEAR(body.m_vPos.z, -100.0f - 64.0f, 0.01f);  // one probe back, then 64 x the unit normal
    EXPECT_EQ(body.m_vPos.y, 0.0f);
    EXPECT_EQ(body.m_vPrevPos.z, body.m_vPos.z);
}

TEST_F(CellSetTest, WallLetsABodyThroughFromBehind) {
    Wall(0);
    MODEL_OBJECT body = Body(600, 0, 50);
    body.m_fRadius = 100.0f;
    body.m_fMoveDir = 0.0f;  // heading toward -z
    set_.Collide(&body);
    EXPECT_FALSE(body.m_bWallHit);
    EXPECT_EQ(body.m_vPos.z, 50.0f);
}

TEST_F(CellSetTest, EveryWallInRangePushesInOneCall) {
    struct Case {
        float secondWallZ;
        float endZ;
    } cases[] = {
        {-50.0f, -164.0f},   // after the first push the probe no longer reaches the second wall
        {-100.0f, -264.0f},  // the probe from the first push's end crosses the second wall too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondWallZ);
        Wall(0);
        Wall(1, VECTOR(0, 0, c.secondWallZ));
        MODEL_OBJECT body = Body(600, 0, -60);
        body.m_fRadius = 100.0f;
        body.m_fMoveDir = 3.14159265f;
        set_.Collide(&body);
        EXPECT_TRUE(body.m_bWallHit);
        EXPECT_NEAR(body.m_vPos.z, c.endZ, 0.01f);
    }
}

TEST_F(CellSetTest, EmptyStageLeavesTheBodyFallingAndClearReleasesEverySlot) {
    MODEL_OBJECT body = Body(0, 100, 0);
    body.m_bGround = 1;
    body.m_bWallHit = 1;
    set_.Collide(&body);
    EXPECT_FALSE(body.m_bGround);
    EXPECT_FALSE(body.m_bWallHit);
    EXPECT_EQ(body.m_fFall, 5.0f);
    FlatFloor(3, 0.0f);
    Wall(63);
    set_.Clear();
    EXPECT_EQ(g_heightCells[3].m_collision.m_pFlags, nullptr);
    EXPECT_EQ(g_wallCells[63].m_collision.m_pFlags, nullptr);
    EXPECT_TRUE(set_.Nop(1));
}

TEST(CellSetHelpers, DirectionBetweenIsTheUnitDifferenceOfUnitVectors) {
    const VECTOR d = DirectionBetween(VECTOR(2, 0, 0), VECTOR(0, 5, 0));
    EXPECT_NEAR(d.x, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(d.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(d.z, 0.0f);
}

}  // namespace
}  // namespace cell_test
