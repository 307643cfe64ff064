/*
 * Keeps a list of particles that each frame are moved, faded and gathered into one point array per
 * kind, then drawn through that kind's POINT_SPRITE. Add appends calloc'd nodes after a static
 * sentinel head. DrawAll counts the nodes per kind, allocates the arrays, then updates and unlinks
 * in a single pass, draws, and frees the arrays. LoadTextures must run first for anything to show,
 * since a sprite without a texture draws nothing; ReleaseAll frees both the nodes and the
 * textures.
 */
#include "effects/particle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log.h"
#include "graphics/device.h"
#include "graphics/model_object.h"
#include "graphics/render_state.h"
#include "platform/d3dx8/texture.h"

// Render states take a float as its raw bits in a DWORD; memcpy copies those bits without an
// aliasing cast, so 1.0f is passed as its IEEE pattern, not converted to the integer 1.
DWORD FloatBits(float value) {
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const PARTICLE_TYPE ParticleTypeTable[PARTICLE_KINDS] = {
    {"image\\p_01.dds", 128.0f, BLEND_ALPHA},
    {"image\\p_01.dds", 32.0f, BLEND_ALPHA},
};

POINT_SPRITE g_particleSprites[PARTICLE_KINDS];

PARTICLE PARTICLE::m_head;
// The tail starts at the sentinel, so the first Add links its node straight after the head;
// FreeAll resets it there.
PARTICLE* PARTICLE::m_pTail = &PARTICLE::m_head;

namespace {

// Must match POINT_VERTEX_FVF: position, then diffuse colour, 16 bytes, which is also the stride
// given to SetStreamSource.
struct POINT_VERTEX {
    float x, y, z;
    D3DCOLOR color;
};
static_assert(sizeof(POINT_VERTEX) == 16);
constexpr DWORD POINT_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Each channel is masked to its low byte before shifting, so a short outside 0..255 cannot spill
// into its neighbour.
D3DCOLOR PackColour(short alpha, short red, short green, short blue) {
    return (static_cast<DWORD>(alpha & 255) << 24) | (static_cast<DWORD>(red & 255) << 16) |
           (static_cast<DWORD>(green & 255) << 8) | static_cast<DWORD>(blue & 255);
}

}  // namespace

bool POINT_SPRITE::Load(const char* path, float pointSize, int blendMode) {
    m_pTexture = nullptr;
    m_fPointSize = pointSize;
    m_nBlendMode = blendMode;
    IDirect3DDevice8* device = GetGraphicsDevice();
    IDirect3DTexture8* texture = nullptr;
    HRESULT hr = E_FAIL;
    if (device && path)
        hr = D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0xff000000, nullptr, nullptr,
                                          &texture);
    if (FAILED(hr) || !texture) {
        LogOpenError(path ? path : "");
        return false;
    }
    ReportLoadProblem(path);  // loaded from a damaged file: no line of the log names it
    m_pTexture = texture;
    std::snprintf(m_szName, sizeof m_szName, "%s", path);
    LogPrintf("Load -> %s", LOG_QUOTE(m_szName).m_szText);
    return true;
}

void POINT_SPRITE::Release() {
    LogRelease(m_szName);
    m_szName[0] = '\0';
    if (m_pTexture) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
}

void POINT_SPRITE::Draw(SPRITE_POINT* points, int count) {
    if (!m_pTexture || !points || count <= 0) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;

    static MODEL_OBJECT s_world;
    s_world.m_fScale = 1.0f;
    MODEL_OBJECT::SetWorld(&s_world);

    // A buffer sized for exactly count points is created for each draw and released at its end.
    const UINT bytes = static_cast<UINT>(count) * sizeof(POINT_VERTEX);
    device->CreateVertexBuffer(bytes, 0, POINT_VERTEX_FVF, D3DPOOL_MANAGED, &m_pVB);
    if (!m_pVB) return;
    BYTE* data = nullptr;
    if (SUCCEEDED(m_pVB->Lock(0, 0, &data, 0)) && data) {
        auto* v = reinterpret_cast<POINT_VERTEX*>(data);
        for (int i = 0; i < count; ++i) v[i] = {points[i].m_vPos.x, points[i].m_vPos.y, points[i].m_vPos.z,
                                                points[i].m_color};
        m_pVB->Unlock();
    }

    SetAlphaBlend(true);
    SetBlendMode(m_nBlendMode);
    device->SetTexture(0, m_pTexture);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    // With scaling on and A = 0, B = 0, C = 1, the size in pixels falls in inverse proportion to
    // eye distance: a point twice as far shows half as large.
    device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSIZE, FloatBits(m_fPointSize));
    device->SetRenderState(D3DRS_POINTSCALE_A, FloatBits(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_B, FloatBits(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_C, FloatBits(1.0f));
    device->SetStreamSource(0, m_pVB, sizeof(POINT_VERTEX));
    device->SetVertexShader(POINT_VERTEX_FVF);
    device->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(count));

    // Puts back the usual states (no point sprites, alpha blending, depth writes on, no texture)
    // so later drawing is unaffected.
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    SetBlendMode(BLEND_ALPHA);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetTexture(0, nullptr);
    m_pVB->Release();
    m_pVB = nullptr;
}

bool PARTICLE::Add(unsigned char kind, VECTOR position, VECTOR velocity, float gravity, VECTOR /*unused*/, float rise,
                   unsigned char alpha, unsigned char red, unsigned char green, unsigned char blue,
                   unsigned char fade) {
    if (kind >= PARTICLE_KINDS) return false;
    // Nodes are plain zero-filled memory, as every list of the game keeps them.
    auto* node = static_cast<PARTICLE*>(std::calloc(1, sizeof(PARTICLE)));
    if (!node) return false;
    node->m_byKind = kind;
    node->m_vPos = position;
    // The origin stays fixed; Update rebuilds the position as origin plus accumulated offset, and
    // offset and fall start at zero from calloc.
    node->m_vOrigin = position;
    node->m_vVelocity = velocity;
    node->m_fGravity = gravity;
    node->m_fRise = rise;
    node->m_sAlpha = alpha;
    node->m_sRed = red;
    node->m_sGreen = green;
    node->m_sBlue = blue;
    node->m_byFade = fade;
    node->m_pNext = nullptr;
    m_pTail->m_pNext = node;
    m_pTail = node;
    return true;
}

bool PARTICLE::Update(PARTICLE* node, SPRITE_POINT* point) {
    // Gravity acts through m_fFall, which grows by gravity each frame and is taken off y, so the
    // drop is quadratic: with gravity 0.5 the total fall after three frames is 0.5, 1.5, then 3.0.
    node->m_vOffset.x += node->m_vVelocity.x;
    node->m_vOffset.y += node->m_vVelocity.y;
    node->m_vOffset.z += node->m_vVelocity.z;
    // Rise shrinks by 1 each frame while positive and is added after the fall, an initial lift
    // that weakens frame by frame.
    if (node->m_fRise > 0.0f) node->m_fRise -= 1.0f;
    node->m_fFall += node->m_fGravity;
    node->m_vOffset.y -= node->m_fFall;
    node->m_vOffset.y += node->m_fRise;
    node->m_vPos = node->m_vOffset + node->m_vOrigin;
    if (point) {
        point->m_color = PackColour(node->m_sAlpha, node->m_sRed, node->m_sGreen, node->m_sBlue);
        point->m_vPos = node->m_vPos;
    }
    // The fade follows the write, so the last live frame is not shown: alpha 255 with fade 51 is
    // drawn at 255, 204, 153 and 102; the fifth update writes 51, drops to 0 and returns false,
    // and DrawAll leaves that slot uncounted. A fade of 0 never ends a particle this way.
    node->m_sAlpha = static_cast<short>(node->m_sAlpha - node->m_byFade);
    return node->m_sAlpha > 0;
}

void PARTICLE::DrawAll() {
    // The first pass only counts, so each array gets its exact size before any node is updated.
    int counts[PARTICLE_KINDS] = {};
    bool any = false;
    for (PARTICLE* node = m_head.m_pNext; node; node = node->m_pNext) {
        if (node->m_byKind < PARTICLE_KINDS) {
            ++counts[node->m_byKind];
            any = true;
        }
    }
    if (!any) return;

    SPRITE_POINT* arrays[PARTICLE_KINDS] = {};
    int filled[PARTICLE_KINDS] = {};
    for (int kind = 0; kind < PARTICLE_KINDS; ++kind)
        if (counts[kind] > 0) arrays[kind] = new (std::nothrow) SPRITE_POINT[static_cast<unsigned int>(counts[kind])];

    // Walks with a trailing previous pointer so a dead node is unlinked in place; previous
    // advances only past survivors.
    PARTICLE* previous = &m_head;
    while (previous->m_pNext) {
        PARTICLE* node = previous->m_pNext;
        const int kind = node->m_byKind < PARTICLE_KINDS ? node->m_byKind : 0;
        // A node that did not exist at the count (or an array that could not be had) is moved
        // but has no slot to show in.
        SPRITE_POINT* slot = arrays[kind] && filled[kind] < counts[kind] ? &arrays[kind][filled[kind]] : nullptr;
        if (Update(node, slot)) {
            if (slot) ++filled[kind];
            previous = node;
        } else {
            // The tail moves back before the node is freed, so a later Add never appends to freed
            // memory.
            if (node == m_pTail) m_pTail = previous;
            Unlink(previous, node);
        }
    }

    if (GetGraphicsDevice()) {
        for (int kind = 0; kind < PARTICLE_KINDS; ++kind) {
            if (filled[kind] <= 0) continue;
            SetBlendMode(ParticleTypeTable[kind].nBlendMode);
            g_particleSprites[kind].Draw(arrays[kind], filled[kind]);
            SetBlendMode(BLEND_ALPHA);
        }
    }
    for (SPRITE_POINT* array : arrays) delete[] array;
}

void PARTICLE::Unlink(PARTICLE* previous, PARTICLE* node) {
    // Does nothing unless node really follows previous.
    if (!previous || !node || previous->m_pNext != node) return;
    previous->m_pNext = node->m_pNext;
    if (m_pTail == node) m_pTail = previous;
    std::free(node);
}

void PARTICLE::FreeAll() {
    PARTICLE* node = m_head.m_pNext;
    while (node) {
        PARTICLE* next = node->m_pNext;
        std::free(node);
        node = next;
    }
    m_pTail = &m_head;
    m_head.m_pNext = nullptr;
}

void PARTICLE::LoadTextures() {
    // The Load result is not checked: a kind whose texture fails keeps a null texture and Draw
    // skips its batches.
    for (int kind = 0; kind < PARTICLE_KINDS; ++kind)
        g_particleSprites[kind].Load(ParticleTypeTable[kind].szTexture, ParticleTypeTable[kind].fPointSize,
                                     ParticleTypeTable[kind].nBlendMode);
}

void PARTICLE::ReleaseAll() {
    FreeAll();
    for (POINT_SPRITE& sprite : g_particleSprites) sprite.Release();
}
