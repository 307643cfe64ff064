/*
 * Checks how orbs fly from an enemy body to the player's weapon bone and what they leave behind.
 * MOTION moves a point along a cubic from its start toward a target passed by address. ORB keeps a
 * list under the static s_head and s_pTail and steps each orb's motion. While an orb flies it
 * spawns EFFECT glows; on arrival it makes a burst, a SPARK_TRAIL on the player and an energy
 * gain. Orbs reach the player's bones and energy through the global g_orbPlayer pointers, so the
 * fixture points them at its own Player and restores the old ones. Every list is emptied before
 * and after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/effect_particle.h"
#include "effects/orb.h"
#include "graphics/model_object.h"

namespace {

std::vector<EFFECT*> Effects() {
    std::vector<EFFECT*> out;
    for (EFFECT* e = EFFECT::m_head.m_pNext; e; e = e->m_pNext) out.push_back(e);
    return out;
}

// A body whose captured matrix for bone is a plain move to p.
void PlaceBone(MODEL_OBJECT* body, int bone, VECTOR p) {
    body->m_matCaptured[bone].Identity();
    body->m_matCaptured[bone].Translate(p.x, p.y, p.z);
}

// What the field's player lends the orbs: his weapon bones and his energy.
struct Player {
    // The defaults, bone A 3 and bone B 0, are the values the arrival test expects on the spark
    // trail.
    int weaponBoneA = 3;
    int weaponBoneB = 0;
    float energy = 0.0f;
    int energyFrames = 0;
};

class OrbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The orbs fly to the player's weapon bone B; bone 0 of each test's body stands for it.
        saved_ = g_orbPlayer;
        g_orbPlayer = {&player_.weaponBoneA, &player_.weaponBoneB, &player_.energy, &player_.energyFrames};
        g_effects.Clear();
        ORB().FreeAll();
        g_sparkTrails.FreeAll();
    }
    void TearDown() override {
        ORB().FreeAll();
        g_sparkTrails.FreeAll();
        g_effects.Clear();
        g_orbPlayer = saved_;
    }

    Player player_;
    ORB_PLAYER saved_;
};

struct CurveCase {
    float t;
    float x;
};

TEST(MotionTest, TheCurveBacksAwayThenReachesTheTargetAtOne) {
    // Target 1000 units away: p1 + (p2 - p1)(-2t^3 + 4t^2 - t).
    const CurveCase cases[] = {{0.25f, -31.25f}, {0.29f, -2.378f}, {0.5f, 250.0f}, {0.98f, 979.216f}, {1.0f, 1000.0f}};
    for (const CurveCase& c : cases) {
        VECTOR target(1000.0f, 0.0f, 0.0f);
        MOTION motion;
        motion.Init(VECTOR(), &target);
        // Each case starts from t = 0 and takes one step of c.t, so the point sits at 1000 times
        // the polynomial: t = 0.25 gives -0.03125, backing away, and t = 0.5 gives 0.25.
        motion.Step(16.0f, c.t);
        EXPECT_NEAR(motion.GetPosition().x, c.x, 0.01f) << c.t;
        EXPECT_FLOAT_EQ(motion.GetPosition().y, 0.0f);
    }
}

TEST(MotionTest, WithoutATargetNothingMoves) {
    MOTION motion;
    motion.Init(VECTOR(5.0f, 6.0f, 7.0f), nullptr);
    EXPECT_FALSE(motion.Step(1.0e9f, 0.5f));
    EXPECT_FLOAT_EQ(motion.GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(motion.m_fT, 0.0f);
}

TEST(MotionTest, PastOneANewCurveStartsWhereThePointStands) {
    VECTOR target(100.0f, 0.0f, 0.0f);
    MOTION motion;
    motion.Init(VECTOR(), &target);
    motion.Step(0.0f, 0.8f);
    motion.Step(0.0f, 0.8f);  // t = 1.6: the point swings back past the target
    const VECTOR swung = motion.GetPosition();
    // At t = 1.6 the polynomial is -8.192 + 10.24 - 1.6 = 0.448, so the point stands at 44.8, back
    // short of the target.
    EXPECT_NEAR(swung.x, 100.0f * (-2 * 1.6f * 1.6f * 1.6f + 4 * 1.6f * 1.6f - 1.6f), 0.01f);
    motion.Step(0.0f, 0.5f);
    // The next step finds t past 1, restarts the curve from the current point and counts t from
    // zero, ending at 0.5.
    EXPECT_FLOAT_EQ(motion.m_vStart.x, swung.x);
    EXPECT_FLOAT_EQ(motion.m_fT, 0.5f);
}

TEST_F(OrbTest, AnOrbArrivesOnItsFiftiethStepWithABurstWhereItWas) {
    MODEL_OBJECT enemy, player;
    PlaceBone(&player, 0, VECTOR(1000.0f, 0.0f, 0.0f));
    player_.energy = 100.0f;
    player_.energyFrames = 7;
    ORB orbs;
    ASSERT_TRUE(orbs.Add(0, &enemy, &player));
    // Each UpdateAll advances t by 0.02, so 49 steps reach 0.98 and the 50th reaches 1, where the
    // orb arrives.
    for (int step = 1; step < 50; ++step) orbs.UpdateAll();
    EXPECT_FLOAT_EQ(player_.energy, 100.0f);
    ASSERT_NE(ORB::s_head.m_pNext, nullptr);
    const VECTOR before = ORB::s_head.m_pNext->m_motion.GetPosition();
    EXPECT_NEAR(before.x, 979.2f, 0.5f);  // about 21 short at t = 0.98
    EXPECT_EQ(EFFECT::m_nCount, 49);       // one glow a step

    orbs.UpdateAll();
    EXPECT_EQ(ORB::s_head.m_pNext, nullptr);
    EXPECT_EQ(ORB::s_pTail, &ORB::s_head);
    // Full energy still gains 20: the gauge brings it back to 100.
    EXPECT_FLOAT_EQ(player_.energy, 120.0f);
    EXPECT_EQ(player_.energyFrames, 0);
    std::vector<EFFECT*> effects = Effects();
    // The 50 glows come first, one per step including the arriving one. The 32 burst particles
    // follow, placed where the orb stood before its last step.
    ASSERT_EQ(effects.size(), 50u + 32u);
    for (size_t i = 50; i < effects.size(); ++i) {
        EXPECT_FLOAT_EQ(effects[i]->m_vOrigin.x, before.x);
        EXPECT_EQ(effects[i]->m_sBlue, 255);
        EXPECT_EQ(effects[i]->m_sRed, 128);
    }
    // The glow cycles eight 64-texel cells.
    EXPECT_EQ(effects[0]->m_nFrameCount, 8);
    EXPECT_EQ(effects[0]->m_nDelay, 2);
    EXPECT_FLOAT_EQ(effects[0]->m_fRect[1], 512.0f);

    SPARK_TRAIL* trail = SPARK_TRAIL::s_head.m_pNext;
    ASSERT_NE(trail, nullptr);
    // The trail attaches to the player's body with period 1 and takes its bones from the
    // g_orbPlayer pointers, 3 and 0 here.
    EXPECT_EQ(trail->m_pModel, &player);
    EXPECT_EQ(trail->m_nPeriod, 1);
    EXPECT_EQ(trail->m_nBoneA, 3);
    EXPECT_EQ(trail->m_nBoneB, 0);
}

TEST_F(OrbTest, AnOrbFollowsATargetThatMoves) {
    MODEL_OBJECT enemy, player;
    PlaceBone(&player, 0, VECTOR(0.0f, 0.0f, 1000.0f));
    ORB orbs;
    orbs.Add(0, &enemy, &player);
    for (int step = 0; step < 25; ++step) orbs.UpdateAll();
    PlaceBone(&player, 0, VECTOR(0.0f, 500.0f, 0.0f));
    for (int step = 0; step < 25; ++step) orbs.UpdateAll();
    // The orb still retires on its 50th step, even though its target jumped at step 25.
    EXPECT_EQ(ORB::s_head.m_pNext, nullptr);
}

TEST_F(OrbTest, OrbsWithoutABodyAreRefused) {
    MODEL_OBJECT body;
    ORB orbs;
    EXPECT_FALSE(orbs.Add(0, nullptr, &body));
    EXPECT_FALSE(orbs.Add(0, &body, nullptr));
    EXPECT_FALSE(g_sparkTrails.Add(nullptr, 0, 1, 1, 4.0f));
    EXPECT_EQ(ORB::s_head.m_pNext, nullptr);
    EXPECT_EQ(SPARK_TRAIL::s_head.m_pNext, nullptr);
}

TEST_F(OrbTest, DeleteFreesEveryOrb) {
    MODEL_OBJECT enemy, player;
    ORB orbs;
    EXPECT_TRUE(orbs.Create());
    for (int i = 0; i < 3; ++i) orbs.Add(0, &enemy, &player);
    orbs.Delete();
    EXPECT_EQ(ORB::s_head.m_pNext, nullptr);
    EXPECT_EQ(ORB::s_pTail, &ORB::s_head);
}

TEST_F(OrbTest, BonesOutsideTheCapturedMatricesGiveTheBodysPosition) {
    MODEL_OBJECT body;
    body.m_vPos = VECTOR(1.0f, 2.0f, 3.0f);
    PlaceBone(&body, 31, VECTOR(7.0f, 8.0f, 9.0f));
    EXPECT_FLOAT_EQ(BoneWorldPosition(&body, 31).x, 7.0f);
    const int outside[] = {-1, 32, 1000000};
    // Only indices 0 to 31 read m_matCaptured; -1, 32 and anything larger fall back to the body's
    // m_vPos.
    for (int bone : outside) EXPECT_FLOAT_EQ(BoneWorldPosition(&body, bone).z, 3.0f) << bone;
}

TEST_F(OrbTest, ATrailBetweenCloseBonesLivesSixFrames) {
    MODEL_OBJECT body;
    PlaceBone(&body, 8, VECTOR(0.0f, 100.0f, 0.0f));
    PlaceBone(&body, 9, VECTOR(0.0f, 140.0f, 0.0f));
    // The bones stand 40 apart, close enough that every update counts an arrival; the trail is
    // freed on the sixth.
    ASSERT_TRUE(g_sparkTrails.Add(&body, 8, 9, 1, 4.0f));
    for (int frame = 1; frame <= 5; ++frame) {
        g_sparkTrails.UpdateAll();
        ASSERT_NE(SPARK_TRAIL::s_head.m_pNext, nullptr) << frame;
        EXPECT_EQ(SPARK_TRAIL::s_head.m_pNext->m_nArrivals, frame);
    }
    g_sparkTrails.UpdateAll();
    EXPECT_EQ(SPARK_TRAIL::s_head.m_pNext, nullptr);
    EXPECT_EQ(SPARK_TRAIL::s_pTail, &SPARK_TRAIL::s_head);
    int sparks = 0, bursts = 0;
    for (EFFECT* e : Effects()) {
        if (e->m_fRect[1] == 32.0f) ++sparks;
        if (e->m_fRect[1] == 0.0f) {
            ++bursts;
            EXPECT_FLOAT_EQ(e->m_vOrigin.y, 140.0f);  // yellow bursts sit on bone B
        }
    }
    // Each frame throws 10 sparks and one burst, so six frames give 60 and 6.
    EXPECT_EQ(sparks, 60);
    EXPECT_EQ(bursts, 6);
}

TEST_F(OrbTest, ATrailThrowsSparksEveryPeriodFrames) {
    struct Case {
        int period;
        int frames;
        int sparks;
    };
    // Bones far apart: no arrival, so only the trail sparks count. Period 0 is taken as 1.
    const Case cases[] = {{1, 3, 30}, {4, 9, 30}, {4, 4, 10}, {0, 2, 20}};
    for (const Case& c : cases) {
        g_effects.Clear();
        g_sparkTrails.FreeAll();
        MODEL_OBJECT body;
        PlaceBone(&body, 0, VECTOR(0.0f, 0.0f, 0.0f));
        PlaceBone(&body, 1, VECTOR(0.0f, 0.0f, 100000.0f));
        g_sparkTrails.Add(&body, 0, 1, c.period, 4.0f);
        for (int i = 0; i < c.frames; ++i) g_sparkTrails.UpdateAll();
        EXPECT_EQ(EFFECT::m_nCount, c.sparks) << c.period << " " << c.frames;
        ASSERT_NE(SPARK_TRAIL::s_head.m_pNext, nullptr);
        // m_nFrames counts every update, whether it sparked or not.
        EXPECT_EQ(SPARK_TRAIL::s_head.m_pNext->m_nFrames, c.frames);
    }
}

}  // namespace
