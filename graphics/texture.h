// The texture object: a device texture with its size as floats, the buffers the sprite draws
// fill, and the state of a pixel lock; and the lock and fill helpers for its top level.
#pragma once

#include "platform/d3d8/d3d8.h"

constexpr int TEXTURE_NAME_SIZE = 260;

// The last lock of a texture's level 0. The pitch counts pixels of the lock's width (16 or 32 bits).
struct LOCK_INFO {
    int m_nPitch;
    DWORD* m_pBits32;
    WORD* m_pBits16;
    D3DFORMAT m_format;
    int m_nWidth;
    int m_nHeight;
};

// A cell of a texture split into a grid, in texels.
struct CELL_RECT {
    float fLeft;
    float fTop;
    float fRight;
    float fBottom;
};

class TEXTURE {
public:
    TEXTURE();
    ~TEXTURE();
    TEXTURE(const TEXTURE&) = delete;
    TEXTURE& operator=(const TEXTURE&) = delete;

    // An image file, plain or LZSS-compressed (a name ending in "enc"); opaque black is keyed out.
    bool Load(const char* path, D3DFORMAT format);
    bool CreateTexture(int width, int height, D3DFORMAT format);
    // A render target in the back buffer's format, cleared once.
    bool CreateRenderTexture(int width, int height);
    bool Release();
    // Nothing in the game calls it.
    void Fill16(WORD value);
    void Fill32(DWORD value);
    // Nothing in the game calls these.
    bool BeginRender();
    bool EndRender();
    bool CopyFrom(TEXTURE* source, int x, int y, RECT* rect);
    bool CopyBackBuffer();
    // A 1024x512 texture holding a copy of the 640x480 back buffer.
    // Nothing in the game calls these.
    void CreatebackBufferTexture();
    void SplitCells(int cellWidth, int cellHeight);
    // An untransformed screen rectangle showing the whole texture (sprite.cpp).
    // Nothing in the game calls it.
    bool DrawScreenQuad(float left, float top, float right, float bottom, D3DCOLOR colour);

    unsigned char m_bLoaded;
    IDirect3DTexture8* m_pTexture;
    IDirect3DSurface8* m_pSurface;
    char m_szName[TEXTURE_NAME_SIZE];
    IDirect3DVertexBuffer8* m_pVB;
    IDirect3DIndexBuffer8* m_pIB;
    LOCK_INFO m_lock;
    D3DFORMAT m_format;
    float m_fWidth;
    float m_fHeight;
    CELL_RECT* m_pCells;
    // Not in the original object: the number of cells, so users can stay inside the array.
    int m_nCells;
};

// Nothing in the game calls it.
void LockTexture16(IDirect3DTexture8* texture, LOCK_INFO* info);
void UnlockTexture(IDirect3DTexture8* texture);
// Nothing in the game calls it.
void FillRect16(WORD* bits, int pitch, int width, int height, WORD value);

// The black overlay the screen transition stretches over the screen.
// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern TEXTURE g_transitionTexture;

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
void LockTexture32(IDirect3DTexture8* texture, LOCK_INFO* info);
