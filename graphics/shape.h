// Small triangle meshes generated in code, kept in buffers of their own and drawn as one indexed
// triangle list.
#pragma once

#include "core/math.h"
#include "graphics/buffer.h"

// More vertices than 16-bit indices can address are refused by every generator.
constexpr unsigned SHAPE_MAX_VERTICES = 65536;

class SHAPE {
public:
    SHAPE();
    ~SHAPE() {}

    // Nothing in the game calls it.
    bool Alloc(unsigned nVertices, unsigned nTriangles);
    // Nothing in the game calls it.
    bool ComputeNormals();
    // Nothing in the game calls it.
    bool Upload();
    bool FreeArrays();
    bool Release();
    // Nothing in the game calls it.
    bool Draw();

    // Nothing in the game calls these.
    bool MakeCube(float fHalf, int nTag);
    bool MakeBox(VECTOR vMin, VECTOR vMax);
    bool MakeBoxFromCorners(const VECTOR* pCorners);
    bool MakeTriangle(MESH_VERTEX v0, MESH_VERTEX v1, MESH_VERTEX v2);
    bool MakeUprightTriangle(float fSize);
    bool MakeSphere(VECTOR vCentre, float fRadius, int nRings, int nTag);
    bool MakeGrid(float fHalf, int nDivisions, int nTag);
    bool MakeOctahedron(float fRadius, int nTag);
    bool MakeHeightGrid(float fCell, int nCount, int nTag);
    bool MakeDoubleSided();
    bool Nop(int nUnused);

    IDirect3DVertexBuffer8* m_pVB;
    IDirect3DIndexBuffer8* m_pIB;
    MESH_VERTEX* m_pVertices;
    WORD* m_pIndices;
    DWORD m_dwTriangles;
    DWORD m_dwVertices;
    int m_nTag;
    float* m_pFaceNormalX;
    float* m_pFaceNormalY;
    float* m_pFaceNormalZ;

private:
    // Nothing in the game calls it.
    bool MakeBoxFrom(const float (*pPositions)[3]);
    // Nothing in the game calls it.
    bool Finish();
};
