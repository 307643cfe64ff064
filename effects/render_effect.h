// Screen effects through render-target textures: the after-image, two targets used in turn so
// each frame's picture is blended with a faded copy of the one before, and a grid of sprites that
// drifts and falls while the after-image runs.
#pragma once

#include "core/math.h"
#include "graphics/sprite.h"
#include "graphics/texture.h"
#include "platform/d3d8/d3d8.h"

constexpr int AFTERIMAGE_WIDTH = 1024;
constexpr int AFTERIMAGE_HEIGHT = 512;

class AFTERIMAGE {
public:
    // The two targets, each cleared once; the back buffer is the target again after.
    // Nothing in the game calls it.
    bool Create();
    // Nothing in the game calls it.
    void Release();
    void SetAlpha(int alpha);
    // The 640x480 back buffer into both targets.
    // Nothing in the game calls it.
    void CaptureBackBuffer();
    // The next target becomes the one drawn into, cleared.
    // Nothing in the game calls it.
    void BeginFrame();
    // The previous picture over the current target at the alpha, then onto the back buffer.
    // Nothing in the game calls these.
    void EndFrame(int unused);
    void Begin();
    void End();
    void Reset();
    void RestoreTarget();
    // The states of the composite quad; draws nothing.
    // Nothing in the game calls it.
    void PrepareQuad();
    // Do nothing.
    // Nothing in the game calls these.
    void Pause();
    void Resume();
    // alpha := value.
    // Nothing in the game calls it.
    void SetAlphaByte(unsigned char value);

    unsigned char m_byAlpha;
    int m_nCounter;
    int m_nWidth;
    int m_nHeight;
    IDirect3DTexture8* m_pTexture[2];
    IDirect3DSurface8* m_pSurface[2];
    int m_nRunning;

    static D3DCOLOR m_clearColor;
};

extern AFTERIMAGE g_afterimage;

// Nothing in the game calls it.
void SetViewportRect(DWORD x, DWORD y, DWORD width, DWORD height, float minZ, float maxZ);

class GRID_EFFECT {
public:
    GRID_EFFECT();
    ~GRID_EFFECT();
    GRID_EFFECT(const GRID_EFFECT&) = delete;
    GRID_EFFECT& operator=(const GRID_EFFECT&) = delete;

    // The arrays for columns x (rows + 1) points, zeroed; active from then on. False for an empty
    // or oversized grid, or when no memory can be had.
    // Nothing in the game calls it.
    bool Create(int columns, int rows);
    // One step while active; ends itself once its time passes 3.5.
    // Nothing in the game calls it.
    void Update();
    void Destroy();
    // Nothing in the game calls it.
    unsigned char IsActive();

    TEXTURE m_texture;
    SPRITE* m_pSpritesA;
    SPRITE* m_pSpritesB;
    VECTOR* m_pVelocity;
    VECTOR* m_pAccel;
    VECTOR* m_pAngleA;
    VECTOR* m_pAngleB;
    VECTOR* m_pAngleSpeedA;
    VECTOR* m_pAngleSpeedB;
    int m_nColumns;
    int m_nRows;
    float m_fTime;
    unsigned char m_byActive;
};

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern GRID_EFFECT g_gridEffect;
