// Screen particles: flat sprites in pixels cut from "image\tlparticle.bmp", each moved by a
// velocity and two accelerations and faded by subtracting a step from its packed colour.
#pragma once

#include "core/math.h"
#include "graphics/sprite.h"
#include "graphics/texture.h"

// One frame's batch holds at most this many.
constexpr int TLPARTICLE_DRAW_MAX = 65535;

// A self-linked list with one virtual operation, Update, reached through the sentinel m_head.
class TLPARTICLE {
public:
    TLPARTICLE();
    virtual void Update();

    // rect: left, top, right, bottom in texels. origin := (x, y).
    // Nothing in the game calls it.
    static void SetTemplate(float left, float top, float right, float bottom, float x, float y, float accelAX,
                            float accelAY, float accelBX, float accelBY, float velocityX, float velocityY,
                            D3DCOLOR colour, DWORD fade, int unused, float scaleX, float scaleY);
    // A node holding a copy of the template; false when no memory can be had.
    // Nothing in the game calls it.
    static bool Add();
    // The first TLPARTICLE_DRAW_MAX nodes in one batch.
    // Nothing in the game calls it.
    static void Draw();
    static void Unlink(TLPARTICLE* previous, TLPARTICLE* node);
    // Nothing in the game calls it.
    static void FreeAll();

    VECTOR2 m_vPos;
    VECTOR2 m_vVelocity;
    VECTOR2 m_vAccelA;
    VECTOR2 m_vAccelB;
    VECTOR2 m_vMotion;
    D3DCOLOR m_color;
    DWORD m_dwFade;
    float m_fRect[4];
    int m_nUnused;
    VECTOR2 m_vOrigin;
    VECTOR2 m_vScale;
    TLPARTICLE* m_pNext;

    static TLPARTICLE m_head;
    static TLPARTICLE* m_pTail;
    static TLPARTICLE m_template;
};

void LoadTLParticleTexture();
void ReleaseTLParticleTexture();

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern TEXTURE g_tlParticleTexture;
