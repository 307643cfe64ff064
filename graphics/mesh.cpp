/*
 * Loads a static .x mesh in steps. The mesh is loaded, then sorted by attribute, which yields its
 * bounding sphere and group table. It is cloned to the requested vertex format, its normals are
 * computed, and it is copied into buffers of its own with a box round its positions. Each group
 * then gets one material and one texture. Every step returns the name of the step that failed;
 * Load logs that name, and Free undoes everything, so a failed load leaves the mesh empty. To
 * draw, SetBuffers binds the buffers, CheckView tests the box against the view, and DrawGroup
 * makes one indexed draw per attribute range.
 */
#include "graphics/mesh.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "graphics/buffer.h"
#include "graphics/device.h"
#include "graphics/projection.h"
#include "platform/d3dx8/texture.h"

namespace {

// Load accepts only 32-byte vertex formats, and both buffer sizes and the stream stride use this
// value.
constexpr DWORD MESH_STRIDE = 32;

// Returns the text after the last separator: "data\m\a.x" gives "a.x", a path with no separator
// gives itself, and a trailing separator gives an empty string.
const char* FilePart(const char* path) {
    const char* part = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') part = p + 1;
    }
    return part;
}

// A file without materials draws plain white, lit as the file's own materials are.
D3DMATERIAL8 DefaultMaterial() {
    D3DMATERIAL8 material{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    return material;
}

// All four channels are halved, alpha included: (1, 0.5, 0, 1) becomes (0.5, 0.25, 0, 0.5).
D3DCOLORVALUE Half(D3DCOLORVALUE c) { return {c.r / 2, c.g / 2, c.b / 2, c.a / 2}; }

// The pointer is nulled even when it was already null, so repeated releases are harmless.
template <typename T>
void ReleaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// The folder length includes its separator. For "data\m.x" and "tex/a.bmp", folder is 5 and file
// is "a.bmp", so 11 bytes are needed for "data\a.bmp". A mesh path with no separator yields the
// bare file name.
bool MakeMeshTexturePath(const char* meshPath, const char* textureName, char* out, size_t size) {
    size_t folder = static_cast<size_t>(FilePart(meshPath) - meshPath);
    const char* file = FilePart(textureName);
    size_t fileLength = std::strlen(file);
    // The check runs before anything is written, so out is untouched when the function returns
    // false.
    if (size == 0 || folder + fileLength + 1 > size) return false;
    std::memcpy(out, meshPath, folder);
    std::memcpy(out + folder, file, fileLength + 1);
    return true;
}

MESH::MESH()
    : m_dwFVF(MESH_VERTEX_FVF),
      m_bLoaded(false),
      m_pMesh(nullptr),
      m_pVB(nullptr),
      m_pIB(nullptr),
      m_pAttrTable(nullptr),
      m_pMaterials(nullptr),
      m_ppTextures(nullptr),
      m_dwGroups(0),
      m_pAdjacency(nullptr) {
    // Zero also what zero-filled storage would, so a mesh on the stack releases safely.
    m_fRadius = 0.0f;
    m_vCenter = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    m_szName[0] = '\0';
    m_vBoxMin = {0.0f, 0.0f, 0.0f};
    m_vBoxMax = {0.0f, 0.0f, 0.0f};
    m_bBox = false;
    m_bOutside = false;
}

// Textures are released only up to m_dwGroups, so the count must cover every filled entry before
// the array is freed; the count is cleared last.
void MESH::Free() {
    if (m_ppTextures) {
        for (DWORD i = 0; i < m_dwGroups; ++i) ReleaseCom(m_ppTextures[i]);
    }
    ReleaseCom(m_pAdjacency);
    std::free(m_ppTextures);
    std::free(m_pMaterials);
    std::free(m_pAttrTable);
    m_ppTextures = nullptr;
    m_pMaterials = nullptr;
    m_pAttrTable = nullptr;
    m_dwGroups = 0;
    ReleaseCom(m_pMesh);
    ReleaseCom(m_pVB);
    ReleaseCom(m_pIB);
    m_bLoaded = false;
}

// Only a mesh with a vertex buffer is freed and logged here, so a half-built mesh needs Free.
void MESH::Release() {
    if (!m_pVB) return;
    Free();
    LogRelease(m_szName);
}

HRESULT MESH::Load(const char* path, DWORD fvf) {
    // The format is stored before anything can fail, so even a failed load keeps it.
    m_dwFVF = fvf;
    Release();
    Free();
    // On success the path is copied into m_szName with strcpy, so it must fit there with its
    // terminator.
    if (!path || std::strlen(path) >= sizeof m_szName) {
        LogOpenError(path ? path : "");
        return E_FAIL;
    }
    // The buffers below are laid out as the standard vertex; another size would overrun them.
    if (D3DXGetFVFVertexSize(fvf) != MESH_STRIDE) {
        LogPrintf("MESH: vertex format %lu is not %lu bytes: %s", static_cast<unsigned long>(fvf),
                  static_cast<unsigned long>(MESH_STRIDE), LOG_QUOTE(path).m_szText);
        return E_FAIL;
    }

    IDirect3DDevice8* device = GetGraphicsDevice();
    ID3DXBuffer* materialBuffer = nullptr;
    DWORD materialCount = 0;
    ID3DXMesh* loaded = nullptr;
    // The loader writes m_pAdjacency directly; on failure Free releases it.
    if (!device || FAILED(D3DXLoadMeshFromX(path, D3DXMESH_MANAGED, device, &m_pAdjacency, &materialBuffer,
                                            &materialCount, &loaded))) {
        ReleaseCom(materialBuffer);
        ReleaseCom(loaded);
        Free();
        LogOpenError(path);
        return E_FAIL;
    }

    // Releases the material buffer and frees everything built so far, m_pMesh and the buffers
    // included.
    auto fail = [&](const char* step) {
        LogPrintf("MESH: %s failed: %s", step, LOG_QUOTE(path).m_szText);
        ReleaseCom(materialBuffer);
        Free();
        return E_FAIL;
    };

    ID3DXMesh* sorted = nullptr;
    // SortByAttribute always releases loaded, so no release is needed here.
    if (const char* step = SortByAttribute(loaded, &sorted)) return fail(step);

    // The clone keeps the sorted mesh's options and takes the requested vertex format.
    HRESULT hr = sorted->CloneMeshFVF(sorted->GetOptions(), m_dwFVF, device, &m_pMesh);
    sorted->Release();
    if (FAILED(hr) || !m_pMesh) {
        m_pMesh = nullptr;
        ReleaseCom(materialBuffer);
        Free();
        return E_FAIL;
    }
    // CopyToBuffers' index buffer holds 16-bit indices.
    if (m_pMesh->GetOptions() & D3DXMESH_32BIT) return fail("16-bit indices");
    // Normals are computed before the copy, so m_pVB carries them.
    D3DXComputeNormals(m_pMesh, nullptr);

    if (const char* step = CopyToBuffers(device)) return fail(step);
    if (const char* step = LoadMaterials(path, materialBuffer, materialCount, device)) return fail(step);

    ReleaseCom(materialBuffer);
    m_bLoaded = true;
    LogLoad(path);
    // The name is stored only on success; Release logs it.
    std::strcpy(m_szName, path);
    return 0;
}

// Sorts loaded by attribute into *sorted, keeping its bounding sphere and attribute table; loaded is
// released, and sorted too when a step fails.
const char* MESH::SortByAttribute(ID3DXMesh* loaded, ID3DXMesh** sortedOut) {
    ID3DXMesh* sorted = nullptr;
    // The sorted result is what callers see, so loaded is released whether Optimize succeeds or
    // not.
    HRESULT hr = loaded->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr, &sorted);
    loaded->Release();
    if (FAILED(hr) || !sorted) return "Optimize";

    BYTE* vertices = nullptr;
    if (FAILED(sorted->LockVertexBuffer(0, &vertices))) {
        sorted->Release();
        return "LockVertexBuffer";
    }
    // The sphere comes from the sorted mesh in its loaded format, before the clone.
    D3DXComputeBoundingSphere(vertices, sorted->GetNumVertices(), sorted->GetFVF(), &m_vCenter, &m_fRadius);
    sorted->UnlockVertexBuffer();

    DWORD groups = 0;
    sorted->GetAttributeTable(nullptr, &groups);
    // At least one entry is allocated, so a mesh with no groups still gets a non-null table.
    m_pAttrTable = static_cast<D3DXATTRIBUTERANGE*>(std::calloc(groups ? groups : 1, sizeof(D3DXATTRIBUTERANGE)));
    if (!m_pAttrTable) {
        sorted->Release();
        return "attribute table";
    }
    // m_dwGroups is set only once the table exists.
    m_dwGroups = groups;
    sorted->GetAttributeTable(m_pAttrTable, nullptr);
    *sortedOut = sorted;
    return nullptr;
}

// The mesh's own vertex and index buffers, copied from m_pMesh, and the box round its positions.
const char* MESH::CopyToBuffers(IDirect3DDevice8* device) {
    const DWORD vertexCount = m_pMesh->GetNumVertices();
    const DWORD faceCount = m_pMesh->GetNumFaces();
    if (FAILED(device->CreateVertexBuffer(vertexCount * MESH_STRIDE, D3DUSAGE_WRITEONLY, m_dwFVF, D3DPOOL_MANAGED,
                                          &m_pVB)))
        return "CreateVertexBuffer";
    // Each face has three 16-bit indices, so 100 faces take 600 bytes.
    if (FAILED(device->CreateIndexBuffer(faceCount * 6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_pIB)))
        return "CreateIndexBuffer";

    BYTE* source = nullptr;
    BYTE* target = nullptr;
    // On failure the created buffers stay in place, and the caller's fail frees them.
    if (FAILED(m_pMesh->LockVertexBuffer(0, &source))) return "LockVertexBuffer";
    if (FAILED(m_pVB->Lock(0, 0, &target, 0))) {
        m_pMesh->UnlockVertexBuffer();
        return "Lock";
    }
    std::memcpy(target, source, vertexCount * MESH_STRIDE);
    // The box is read from source while it is still locked. Only plain XYZ positions get a box;
    // any other position type leaves m_bBox false, and CheckView then never culls.
    m_bBox = (m_dwFVF & D3DFVF_POSITION_MASK) == D3DFVF_XYZ &&
             BoxOfPositions(source, vertexCount, MESH_STRIDE, &m_vBoxMin, &m_vBoxMax);
    m_pVB->Unlock();
    m_pMesh->UnlockVertexBuffer();
    if (FAILED(m_pMesh->LockIndexBuffer(0, &source))) return "LockIndexBuffer";
    if (FAILED(m_pIB->Lock(0, 0, &target, 0))) {
        m_pMesh->UnlockIndexBuffer();
        return "Lock";
    }
    std::memcpy(target, source, faceCount * 6);
    m_pIB->Unlock();
    m_pMesh->UnlockIndexBuffer();
    return nullptr;
}

// One material and one texture per group. Each group takes the material its faces name, so no
// group reads past the file's list.
const char* MESH::LoadMaterials(const char* path, ID3DXBuffer* materialBuffer, DWORD materialCount,
                                IDirect3DDevice8* device) {
    // At least one slot is allocated, even for a mesh with no groups.
    m_ppTextures = static_cast<IDirect3DTexture8**>(std::calloc(m_dwGroups ? m_dwGroups : 1, sizeof(IDirect3DTexture8*)));
    m_pMaterials = static_cast<D3DMATERIAL8*>(std::calloc(m_dwGroups ? m_dwGroups : 1, sizeof(D3DMATERIAL8)));
    if (!m_ppTextures || !m_pMaterials) return "material table";

    const D3DXMATERIAL* materials =
        materialBuffer ? static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; i < m_dwGroups; ++i) {
        const DWORD id = m_pAttrTable[i].AttribId;
        // A group whose id lies past the file's list, or a file with no materials, gets the white
        // default.
        const D3DXMATERIAL* entry = (materials && id < materialCount) ? &materials[id] : nullptr;
        D3DMATERIAL8 material = entry ? entry->MatD3D : DefaultMaterial();
        // The file's ambient and emissive are replaced by half the diffuse: a diffuse of 0.8 gives
        // 0.4.
        material.Ambient = Half(material.Diffuse);
        material.Emissive = Half(material.Diffuse);
        m_pMaterials[i] = material;
        m_ppTextures[i] = nullptr;
        if (!entry || !entry->pTextureFilename) continue;
        char texturePath[260];
        // A texture path longer than 260 bytes is skipped, and that group draws untextured.
        if (!MakeMeshTexturePath(path, entry->pTextureFilename, texturePath, sizeof texturePath)) continue;
        IDirect3DTexture8* texture = nullptr;
        // Mips are box-filtered; pixels of opaque black become transparent black through the
        // colour key.
        if (SUCCEEDED(D3DXCreateTextureFromFileExA(device, texturePath, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                   D3DX_FILTER_BOX, 0xFF000000, nullptr, nullptr, &texture)))
            m_ppTextures[i] = texture;
        // The log has no line for a model's textures.
        ReportLoadProblem(texturePath);
    }
    return nullptr;
}

void MESH::SetBuffers() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    // The stride must match the 32-byte layout that Load enforced.
    device->SetStreamSource(0, m_pVB, MESH_STRIDE);
    device->SetIndices(m_pIB, 0);
}

// Without a box, m_bOutside stays false, so the mesh always draws.
void MESH::CheckView(const MATRIX& world) { m_bOutside = m_bBox && IsBoxOutsideView(world, m_vBoxMin, m_vBoxMax); }

// group must be below m_dwGroups. The start index is three per face, so FaceStart 10 starts at
// index 30.
void MESH::DrawGroup(DWORD group) {
    if (m_bOutside) return;
    const D3DXATTRIBUTERANGE& range = m_pAttrTable[group];
    GetGraphicsDevice()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range.VertexStart, range.VertexCount,
                                              3 * range.FaceStart, range.FaceCount);
}
