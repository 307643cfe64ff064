// Textures made from an image file in memory, with the size, mip levels, format and colour key
// picked by the last bytes of the input, then every level locked and read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/d3dx8/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDirect3DDevice8* device = fuzz::Device();
    // FuzzedDataProvider takes the picks from the end of the input, so the image is the front of
    // data.
    FuzzedDataProvider pick(data, size);
    const UINT sizes[] = {D3DX_DEFAULT, 0, 1, 3, 16, 64};
    const UINT width = pick.PickValueInArray(sizes);
    const UINT height = pick.PickValueInArray(sizes);
    const UINT levels[] = {D3DX_DEFAULT, 0, 1, 2, 5};
    const UINT mipLevels = pick.PickValueInArray(levels);
    const D3DFORMAT formats[] = {D3DFMT_UNKNOWN,  D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                 D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_P8,       D3DFMT_A8P8,
                                 D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5};
    const D3DFORMAT format = pick.PickValueInArray(formats);
    const D3DCOLOR keys[] = {0, 0xFF000000u, 0xFFFF00FFu};
    const D3DCOLOR key = pick.PickValueInArray(keys);
    const DWORD filters[] = {D3DX_DEFAULT, D3DX_FILTER_NONE, D3DX_FILTER_POINT, D3DX_FILTER_LINEAR, D3DX_FILTER_BOX};
    const DWORD filter = pick.PickValueInArray(filters);
    // What the picks left is exactly the first imageSize bytes of data, passed as the image.
    const std::size_t imageSize = pick.remaining_bytes();

    D3DXIMAGE_INFO info{};
    IDirect3DTexture8* texture = nullptr;
    // The same filter serves both the image and the mip levels; the info is filled as the image is
    // read.
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, data, static_cast<UINT>(imageSize), width, height,
                                                     mipLevels, 0, format, D3DPOOL_MANAGED, filter, filter, key,
                                                     &info, nullptr, &texture);
    if (FAILED(hr)) {
        // A failed create must hand back no texture; a trap makes the fuzzer report one that does.
        if (texture) __builtin_trap();
        return 0;
    }
    // Volatile, so the reads of each level's last byte are kept.
    volatile BYTE sink = 0;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        // A level whose description or lock fails is skipped and not unlocked, since nothing was
        // locked.
        if (FAILED(texture->GetLevelDesc(level, &desc)) || FAILED(texture->LockRect(level, &locked, nullptr, 0)))
            continue;
        // The last byte of the level: a lock too small for its description would fault here.
        const bool compressed = desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT2 ||
                                desc.Format == D3DFMT_DXT3 || desc.Format == D3DFMT_DXT4 || desc.Format == D3DFMT_DXT5;
        // Compressed formats store 4 by 4 blocks, so one pitch covers four pixel rows; a height of
        // 6 gives (6 + 3) / 4 = 2 rows.
        const UINT rows = compressed ? (desc.Height + 3) / 4 : desc.Height;
        if (rows > 0 && locked.Pitch > 0)
            sink = sink + static_cast<BYTE*>(locked.pBits)[static_cast<size_t>(rows) * locked.Pitch - 1];
        texture->UnlockRect(level);
    }
    texture->Release();
    return 0;
}
