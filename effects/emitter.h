// Emitters: small timed generators in the world that throw point-sprite or effect particles on
// each step until their handler reports done. A self-linked list; the type picks the handler.
#pragma once

#include "core/math.h"

class EMITTER;

// True: done, the node is freed.
using EMITTER_HANDLER = bool (*)(EMITTER* emitter);

constexpr int EMITTER_HANDLER_SLOTS = 16;

// Slots 0 to 6 are filled; the rest are empty.
extern const EMITTER_HANDLER EmitterHandlers[EMITTER_HANDLER_SLOTS];

class EMITTER {
public:
    // Only the low 8 bits of the type count. False only when no memory can be had.
    bool Add(int type, VECTOR position, VECTOR target);
    // Once a frame from the field's update. A type without a handler is dropped at its first step.
    void UpdateAll();
    void Unlink(EMITTER* previous, EMITTER* node);
    void FreeAll();

    static bool Burst(EMITTER* emitter);        // 0
    static bool Spiral(EMITTER* emitter);       // 1
    static bool Chase(EMITTER* emitter);        // 2
    static bool Puff(EMITTER* emitter);         // 3
    static bool SpiralChase(EMITTER* emitter);  // 4
    static bool Drop(EMITTER* emitter);         // 5
    static bool RedSparks(EMITTER* emitter);    // 6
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

extern EMITTER g_emitters;
