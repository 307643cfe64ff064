/*
 * Runs particle spawners, some one-shot and some over several frames, kept in a list behind the
 * static sentinel m_head and appended at m_pTail by Add. Each UpdateAll call picks a node's
 * handler from EmitterHandlers by its type and runs it once. The handler spawns into g_particles,
 * or for RedSparks into the effect particles through the effect front end, and returns true when
 * the emitter is done. Burst, Puff, Drop and RedSparks end after one call, Spiral after a fixed
 * count, and Chase and SpiralChase once their growing steps outrun the distance left to the
 * target.
 */
#include "effects/emitter.h"

#include <cmath>
#include <cstdlib>

#include "core/handler_table.h"
#include "core/random.h"
#include "effects/effect_particle.h"
#include "effects/particle.h"
#include "platform/win32/crt.h"

EMITTER EMITTER::m_head;
EMITTER* EMITTER::m_pTail = &EMITTER::m_head;

namespace {

// One row a type, in the types' order; HandlerTable holds each row to its type's number.
constexpr HANDLER_ROW<EMITTER_HANDLER> EMITTER_ROWS[] = {
    {EMITTER_BURST, EMITTER::Burst},
    {EMITTER_SPIRAL, EMITTER::Spiral},
    {EMITTER_CHASE, EMITTER::Chase},
    {EMITTER_PUFF, EMITTER::Puff},
    {EMITTER_SPIRAL_CHASE, EMITTER::SpiralChase},
    {EMITTER_DROP, EMITTER::Drop},
    {EMITTER_RED_SPARKS, EMITTER::RedSparks},
};

}  // namespace

const std::array<EMITTER_HANDLER, EMITTER_HANDLER_SLOTS> EmitterHandlers =
    HandlerTable<EMITTER_HANDLER_SLOTS>(EMITTER_ROWS);

namespace {

// 3.14, not pi: the game's own degree, which its patterns are laid out with.
constexpr float DEGREES_TO_RADIANS = 3.14f / 180.0f;

// Takes the remainder of win32_rand by 255, so 254 is the largest byte it gives.
unsigned char RandomByte() { return static_cast<unsigned char>(win32_rand() % 255); }

// The scattered horizontal velocity most handlers give their particles.
VECTOR ScatterVelocity() {
    const float x = RandomFloat(-10.0f, 10.0f);
    const float z = RandomFloat(-10.0f, 10.0f);
    return VECTOR(x, 0.0f, z);
}

// A scattered large point of random colour and opacity; the draws keep this order.
void AddRandomColourParticle(const VECTOR& at, unsigned char fade) {
    const VECTOR velocity = ScatterVelocity();
    const float rise = RandomFloat(16.0f, 32.0f);
    const unsigned char alpha = RandomByte();
    const unsigned char red = RandomByte();
    const unsigned char green = RandomByte();
    const unsigned char blue = RandomByte();
    g_particles.Add(PARTICLE_LARGE, at, velocity, 0.4f, VECTOR(), rise, alpha, red, green, blue, fade);
}

// One step toward the target, growing by one unit a step; the distance from before the step.
float StepTowardTarget(EMITTER* e) {
    const float dx = e->m_vTarget.x - e->m_vPos.x;
    const float dz = e->m_vTarget.z - e->m_vPos.z;
    const float a = std::atan2(dx, dz);
    const float d = std::sqrt(dx * dx + dz * dz);
    const float step = static_cast<float>(e->m_nCounter);
    e->m_vPos.z += step * std::cos(a);
    e->m_vPos.x += step * std::sin(a);
    return d;
}

}  // namespace

// The type is masked to 0..255; zero-filled memory starts the counter and every field Add does not
// set at 0.
bool EMITTER::Add(int type, VECTOR position, VECTOR target) {
    // Nodes are plain zero-filled memory, as every list of the game keeps them.
    auto* node = static_cast<EMITTER*>(std::calloc(1, sizeof(EMITTER)));
    if (!node) return false;
    node->m_nType = type & 0xff;
    node->m_vPos = position;
    node->m_vTarget = target;
    node->m_nCounter = 0;
    node->m_pNext = nullptr;
    m_pTail->m_pNext = node;
    m_pTail = node;
    return true;
}

// A handler returns true when its emitter is finished; the node is then unlinked and freed in the
// same pass, while false keeps it for the next call.
void EMITTER::UpdateAll() {
    EMITTER* previous = &m_head;
    while (previous->m_pNext) {
        EMITTER* node = previous->m_pNext;
        // A type past the table or on an empty slot has nothing to do: it is done at once.
        const EMITTER_HANDLER handler =
            node->m_nType >= 0 && node->m_nType < EMITTER_HANDLER_SLOTS ? EmitterHandlers[node->m_nType] : nullptr;
        if (handler && !handler(node)) {
            previous = node;
        } else {
            if (node == m_pTail) m_pTail = previous;
            Unlink(previous, node);
        }
    }
}

void EMITTER::Unlink(EMITTER* previous, EMITTER* node) {
    if (!previous || !node || previous->m_pNext != node) return;
    previous->m_pNext = node->m_pNext;
    if (m_pTail == node) m_pTail = previous;
    std::free(node);
}

void EMITTER::FreeAll() {
    EMITTER* node = m_head.m_pNext;
    while (node) {
        EMITTER* next = node->m_pNext;
        std::free(node);
        node = next;
    }
    m_pTail = &m_head;
    m_head.m_pNext = nullptr;
}

// Rises 80 before spawning and ends after this one call.
bool EMITTER::Burst(EMITTER* e) {
    e->m_vPos.y += 80.0f;
    for (int i = 0; i < 16; ++i) {
        AddRandomColourParticle(e->m_vPos, 4);
    }
    return true;
}

// Each call moves ten game degrees and 5 units up on a circle of radius 400 around the node. The
// counter reaches 730 on the 73rd call and ends it, after just over two turns.
bool EMITTER::Spiral(EMITTER* e) {
    e->m_nCounter += 10;
    e->m_vPos.y += 5.0f;
    const float c = static_cast<float>(e->m_nCounter) * DEGREES_TO_RADIANS;
    const VECTOR at(e->m_vPos.x + 400.0f * std::sin(c), e->m_vPos.y, e->m_vPos.z + 400.0f * std::cos(c));
    const VECTOR velocity = ScatterVelocity();
    const float rise = RandomFloat(16.0f, 64.0f);
    g_particles.Add(PARTICLE_SMALL, at, velocity, 0.4f, VECTOR(), rise, 128, 128, 128, 128, 2);
    return e->m_nCounter > 720;
}

// Counts first, so the first step is 1. Traced with the target 10 away along z: steps of 1, 2, 3
// and 4 reach it. The fifth call finds distance 0, where atan2 of zeros gives 0, so it moves 5
// along z, spawns there and finishes.
bool EMITTER::Chase(EMITTER* e) {
    e->m_nCounter += 1;
    const float d = StepTowardTarget(e);
    AddRandomColourParticle(e->m_vPos, 5);
    return static_cast<float>(e->m_nCounter) > d;
}

// Spawns one upward-moving large particle and is done; it passes 0 where the other handlers pass
// 0.4 and a random rise.
bool EMITTER::Puff(EMITTER* e) {
    const float vx = RandomFloat(-1.0f, 1.0f);
    const float vy = RandomFloat(1.0f, 8.0f);
    const float vz = RandomFloat(-1.0f, 1.0f);
    g_particles.Add(PARTICLE_LARGE, e->m_vPos, VECTOR(vx, vy, vz), 0.0f, VECTOR(), 0.0f, 255, 255, 255, 255, 5);
    return true;
}

// Moves as Chase does while spawning on a circle of radius 100 in the x-y plane, 20 game degrees
// further round each call. The particle kind is 0 or 1 from win32_rand.
bool EMITTER::SpiralChase(EMITTER* e) {
    e->m_nCounter += 1;
    const float d = StepTowardTarget(e);
    const float b = 20.0f * static_cast<float>(e->m_nCounter) * DEGREES_TO_RADIANS;
    const unsigned char kind = static_cast<unsigned char>(win32_rand() % 2);
    const VECTOR at(e->m_vPos.x + 100.0f * std::cos(b), e->m_vPos.y + 100.0f * std::sin(b), e->m_vPos.z);
    const VECTOR velocity = ScatterVelocity();
    const float rise = RandomFloat(16.0f, 32.0f);
    g_particles.Add(kind, at, velocity, 0.4f, VECTOR(), rise, 255, 128, 128, 128, 5);
    return static_cast<float>(e->m_nCounter) > d;
}

bool EMITTER::Drop(EMITTER* e) {
    const VECTOR velocity = ScatterVelocity();
    const float rise = RandomFloat(8.0f, 16.0f);
    g_particles.Add(PARTICLE_LARGE, e->m_vPos, velocity, 0.4f, VECTOR(), rise, 255, 255, 255, 255, 4);
    return true;
}

// Each pass resets the effect settings, which turns the cell animation off, before setting red,
// fade 10 and this spark's drift. Alpha 255 with fade 10 gives each spark 25 frames. The last
// settings stay in place for later emissions.
bool EMITTER::RedSparks(EMITTER* e) {
    for (int i = 0; i < 32; ++i) {
        ResetEffectParams();
        const float drift = static_cast<float>(RandomInt(-1, 1));
        SetEffectParams({.nRed = 255, .nGreen = 16, .nBlue = 16, .nAlpha = 255, .nFade = 10, .fGravity = EFFECT_GRAVITY,
                         .fDrift = drift, .pRect = EFFECT_RECT_SPARK});
        const float vx = static_cast<float>(RandomInt(-10, 10));
        const float vy = static_cast<float>(RandomInt(-10, 10));
        const float vz = static_cast<float>(RandomInt(-10, 10));
        EmitEffect(0, e->m_vPos, VECTOR(vx, vy, vz), 0.0f, 0.0f);
    }
    return true;
}

// Each of these finishes on its first call.
bool EMITTER::Done1(EMITTER* /*emitter*/) { return true; }
bool EMITTER::Done2(EMITTER* /*emitter*/) { return true; }
bool EMITTER::Done3(EMITTER* /*emitter*/) { return true; }
bool EMITTER::Done4(EMITTER* /*emitter*/) { return true; }
bool EMITTER::Done5(EMITTER* /*emitter*/) { return true; }
bool EMITTER::Done6(EMITTER* /*emitter*/) { return true; }
bool EMITTER::Done7(EMITTER* /*emitter*/) { return true; }
