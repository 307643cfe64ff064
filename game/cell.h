// A stage cell: a display mesh and the collision triangles swept against it, read from or
// written to the game's own ".dec" file. Collision positions are in cell units (2400 world
// units); the cell's offset and whatever callers pass are in world units.
#pragma once

#include "core/math.h"
#include "graphics/buffer.h"
#include "graphics/mesh.h"
#include "graphics/model_object.h"
#include "graphics/shape.h"
#include "platform/d3dx8/mesh.h"

constexpr float CELL_SCALE = 2400.0f;
constexpr int COLLISION_SHAPES = 2400;
// The most triangles a cell's picking keeps as candidates.
constexpr int CELL_PICK_CANDIDATES = 1000;

// The triangles of a collision mesh filed into columns over x and z by their first corners, so a
// sweep tests only those within its reach.
struct COLLISION_GRID;

class COLLISION_MESH {
public:
    COLLISION_MESH();
    ~COLLISION_MESH();

    // False for a null mesh; otherwise the triangles of a 274-format, attribute-sorted clone.
    bool BuildFromMesh(ID3DXMesh* mesh);
    // A damaged file (counts the file cannot hold, an index past the vertices) is refused with a
    // log line and leaves the mesh unloaded.
    bool ReadDec(const char* path);
    bool WriteDec(const char* path);
    void Release();
    // Files the loaded triangles into m_pGrid; a mesh with a first corner that is not a finite
    // number keeps none and is swept triangle by triangle. False only when memory runs out.
    bool BuildGrid();
    // Deep copy of src into dst.
    // Nothing in the game calls it.
    static void Copy(COLLISION_MESH* dst, COLLISION_MESH* src);
    // dst := dst followed by b, b's indices moved past dst's vertices.
    // Nothing in the game calls it.
    static bool Merge(COLLISION_MESH* dst, COLLISION_MESH* b);

    SHAPE m_shapes[COLLISION_SHAPES];
    DWORD m_nVertices;
    DWORD m_nTriangles;
    MESH_VERTEX* m_pVertices;
    WORD* m_pIndices;
    int* m_pFlags;
    VECTOR m_vSpare;
    unsigned char* m_pHits;
    bool m_bOwnsArrays;
    VECTOR m_vOffset;
    COLLISION_GRID* m_pGrid;
};

// The sweep of CELL::SweepGround (wall false) or CELL::SweepWall (wall true), testing every
// triangle in index order whether or not the mesh has a grid.
// Nothing in the game calls it.
bool SweepEveryTriangle(COLLISION_MESH* mesh, VECTOR a, VECTOR b, VECTOR* point, VECTOR* normal, bool wall);

// Reads two ".dec" files, joins the second to the first and writes the result to outPath.
// Nothing in the game calls it.
bool MergeDecFiles(const char* outPath, const char* pathA, const char* pathB);

class CELL {
public:
    CELL();
    ~CELL() {}

    // Both always true: a missing file leaves its half empty and a log line.
    bool Load(const char* meshPath, const char* decPath);
    bool LoadAndBuild(const char* meshPath);
    void Release();
    void ClearHitFlags();
    // Segment a to b (world units) against the triangles; the first triangle in index order that
    // it crosses gives the point (world units) and its unnormalised normal (cell units).
    bool SweepGround(VECTOR a, VECTOR b, VECTOR* point, VECTOR* normal);
    // Only from a triangle's front; the point is one segment length short of the crossing.
    bool SweepWall(VECTOR a, VECTOR b, VECTOR* point, VECTOR* normal);
    // A path ending "_coli.x": that mesh kept as it is, the display mesh from the same path
    // without "_coli".
    // Nothing in the game calls it.
    bool LoadWithCollisionMesh(const char* path);
    // Marks the triangle under a screen point in m_nSelected; returns (0,0,0).
    // Nothing in the game calls it.
    VECTOR FindNearest(VECTOR point, float* scale);
    // Mode 0 draws flagged triangles solid, mode 1 hit ones; the rest as wire frames.
    // Nothing in the game calls these.
    void DebugDraw(MODEL_OBJECT* object, int mode);
    bool Nop(int nUnused);
    bool NopVector(VECTOR vUnused);

    MESH m_mesh;
    COLLISION_MESH m_collision;
    char m_szName[260];
    ID3DXMesh* m_pCollisionMesh;
    ID3DXBuffer* m_pAdjacency;
    int m_nReserved;
    int m_nSelected;

private:
    void ReleaseCollisionMesh();
};
