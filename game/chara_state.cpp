#include "game/chara_state.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/geometry.h"
#include "core/handler_table.h"
#include "core/key_pad.h"
#include "core/random.h"
#include "core/se_bank.h"
#include "effects/effect_particle.h"
#include "effects/emitter.h"
#include "effects/orb.h"
#include "effects/particle.h"
#include "game/chara_list.h"
#include "game/field.h"
#include "game/transition.h"
#include "graphics/camera.h"
#include "platform/win32/win32.h"
#include "platform/win32/crt.h"

namespace {

// One row a state, in the states' order; HandlerTable holds each row to its state's number.
constexpr HANDLER_ROW<CHARA_STATE_HANDLER> CHARA_STATE_ROWS[] = {
    {CHARA_STATE_PLAYER, &CHARA::StatePlayer},
    {CHARA_STATE_IDLE, &CHARA::StateIdle},
    {CHARA_STATE_HIT, &CHARA::StateHit},
    {CHARA_STATE_DYING, &CHARA::StateDying},
    {CHARA_STATE_EMPTY_4, &CHARA::StateEmpty},
    {CHARA_STATE_EMPTY_5, &CHARA::StateEmpty},
    {CHARA_STATE_ATTACK, &CHARA::StateAttack},
    {CHARA_STATE_CHASE, &CHARA::StateChase},
    {CHARA_STATE_APPEAR, &CHARA::StateAppear},
    {CHARA_STATE_DASH, &CHARA::StateDash},
    {CHARA_STATE_SPIN, &CHARA::StateSpin},
    {CHARA_STATE_SPARK, &CHARA::StateSpark},
    {CHARA_STATE_EMPTY_12, &CHARA::StateEmpty},
};
static_assert(std::size(CHARA_STATE_ROWS) == CHARA_STATE_COUNT, "every behaviour state has its row");

}  // namespace

const std::array<CHARA_STATE_HANDLER, CHARA_STATE_COUNT> g_pfnCharaState =
    HandlerTable<CHARA_STATE_COUNT>(CHARA_STATE_ROWS);

unsigned char g_bJumpLatch;
unsigned char g_bAttackLatch;
float g_fMoveSin;
float g_fMoveCos;
float g_fMoveHeading;
float g_fCameraSpin;
int g_nCameraSpinFrames;
VECTOR g_vSpinRise;
float g_fSpinRadius;
float g_fSpinSwing;

namespace {

// A random offset of up to 64 each way, drawn x first.
VECTOR ScatterAround(VECTOR centre) {
    float x = static_cast<float>(RandomInt(-64, 64));
    float y = static_cast<float>(RandomInt(-64, 64));
    float z = static_cast<float>(RandomInt(-64, 64));
    return VECTOR(centre.x + x, centre.y + y, centre.z + z);
}

// The direction from a body to the player's, as (sin a, cos a) runs in (x, z).
float AngleToPlayer(const MODEL_OBJECT& body) {
    const VECTOR& player = g_field.m_player.m_part.m_body.m_vPos;
    return AngleBetweenPoints(player.z, player.x, body.m_vPos.z, body.m_vPos.x);
}

void SetMotionUnless(MOTION_TABLE& motion, int number) {
    if (motion.GetMotion() != number) motion.Set(number);
}

// A fan of six falling particles around the heading, seen from above the head.
void AddGlideFan(const MODEL_OBJECT& body) {
    VECTOR from = body.m_vPos + VECTOR(0.0f, 280.0f, 0.0f);
    for (int j = 0; j < 6; ++j) {
        float a = body.m_fAngleY + static_cast<float>(20 * j - 60) * CHARA_STATE_DEGREE;
        float sx = static_cast<float>(RandomInt(0, 32));
        float dy = static_cast<float>(RandomInt(24, 48));
        float sz = static_cast<float>(RandomInt(0, 32));
        g_particles.Add(PARTICLE_LARGE, from, VECTOR(sx * std::sin(a), -dy, sz * std::cos(a)), 0.0f, VECTOR(), 0.0f,
                        255, 255, 255, 255, 20);
    }
}

struct WALK_DIRECTION {
    bool bRight, bLeft, bUp, bDown;
    float fDirection;  // added to the camera's yaw
    float fHeading;    // added to the camera's yaw
    bool bNegate;      // straight back: both factors of the yaw itself, negated
};

// Tested in this order; the first line whose arrows are all held wins.
const WALK_DIRECTION WALK_DIRECTIONS[] = {
    {true, false, false, true, -3.925f, 5.495f, false},  {false, true, false, true, -8.635f, 7.065f, false},
    {false, true, true, false, -0.785f, 8.635f, false},  {true, false, true, false, 0.785f, 3.925f, false},
    {false, false, false, true, 0.0f, 6.28f, true},      {false, false, true, false, 0.0f, 3.14f, false},
    {true, false, false, false, 1.57f, 4.71f, false},    {false, true, false, false, -1.57f, 7.85f, false},
};

// Sets the walking direction from the arrows; false with none held.
bool ReadWalkDirection(float yaw) {
    bool right = g_keyPad.IsHeld(BUTTON_RIGHT);
    bool left = g_keyPad.IsHeld(BUTTON_LEFT);
    bool up = g_keyPad.IsHeld(BUTTON_UP);
    bool down = g_keyPad.IsHeld(BUTTON_DOWN);
    for (const WALK_DIRECTION& line : WALK_DIRECTIONS) {
        if ((line.bRight && !right) || (line.bLeft && !left) || (line.bUp && !up) || (line.bDown && !down)) continue;
        float d = yaw + line.fDirection;
        g_fMoveSin = line.bNegate ? -std::sin(d) : std::sin(d);
        g_fMoveCos = line.bNegate ? -std::cos(d) : std::cos(d);
        g_fMoveHeading = yaw + line.fHeading;
        return true;
    }
    return false;
}

// Numpad 4 and 6 speed the camera's turn up; let go, it slows to a stop.
void SpinCamera(MODEL_OBJECT* camera) {
    if (g_fCameraSpin != 0.0f) camera->m_fAngleY += g_fCameraSpin;
    if (IsKeyHeld(VK_NUMPAD4)) {
        // Only the other direction is limited: a held key keeps speeding up.
        if (g_fCameraSpin < 0.06f) g_fCameraSpin -= g_nCameraSpinFrames == 0 ? 0.02f : 0.0006f;
        g_nCameraSpinFrames += 1;
    } else if (IsKeyHeld(VK_NUMPAD6)) {
        if (g_fCameraSpin > -0.06f) g_fCameraSpin += g_nCameraSpinFrames == 0 ? 0.02f : 0.0006f;
        g_nCameraSpinFrames += 1;
    } else {
        for (int i = 0; i < 50; ++i) {
            if (g_fCameraSpin > 0.0f)
                g_fCameraSpin -= 0.0001f;
            else if (g_fCameraSpin < 0.0f)
                g_fCameraSpin += 0.0001f;
        }
        g_nCameraSpinFrames = 0;
    }
}

}  // namespace

bool CHARA::StatePlayer() {
    MODEL_OBJECT& body = m_part.m_body;

    // Back in control, no special is running any more.
    if (m_part.m_bSpecial) EndSpecial();

    if (m_part.m_fHealth <= 0.0f) {
        if (!g_bStageEnd) {
            g_seBank.Play(SE_DEATH);
            g_bStageEnd = 1;
            g_transition.Start(TRANSITION_FADE_OUT);
        }
        return false;
    }
    if (body.m_vPos.y < -10000.0f) {
        m_part.m_fHealth = 0.0f;
        return false;
    }

    bool jumpKey = IsKeyHeld(CHARA_KEY_JUMP);
    if (!jumpKey) g_bJumpLatch = 0;
    if (jumpKey && !g_bJumpLatch && body.m_fFall == 0.0f) {
        body.m_fJump = 80.0f;
        g_seBank.Play(SE_JUMP);
        g_bJumpLatch = 1;
    } else if (!g_bJumpLatch && body.m_fFall > 0.0f && jumpKey) {
        AddGlideFan(body);
        AddGlideFan(body);
        if (body.m_fFall > 10.0f) body.m_fFall -= 5.0f;
    }

    MODEL_OBJECT* camera = GetCamera();
    bool walking = ReadWalkDirection(camera->m_fAngleY);
    if (walking) body.m_fAngleY = g_fMoveHeading;

    float baseSpeed;
    if (walking) {
        if (body.m_fRunSpeed < 20.0f) body.m_fRunSpeed += 0.2f;
        if (m_part.m_motion.IsHitActive() != 1 && m_part.m_motion.GetMotion() != CHARA_MOTION_RUN)
            m_part.m_motion.Set(CHARA_MOTION_RUN);
        baseSpeed = 20.0f;
    } else {
        if (body.m_fRunSpeed > 0.0f)
            body.m_fRunSpeed -= 0.4f;
        else
            body.m_fRunSpeed = 0.0f;
        if (m_part.m_motion.IsHitActive() != 1 && m_part.m_motion.GetMotion() != CHARA_MOTION_STAND)
            m_part.m_motion.Set(CHARA_MOTION_STAND);
        baseSpeed = 0.0f;
    }

    bool attackKey = IsKeyHeld(CHARA_KEY_ATTACK);
    if (!attackKey) g_bAttackLatch = 0;
    if (attackKey && !g_bAttackLatch) {
        g_bAttackLatch = 1;
        g_seBank.Play(SE_ATTACK);
        m_part.m_combo.Step(m_part.m_motion);
    }

    // The run speed counts twice: once in the speed, once more in the step.
    float speed = baseSpeed + body.m_fRunSpeed;
    if (speed > 0.0f) {
        body.m_vPos.z += (speed + body.m_fRunSpeed) * g_fMoveCos;
        body.m_vPos.x += (speed + body.m_fRunSpeed) * g_fMoveSin;
    }

    SpinCamera(camera);
    // The chase camera's eye then sits behind the player.
    camera->m_fAngleX = 4.71f;

    if (IsKeyHeld(CHARA_KEY_LIFT)) body.m_vPos.y = 1000.0f;
    if (IsKeyHeld(CHARA_KEY_SPIN)) {
        m_part.m_fEnergy -= CHARA_SPIN_ENERGY;
        m_part.m_nState = CHARA_STATE_SPIN;
    }
    if (IsKeyHeld(CHARA_KEY_SPARK) && m_part.m_fEnergy > CHARA_SPARK_ENERGY) {
        m_part.m_fEnergy -= CHARA_SPARK_ENERGY;
        m_part.m_nState = CHARA_STATE_SPARK;
    }
    return true;
}

void CHARA::EndSpecial() {
    m_part.m_bSpecial = 0;
    g_vSpinRise = VECTOR();
    g_fSpinRadius = 0.0f;
    g_fSpinSwing = 0.0f;
}

// An enemy stands until its count passes this, then chases.
constexpr int IDLE_FRAMES = 32;

bool CHARA::StateIdle() {
    SetMotionUnless(m_part.m_motion, CHARA_MOTION_STAND);
    m_part.m_nStateFrames += 1;
    if (m_part.m_nStateFrames > IDLE_FRAMES) {
        m_part.m_nStateFrames = 0;
        m_part.m_nState = CHARA_STATE_CHASE;
    }
    return true;
}

bool CHARA::StateHit() {
    MODEL_OBJECT& body = m_part.m_body;
    bool enemy = m_part.m_nId != 0;

    SetMotionUnless(m_part.m_motion, CHARA_MOTION_HIT);
    if (m_part.m_nStateFrames == 0) {
        if (enemy) {
            m_part.m_fKnockSpeed += 30.0f;
            body.m_fJump += 20.0f;
        } else {
            body.m_fRunSpeed = 0.0f;
            m_part.m_fKnockSpeed += 20.0f;
            body.m_fJump += 16.0f;
        }
    }
    if (m_part.m_fKnockSpeed > 0.0f) m_part.m_fKnockSpeed -= 1.0f;
    if (m_part.m_fKnockSpeed < 0.0f) m_part.m_fKnockSpeed += 1.0f;

    // Away from where the weapon struck.
    float away = m_part.m_fHitAngle + 3.14f;
    float step = 4.0f + m_part.m_fKnockSpeed;
    body.m_vPos.x += step * std::sin(away);
    body.m_vPos.z += step * std::cos(away);

    m_part.m_nStateFrames += 1;
    if (m_part.m_fKnockSpeed <= 0.0f && body.m_fJump >= 0.0f) {
        m_part.m_nStateFrames = 0;
        if (enemy) {
            // An enemy's hit always ends in dying: its health is counted down, but no enemy state reads it.
            for (int i = 0; i < 16; ++i) g_emitters.Add(EMITTER_PUFF, ScatterAround(body.m_vPos), VECTOR());
            m_part.m_nState = CHARA_STATE_DYING;
        } else {
            m_part.m_nState = CHARA_STATE_PLAYER;
        }
    }
    return true;
}

// The body fades once its count passes the first, and is gone once it passes the second.
constexpr int DYING_FADE_AFTER = 80;
constexpr int DYING_FRAMES = 100;

bool CHARA::StateDying() {
    MODEL_OBJECT& body = m_part.m_body;

    m_part.m_nStateFrames += 1;
    g_emitters.Add(EMITTER_PUFF, ScatterAround(body.m_vPos), VECTOR());

    // Bounces back up by half of what it came down in its last move.
    if (body.m_bGround) {
        float bounce = -body.m_vMove.y / 2.0f;
        if (bounce > 0.0f) {
            body.m_fFall = 0.0f;
            body.m_fJump = bounce;
        }
    }
    if (m_part.m_nStateFrames > DYING_FADE_AFTER && body.m_fAlpha > 0.0f) body.m_fAlpha -= 0.1f;
    if (m_part.m_nStateFrames > DYING_FRAMES) {
        // The list removes the enemy in this frame's collision phase, so this comes once.
        g_orbs.Add(0, &body, &g_field.m_player.m_part.m_body);
        m_part.m_bAlive = 0;
        g_nKillCount += 1;
    }
    return true;
}

bool CHARA::StateEmpty() { return true; }

bool CHARA::StateAttack() {
    if (m_part.m_nStateFrames == 0 && m_part.m_motion.GetMotion() != CHARA_MOTION_ATTACK)
        m_part.m_motion.Set(CHARA_MOTION_ATTACK);
    m_part.m_nStateFrames += 1;
    if (m_part.m_motion.AtEnd()) {
        m_part.m_nStateFrames = 0;
        m_part.m_nState = CHARA_STATE_IDLE;
    }
    return true;
}

// Within the first distance of the player a swing seen coming may send it leaping back; within the
// second it may leap back or attack.
constexpr float CHASE_DODGE_RANGE = 500.0f;
constexpr float CHASE_STRIKE_RANGE = 400.0f;

bool CHARA::StateChase() {
    MODEL_OBJECT& body = m_part.m_body;
    CHARA& player = g_field.m_player;

    float a = AngleToPlayer(body);
    float target = a + 3.14f;
    SetMotionUnless(m_part.m_motion, CHARA_MOTION_RUN);

    if (TurnAngleToward(&body.m_fAngleY, &target, 0.08f)) {
        body.m_vPos.x += 32.0f * std::sin(a);
        body.m_vPos.z += 32.0f * std::cos(a);
        const VECTOR& p = player.m_part.m_body.m_vPos;
        float d = Distance2D(p.x, p.z, body.m_vPos.x, body.m_vPos.z);
        // Leaps back from a swing it sees coming.
        if (d < CHASE_DODGE_RANGE && player.m_part.m_motion.GetMotion() == CHARA_MOTION_ATTACK &&
            win32_rand() % 8 >= 2)
            m_part.m_nState = CHARA_STATE_DASH;
        if (d < CHASE_STRIKE_RANGE) {
            m_part.m_nStateFrames = 0;
            if (win32_rand() % 15 >= 9 && body.m_fFall == 0.0f) m_part.m_nState = CHARA_STATE_DASH;
            if (win32_rand() % 10 >= 7) m_part.m_nState = CHARA_STATE_ATTACK;
        }
    }
    if (win32_rand() % 100 == 0 && body.m_fFall == 0.0f) body.m_fJump = 64.0f;
    return true;
}

// The body fades in once its count passes the first, and the enemy idles once it passes the second.
constexpr int APPEAR_FADE_AFTER = 50;
constexpr int APPEAR_FRAMES = 64;

bool CHARA::StateAppear() {
    MODEL_OBJECT& body = m_part.m_body;

    float x = static_cast<float>(RandomInt(-64, 64));
    float z = static_cast<float>(RandomInt(-64, 64));
    g_emitters.Add(EMITTER_PUFF, body.m_vPos + VECTOR(x, 64.0f, z), VECTOR());

    m_part.m_nStateFrames += 1;
    if (m_part.m_nStateFrames > APPEAR_FADE_AFTER && body.m_fAlpha < 1.0f) body.m_fAlpha += 0.1f;
    if (m_part.m_nStateFrames > APPEAR_FRAMES) {
        m_part.m_nStateFrames = 0;
        m_part.m_nState = CHARA_STATE_IDLE;
    }
    return true;
}

// The leap back ends, and the enemy idles, once its count passes this.
constexpr int DASH_FRAMES = 64;

bool CHARA::StateDash() {
    MODEL_OBJECT& body = m_part.m_body;

    if (m_part.m_nStateFrames == 0) m_part.m_fKnockSpeed = 64.0f;
    if (m_part.m_fKnockSpeed > 0.0f) m_part.m_fKnockSpeed -= 2.0f;
    m_part.m_nStateFrames += 1;

    float a = AngleToPlayer(body);
    float target = a + 3.14f;
    SetMotionUnless(m_part.m_motion, CHARA_MOTION_RUN);
    // Faces the player and backs away.
    if (TurnAngleToward(&body.m_fAngleY, &target, 0.8f)) {
        float step = m_part.m_fKnockSpeed + 4.0f;
        body.m_vPos.x -= step * std::sin(a);
        body.m_vPos.z -= step * std::cos(a);
    }
    if (m_part.m_nStateFrames > DASH_FRAMES) {
        m_part.m_nStateFrames = 0;
        m_part.m_nState = CHARA_STATE_IDLE;
    }
    return true;
}

// The spin knocks enemies and swings the camera for its first frames, swings it back once its count
// passes the second length, and hands control back once it passes the third.
constexpr int SPIN_KNOCK_FRAMES = 64;
constexpr int SPIN_UNWIND_AFTER = 80;
constexpr int SPIN_FRAMES = 148;

bool CHARA::StateSpin() {
    MODEL_OBJECT& body = m_part.m_body;

    g_fSpinRadius += 15.0f;
    // Set anew every frame, so the attack stays on its first frames with its hit value.
    m_part.m_motion.Set(CHARA_MOTION_ATTACK);
    m_part.m_bSpecial = 1;
    g_vSpinRise.y += 20.0f;

    // A rising, widening spiral of red sparks around the weapon.
    float a = static_cast<float>(m_part.m_nStateFrames * 10) * CHARA_STATE_DEGREE;
    VECTOR p = GetBonePosition(m_part.m_nWeaponBoneA) +
               VECTOR(g_fSpinRadius * std::sin(a), g_vSpinRise.y, g_fSpinRadius * std::cos(a));
    for (int i = 0; i < 16; ++i) {
        ResetEffectParams();
        SetEffectParams({.nRed = 255, .nGreen = 128, .nBlue = 128, .nAlpha = 255, .nFade = 15,
                         .fGravity = EFFECT_GRAVITY, .fDrift = static_cast<float>(RandomInt(-1, 1)),
                         .pRect = EFFECT_RECT_SPARK});
        float vx = static_cast<float>(RandomInt(-32, 32));
        float vy = static_cast<float>(RandomInt(-32, 32));
        float vz = static_cast<float>(RandomInt(-32, 32));
        EmitEffect(0, p, VECTOR(vx, vy, vz), 0.0f, 0.0f);
    }

    m_part.m_nStateFrames += 1;
    MODEL_OBJECT* camera = GetCamera();
    if (m_part.m_nStateFrames < SPIN_KNOCK_FRAMES) {
        g_fSpinSwing += 1.0f;
        camera->m_fAngleY -= g_fSpinSwing / 10.0f * CHARA_STATE_DEGREE;
        g_field.m_enemies.AreaKnock(body.m_vPos, g_fSpinRadius * 5.0f, CHARA_STATE_HIT);
    } else if (g_fSpinSwing != 0.0f && m_part.m_nStateFrames > SPIN_UNWIND_AFTER) {
        g_fSpinSwing -= 1.0f;
        camera->m_fAngleY += g_fSpinSwing / 10.0f * CHARA_STATE_DEGREE;
    }

    if (m_part.m_nStateFrames > SPIN_FRAMES) {
        g_vSpinRise = VECTOR();
        g_fSpinRadius = 0.0f;
        m_part.m_nStateFrames = 0;
        m_part.m_nState = CHARA_STATE_PLAYER;
        m_part.m_motion.Set(CHARA_MOTION_STAND);
        m_part.m_bSpecial = 0;
        g_fSpinSwing = 0.0f;
        return true;
    }
    return false;
}

// A trail every few frames, the attack motion set anew for the first few, and control back once the
// count passes the length.
constexpr int SPARK_TRAIL_EVERY = 4;
constexpr int SPARK_SWING_FRAMES = 4;
constexpr int SPARK_FRAMES = 8;

bool CHARA::StateSpark() {
    // Bones 8 and 9 of the model, not the weapon bones.
    if (m_part.m_nStateFrames % SPARK_TRAIL_EVERY == 0) g_sparkTrails.Add(&m_part.m_body, 8, 9, 1, 4.0f);
    if (m_part.m_nStateFrames < SPARK_SWING_FRAMES) m_part.m_motion.Set(CHARA_MOTION_ATTACK);
    m_part.m_bSpecial = 1;
    m_part.m_nStateFrames += 1;
    if (m_part.m_nStateFrames > SPARK_FRAMES) {
        SetState(CHARA_STATE_PLAYER);
        m_part.m_bSpecial = 0;
        return true;
    }
    return false;
}
