/*
 * Tests EFFECT particles. SetEffectParams, SetEffectAnimation and ResetEffectParams change static
 * spawn settings; EmitEffect and the pattern emitters copy those settings into a new node at
 * EFFECT::m_pTail and count it in EFFECT::m_nCount. EFFECT::Update advances one node by a frame
 * and, when given a SPRITE, fills it for drawing; it returns false once the alpha is used up.
 * g_effects.DrawAll runs Update over the list and frees finished nodes, while Clear and
 * ExitEffects empty it. The settings persist between tests, so SetUp clears the list and sets an
 * opaque white spark each time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/effect_particle.h"

namespace {

class EffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_effects.Clear();
        ResetEffectParams();
        SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .pRect = EFFECT_RECT_SPARK});
    }
    void TearDown() override { g_effects.Clear(); }

    // Collects the nodes in list order, so index 0 is the oldest spawn.
    static std::vector<EFFECT*> Nodes() {
        std::vector<EFFECT*> out;
        for (EFFECT* n = EFFECT::m_head.m_pNext; n; n = n->m_pNext) out.push_back(n);
        return out;
    }
    // Spawns at (100, 200, 300) with both trailing values 0 and returns the tail, which is the
    // node just appended. A failed spawn is reported without stopping the test.
    static EFFECT* SpawnOne(VECTOR velocity = VECTOR()) {
        EXPECT_TRUE(EmitEffect(0, VECTOR(100, 200, 300), velocity, 0.0f, 0.0f));
        return EFFECT::m_pTail;
    }
};

// Settings are copied with limits applied. Red 0x1FF and fade 0x10A come out as their low bytes,
// 255 and 10; the delay of 2.9 becomes 2; the scale starts at 1; and setting an animation turns
// m_byAnimate on.
TEST_F(EffectTest, ASpawnCopiesTheSettingsAndLaterChangesLeaveItAlone) {
    const float rect[4] = {1, 2, 3, 4};
    SetEffectParams({.nRed = 0x1FF, .nGreen = 16, .nBlue = 32, .nAlpha = 200, .nFade = 0x10A, .fGravity = -0.078f,
                     .fScaleStep = 0.5f, .fPhaseA = 0.25f, .fPhaseB = 0.75f, .vAccel = VECTOR(1, 2, 3), .fDrift = 1.5f,
                     .pRect = rect});
    SetEffectAnimation(8, 2.9f);
    EFFECT* e = SpawnOne(VECTOR(7, 8, 9));
    EXPECT_EQ(e->m_sRed, 255);
    EXPECT_EQ(e->m_sGreen, 16);
    EXPECT_EQ(e->m_sAlpha, 200);
    EXPECT_EQ(e->m_wFade, 10);
    EXPECT_FLOAT_EQ(e->m_fGravity, -0.078f);
    EXPECT_FLOAT_EQ(e->m_fScale, 1.0f);
    EXPECT_FLOAT_EQ(e->m_fScaleStep, 0.5f);
    EXPECT_FLOAT_EQ(e->m_fPhaseA, 0.25f);
    EXPECT_FLOAT_EQ(e->m_fPhaseB, 0.75f);
    EXPECT_FLOAT_EQ(e->m_vAccel.z, 3.0f);
    EXPECT_FLOAT_EQ(e->m_fDrift, 1.5f);
    EXPECT_FLOAT_EQ(e->m_fRect[3], 4.0f);
    EXPECT_EQ(e->m_nFrameCount, 8);
    EXPECT_EQ(e->m_nDelay, 2);
    EXPECT_EQ(e->m_byAnimate, 1);
    EXPECT_EQ(e->m_pTexture, &g_effectTexture);
    EXPECT_FLOAT_EQ(e->m_vOrigin.y, 200.0f);
    EXPECT_FLOAT_EQ(e->m_vVelocity.x, 7.0f);
    EXPECT_EQ(EFFECT::m_nCount, 1);
    // Changing the settings after the spawn leaves the node's red and rectangle as they were.
    SetEffectParams({.nRed = 1, .nGreen = 1, .nBlue = 1, .nAlpha = 1, .nFade = 1, .pRect = EFFECT_RECT_GLOW});
    EXPECT_EQ(e->m_sRed, 255);
    EXPECT_FLOAT_EQ(e->m_fRect[0], 1.0f);
}

// Each setting gets a different value, so a field filled from the wrong setting would show.
TEST_F(EffectTest, NamedSettingsReachTheSettingTheirNameSays) {
    const float rect[4] = {1, 2, 3, 4};
    SetEffectParams({.nRed = 11, .nGreen = 12, .nBlue = 13, .nAlpha = 14, .nFade = 15, .fGravity = 0.5f,
                     .fScaleStep = 0.25f, .fPhaseA = 0.125f, .fPhaseB = 0.0625f, .vAccel = VECTOR(1, 2, 3),
                     .fDrift = 1.5f, .pRect = rect});
    EFFECT* e = SpawnOne();
    EXPECT_EQ(e->m_sRed, 11);
    EXPECT_EQ(e->m_sGreen, 12);
    EXPECT_EQ(e->m_sBlue, 13);
    EXPECT_EQ(e->m_sAlpha, 14);
    EXPECT_EQ(e->m_wFade, 15);
    EXPECT_FLOAT_EQ(e->m_fGravity, 0.5f);
    EXPECT_FLOAT_EQ(e->m_fScaleStep, 0.25f);
    EXPECT_FLOAT_EQ(e->m_fPhaseA, 0.125f);
    EXPECT_FLOAT_EQ(e->m_fPhaseB, 0.0625f);
    EXPECT_FLOAT_EQ(e->m_vAccel.y, 2.0f);
    EXPECT_FLOAT_EQ(e->m_fDrift, 1.5f);
    EXPECT_FLOAT_EQ(e->m_fRect[2], 3.0f);
    EXPECT_EQ(e->m_pTexture, &g_effectTexture);

    // Fields left out of the braces are zero, but a null rectangle keeps the one set before.
    SetEffectParams({.nRed = 1});
    EFFECT* f = SpawnOne();
    EXPECT_EQ(f->m_sRed, 1);
    EXPECT_EQ(f->m_sAlpha, 0) << "what is left out is zero";
    EXPECT_FLOAT_EQ(f->m_fRect[2], 3.0f) << "no rectangle keeps the one set before";
}

// After ResetEffectParams the node has alpha 255, fade 0 and no animation. Its rectangle still
// starts at 128 and ends at 64, as with SetUp's spark.
TEST_F(EffectTest, ResetKeepsTheRectangleButClearsColourMotionAndAnimation) {
    SetEffectAnimation(8, 2.0f);
    ResetEffectParams();
    EFFECT* e = SpawnOne();
    EXPECT_EQ(e->m_sAlpha, 255);
    EXPECT_EQ(e->m_wFade, 0);
    EXPECT_EQ(e->m_byAnimate, 0);
    EXPECT_EQ(e->m_nFrameCount, 0);
    EXPECT_FLOAT_EQ(e->m_fRect[0], 128.0f);
    EXPECT_FLOAT_EQ(e->m_fRect[3], 64.0f);
}

// The fade is applied before the colour is built, so frame k shows alpha 255 - 10k. Frame 25 shows
// 5, and the 26th update takes alpha to -5 and returns false. Red 255 with green and blue 16 gives
// the low bytes 0xFF1010.
TEST_F(EffectTest, FadeTenDrawsTwentyFiveFramesWithThePostFadeAlpha) {
    SetEffectParams({.nRed = 255, .nGreen = 16, .nBlue = 16, .nAlpha = 255, .nFade = 10, .pRect = EFFECT_RECT_SPARK});
    EFFECT* e = SpawnOne();
    for (int frame = 1; frame <= 25; ++frame) {
        SPRITE s;
        ASSERT_TRUE(EFFECT::Update(e, &s)) << frame;
        EXPECT_EQ(s.m_color, (static_cast<DWORD>(255 - 10 * frame) << 24) | 0xFF1010u);
    }
    SPRITE s;
    EXPECT_FALSE(EFFECT::Update(e, &s));
    EXPECT_EQ(e->m_sAlpha, -5);
}

// The faded node is freed in the 26th DrawAll, the one in which its alpha drops below zero. The
// node with fade 0 survives 300 more walks and goes only with ExitEffects, which also zeroes the
// count.
TEST_F(EffectTest, TheListFreesAParticleInTheWalkThatEndsItsAlpha) {
    SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .nFade = 10, .pRect = EFFECT_RECT_SPARK});
    SpawnOne();
    SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .pRect = EFFECT_RECT_SPARK});
    SpawnOne();  // fade 0: lives until the list is cleared
    for (int frame = 0; frame < 25; ++frame) g_effects.DrawAll();
    EXPECT_EQ(EFFECT::m_nCount, 2);
    g_effects.DrawAll();
    EXPECT_EQ(EFFECT::m_nCount, 1);
    EXPECT_EQ(Nodes().size(), 1u);
    for (int frame = 0; frame < 300; ++frame) g_effects.DrawAll();
    EXPECT_EQ(Nodes().size(), 1u);
    EXPECT_TRUE(ExitEffects());
    EXPECT_TRUE(Nodes().empty());
    EXPECT_EQ(EFFECT::m_nCount, 0);
}

TEST_F(EffectTest, DriftMovesTowardZeroByAHundredthAFrame) {
    struct Case {
        float start, after1, after3;
    } cases[] = {
        {2.0f, 1.99f, 1.97f},       // falls
        {0.005f, 0.005f, 0.005f},  // taken off and given back in the same frame
        {-0.03f, -0.02f, 0.0f},    // rises until it is no longer negative
        {0.0f, 0.0f, 0.0f},
    };
    // Each case spawns a fresh node with its own drift. Update accepts a null sprite and still
    // advances the node.
    for (const Case& c : cases) {
        SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .fDrift = c.start,
                         .pRect = EFFECT_RECT_SPARK});
        EFFECT* e = SpawnOne();
        EFFECT::Update(e, nullptr);
        EXPECT_NEAR(e->m_fDrift, c.after1, 1e-5f) << c.start;
        EFFECT::Update(e, nullptr);
        EFFECT::Update(e, nullptr);
        EXPECT_NEAR(e->m_fDrift, c.after3, 1e-5f) << c.start;
    }
}

TEST_F(EffectTest, PositionFollowsVelocityGravityAccelerationAndDrift) {
    SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .fGravity = -0.5f,
                     .vAccel = VECTOR(1, 0, 0), .fDrift = 2.0f, .pRect = EFFECT_RECT_SPARK});
    EFFECT* e = SpawnOne(VECTOR(0, 10, -1));
    EFFECT::Update(e, nullptr);
    // x: accumulated acceleration 1; y: 10 + (−0.5 − 1.99); z: −1.
    EXPECT_FLOAT_EQ(e->m_vPos.x, 101.0f);
    EXPECT_NEAR(e->m_vPos.y, 200.0f + 10.0f - 0.5f - 1.99f, 1e-4f);
    EXPECT_FLOAT_EQ(e->m_vPos.z, 299.0f);
    // Acceleration builds up across updates, so the second step adds 2 in x: 100 + 1 + 2 = 103.
    EFFECT::Update(e, nullptr);
    EXPECT_FLOAT_EQ(e->m_vPos.x, 103.0f);
}

// A wave applies only when both phases are non-zero. The x step is then 10 × cos(phaseB) and the y
// step 10 × sin(phaseA); otherwise the velocity of 10 is used as it is.
TEST_F(EffectTest, WaveFactorsNeedBothPhases) {
    struct Case {
        float phaseA, phaseB;
        bool waved;
    } cases[] = {{0.0f, 1.0f, false}, {1.0f, 0.0f, false}, {0.5f, 1.0f, true}};
    for (const Case& c : cases) {
        SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .fPhaseA = c.phaseA,
                         .fPhaseB = c.phaseB, .pRect = EFFECT_RECT_SPARK});
        EFFECT* e = SpawnOne(VECTOR(10, 10, 0));
        EFFECT::Update(e, nullptr);
        const float wantX = c.waved ? std::cos(c.phaseB) * 10.0f : 10.0f;
        const float wantY = c.waved ? std::sin(c.phaseA) * 10.0f : 10.0f;
        EXPECT_NEAR(e->m_vPos.x - 100.0f, wantX, 1e-4f) << c.phaseA << "," << c.phaseB;
        EXPECT_NEAR(e->m_vPos.y - 200.0f, wantY, 1e-4f) << c.phaseA << "," << c.phaseB;
    }
}

// With 8 frames and a delay of 2, the cell changes on every third update. Each glow cell is 64
// wide in the row from 512 to 576, so cell n starts at x = 64n and cell 7 at 448.
TEST_F(EffectTest, TheGlowCellChangesEveryThirdFrameAndWraps) {
    SetEffectAnimation(8, 2.0f);
    SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .pRect = EFFECT_RECT_GLOW});
    EFFECT* e = SpawnOne();
    std::vector<float> lefts;
    for (int frame = 0; frame < 27; ++frame) {
        SPRITE s;
        EFFECT::Update(e, &s);
        lefts.push_back(s.m_fLeft);
        EXPECT_FLOAT_EQ(s.m_fRight - s.m_fLeft, 64.0f);
        EXPECT_FLOAT_EQ(s.m_fTop, 512.0f);
        EXPECT_FLOAT_EQ(s.m_fBottom, 576.0f);
    }
    // Frames 1 and 2 show cell 0; the third changes it; after cell 7 comes cell 0.
    EXPECT_FLOAT_EQ(lefts[0], 0.0f);
    EXPECT_FLOAT_EQ(lefts[1], 0.0f);
    EXPECT_FLOAT_EQ(lefts[2], 64.0f);
    EXPECT_FLOAT_EQ(lefts[5], 128.0f);
    EXPECT_FLOAT_EQ(lefts[22], 448.0f);
    EXPECT_FLOAT_EQ(lefts[23], 0.0f);
    EXPECT_FLOAT_EQ(lefts[26], 64.0f);
}

// A frame count of 0, or no animation after a reset, keeps the spark cell's left edge at 128 on
// every frame.
TEST_F(EffectTest, NoFrameCountOrNoAnimateKeepsTheCell) {
    SetEffectAnimation(0, 0.0f);
    EFFECT* still = SpawnOne();
    ResetEffectParams();
    EFFECT* plain = SpawnOne();
    for (int frame = 0; frame < 10; ++frame) {
        SPRITE a, b;
        EFFECT::Update(still, &a);
        EFFECT::Update(plain, &b);
        EXPECT_FLOAT_EQ(a.m_fLeft, 128.0f);
        EXPECT_FLOAT_EQ(b.m_fLeft, 128.0f);
    }
}

// One update gives scale 1 + 0.25 = 1.25 and alpha 255 - 5 = 250, so the colour is 0xFA over red
// FF, green 80 and blue 40. The burst cell spans 128 to 160 across and 0 to 32 down, and is drawn
// centred on a 0.5 pivot.
TEST_F(EffectTest, TheBatchSpriteIsACentredQuadWithTheScale) {
    SetEffectParams({.nRed = 255, .nGreen = 128, .nBlue = 64, .nAlpha = 255, .nFade = 5, .fScaleStep = 0.25f,
                     .pRect = EFFECT_RECT_BURST});
    EFFECT* e = SpawnOne(VECTOR(1, 0, 0));
    SPRITE s;
    EFFECT::Update(e, &s);
    EXPECT_EQ(s.m_nFlags, SPRITE_CENTER);
    EXPECT_FLOAT_EQ(s.m_vScale.x, 1.25f);
    EXPECT_FLOAT_EQ(s.m_vScale.y, 1.25f);
    EXPECT_FLOAT_EQ(s.m_vPivot.x, 0.5f);
    EXPECT_FLOAT_EQ(s.m_vPivot.y, 0.5f);
    EXPECT_FLOAT_EQ(s.m_vPos.x, 101.0f);
    EXPECT_EQ(s.m_color, 0xFAFF8040u);
    EXPECT_FLOAT_EQ(s.m_fLeft, 128.0f);
    EXPECT_FLOAT_EQ(s.m_fTop, 0.0f);
    EXPECT_FLOAT_EQ(s.m_fRight, 160.0f);
    EXPECT_FLOAT_EQ(s.m_fBottom, 32.0f);
}

// ResetCount zeroes the count while four nodes live, so after one more spawn the count says 1 for
// five nodes. DrawAll must still visit and keep all five. The nodes have no velocity, so x stays
// 100.
TEST_F(EffectTest, AWalkAfterTheCountWasResetNeitherOverrunsNorLosesNodes) {
    for (int i = 0; i < 4; ++i) SpawnOne();
    g_effects.ResetCount();
    SpawnOne();
    // The count says 1 while 5 live: the batch holds what it can, all 5 are still updated.
    g_effects.DrawAll();
    EXPECT_EQ(Nodes().size(), 5u);
    for (EFFECT* e : Nodes()) EXPECT_FLOAT_EQ(e->m_vPos.x, 100.0f);
    g_effects.Clear();
    EXPECT_EQ(EFFECT::m_nCount, 0);
}

TEST_F(EffectTest, PatternEmittersSpawnWithTheCurrentSettings) {
    // The second of four sits at a quarter turn, with origin y 1 and phase A near 1.57. The 2 and
    // 0.1 passed in reappear as its x velocity and its phase A speed.
    EXPECT_TRUE(EmitEffectCircle(0, 0, 2, 0.1f, 4));
    ASSERT_EQ(Nodes().size(), 4u);
    // The second of four sits at 90 degrees, with both phases there.
    EXPECT_NEAR(Nodes()[1]->m_vOrigin.y, 1.0f, 1e-3f);
    EXPECT_NEAR(Nodes()[1]->m_fPhaseA, 1.57f, 1e-4f);
    EXPECT_FLOAT_EQ(Nodes()[1]->m_fPhaseASpeed, 0.1f);
    EXPECT_FLOAT_EQ(Nodes()[1]->m_vVelocity.x, 2.0f);
    g_effects.Clear();

    // The ring's first particle starts 100 out on x and moves inward at 3. The second sits near
    // the opposite side, within 0.2.
    EXPECT_TRUE(EmitEffectRing(10, 20, 3, 0, 2, 100, 0, 0, 0));
    ASSERT_EQ(Nodes().size(), 2u);
    EXPECT_NEAR(Nodes()[0]->m_vOrigin.x, 110.0f, 1e-3f);
    EXPECT_NEAR(Nodes()[0]->m_vVelocity.x, -3.0f, 1e-3f);
    EXPECT_NEAR(Nodes()[1]->m_vOrigin.x, 10.0f - 100.0f, 0.2f);
    g_effects.Clear();

    // The spread gives its particles their own acceleration or gravity, yet leaves the shared
    // settings at 0 afterwards.
    EXPECT_TRUE(EmitEffectSpread(VECTOR(5, 5, 5), VECTOR(), 3));
    ASSERT_EQ(Nodes().size(), 3u);
    EXPECT_FLOAT_EQ(Nodes()[0]->m_vAccel.x, -0.1f);
    EXPECT_FLOAT_EQ(Nodes()[1]->m_vAccel.x, 0.1f);
    EXPECT_FLOAT_EQ(Nodes()[2]->m_fGravity, 0.2f);
    EXPECT_FLOAT_EQ(EFFECT::m_fSetGravity, 0.0f);
    EXPECT_FLOAT_EQ(EFFECT::m_vSetAccel.x, 0.0f);
    g_effects.Clear();

    // Scatter velocities keep x at least 1 and y at most 2, with no z.
    EXPECT_TRUE(EmitEffectScatter(VECTOR(), 1, 2, 5));
    ASSERT_EQ(Nodes().size(), 5u);
    for (EFFECT* e : Nodes()) {
        EXPECT_GE(e->m_vVelocity.x, 1.0f);
        EXPECT_LE(e->m_vVelocity.y, 2.0f);
        EXPECT_FLOAT_EQ(e->m_vVelocity.z, 0.0f);
    }
    g_effects.Clear();

    // Toward aims the velocity at the target with a length of 4, which here is straight up: (0,
    // 4).
    EXPECT_TRUE(EmitEffectToward(VECTOR(0, 0, 0), VECTOR(0, 10, 0), 4));
    ASSERT_EQ(Nodes().size(), 1u);
    EXPECT_NEAR(Nodes()[0]->m_vVelocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(Nodes()[0]->m_vVelocity.y, 4.0f, 1e-3f);
}

// A count of 0 adds nothing, and both calls still report success.
TEST_F(EffectTest, APatternOfNoParticlesSpawnsNothing) {
    EXPECT_TRUE(EmitEffectCircle(0, 0, 1, 0, 0));
    EXPECT_TRUE(EmitEffectRing(0, 0, 1, 0, 0, 10, 0, 0, 1));
    EXPECT_TRUE(Nodes().empty());
}

// The delay is cut toward zero and kept inside the int range. 1e20 gives 2147483520, the largest
// float below 2^31; -1e20 gives the lowest int; and NaN gives 0. The frame count and the animate
// flag are set in every case.
TEST_F(EffectTest, AnimationDelaysAreTruncatedAndKeptInsideTheIntRange) {
    struct Case {
        float delay;
        int want;
    } cases[] = {{2.9f, 2}, {-1.5f, -1}, {1e20f, 2147483520}, {-1e20f, -2147483647 - 1}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SetEffectAnimation(3, c.delay);
        EXPECT_EQ(EFFECT::m_nSetDelay, c.want) << c.delay;
        EXPECT_EQ(EFFECT::m_nSetFrameCount, 3);
        EXPECT_EQ(EFFECT::m_bySetAnimate, 1);
    }
}

// Both draw paths handle an empty list and leave the count at 0.
TEST_F(EffectTest, AnEmptyListDrawsNothing) {
    g_effects.DrawAll();
    DrawEffects();
    EXPECT_TRUE(Nodes().empty());
    EXPECT_EQ(EFFECT::m_nCount, 0);
}

}  // namespace
