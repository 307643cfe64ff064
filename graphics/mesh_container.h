// One mesh of a model's frame: the mesh cleaned into attribute-sorted groups with buffers of its
// own, one material and texture per group, and for a mesh with bones its skin data.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx8/mesh.h"

// The container's method before any skinning preparation.
constexpr int MESH_CONTAINER_UNPREPARED = 3;

class MESH_CONTAINER {
public:
    MESH_CONTAINER();
    ~MESH_CONTAINER();

    ID3DXMesh* m_pMesh;
    ID3DXMesh* m_pSplitMesh;
    D3DMATERIAL8* m_pMaterials;
    IDirect3DTexture8** m_ppTextures;
    DWORD m_dwGroups;
    DWORD m_dwMaterials;
    DWORD m_dwSplitGroup;
    MESH_CONTAINER* m_pNext;
    char* m_pszName;
    IDirect3DVertexBuffer8* m_pVB;
    IDirect3DIndexBuffer8* m_pIB;
    ID3DXSkinMesh* m_pSkinMesh;
    D3DXATTRIBUTERANGE* m_pAttrTable;
    D3DXMATRIX** m_pBoneMatrix;
    ID3DXBuffer* m_pBoneNamesBuf;
    ID3DXBuffer* m_pBoneOffsetBuf;
    D3DXMATRIX* m_pBoneOffsetMats;
    DWORD* m_pAdjacency;
    DWORD m_dwMaxFaceInfl;
    ID3DXBuffer* m_pBoneCombinationBuf;
    int m_nMethod;
    DWORD m_dwPaletteSize;
    unsigned char m_bSoftwareVP;
    // Entries of m_pMaterials and m_ppTextures: one per group, at least one.
    DWORD m_dwSlots;
    // The box round the positions of m_pVB, once filled: draws wholly out of view are skipped.
    D3DVECTOR m_vBoxMin;
    D3DVECTOR m_vBoxMax;
    unsigned char m_bBox;
};
