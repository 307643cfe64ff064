// The D3DX 8 texture face: empty textures, and textures made from BMP, DDS, JPEG and PNG files
// on disk or in memory, with size, mip chain, format and colour key chosen as D3DX chooses them.
#pragma once

#include "platform/d3d8/d3d8.h"

// "Use the default": for sizes and mip levels, the image's own; for filters, the usual filter.
#define D3DX_DEFAULT ((UINT)-1)

// Filters (low byte) and their modifiers.
#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (8 << 16)

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_FORCE_DWORD = 0x7fffffff
};

// What the file held, before any conversion.
struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// An empty texture. Sizes of 0 or D3DX_DEFAULT become 256; mip levels 0 or D3DX_DEFAULT make the
// full chain; a format the device cannot hold becomes the nearest one it can (P8, A8P8 and
// D3DFMT_UNKNOWN become A8R8G8B8). Sizes are rounded up to powers of two only on a device whose
// caps ask for it.
HRESULT WINAPI D3DXCreateTexture(LPDIRECT3DDEVICE8 device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool, LPDIRECT3DTEXTURE8* texture);

// The file's own size and format, the full mip chain with the box filter, no colour key, managed.
HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE8 device, LPCSTR srcFile, LPDIRECT3DTEXTURE8* texture);

// The image file (its name goes through the file mapping; its type is told by its bytes):
// - width, height: 0 or D3DX_DEFAULT keep the image's size, others resample it with filter;
// - mipLevels: 0 or D3DX_DEFAULT make the full chain, built with mipFilter (levels a DDS file
//   stores are used as stored); 1 makes one level;
// - format: the one asked for, or the nearest the device holds; D3DFMT_UNKNOWN takes the file's,
//   with alpha when colorKey is not 0;
// - colorKey: every texel equal to it once read as ARGB becomes 0x00000000; 0 keys nothing;
// - srcInfo (may be null) gets what the file held; palette is not written (nothing is left
//   palettised).
// A missing file gives E_FAIL, a damaged, truncated or oversized one D3DXERR_INVALIDDATA, bad
// arguments D3DERR_INVALIDCALL; *texture is null then.
HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE8 device, LPCSTR srcFile, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                            LPDIRECT3DTEXTURE8* texture);

// The same from a whole image file held in memory.
HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                   UINT width, UINT height, UINT mipLevels, DWORD usage,
                                                   D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                   D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                   LPDIRECT3DTEXTURE8* texture);

// What was wrong with the data of this thread's last D3DXCreateTextureFromFileInMemory(Ex): why it
// made no texture, or the damage of a file it made one from anyway ("cut short at byte N ...");
// empty when the data was sound. Data in memory has no name, so the caller that read it names the
// file; the file loads above leave theirs, "texture not loaded: ..." or "texture loaded from a
// damaged file: ...", in win32_LoadProblem.
const char* d3dx8_LastImageDataProblem();

// With the defaults of D3DXCreateTextureFromFileA.
HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                 LPDIRECT3DTEXTURE8* texture);

#define D3DXCreateTextureFromFile D3DXCreateTextureFromFileA
#define D3DXCreateTextureFromFileEx D3DXCreateTextureFromFileExA
