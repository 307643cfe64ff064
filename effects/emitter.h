// Emitters: small timed generators in the world that throw point-sprite or effect particles on
// each step until their handler reports done. A self-linked list; the type picks the handler.
#pragma once

#include <array>

#include "core/math.h"

class EMITTER;

// True: done, the node is freed.
using EMITTER_HANDLER = bool (*)(EMITTER* emitter);

constexpr int EMITTER_HANDLER_SLOTS = 16;

// Emitter types, each the slot of its handler. The game adds only puffs (a character appearing,
// hit or dying) and red sparks (a blow that lands).
constexpr int EMITTER_BURST = 0;
constexpr int EMITTER_SPIRAL = 1;
constexpr int EMITTER_CHASE = 2;
constexpr int EMITTER_PUFF = 3;
constexpr int EMITTER_SPIRAL_CHASE = 4;
constexpr int EMITTER_DROP = 5;
constexpr int EMITTER_RED_SPARKS = 6;

class EMITTER {
public:
    // Only the low 8 bits of the type count. False only when no memory can be had.
    bool Add(int type, VECTOR position, VECTOR target);
    // Once a frame from the field's update. A type without a handler is dropped at its first step.
    void UpdateAll();
    void Unlink(EMITTER* previous, EMITTER* node);
    void FreeAll();

    static bool Burst(EMITTER* emitter);
    static bool Spiral(EMITTER* emitter);
    static bool Chase(EMITTER* emitter);
    static bool Puff(EMITTER* emitter);
    static bool SpiralChase(EMITTER* emitter);
    static bool Drop(EMITTER* emitter);
    static bool RedSparks(EMITTER* emitter);
    // Handlers outside the table that only report done.
    // Nothing in the game calls these.
    static bool Done1(EMITTER* emitter);
    static bool Done2(EMITTER* emitter);
    static bool Done3(EMITTER* emitter);
    static bool Done4(EMITTER* emitter);
    static bool Done5(EMITTER* emitter);
    static bool Done6(EMITTER* emitter);
    static bool Done7(EMITTER* emitter);

    EMITTER* m_pNext;
    VECTOR m_vPos;
    VECTOR m_vTarget;
    int m_nCounter;
    int m_nType;

    static EMITTER m_head;
    static EMITTER* m_pTail;
};

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern EMITTER g_emitters;

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
// Slots 0 to 6 are filled; the rest are empty.
extern const std::array<EMITTER_HANDLER, EMITTER_HANDLER_SLOTS> EmitterHandlers;
