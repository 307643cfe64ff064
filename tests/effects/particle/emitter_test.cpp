/*
 * Tests EMITTER nodes in g_emitters. Add stores a type, a position and a target. Each UpdateAll
 * runs the handler EmitterHandlers picks by type; the handler spawns PARTICLE nodes into
 * g_particles or EFFECT nodes into g_effects and frees the emitter when its work ends. All three
 * lists are static, so Clean empties them before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/effect_particle.h"
#include "effects/emitter.h"
#include "effects/particle.h"

namespace {

class EmitterTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    // Frees the emitters first, then the particles and effects they spawned.
    static void Clean() {
        g_emitters.FreeAll();
        g_particles.FreeAll();
        g_effects.Clear();
    }

    // Emitters and Particles collect nodes in list order; Effects only counts them.
    static std::vector<EMITTER*> Emitters() {
        std::vector<EMITTER*> out;
        for (EMITTER* n = EMITTER::m_head.m_pNext; n; n = n->m_pNext) out.push_back(n);
        return out;
    }
    static std::vector<PARTICLE*> Particles() {
        std::vector<PARTICLE*> out;
        for (PARTICLE* n = PARTICLE::m_head.m_pNext; n; n = n->m_pNext) out.push_back(n);
        return out;
    }
    static int Effects() {
        int n = 0;
        for (EFFECT* e = EFFECT::m_head.m_pNext; e; e = e->m_pNext) ++n;
        return n;
    }
};

// Type 3 spawns one opaque white kind-0 particle at the emitter, with fade 5 and a mostly upward
// velocity. The emitter is then freed and the tail returns to the head.
TEST_F(EmitterTest, APuffYieldsOneWhiteParticleAndIsGoneAfterOneUpdate) {
    ASSERT_TRUE(g_emitters.Add(3, VECTOR(1, 2, 3), VECTOR()));
    g_emitters.UpdateAll();
    EXPECT_TRUE(Emitters().empty());
    EXPECT_EQ(EMITTER::m_pTail, &EMITTER::m_head);
    ASSERT_EQ(Particles().size(), 1u);
    PARTICLE* p = Particles()[0];
    EXPECT_EQ(p->m_byKind, 0);
    EXPECT_EQ(p->m_sAlpha, 255);
    EXPECT_EQ(p->m_sRed, 255);
    EXPECT_EQ(p->m_sGreen, 255);
    EXPECT_EQ(p->m_sBlue, 255);
    EXPECT_EQ(p->m_byFade, 5);
    EXPECT_FLOAT_EQ(p->m_vOrigin.y, 2.0f);
    EXPECT_GE(p->m_vVelocity.y, 1.0f);
    EXPECT_LE(p->m_vVelocity.y, 8.0f);
    EXPECT_LE(std::fabs(p->m_vVelocity.x), 1.0f);
}

// An emitter already on its target moves one unit along z, leaving its particle at z = 6, and is
// freed in the same update.
TEST_F(EmitterTest, AChaseOnItsTargetStepsOneUnitAlongZAndEnds) {
    ASSERT_TRUE(g_emitters.Add(2, VECTOR(5, 0, 5), VECTOR(5, 0, 5)));
    g_emitters.UpdateAll();
    EXPECT_TRUE(Emitters().empty());
    ASSERT_EQ(Particles().size(), 1u);
    EXPECT_FLOAT_EQ(Particles()[0]->m_vOrigin.x, 5.0f);
    EXPECT_FLOAT_EQ(Particles()[0]->m_vOrigin.z, 6.0f);
}

// The step grows by one each update, so z goes 1, 3, 6 and 10 with one particle per stop. The next
// step of 5 passes the target to reach 15, spawns a fifth particle and frees the emitter.
TEST_F(EmitterTest, AChaseTenUnitsAwayLandsOnItsTargetThenOvershootsOnce) {
    ASSERT_TRUE(g_emitters.Add(2, VECTOR(0, 0, 0), VECTOR(0, 0, 10)));
    const float stops[] = {1, 3, 6, 10};
    for (float z : stops) {
        g_emitters.UpdateAll();
        ASSERT_EQ(Emitters().size(), 1u);
        EXPECT_NEAR(Emitters()[0]->m_vPos.z, z, 1e-4f);
        EXPECT_NEAR(Particles().back()->m_vOrigin.z, z, 1e-4f);
    }
    g_emitters.UpdateAll();
    EXPECT_TRUE(Emitters().empty());
    EXPECT_EQ(Particles().size(), 5u);
    EXPECT_NEAR(Particles().back()->m_vOrigin.z, 15.0f, 1e-4f);
}

// Each update raises the emitter by 5 and spawns one kind-1 particle of alpha 128 on a circle of
// radius 400. It ends after 73 updates, 73 × 5 = 365 above its start.
TEST_F(EmitterTest, ASpiralThrowsSeventyThreeParticlesWhileRising) {
    ASSERT_TRUE(g_emitters.Add(1, VECTOR(0, 100, 0), VECTOR()));
    int steps = 0;
    while (!Emitters().empty() && steps < 1000) {
        const float y = Emitters()[0]->m_vPos.y;
        g_emitters.UpdateAll();
        ++steps;
        // Each particle stands on the circle of radius 400 at the emitter's new height.
        PARTICLE* p = Particles().back();
        EXPECT_FLOAT_EQ(p->m_vOrigin.y, y + 5.0f);
        EXPECT_NEAR(std::hypot(p->m_vOrigin.x, p->m_vOrigin.z), 400.0f, 1e-2f);
        EXPECT_EQ(p->m_byKind, 1);
        EXPECT_EQ(p->m_sAlpha, 128);
    }
    EXPECT_EQ(steps, 73);
    EXPECT_EQ(Particles().size(), 73u);
    EXPECT_FLOAT_EQ(Particles().back()->m_vOrigin.y, 100.0f + 365.0f);
}

// Type 0 throws 16 particles, type 5 throws one particle and type 6 throws 32 effects. Each does
// so in a single update and is then freed.
TEST_F(EmitterTest, OneShotTypesActOnceAndAreFreed) {
    struct Case {
        int type;
        size_t particles;
        int effects;
    } cases[] = {{0, 16, 0}, {5, 1, 0}, {6, 0, 32}};
    for (const Case& c : cases) {
        Clean();
        ASSERT_TRUE(g_emitters.Add(c.type, VECTOR(0, 10, 0), VECTOR()));
        g_emitters.UpdateAll();
        EXPECT_TRUE(Emitters().empty()) << c.type;
        EXPECT_EQ(Particles().size(), c.particles) << c.type;
        EXPECT_EQ(Effects(), c.effects) << c.type;
    }
}

// The burst's particles start 80 above the emitter's y of 10, with gravity 0.4, a rise from 16 to
// 32, fade 4 and no vertical velocity.
TEST_F(EmitterTest, ABurstRisesEightyAndThrowsColouredParticles) {
    ASSERT_TRUE(g_emitters.Add(0, VECTOR(0, 10, 0), VECTOR()));
    g_emitters.UpdateAll();
    for (PARTICLE* p : Particles()) {
        EXPECT_FLOAT_EQ(p->m_vOrigin.y, 90.0f);
        EXPECT_FLOAT_EQ(p->m_fGravity, 0.4f);
        EXPECT_GE(p->m_fRise, 16.0f);
        EXPECT_LE(p->m_fRise, 32.0f);
        EXPECT_LT(p->m_sAlpha, 255);
        EXPECT_EQ(p->m_byFade, 4);
        EXPECT_FLOAT_EQ(p->m_vVelocity.y, 0.0f);
    }
}

// Type 6 sparks are red 255, 16, 16 with fade 10 and gravity -0.078, cut from the cell at (128,
// 32). The x velocity is a whole number, the z velocity is at most 10 either way, and the drift is
// at most 1.
TEST_F(EmitterTest, RedSparksAreCutFromTheSparkCell) {
    ASSERT_TRUE(g_emitters.Add(6, VECTOR(1, 2, 3), VECTOR()));
    g_emitters.UpdateAll();
    for (EFFECT* e = EFFECT::m_head.m_pNext; e; e = e->m_pNext) {
        EXPECT_EQ(e->m_sRed, 255);
        EXPECT_EQ(e->m_sGreen, 16);
        EXPECT_EQ(e->m_sBlue, 16);
        EXPECT_EQ(e->m_wFade, 10);
        EXPECT_FLOAT_EQ(e->m_fGravity, -0.078f);
        EXPECT_FLOAT_EQ(e->m_fRect[0], 128.0f);
        EXPECT_FLOAT_EQ(e->m_fRect[1], 32.0f);
        EXPECT_FLOAT_EQ(e->m_vVelocity.x, std::round(e->m_vVelocity.x));
        EXPECT_LE(std::fabs(e->m_vVelocity.z), 10.0f);
        EXPECT_LE(std::fabs(e->m_fDrift), 1.0f);
    }
}

// Type 4 follows the same z stops as the chase, 1, 3, 6, 10 and 15, but puts each particle 100
// from the z axis in x and y. It ends after those five updates.
TEST_F(EmitterTest, ASpiralChaseCirclesTheMovingPoint) {
    ASSERT_TRUE(g_emitters.Add(4, VECTOR(0, 0, 0), VECTOR(0, 0, 10)));
    for (int step = 1; step <= 5; ++step) g_emitters.UpdateAll();
    EXPECT_TRUE(Emitters().empty());
    const std::vector<PARTICLE*> ps = Particles();
    ASSERT_EQ(ps.size(), 5u);
    const float z[] = {1, 3, 6, 10, 15};
    for (size_t i = 0; i < ps.size(); ++i) {
        EXPECT_NEAR(ps[i]->m_vOrigin.z, z[i], 1e-4f);
        EXPECT_NEAR(std::hypot(ps[i]->m_vOrigin.x, ps[i]->m_vOrigin.y), 100.0f, 1e-3f);
        EXPECT_LE(ps[i]->m_byKind, 1);
        EXPECT_EQ(ps[i]->m_sAlpha, 255);
        EXPECT_EQ(ps[i]->m_sRed, 128);
    }
}

// The type is stored as its low byte, so 0x1FF reads back as 255 and 0x103 runs as a puff. Types
// 7, 15, 16 and 255 have no handler and are freed at their first update, leaving only the puff's
// particle.
TEST_F(EmitterTest, TypesWithoutAHandlerAreDroppedAtTheirFirstStep) {
    for (int type : {7, 15, 16, 255, 0x1FF}) ASSERT_TRUE(g_emitters.Add(type, VECTOR(), VECTOR()));
    ASSERT_TRUE(g_emitters.Add(0x103, VECTOR(), VECTOR()));  // only the low byte counts: a puff
    EXPECT_EQ(Emitters()[4]->m_nType, 255);
    g_emitters.UpdateAll();
    EXPECT_TRUE(Emitters().empty());
    EXPECT_EQ(Particles().size(), 1u);
}

// After one update the puff is gone and the two spirals stay in order, with the tail on the
// second; the first spiral's counter reads 10. The table maps type 3 to Puff and type 7 to
// nothing, and Done1 returns true even for a null emitter.
TEST_F(EmitterTest, LivingEmittersStayUntilFreeAll) {
    ASSERT_TRUE(g_emitters.Add(1, VECTOR(), VECTOR()));
    ASSERT_TRUE(g_emitters.Add(3, VECTOR(), VECTOR()));
    ASSERT_TRUE(g_emitters.Add(1, VECTOR(), VECTOR()));
    g_emitters.UpdateAll();
    ASSERT_EQ(Emitters().size(), 2u);
    EXPECT_EQ(EMITTER::m_pTail, Emitters()[1]);
    EXPECT_EQ(Emitters()[0]->m_nCounter, 10);
    g_emitters.FreeAll();
    EXPECT_TRUE(Emitters().empty());
    EXPECT_EQ(EMITTER::m_pTail, &EMITTER::m_head);
    EXPECT_EQ(EmitterHandlers[3], &EMITTER::Puff);
    EXPECT_EQ(EmitterHandlers[7], nullptr);
    EXPECT_TRUE(EMITTER::Done1(nullptr));
}

}  // namespace
