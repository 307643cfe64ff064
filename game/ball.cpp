/*
 * Keeps the live balls as a singly linked list hung from g_ballHead, with a private tail pointer
 * so Spawn can append without walking the list. UpdateAll moves each ball by its jump, fall, slope
 * push and drift, then hands the result to UpdateMovement. CollideAll pushes each ball through the
 * field's cell set and unlinks those that have lived out BALL_LIFETIME. DrawAll draws every ball
 * with the one shared mesh, so Load must come before it. Unlink and FreeAll keep the tail pointing
 * at the last live node, or at the head when the list is empty.
 */
#include "game/ball.h"

#include <cstdlib>
#include <new>

#include "core/random.h"
#include "game/cell_set.h"
#include "game/field.h"

BALL g_ballHead;
BALL g_balls;
MESH g_ballMesh;

namespace {

// On an empty list the tail is the head itself, so the first Spawn links straight from g_ballHead.
BALL* s_pBallTail = &g_ballHead;

constexpr float BALL_SCALE = 100.0f;
constexpr float BALL_GRAVITY = 0.98f;
// Gravity adds 0.98 a frame until the fall reaches this; 0.98 times 128 is 125.44, so the cap
// comes after about 128 frames.
constexpr float BALL_MAX_FALL = 125.44f;
// A landing gives back the fall of the last frame, divided by this.
constexpr float BALL_BOUNCE_DAMPING = 1.5f;
constexpr float BALL_SLOPE_DRIFT = 5.0f;

}  // namespace

void BALL::Load() { g_ballMesh.Load("x\\object\\ball.x", MESH_VERTEX_FVF); }

void BALL::Release() { g_ballMesh.Release(); }

bool BALL::Spawn(VECTOR position, VECTOR drift) {
    BALL* ball = new (std::nothrow) BALL();
    if (!ball) return false;
    // The body's wall probe keeps the zero length the balls have always had.
    ball->m_body.m_fRadius = 0.0f;
    ball->m_vDrift = drift;
    ball->m_body.m_vPos = position;
    // The upward push starts at 60 to 100 and loses 1 each frame in UpdateAll.
    ball->m_body.m_fJump = float(RandomInt(60, 100));
    ball->m_nAge = 0;
    s_pBallTail->m_pNext = ball;
    s_pBallTail = ball;
    return true;
}

bool BALL::UpdateAll() {
    for (BALL* ball = g_ballHead.m_pNext; ball; ball = ball->m_pNext) {
        MODEL_OBJECT& body = ball->m_body;
        if (body.m_bGround) {
            // A falling ball's last move is negative in y, so it gives a positive bounce; a move
            // of -30 gives a jump of 20 and clears the fall.
            const float bounce = -body.m_vMove.y / BALL_BOUNCE_DAMPING;
            if (bounce > 0.0f) {
                body.m_fFall = 0.0f;
                body.m_fJump = bounce;
            }
        }
        body.m_vPos.z += BALL_SLOPE_DRIFT * body.m_vGroundNormal.z;
        body.m_vPos.x += BALL_SLOPE_DRIFT * body.m_vGroundNormal.x;
        if (body.m_fFall < BALL_MAX_FALL) body.m_fFall += BALL_GRAVITY;
        if (body.m_fJump > 0.0f) body.m_fJump -= 1.0f;
        body.m_vPos.y += body.m_fJump;
        body.m_vPos.y -= body.m_fFall;
        body.m_vPos.x += ball->m_vDrift.x;
        body.m_vPos.z += ball->m_vDrift.z;
        body.UpdateMovement();
    }
    return true;
}

bool BALL::CollideAll() {
    BALL* previous = &g_ballHead;
    // previous stays on the last kept ball, so an unlinked ball needs no back pointer and its
    // successor is visited next.
    while (BALL* ball = previous->m_pNext) {
        g_field.m_cellSet.Collide(&ball->m_body);
        if (++ball->m_nAge >= BALL_LIFETIME) {
            Unlink(previous, ball);
            continue;
        }
        previous = ball;
    }
    return true;
}

bool BALL::DrawAll() {
    for (BALL* ball = g_ballHead.m_pNext; ball; ball = ball->m_pNext) {
        // The scale is set just before drawing because GetWorldMatrix reads it.
        ball->m_body.m_fScale = BALL_SCALE;
        g_ballMesh.DrawWithShader(ball->m_body.GetWorldMatrix(), 0);
    }
    return true;
}

void BALL::Unlink(BALL* previous, BALL* ball) {
    // The tail never points at a freed ball.
    if (ball == s_pBallTail) s_pBallTail = previous;
    previous->m_pNext = ball->m_pNext;
    delete ball;
}

void BALL::FreeAll() {
    BALL* ball = g_ballHead.m_pNext;
    while (ball) {
        BALL* next = ball->m_pNext;
        delete ball;
        ball = next;
    }
    g_ballHead.m_pNext = nullptr;
    // The tail is reset with the head, so the next Spawn appends to an empty list.
    s_pBallTail = &g_ballHead;
}
