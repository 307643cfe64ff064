// Debug balls: their flight, their bounce on the floor cells and their lifetime in the list.
#include "game/ball.h"

#include "game/cell_set.h"
#include "tests/game/cell/cell_test_support.h"

namespace cell_test {
namespace {

class BallTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        BALL::FreeAll();
    }
    void TearDown() override {
        BALL::FreeAll();
        CELL_SET().Clear();
        ScratchTest::TearDown();
    }
    static int CountBalls() {
        int n = 0;
        for (BALL* b = g_ballHead.m_pNext; b; b = b->m_pNext) ++n;
        return n;
    }
    static BALL* Last() {
        BALL* last = &g_ballHead;
        while (last->m_pNext) last = last->m_pNext;
        return last;
    }
};

TEST_F(BallTest, SpawnedBallStartsWithAnImpulseAndItsDrift) {
    ASSERT_TRUE(BALL::Spawn(VECTOR(10, 1000, 20), VECTOR(2, 7, 3)));
    BALL* ball = g_ballHead.m_pNext;
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->m_pNext, nullptr);
    EXPECT_EQ(ball->m_nAge, 0);
    EXPECT_GE(ball->m_body.m_fJump, 60.0f);
    EXPECT_LE(ball->m_body.m_fJump, 100.0f);
    EXPECT_EQ(ball->m_body.m_vPos.y, 1000.0f);
    EXPECT_EQ(ball->m_vDrift.z, 3.0f);
}

// A ball is a constructed object: its body's matrices start as identities and its alpha whole,
// while the wall probe keeps the zero length balls have always had.
TEST_F(BallTest, ASpawnedBallIsConstructedWithItsBody) {
    ASSERT_TRUE(BALL::Spawn(VECTOR(0, 500, 0), VECTOR()));
    const MODEL_OBJECT& body = g_ballHead.m_pNext->m_body;
    EXPECT_EQ(body.m_matWorld._11, 1.0f);
    EXPECT_EQ(body.m_matCaptured[0]._44, 1.0f);
    EXPECT_EQ(body.m_fAlpha, 1.0f);
    EXPECT_EQ(body.m_fRadius, 0.0f);
    EXPECT_EQ(g_ballHead.m_pNext->m_vSpareA.x, 0.0f);
}

TEST_F(BallTest, BallRisesOnItsImpulseWhileGravityGrowsToItsLimitThenFalls) {
    ASSERT_TRUE(BALL::Spawn(VECTOR(0, 1000, 0), VECTOR(2, 7, 3)));
    MODEL_OBJECT& body = g_ballHead.m_pNext->m_body;
    body.m_fJump = 80.0f;
    BALL::UpdateAll();
    EXPECT_NEAR(body.m_vPos.y, 1000.0f + 79.0f - 0.98f, 1e-3f);
    EXPECT_EQ(body.m_vPos.x, 2.0f);  // drift on x and z only
    EXPECT_EQ(body.m_vPos.z, 3.0f);
    float fall = body.m_fFall;
    for (int frame = 0; frame < 200; ++frame) BALL::UpdateAll();
    EXPECT_EQ(body.m_fJump, 0.0f);
    EXPECT_GE(body.m_fFall, 125.44f);
    EXPECT_LT(body.m_fFall, 125.44f + 0.98f);
    fall = body.m_fFall;
    BALL::UpdateAll();
    EXPECT_EQ(body.m_fFall, fall);
}

TEST_F(BallTest, LandingAfterFallingThirtyBouncesWithTwenty) {
    ASSERT_TRUE(BALL::Spawn(VECTOR(0, 100, 0), VECTOR()));
    MODEL_OBJECT& body = g_ballHead.m_pNext->m_body;
    body.m_fJump = 0.0f;
    body.m_fFall = 12.0f;
    body.m_bGround = 1;
    body.m_vMove.y = -30.0f;
    BALL::UpdateAll();
    // The impulse of 20 loses 1 and the fall starts again from 0.98 in the same frame.
    EXPECT_FLOAT_EQ(body.m_fJump, 19.0f);
    EXPECT_FLOAT_EQ(body.m_fFall, 0.98f);
    EXPECT_NEAR(body.m_vPos.y, 100.0f + 19.0f - 0.98f, 1e-3f);
}

TEST_F(BallTest, BallDriftsFiveAFrameAlongTheSlopeAndNotOnAFlatFloor) {
    ASSERT_TRUE(BALL::Spawn(VECTOR(0, 100, 0), VECTOR()));
    ASSERT_TRUE(BALL::Spawn(VECTOR(0, 100, 0), VECTOR()));
    MODEL_OBJECT& flat = g_ballHead.m_pNext->m_body;
    MODEL_OBJECT& slope = g_ballHead.m_pNext->m_pNext->m_body;
    flat.m_vGroundNormal = VECTOR(0, 1, 0);
    slope.m_vGroundNormal = VECTOR(0.6f, 0.8f, 0);
    BALL::UpdateAll();
    EXPECT_EQ(flat.m_vPos.x, 0.0f);
    EXPECT_FLOAT_EQ(slope.m_vPos.x, 3.0f);
    EXPECT_TRUE(slope.m_bMoving);
}

TEST_F(BallTest, BallLandsOnTheFieldsFloorAndBouncesBack) {
    FillTriangle(g_heightCells[0].m_collision, VECTOR(-1, 0, -1), VECTOR(-1, 0, 1), VECTOR(1, 0, -1));
    ASSERT_TRUE(BALL::Spawn(VECTOR(-600, 16, -600), VECTOR()));
    MODEL_OBJECT& body = g_ballHead.m_pNext->m_body;
    body.m_fJump = 0.0f;
    body.m_vPrevPos = body.m_vPos;
    bool bounced = false;
    for (int frame = 0; frame < 100 && !bounced; ++frame) {
        BALL::UpdateAll();
        bounced = body.m_fJump > 0.0f;
        BALL::CollideAll();
        EXPECT_GE(body.m_vPos.y, 15.0f);
    }
    // Resting on the floor it sinks 0.98 a frame and is put back: the rebound of 0.65 is spent in
    // the same frame.
    EXPECT_FALSE(bounced);
    body.m_vPos.y = 45.0f;  // from 29 above, one frame's fall of 30 lands it
    body.m_vPrevPos = body.m_vPos;
    body.m_bGround = 0;
    body.m_fJump = 0.0f;
    body.m_fFall = 29.02f;
    BALL::UpdateAll();
    BALL::CollideAll();
    EXPECT_TRUE(body.m_bGround);
    BALL::UpdateAll();
    EXPECT_FLOAT_EQ(body.m_fJump, 30.0f / 1.5f - 1.0f);
}

TEST_F(BallTest, BallIsRemovedOnTheCollisionPassThatBringsItsAgeTo501) {
    ASSERT_TRUE(BALL::Spawn(VECTOR(), VECTOR()));
    for (int pass = 0; pass < 10; ++pass) BALL::CollideAll();
    ASSERT_TRUE(BALL::Spawn(VECTOR(), VECTOR()));
    BALL* second = Last();
    for (int pass = 10; pass < 500; ++pass) BALL::CollideAll();
    EXPECT_EQ(CountBalls(), 2);
    EXPECT_EQ(g_ballHead.m_pNext->m_nAge, 500);
    BALL::CollideAll();
    EXPECT_EQ(CountBalls(), 1);
    EXPECT_EQ(g_ballHead.m_pNext, second);
    for (int pass = 0; pass < 10; ++pass) BALL::CollideAll();
    EXPECT_EQ(CountBalls(), 0);
    // The last ball was the tail: a new ball must hang from the sentinel again.
    ASSERT_TRUE(BALL::Spawn(VECTOR(), VECTOR()));
    EXPECT_EQ(CountBalls(), 1);
    EXPECT_EQ(g_ballHead.m_pNext->m_nAge, 0);
}

TEST_F(BallTest, UnlinkingTheTailKeepsTheListAppendable) {
    ASSERT_TRUE(BALL::Spawn(VECTOR(), VECTOR()));
    ASSERT_TRUE(BALL::Spawn(VECTOR(), VECTOR()));
    BALL::Unlink(g_ballHead.m_pNext, g_ballHead.m_pNext->m_pNext);
    ASSERT_TRUE(BALL::Spawn(VECTOR(1, 2, 3), VECTOR()));
    ASSERT_EQ(CountBalls(), 2);
    EXPECT_EQ(Last()->m_body.m_vPos.z, 3.0f);
}

TEST_F(BallTest, FreeAllEmptiesTheListAndDrawingWithoutAMeshOnlySetsTheScale) {
    ASSERT_TRUE(BALL::Spawn(VECTOR(), VECTOR()));
    EXPECT_TRUE(BALL::DrawAll());
    EXPECT_EQ(g_ballHead.m_pNext->m_body.m_fScale, 100.0f);
    BALL::FreeAll();
    EXPECT_EQ(CountBalls(), 0);
    ASSERT_TRUE(BALL::Spawn(VECTOR(), VECTOR()));
    EXPECT_EQ(CountBalls(), 1);
}

}  // namespace
}  // namespace cell_test
