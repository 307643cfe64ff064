/*
 * Keeps falling star particles in a singly linked list under the static sentinel m_head, with
 * m_pTail on the last node so that appending takes constant time. Emit and Add append malloc'd
 * nodes, and AddWind adds to the class-wide m_vWind. UpdateAll calms the wind, moves and ages
 * every node and unlinks the dead ones. DrawAll copies the remaining nodes into a point-sprite
 * batch whose alpha comes from each node's life. LoadTexture loads the sprite that DrawAll draws
 * with, and FreeAll empties the list and resets the tail.
 */
#include "effects/star.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/random.h"
#include "graphics/render_state.h"
#include "platform/win32/crt.h"

STAR STAR::m_head;
STAR* STAR::m_pTail = &STAR::m_head;
VECTOR STAR::m_vWind;
POINT_SPRITE STAR::m_sprite;
float STAR::m_fGround = 0.0f;

bool STAR::Add(VECTOR position, VECTOR velocity, int decay, int extraFall) {
    auto* node = static_cast<STAR*>(std::malloc(sizeof(STAR)));
    if (!node) return false;
    std::memset(static_cast<void*>(node), 0, sizeof(STAR));
    node->m_vPos = position;
    node->m_vVelocity = velocity;
    node->m_nDecay = decay;
    // Life starts at 255 and also serves as the alpha DrawAll writes. With a decay of 5 it reaches
    // 0 after 51 updates, and the star is removed on the 52nd.
    node->m_sLife = 255;
    node->m_fFall = 0.0f;
    node->m_fExtraFall = static_cast<float>(extraFall);
    node->m_pNext = nullptr;
    m_pTail->m_pNext = node;
    m_pTail = node;
    return true;
}

void STAR::Emit(VECTOR centre, float amount, float height, int oneIn, int decay, int extraFall) {
    // An endless amount would never end the loop.
    if (!std::isfinite(amount)) return;
    const float r = RandomFloat(-amount, amount);
    const float s = RandomFloat(-4.0f, 4.0f);
    // A zero oneIn would make the modulo below divide by zero, so it becomes 1, which adds a star
    // on every try.
    if (oneIn == 0) oneIn = 1;
    // The count of tries rounds amount up: 2.5 gives three tries (k = 0, 1, 2), and zero or a
    // negative amount gives none.
    for (int k = 0; static_cast<float>(k) < amount; ++k) {
        if (win32_rand() % oneIn != 0) continue;
        Add(centre + VECTOR(r, height, r), VECTOR(s, 0.0f, s), decay, extraFall);
    }
}

void STAR::AddWind(VECTOR wind) { m_vWind = m_vWind + wind; }

namespace {

// Toward 0 by 0.1; a component nearer than that swings across.
void Calm(float* component) {
    if (*component > 0.0f)
        *component -= 0.1f;
    else if (*component < 0.0f)
        *component += 0.1f;
}

}  // namespace

void STAR::UpdateAll() {
    Calm(&m_vWind.x);
    Calm(&m_vWind.y);
    Calm(&m_vWind.z);
    STAR* previous = &m_head;
    while (previous->m_pNext) {
        STAR* node = previous->m_pNext;
        node->m_fFall += 0.098f;
        // Fall speed grows by 0.098 on each update, on top of a base drop of 1 and the fixed extra
        // fall. Example: with no extra fall, the third update drops the star by 1.294.
        node->m_vPos.y -= node->m_fFall + 1.0f + node->m_fExtraFall;
        node->m_vPos = node->m_vPos + node->m_vVelocity;
        node->m_vPos = node->m_vPos + m_vWind;
        // m_sLife is a short, so the subtraction is done in int and then narrowed back.
        node->m_sLife = static_cast<short>(node->m_sLife - node->m_nDecay);
        // A star stays while its life is not negative and it is no more than 100 below m_fGround.
        if (node->m_sLife >= 0 && node->m_vPos.y >= m_fGround - 100.0f) {
            previous = node;
            continue;
        }
        if (node == m_pTail) m_pTail = previous;
        Unlink(previous, node);
    }
}

void STAR::DrawAll() {
    int count = 0;
    for (STAR* node = m_head.m_pNext; node; node = node->m_pNext) ++count;
    if (count == 0) return;
    SPRITE_POINT* points = new (std::nothrow) SPRITE_POINT[count];
    if (!points) return;
    int i = 0;
    for (STAR* node = m_head.m_pNext; node; node = node->m_pNext, ++i) {
        points[i].m_vPos = node->m_vPos;
        // Multiplying life by 0x1000000 puts it in the alpha byte over white; for example, a life
        // of 128 gives 0x80ffffff.
        points[i].m_color = static_cast<D3DCOLOR>(node->m_sLife) * 0x1000000u + 0xffffffu;
    }
    m_sprite.Draw(points, count);
    delete[] points;
}

void STAR::LoadTexture() { m_sprite.Load("image\\star.dds", 16.0f, BLEND_ALPHA); }

void STAR::ReleaseTexture() { m_sprite.Release(); }

void STAR::Unlink(STAR* previous, STAR* node) {
    previous->m_pNext = node->m_pNext;
    std::free(node);
}

void STAR::FreeAll() {
    STAR* node = m_head.m_pNext;
    while (node) {
        STAR* next = node->m_pNext;
        std::free(node);
        node = next;
    }
    m_pTail = &m_head;
    m_head.m_pNext = nullptr;
}
