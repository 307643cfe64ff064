/*
 * Keeps owned copies of mesh vertex and index data per part and derives hit radii from them.
 * AddPart clones a mesh into the standard vertex format in system memory, sorts it by attribute
 * and copies its 16-bit buffers into malloc'd arrays that the part owns. ComputePartRadius then
 * sets that part's radius and counts it. ComputeRadius takes the largest radius of the first
 * m_nParts parts. Calls run in that order, part by part, and Release or the destructor frees every
 * slot.
 */
#include "graphics/hit_part.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Zeroed counts and null pointers let Release and FreePartData run on slots that were never
// filled.
HIT_PARTS::HIT_PARTS() : m_fRadius(0.0f), m_nSpare(0), m_nParts(0) {
    for (HIT_PART& part : m_parts) {
        part.m_dwVertices = 0;
        part.m_dwTriangles = 0;
        part.m_fRadius = 0.0f;
        part.m_pVertices = nullptr;
        part.m_pIndices = nullptr;
    }
}

HIT_PARTS::~HIT_PARTS() { Release(); }

// free on null does nothing, so freeing twice is harmless; zeroing the counts stops vertex loops
// from reading freed memory.
void HIT_PARTS::FreePartData(HIT_PART& part) {
    std::free(part.m_pVertices);
    std::free(part.m_pIndices);
    part.m_pVertices = nullptr;
    part.m_pIndices = nullptr;
    part.m_dwVertices = 0;
    part.m_dwTriangles = 0;
}

// Walks all 32 slots, filled or not.
void HIT_PARTS::Release() {
    for (HIT_PART& part : m_parts) {
        part.m_sphere.Release();
        part.m_shape.Release();
        FreePartData(part);
    }
    m_sphere.Release();
    m_spare.Release();
    m_nSpare = 0;
    m_nParts = 0;
}

// The part's old copy is freed only after the clone and sort succeed, so an early failure keeps
// it; any later failure leaves the part empty.
HRESULT HIT_PARTS::AddPart(int nPart, ID3DXMesh* pMesh) {
    if (nPart < 0 || nPart >= HIT_PARTS_MAX || !pMesh) return E_INVALIDARG;
    IDirect3DDevice8* device = nullptr;
    HRESULT hr = pMesh->GetDevice(&device);
    if (FAILED(hr)) return hr;
    ID3DXMesh* clone = nullptr;
    hr = pMesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, MESH_VERTEX_FVF, device, &clone);
    // GetDevice added a reference that the clone no longer needs.
    device->Release();
    if (FAILED(hr)) return hr;
    ID3DXMesh* sorted = nullptr;
    hr = clone->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr, &sorted);
    clone->Release();
    if (FAILED(hr)) return hr;
    // The part keeps its indices as WORDs, so a mesh with 32-bit indices is refused.
    if (sorted->GetOptions() & D3DXMESH_32BIT) {
        sorted->Release();
        return E_FAIL;
    }

    HIT_PART& part = m_parts[nPart];
    FreePartData(part);
    const DWORD vertices = sorted->GetNumVertices();
    const DWORD triangles = sorted->GetNumFaces();
    // The extra byte gives a mesh with zero vertices or faces a non-null block, so the null test
    // below fails only on a real allocation failure.
    part.m_pVertices = static_cast<MESH_VERTEX*>(std::malloc(vertices * sizeof(MESH_VERTEX) + 1));
    part.m_pIndices = static_cast<WORD*>(std::malloc(triangles * 3 * sizeof(WORD) + 1));
    BYTE* data = nullptr;
    hr = (part.m_pVertices && part.m_pIndices) ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = sorted->LockVertexBuffer(0, &data))) {
        std::memcpy(part.m_pVertices, data, vertices * sizeof(MESH_VERTEX));
        sorted->UnlockVertexBuffer();
    }
    if (SUCCEEDED(hr) && SUCCEEDED(hr = sorted->LockIndexBuffer(0, &data))) {
        std::memcpy(part.m_pIndices, data, triangles * 3 * sizeof(WORD));
        sorted->UnlockIndexBuffer();
    }
    sorted->Release();
    if (FAILED(hr)) {
        FreePartData(part);
        return hr;
    }
    // Counts are set only once both copies succeed.
    part.m_dwVertices = vertices;
    part.m_dwTriangles = triangles;
    return S_OK;
}

// The radius is the largest absolute x, y or z of any vertex: a vertex (3, -5, 2) gives 5. Each
// successful call adds one to m_nParts, up to 32, whatever the index, so parts counted out of
// order leave ComputeRadius reading the wrong slots.
bool HIT_PARTS::ComputePartRadius(int nPart) {
    if (nPart < 0 || nPart >= HIT_PARTS_MAX) return false;
    HIT_PART& part = m_parts[nPart];
    part.m_fRadius = 0.0f;
    for (DWORD i = 0; i < part.m_dwVertices; ++i) {
        const MESH_VERTEX& v = part.m_pVertices[i];
        for (float c : {v.x, v.y, v.z}) {
            if (std::fabs(c) > part.m_fRadius) part.m_fRadius = std::fabs(c);
        }
    }
    part.m_sphere.MakeSphere(VECTOR(0.0f, 0.0f, 0.0f), 1.0f, 4, 0);
    if (m_nParts < HIT_PARTS_MAX) m_nParts += 1;
    return true;
}

bool HIT_PARTS::ComputeRadius() {
    m_fRadius = 0.0f;
    for (int i = 0; i < m_nParts; ++i) {
        if (m_parts[i].m_fRadius > m_fRadius) m_fRadius = m_parts[i].m_fRadius;
    }
    // Centred at (0, r, 0) with radius r, the sphere rests on y = 0: r = 2 spans y from 0 to 4.
    m_sphere.MakeSphere(VECTOR(0.0f, m_fRadius, 0.0f), m_fRadius, 8, 0);
    return true;
}

// Returns true for every input, out-of-range parts included.
bool HIT_PARTS::CheckPart(int nPart) {
    if (nPart < 0 || nPart >= HIT_PARTS_MAX) return true;
    for (int pass = 0; pass < 2; ++pass) {
        for (DWORD i = 0; i < m_parts[nPart].m_dwVertices; ++i) {
        }
    }
    return true;
}

bool HIT_PARTS::Update() { return true; }
