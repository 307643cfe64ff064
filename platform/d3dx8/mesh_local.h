// The mesh module's own declarations: vertex layouts of FVF codes, the mesh object behind
// ID3DXMesh, the face and vertex orders of Optimize, adjacency, and the geometry the .x reader
// collects before it becomes a mesh.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/mesh.h"

namespace d3dx8 {

constexpr DWORD kNoNeighbour = 0xFFFFFFFF;
constexpr DWORD kMax16BitVertices = 65535;

// Where each component of an FVF vertex lies, in bytes from the vertex start; -1 when absent.
struct FvfLayout {
    bool valid = false;
    UINT size = 0;
    int positionFloats = 0;  // 3 for XYZ and the blended forms, 4 for XYZRHW
    int blendFloats = 0;     // blend weights (the last one possibly UBYTE4 indices)
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    std::array<int, 8> texOffset{};
    std::array<int, 8> texFloats{};
};

FvfLayout DescribeFvf(DWORD fvf);

// The mesh object: a vertex and an index buffer on the device, one attribute per face and, once
// attribute-sorted, its table.
class Mesh final : public ID3DXMesh {
public:
    // D3DERR_INVALIDCALL for zero counts, a null device, an FVF without position, or more than
    // 65535 vertices with 16-bit indices; the device's result when a buffer cannot be made.
    static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          Mesh** mesh);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT DrawSubset(DWORD attribId) override;
    DWORD GetNumFaces() override { return numFaces_; }
    DWORD GetNumVertices() override { return numVertices_; }
    DWORD GetFVF() override { return fvf_; }
    HRESULT GetDeclaration(DWORD declaration[MAX_FVF_DECL_SIZE]) override;
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, LPD3DXMESH* cloneMesh) override;
    HRESULT CloneMesh(DWORD options, const DWORD* declaration, IDirect3DDevice8* device,
                      LPD3DXMESH* cloneMesh) override;
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** indexBuffer) override;
    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override;
    HRESULT ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency) override;
    HRESULT ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps) override;
    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override;
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                     LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optMesh) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            LPD3DXBUFFER* vertexRemap) override;

    // Whole copies in and out of the buffers, for the module's own work.
    bool ReadVertices(std::vector<std::byte>* out);
    bool ReadIndices(std::vector<DWORD>* out);
    bool WriteVertices(const std::vector<std::byte>& vertices);
    bool WriteIndices(const std::vector<DWORD>& indices);
    std::vector<DWORD>& Attributes() { return attributes_; }
    void SetAttributeTable(std::vector<D3DXATTRIBUTERANGE> table) { table_ = std::move(table); }
    const FvfLayout& Layout() const { return layout_; }

private:
    Mesh() = default;
    ~Mesh();
    HRESULT OptimizeInto(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                         LPD3DXBUFFER* vertexRemap, Mesh** result);
    void TakeContents(Mesh& other);

    std::atomic<ULONG> refs_{1};
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DVertexBuffer8* vertexBuffer_ = nullptr;
    IDirect3DIndexBuffer8* indexBuffer_ = nullptr;
    DWORD options_ = 0;
    DWORD fvf_ = 0;
    FvfLayout layout_;
    DWORD numFaces_ = 0;
    DWORD numVertices_ = 0;
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> table_;
};

// ---- Face and vertex order of Optimize (mesh_utils.cpp) ----

struct MeshOrder {
    std::vector<DWORD> faceOrder;    // new face -> old face
    std::vector<DWORD> vertexOrder;  // new vertex -> old vertex
    std::vector<DWORD> indices;      // 3 per new face, in new vertex numbers
    std::vector<D3DXATTRIBUTERANGE> table;
    bool sorted = false;
};

// indices: 3 per face; attributes: one per face.
MeshOrder PlanOptimize(DWORD flags, const std::vector<DWORD>& indices, const std::vector<DWORD>& attributes,
                       DWORD numVertices);

// The table of a face order already sorted by attribute: ranges in ascending attribute order,
// each with the span of vertex numbers its faces use.
std::vector<D3DXATTRIBUTERANGE> BuildAttributeTable(const std::vector<DWORD>& indices,
                                                    const std::vector<DWORD>& attributes);

// ---- Adjacency (mesh_utils.cpp) ----

// For each vertex the lowest-numbered vertex whose position lies within epsilon in x, y and z.
std::vector<DWORD> PointRepsByPosition(const std::byte* vertices, DWORD numVertices, const FvfLayout& layout,
                                       float epsilon);
// The same over positions stride bytes apart.
std::vector<DWORD> PointRepsOfPositions(const std::byte* positions, std::size_t stride, DWORD numVertices,
                                        float epsilon);
// Three neighbours per face: the face that holds the same edge, through the point reps, the
// other way round. Each edge pairs with at most one other.
std::vector<DWORD> AdjacencyFromPointReps(const std::vector<DWORD>& indices, const std::vector<DWORD>& pointReps);
// The same into adjacency (3 per face), for a caller that holds its storage already. Throws
// std::bad_alloc for 715 million faces or more.
void AdjacencyFromPointReps(const DWORD* indices, std::size_t faces, const DWORD* pointReps, std::size_t points,
                            DWORD* adjacency);
std::vector<DWORD> PointRepsFromAdjacency(const std::vector<DWORD>& indices, const DWORD* adjacency,
                                          DWORD numVertices);

// ---- Geometry read from .x files (mesh_load.cpp) ----

// Raised inside the loader only; the face turns it into its result code and the file's load problem.
struct MeshFault {
    HRESULT code;
    std::string message;
};

struct MeshMaterial {
    D3DMATERIAL8 material{};
    bool hasTexture = false;
    std::string texture;
};

struct SkinBone {
    std::string name;
    D3DXMATRIX offset;
    std::vector<DWORD> vertices;  // vertex numbers of the built mesh
    std::vector<float> weights;
};

struct MeshGeometry {
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR3> normals;
    std::vector<D3DCOLOR> colours;
    std::vector<D3DXVECTOR2> texCoords;
    bool hasNormals = false;
    bool hasColours = false;
    bool hasTexCoords = false;
    bool hasMaterialList = false;
    std::vector<DWORD> indices;     // 3 per triangle
    std::vector<DWORD> attributes;  // one per triangle
    std::vector<MeshMaterial> materials;
    std::vector<SkinBone> bones;
};

// Reads one Mesh data object, moved by transform, into out (which it replaces). The SkinWeights
// children are read when readSkin is set. Throws MeshFault.
void ReadMeshObject(IDirectXFileData* mesh, const D3DXMATRIX& transform, bool readSkin, MeshGeometry* out);

// The built mesh, its adjacency and its material buffer from read geometry. Throws MeshFault.
struct BuiltMesh {
    Mesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
};
void BuildMesh(const MeshGeometry& geometry, DWORD options, IDirect3DDevice8* device, BuiltMesh* out);
void ReleaseBuilt(BuiltMesh* built);

// Leaves message as the load problem of file (win32_LoadProblem), for the caller's line.
void ReportMeshFault(const std::string& file, const std::string& message);

}  // namespace d3dx8
