// ID3DXMesh: the mesh object over a device vertex buffer and index buffer, with the per-face
// attributes and the attribute table kept beside them in memory.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/d3dx8/mesh_local.h"

namespace d3dx8 {
namespace {

// Maps each D3DXMESH option bit to the D3DUSAGE bit it sets on the vertex buffer. A mesh option
// that is not listed here adds nothing to the usage.
constexpr DWORD kVertexUsageBits[][2] = {
    {D3DXMESH_VB_WRITEONLY, D3DUSAGE_WRITEONLY},   {D3DXMESH_VB_DYNAMIC, D3DUSAGE_DYNAMIC},
    {D3DXMESH_VB_SOFTWAREPROCESSING, D3DUSAGE_SOFTWAREPROCESSING},
    {D3DXMESH_DONOTCLIP, D3DUSAGE_DONOTCLIP},      {D3DXMESH_POINTS, D3DUSAGE_POINTS},
    {D3DXMESH_RTPATCHES, D3DUSAGE_RTPATCHES},      {D3DXMESH_NPATCHES, D3DUSAGE_NPATCHES},
};
// Same mapping for the index buffer. It reads the IB_ flags instead of the VB_ ones, while
// DONOTCLIP, POINTS and the two patch flags feed both buffers.
constexpr DWORD kIndexUsageBits[][2] = {
    {D3DXMESH_IB_WRITEONLY, D3DUSAGE_WRITEONLY},   {D3DXMESH_IB_DYNAMIC, D3DUSAGE_DYNAMIC},
    {D3DXMESH_IB_SOFTWAREPROCESSING, D3DUSAGE_SOFTWAREPROCESSING},
    {D3DXMESH_DONOTCLIP, D3DUSAGE_DONOTCLIP},      {D3DXMESH_POINTS, D3DUSAGE_POINTS},
    {D3DXMESH_RTPATCHES, D3DUSAGE_RTPATCHES},      {D3DXMESH_NPATCHES, D3DUSAGE_NPATCHES},
};

template <std::size_t N>
DWORD UsageOf(DWORD options, const DWORD (&bits)[N][2]) {
    DWORD usage = 0;
    for (const auto& pair : bits)
        if (options & pair[0]) usage |= pair[1];
    return usage;
}

// Managed wins when both pool bits are set. The default pool is used only when neither bit is set.
D3DPOOL PoolOf(DWORD options, DWORD managed, DWORD systemMemory) {
    if (options & managed) return D3DPOOL_MANAGED;
    if (options & systemMemory) return D3DPOOL_SYSTEMMEM;
    return D3DPOOL_DEFAULT;
}

// Copies one vertex between layouts: what both have, texture sets as far as both go.
void ConvertVertex(const std::byte* from, const FvfLayout& in, std::byte* to, const FvfLayout& out) {
    std::memcpy(to, from, 12);  // x, y, z
    // The fourth position float is copied only when both layouts have four; otherwise the
    // destination slot is left as the caller supplied it.
    if (in.positionFloats == 4 && out.positionFloats == 4) std::memcpy(to + 12, from + 12, 4);
    const int blend = std::min(in.blendFloats, out.blendFloats);
    // Blend weights follow the position in both layouts, so their offsets are 4 bytes times each
    // layout's own position float count. Only the smaller weight count is copied: 3 weights in and
    // 1 out copies one float.
    if (blend > 0) std::memcpy(to + 4 * out.positionFloats, from + 4 * in.positionFloats, 4 * blend);
    // A negative offset means the layout lacks that field, so a field moves only when both layouts
    // have it.
    auto copy = [&](int src, int dst, std::size_t bytes) {
        if (src >= 0 && dst >= 0) std::memcpy(to + dst, from + src, bytes);
    };
    // A colour the output has but the input lacks is set to opaque white, rather than left as
    // whatever bytes the destination held.
    auto white = [&](int src, int dst) {
        if (dst >= 0 && src < 0) {
            const D3DCOLOR opaque = 0xFFFFFFFF;
            std::memcpy(to + dst, &opaque, 4);
        }
    };
    copy(in.normal, out.normal, 12);
    copy(in.pointSize, out.pointSize, 4);
    copy(in.diffuse, out.diffuse, 4);
    copy(in.specular, out.specular, 4);
    white(in.diffuse, out.diffuse);
    white(in.specular, out.specular);
    // Texture set t maps to set t, for the sets both layouts have. Each copies the smaller float
    // count, so 2D to 3D coordinates leaves the third float untouched.
    for (int t = 0; t < std::min(in.texCount, out.texCount); ++t)
        std::memcpy(to + out.texOffset[t], from + in.texOffset[t], 4 * std::min(in.texFloats[t], out.texFloats[t]));
}

}  // namespace

// Validates the arguments, then builds the mesh and both device buffers. On any failure *mesh
// stays null.
HRESULT Mesh::Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                     Mesh** mesh) {
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    const FvfLayout layout = DescribeFvf(fvf);
    const bool wide = (options & D3DXMESH_32BIT) != 0;
    if (!device || numFaces == 0 || numVertices == 0 || !layout.valid) return D3DERR_INVALIDCALL;
    // Sixteen-bit indices cannot address more than kMax16BitVertices vertices, so larger meshes
    // need D3DXMESH_32BIT.
    if (!wide && numVertices > kMax16BitVertices) return D3DERR_INVALIDCALL;
    // Byte sizes are computed in 64 bits so large counts cannot wrap. Anything beyond the UINT
    // range the buffer calls take is reported as out of memory.
    const std::uint64_t vertexBytes = std::uint64_t{numVertices} * layout.size;
    const std::uint64_t indexBytes = std::uint64_t{numFaces} * 3 * (wide ? 4 : 2);
    if (vertexBytes > 0xFFFFFFFFu || indexBytes > 0xFFFFFFFFu) return E_OUTOFMEMORY;

    // A nothrow new yields null rather than throwing. The attribute vector's allocation can still
    // throw, hence the try around it.
    Mesh* m = new (std::nothrow) Mesh();
    if (!m) return E_OUTOFMEMORY;
    try {
        // Every face starts with attribute 0, and the attribute table starts empty.
        m->attributes_.assign(numFaces, 0);
    } catch (const std::bad_alloc&) {
        delete m;
        return E_OUTOFMEMORY;
    }
    // The device is referenced before the buffers exist, so a later Release through the destructor
    // balances this AddRef.
    m->device_ = device;
    device->AddRef();
    m->options_ = options;
    m->fvf_ = fvf;
    m->layout_ = layout;
    m->numFaces_ = numFaces;
    m->numVertices_ = numVertices;
    HRESULT hr = E_OUTOFMEMORY;
    try {
        hr = device->CreateVertexBuffer(static_cast<UINT>(vertexBytes), UsageOf(options, kVertexUsageBits), fvf,
                                        PoolOf(options, D3DXMESH_VB_MANAGED, D3DXMESH_VB_SYSTEMMEM),
                                        &m->vertexBuffer_);
        // The index buffer is attempted only if the vertex buffer succeeded, so the first failing
        // code is the one returned.
        if (SUCCEEDED(hr))
            hr = device->CreateIndexBuffer(static_cast<UINT>(indexBytes), UsageOf(options, kIndexUsageBits),
                                           wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                           PoolOf(options, D3DXMESH_IB_MANAGED, D3DXMESH_IB_SYSTEMMEM),
                                           &m->indexBuffer_);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        // Release is used rather than delete, so the destructor undoes the device reference and
        // any buffer already created.
        m->Release();
        return hr;
    }
    *mesh = m;
    return D3D_OK;
}

// Each member is null-checked because a Create that failed part-way can reach the destructor with
// buffers missing.
Mesh::~Mesh() {
    if (vertexBuffer_) vertexBuffer_->Release();
    if (indexBuffer_) indexBuffer_->Release();
    if (device_) device_->Release();
}

HRESULT Mesh::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // All three mesh interface IDs resolve to this same object, with a reference the caller must
    // release.
    if (riid == IID_IUnknown || riid == IID_ID3DXBaseMesh || riid == IID_ID3DXMesh) {
        AddRef();
        *object = static_cast<ID3DXMesh*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Mesh::AddRef() { return ++refs_; }

ULONG Mesh::Release() {
    // The count is taken before any delete, so the returned value never reads freed memory.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Mesh::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

// The declaration is regenerated from the stored FVF on every call.
HRESULT Mesh::GetDeclaration(DWORD declaration[MAX_FVF_DECL_SIZE]) { return D3DXDeclaratorFromFVF(fvf_, declaration); }

HRESULT Mesh::GetVertexBuffer(IDirect3DVertexBuffer8** vertexBuffer) {
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    vertexBuffer_->AddRef();
    *vertexBuffer = vertexBuffer_;
    return D3D_OK;
}

HRESULT Mesh::GetIndexBuffer(IDirect3DIndexBuffer8** indexBuffer) {
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    indexBuffer_->AddRef();
    *indexBuffer = indexBuffer_;
    return D3D_OK;
}

// Offset 0 and size 0 lock the whole buffer; the flags pass straight through.
HRESULT Mesh::LockVertexBuffer(DWORD flags, BYTE** data) { return vertexBuffer_->Lock(0, 0, data, flags); }
HRESULT Mesh::UnlockVertexBuffer() { return vertexBuffer_->Unlock(); }
HRESULT Mesh::LockIndexBuffer(DWORD flags, BYTE** data) { return indexBuffer_->Lock(0, 0, data, flags); }
HRESULT Mesh::UnlockIndexBuffer() { return indexBuffer_->Unlock(); }

// Attributes live in host memory, so the lock hands out attributes_' storage directly and ignores
// the flags. The pointer is good only until attributes_ is replaced, as OptimizeInplace does.
HRESULT Mesh::LockAttributeBuffer(DWORD, DWORD** data) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    return D3D_OK;
}

// There is nothing to release; edits made through the pointer are already in attributes_.
HRESULT Mesh::UnlockAttributeBuffer() { return D3D_OK; }

HRESULT Mesh::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) {
    // Either pointer may be null. Passing only size returns the count, so a caller can size table
    // (table_.size() entries) before a second call.
    if (!table && !size) return D3DERR_INVALIDCALL;
    if (table) std::copy(table_.begin(), table_.end(), table);
    if (size) *size = static_cast<DWORD>(table_.size());
    return D3D_OK;
}

// Copies numVertices_ times the vertex size in bytes under a read-only lock. out is not touched
// when the lock fails.
bool Mesh::ReadVertices(std::vector<std::byte>* out) {
    BYTE* data = nullptr;
    if (FAILED(vertexBuffer_->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data) return false;
    out->assign(reinterpret_cast<std::byte*>(data),
                reinterpret_cast<std::byte*>(data) + std::size_t{numVertices_} * layout_.size);
    vertexBuffer_->Unlock();
    return true;
}

// Indices come back as DWORD whatever the buffer format, so callers handle one type. For 16-bit
// meshes each WORD is zero-extended.
bool Mesh::ReadIndices(std::vector<DWORD>* out) {
    BYTE* data = nullptr;
    if (FAILED(indexBuffer_->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data) return false;
    const std::size_t count = std::size_t{numFaces_} * 3;
    out->resize(count);
    if (options_ & D3DXMESH_32BIT) {
        std::memcpy(out->data(), data, count * 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            WORD w;
            std::memcpy(&w, data + 2 * i, 2);
            (*out)[i] = w;
        }
    }
    indexBuffer_->Unlock();
    return true;
}

bool Mesh::WriteVertices(const std::vector<std::byte>& vertices) {
    // The vector must be exactly the mesh's byte size; anything else is refused before locking.
    if (vertices.size() != std::size_t{numVertices_} * layout_.size) return false;
    BYTE* data = nullptr;
    if (FAILED(vertexBuffer_->Lock(0, 0, &data, 0)) || !data) return false;
    std::memcpy(data, vertices.data(), vertices.size());
    vertexBuffer_->Unlock();
    return true;
}

bool Mesh::WriteIndices(const std::vector<DWORD>& indices) {
    // For 16-bit meshes each index is stored as its low 16 bits.
    if (indices.size() != std::size_t{numFaces_} * 3) return false;
    BYTE* data = nullptr;
    if (FAILED(indexBuffer_->Lock(0, 0, &data, 0)) || !data) return false;
    if (options_ & D3DXMESH_32BIT) {
        std::memcpy(data, indices.data(), indices.size() * 4);
    } else {
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const WORD w = static_cast<WORD>(indices[i]);
            std::memcpy(data + 2 * i, &w, 2);
        }
    }
    indexBuffer_->Unlock();
    return true;
}

// Binds stream 0, the index buffer with base 0, and the FVF shader, then draws the faces whose
// attribute equals attribId.
HRESULT Mesh::DrawSubset(DWORD attribId) {
    HRESULT hr = device_->SetStreamSource(0, vertexBuffer_, layout_.size);
    if (SUCCEEDED(hr)) hr = device_->SetIndices(indexBuffer_, 0);
    if (SUCCEEDED(hr)) hr = device_->SetVertexShader(fvf_);
    if (FAILED(hr)) return hr;
    if (!table_.empty()) {
        for (const D3DXATTRIBUTERANGE& range : table_) {
            if (range.AttribId != attribId || range.FaceCount == 0) continue;
            // The start index is 3 per face, so FaceStart 10 begins at index 30. Each matching
            // table range becomes one draw call.
            hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range.VertexStart, range.VertexCount,
                                               3 * range.FaceStart, range.FaceCount);
            if (FAILED(hr)) return hr;
        }
        return D3D_OK;
    }
    // Without a table, every run of faces with the attribute is drawn on its own.
    std::vector<DWORD> indices;
    // Scans the faces for runs of attribId. With attributes 1,1,2,1,1,1 and attribId 1, faces 0–1
    // and faces 3–5 are drawn as two calls.
    for (DWORD start = 0; start < numFaces_;) {
        if (attributes_[start] != attribId) {
            ++start;
            continue;
        }
        // Indices are read once, on the first matching face, and never when no face matches.
        if (indices.empty() && !ReadIndices(&indices)) return D3DERR_INVALIDCALL;
        DWORD end = start;
        // low and high track the smallest and largest vertex index in the run, giving the draw's
        // minimum index and vertex count. Indices spanning 4..9 give low 4 and count 6.
        DWORD low = kNoNeighbour, high = 0;
        while (end < numFaces_ && attributes_[end] == attribId) {
            for (int k = 0; k < 3; ++k) {
                low = std::min(low, indices[3 * end + k]);
                high = std::max(high, indices[3 * end + k]);
            }
            ++end;
        }
        hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, low, high - low + 1, 3 * start, end - start);
        if (FAILED(hr)) return hr;
        start = end;
    }
    return D3D_OK;
}

// Creates a mesh with the same counts but the new options, FVF and device. It converts every
// vertex between layouts and copies the indices, attributes and table.
HRESULT Mesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, LPD3DXMESH* cloneMesh) {
    if (!cloneMesh) return D3DERR_INVALIDCALL;
    *cloneMesh = nullptr;
    try {
        Mesh* clone = nullptr;
        HRESULT hr = Create(numFaces_, numVertices_, options, fvf, device, &clone);
        if (FAILED(hr)) return hr;
        // A value-initialised byte vector starts as zeros, so fields only the clone has, except
        // colours, come out as zero.
        std::vector<std::byte> from, to(std::size_t{numVertices_} * clone->layout_.size);
        std::vector<DWORD> indices;
        if (!ReadVertices(&from) || !ReadIndices(&indices)) {
            clone->Release();
            return D3DERR_INVALIDCALL;
        }
        for (DWORD v = 0; v < numVertices_; ++v)
            ConvertVertex(from.data() + std::size_t{v} * layout_.size, layout_,
                          to.data() + std::size_t{v} * clone->layout_.size, clone->layout_);
        // The clone's WriteIndices uses the clone's own options, so indices are widened or
        // narrowed to its index size.
        if (!clone->WriteVertices(to) || !clone->WriteIndices(indices)) {
            clone->Release();
            return D3DERR_INVALIDCALL;
        }
        clone->attributes_ = attributes_;
        // The table's face and vertex ranges still hold, because the clone keeps the face order
        // and the counts.
        clone->table_ = table_;
        *cloneMesh = clone;
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Mesh::CloneMesh(DWORD options, const DWORD* declaration, IDirect3DDevice8* device, LPD3DXMESH* cloneMesh) {
    DWORD fvf = 0;
    // A declaration with no FVF equivalent fails with the conversion's own error.
    const HRESULT hr = D3DXFVFFromDeclarator(declaration, &fvf);
    if (FAILED(hr)) {
        if (cloneMesh) *cloneMesh = nullptr;
        return hr;
    }
    return CloneMeshFVF(options, fvf, device, cloneMesh);
}

HRESULT Mesh::GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) {
    // The negated comparison also rejects NaN. Positions within epsilon of each other count as one
    // point, and adjacency receives 3 entries per face.
    if (!adjacency || !(epsilon >= 0.0f)) return D3DERR_INVALIDCALL;
    try {
        std::vector<std::byte> vertices;
        std::vector<DWORD> indices;
        if (!ReadVertices(&vertices) || !ReadIndices(&indices)) return D3DERR_INVALIDCALL;
        // Indices are range-checked before the helpers use them to index vertex data.
        if (std::any_of(indices.begin(), indices.end(), [this](DWORD i) { return i >= numVertices_; }))
            return D3DERR_INVALIDCALL;
        const std::vector<DWORD> reps = PointRepsByPosition(vertices.data(), numVertices_, layout_, epsilon);
        const std::vector<DWORD> result = AdjacencyFromPointReps(indices, reps);
        std::copy(result.begin(), result.end(), adjacency);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Mesh::ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency) {
    if (!adjacency) return D3DERR_INVALIDCALL;
    try {
        std::vector<DWORD> indices;
        if (!ReadIndices(&indices)) return D3DERR_INVALIDCALL;
        std::vector<DWORD> reps(numVertices_);
        for (DWORD v = 0; v < numVertices_; ++v) {
            // A null pointReps makes each vertex represent itself, so only faces sharing actual
            // index values are adjacent.
            reps[v] = pointReps ? pointReps[v] : v;
            // Each representative must itself be a valid vertex index.
            if (reps[v] >= numVertices_) return D3DERR_INVALIDCALL;
        }
        if (std::any_of(indices.begin(), indices.end(), [this](DWORD i) { return i >= numVertices_; }))
            return D3DERR_INVALIDCALL;
        const std::vector<DWORD> result = AdjacencyFromPointReps(indices, reps);
        std::copy(result.begin(), result.end(), adjacency);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Derives a representative vertex for each vertex from the face adjacency, after checking every
// index is in range.
HRESULT Mesh::ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps) {
    if (!adjacency || !pointReps) return D3DERR_INVALIDCALL;
    try {
        std::vector<DWORD> indices;
        if (!ReadIndices(&indices)) return D3DERR_INVALIDCALL;
        if (std::any_of(indices.begin(), indices.end(), [this](DWORD i) { return i >= numVertices_; }))
            return D3DERR_INVALIDCALL;
        const std::vector<DWORD> reps = PointRepsFromAdjacency(indices, adjacency, numVertices_);
        std::copy(reps.begin(), reps.end(), pointReps);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Plans a new face and vertex order, builds a mesh with the same options and FVF in that order,
// and fills the optional outputs. vertexRemap is cleared first so a failure leaves it null.
HRESULT Mesh::OptimizeInto(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                           LPD3DXBUFFER* vertexRemap, Mesh** result) {
    *result = nullptr;
    if (vertexRemap) *vertexRemap = nullptr;
    // Vertex-cache and strip reordering cannot be requested together.
    if ((flags & D3DXMESHOPT_VERTEXCACHE) && (flags & D3DXMESHOPT_STRIPREORDER)) return D3DERR_INVALIDCALL;
    std::vector<std::byte> vertices;
    std::vector<DWORD> indices;
    if (!ReadVertices(&vertices) || !ReadIndices(&indices)) return D3DERR_INVALIDCALL;
    if (std::any_of(indices.begin(), indices.end(), [this](DWORD i) { return i >= numVertices_; }))
        return D3DERR_INVALIDCALL;

    const MeshOrder order = PlanOptimize(flags, indices, attributes_, numVertices_);
    Mesh* sorted = nullptr;
    // The new mesh's vertex count is the size of vertexOrder, not necessarily numVertices_.
    HRESULT hr = Create(numFaces_, static_cast<DWORD>(order.vertexOrder.size()), options_, fvf_, device_, &sorted);
    if (FAILED(hr)) return hr;
    std::vector<std::byte> moved(order.vertexOrder.size() * layout_.size);
    // New vertex v is a byte copy of old vertex vertexOrder[v].
    for (std::size_t v = 0; v < order.vertexOrder.size(); ++v)
        std::memcpy(moved.data() + v * layout_.size, vertices.data() + std::size_t{order.vertexOrder[v]} * layout_.size,
                    layout_.size);
    if (!sorted->WriteVertices(moved) || !sorted->WriteIndices(order.indices)) {
        sorted->Release();
        return D3DERR_INVALIDCALL;
    }
    // faceOrder maps each new face to its old face, so attributes follow their faces.
    for (DWORD f = 0; f < numFaces_; ++f) sorted->attributes_[f] = attributes_[order.faceOrder[f]];
    sorted->table_ = order.table;

    if (adjacencyOut) {
        std::vector<DWORD> adjacency;
        if (adjacencyIn) {
            adjacency.assign(adjacencyIn, adjacencyIn + std::size_t{numFaces_} * 3);
        } else {
            // Without input adjacency, it is computed with epsilon 0, so only exactly coinciding
            // positions join faces.
            adjacency = AdjacencyFromPointReps(indices, PointRepsByPosition(vertices.data(), numVertices_, layout_, 0));
        }
        std::vector<DWORD> newFaceOf(numFaces_);
        // Inverts faceOrder: if new face 2 was old face 7, then newFaceOf[7] is 2. This renumbers
        // neighbours into the new order, and any out-of-range neighbour becomes kNoNeighbour.
        for (DWORD f = 0; f < numFaces_; ++f) newFaceOf[order.faceOrder[f]] = f;
        for (DWORD f = 0; f < numFaces_; ++f)
            for (int k = 0; k < 3; ++k) {
                const DWORD neighbour = adjacency[3 * order.faceOrder[f] + k];
                adjacencyOut[3 * f + k] = neighbour < numFaces_ ? newFaceOf[neighbour] : kNoNeighbour;
            }
    }
    if (faceRemap) std::copy(order.faceOrder.begin(), order.faceOrder.end(), faceRemap);
    // The remap buffer holds vertexOrder as DWORDs. If it cannot be allocated, the new mesh is
    // dropped, though adjacencyOut and faceRemap have already been written.
    if (vertexRemap) {
        *vertexRemap = CreateBuffer(order.vertexOrder.data(), order.vertexOrder.size() * sizeof(DWORD));
        if (!*vertexRemap) {
            sorted->Release();
            return E_OUTOFMEMORY;
        }
    }
    *result = sorted;
    return D3D_OK;
}

HRESULT Mesh::Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                       LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optMesh) {
    // Adds a null check on optMesh and turns allocation failures into E_OUTOFMEMORY.
    if (!optMesh) return D3DERR_INVALIDCALL;
    *optMesh = nullptr;
    try {
        Mesh* sorted = nullptr;
        const HRESULT hr = OptimizeInto(flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap, &sorted);
        if (SUCCEEDED(hr)) *optMesh = sorted;
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Optimizes into a temporary mesh and swaps its contents into this one. Releasing the temporary
// then frees the old buffers. Options, FVF and layout stay as they are, since the temporary shares
// them.
HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                              LPD3DXBUFFER* vertexRemap) {
    try {
        Mesh* sorted = nullptr;
        const HRESULT hr = OptimizeInto(flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap, &sorted);
        if (FAILED(hr)) return hr;
        TakeContents(*sorted);
        sorted->Release();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void Mesh::TakeContents(Mesh& other) {
    // Swapping rather than copying keeps each buffer owned by exactly one mesh.
    std::swap(vertexBuffer_, other.vertexBuffer_);
    std::swap(indexBuffer_, other.indexBuffer_);
    std::swap(numVertices_, other.numVertices_);
    std::swap(numFaces_, other.numFaces_);
    std::swap(attributes_, other.attributes_);
    std::swap(table_, other.table_);
}

}  // namespace d3dx8

HRESULT WINAPI D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                                 IDirect3DDevice8* device, LPD3DXMESH* mesh) {
    // Public entry point: checks the output pointer, then defers to Mesh::Create, mapping any
    // escaping bad_alloc to E_OUTOFMEMORY.
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    try {
        d3dx8::Mesh* created = nullptr;
        const HRESULT hr = d3dx8::Mesh::Create(numFaces, numVertices, options, fvf, device, &created);
        if (SUCCEEDED(hr)) *mesh = created;
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
