// Water drawn with environment bump mapping: a generated ripple texture, whose 2x2 bump matrix
// turns a little every frame, bends the lookup of a lake picture projected from camera space.
// LAKE owns the two textures and the stage set-up; the water surfaces are BUMP_WAVE meshes.
#pragma once

#include "core/math.h"
#include "graphics/mesh.h"
#include "platform/d3d8/d3d8.h"

constexpr int LAKE_COUNT = 128;
constexpr UINT BUMP_MAP_SIZE = 256;

class LAKE {
public:
    LAKE();

    // False when the lake picture or a buffer cannot be made; the bump texture may exist then.
    bool Create(const char* path);
    void Release();
    // Advances the shared lake time and turns the bump matrix with it.
    void Animate();
    void BeginStages();
    void EndStages();
    // Nothing in the game calls it.
    void Draw();

    IDirect3DVertexBuffer8* m_pQuadVB;
    IDirect3DTexture8* m_pLakeTexture;
    IDirect3DVertexBuffer8* m_pGridVB;
    IDirect3DTexture8* m_pBumpTexture;
    MATRIX m_matBump;  // only the upper-left 2x2 is used
    int m_nGridColumns;
    int m_nGridRows;
    int m_nGridTriangles;

    static float s_fTime;  // shared by every lake, never reset
    static MATRIX s_matStage1;
    static MATRIX s_matSavedStage1;
};

void CreateLake();
void ReleaseLake();

// A water mesh placed by the stage script; node and list at once, handle g_bumpWaves.
class BUMP_WAVE : public MESH {
public:
    BUMP_WAVE();
    HRESULT Load(const char* path, DWORD fvf);
    void Release();

    // Appends a node and loads its mesh; the node is kept even when the mesh does not load.
    void Add(const char* path, int number, VECTOR position, float scale);
    // Every wave with the stages of g_lakes[0], which it animates first.
    void DrawAll();
    void FreeAll();
    // Nothing in the game calls it.
    void Unlink(BUMP_WAVE* previous, BUMP_WAVE* node);

    BUMP_WAVE* m_pNext;
    VECTOR m_vPos;
    float m_fScale;
    unsigned char m_nNumber;

    static BUMP_WAVE s_head;
    static BUMP_WAVE* s_pTail;
};

extern BUMP_WAVE g_bumpWaves;

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern LAKE g_lakes[LAKE_COUNT];
// The ripple texture, one level of w x h; null (and a log line) when it cannot be created.
IDirect3DTexture8* CreateBumpMap(UINT width, UINT height, D3DFORMAT format);
