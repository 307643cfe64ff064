#include "graphics/shadow.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "graphics/buffer.h"
#include "graphics/device.h"
#include "graphics/projection.h"
#include "graphics/render_state.h"
#include "platform/d3dx8/math.h"
#include "platform/d3dx8/texture.h"

IDirect3DTexture8* g_pShadowTexture;
IDirect3DVertexBuffer8* g_pShadowVB;

namespace {

const MESH_VERTEX kShadowQuad[4] = {
    {16.0f, 0.0f, 16.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {16.0f, 0.0f, -16.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f},
    {-16.0f, 0.0f, -16.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    {-16.0f, 0.0f, 16.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
};

// The quad is flattened straight down, so it needs ground that faces up: a wall or a ceiling puts
// every corner at w <= 0, and a normal's y near 0 stretches the blob without bound.
constexpr float SHADOW_MIN_GROUND_Y = 1e-3f;

// Written so that a zero or NaN normal (a body that has not touched a floor yet) fails too.
bool IsShadowGround(VECTOR normal) { return normal.y > SHADOW_MIN_GROUND_Y * std::sqrt(normal.LengthSq()); }

}  // namespace

bool CreateShadow() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    const char* const file = "image\\color.dds";
    const bool loaded = D3DXCreateTextureFromFileA(device, file, &g_pShadowTexture) == 0;
    ReportLoadProblem(file);  // the log has no line for the shadow's picture
    if (!loaded) {
        g_pShadowTexture = nullptr;
        return false;
    }
    if (FAILED(device->CreateVertexBuffer(sizeof kShadowQuad, 0, MESH_VERTEX_FVF, D3DPOOL_MANAGED, &g_pShadowVB))) {
        g_pShadowVB = nullptr;
        ReleaseShadow();
        return false;
    }
    BYTE* data = nullptr;
    if (FAILED(g_pShadowVB->Lock(0, 0, &data, 0))) {
        ReleaseShadow();
        return false;
    }
    std::memcpy(data, kShadowQuad, sizeof kShadowQuad);
    g_pShadowVB->Unlock();
    return true;
}

void ReleaseShadow() {
    if (g_pShadowTexture) g_pShadowTexture->Release();
    if (g_pShadowVB) g_pShadowVB->Release();
    g_pShadowTexture = nullptr;
    g_pShadowVB = nullptr;
}

MATRIX ShadowWorldMatrix(const MODEL_OBJECT& body, VECTOR normal) {
    D3DXVECTOR4 light(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXVec4Normalize(&light, &light);
    const D3DXPLANE plane(normal.x, normal.y, normal.z, 0.0f);
    D3DXMATRIX shadow;
    D3DXMatrixShadow(&shadow, &light, &plane);
    MODEL_OBJECT placed = body;
    placed.m_fScale = 12.0f;
    placed.m_fAngleX = 0.0f;
    placed.m_fAngleY = 0.0f;
    placed.m_fAngleZ = 0.0f;
    const MATRIX world = placed.GetWorldMatrix();
    return MATRIX(shadow * world);
}

void DrawShadow(MODEL_OBJECT* body, VECTOR normal) {
    if (!body || !g_pShadowTexture || !g_pShadowVB || !IsShadowGround(normal)) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    const MATRIX world = ShadowWorldMatrix(*body, normal);
    SetAlphaBlend(true);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTexture(0, g_pShadowTexture);
    device->SetVertexShader(MESH_VERTEX_FVF);
    device->SetStreamSource(0, g_pShadowVB, sizeof(MESH_VERTEX));
    SetStageTextureTimesDiffuse();
    // A blob wholly out of view sets its state but leaves its draw out.
    D3DVECTOR lo, hi;
    BoxOfPositions(reinterpret_cast<const BYTE*>(kShadowQuad), 4, sizeof(MESH_VERTEX), &lo, &hi);
    if (!IsBoxOutsideView(world, lo, hi)) device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    SetCulling(true);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}
