/*
 * Keeps two self-linked lists with static sentinel heads: rings, stored but never changed, and
 * arcs whose point steps along x each UpdateAll, its y taken from the Newton polynomial through
 * start, middle and end. FADE runs one texture through fade-in, hold and fade-out with a draw each
 * frame. Nodes come from malloc zeroed by memset and go back through free; no constructor or
 * destructor runs on them.
 */
#include "effects/ring_arc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/geometry.h"
#include "graphics/sprite.h"

RING RING::m_head;
RING* RING::m_pTail = &RING::m_head;
ARC ARC::m_head;
ARC* ARC::m_pTail = &ARC::m_head;

namespace {

template <typename NODE>
NODE* AllocateNode() {
    auto* node = static_cast<NODE*>(std::malloc(sizeof(NODE)));
    if (node) std::memset(static_cast<void*>(node), 0, sizeof(NODE));
    return node;
}

// Frees every node after the sentinel and points the tail back at it, so Add can append again.
template <typename NODE>
void FreeList(NODE* head, NODE** tail) {
    NODE* node = head->m_pNext;
    while (node) {
        NODE* next = node->m_pNext;
        std::free(node);
        node = next;
    }
    *tail = head;
    head->m_pNext = nullptr;
}

}  // namespace

bool RING::Add(float x, float y, float angle, float speed) {
    RING* node = AllocateNode<RING>();
    if (!node) return false;
    node->m_fX = x;
    node->m_fY = y;
    node->m_fAngle = angle;
    node->m_fSpeed = speed;
    node->m_fSize = 5.0f;
    node->m_pNext = nullptr;
    m_pTail->m_pNext = node;
    m_pTail = node;
    return true;
}

void RING::UpdateAll() {}

void RING::Unlink(RING* previous, RING* node) {
    previous->m_pNext = node->m_pNext;
    std::free(node);
}

void RING::FreeAll() { FreeList(&m_head, &m_pTail); }

bool ARC::Add(float startX, float startY, float middleOffsetX, float middleOffsetY, float endX, float endY) {
    ARC* node = AllocateNode<ARC>();
    if (!node) return false;
    node->m_fX[0] = startX;
    node->m_fY[0] = startY;
    node->m_fX[1] = (startX + endX) / 2.0f + middleOffsetX;
    node->m_fY[1] = (startY + endY) / 2.0f + middleOffsetY;
    node->m_fX[2] = endX;
    node->m_fY[2] = endY;
    node->m_fCurX = startX;
    node->m_fCurY = startY;
    node->m_byDirection = startX < endX ? 1 : 0;
    const float span = std::fabs(startX - endX);
    // Step per frame in x: a span under 16 moves 0.1; otherwise span/50 + 0.5, so a span of 100
    // moves 2.5 a frame and ends within 40 steps.
    node->m_fStep = span < 16.0f ? 0.1f : span / 50.0f + 0.5f;
    node->m_pNext = nullptr;
    m_pTail->m_pNext = node;
    m_pTail = node;
    return true;
}

void ARC::UpdateAll() {
    ARC* previous = &m_head;
    while (previous->m_pNext) {
        ARC* node = previous->m_pNext;
        if (node->m_byDirection == 1)
            node->m_fCurX += node->m_fStep;
        else
            node->m_fCurX -= node->m_fStep;
        // With three points this is the parabola through them.
        node->m_fCurY = NewtonInterpolate(node->m_fX, node->m_fY, 3, node->m_fCurX);
        const bool arrived = Distance2D(node->m_fCurX, node->m_fCurY, node->m_fX[2], node->m_fY[2]) < 32.0f;
        // A step longer than 32 can jump over the end's neighbourhood: past the end's x it is over.
        const bool passed = node->m_byDirection == 1 ? node->m_fCurX > node->m_fX[2] : node->m_fCurX < node->m_fX[2];
        if (!arrived && !passed) {
            previous = node;
            continue;
        }
        // The tail moves back before the free, so Add never links after freed memory.
        if (node == m_pTail) m_pTail = previous;
        Unlink(previous, node);
    }
}

void ARC::Unlink(ARC* previous, ARC* node) {
    previous->m_pNext = node->m_pNext;
    std::free(node);
}

void ARC::FreeAll() { FreeList(&m_head, &m_pTail); }

float NewtonInterpolate(const float* xs, const float* ys, int n, float x) {
    constexpr int MOST = 16;
    if (!xs || !ys || n <= 0) return 0.0f;
    if (n > MOST) n = MOST;
    float c[MOST];
    for (int i = 0; i < n; ++i) c[i] = ys[i];
    // Divided differences in place: c[i] becomes f[x0 .. xi].
    for (int k = 1; k < n; ++k)
        for (int i = n - 1; i >= k; --i) {
            const float gap = xs[i] - xs[i - k];
            // A zero gap would divide by zero; that coefficient becomes 0 instead.
            c[i] = gap != 0.0f ? (c[i] - c[i - 1]) / gap : 0.0f;
        }
    float value = c[n - 1];
    for (int i = n - 2; i >= 0; --i) value = value * (x - xs[i]) + c[i];
    return value;
}

bool FADE::Start(TEXTURE* texture) {
    m_pTexture = texture;
    m_byState = FADE_IN;
    m_wFadeIn = 10;
    m_wFadeOut = 10;
    m_sAlpha = 0;
    m_nHold = 0;
    return true;
}

void FADE::Update() {
    if (!m_pTexture) return;
    if (m_byState == FADE_IN) {
        // Steps of 10 reach 255 on the 26th update (260 clamped), then hold.
        m_sAlpha = static_cast<short>(m_sAlpha + m_wFadeIn);
        if (m_sAlpha >= 255) {
            m_sAlpha = 255;
            m_byState = FADE_HOLD;
        }
    } else if (m_byState == FADE_HOLD) {
        m_nHold += 1;
        // Two hold updates, then fading out starts.
        if (m_nHold > 1) {
            m_nHold = 0;
            m_byState = FADE_OUT;
        }
    } else if (m_byState == FADE_OUT) {
        m_sAlpha = static_cast<short>(m_sAlpha - m_wFadeOut);
        // 255 falls by 10 to 5 after 25 updates; the 26th goes below 0, clears the texture and
        // draws nothing.
        if (m_sAlpha <= 0) {
            m_sAlpha = 0;
            m_byState = FADE_DONE;
            m_pTexture = nullptr;
            return;
        }
    }
    if (m_byState == FADE_DONE) return;
    DrawSprite(m_pTexture, VECTOR(0, 0, 0), 0.0f, 0.0f, VECTOR2(1.0f, 1.0f), VECTOR(0, 0, 0), VECTOR(0, 0, 0),
               (static_cast<D3DCOLOR>(m_sAlpha & 255) << 24) | 0x808080, nullptr, 0);
}
