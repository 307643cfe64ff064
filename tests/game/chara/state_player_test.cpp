// The player's behaviour: jump and glide, walking and coasting, combo chaining, the specials and
// their energy, the hit state, and the death that ends the stage once. Frames are driven with
// scripted keys; the ground is y = 0.
#include <gtest/gtest.h>

#include <cmath>

#include "core/key_pad.h"
#include "core/se_bank.h"
#include "effects/effect_particle.h"
#include "effects/emitter.h"
#include "effects/orb.h"
#include "effects/particle.h"
#include "game/chara.h"
#include "game/chara_list.h"
#include "game/chara_state.h"
#include "game/chara_table.h"
#include "game/field.h"
#include "game/transition.h"
#include "graphics/camera.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"

namespace {

// Motions 2, 4 and 5 are the attacks the combo chains; each plays ten frames.
void FillMotions(MOTION_TABLE& motion) {
    // Motion 2 spans frames 20 to 29, which is why an attack held for five frames is found at
    // frame 25.
    const MOTION_ENTRY entries[] = {
        {0, 9, true, 0}, {10, 19, true, 0}, {20, 29, false, 1}, {30, 39, false, 0}, {40, 49, false, 1}, {50, 59, false, 1},
    };
    motion.m_nCount = 6;
    for (int i = 0; i < 6; ++i) motion.m_entries[i] = entries[i];
    motion.Set(CHARA_MOTION_STAND);
}

void FillCombo(COMBO_TABLE& combo) {
    // One list: 0, then the attacks 2, 4 and 5, then -1. Position 0 stands at its first entry, so
    // the first press steps to motion 2, and a press at position 3 meets the -1 and goes nowhere.
    combo.m_nCount = 1;
    combo.m_lists[0].m_nLength = 5;
    const int motions[] = {0, 2, 4, 5, -1};
    for (int i = 0; i < 5; ++i) combo.m_lists[0].m_nMotions[i] = motions[i];
    combo.m_nPos = 0;
}

template <class NODE>
int CountNodes(const NODE* first) {
    int n = 0;
    for (; first; first = first->m_pNext) ++n;
    return n;
}

// Each play takes the next of the effect's eight voices.
int Played(int effect) { return g_seBank.m_se[effect].m_nNextVoice; }

// Every key the tests press. ResetAll lifts all of them, so no case starts with a key still down
// from the one before.
constexpr int KEYS[] = {'Z', 'X', 'A', 'S', 'G', VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_NUMPAD4, VK_NUMPAD6};

class StatePlayerTest : public testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    // Also between the cases of one test.
    void ResetAll() {
        // The key, latch, movement, camera, spin and stage globals outlive a case, so each is put
        // back before the player's tables are refilled. Otherwise a looped case would start from
        // the last one's speed, spin or ended stage.
        testctl::ScriptKeys(true);
        for (int key : KEYS) testctl::SetKey(key, false);
        g_keyPad.Reset();
        g_bJumpLatch = g_bAttackLatch = 0;
        g_fMoveSin = g_fMoveCos = g_fMoveHeading = 0.0f;
        g_fCameraSpin = 0.0f;
        g_nCameraSpinFrames = 0;
        g_vSpinRise = VECTOR();
        g_fSpinRadius = g_fSpinSwing = 0.0f;
        g_bStageEnd = 0;
        g_transition = SCREEN_TRANSITION{};
        GetCamera()->m_fAngleY = 0.0f;
        // Zeroing each effect's next voice lets Played count only the sounds of this case.
        for (SE& se : g_seBank.m_se) se.m_nNextVoice = 0;
        // Full health and energy, so no case dies or is refused a special unless it sets its own
        // values.
        m_chara.m_part.m_fHealth = m_chara.m_part.m_fEnergy = 100.0f;
        FillMotions(m_chara.m_part.m_motion);
        FillCombo(m_chara.m_part.m_combo);
    }
    void TearDown() override {
        // Frees what the player's states spawned (particles, emitters, trails, orbs and enemies),
        // so CountNodes in the next test starts from empty lists.
        g_particles.FreeAll();
        g_emitters.FreeAll();
        g_sparkTrails.FreeAll();
        g_orbs.FreeAll();
        g_effects.Clear();
        g_charaListHead.FreeAll();
        g_transition = SCREEN_TRANSITION{};
        g_bStageEnd = 0;
        testctl::Reset();
    }

    // One frame: keys, think, move, and a flat floor at y = 0.
    void Frame() {
        // Update reads the scripted keys before Think chooses from them; Move then applies the
        // speeds Think set.
        g_keyPad.Update(0);
        m_chara.Think();
        m_chara.Move();
        MODEL_OBJECT& body = Body();
        // Landing, or starting on the floor, zeroes both fall and jump so the next frame starts
        // grounded; nothing else in Frame keeps the body from going below y = 0.
        if (body.m_vPos.y <= 0.0f) {
            body.m_vPos.y = 0.0f;
            body.m_fFall = body.m_fJump = 0.0f;
        }
        // The copy is taken after the clamp, so the next frame begins from the floored position.
        body.m_vPrevPos = body.m_vPos;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Key(int key, bool down) { testctl::SetKey(key, down); }
    MODEL_OBJECT& Body() { return m_chara.m_part.m_body; }

    CHARA m_chara;
};

TEST_F(StatePlayerTest, HoldingTheJumpKeyJumpsOnceAndNeverGlides) {
    Key('Z', true);
    Frame();
    EXPECT_FLOAT_EQ(Body().m_vPos.y, 78.02f);
    // A glide holds the fall near 10.98, as the next test shows, so a fall above 40 proves the
    // held key never started a glide.
    float highestFall = 0.0f;
    for (int i = 0; i < 200; ++i) {
        Frame();
        highestFall = std::fmax(highestFall, Body().m_fFall);
    }
    // Holding the key from the ground plays the jump sound once, not once per frame.
    EXPECT_EQ(Played(SE_JUMP), 1);
    EXPECT_GT(highestFall, 40.0f);
    // A glide adds twelve particles a frame, so finding none rules out even a single gliding
    // frame.
    EXPECT_EQ(CountNodes(PARTICLE::m_head.m_pNext), 0);
    EXPECT_EQ(Body().m_vPos.y, 0.0f);
}

TEST_F(StatePlayerTest, PressingJumpAgainInTheAirGlidesNearFallSpeedTen) {
    Key('Z', true);
    Frame();
    // The key must come up before it counts again: one frame up, and the next press in the air
    // starts the glide.
    Key('Z', false);
    Frame();
    Key('Z', true);
    for (int i = 1; i <= 60; ++i) {
        Frame();
        // Twelve new particles every frame of the glide, and none are freed within sixty frames.
        EXPECT_EQ(CountNodes(PARTICLE::m_head.m_pNext), 12 * i);
        // The first twenty frames are left for the fall to settle into its range.
        if (i > 20) {
            EXPECT_LE(Body().m_fFall, 10.98f + 1e-3f);
            EXPECT_GT(Body().m_fFall, 5.0f);
        }
    }
    // The glide press plays no second jump sound, and after sixty frames the body is still above
    // the floor.
    EXPECT_EQ(Played(SE_JUMP), 1);
    EXPECT_GT(Body().m_vPos.y, 0.0f);
}

TEST_F(StatePlayerTest, ArrowsWalkRelativeToTheCamera) {
    const float yaw = 0.5f;
    struct Case {
        int held[3];  // 0: none
        float direction;  // added to the yaw; the straight-back line negates the yaw's own factors
        float heading;
        bool negate;
    } cases[] = {
        {{VK_RIGHT, VK_DOWN}, -3.925f, 5.495f, false}, {{VK_LEFT, VK_DOWN}, -8.635f, 7.065f, false},
        {{VK_LEFT, VK_UP}, -0.785f, 8.635f, false},    {{VK_RIGHT, VK_UP}, 0.785f, 3.925f, false},
        {{VK_DOWN}, 0.0f, 6.28f, true},                {{VK_UP}, 0.0f, 3.14f, false},
        {{VK_RIGHT}, 1.57f, 4.71f, false},             {{VK_LEFT}, -1.57f, 7.85f, false},
        {{VK_RIGHT, VK_DOWN, VK_UP}, -3.925f, 5.495f, false},
    };
    // The last case holds Up together with Right and Down, yet it is expected to move and face
    // exactly as Right and Down alone, so Up adds nothing when Down is also held.
    for (const Case& c : cases) {
        // ResetAll and a fresh body between cases, so each case starts at the origin and at rest.
        ResetAll();
        Body() = MODEL_OBJECT();
        GetCamera()->m_fAngleY = yaw;
        for (int key : c.held)
            if (key) Key(key, true);
        // A single frame from rest, so the expected step is that frame's movement alone.
        Frame();
        // From rest: speed 20 plus a run speed of 0.2 counted twice.
        float step = 20.4f;
        float sx = std::sin(yaw + c.direction), sz = std::cos(yaw + c.direction);
        if (c.negate) sx = -sx, sz = -sz;
        EXPECT_NEAR(Body().m_vPos.x, step * sx, 1e-3f);
        EXPECT_NEAR(Body().m_vPos.z, step * sz, 1e-3f);
        EXPECT_FLOAT_EQ(Body().m_fAngleY, yaw + c.heading);
        EXPECT_EQ(m_chara.m_part.m_motion.GetMotion(), CHARA_MOTION_RUN);
        for (int key : c.held)
            if (key) Key(key, false);
    }
}

TEST_F(StatePlayerTest, ReleasedArrowsLetThePlayerCoastOnTwiceTheRunSpeed) {
    Key(VK_UP, true);
    // A hundred frames is enough for the run speed to reach 20.
    Frames(100);
    EXPECT_NEAR(Body().m_fRunSpeed, 20.0f, 1e-3f);
    Key(VK_UP, false);
    int coasting = 0;
    for (int i = 0; i < 60; ++i) {
        float before = Body().m_vPos.z;
        Frame();
        float moved = Body().m_vPos.z - before;  // up, at yaw 0, is +z
        if (moved != 0.0f) {
            ++coasting;
            // Each coasting step is twice the run speed as it stands after the frame, so the speed
            // falls from 20 to 0 over the frames that still move.
            EXPECT_NEAR(moved, 2.0f * Body().m_fRunSpeed, 1e-3f);
        }
    }
    EXPECT_EQ(Body().m_fRunSpeed, 0.0f);
    EXPECT_GE(coasting, 49);
    EXPECT_LE(coasting, 50);
    // Once coasting stops, the player is back in the standing motion.
    EXPECT_EQ(m_chara.m_part.m_motion.GetMotion(), CHARA_MOTION_STAND);
}

TEST_F(StatePlayerTest, AttackPressesChainWhileTheAttackPlays) {
    struct Case {
        int secondPressFrame;  // the first press is on frame 1; the key is up in between
        int motion;
    } cases[] = {
        {3, 4},   // well within the first attack
        {9, 4},   // on its last frame
        {10, 0},  // the frame it has ended: the press falls between the combo and standing
        {12, 2},  // later: the combo starts over
    };
    for (const Case& c : cases) {
        ResetAll();
        // Frame 1 presses, the frames in between hold the key up, and the case's frame presses
        // again, so only the timing of the second press changes.
        for (int frame = 1; frame <= c.secondPressFrame; ++frame) {
            Key('X', frame == 1 || frame == c.secondPressFrame);
            Frame();
        }
        EXPECT_EQ(m_chara.m_part.m_motion.GetMotion(), c.motion) << c.secondPressFrame;
        // Both presses play the attack sound in every case, including the frame-10 press that ends
        // in motion 0 rather than an attack.
        EXPECT_EQ(Played(SE_ATTACK), 2) << c.secondPressFrame;
    }
}

TEST_F(StatePlayerTest, HoldingTheAttackKeyStepsTheComboOnce) {
    Key('X', true);
    Frames(5);
    EXPECT_EQ(m_chara.m_part.m_motion.GetMotion(), CHARA_MOTION_ATTACK);
    // Frame 25 is five frames into motion 2's span of 20 to 29, so the held key did not step on to
    // motion 4.
    EXPECT_EQ(m_chara.m_part.m_motion.GetFrame(), 25);
    EXPECT_EQ(Played(SE_ATTACK), 1);
    // Three quick presses reach the last attack; a fourth has nowhere to go.
    for (int press = 0; press < 3; ++press) {
        // Up for one frame, then down again, so each pass is a fresh press; the held key of the
        // first five frames does not count twice.
        Key('X', false);
        Frame();
        Key('X', true);
        Frame();
    }
    EXPECT_EQ(m_chara.m_part.m_motion.GetMotion(), 5);
}

TEST_F(StatePlayerTest, CameraSpinKeysSpeedUpWhileHeldAndSettleWhenReleased) {
    struct Case {
        int key;
        int framesHeld;
        float spin;
    } cases[] = {
        {VK_NUMPAD6, 1, 0.02f}, {VK_NUMPAD6, 100, 0.02f + 99 * 0.0006f},
        {VK_NUMPAD4, 1, -0.02f}, {VK_NUMPAD4, 100, -0.02f - 99 * 0.0006f},
    };
    // One held frame gives 0.02, and each further held frame adds 0.0006, so 100 frames give 0.02
    // + 99 × 0.0006 = 0.0794. Numpad 4 mirrors this with the signs turned.
    for (const Case& c : cases) {
        ResetAll();
        Key(c.key, true);
        Frames(c.framesHeld);
        EXPECT_NEAR(g_fCameraSpin, c.spin, 1e-5f) << c.key << " " << c.framesHeld;
        float yaw = GetCamera()->m_fAngleY;
        Key(c.key, false);
        // On the first frame after release the camera still turns by the whole spin, and only then
        // does the spin drop by 0.005 toward zero.
        Frame();
        EXPECT_NEAR(GetCamera()->m_fAngleY - yaw, c.spin, 1e-5f);
        EXPECT_NEAR(g_fCameraSpin, c.spin - (c.spin > 0 ? 0.005f : -0.005f), 1e-5f);
        // Thirty frames are enough for even the 100-frame spin to settle, and the count of held
        // frames returns to 0.
        Frames(30);
        EXPECT_LE(std::fabs(g_fCameraSpin), 0.0001f);
        EXPECT_EQ(g_nCameraSpinFrames, 0);
        EXPECT_FLOAT_EQ(GetCamera()->m_fAngleX, 4.71f);
    }
}

TEST_F(StatePlayerTest, SpecialsCostEnergy) {
    struct Case {
        float energy;
        bool spin, spark;
        int state;
        float energyAfter;
    } cases[] = {
        {100.0f, true, false, CHARA_STATE_SPIN, 80.0f},  {10.0f, true, false, CHARA_STATE_SPIN, -10.0f},
        {6.0f, false, true, CHARA_STATE_SPARK, 1.0f},    {5.0f, false, true, CHARA_STATE_PLAYER, 5.0f},
        {100.0f, true, true, CHARA_STATE_SPARK, 75.0f},  {24.0f, true, true, CHARA_STATE_SPIN, 4.0f},
    };
    // Traced from the cases: spin costs 20 and is taken even at 10, leaving -10. Spark costs 5 and
    // needs more than 5, so 6 leaves 1 and 5 is refused. With both keys, 100 pays for both,
    // leaving 75 and ending in spark, while 24 pays 20 for spin and the remaining 4 is too little
    // for spark.
    for (const Case& c : cases) {
        ResetAll();
        m_chara.SetState(CHARA_STATE_PLAYER);
        m_chara.m_part.m_fEnergy = c.energy;
        Key('A', c.spin);
        Key('S', c.spark);
        // Only Update and Think run, with no Move or floor, so state and energy are checked right
        // after the choice.
        g_keyPad.Update(0);
        m_chara.Think();
        EXPECT_EQ(m_chara.m_part.m_nState, c.state) << c.energy;
        EXPECT_FLOAT_EQ(m_chara.m_part.m_fEnergy, c.energyAfter) << c.energy;
        Key('A', false);
        Key('S', false);
    }
}

TEST_F(StatePlayerTest, SpinRunsHundredFortyNineFramesSwingingTheCameraAndKnockingEnemiesInReach) {
    const int types = g_charaTable.m_nCount;
    g_charaTable.m_nCount = 1;  // the spawn asks for a type the table has
    // The near enemy at x = 50 is in reach on the first frame; the far one at z = 1000 is reached
    // only later.
    ASSERT_TRUE(g_charaListHead.Spawn(0, VECTOR(50.0f, 0.0f, 0.0f), 0.0f));
    ASSERT_TRUE(g_charaListHead.Spawn(0, VECTOR(0.0f, 0.0f, 1000.0f), 0.0f));
    CHARA_LIST* nearEnemy = g_charaListHead.m_pNext;
    CHARA_LIST* farEnemy = nearEnemy->m_pNext;
    // The real count is put back once both enemies exist.
    g_charaTable.m_nCount = types;
    m_chara.SetState(CHARA_STATE_SPIN);
    float yaw = GetCamera()->m_fAngleY;
    float lowestYaw = yaw;
    int frames = 0;
    // Think alone drives the spin; the 1000-frame cap stops the loop if the state never ends.
    for (; m_chara.m_part.m_nState == CHARA_STATE_SPIN && frames < 1000; ++frames) {
        m_chara.Think();
        if (frames == 0) {
            EXPECT_EQ(nearEnemy->m_part.m_nState, CHARA_STATE_HIT);
            EXPECT_EQ(farEnemy->m_part.m_nState, CHARA_STATE_APPEAR);
        }
        // Reach is five times the radius, which grows by 15 a frame.
        if (frames == 12) {
            EXPECT_EQ(farEnemy->m_part.m_nState, CHARA_STATE_APPEAR);
        }
        if (frames == 13) {
            EXPECT_EQ(farEnemy->m_part.m_nState, CHARA_STATE_HIT);
        }
        if (m_chara.m_part.m_nState == CHARA_STATE_SPIN) {
            EXPECT_TRUE(m_chara.m_part.m_bSpecial);
        }
        lowestYaw = std::fmin(lowestYaw, GetCamera()->m_fAngleY);
    }
    // When the spin ends after 149 frames, its frame count, special flag, radius, swing and rise
    // are all cleared, and the player stands.
    EXPECT_EQ(frames, 149);
    EXPECT_EQ(m_chara.m_part.m_nStateFrames, 0);
    EXPECT_FALSE(m_chara.m_part.m_bSpecial);
    EXPECT_EQ(m_chara.m_part.m_motion.GetMotion(), CHARA_MOTION_STAND);
    EXPECT_EQ(g_fSpinRadius, 0.0f);
    EXPECT_EQ(g_fSpinSwing, 0.0f);
    EXPECT_EQ(g_vSpinRise.y, 0.0f);
    // The camera dips 201.6 CHARA_STATE_DEGREE below where it started, comes back 195.3 of them,
    // and ends 6.3 below.
    EXPECT_NEAR(yaw - lowestYaw, 201.6f * CHARA_STATE_DEGREE, 1e-3f);
    EXPECT_NEAR(yaw - GetCamera()->m_fAngleY, (201.6f - 195.3f) * CHARA_STATE_DEGREE, 1e-3f);
}

TEST_F(StatePlayerTest, SparkStartsThreeTrailsAndReturnsAfterNineFrames) {
    m_chara.SetState(CHARA_STATE_SPARK);
    int frames = 0;
    for (; m_chara.m_part.m_nState == CHARA_STATE_SPARK && frames < 100; ++frames) {
        m_chara.Think();
        // The special flag is set on every frame the spark lasts and is clear on the frame the
        // spark returns.
        EXPECT_EQ(m_chara.m_part.m_bSpecial, m_chara.m_part.m_nState == CHARA_STATE_SPARK);
    }
    EXPECT_EQ(frames, 9);
    // Three trails, counted after the list head.
    EXPECT_EQ(CountNodes(SPARK_TRAIL::s_head.m_pNext), 3);
    EXPECT_EQ(m_chara.m_part.m_nStateFrames, 0);
}

TEST_F(StatePlayerTest, HitKnocksThePlayerBackForTwentyFrames) {
    // A nonzero run speed, so the test can show the hit clearing it on its first frame.
    Body().m_fRunSpeed = 12.0f;
    m_chara.m_part.m_fHitAngle = 0.0f;  // struck from +z: knocked toward -z
    m_chara.SetState(CHARA_STATE_HIT);
    int frames = 0;
    for (; m_chara.m_part.m_nState == CHARA_STATE_HIT && frames < 100; ++frames) {
        float z = Body().m_vPos.z;
        Frame();
        // The knock moves the body toward -z on every frame of the hit.
        EXPECT_LT(Body().m_vPos.z, z);
        if (frames == 0) {
            EXPECT_EQ(Body().m_fRunSpeed, 0.0f);
            EXPECT_FLOAT_EQ(m_chara.m_part.m_fKnockSpeed, 19.0f);
        }
    }
    // After 20 frames the state is back to player with its frame count reset, yet the hit motion
    // is still playing.
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(m_chara.m_part.m_nState, CHARA_STATE_PLAYER);
    EXPECT_EQ(m_chara.m_part.m_nStateFrames, 0);
    EXPECT_EQ(m_chara.m_part.m_motion.GetMotion(), CHARA_MOTION_HIT);
}

TEST_F(StatePlayerTest, DeathEndsTheStageOnceAndTakesNoMoreInput) {
    m_chara.SetState(CHARA_STATE_HIT);
    // Health is set after SetState, so the player is in the hit state with no health left.
    m_chara.m_part.m_fHealth = 0.0f;
    // The hit runs its course first; the death comes back in state 0.
    Frames(20);
    // Twenty frames of hit have not yet ended the stage.
    EXPECT_EQ(g_bStageEnd, 0);
    // From here on the jump key is held; no jump sound in the next thirty frames shows that the
    // dying player takes no input.
    Key('Z', true);
    Frames(30);
    // In thirty frames the stage ends once: the stage flag, one death sound and transition preset
    // 2.
    EXPECT_EQ(g_bStageEnd, 1);
    EXPECT_EQ(Played(SE_DEATH), 1);
    EXPECT_TRUE(g_transition.IsActive());
    EXPECT_EQ(g_transition.m_nPreset, 2);
    EXPECT_EQ(Played(SE_JUMP), 0);
}

TEST_F(StatePlayerTest, DeathDuringARunningTransitionStillEndsTheStage) {
    // A transition with preset 3 is already running when health goes below zero.
    ASSERT_TRUE(g_transition.Start(3));
    m_chara.m_part.m_fHealth = -4.0f;
    Frame();
    EXPECT_EQ(g_bStageEnd, 1);
    EXPECT_EQ(Played(SE_DEATH), 1);
    // The running transition is kept, so its preset is still 3 rather than the death's 2.
    EXPECT_EQ(g_transition.m_nPreset, 3);
}

TEST_F(StatePlayerTest, FallingOutOfTheStageTakesTheHealthThenDies) {
    Body().m_vPos.y = -10001.0f;
    // Think without Frame, so the floor clamp cannot lift the body back to y = 0.
    g_keyPad.Update(0);
    m_chara.Think();
    // The first Think only empties the health; the stage ends on the next one.
    EXPECT_EQ(m_chara.m_part.m_fHealth, 0.0f);
    EXPECT_EQ(g_bStageEnd, 0);
    m_chara.Think();
    EXPECT_EQ(g_bStageEnd, 1);
}

// A knock that cuts the spin short must not leave the player untouchable, nor the next spin
// starting from the last one's radius.
TEST_F(StatePlayerTest, SpinCutShortByAKnockLeavesNoSpecialBehind) {
    m_chara.SetState(CHARA_STATE_SPIN);
    // Ten frames into the spin, so the radius and the special flag are both set.
    for (int i = 0; i < 10; ++i) m_chara.Think();
    m_chara.m_part.m_nState = CHARA_STATE_HIT;  // as a knocked-over enemy does it, frames kept
    Frames(20);
    ASSERT_EQ(m_chara.m_part.m_nState, CHARA_STATE_PLAYER);
    // One frame in the player state clears what the cut-short spin left behind.
    Frame();
    EXPECT_FALSE(m_chara.m_part.m_bSpecial);
    EXPECT_EQ(g_fSpinRadius, 0.0f);
    m_chara.SetState(CHARA_STATE_SPIN);
    m_chara.Think();
    // A new spin starts from the first step of 15, not from the cut spin's radius.
    EXPECT_EQ(g_fSpinRadius, 15.0f);
}

}  // namespace
