// Hit spheres of a model's parts: room for 32 parts, each with its own copy of a mesh's vertices
// and indices, its radius and a sphere to show it, and one sphere around them all.
#pragma once

#include "core/math.h"
#include "graphics/buffer.h"
#include "graphics/shape.h"
#include "platform/d3dx8/mesh.h"

constexpr int HIT_PARTS_MAX = 32;

struct HIT_PART {
    DWORD m_dwVertices;
    DWORD m_dwTriangles;
    float m_fRadius;
    VECTOR m_vVectors[4];
    // Owned copies: the meshes they were read from are released at once.
    MESH_VERTEX* m_pVertices;
    WORD* m_pIndices;
    SHAPE m_sphere;
    SHAPE m_shape;
};

class HIT_PARTS {
public:
    HIT_PARTS();
    ~HIT_PARTS();

    void Release();
    // Copies the mesh's vertices (standard format) and indices, sorted by attribute, into a part.
    // Nothing in the game calls these.
    HRESULT AddPart(int nPart, ID3DXMesh* pMesh);
    bool ComputePartRadius(int nPart);
    bool ComputeRadius();
    // Walk a part and report nothing; kept for the tools that once used them.
    // Nothing in the game calls these.
    bool CheckPart(int nPart);
    bool Update();

    HIT_PART m_parts[HIT_PARTS_MAX];
    SHAPE m_shapes[12];
    SHAPE m_sphere;
    SHAPE m_spare;
    float m_fRadius;
    MATRIX m_mat;
    int m_nSpare;
    int m_nParts;

private:
    void FreePartData(HIT_PART& part);
};
