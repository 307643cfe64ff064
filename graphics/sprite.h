// Flat textured rectangles: single sprites and batches in screen space, camera-facing batches in
// the world, the shared quad index buffer, and the vertex building behind them.
#pragma once

#include "core/math.h"
#include "graphics/texture.h"
#include "platform/d3d8/d3d8.h"

class LOCK;
class MODEL_OBJECT;

// Sprite flags.
constexpr int SPRITE_MIRROR_X = 0x01;
constexpr int SPRITE_MIRROR_Y = 0x02;
constexpr int SPRITE_CENTER = 0x04;
constexpr int SPRITE_ANCHOR_RIGHT = 0x08;
constexpr int SPRITE_ANCHOR_BOTTOM = 0x10;
constexpr int SPRITE_FOLD_2 = 0x20;  // vertex 2 becomes a white copy of vertex 0
constexpr int SPRITE_FOLD_1 = 0x40;  // vertex 1 becomes a white copy of vertex 0

struct SPRITE {
    // Zeroes the position, scale, pivot and angles; the rest is the caller's to fill.
    SPRITE() {}

    VECTOR m_vPos;
    VECTOR2 m_vScale;
    VECTOR m_vPivot;
    VECTOR m_vAngle;  // about z, about x, about y
    D3DCOLOR m_color;
    float m_fLeft;
    float m_fTop;
    float m_fRight;
    float m_fBottom;
    int m_nFlags;
};

struct SCREEN_VERTEX {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(SCREEN_VERTEX) == 28);
constexpr DWORD SCREEN_VERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct BILLBOARD_VERTEX {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(BILLBOARD_VERTEX) == 36);
constexpr DWORD BILLBOARD_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// One batch draw holds at most this many sprites: their vertices must stay within 16-bit indices.
constexpr unsigned int SPRITE_BATCH_MAX = 16384;

// The corners and texture coordinates of one sprite quad, before rotation and placement.
struct SPRITE_QUAD {
    float x0, x1, y0, y1;
    float uLeft, uRight, vTop, vBottom;
    float rw, rh;  // the unscaled rectangle size, the centre of the rotations
};

// DrawSprite3D's four vertices with the camera's look-at rotation (unscaled).
// Nothing in the game calls it.
void BuildSprite3DVertices(float texWidth, float texHeight, VECTOR position, VECTOR2 scale, D3DCOLOR colour,
                           const float* rect, int flags, const D3DXMATRIX& lookAt, BILLBOARD_VERTEX out[4]);

void DrawSprite(TEXTURE* texture, VECTOR position, float unused0, float unused1, VECTOR2 scale, VECTOR pivot,
                VECTOR angles, D3DCOLOR colour, const float* rect, int flags);
// The same, with each device step under the lock (the loading scene draws while a worker works);
// only that scene calls it, and no scene change enters it.
void DrawSpriteLocked(TEXTURE* texture, VECTOR position, float unused0, float unused1, VECTOR2 scale, VECTOR pivot,
                      VECTOR angles, D3DCOLOR colour, const float* rect, int flags, LOCK* lock);
void DrawSprites2D(TEXTURE* texture, SPRITE* sprites, unsigned int count);
// Nothing in the game calls it.
void DrawSprite3DFacing(TEXTURE* texture, VECTOR position, VECTOR2 scale, D3DCOLOR colour, const float* rect,
                        int flags, const D3DXMATRIX& lookAt);

// The world draws toward the camera (g_camera's look-at rotation).
void DrawSprites3D(TEXTURE* texture, SPRITE* sprites, unsigned int count);
// Nothing in the game calls it.
void DrawSprite3D(TEXTURE* texture, VECTOR position, VECTOR2 scale, D3DCOLOR colour, const float* rect, int flags);

// Rotations that turn an object toward the camera: about z, about y, and its world matrix
// turned about y with the translation row replaced.
// Nothing in the game calls these.
void BillboardMatrixZ(MODEL_OBJECT* object, MATRIX* out);
void BillboardMatrixY(MODEL_OBJECT* object, MATRIX* out);
void BillboardWorldMatrix(MODEL_OBJECT* object, MATRIX* out);
// The same from the object-to-camera offset d (object position minus camera position).
// Nothing in the game calls these.
void BillboardMatrixZFrom(VECTOR d, MATRIX* out);
void BillboardMatrixYFrom(VECTOR d, MATRIX* out);
void BillboardWorldMatrixFrom(VECTOR d, const MATRIX& world, MATRIX* out);

void CreateQuadIndexBuffer();
void ReleaseQuadIndexBuffer();

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern IDirect3DIndexBuffer8* g_pQuadIB;
// DrawSprite's four vertices (strip order).
void BuildSpriteVertices(float texWidth, float texHeight, VECTOR position, VECTOR2 scale, VECTOR pivot,
                         VECTOR angles, D3DCOLOR colour, const float* rect, int flags, SCREEN_VERTEX out[4]);
// A screen batch's four vertices of one sprite (list order, with the folds).
void BuildScreenBatchVertices(float texWidth, float texHeight, const SPRITE& sprite, SCREEN_VERTEX out[4]);
// The six indices of sprite i of a screen batch, and of a world batch.
void BuildScreenBatchIndices(unsigned int i, WORD out[6]);
void BuildWorldBatchIndices(unsigned int i, WORD out[6]);
// A world batch's four vertices of one sprite, turned by the camera's look-at rotation and
// scaled by 4 so the quad faces the camera.
void BuildWorldBatchVertices(float texWidth, float texHeight, const SPRITE& sprite, const D3DXMATRIX& lookAt,
                             BILLBOARD_VERTEX out[4]);
// The world batch with the camera's look-at rotation given; the camera-bound DrawSprites3D calls
// this with the camera's own.
void DrawSprites3DFacing(TEXTURE* texture, SPRITE* sprites, unsigned int count, const D3DXMATRIX& lookAt);
