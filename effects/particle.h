// Point-sprite particles: dust, puffs and bursts thrown into the world, each one textured point,
// drawn as one point list per kind and frame. POINT_SPRITE is the batch that draws a set of points
// with one texture (the stars use it too).
#pragma once

#include "core/math.h"
#include "platform/d3d8/d3d8.h"

constexpr int PARTICLE_KINDS = 2;
// The two kinds share a texture and differ in point size.
constexpr int PARTICLE_LARGE = 0;
constexpr int PARTICLE_SMALL = 1;
constexpr int POINT_SPRITE_NAME_SIZE = 260;

// A float's 32 bits as a render-state or texture-stage value.
DWORD FloatBits(float value);

struct PARTICLE_TYPE {
    char szTexture[POINT_SPRITE_NAME_SIZE];
    float fPointSize;
    int nBlendMode;
};

// One point of a batch; the fourth word of the position is not used.
struct SPRITE_POINT {
    // Zeroes the position; the colour is the caller's to fill.
    SPRITE_POINT() {}

    VECTOR m_vPos;
    D3DCOLOR m_color;
};

class POINT_SPRITE {
public:
    // Opaque black is keyed out of the picture. Logs "Load -> name" or the open error.
    bool Load(const char* path, float pointSize, int blendMode);
    void Release();
    // Nothing is drawn while no texture is loaded.
    void Draw(SPRITE_POINT* points, int count);

    IDirect3DTexture8* m_pTexture;
    IDirect3DVertexBuffer8* m_pVB;  // alive only during a draw
    char m_szName[POINT_SPRITE_NAME_SIZE];
    float m_fPointSize;
    int m_nBlendMode;
};

// A self-linked list: the class is node and manager at once; heap nodes are zero-filled blocks
// on which no constructor runs.
class PARTICLE {
public:
    // Kinds other than 0 and 1 have no sprite to draw with: they are refused (false).
    bool Add(unsigned char kind, VECTOR position, VECTOR velocity, float gravity, VECTOR unused, float rise,
             unsigned char alpha, unsigned char red, unsigned char green, unsigned char blue, unsigned char fade);
    // Once a frame: update every particle, batch per kind, draw.
    void DrawAll();
    void Unlink(PARTICLE* previous, PARTICLE* node);
    void FreeAll();
    void LoadTextures();
    void ReleaseAll();

    // One frame of one particle: moves it and writes the point it shows (colour with the alpha
    // before this frame's fade). True while it lives on.
    static bool Update(PARTICLE* node, SPRITE_POINT* point);

    unsigned char m_byKind;
    VECTOR m_vPos;
    VECTOR m_vVelocity;
    VECTOR m_vOffset;
    VECTOR m_vOrigin;
    float m_fGravity;
    float m_fFall;
    float m_fRise;
    short m_sAlpha;
    short m_sRed;
    short m_sGreen;
    short m_sBlue;
    unsigned char m_byFade;
    PARTICLE* m_pNext;

    static PARTICLE m_head;
    static PARTICLE* m_pTail;
};

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern PARTICLE g_particles;

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern const PARTICLE_TYPE ParticleTypeTable[PARTICLE_KINDS];

// One per particle kind.
extern POINT_SPRITE g_particleSprites[PARTICLE_KINDS];
