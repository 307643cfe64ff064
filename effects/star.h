// Star particles: white point sprites ("image\star.dds") that fall ever faster, drift with a
// class-wide wind that dies down by itself, and fade out.
#pragma once

#include "core/math.h"
#include "effects/particle.h"

// A self-linked list (the class is node and manager at once), reached through g_stars. Nothing in
// the game adds, moves or draws a star; only FreeAll runs, at the field's end.
class STAR {
public:
    // Nothing in the game calls it.
    bool Add(VECTOR position, VECTOR velocity, int decay, int extraFall);
    // One shared offset and velocity for every star of the call; one in oneIn is added.
    // Nothing in the game calls it.
    void Emit(VECTOR centre, float amount, float height, int oneIn, int decay, int extraFall);
    // Nothing in the game calls these.
    void AddWind(VECTOR wind);
    void UpdateAll();
    void DrawAll();
    void LoadTexture();
    void ReleaseTexture();
    void Unlink(STAR* previous, STAR* node);

    void FreeAll();

    VECTOR m_vPos;
    short m_sLife;
    int m_nDecay;
    float m_fFall;
    float m_fExtraFall;
    VECTOR m_vVelocity;
    STAR* m_pNext;

    static STAR m_head;
    static STAR* m_pTail;
    static VECTOR m_vWind;
    static POINT_SPRITE m_sprite;
    static float m_fGround;
};

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern STAR g_stars;
