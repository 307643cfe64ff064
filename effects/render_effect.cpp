/*
 * Runs two effects on Direct3D 8 render targets. AFTERIMAGE holds two 1024x512 target textures and
 * alternates them by the parity of m_nCounter: BeginFrame binds one and clears it, the frame is
 * drawn into it, and EndFrame blends the other one's texture over it at m_byAlpha, then draws that
 * texture onto the back buffer. Every per-frame call returns at once unless Create has made all
 * four objects. GRID_EFFECT owns parallel per-point arrays that Update advances each call while
 * driving g_afterimage through BeginFrame and EndFrame, until its time passes 3.5.
 */
#include "effects/render_effect.h"

#include <new>

#include "core/log.h"
#include "graphics/device.h"
#include "graphics/render_state.h"

AFTERIMAGE g_afterimage;
GRID_EFFECT g_gridEffect;

D3DCOLOR AFTERIMAGE::m_clearColor = 0xff000000;

namespace {

// Nulls after releasing, so Release may run twice or after a failed Create without releasing an
// object again.
void ReleaseOne(IUnknown** object) {
    if (*object) (*object)->Release();
    *object = nullptr;
}

bool IsCreated(const AFTERIMAGE* image) {
    return GetGraphicsDevice() && image->m_pTexture[0] && image->m_pTexture[1] && image->m_pSurface[0] &&
           image->m_pSurface[1];
}

void DrawComposite(IDirect3DDevice8* device, IDirect3DTexture8* texture, unsigned char alpha, float width,
                   float height) {
    // RGB stays white and the alpha sits in the top byte, so 224 gives a quad 224/255 opaque when
    // blending is on.
    const D3DCOLOR c = (static_cast<D3DCOLOR>(alpha) << 24) | 0xffffff;
    // Pre-transformed corners (rhw 1) spanning width x height with uv 0..1; as that size equals
    // the 1024x512 target, each texel lands on one pixel and the 640x480 region copied at the
    // origin lines up with the screen.
    const SCREEN_VERTEX quad[4] = {
        {0, 0, 0, 1, c, 0, 0},
        {width, 0, 0, 1, c, 1, 0},
        {0, height, 0, 1, c, 0, 1},
        {width, height, 0, 1, c, 1, 1},
    };
    device->SetTexture(0, texture);
    device->SetVertexShader(SCREEN_VERTEX_FVF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SCREEN_VERTEX));
}

}  // namespace

bool AFTERIMAGE::Create() {
    m_byAlpha = 224;
    m_nWidth = AFTERIMAGE_WIDTH;
    m_nHeight = AFTERIMAGE_HEIGHT;
    IDirect3DDevice8* device = GetGraphicsDevice();
    IDirect3DSurface8* backBuffer = GetBackBufferSurface();
    D3DSURFACE_DESC backDesc{};
    if (!device || !backBuffer || FAILED(backBuffer->GetDesc(&backDesc))) {
        LogPrintf("error -> AFTERIMAGE::Create (no device)");
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        // The targets take the back buffer's format: the capture copies between them unconverted.
        IDirect3DTexture8* texture = nullptr;
        IDirect3DSurface8* surface = nullptr;
        if (FAILED(device->CreateTexture(AFTERIMAGE_WIDTH, AFTERIMAGE_HEIGHT, 1, D3DUSAGE_RENDERTARGET, backDesc.Format,
                                         D3DPOOL_DEFAULT, &texture)) ||
            !texture || FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) {
            // Everything made so far, the first pair included, is released and the back buffer
            // rebound, leaving IsCreated false.
            if (texture) texture->Release();
            Release();
            device->SetRenderTarget(backBuffer, GetRenderTargetDepth());
            LogPrintf("error -> AFTERIMAGE::Create");
            return false;
        }
        m_pTexture[i] = texture;
        m_pSurface[i] = surface;
        // Each target is cleared once so its first composite does not blend in undefined contents.
        device->SetRenderTarget(surface, GetRenderTargetDepth());
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, m_clearColor, 0.0f, 0);
        device->EndScene();
    }
    device->SetRenderTarget(backBuffer, GetRenderTargetDepth());
    return true;
}

void AFTERIMAGE::Release() {
    for (int i = 0; i < 2; ++i) {
        ReleaseOne(reinterpret_cast<IUnknown**>(&m_pSurface[i]));
        ReleaseOne(reinterpret_cast<IUnknown**>(&m_pTexture[i]));
    }
}

// Only the low byte is kept: 300 becomes 44.
void AFTERIMAGE::SetAlpha(int alpha) { m_byAlpha = static_cast<unsigned char>(alpha & 0xFF); }

void AFTERIMAGE::SetAlphaByte(unsigned char value) { m_byAlpha = value; }

void AFTERIMAGE::Pause() {}

void AFTERIMAGE::Resume() {}

void AFTERIMAGE::CaptureBackBuffer() {
    if (!IsCreated(this)) return;
    // Copies the top-left 640x480 of the back buffer to the origin of both targets, so the next
    // composite starts from the current screen.
    const RECT source{0, 0, 640, 480};
    const POINT at{0, 0};
    for (IDirect3DSurface8* surface : m_pSurface)
        GetGraphicsDevice()->CopyRects(GetBackBufferSurface(), &source, 1, surface, &at);
}

void AFTERIMAGE::BeginFrame() {
    if (!IsCreated(this)) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    // The counter advances before use: from 0, the first BeginFrame draws into surface 1 and
    // EndFrame blends texture 0; the next draws into 0 and blends 1.
    m_nCounter += 1;
    device->SetRenderTarget(m_pSurface[m_nCounter & 1], GetRenderTargetDepth());
    SetViewportRect(0, 0, 640, 480, 0.0f, 1.0f);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
}

void AFTERIMAGE::EndFrame(int) {
    if (!IsCreated(this)) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    // The other parity, the target drawn in the previous frame.
    IDirect3DTexture8* previous = m_pTexture[(m_nCounter + 1) & 1];
    const float w = static_cast<float>(m_nWidth), h = static_cast<float>(m_nHeight);
    SetAlphaBlend(true);
    DrawComposite(device, previous, m_byAlpha, w, h);
    device->SetRenderTarget(GetBackBufferSurface(), GetRenderTargetDepth());
    // With blending off this draw replaces the back buffer's pixels with the previous target's
    // picture.
    SetAlphaBlend(false);
    DrawComposite(device, previous, m_byAlpha, w, h);
    SetAlphaBlend(true);
    SetBlendMode(BLEND_ALPHA);
}

void AFTERIMAGE::Begin() {
    m_nRunning = 1;
    CaptureBackBuffer();
    // Begin marks the effect running even when the targets are missing; only the state setup needs
    // them.
    if (!IsCreated(this)) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetRenderTarget(m_pSurface[(m_nCounter + 1) & 1], GetRenderTargetDepth());
    PrepareQuad();
    device->SetRenderTarget(m_pSurface[m_nCounter & 1], GetRenderTargetDepth());
    PrepareQuad();
    device->SetRenderTarget(GetBackBufferSurface(), GetRenderTargetDepth());
    PrepareQuad();
}

void AFTERIMAGE::End() {
    CaptureBackBuffer();
    EndFrame(0);
    m_nRunning = 0;
}

void AFTERIMAGE::Reset() {
    // From 0 the next BeginFrame draws into surface 1 again.
    m_nCounter = 0;
    CaptureBackBuffer();
    RestoreTarget();
}

void AFTERIMAGE::RestoreTarget() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (device) device->SetRenderTarget(GetBackBufferSurface(), GetRenderTargetDepth());
}

void AFTERIMAGE::PrepareQuad() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;
    SetZEnable(false);
    SetAlphaBlend(true);
    SetBlendMode(BLEND_ALPHA);
    device->SetTexture(0, m_pTexture[0]);
    device->SetVertexShader(SCREEN_VERTEX_FVF);
}

void SetViewportRect(DWORD x, DWORD y, DWORD width, DWORD height, float minZ, float maxZ) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;
    D3DVIEWPORT8 viewport{x, y, width, height, minZ, maxZ};
    device->SetViewport(&viewport);
}

// All pointers start null so Destroy, called by Create and the destructor, is harmless on a grid
// never created.
GRID_EFFECT::GRID_EFFECT()
    : m_pSpritesA(nullptr),
      m_pSpritesB(nullptr),
      m_pVelocity(nullptr),
      m_pAccel(nullptr),
      m_pAngleA(nullptr),
      m_pAngleB(nullptr),
      m_pAngleSpeedA(nullptr),
      m_pAngleSpeedB(nullptr),
      m_nColumns(0),
      m_nRows(0),
      m_fTime(0.0f),
      m_byActive(0) {}

GRID_EFFECT::~GRID_EFFECT() { Destroy(); }

bool GRID_EFFECT::Create(int columns, int rows) {
    constexpr int MOST = 1 << 16;
    Destroy();
    // Each column holds rows + 1 points, at least one column, at most 65536 points: 4 columns and
    // 2 rows give 12.
    if (columns <= 0 || rows < 0 || columns > MOST || rows >= MOST || columns * (rows + 1) > MOST) return false;
    const int points = columns * (rows + 1);
    m_pSpritesA = new (std::nothrow) SPRITE[points];
    m_pSpritesB = new (std::nothrow) SPRITE[points];
    m_pVelocity = new (std::nothrow) VECTOR[points];
    m_pAccel = new (std::nothrow) VECTOR[points];
    m_pAngleA = new (std::nothrow) VECTOR[points];
    m_pAngleB = new (std::nothrow) VECTOR[points];
    m_pAngleSpeedA = new (std::nothrow) VECTOR[points];
    m_pAngleSpeedB = new (std::nothrow) VECTOR[points];
    if (!m_pSpritesA || !m_pSpritesB || !m_pVelocity || !m_pAccel || !m_pAngleA || !m_pAngleB || !m_pAngleSpeedA ||
        !m_pAngleSpeedB) {
        // Frees whichever arrays were obtained; delete[] of null does nothing.
        Destroy();
        return false;
    }
    m_nColumns = columns;
    m_nRows = rows;
    m_fTime = 0.0f;
    m_byActive = 1;
    return true;
}

void GRID_EFFECT::Update() {
    if (!m_byActive) return;
    // Time grows 0.01 per call, so the effect lasts about 350 calls; it is also added to every y
    // each call, so the y step grows: 0.01, 0.02, 0.03.
    m_fTime += 0.01f;
    const int points = m_nColumns * (m_nRows + 1);
    for (int i = 0; i < points; ++i) {
        m_pAngleA[i] = m_pAngleA[i] + m_pAngleSpeedA[i];
        m_pAngleB[i] = m_pAngleB[i] + m_pAngleSpeedB[i];
        m_pSpritesA[i].m_vAngle = m_pAngleA[i];
        m_pSpritesB[i].m_vAngle = m_pAngleB[i];
        m_pVelocity[i] = m_pVelocity[i] + m_pAccel[i];
        m_pSpritesA[i].m_vPos.x += m_pVelocity[i].x;
        // B sprites share the velocity but move half as far in x.
        m_pSpritesB[i].m_vPos.x += m_pVelocity[i].x / 2.0f;
        m_pSpritesA[i].m_vPos.y += m_fTime;
        m_pSpritesB[i].m_vPos.y += m_fTime;
    }
    if (GetGraphicsDevice()) {
        SetAlphaBlend(true);
        SetCulling(false);
        g_afterimage.SetAlpha(240);
        g_afterimage.BeginFrame();
        SetCulling(true);
        g_afterimage.EndFrame(0);
    }
    if (m_fTime > 3.5f) Destroy();
}

void GRID_EFFECT::Destroy() {
    m_texture.Release();
    delete[] m_pSpritesA;
    delete[] m_pSpritesB;
    delete[] m_pVelocity;
    delete[] m_pAccel;
    delete[] m_pAngleA;
    delete[] m_pAngleB;
    delete[] m_pAngleSpeedA;
    delete[] m_pAngleSpeedB;
    // Pointers nulled and counts zeroed, so Destroy may run again and Update then returns at once.
    m_pSpritesA = m_pSpritesB = nullptr;
    m_pVelocity = m_pAccel = m_pAngleA = m_pAngleB = m_pAngleSpeedA = m_pAngleSpeedB = nullptr;
    m_nColumns = m_nRows = 0;
    m_byActive = 0;
}

unsigned char GRID_EFFECT::IsActive() { return m_byActive; }
