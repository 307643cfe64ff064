/*
 * Checks the particle list behind g_particles. Add links a node at the tail of a chain hung off
 * the static sentinel PARTICLE::m_head. Update moves and fades one node and reports its sprite
 * point. DrawAll updates every node and unlinks the ones whose fade has run out, and FreeAll
 * empties the chain. The head and m_pTail are static, so the fixture frees everything before and
 * after each test, and the tests read the list only by walking m_pNext from the head.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/particle.h"

namespace {

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override { g_particles.FreeAll(); }
    void TearDown() override { g_particles.FreeAll(); }

    // The sentinel itself is never included, so an empty list gives an empty vector.
    static std::vector<PARTICLE*> Nodes() {
        std::vector<PARTICLE*> out;
        for (PARTICLE* n = PARTICLE::m_head.m_pNext; n; n = n->m_pNext) out.push_back(n);
        return out;
    }
    static int CountKind(int kind) {
        int n = 0;
        for (PARTICLE* p : Nodes()) n += p->m_byKind == kind;
        return n;
    }
    // Spawns at (10,20,30) with no velocity and full white at full alpha. A failing ASSERT_TRUE
    // here only leaves this helper, so the calling test keeps running.
    static void AddPlain(unsigned char kind, float rise, float gravity, unsigned char fade) {
        ASSERT_TRUE(g_particles.Add(kind, VECTOR(10, 20, 30), VECTOR(), gravity, VECTOR(), rise, 255, 255, 255, 255,
                                    fade));
    }
};

TEST_F(ParticleTest, AddStartsAtTheSpawnPointWithNoOffsetOrFall) {
    // The fifth argument, all 99s here, does not land in m_vOffset, which starts at zero along
    // with the fall.
    ASSERT_TRUE(g_particles.Add(1, VECTOR(1, 2, 3), VECTOR(4, 5, 6), 0.5f, VECTOR(99, 99, 99), 7.0f, 200, 10, 20, 30, 9));
    ASSERT_EQ(Nodes().size(), 1u);
    PARTICLE* p = Nodes()[0];
    EXPECT_EQ(p->m_byKind, 1);
    EXPECT_FLOAT_EQ(p->m_vPos.y, 2.0f);
    EXPECT_FLOAT_EQ(p->m_vOrigin.z, 3.0f);
    EXPECT_FLOAT_EQ(p->m_vVelocity.x, 4.0f);
    EXPECT_FLOAT_EQ(p->m_vOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(p->m_fFall, 0.0f);
    EXPECT_FLOAT_EQ(p->m_fGravity, 0.5f);
    EXPECT_FLOAT_EQ(p->m_fRise, 7.0f);
    EXPECT_EQ(p->m_sAlpha, 200);
    EXPECT_EQ(p->m_sBlue, 30);
    EXPECT_EQ(p->m_byFade, 9);
    EXPECT_EQ(PARTICLE::m_pTail, p);
    EXPECT_EQ(p->m_pNext, nullptr);
}

// Only kinds 0 and 1 appear in ParticleTypeTable below; kind 2 makes Add return false and links
// nothing.
TEST_F(ParticleTest, KindsWithoutASpriteAreRefused) {
    EXPECT_FALSE(g_particles.Add(2, VECTOR(), VECTOR(), 0, VECTOR(), 0, 255, 255, 255, 255, 1));
    EXPECT_TRUE(Nodes().empty());
}

TEST_F(ParticleTest, FadeFiveDrawsFiftyFramesWithThePreFadeAlphaThenFrees) {
    AddPlain(0, 0, 0, 5);
    PARTICLE* p = Nodes()[0];
    for (int frame = 0; frame < 50; ++frame) {
        SPRITE_POINT point;
        ASSERT_TRUE(PARTICLE::Update(p, &point)) << frame;
        // The colour carries the alpha from before this frame's fade: frame 0 gives 255 and frame
        // 49 gives 255 - 245 = 10, after which the stored alpha is 5.
        EXPECT_EQ(point.m_color >> 24, 255u - 5u * static_cast<unsigned>(frame));
    }
    SPRITE_POINT last;
    // The 51st update takes off the last 5 and reaches 0, so it returns false.
    EXPECT_FALSE(PARTICLE::Update(p, &last));
    EXPECT_EQ(p->m_sAlpha, 0);
    // Through the list: drawn on 50 walks, gone in the 51st.
    g_particles.FreeAll();
    AddPlain(0, 0, 0, 5);
    for (int frame = 0; frame < 50; ++frame) g_particles.DrawAll();
    EXPECT_EQ(Nodes().size(), 1u);
    g_particles.DrawAll();
    EXPECT_TRUE(Nodes().empty());
    EXPECT_EQ(PARTICLE::m_pTail, &PARTICLE::m_head);
}

TEST_F(ParticleTest, WithoutRiseOrGravityItMovesAlongItsVelocityOnly) {
    ASSERT_TRUE(g_particles.Add(0, VECTOR(1, 1, 1), VECTOR(2, -3, 4), 0, VECTOR(), 0, 255, 1, 2, 3, 1));
    PARTICLE* p = Nodes()[0];
    SPRITE_POINT point;
    for (int i = 0; i < 3; ++i) PARTICLE::Update(p, &point);
    // Three steps of (2,-3,4) from (1,1,1) give x 1+6=7, y 1-9=-8 and z 1+12=13; the low 24 bits
    // pack red, green and blue as 01, 02, 03.
    EXPECT_FLOAT_EQ(point.m_vPos.x, 7.0f);
    EXPECT_FLOAT_EQ(point.m_vPos.y, -8.0f);
    EXPECT_FLOAT_EQ(point.m_vPos.z, 13.0f);
    EXPECT_EQ(point.m_color & 0xFFFFFF, 0x010203u);
}

TEST_F(ParticleTest, RiseSixteenClimbsSlowerEachFrameThenFalls) {
    AddPlain(0, 16.0f, 0.4f, 1);
    PARTICLE* p = Nodes()[0];
    float previous = p->m_vPos.y;
    int top = 0;
    for (int k = 1; k <= 20; ++k) {
        PARTICLE::Update(p, nullptr);
        const float step = p->m_vPos.y - previous;
        previous = p->m_vPos.y;
        // Before each move the rise loses 1 and the fall gains the gravity, so step k is (16-k) -
        // 0.4k. At k=11 that is +0.6 and at k=12 it is -0.8, hence the top at 11. Once the rise
        // reaches zero, only the fall of 0.4k remains.
        if (k <= 16) EXPECT_NEAR(step, 16.0f - 1.4f * k, 1e-3f) << k;
        else EXPECT_NEAR(step, -0.4f * k, 1e-3f) << k;
        if (step > 0) top = k;
    }
    EXPECT_EQ(top, 11);
    EXPECT_FLOAT_EQ(p->m_fRise, 0.0f);
}

TEST_F(ParticleTest, AFractionalRiseEndsBelowZeroAndKeepsSinking) {
    AddPlain(0, 16.5f, 0.0f, 1);
    PARTICLE* p = Nodes()[0];
    for (int k = 0; k < 17; ++k) PARTICLE::Update(p, nullptr);
    // The rise drops only while it is positive: 0.5 goes to -0.5 on the 17th update and then stays
    // there, still added to y each frame.
    EXPECT_FLOAT_EQ(p->m_fRise, -0.5f);
    const float before = p->m_vPos.y;
    PARTICLE::Update(p, nullptr);
    EXPECT_FLOAT_EQ(p->m_vPos.y - before, -0.5f);
}

TEST_F(ParticleTest, DyingParticlesLeaveTheirKindsCountInTheSameWalk) {
    for (int i = 0; i < 3; ++i) AddPlain(0, 0, 0, 255);  // dies in its first walk
    for (int i = 0; i < 4; ++i) AddPlain(0, 0, 0, 1);
    for (int i = 0; i < 2; ++i) AddPlain(1, 0, 0, 1);
    AddPlain(1, 0, 0, 255);
    // One walk frees the four fade-255 nodes, the very last node among them, while the rest fade
    // by 1 and stay.
    g_particles.DrawAll();
    EXPECT_EQ(CountKind(0), 4);
    EXPECT_EQ(CountKind(1), 2);
    // The tail is the last survivor, so later nodes still join the list.
    AddPlain(0, 0, 0, 1);
    EXPECT_EQ(Nodes().back(), PARTICLE::m_pTail);
    EXPECT_EQ(Nodes().size(), 7u);
}

TEST_F(ParticleTest, FreeAllEmptiesTheListAndAnEmptyWalkDoesNothing) {
    for (int i = 0; i < 5; ++i) AddPlain(i % 2, 0, 0, 1);
    g_particles.FreeAll();
    EXPECT_TRUE(Nodes().empty());
    EXPECT_EQ(PARTICLE::m_pTail, &PARTICLE::m_head);
    g_particles.DrawAll();
    EXPECT_TRUE(Nodes().empty());
}

TEST(ParticleTable, BothKindsUseTheSoftDotWithTheUsualBlend) {
    EXPECT_STREQ(ParticleTypeTable[0].szTexture, "image\\p_01.dds");
    EXPECT_STREQ(ParticleTypeTable[1].szTexture, "image\\p_01.dds");
    EXPECT_FLOAT_EQ(ParticleTypeTable[0].fPointSize, 128.0f);
    EXPECT_FLOAT_EQ(ParticleTypeTable[1].fPointSize, 32.0f);
    EXPECT_EQ(ParticleTypeTable[0].nBlendMode, 1);
    EXPECT_EQ(ParticleTypeTable[1].nBlendMode, 1);
    // FloatBits returns the IEEE-754 single-precision bit pattern of a float: 1.0f is 0x3F800000
    // and 0.0f is all zero bits.
    EXPECT_EQ(FloatBits(1.0f), 0x3F800000u);
    EXPECT_EQ(FloatBits(0.0f), 0u);
}

}  // namespace
