/*
 * Queues sprites as a singly linked list of calloc'd nodes hanging off the static sentinel m_head,
 * with m_pTail at the last node and m_nCount counting them. Add appends at the tail. Draw copies
 * the sprites in queue order into a temporary array and passes it to DrawSprites2D or
 * DrawSprites3D. Clear frees the nodes and returns the list to the bare sentinel. Draw leaves the
 * queue intact, so sprites pile up across draws until Clear runs.
 */
#include "graphics/sprite_queue.h"

#include <cstdlib>
#include <new>

SPRITE_QUEUE SPRITE_QUEUE::m_head;
// Starting at the sentinel lets Add always write m_pTail->m_pNext, even on an empty list.
SPRITE_QUEUE* SPRITE_QUEUE::m_pTail = &SPRITE_QUEUE::m_head;
int SPRITE_QUEUE::m_nCount = 0;

bool SPRITE_QUEUE::Add(VECTOR position, VECTOR2 scale, VECTOR pivot, VECTOR angles, D3DCOLOR colour, float left,
                       float top, float right, float bottom, int flags) {
    // Nodes are plain zero-filled memory, as every list of the game keeps them.
    auto* node = static_cast<SPRITE_QUEUE*>(std::calloc(1, sizeof(SPRITE_QUEUE)));
    if (!node) return false;
    node->m_sprite.m_vPos = position;
    node->m_sprite.m_vScale = scale;
    node->m_sprite.m_vPivot = pivot;
    node->m_sprite.m_vAngle = angles;
    node->m_sprite.m_color = colour;
    node->m_sprite.m_fLeft = left;
    node->m_sprite.m_fTop = top;
    node->m_sprite.m_fRight = right;
    node->m_sprite.m_fBottom = bottom;
    node->m_sprite.m_nFlags = flags;
    node->m_pNext = nullptr;
    m_pTail->m_pNext = node;
    m_pTail = node;
    ++m_nCount;
    return true;
}

void SPRITE_QUEUE::Draw(TEXTURE* texture, unsigned char mode) {
    if (m_nCount <= 0) return;
    auto* sprites = new (std::nothrow) SPRITE[static_cast<unsigned int>(m_nCount)];
    if (!sprites) return;
    unsigned int copied = 0;
    // The count bounds the copy, so the array of m_nCount sprites is never written past even if
    // the chain were longer.
    for (SPRITE_QUEUE* node = m_head.m_pNext; node && copied < static_cast<unsigned int>(m_nCount);
         node = node->m_pNext)
        sprites[copied++] = node->m_sprite;
    if (copied > 0) {
        if (mode == SPRITE_QUEUE_SCREEN) DrawSprites2D(texture, sprites, copied);
        if (mode == SPRITE_QUEUE_WORLD) DrawSprites3D(texture, sprites, copied);
    }
    delete[] sprites;
}

void SPRITE_QUEUE::Clear() {
    // A zero count is taken to mean no nodes, so the walk below is skipped.
    if (m_nCount == 0) return;
    SPRITE_QUEUE* node = m_head.m_pNext;
    while (node) {
        SPRITE_QUEUE* next = node->m_pNext;
        std::free(node);
        node = next;
    }
    m_pTail = &m_head;
    m_head.m_pNext = nullptr;
    m_nCount = 0;
}

bool SPRITE_QUEUE::Init() {
    // Nodes still queued are freed rather than lost when the count is reset.
    Clear();
    m_nCount = 0;
    return true;
}

bool SPRITE_QUEUE::Release() {
    Clear();
    m_nCount = 0;
    return true;
}

void SPRITE_QUEUE::Unlink(SPRITE_QUEUE* previous, SPRITE_QUEUE* node) {
    if (!previous || !node || previous->m_pNext != node) return;
    previous->m_pNext = node->m_pNext;
    // Taking out the last node moves the tail back to previous, so later Adds still append at the
    // end.
    if (!node->m_pNext) m_pTail = previous;
    std::free(node);
    --m_nCount;
}
