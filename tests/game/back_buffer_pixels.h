// The device's back buffer read back as 0xRRGGBB pixels, top row first, for tests that look at
// what a scene drew.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/device.h"
#include "platform/d3d8/d3d8.h"

namespace game_test {

inline std::vector<std::uint32_t> BackBufferPixels() {
    std::vector<std::uint32_t> pixels;
    IDirect3DSurface8* surface = GetBackBufferSurface();
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT lr{};
    if (!surface || FAILED(surface->GetDesc(&desc)) || FAILED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY)))
        return pixels;
    for (UINT y = 0; y < desc.Height; ++y) {
        const BYTE* row = static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch;
        for (UINT x = 0; x < desc.Width; ++x) {
            if (desc.Format == D3DFMT_R5G6B5) {
                WORD p = reinterpret_cast<const WORD*>(row)[x];
                pixels.push_back((p >> 11 & 31) << 19 | (p >> 5 & 63) << 10 | (p & 31) << 3);
            } else {
                pixels.push_back(reinterpret_cast<const DWORD*>(row)[x] & 0xFFFFFF);
            }
        }
    }
    surface->UnlockRect();
    return pixels;
}

}  // namespace game_test
