// Two subjects: the mesh container, and SKIN_MODEL's reading of a Mesh object into one (ReadMesh,
// GenerateMesh; declared in graphics/skin_model.h).
#include "graphics/mesh_container.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log.h"
#include "graphics/buffer.h"
#include "graphics/device.h"
#include "graphics/mesh.h"
#include "graphics/projection.h"
#include "graphics/skin_model.h"
#include "platform/d3dx8/texture.h"

namespace {

constexpr DWORD CONTAINER_STRIDE = 32;

template <typename T>
void ReleaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

D3DCOLORVALUE Half(D3DCOLORVALUE c) { return {c.r / 2, c.g / 2, c.b / 2, c.a / 2}; }

}  // namespace

// Every pointer starts null and every count zero, so the destructor can run on a container that
// failed at any point.
MESH_CONTAINER::MESH_CONTAINER()
    : m_pMesh(nullptr),
      m_pSplitMesh(nullptr),
      m_pMaterials(nullptr),
      m_ppTextures(nullptr),
      m_dwGroups(0),
      m_dwMaterials(0),
      m_dwSplitGroup(0),
      m_pNext(nullptr),
      m_pszName(nullptr),
      m_pVB(nullptr),
      m_pIB(nullptr),
      m_pSkinMesh(nullptr),
      m_pAttrTable(nullptr),
      m_pBoneMatrix(nullptr),
      m_pBoneNamesBuf(nullptr),
      m_pBoneOffsetBuf(nullptr),
      m_pBoneOffsetMats(nullptr),
      m_pAdjacency(nullptr),
      m_dwMaxFaceInfl(0),
      m_pBoneCombinationBuf(nullptr),
      m_nMethod(MESH_CONTAINER_UNPREPARED),
      m_dwPaletteSize(0),
      m_bSoftwareVP(false),
      m_dwSlots(0),
      m_vBoxMin{0.0f, 0.0f, 0.0f},
      m_vBoxMax{0.0f, 0.0f, 0.0f},
      m_bBox(false) {}

// Texture slots are released over m_dwSlots, which TakeMaterials sets when it allocates them.
// m_pBoneOffsetMats is not freed here because it points into m_pBoneOffsetBuf.
MESH_CONTAINER::~MESH_CONTAINER() {
    delete[] m_pMaterials;
    if (m_ppTextures) {
        for (DWORD i = 0; i < m_dwSlots; ++i) ReleaseCom(m_ppTextures[i]);
    }
    delete[] m_ppTextures;
    ReleaseCom(m_pMesh);
    ReleaseCom(m_pSplitMesh);
    ReleaseCom(m_pSkinMesh);
    ReleaseCom(m_pBoneNamesBuf);
    ReleaseCom(m_pBoneOffsetBuf);
    ReleaseCom(m_pBoneCombinationBuf);
    delete[] m_pBoneMatrix;
    delete[] m_pAttrTable;
    delete[] m_pszName;
    delete[] m_pAdjacency;
    // The rest of the list is freed iteratively so long lists stay shallow.
    MESH_CONTAINER* next = m_pNext;
    // Each next container's link is cleared before it is deleted, so its destructor does not walk
    // the rest of the list again; a list of any length nests only one level deep.
    m_pNext = nullptr;
    while (next) {
        MESH_CONTAINER* after = next->m_pNext;
        next->m_pNext = nullptr;
        delete next;
        next = after;
    }
    ReleaseCom(m_pVB);
    ReleaseCom(m_pIB);
}

namespace {

// The mesh sorted into groups, in the standard vertex format, with buffers of its own.
HRESULT BuildDrawable(MESH_CONTAINER* c, ID3DXSkinMesh* skin, IDirect3DDevice8* device, const char* file) {
    ID3DXMesh* original = nullptr;
    HRESULT hr = skin->GetOriginalMesh(&original);
    // A null mesh with a success code is reported as E_FAIL.
    if (FAILED(hr) || !original) {
        LogPrintf("error -> Optimize : %s", LOG_QUOTE(file).m_szText);
        return FAILED(hr) ? hr : E_FAIL;
    }
    ID3DXMesh* sorted = nullptr;
    // original is released whatever the result; only sorted is kept.
    hr = original->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr, &sorted);
    original->Release();
    if (FAILED(hr)) {
        LogPrintf("error -> Optimize : %s", LOG_QUOTE(file).m_szText);
        return hr;
    }
    DWORD groups = 0;
    hr = sorted->GetAttributeTable(nullptr, &groups);
    if (SUCCEEDED(hr)) {
        // At least one entry is allocated. If the allocation fails, hr keeps its success value,
        // and the failure surfaces at the null check after the clone.
        c->m_pAttrTable = new (std::nothrow) D3DXATTRIBUTERANGE[groups ? groups : 1];
        if (c->m_pAttrTable) hr = sorted->GetAttributeTable(c->m_pAttrTable, nullptr);
    }
    if (FAILED(hr)) {
        sorted->Release();
        LogPrintf("error -> GetAttributeTable : %s", LOG_QUOTE(file).m_szText);
        return hr;
    }
    c->m_dwGroups = groups;
    hr = sorted->CloneMeshFVF(0, MESH_VERTEX_FVF, device, &c->m_pMesh);
    sorted->Release();
    if (FAILED(hr)) {
        // Nulled so the destructor does not release something the failed clone may have left.
        c->m_pMesh = nullptr;
        LogPrintf("error -> CloneMeshFVF : %s", LOG_QUOTE(file).m_szText);
        return hr;
    }
    if (!c->m_pAttrTable) {
        LogPrintf("error -> m_pAttrTable == NULL : %s", LOG_QUOTE(file).m_szText);
        return E_OUTOFMEMORY;
    }
    // The buffers below hold 16-bit indices.
    if (c->m_pMesh->GetOptions() & D3DXMESH_32BIT) {
        LogPrintf("error -> CloneMeshFVF : %s", LOG_QUOTE(file).m_szText);
        return E_FAIL;
    }
    D3DXComputeNormals(c->m_pMesh, nullptr);

    const DWORD vertices = c->m_pMesh->GetNumVertices();
    const DWORD faces = c->m_pMesh->GetNumFaces();
    // On any failure from here on, the container keeps what it has built; ReadMesh deletes it, and
    // the destructor releases it.
    if (FAILED(hr = device->CreateVertexBuffer(vertices * CONTAINER_STRIDE, 0, MESH_VERTEX_FVF, D3DPOOL_MANAGED,
                                               &c->m_pVB)))
        return hr;
    if (FAILED(hr = device->CreateIndexBuffer(faces * 6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &c->m_pIB))) return hr;
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    if (FAILED(hr = c->m_pMesh->LockVertexBuffer(0, &source))) return hr;
    if (SUCCEEDED(hr = c->m_pVB->Lock(0, 0, &target, 0))) {
        std::memcpy(target, source, static_cast<size_t>(vertices) * CONTAINER_STRIDE);
        c->m_pVB->Unlock();
        // The box is read from source, which stays locked until the next line.
        c->m_bBox = BoxOfPositions(source, vertices, CONTAINER_STRIDE, &c->m_vBoxMin, &c->m_vBoxMax);
    }
    c->m_pMesh->UnlockVertexBuffer();
    if (FAILED(hr)) return hr;
    if (FAILED(hr = c->m_pMesh->LockIndexBuffer(0, &source))) return hr;
    if (SUCCEEDED(hr = c->m_pIB->Lock(0, 0, &target, 0))) {
        std::memcpy(target, source, static_cast<size_t>(faces) * 6);
        c->m_pIB->Unlock();
    }
    c->m_pMesh->UnlockIndexBuffer();
    return hr;
}

// The container's name as the file gives it; the failure is logged.
HRESULT ReadContainerName(IDirectXFileData* object, MESH_CONTAINER* c, const char* file) {
    DWORD nameSize = 0;
    HRESULT hr;
    // The first call asks only for the name's size.
    if (FAILED(hr = object->GetName(nullptr, &nameSize))) {
        LogPrintf("error -> GetName : %s", LOG_QUOTE(file).m_szText);
        return hr;
    }
    // A size of zero leaves m_pszName null.
    if (nameSize != 0) {
        c->m_pszName = new (std::nothrow) char[nameSize];
        if (!c->m_pszName) {
            LogPrintf("E_OUTOFMEMORY -> %s", LOG_QUOTE(file).m_szText);
            return E_OUTOFMEMORY;
        }
        if (FAILED(hr = object->GetName(c->m_pszName, &nameSize))) {
            LogPrintf("error -> GetName : %s", LOG_QUOTE(file).m_szText);
            return hr;
        }
    }
    return S_OK;
}

// Three neighbours per face from the loader's buffer, or none at all when it holds fewer.
HRESULT CopyAdjacency(MESH_CONTAINER* c, DWORD faces, ID3DXBuffer* adjacency, const char* file) {
    // The extra entry keeps the allocation non-empty when there are zero faces.
    c->m_pAdjacency = new (std::nothrow) DWORD[static_cast<size_t>(faces) * 3 + 1];
    if (!c->m_pAdjacency) {
        LogPrintf("E_OUTOFMEMORY : %s", LOG_QUOTE(file).m_szText);
        return E_OUTOFMEMORY;
    }
    // For 4 faces, 48 bytes are needed. A shorter or missing buffer is filled with 0xFFFFFFFF,
    // which D3DX reads as "no neighbour".
    if (adjacency && adjacency->GetBufferSize() >= faces * 3 * sizeof(DWORD))
        std::memcpy(c->m_pAdjacency, adjacency->GetBufferPointer(), faces * 3 * sizeof(DWORD));
    else
        std::memset(c->m_pAdjacency, 0xFF, faces * 3 * sizeof(DWORD));
    return S_OK;
}

// One material and texture per group, each taken from the material its faces name, so a short
// material list never sends the draw past its end.
HRESULT TakeMaterials(MESH_CONTAINER* c, ID3DXBuffer* materialBuffer, DWORD materialCount, IDirect3DDevice8* device,
                      const char* file) {
    const D3DXMATERIAL* materials =
        materialBuffer ? static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer()) : nullptr;
    c->m_dwMaterials = materialCount;
    // There is at least one slot, and the destructor's release loop relies on m_dwSlots.
    c->m_dwSlots = c->m_dwGroups ? c->m_dwGroups : 1;
    // Value-initialised, so materials start zeroed and textures start null.
    c->m_pMaterials = new (std::nothrow) D3DMATERIAL8[c->m_dwSlots]();
    c->m_ppTextures = new (std::nothrow) IDirect3DTexture8*[c->m_dwSlots]();
    if (!c->m_pMaterials || !c->m_ppTextures) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < c->m_dwSlots; ++i) {
        // Groups with a table use its AttribId. Otherwise the slot index is used, as for skinned
        // containers, whose table these steps never fill.
        const DWORD id = c->m_pAttrTable && i < c->m_dwGroups ? c->m_pAttrTable[i].AttribId : i;
        if (materials && materialCount != 0 && id < materialCount) {
            D3DMATERIAL8 material = materials[id].MatD3D;
            material.Ambient = Half(material.Diffuse);
            material.Emissive = Half(material.Diffuse);
            c->m_pMaterials[i] = material;
            const char* name = materials[id].pTextureFilename;
            // An empty or missing name leaves the slot untextured.
            if (!name || !*name) continue;
            char path[260];
            if (!MakeMeshTexturePath(file, name, path, sizeof path)) {
                LogOpenError(name);
                continue;
            }
            if (FAILED(D3DXCreateTextureFromFileA(device, path, &c->m_ppTextures[i]))) {
                c->m_ppTextures[i] = nullptr;
                LogOpenError(path);
            } else {
                ReportLoadProblem(path);  // loaded from a damaged file: no line of the log names it
            }
        } else {
            // The fallback sets emissive to the full diffuse, while matched materials get half.
            D3DMATERIAL8 material{};
            if (materials && materialCount == 0) material = materials[0].MatD3D;
            material.Ambient = Half(material.Diffuse);
            material.Emissive = material.Diffuse;
            c->m_pMaterials[i] = material;
        }
    }
    return S_OK;
}

}  // namespace

// A container is built, given its name, filled from the skin mesh and its adjacency, and then made
// drawable by either the bone path or the plain path. Materials come last. finish releases the
// temporary interfaces, then either deletes the container or hands it to the parent frame, so only
// a container that passed every step is attached.
HRESULT SKIN_MODEL::ReadMesh(IDirectXFileData* pxofobjCur, FRAME* pframeParent) {
    const char* file = m_szFileName;
    IDirect3DDevice8* device = GetGraphicsDevice();
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materialBuffer = nullptr;
    DWORD materialCount = 0;
    ID3DXSkinMesh* skin = nullptr;
    HRESULT hr = S_OK;

    MESH_CONTAINER* c = new (std::nothrow) MESH_CONTAINER;
    auto finish = [&](HRESULT result) {
        ReleaseCom(adjacency);
        ReleaseCom(materialBuffer);
        ReleaseCom(skin);
        if (FAILED(result)) {
            delete c;
        } else {
            pframeParent->AddMeshContainer(c);
        }
        return result;
    };
    // Returns before finish, since nothing has been acquired yet.
    if (!c) {
        LogPrintf("E_OUTOFMEMORY -> %s", LOG_QUOTE(file).m_szText);
        return E_OUTOFMEMORY;
    }

    if (FAILED(hr = ReadContainerName(pxofobjCur, c, file))) return finish(hr);

    if (!device) {
        hr = E_FAIL;
    } else {
        // The bone name and offset buffers are written straight into the container, so its
        // destructor frees them on failure.
        hr = D3DXLoadSkinMeshFromXof(pxofobjCur, 0, device, &adjacency, &materialBuffer, &materialCount,
                                     &c->m_pBoneNamesBuf, &c->m_pBoneOffsetBuf, &skin);
    }
    if (FAILED(hr)) {
        LogPrintf("error -> D3DXLoadSkinMeshFromXof : %s", LOG_QUOTE(file).m_szText);
        return finish(hr);
    }

    if (FAILED(hr = CopyAdjacency(c, skin->GetNumFaces(), adjacency, file))) return finish(hr);

    const DWORD bones = skin->GetNumBones();
    if (bones != 0) {
        // m_maxBones grows to the largest bone count of any container read.
        if (bones > m_maxBones) m_maxBones = bones;
        c->m_pBoneMatrix = new (std::nothrow) D3DXMATRIX*[bones]();
        if (!c->m_pBoneMatrix) {
            LogPrintf("m_pBoneMatrix == NULL : %s", LOG_QUOTE(file).m_szText);
            return finish(E_OUTOFMEMORY);
        }
        // The offset matrices point into m_pBoneOffsetBuf and live only as long as it does.
        c->m_pBoneOffsetMats =
            c->m_pBoneOffsetBuf ? static_cast<D3DXMATRIX*>(c->m_pBoneOffsetBuf->GetBufferPointer()) : nullptr;
        c->m_pSkinMesh = skin;
        // Ownership passes to the container, and nulling skin stops finish from releasing it.
        skin = nullptr;
        // A skinned container has one group per material, so 3 materials give 3 slots.
        c->m_dwGroups = materialCount;
        if (FAILED(hr = GenerateMesh(c))) {
            LogPrintf("error -> GenerateMesh : %s", LOG_QUOTE(file).m_szText);
            return finish(hr);
        }
    } else {
        // The plain path leaves skin with this function, and finish releases it.
        hr = BuildDrawable(c, skin, device, file);
        if (FAILED(hr)) return finish(hr);
    }

    // The material step's result decides whether the container is attached or deleted.
    return finish(TakeMaterials(c, materialBuffer, materialCount, device, file));
}

// Needs a skin mesh. It copies the adjacency into a local array, turns off software vertex
// processing on the mesh's device and reads its caps. It then releases the container's mesh and
// split mesh, frees the model's bone matrices and copies the model's method into the container.
// The result is that of GetDevice or GetDeviceCaps.
HRESULT SKIN_MODEL::GenerateMesh(MESH_CONTAINER* pmcMesh) {
    if (!pmcMesh || !pmcMesh->m_pSkinMesh) return E_INVALIDARG;
    const DWORD faces = pmcMesh->m_pSkinMesh->GetNumFaces();
    DWORD* adjacency = new (std::nothrow) DWORD[static_cast<size_t>(faces) * 3 + 1];
    if (!adjacency) return E_OUTOFMEMORY;
    // The copy happens only when ReadMesh's CopyAdjacency has filled m_pAdjacency.
    if (pmcMesh->m_pAdjacency) std::memcpy(adjacency, pmcMesh->m_pAdjacency, faces * 3 * sizeof(DWORD));
    IDirect3DDevice8* device = nullptr;
    HRESULT hr = pmcMesh->m_pSkinMesh->GetDevice(&device);
    if (SUCCEEDED(hr)) {
        device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
        D3DCAPS8 caps{};
        hr = device->GetDeviceCaps(&caps);
        device->Release();
    }
    // The container's own vertex and index buffers are left as they are.
    ReleaseCom(pmcMesh->m_pMesh);
    ReleaseCom(pmcMesh->m_pSplitMesh);
    // The model-wide matrices are nulled after deletion, so a second call does not free them
    // twice.
    delete[] m_pBoneMatrices;
    m_pBoneMatrices = nullptr;
    pmcMesh->m_nMethod = m_nMethod;
    delete[] adjacency;
    return hr;
}
