// Sprites gathered one call at a time and drawn from one texture in a single batch. A
// self-linked list: the class is node and manager at once, its list held in class-wide members.
#pragma once

#include "graphics/sprite.h"

// Draw modes of SPRITE_QUEUE::Draw.
constexpr unsigned char SPRITE_QUEUE_SCREEN = 0;  // screen coordinates, as DrawSprites2D
constexpr unsigned char SPRITE_QUEUE_WORLD = 1;   // world quads facing the camera, as DrawSprites3D

class SPRITE_QUEUE {
public:
    // Appends a copy of these values; false (nothing queued) when no memory can be had.
    bool Add(VECTOR position, VECTOR2 scale, VECTOR pivot, VECTOR angles, D3DCOLOR colour, float left, float top,
             float right, float bottom, int flags);
    // A mode of SPRITE_QUEUE_SCREEN or SPRITE_QUEUE_WORLD; any other draws nothing. The queue is kept.
    void Draw(TEXTURE* texture, unsigned char mode);
    void Clear();
    // Nothing in the game calls these.
    bool Init();
    bool Release();
    void Unlink(SPRITE_QUEUE* previous, SPRITE_QUEUE* node);

    SPRITE m_sprite;
    SPRITE_QUEUE* m_pNext;

    static SPRITE_QUEUE m_head;
    static SPRITE_QUEUE* m_pTail;
    static int m_nCount;
};

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern SPRITE_QUEUE g_spriteQueue;
