/*
 * Keeps screen particles in a singly linked list under the static sentinel m_head, with m_pTail on
 * the last node so that appending takes constant time. SetTemplate fills the static m_template,
 * and each Add copies it into a newly allocated node. Update moves, fades and removes nodes, Draw
 * turns up to TLPARTICLE_DRAW_MAX of them into one sprite batch on g_tlParticleTexture, and
 * FreeAll empties the list. Nodes come from malloc and are given back with free, both in Unlink
 * and in FreeAll.
 */
#include "effects/screen_particle.h"

#include <cstdlib>
#include <cstring>
#include <new>

TEXTURE g_tlParticleTexture;

TLPARTICLE TLPARTICLE::m_head;
// An empty list keeps the tail on the sentinel itself, so Add can write m_pTail->m_pNext without
// handling an empty list separately.
TLPARTICLE* TLPARTICLE::m_pTail = &TLPARTICLE::m_head;
TLPARTICLE TLPARTICLE::m_template;

TLPARTICLE::TLPARTICLE()
    : m_color(0), m_dwFade(0), m_fRect{0, 0, 0, 0}, m_nUnused(0), m_pNext(nullptr) {}

void LoadTLParticleTexture() { g_tlParticleTexture.Load("image\\tlparticle.bmp", D3DFMT_A8R8G8B8); }

void ReleaseTLParticleTexture() { g_tlParticleTexture.Release(); }

void TLPARTICLE::SetTemplate(float left, float top, float right, float bottom, float x, float y, float accelAX,
                             float accelAY, float accelBX, float accelBY, float velocityX, float velocityY,
                             D3DCOLOR colour, DWORD fade, int unused, float scaleX, float scaleY) {
    TLPARTICLE& t = m_template;
    t.m_fRect[0] = left;
    t.m_fRect[1] = top;
    t.m_fRect[2] = right;
    t.m_fRect[3] = bottom;
    t.m_vPos = VECTOR2(x, y);
    t.m_vOrigin = VECTOR2(x, y);
    t.m_vAccelA = VECTOR2(accelAX, accelAY);
    t.m_vAccelB = VECTOR2(accelBX, accelBY);
    t.m_vVelocity = VECTOR2(velocityX, velocityY);
    t.m_color = colour;
    t.m_dwFade = fade;
    t.m_nUnused = unused;
    t.m_vScale = VECTOR2(scaleX, scaleY);
}

bool TLPARTICLE::Add() {
    void* block = std::malloc(sizeof(TLPARTICLE));
    if (!block) return false;
    std::memset(block, 0, sizeof(TLPARTICLE));
    // The object is made in the block so its table pointer is sound; its fields are the template's.
    TLPARTICLE* node = new (block) TLPARTICLE();
    *node = m_template;
    // The copy also brings over the template's m_pNext, so that pointer is cleared before the node
    // becomes the tail.
    node->m_pNext = nullptr;
    m_pTail->m_pNext = node;
    m_pTail = node;
    return true;
}

void TLPARTICLE::Update() {
    TLPARTICLE* previous = &m_head;
    while (previous->m_pNext) {
        TLPARTICLE* node = previous->m_pNext;
        node->m_vMotion += node->m_vAccelA;
        node->m_vMotion -= node->m_vAccelB;
        // Motion gains accelA minus accelB on every step and carries over, while velocity is added
        // fresh each step and never builds up. Example: starting from a motion of (0,0) with
        // accelA (0,1), accelB zero and velocity (2,0), the node moves by (2,1), then by (2,2).
        node->m_vPos += node->m_vMotion + node->m_vVelocity;
        // Subtracting fade from the packed ARGB value can borrow across channels. With a fade of
        // 0x01000000 only alpha drops, by one per step, so an alpha of 0xff lasts 255 steps.
        node->m_color -= node->m_dwFade;
        // A node stays while its top (alpha) byte is nonzero. Keeping a node advances previous;
        // removing one does not, because Unlink points previous at the following node.
        if ((node->m_color >> 24) != 0) {
            previous = node;
            continue;
        }
        // The tail moves back before the node is freed, so a later Add never links onto freed
        // memory.
        if (node == m_pTail) m_pTail = previous;
        Unlink(previous, node);
    }
}

void TLPARTICLE::Draw() {
    // Made on the first draw: a whole frame's batch.
    static SPRITE* sprites = new (std::nothrow) SPRITE[TLPARTICLE_DRAW_MAX];
    // If the single allocation failed, the static pointer stays null and every later Draw returns
    // here.
    if (!sprites) return;
    int count = 0;
    // Nodes beyond the first TLPARTICLE_DRAW_MAX are left out of that frame's batch.
    for (TLPARTICLE* node = m_head.m_pNext; node && count < TLPARTICLE_DRAW_MAX; node = node->m_pNext) {
        SPRITE& s = sprites[count++];
        s.m_nFlags = SPRITE_CENTER;
        s.m_vPos = VECTOR(node->m_vPos.x, node->m_vPos.y, 0);
        s.m_color = node->m_color;
        s.m_vAngle = VECTOR(0, 0, 0);
        s.m_fLeft = node->m_fRect[0];
        s.m_fTop = node->m_fRect[1];
        s.m_fRight = node->m_fRect[2];
        s.m_fBottom = node->m_fRect[3];
        s.m_vPivot = VECTOR(0, 0, 0);
        s.m_vScale = node->m_vScale;
    }
    if (count > 0) DrawSprites2D(&g_tlParticleTexture, sprites, static_cast<unsigned int>(count));
}

void TLPARTICLE::Unlink(TLPARTICLE* previous, TLPARTICLE* node) {
    previous->m_pNext = node->m_pNext;
    std::free(node);
}

void TLPARTICLE::FreeAll() {
    TLPARTICLE* node = m_head.m_pNext;
    while (node) {
        TLPARTICLE* next = node->m_pNext;
        std::free(node);
        node = next;
    }
    // The tail goes back to the sentinel as well; otherwise the next Add would link onto a freed
    // node.
    m_pTail = &m_head;
    m_head.m_pNext = nullptr;
}
