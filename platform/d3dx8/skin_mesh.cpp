// ID3DXSkinMesh: a mesh read with its SkinWeights, the bones' influences kept per bone in the
// built mesh's vertex numbers, and software skinning into a copy of the mesh.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <numeric>

#include "platform/win32/com_object.h"
#include "platform/d3dx8/mesh_local.h"
#include "platform/xfile/templates.h"
#include "platform/xfile/xfile.h"

namespace d3dx8 {
namespace {

// Presents a built mesh as an ID3DXSkinMesh. The mesh queries and buffer locks all forward to
// mesh_, and each bone's influences are kept as parallel vertex and weight lists. The vertex
// numbers in those lists index the wrapped mesh's vertex buffer.
class SkinMesh final : public win32::ComObject<ID3DXSkinMesh, IID_ID3DXSkinMesh> {
public:
    // Takes over the reference the caller holds on mesh without adding one; the private destructor
    // gives it back.
    SkinMesh(Mesh* mesh, std::vector<SkinBone> bones) : mesh_(mesh), bones_(std::move(bones)) {}


    // Each of these forwards unchanged to the wrapped mesh, so the vertex and face counts seen
    // here are always the original mesh's.
    DWORD GetNumFaces() override { return mesh_->GetNumFaces(); }
    DWORD GetNumVertices() override { return mesh_->GetNumVertices(); }
    DWORD GetFVF() override { return mesh_->GetFVF(); }
    HRESULT GetDeclaration(DWORD declaration[MAX_FVF_DECL_SIZE]) override { return mesh_->GetDeclaration(declaration); }
    DWORD GetOptions() override { return mesh_->GetOptions(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return mesh_->GetDevice(device); }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** vertexBuffer) override {
        return mesh_->GetVertexBuffer(vertexBuffer);
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** indexBuffer) override { return mesh_->GetIndexBuffer(indexBuffer); }
    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override { return mesh_->LockVertexBuffer(flags, data); }
    HRESULT UnlockVertexBuffer() override { return mesh_->UnlockVertexBuffer(); }
    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override { return mesh_->LockIndexBuffer(flags, data); }
    HRESULT UnlockIndexBuffer() override { return mesh_->UnlockIndexBuffer(); }
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override { return mesh_->LockAttributeBuffer(flags, data); }
    HRESULT UnlockAttributeBuffer() override { return mesh_->UnlockAttributeBuffer(); }

    // Counts bones whether or not any influences were ever set on them.
    DWORD GetNumBones() override { return static_cast<DWORD>(bones_.size()); }

    // Adds a reference for the caller, who must release it; the skin mesh keeps its own.
    HRESULT GetOriginalMesh(LPD3DXMESH* mesh) override {
        if (!mesh) return D3DERR_INVALIDCALL;
        mesh_->AddRef();
        *mesh = mesh_;
        return D3D_OK;
    }

    // Replaces the bone's whole influence list. Every vertex number is checked against the vertex
    // count before anything is stored, so a bad entry leaves the old list untouched. Zero
    // influences with null arrays clears the bone.
    HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices, const FLOAT* weights) override {
        if (bone >= bones_.size() || (numInfluences > 0 && (!vertices || !weights))) return D3DERR_INVALIDCALL;
        const DWORD numVertices = mesh_->GetNumVertices();
        if (std::any_of(vertices, vertices + numInfluences, [numVertices](DWORD v) { return v >= numVertices; }))
            return D3DERR_INVALIDCALL;
        try {
            bones_[bone].vertices.assign(vertices, vertices + numInfluences);
            bones_[bone].weights.assign(weights, weights + numInfluences);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return D3D_OK;
    }

    // An out-of-range bone yields 0 rather than an error, so callers can size their arrays from
    // this without a separate check.
    DWORD GetNumBoneInfluences(DWORD bone) override {
        return bone < bones_.size() ? static_cast<DWORD>(bones_[bone].vertices.size()) : 0;
    }

    // The caller's arrays must hold GetNumBoneInfluences(bone) entries each; their sizes are not
    // checked here.
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) override {
        if (bone >= bones_.size() || !vertices || !weights) return D3DERR_INVALIDCALL;
        std::copy(bones_[bone].vertices.begin(), bones_[bone].vertices.end(), vertices);
        std::copy(bones_[bone].weights.begin(), bones_[bone].weights.end(), weights);
        return D3D_OK;
    }

    // Counts distinct bones per vertex and keeps the largest. Suppose bones 0 and 2 both list
    // vertex 3, and no vertex has more. The result is 2.
    HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) override {
        if (!maxVertexInfluences) return D3DERR_INVALIDCALL;
        try {
            DWORD most = 0;
            for (const auto& bones : BonesOfVertices()) most = std::max(most, static_cast<DWORD>(bones.size()));
            *maxVertexInfluences = most;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return D3D_OK;
    }

    // Counts distinct bones per triangle over its three corners. Corners {0,1}, {1,2} and {}
    // gather 0,1,1,2, which sort and unique reduce to 3 bones.
    HRESULT GetMaxFaceInfluences(DWORD* maxFaceInfluences) override {
        if (!maxFaceInfluences) return D3DERR_INVALIDCALL;
        try {
            const auto bonesOf = BonesOfVertices();
            std::vector<DWORD> indices;
            if (!mesh_->ReadIndices(&indices)) return D3DERR_INVALIDCALL;
            DWORD most = 0;
            std::vector<DWORD> face;
            // Reads the index list three at a time; a trailing partial triangle is ignored.
            for (std::size_t f = 0; f + 2 < indices.size(); f += 3) {
                face.clear();
                for (int k = 0; k < 3; ++k) {
                    // Skips an index past the vertex count instead of reading outside bonesOf.
                    if (indices[f + k] >= bonesOf.size()) continue;
                    const auto& b = bonesOf[indices[f + k]];
                    face.insert(face.end(), b.begin(), b.end());
                }
                std::sort(face.begin(), face.end());
                most = std::max(most, static_cast<DWORD>(std::unique(face.begin(), face.end()) - face.begin()));
            }
            *maxFaceInfluences = most;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return D3D_OK;
    }

    // Blended conversion is not provided; clearing the outputs first means a caller that ignores
    // the error sees null results, not stale pointers.
    HRESULT ConvertToBlendedMesh(DWORD, const DWORD*, DWORD*, DWORD* numBoneCombinations, LPD3DXBUFFER* table, DWORD*,
                                 LPD3DXBUFFER* vertexRemap, LPD3DXMESH* mesh) override {
        ClearBlendOutputs(numBoneCombinations, table, vertexRemap, mesh);
        return E_NOTIMPL;
    }

    HRESULT ConvertToIndexedBlendedMesh(DWORD, const DWORD*, DWORD, DWORD*, DWORD* numBoneCombinations,
                                        LPD3DXBUFFER* table, DWORD*, LPD3DXBUFFER* vertexRemap,
                                        LPD3DXMESH* mesh) override {
        ClearBlendOutputs(numBoneCombinations, table, vertexRemap, mesh);
        return E_NOTIMPL;
    }

    // Clones the mesh with the same FVF, so faces and vertices keep their order. That is why both
    // remaps are written as the identity. The FLOAT argument is not used.
    HRESULT GenerateSkinnedMesh(DWORD options, FLOAT, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                LPD3DXBUFFER* vertexRemap, LPD3DXMESH* mesh) override {
        if (vertexRemap) *vertexRemap = nullptr;
        if (!mesh) return D3DERR_INVALIDCALL;
        *mesh = nullptr;
        IDirect3DDevice8* device = nullptr;
        mesh_->GetDevice(&device);
        LPD3DXMESH copy = nullptr;
        HRESULT hr = mesh_->CloneMeshFVF(options, mesh_->GetFVF(), device, &copy);
        // Balances the reference GetDevice added; the clone holds its own.
        device->Release();
        if (FAILED(hr)) return hr;
        const DWORD faces = mesh_->GetNumFaces(), vertices = mesh_->GetNumVertices();
        if (adjacencyOut) {
            // A supplied adjacency must hold three entries per face; without one it is generated
            // with zero epsilon.
            if (adjacencyIn) std::copy(adjacencyIn, adjacencyIn + std::size_t{faces} * 3, adjacencyOut);
            else hr = mesh_->GenerateAdjacency(0.0f, adjacencyOut);
        }
        // Face i of the copy is face i of the original, so faceRemap[i] = i.
        if (faceRemap) std::iota(faceRemap, faceRemap + faces, DWORD{0});
        if (SUCCEEDED(hr) && vertexRemap) {
            *vertexRemap = CreateBuffer(nullptr, std::size_t{vertices} * sizeof(DWORD));
            if (*vertexRemap) {
                auto* remap = static_cast<DWORD*>((*vertexRemap)->GetBufferPointer());
                std::iota(remap, remap + vertices, DWORD{0});
            } else {
                hr = E_OUTOFMEMORY;
            }
        }
        // On any later failure the clone is released and *mesh stays null, so nothing leaks to the
        // caller.
        if (FAILED(hr)) {
            copy->Release();
            return hr;
        }
        *mesh = copy;
        return D3D_OK;
    }

    // Software-skins into mesh, which must match the original's vertex count and FVF because
    // vertices are copied at the original's stride. Each influenced vertex becomes the weighted
    // sum of its position under each bone's matrix, not divided by the total weight. For example,
    // weight 0.25 moving p to (4,0,0) and 0.75 moving it to (0,0,0) gives (1,0,0).
    HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms, const D3DXMATRIX* boneInvTransposeTransforms,
                              LPD3DXMESH mesh) override {
        if (!mesh || (!boneTransforms && !bones_.empty())) return D3DERR_INVALIDCALL;
        if (mesh->GetNumVertices() != mesh_->GetNumVertices() || mesh->GetFVF() != mesh_->GetFVF())
            return D3DERR_INVALIDCALL;
        try {
            const FvfLayout& layout = mesh_->Layout();
            std::vector<std::byte> original;
            if (!mesh_->ReadVertices(&original)) return D3DERR_INVALIDCALL;
            const DWORD numVertices = mesh_->GetNumVertices();
            // The position is read from the first bytes of each vertex, so these sums assume the
            // position leads the layout.
            std::vector<D3DXVECTOR3> positions(numVertices, D3DXVECTOR3(0, 0, 0));
            std::vector<D3DXVECTOR3> normals(numVertices, D3DXVECTOR3(0, 0, 0));
            std::vector<float> total(numVertices, 0.0f);
            for (std::size_t b = 0; b < bones_.size(); ++b) {
                const D3DXMATRIX& m = boneTransforms[b];
                // Normals use the inverse-transpose matrices when given, otherwise the bone
                // matrices themselves.
                const D3DXMATRIX& n = boneInvTransposeTransforms ? boneInvTransposeTransforms[b] : m;
                for (std::size_t i = 0; i < bones_[b].vertices.size(); ++i) {
                    const DWORD v = bones_[b].vertices[i];
                    const float w = bones_[b].weights[i];
                    const std::byte* at = original.data() + std::size_t{v} * layout.size;
                    D3DXVECTOR3 p, moved;
                    std::memcpy(&p, at, sizeof p);
                    D3DXVec3TransformCoord(&moved, &p, &m);
                    positions[v] += moved * w;
                    // A negative offset means the format has no normal.
                    if (layout.normal >= 0) {
                        D3DXVECTOR3 nv;
                        std::memcpy(&nv, at + layout.normal, sizeof nv);
                        D3DXVec3TransformNormal(&moved, &nv, &n);
                        normals[v] += moved * w;
                    }
                    total[v] += w;
                }
            }
            BYTE* data = nullptr;
            const HRESULT hr = mesh->LockVertexBuffer(0, &data);
            if (FAILED(hr) || !data) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
            // The whole original is copied first, so texture coordinates, colours and vertices no
            // bone moves carry through unchanged.
            std::memcpy(data, original.data(), original.size());
            for (DWORD v = 0; v < numVertices; ++v) {
                // A vertex with no weight keeps its original position and normal.
                if (total[v] == 0.0f) continue;
                std::byte* at = reinterpret_cast<std::byte*>(data) + std::size_t{v} * layout.size;
                std::memcpy(at, &positions[v], sizeof positions[v]);
                if (layout.normal >= 0) {
                    D3DXVECTOR3 nv = normals[v];
                    // Blending shortens normals, so each is rescaled to unit length; a zero-length
                    // sum is written as is.
                    const float length = D3DXVec3Length(&nv);
                    if (length > 0.0f) nv /= length;
                    std::memcpy(at + layout.normal, &nv, sizeof nv);
                }
            }
            mesh->UnlockVertexBuffer();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return D3D_OK;
    }

private:
    // Private so the object is destroyed only through the reference count; releases the wrapped
    // mesh.
    ~SkinMesh() { mesh_->Release(); }

    // Sets every supplied output to zero or null so failing calls leave nothing dangling.
    static void ClearBlendOutputs(DWORD* count, LPD3DXBUFFER* table, LPD3DXBUFFER* vertexRemap, LPD3DXMESH* mesh) {
        if (count) *count = 0;
        if (table) *table = nullptr;
        if (vertexRemap) *vertexRemap = nullptr;
        if (mesh) *mesh = nullptr;
    }

    // For each vertex the bones that move it, each once, in ascending order.
    std::vector<std::vector<DWORD>> BonesOfVertices() const {
        std::vector<std::vector<DWORD>> bonesOf(mesh_->GetNumVertices());
        // Bones are visited in ascending order, so comparing with the last entry both keeps each
        // list sorted and drops a bone that names the same vertex twice. Vertex numbers past the
        // count are skipped.
        for (std::size_t b = 0; b < bones_.size(); ++b)
            for (DWORD v : bones_[b].vertices)
                if (v < bonesOf.size() && (bonesOf[v].empty() || bonesOf[v].back() != b))
                    bonesOf[v].push_back(static_cast<DWORD>(b));
        return bonesOf;
    }

    // One owned reference, released in the destructor.
    Mesh* mesh_;
    // Indexed by bone number; each bone's vertices and weights run in parallel.
    std::vector<SkinBone> bones_;
};

}  // namespace
}  // namespace d3dx8

// Loads a skinned mesh from a Mesh data object. All outputs are cleared on entry and again on
// failure. On success the new skin mesh owns the built mesh, and each buffer goes to the caller or
// is released when its pointer is null.
HRESULT WINAPI D3DXLoadSkinMeshFromXof(IDirectXFileData* xofMesh, DWORD options, IDirect3DDevice8* device,
                                       LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                                       LPD3DXBUFFER* boneNames, LPD3DXBUFFER* boneTransforms,
                                       LPD3DXSKINMESH* skinMesh) {
    using namespace d3dx8;
    LPD3DXBUFFER* buffers[] = {adjacency, materials, boneNames, boneTransforms};
    auto clear = [&] {
        for (LPD3DXBUFFER* b : buffers)
            if (b) *b = nullptr;
        if (numMaterials) *numMaterials = 0;
        if (skinMesh) *skinMesh = nullptr;
    };
    clear();
    // Only these three are required; the other outputs are optional.
    if (!xofMesh || !device || !skinMesh) return D3DERR_INVALIDCALL;
    const GUID* type = nullptr;
    // Rejects any data object that is not a Mesh template instance.
    if (FAILED(xofMesh->GetType(&type)) || !type || *type != TID_D3DRMMesh) return D3DERR_INVALIDCALL;

    DWORD nameSize = 0;
    std::string origin = "mesh data object";
    // The first call asks only for the size, which counts the terminator; a size of 1 or less
    // means an empty name and leaves origin plain. The name is used only to label fault reports.
    if (SUCCEEDED(xofMesh->GetName(nullptr, &nameSize)) && nameSize > 1) {
        std::string name(nameSize, '\0');
        if (SUCCEEDED(xofMesh->GetName(name.data(), &nameSize))) origin += " " + std::string(name.c_str());
    }
    BuiltMesh built;
    ID3DXBuffer* names = nullptr;
    ID3DXBuffer* offsets = nullptr;
    try {
        MeshGeometry geometry;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        ReadMeshObject(xofMesh, identity, true, &geometry);
        BuildMesh(geometry, options, device, &built);

        const std::size_t bones = geometry.bones.size();
        if (bones > 0) {
            // The char* array, then the names it points at, in one buffer.
            std::size_t bytes = bones * sizeof(char*);
            for (const SkinBone& bone : geometry.bones) bytes += bone.name.size() + 1;
            // Two bones "hip" and "leg" with 8-byte pointers need 16 + 4 + 4 = 24 bytes. The
            // pointers sit at 0 and 8 and the text at 16 and 20. The pointers are absolute, so
            // they stay valid only while the buffer lives.
            names = CreateBuffer(nullptr, bytes);
            offsets = CreateBuffer(nullptr, bones * sizeof(D3DXMATRIX));
            // Throwing here sends a failed allocation through the same cleanup as any other
            // out-of-memory case.
            if (!names || !offsets) throw std::bad_alloc();
            auto* base = static_cast<char*>(names->GetBufferPointer());
            char* text = base + bones * sizeof(char*);
            auto* matrices = static_cast<D3DXMATRIX*>(offsets->GetBufferPointer());
            for (std::size_t b = 0; b < bones; ++b) {
                const std::string& name = geometry.bones[b].name;
                std::memcpy(text, name.c_str(), name.size() + 1);
                // Copies the pointer bytes rather than assigning through a cast, so no alignment
                // of the buffer is assumed.
                std::memcpy(base + b * sizeof(char*), &text, sizeof(char*));
                text += name.size() + 1;
                matrices[b] = geometry.bones[b].offset;
            }
        }
        // If new throws, built.mesh is still set and the catch releases it; clearing it afterwards
        // records that the skin mesh now owns it.
        auto* skin = new SkinMesh(built.mesh, std::move(geometry.bones));
        built.mesh = nullptr;
        *skinMesh = skin;
        if (numMaterials) *numMaterials = static_cast<DWORD>(geometry.materials.size());
    } catch (const MeshFault& fault) {
        // Reports against the file the object came from, prefixed with the object's name.
        ReportMeshFault(xfile::FileOf(xofMesh), origin + ": " + fault.message);
        ReleaseBuilt(&built);
        if (names) names->Release();
        if (offsets) offsets->Release();
        clear();
        return fault.code;
    } catch (const std::bad_alloc&) {
        ReleaseBuilt(&built);
        if (names) names->Release();
        if (offsets) offsets->Release();
        clear();
        return E_OUTOFMEMORY;
    }
    // Gives a buffer to the caller if they asked for it, otherwise releases it.
    auto hand = [](ID3DXBuffer* buffer, LPD3DXBUFFER* out) {
        if (out) *out = buffer;
        else if (buffer) buffer->Release();
    };
    hand(built.adjacency, adjacency);
    hand(built.materials, materials);
    hand(names, boneNames);
    hand(offsets, boneTransforms);
    return D3D_OK;
}
