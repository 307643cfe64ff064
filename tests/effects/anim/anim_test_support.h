// Helpers of the effect tests: a folder made current for a while, the buffers a draw filled, a
// camera that looks at the origin, and a count of the lit pixels on the screen.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "graphics/camera.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "graphics/texture.h"

namespace anim_test {

class ScopedDirectory {
public:
    explicit ScopedDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedDirectory() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// The vertices the last draw with this texture wrote (0 when it drew nothing).
inline UINT VertexCount(TEXTURE* texture, UINT stride = sizeof(BILLBOARD_VERTEX)) {
    if (!texture->m_pVB) return 0;
    D3DVERTEXBUFFER_DESC desc{};
    texture->m_pVB->GetDesc(&desc);
    return desc.Size / stride;
}

inline D3DCOLOR FirstVertexColour(TEXTURE* texture) {
    if (!texture->m_pVB) return 0;
    BYTE* data = nullptr;
    if (FAILED(texture->m_pVB->Lock(0, 0, &data, D3DLOCK_READONLY))) return 0;
    D3DCOLOR colour = reinterpret_cast<const BILLBOARD_VERTEX*>(data)->color;
    texture->m_pVB->Unlock();
    return colour;
}

// The camera 300 in front of the origin, on -z, looking along +z; unlit, no depth test.
inline void LookAtOrigin() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    D3DXMATRIX view, proj;
    D3DXVECTOR3 eye(0, 0, -300), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.785f, 640.0f / 480.0f, 1.0f, 10000.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    D3DXMatrixIdentity(&GetCamera()->m_matLookAt);
    SetLighting(false);
    SetFogEnable(false);
    SetZEnable(false);
}

// Back-buffer pixels that are not black.
inline int LitPixels() {
    IDirect3DSurface8* back = GetBackBufferSurface();
    D3DLOCKED_RECT lr{};
    if (FAILED(back->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return -1;
    int lit = 0;
    for (int y = 0; y < 480; ++y) {
        const WORD* row = reinterpret_cast<const WORD*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch);
        for (int x = 0; x < 640; ++x)
            if (row[x] != 0) ++lit;
    }
    back->UnlockRect();
    return lit;
}

// The back-buffer pixel as 0xFFRRGGBB.
inline D3DCOLOR BackPixel(int x, int y) {
    D3DLOCKED_RECT lr{};
    if (FAILED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
    WORD p = reinterpret_cast<const WORD*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch)[x];
    GetBackBufferSurface()->UnlockRect();
    DWORD r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return 0xFF000000 | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

}  // namespace anim_test
