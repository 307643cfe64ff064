/*
 * Two kinds of particle-emitting movers, each kept in a sentinel-headed list with a tail pointer
 * and stepped once per UpdateAll call. An ORB flies from a source model's position toward a weapon
 * bone on its target along a Hermite curve, emitting a glow each step. On arrival it clears the
 * energy frames, adds 20 energy through g_orbPlayer, starts a SPARK_TRAIL on the target and throws
 * 32 sparks. A SPARK_TRAIL runs the same curve from one bone to another, emits sparks every period
 * steps, and ends on its sixth arrival. Bone positions are re-read each step and lent to MOTION
 * for that step only.
 */
#include "effects/orb.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/geometry.h"
#include "core/random.h"
#include "effects/effect_particle.h"
#include "graphics/model_object.h"
#include "platform/d3dx8/math.h"

ORB g_orbs;
// With all four pointers null, bones read as -1 and energy is left alone.
ORB_PLAYER g_orbPlayer = {nullptr, nullptr, nullptr, nullptr};

ORB ORB::s_head;
ORB* ORB::s_pTail = &ORB::s_head;

SPARK_TRAIL SPARK_TRAIL::s_head;
SPARK_TRAIL* SPARK_TRAIL::s_pTail = &SPARK_TRAIL::s_head;
SPARK_TRAIL g_sparkTrails;

namespace {

// ORB_STEP reaches t = 1 after 50 steps; arrival means a distance under ORB_ARRIVE.
constexpr float ORB_ARRIVE = 16.0f;
constexpr float ORB_STEP = 0.02f;
constexpr float ORB_ENERGY = 20.0f;
constexpr float TRAIL_ARRIVE = 64.0f;
// At 0.8 the curve is evaluated at t = 0.8 and 1.6, then Step restarts from the point reached.
constexpr float TRAIL_STEP = 0.8f;

// A null pointer gives bone -1, which BoneWorldPosition turns into the model's own position.
int WeaponBoneA() { return g_orbPlayer.m_pWeaponBoneA ? *g_orbPlayer.m_pWeaponBoneA : -1; }
int WeaponBoneB() { return g_orbPlayer.m_pWeaponBoneB ? *g_orbPlayer.m_pWeaponBoneB : -1; }

void Emit(VECTOR position, VECTOR velocity) { EmitEffect(0, position, velocity, 0.0f, 0.0f); }

// One frame of one orb; false once it has arrived.
bool StepOrb(ORB* orb) {
    VECTOR target = BoneWorldPosition(orb->m_pTarget, WeaponBoneB());
    orb->m_motion.SetTarget(&target);
    // The glow is emitted at the position left by the previous step, before this step moves it.
    const VECTOR p = orb->m_motion.GetPosition();

    ResetEffectParams();
    SetEffectAnimation(8, 2.0f);
    SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .nFade = 15, .fGravity = EFFECT_GRAVITY,
                     .pRect = EFFECT_RECT_GLOW});
    Emit(p, VECTOR());

    const bool arrived = orb->m_motion.Step(ORB_ARRIVE, ORB_STEP);
    orb->m_motion.SetTarget(nullptr);  // target lives for this step only
    if (!arrived) return true;

    // The gauge code caps the energy at 100 on its next frame.
    if (g_orbPlayer.m_pEnergyFrames) *g_orbPlayer.m_pEnergyFrames = 0;
    if (g_orbPlayer.m_pEnergy) *g_orbPlayer.m_pEnergy += ORB_ENERGY;
    // Period 1 makes the trail emit every step; SPARK_TRAIL::Add ignores the last argument.
    g_sparkTrails.Add(orb->m_pTarget, WeaponBoneA(), WeaponBoneB(), 1, 4.0f);
    for (int i = 0; i < 32; ++i) {
        ResetEffectParams();
        const float drift = static_cast<float>(RandomInt(-4, 4));
        SetEffectParams({.nRed = 128, .nGreen = 128, .nBlue = 255, .nAlpha = 255, .nFade = 15,
                         .fGravity = EFFECT_GRAVITY, .fDrift = drift, .pRect = EFFECT_RECT_SPARK});
        const float vx = static_cast<float>(RandomInt(-16, 16));
        const float vy = static_cast<float>(RandomInt(-16, 16));
        const float vz = static_cast<float>(RandomInt(-16, 16));
        Emit(p, VECTOR(vx, vy, vz));
    }
    return false;
}

// One frame of one trail; false after its sixth arrival.
bool StepTrail(SPARK_TRAIL* trail) {
    const VECTOR a = BoneWorldPosition(trail->m_pModel, trail->m_nBoneA);
    VECTOR b = BoneWorldPosition(trail->m_pModel, trail->m_nBoneB);
    // Only the first step sets the start, at bone A; later restarts begin from the reached point
    // inside MOTION::Step.
    if (trail->m_nFrames == 0) trail->m_motion.Init(a, &b);
    trail->m_motion.SetTarget(&b);

    // With period 3, steps 0, 3, 6 and so on emit. All ten sparks share one position, since
    // nothing moves the motion inside the loop.
    if (trail->m_nFrames % trail->m_nPeriod == 0) {
        for (int i = 0; i < 10; ++i) {
            const VECTOR p = trail->m_motion.GetPosition();
            ResetEffectParams();
            const float drift = static_cast<float>(RandomInt(-1, 1));
            SetEffectParams({.nRed = 255, .nGreen = 128, .nBlue = 128, .nAlpha = 255, .nFade = 20,
                             .fGravity = EFFECT_GRAVITY, .fDrift = drift, .pRect = EFFECT_RECT_SPARK});
            const float vx = static_cast<float>(RandomInt(-4, 4));
            const float vy = static_cast<float>(RandomInt(-4, 4));
            const float vz = static_cast<float>(RandomInt(-4, 4));
            Emit(p, VECTOR(vx, vy, vz));
        }
    }
    trail->m_nFrames += 1;
    // Each step that ends within 64 of bone B counts, so one approach can count over several
    // steps.
    if (trail->m_motion.Step(TRAIL_ARRIVE, TRAIL_STEP)) trail->m_nArrivals += 1;
    trail->m_motion.SetTarget(nullptr);

    // After the first arrival, every step adds one burst at bone B's current position.
    if (trail->m_nArrivals > 0) {
        const VECTOR c = BoneWorldPosition(trail->m_pModel, trail->m_nBoneB);
        ResetEffectParams();
        const int fade = RandomInt(5, 20);
        const float drift = static_cast<float>(RandomInt(-1, 1));
        SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 128, .nAlpha = 255, .nFade = fade,
                         .fGravity = EFFECT_GRAVITY, .fDrift = drift, .pRect = EFFECT_RECT_BURST});
        const float vx = RandomFloat(-8.0f, 8.0f);
        const float vy = RandomFloat(-8.0f, 8.0f);
        const float vz = RandomFloat(-8.0f, 8.0f);
        Emit(c, VECTOR(vx, vy, vz));
    }
    // Arrivals 1 to 5 keep the trail; the step that counts the sixth returns false and the trail
    // is unlinked.
    return trail->m_nArrivals <= 5;
}

}  // namespace

// Null gives the zero vector; a valid bone gives the captured matrix applied to the origin, that
// is, the bone's translation.
VECTOR BoneWorldPosition(const MODEL_OBJECT* body, int bone) {
    if (!body) return VECTOR();
    // A bone index from a table must not read past the captured matrices.
    if (bone < 0 || bone >= MODEL_OBJECT_CAPTURES) return body->m_vPos;
    return body->m_matCaptured[bone].TransformPoint(VECTOR(0.0f, 0.0f, 0.0f));
}

MOTION::MOTION() : m_pTarget(nullptr), m_fT(0.0f) {}

bool MOTION::Init(VECTOR start, VECTOR* target) {
    m_vStart = start;
    m_vPos = start;
    m_pTarget = target;
    m_fT = 0.0f;
    return true;
}

void MOTION::SetTarget(VECTOR* target) { m_pTarget = target; }

VECTOR MOTION::GetPosition() { return m_vPos; }

bool MOTION::Step(float arrive, float dt) {
    // Without a target the motion neither moves nor arrives.
    if (!m_pTarget) return false;
    // Past t = 1 the curve restarts: the reached point becomes the new start and t returns to 0
    // before dt is added.
    if (m_fT > 1.0f) Init(m_vPos, m_pTarget);
    m_fT += dt;
    // Tangents p1 - p2 and p2 - p1: the point backs away first, then reaches p2 at t = 1.
    const D3DXVECTOR3 p1(m_vStart.x, m_vStart.y, m_vStart.z);
    const D3DXVECTOR3 p2(m_pTarget->x, m_pTarget->y, m_pTarget->z);
    const D3DXVECTOR3 t1 = p1 - p2;
    const D3DXVECTOR3 t2 = p2 - p1;
    D3DXVECTOR3 out;
    D3DXVec3Hermite(&out, &p1, &t1, &p2, &t2, m_fT);
    m_vPos = VECTOR(out.x, out.y, out.z);
    return Distance3D(*m_pTarget, m_vPos) < arrive;
}

bool ORB::Add(int, MODEL_OBJECT* source, MODEL_OBJECT* target) {
    if (!source || !target) return false;
    auto* node = new (std::nothrow) ORB();
    if (!node) return false;
    node->m_pTarget = target;
    VECTOR bone = BoneWorldPosition(target, WeaponBoneB());
    // Init needs a target, but the bone is a local, so the pointer is cleared at once; StepOrb
    // re-reads the bone each step.
    node->m_motion.Init(source->m_vPos, &bone);
    node->m_motion.SetTarget(nullptr);  // each step aims at the bone anew
    node->m_pNext = nullptr;
    s_pTail->m_pNext = node;
    s_pTail = node;
    return true;
}

// previous advances only past survivors; after an unlink it stays, so the following node is still
// stepped in this pass.
void ORB::UpdateAll() {
    ORB* previous = &s_head;
    while (previous->m_pNext) {
        ORB* node = previous->m_pNext;
        if (StepOrb(node)) {
            previous = node;
            continue;
        }
        // The tail is moved here because Unlink does not move it; otherwise the next Add would
        // link onto a deleted node.
        if (s_pTail == node) s_pTail = previous;
        Unlink(previous, node);
    }
}

bool ORB::Create() { return true; }

void ORB::Delete() { FreeAll(); }

void ORB::Unlink(ORB* previous, ORB* node) {
    if (!previous || !node) return;
    previous->m_pNext = node->m_pNext;
    delete node;
}

// next is read before delete; the tail returns to the sentinel for the next Add.
void ORB::FreeAll() {
    ORB* node = s_head.m_pNext;
    while (node) {
        ORB* next = node->m_pNext;
        delete node;
        node = next;
    }
    s_pTail = &s_head;
    s_head.m_pNext = nullptr;
}

// A null model returns false and adds no node; the last argument is ignored.
bool SPARK_TRAIL::Add(MODEL_OBJECT* model, int boneA, int boneB, int period, float) {
    if (!model) return false;
    auto* node = new (std::nothrow) SPARK_TRAIL();
    if (!node) return false;
    node->m_pModel = model;
    node->m_nBoneA = boneA;
    node->m_nBoneB = boneB;
    node->m_nPeriod = period < 1 ? 1 : period;  // the frame test divides by it
    node->m_nArrivals = 0;
    node->m_nFrames = 0;
    node->m_pNext = nullptr;
    s_pTail->m_pNext = node;
    s_pTail = node;
    return true;
}

void SPARK_TRAIL::UpdateAll() {
    SPARK_TRAIL* previous = &s_head;
    while (previous->m_pNext) {
        SPARK_TRAIL* node = previous->m_pNext;
        if (StepTrail(node)) {
            previous = node;
            continue;
        }
        if (s_pTail == node) s_pTail = previous;
        Unlink(previous, node);
    }
}

void SPARK_TRAIL::Unlink(SPARK_TRAIL* previous, SPARK_TRAIL* node) {
    if (!previous || !node) return;
    previous->m_pNext = node->m_pNext;
    delete node;
}

void SPARK_TRAIL::FreeAll() {
    SPARK_TRAIL* node = s_head.m_pNext;
    while (node) {
        SPARK_TRAIL* next = node->m_pNext;
        delete node;
        node = next;
    }
    s_pTail = &s_head;
    s_head.m_pNext = nullptr;
}
