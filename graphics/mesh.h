// A static mesh loaded from one .x file into buffers of its own, drawn group by group with one
// material and one texture per attribute group. The draw methods live in graphics/shader_set.cpp,
// beside the shader set that DrawWithShader uses; the rest in graphics/mesh.cpp.
#pragma once

#include "core/math.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx8/mesh.h"

class MESH {
public:
    MESH();

    // 0 on success, E_FAIL when any step fails; a failed load leaves the mesh empty.
    HRESULT Load(const char* path, DWORD fvf);
    void Release();

    // Each returns false and draws nothing while the mesh is not loaded (graphics/shader_set.cpp).
    bool DrawWithShader(MATRIX world, unsigned char shader);
    bool DrawAlpha(MATRIX world, float alpha);
    bool Draw(MATRIX world);
    bool DrawEnvMap(MATRIX world);

    DWORD m_dwFVF;
    unsigned char m_bLoaded;
    float m_fRadius;
    D3DXVECTOR3 m_vCenter;
    ID3DXMesh* m_pMesh;
    IDirect3DVertexBuffer8* m_pVB;
    IDirect3DIndexBuffer8* m_pIB;
    D3DXATTRIBUTERANGE* m_pAttrTable;
    D3DMATERIAL8* m_pMaterials;
    IDirect3DTexture8** m_ppTextures;
    DWORD m_dwGroups;
    ID3DXBuffer* m_pAdjacency;
    char m_szName[260];

private:
    // Frees whatever the mesh holds, loaded or half-built, without a log line.
    void Free();
    // The steps of Load; each returns the name of the step that failed, or null.
    const char* SortByAttribute(ID3DXMesh* loaded, ID3DXMesh** sorted);
    const char* CopyToBuffers(IDirect3DDevice8* device);
    const char* LoadMaterials(const char* path, ID3DXBuffer* materialBuffer, DWORD materialCount,
                              IDirect3DDevice8* device);
    // Streams, indices and one indexed draw per group of the mesh's own buffers.
    void SetBuffers();
    // Draws nothing while m_bOutside is set.
    void DrawGroup(DWORD group);
    // Sets m_bOutside: whether the mesh placed by world lies wholly out of view.
    void CheckView(const MATRIX& world);
    // The box round the positions of m_pVB; a mesh out of view sets its state but leaves its
    // draws out.
    D3DVECTOR m_vBoxMin;
    D3DVECTOR m_vBoxMax;
    unsigned char m_bBox;
    unsigned char m_bOutside;
};

// The texture path of a mesh's material: the mesh's folder followed by the texture name's file
// part, both cut at '\' and '/'. False when the result would not fit in size bytes.
bool MakeMeshTexturePath(const char* meshPath, const char* textureName, char* out, size_t size);
