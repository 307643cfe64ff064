// The enemies' behaviour: appearing, idling, chasing with its attack and leap-back distances,
// attacking to the motion's end, leaping back, being hit and dying into the kill count. The
// player stands at the origin; the ground is y = 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/geometry.h"
#include "effects/effect_particle.h"
#include "effects/emitter.h"
#include "effects/orb.h"
#include "effects/particle.h"
#include "game/chara.h"
#include "game/chara_state.h"
#include "game/field.h"
#include "platform/win32/crt.h"

namespace {

// Four motions of ten frames each: 0-9, 10-19, 20-29 and 30-39. Only the third has hit value 1,
// and its loop flag is the one the attack test varies. The table then plays CHARA_MOTION_STAND.
void FillMotions(MOTION_TABLE& motion, bool attackLoops) {
    const MOTION_ENTRY entries[] = {
        {0, 9, true, 0}, {10, 19, true, 0}, {20, 29, attackLoops, 1}, {30, 39, false, 0},
    };
    motion.m_nCount = 4;
    for (int i = 0; i < 4; ++i) motion.m_entries[i] = entries[i];
    motion.Set(CHARA_MOTION_STAND);
}

template <class NODE>
int CountNodes(const NODE* first) {
    // Follows m_pNext from first and returns 0 for a null start.
    int n = 0;
    for (; first; first = first->m_pNext) ++n;
    return n;
}

class StateEnemyTest : public testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    // Also between the cases of one test.
    void ResetAll() {
        // The player is g_field.m_player, a global, so its whole part is reset and refilled; the
        // enemy gets id 7, is alive and has 100 health.
        m_player.m_part = CHARA_PART();
        FillMotions(m_player.m_part.m_motion, false);
        m_enemy.m_part.m_nId = 7;
        m_enemy.m_part.m_bAlive = 1;
        m_enemy.m_part.m_fHealth = 100.0f;
        FillMotions(m_enemy.m_part.m_motion, false);
    }
    void TearDown() override {
        // The global particle, emitter, orb and effect lists are emptied so counts in the next
        // test start from zero.
        g_particles.FreeAll();
        g_emitters.FreeAll();
        g_orbs.FreeAll();
        g_effects.Clear();
        // Resetting the global player again keeps its state from reaching later tests.
        m_player.m_part = CHARA_PART();
    }

    // One frame of the enemy: think, move, and a flat floor at y = 0.
    void Frame() {
        m_enemy.Think();
        m_enemy.Move();
        MODEL_OBJECT& body = Body();
        // Stands in for the field: a body at or below 0 is put on y = 0, grounded, with fall and
        // jump cleared.
        if (body.m_vPos.y <= 0.0f) {
            body.m_vPos.y = 0.0f;
            body.m_fFall = body.m_fJump = 0.0f;
            body.m_bGround = 1;
        }
        // Copying the position to m_vPrevPos starts the next frame's movement delta from here.
        body.m_vPrevPos = body.m_vPos;
    }
    // Frames until the state changes (at most limit).
    int FramesInState(int limit = 1000) {
        // Returns limit when the state never changes, as the looping attack's 1000 shows.
        int state = m_enemy.m_part.m_nState, frames = 0;
        while (m_enemy.m_part.m_nState == state && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }
    // Puts the enemy at distance on +x from the player, facing him.
    void PlaceFacingPlayer(float distance) {
        Body().m_vPos = Body().m_vPrevPos = VECTOR(distance, 0.0f, 0.0f);
        // The angle between the two points is turned by 3.14, about half a turn, so the enemy
        // faces the player at the origin.
        float a = AngleBetweenPoints(0.0f, 0.0f, 0.0f, distance);
        Body().m_fAngleY = a + 3.14f;
    }
    MODEL_OBJECT& Body() { return m_enemy.m_part.m_body; }

    // A reference into the global field, so the enemy's states read this player.
    CHARA& m_player = g_field.m_player;
    CHARA m_enemy;
};

TEST_F(StateEnemyTest, AppearsFadingInThenIdlesThenChases) {
    Body().m_fAlpha = 0.0f;
    m_enemy.SetState(CHARA_STATE_APPEAR);
    for (int frame = 1; frame <= 65; ++frame) {
        Frame();
        // One more emitter for each frame spent appearing.
        EXPECT_EQ(CountNodes(EMITTER::m_head.m_pNext), frame);
        // Alpha holds at 0 through frame 50, is still below 1 at frame 59 and reaches 1 by frame
        // 60.
        if (frame <= 50) {
            EXPECT_EQ(Body().m_fAlpha, 0.0f) << frame;
        }
        if (frame == 59) {
            EXPECT_LT(Body().m_fAlpha, 1.0f);
        }
        if (frame >= 60) {
            EXPECT_GE(Body().m_fAlpha, 1.0f) << frame;
        }
        // Appearing lasts 64 frames and gives way to idle on frame 65.
        EXPECT_EQ(m_enemy.m_part.m_nState, frame < 65 ? CHARA_STATE_APPEAR : CHARA_STATE_IDLE) << frame;
    }
    EXPECT_EQ(m_enemy.m_part.m_nStateFrames, 0);
    // Idle lasts 33 frames before the chase begins, still playing the stand motion.
    EXPECT_EQ(FramesInState(), 33);
    EXPECT_EQ(m_enemy.m_part.m_nState, CHARA_STATE_CHASE);
    EXPECT_EQ(m_enemy.m_part.m_motion.GetMotion(), CHARA_MOTION_STAND);
}

// The chase's choices come from the runtime's generator: seeded here, each case's outcome is
// read off the same numbers the chase draws.
TEST_F(StateEnemyTest, ChaseLeapsBackOrAttacksOnlyNearThePlayer) {
    struct Case {
        float distance;  // before the chase's own step of 32 toward the player
        bool playerAttacks;
        bool airborne;
    } cases[] = {
        {700.0f, true, false}, {540.0f, true, false},  {520.0f, false, false}, {520.0f, true, false},
        {431.0f, false, false}, {420.0f, false, false}, {420.0f, true, false}, {420.0f, false, true},
    };
    // After the step of 32, 540 and 520 become 508 and 488, either side of 500; 431 and 420 become
    // 399 and 388, below 400. 700 stays far off, and the airborne case carries a fall of 3.
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            ResetAll();
            m_player.m_part.m_motion.Set(c.playerAttacks ? CHARA_MOTION_ATTACK : CHARA_MOTION_STAND);
            m_enemy.SetState(CHARA_STATE_CHASE);
            m_enemy.m_part.m_nStateFrames = 5;
            PlaceFacingPlayer(c.distance);
            Body().m_fFall = c.airborne ? 3.0f : 0.0f;
            float d = c.distance - 32.0f;

            // Draws the numbers in the chase's order. The leap-back roll is made only within 500
            // while the player attacks, and 6 of 8 values leap back. Within 400, a roll of 9 to 14
            // out of 15 leaps back unless airborne, then 7 to 9 out of 10 attacks and overrides
            // it. The expectation holds only if the chase skips the same draws.
            win32_srand(seed);
            int expected = CHARA_STATE_CHASE;
            if (d < 500.0f && c.playerAttacks && win32_rand() % 8 >= 2) expected = CHARA_STATE_DASH;
            if (d < 400.0f) {
                if (win32_rand() % 15 >= 9 && !c.airborne) expected = CHARA_STATE_DASH;
                if (win32_rand() % 10 >= 7) expected = CHARA_STATE_ATTACK;
            }
            // Reseeding makes Think draw the same numbers just used.
            win32_srand(seed);
            m_enemy.Think();

            EXPECT_EQ(m_enemy.m_part.m_nState, expected) << c.distance << " seed " << seed;
            // Within 400 the counter is 0 whatever the state; beyond it the 5 set above is kept.
            EXPECT_EQ(m_enemy.m_part.m_nStateFrames, d < 400.0f ? 0 : 5) << c.distance;
            // The enemy moved 32 toward the player in every case, even when it then leaves the
            // chase.
            EXPECT_NEAR(Body().m_vPos.x, d, 1e-2f);
            EXPECT_EQ(m_enemy.m_part.m_motion.GetMotion(), CHARA_MOTION_RUN);
        }
    }
}

TEST_F(StateEnemyTest, ChaseTurnsBeforeItMoves) {
    PlaceFacingPlayer(300.0f);
    // Turned 1 radian off the player, the first Think only turns, so x stays 300 and the chase
    // goes on.
    Body().m_fAngleY += 1.0f;
    m_enemy.SetState(CHARA_STATE_CHASE);
    m_enemy.Think();
    EXPECT_EQ(Body().m_vPos.x, 300.0f);
    EXPECT_EQ(m_enemy.m_part.m_nState, CHARA_STATE_CHASE);
}

TEST_F(StateEnemyTest, AttackLastsUntilTheMotionEnds) {
    struct Case {
        bool loops;
        int framesInState;
    } cases[] = {{false, 10}, {true, 1000}};
    // The attack motion runs frames 20 to 29, so ten frames end it into idle; a looping one never
    // ends, and FramesInState stops at its limit of 1000.
    for (const Case& c : cases) {
        ResetAll();
        FillMotions(m_enemy.m_part.m_motion, c.loops);
        m_enemy.SetState(CHARA_STATE_ATTACK);
        EXPECT_EQ(FramesInState(), c.framesInState) << c.loops;
        EXPECT_EQ(m_enemy.m_part.m_nState, c.loops ? CHARA_STATE_ATTACK : CHARA_STATE_IDLE);
    }
}

TEST_F(StateEnemyTest, DashLeapsAwayFacingThePlayerForSixtyFiveFrames) {
    PlaceFacingPlayer(300.0f);
    m_enemy.SetState(CHARA_STATE_DASH);
    Frame();
    // After the first frame the leap speed is 62, and the enemy is 66 further out on +x, away from
    // the player.
    EXPECT_FLOAT_EQ(m_enemy.m_part.m_fKnockSpeed, 62.0f);
    EXPECT_NEAR(Body().m_vPos.x, 300.0f + 66.0f, 1e-2f);
    // The first frame plus the rest make 65 frames before idle.
    EXPECT_EQ(FramesInState() + 1, 65);
    EXPECT_EQ(m_enemy.m_part.m_nState, CHARA_STATE_IDLE);
    EXPECT_EQ(m_enemy.m_part.m_nStateFrames, 0);
    EXPECT_EQ(m_enemy.m_part.m_fKnockSpeed, 0.0f);
    // 66 + 64 + ... + 6 over 31 frames, then 4 a frame once the leap is spent.
    EXPECT_NEAR(Body().m_vPos.x, 300.0f + 1116.0f + 34 * 4.0f, 1.0f);
}

TEST_F(StateEnemyTest, EveryHitKnocksBackThirtyFramesThenDies) {
    m_enemy.m_part.m_fHitAngle = 0.0f;  // struck from +z: knocked toward -z
    m_enemy.SetState(CHARA_STATE_HIT);
    Frame();
    // After one frame the knock speed is 29 and z is about -33.
    EXPECT_FLOAT_EQ(m_enemy.m_part.m_fKnockSpeed, 29.0f);
    EXPECT_NEAR(Body().m_vPos.z, -33.0f, 1e-1f);
    EXPECT_EQ(m_enemy.m_part.m_motion.GetMotion(), CHARA_MOTION_HIT);
    // No emitters while the hit lasts; 16 appear when it turns to dying.
    EXPECT_EQ(CountNodes(EMITTER::m_head.m_pNext), 0);
    EXPECT_EQ(FramesInState() + 1, 30);
    EXPECT_EQ(m_enemy.m_part.m_nState, CHARA_STATE_DYING);
    EXPECT_EQ(m_enemy.m_part.m_nStateFrames, 0);
    EXPECT_EQ(CountNodes(EMITTER::m_head.m_pNext), 16);
    // Health is untouched, so the hit state itself deals no damage.
    EXPECT_EQ(m_enemy.m_part.m_fHealth, 100.0f);
}

// Knocking another character over costs the knocker 20 of its knock-back; below 0 the hit is over.
TEST_F(StateEnemyTest, KnockSpeedTakenAwayByAPushEndsTheHitAtOnce) {
    m_enemy.SetState(CHARA_STATE_HIT);
    Frame();
    // Taking 60 from 29 leaves -31, below 0, so the next frame ends the hit.
    m_enemy.m_part.m_fKnockSpeed -= 60.0f;
    EXPECT_EQ(FramesInState(), 1);
    EXPECT_EQ(m_enemy.m_part.m_nState, CHARA_STATE_DYING);
}

TEST_F(StateEnemyTest, DyingFadesBouncesAndCountsTheKillAtItsEnd) {
    g_nKillCount = 3;
    Body().m_fAlpha = 1.0f;
    m_enemy.SetState(CHARA_STATE_DYING);
    // Alpha stays at 1 for 80 frames and is near 0 by frame 90, and one emitter is added each
    // frame. The kill count goes from 3 to 4, and m_bAlive clears, only on frame 101.
    for (int frame = 1; frame <= 101; ++frame) {
        Frame();
        if (frame <= 80) {
            EXPECT_EQ(Body().m_fAlpha, 1.0f);
        }
        if (frame == 90) {
            EXPECT_NEAR(Body().m_fAlpha, 0.0f, 1e-4f);
        }
        EXPECT_EQ(g_nKillCount, frame <= 100 ? 3 : 4);
        EXPECT_EQ(m_enemy.m_part.m_bAlive, frame <= 100 ? 1 : 0);
        EXPECT_EQ(CountNodes(EMITTER::m_head.m_pNext), frame);
    }
    // Dying leaves exactly one orb.
    EXPECT_EQ(CountNodes(ORB::s_head.m_pNext), 1);
    // Restores the global kill count for other tests.
    g_nKillCount = 0;
}

TEST_F(StateEnemyTest, DyingBouncesHalfOfItsLastDrop) {
    struct Case {
        float drop;  // movement delta y of the last move
        bool grounded;
        float jump;
    } cases[] = {{-10.0f, true, 5.0f}, {-10.0f, false, 0.0f}, {4.0f, true, 0.0f}};
    // A drop of 10 landing on the ground bounces with a jump of 5 and no fall; an airborne body,
    // or one that rose by 4, keeps its fall of 2 and gets no jump.
    for (const Case& c : cases) {
        ResetAll();
        m_enemy.SetState(CHARA_STATE_DYING);
        Body().m_vMove = VECTOR(0.0f, c.drop, 0.0f);
        Body().m_bGround = c.grounded;
        Body().m_fFall = 2.0f;
        Body().m_fJump = 0.0f;
        m_enemy.Think();
        EXPECT_EQ(Body().m_fJump, c.jump) << c.drop << c.grounded;
        EXPECT_EQ(Body().m_fFall, c.jump > 0.0f ? 0.0f : 2.0f);
        // Frees the emitters dying added, before the next case.
        g_emitters.FreeAll();
    }
}

TEST_F(StateEnemyTest, EmptyStatesDoNothing) {
    // SetState zeroes the counter; Think in these states neither advances it, changes the state
    // nor moves the body.
    for (int state : {4, 5, 12}) {
        m_enemy.SetState(state);
        VECTOR before = Body().m_vPos;
        m_enemy.Think();
        EXPECT_EQ(m_enemy.m_part.m_nStateFrames, 0);
        EXPECT_EQ(m_enemy.m_part.m_nState, state);
        EXPECT_EQ(Body().m_vPos.x, before.x);
    }
}

}  // namespace
