// Mesh operations: attribute sort and its table, vertex order, adjacency, clones to other
// formats, normals, bounds, vertex sizes and declarations, and drawing a subset.
#include <cmath>

#include "tests/platform/d3dx8/mesh_fixture.h"

namespace mesh_test {
namespace {

using MeshOpsTest = MeshTest;

// A mesh of the given positions (the rest of each vertex zero), 16-bit indices and attributes.
ID3DXMesh* MakeMesh(IDirect3DDevice8* device, DWORD fvf, const std::vector<D3DXVECTOR3>& positions,
                    const std::vector<DWORD>& indices, const std::vector<DWORD>& attributes) {
    // The face count is indices.size() / 3, so six indices make two faces; the vertex count is
    // positions.size().
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(static_cast<DWORD>(indices.size() / 3), static_cast<DWORD>(positions.size()),
                                D3DXMESH_MANAGED, fvf, device, &mesh),
              D3D_OK);
    // A failed creation has already been recorded by the EXPECT above; callers stop on the null
    // result with ASSERT_NE.
    if (!mesh) return nullptr;
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    BYTE* v = nullptr;
    mesh->LockVertexBuffer(0, &v);
    // Only the 12 position bytes at the start of each vertex are written, stepping by the FVF's
    // stride, so the same helper serves both the XYZ-only meshes and the meshes with normals
    // below.
    for (std::size_t i = 0; i < positions.size(); ++i) std::memcpy(v + i * stride, &positions[i], 12);
    mesh->UnlockVertexBuffer();
    BYTE* ix = nullptr;
    mesh->LockIndexBuffer(0, &ix);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Each index is narrowed to a WORD and stored two bytes apart, as the mesh is created
        // without D3DXMESH_32BIT.
        const WORD w = static_cast<WORD>(indices[i]);
        std::memcpy(ix + 2 * i, &w, 2);
    }
    mesh->UnlockIndexBuffer();
    DWORD* a = nullptr;
    mesh->LockAttributeBuffer(0, &a);
    std::copy(attributes.begin(), attributes.end(), a);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

// Asks once with a null table to learn the count, then fetches that many ranges; a mesh never
// attribute-sorted reports none, which gives an empty vector.
std::vector<D3DXATTRIBUTERANGE> Table(ID3DXMesh* mesh) {
    DWORD n = 0;
    EXPECT_EQ(mesh->GetAttributeTable(nullptr, &n), D3D_OK);
    std::vector<D3DXATTRIBUTERANGE> table(n);
    if (n) {
        EXPECT_EQ(mesh->GetAttributeTable(table.data(), &n), D3D_OK);
    }
    return table;
}

::testing::AssertionResult RangeIs(const D3DXATTRIBUTERANGE& r, DWORD id, DWORD faceStart, DWORD faceCount,
                                   DWORD vertexStart, DWORD vertexCount) {
    // All five fields must match; on a mismatch the whole range found is printed, so the failing
    // EXPECT_TRUE shows what came back.
    if (r.AttribId == id && r.FaceStart == faceStart && r.FaceCount == faceCount && r.VertexStart == vertexStart &&
        r.VertexCount == vertexCount)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "range {" << r.AttribId << ", " << r.FaceStart << ", " << r.FaceCount
                                         << ", " << r.VertexStart << ", " << r.VertexCount << "}";
}

// Normals come from square roots and normalising, so their components are compared within 1e-5
// rather than exactly.
bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

// The folded pair: (0,1,2) lies in z = 0 facing -z, (1,0,3) in x = 0 facing -x.
const std::vector<D3DXVECTOR3> kFold = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}};

// Attributes {2, 0, 2, 1, 0, 2} sort stably: attribute 0 takes old faces 1 and 4, attribute 1
// takes face 3, and attribute 2 takes faces 0, 2 and 5, which is the faceRemap expected below.
TEST_F(MeshOpsTest, AttributeSortIsStableAndBuildsItsTable) {
    ID3DXMesh* mesh = FacesWithAttributes(device_, {2, 0, 2, 1, 0, 2});
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(Table(mesh).empty());
    ID3DXMesh* sorted = nullptr;
    ID3DXBuffer* vertexRemap = nullptr;
    DWORD faceRemap[6] = {};
    ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, faceRemap, &vertexRemap, &sorted), D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(faceRemap, faceRemap + 6), (std::vector<DWORD>{1, 4, 3, 0, 2, 5}));
    EXPECT_EQ(Attributes(sorted), (std::vector<DWORD>{0, 0, 1, 2, 2, 2}));
    const auto table = Table(sorted);
    ASSERT_EQ(table.size(), 3u);
    // Vertex ranges run three vertices per face in face order: attribute 1's single face is new
    // face 2, so its vertices start at 2 × 3 = 6.
    EXPECT_TRUE(RangeIs(table[0], 0, 0, 2, 0, 6));
    EXPECT_TRUE(RangeIs(table[1], 1, 2, 1, 6, 3));
    EXPECT_TRUE(RangeIs(table[2], 2, 3, 3, 9, 9));
    // Each new face holds the vertices of the old face it came from.
    const std::vector<DWORD> indices = Indices(sorted);
    // The expected position (old face, corner, 0) means each corner's position records the face
    // and corner it was made for, so any index moved to the wrong place shows up here.
    for (DWORD f = 0; f < 6; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Position(sorted, indices[3 * f + k]), D3DXVECTOR3(static_cast<float>(faceRemap[f]), k, 0));
    // There is one remap entry per new vertex: new vertex 0 is corner 0 of new face 0, which comes
    // from old face 1, whose first vertex was 3; new vertex 3 starts new face 1, from old face 4,
    // hence 12.
    ASSERT_EQ(vertexRemap->GetBufferSize(), 18 * sizeof(DWORD));
    const auto* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    EXPECT_EQ(remap[0], 3u);
    EXPECT_EQ(remap[3], 12u);
    vertexRemap->Release();
    sorted->Release();
    mesh->Release();
}

TEST_F(MeshOpsTest, VerticesSharedByTwoGroupsAreSplitUnlessAskedNotTo) {
    // The quad (0,1,2) + (0,2,3) with the faces in different groups, and a vertex no face uses.
    const std::vector<D3DXVECTOR3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {9, 9, 9}};
    // Face 0 (0, 1, 2) gets attribute 1 and face 1 (0, 2, 3) gets attribute 0, so sorting swaps
    // the two faces and leaves vertices 0 and 2 in both groups.
    ID3DXMesh* mesh = MakeMesh(device_, D3DFVF_XYZ, positions, {0, 1, 2, 0, 2, 3}, {1, 0});
    ASSERT_NE(mesh, nullptr);
    // Each case is one Optimize call with its expected vertex count, index buffer and per-group
    // vertex ranges; empty ranges mean no attribute table.
    struct Case {
        DWORD flags;
        DWORD vertices;
        std::vector<DWORD> indices;
        // Plain ATTRSORT copies the two shared vertices and gets 4 + 2 = 6 vertices, plus the
        // unused one = 7. DONOTSPLIT keeps 5 vertices and lets attribute 1's range span 0 to 3.
        // COMPACT drops the unused vertex and leaves 6. IGNOREVERTS keeps the old numbering.
        // COMPACT alone keeps the face order.
        std::vector<DWORD> vertexStarts, vertexCounts;
    } cases[] = {
        {D3DXMESHOPT_ATTRSORT, 7, {0, 1, 2, 3, 4, 5}, {0, 3}, {3, 3}},
        {D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_DONOTSPLIT, 5, {0, 1, 2, 0, 3, 1}, {0, 0}, {3, 4}},
        {D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT, 6, {0, 1, 2, 3, 4, 5}, {0, 3}, {3, 3}},
        {D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_IGNOREVERTS, 5, {0, 2, 3, 0, 1, 2}, {0, 0}, {4, 3}},
        {D3DXMESHOPT_COMPACT, 4, {0, 1, 2, 0, 2, 3}, {}, {}},
    };
    for (const Case& c : cases) {
        ID3DXMesh* sorted = nullptr;
        ASSERT_EQ(mesh->Optimize(c.flags, nullptr, nullptr, nullptr, nullptr, &sorted), D3D_OK);
        EXPECT_EQ(sorted->GetNumVertices(), c.vertices) << std::hex << c.flags;
        EXPECT_EQ(Indices(sorted), c.indices) << std::hex << c.flags;
        const auto table = Table(sorted);
        ASSERT_EQ(table.size(), c.vertexStarts.size()) << std::hex << c.flags;
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i].VertexStart, c.vertexStarts[i]) << std::hex << c.flags;
            EXPECT_EQ(table[i].VertexCount, c.vertexCounts[i]) << std::hex << c.flags;
        }
        // Whatever the order, each face still stands where it stood.
        const std::vector<DWORD> indices = Indices(sorted);
        // indices[1] is corner 1 of the first face. After ATTRSORT that face is the old (0, 2, 3),
        // giving positions[2]; with COMPACT alone it is still (0, 1, 2), giving positions[1].
        EXPECT_EQ(Position(sorted, indices[1]), (c.flags & D3DXMESHOPT_ATTRSORT) ? positions[2] : positions[1]);
        sorted->Release();
    }
    mesh->Release();
}

// Attributes {1, 0, 1} sort to old faces 1, 0, 2 in the mesh's own buffers: its first index now
// reaches old face 1's corner at (1, 0, 0), and a table of two ranges appears.
TEST_F(MeshOpsTest, OptimizeInplaceSortsTheMeshItself) {
    ID3DXMesh* mesh = FacesWithAttributes(device_, {1, 0, 1});
    ASSERT_NE(mesh, nullptr);
    DWORD faceRemap[3] = {};
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, faceRemap, nullptr), D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(faceRemap, faceRemap + 3), (std::vector<DWORD>{1, 0, 2}));
    EXPECT_EQ(Attributes(mesh), (std::vector<DWORD>{0, 1, 1}));
    EXPECT_EQ(Table(mesh).size(), 2u);
    EXPECT_EQ(Position(mesh, Indices(mesh)[0]), D3DXVECTOR3(1, 0, 0));
    mesh->Release();
}

// The quad's faces share the edge 0-2: it is edge 2 of face 0 (2 to 0) and edge 0 of face 1 (0 to
// 2), so only those two entries name a neighbour.
TEST_F(MeshOpsTest, AdjacencyIsRenumberedWithTheFaces) {
    ID3DXMesh* mesh = MakeMesh(device_, D3DFVF_XYZ, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3},
                               {1, 0});
    ASSERT_NE(mesh, nullptr);
    DWORD adjacency[6] = {};
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(adjacency, adjacency + 6), (std::vector<DWORD>{kNone, kNone, 1, 0, kNone, kNone}));
    // Passing the adjacency in, or null so that Optimize works it out itself, must give the same
    // renumbered result.
    for (const DWORD* in : {static_cast<const DWORD*>(adjacency), static_cast<const DWORD*>(nullptr)}) {
        DWORD out[6] = {};
        ID3DXMesh* sorted = nullptr;
        ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT, in, out, nullptr, nullptr, &sorted), D3D_OK);
        // Sorting swaps the faces: new face 0 is old face 1, and its edge 0 now points at new face
        // 1; new face 1's edge 2 points at new face 0.
        EXPECT_EQ(std::vector<DWORD>(out, out + 6), (std::vector<DWORD>{1, kNone, kNone, kNone, kNone, 0}));
        sorted->Release();
    }
    mesh->Release();
}

TEST_F(MeshOpsTest, VertexCacheWithStripReorderIsRefused) {
    ID3DXMesh* mesh = FacesWithAttributes(device_, {0});
    ASSERT_NE(mesh, nullptr);
    // Preset to a non-null value, so the test sees the refused call write null.
    ID3DXMesh* sorted = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(mesh->Optimize(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER, nullptr, nullptr, nullptr, nullptr,
                             &sorted),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(sorted, nullptr);
    mesh->Release();
}

TEST_F(MeshOpsTest, CloneKeepsWhatBothFormatsHold) {
    // With this FVF a vertex is 12 position + 12 normal + 8 texture bytes = 32, which gives the
    // stride and the offset 12 used below.
    const DWORD from = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    ID3DXMesh* mesh = FacesWithAttributes(device_, {1, 0}, from);
    ASSERT_NE(mesh, nullptr);
    // Sorted first so the source has an attribute table, which lets the clone be checked for
    // carrying over its two ranges.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    BYTE* v = nullptr;
    mesh->LockVertexBuffer(0, &v);
    for (DWORD i = 0; i < 6; ++i) {
        // Vertex i gets the normal (0, 0, -1) and texture coordinates (0.5 + i, 0.25), which
        // differ per vertex so the clone's copy can be matched entry by entry.
        const float rest[5] = {0, 0, -1, 0.5f + i, 0.25f};  // normal, u, v
        std::memcpy(v + 32 * i + 12, rest, sizeof rest);
    }
    mesh->UnlockVertexBuffer();

    // The clone has a position at 0, a colour at 12 and two texture sets from 16: the normal has
    // nowhere to go, and the colour and the second set have no source.
    const DWORD to = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, to, device_, &clone), D3D_OK);
    EXPECT_EQ(clone->GetFVF(), to);
    EXPECT_EQ(clone->GetOptions(), static_cast<DWORD>(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT));
    EXPECT_EQ(clone->GetNumVertices(), 6u);
    EXPECT_EQ(Floats(clone, 0, 3), Floats(mesh, 0, 3));
    // A colour the source never had comes out as 0xFFFFFFFF on all six vertices.
    EXPECT_EQ(Dwords(clone, 12), std::vector<DWORD>(6, 0xFFFFFFFF));
    // The first set keeps its (u, v), and the second set, which the source lacks, reads zero.
    const std::vector<float> uv = Floats(clone, 16, 4);
    for (DWORD i = 0; i < 6; ++i) {
        EXPECT_EQ(uv[4 * i], 0.5f + i);
        EXPECT_EQ(uv[4 * i + 1], 0.25f);
        EXPECT_EQ(uv[4 * i + 2], 0.0f);
        EXPECT_EQ(uv[4 * i + 3], 0.0f);
    }
    EXPECT_EQ(Indices(clone), Indices(mesh));
    EXPECT_EQ(Attributes(clone), Attributes(mesh));
    EXPECT_EQ(Table(clone).size(), 2u);
    IDirect3DIndexBuffer8* ib = nullptr;
    // D3DXMESH_32BIT and D3DXMESH_SYSTEMMEM show in the index buffer itself, not only in the
    // reported options.
    ASSERT_EQ(clone->GetIndexBuffer(&ib), D3D_OK);
    D3DINDEXBUFFER_DESC desc{};
    ib->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    ib->Release();

    // And on to the standard vertex: the colour goes, and a normal the clone never had is zero.
    ID3DXMesh* back = nullptr;
    ASSERT_EQ(clone->CloneMeshFVF(D3DXMESH_MANAGED, 274, device_, &back), D3D_OK);
    EXPECT_EQ(Indices(back), Indices(mesh));
    // A normal filled from a source that has none reads zero: 6 vertices × 3 = 18 floats.
    EXPECT_EQ(Floats(back, 12, 3), std::vector<float>(18, 0.0f));
    back->Release();
    clone->Release();
    mesh->Release();
}

TEST_F(MeshOpsTest, CreationAndClonesRefuseWhatTheyCannotHold) {
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    // Refused in turn: zero faces, zero vertices, no device, an FVF without a position, and 65536
    // vertices with 16-bit indices; a refused call writes null.
    EXPECT_EQ(D3DXCreateMeshFVF(0, 3, 0, D3DFVF_XYZ, device_, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 0, 0, D3DFVF_XYZ, device_, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, 0, D3DFVF_XYZ, nullptr, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, 0, D3DFVF_NORMAL, device_, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 65536, 0, D3DFVF_XYZ, device_, &mesh), D3DERR_INVALIDCALL);
    // 65535 vertices is still accepted; with D3DXMESH_32BIT so is 65536, but cloning that mesh to
    // 16-bit options is refused and the clone pointer is nulled.
    ASSERT_EQ(D3DXCreateMeshFVF(1, 65535, 0, D3DFVF_XYZ, device_, &mesh), D3D_OK);
    mesh->Release();
    ASSERT_EQ(D3DXCreateMeshFVF(1, 65536, D3DXMESH_32BIT, D3DFVF_XYZ, device_, &mesh), D3D_OK);
    ID3DXMesh* clone = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(mesh->CloneMeshFVF(0, D3DFVF_XYZ, device_, &clone), D3DERR_INVALIDCALL);
    EXPECT_EQ(clone, nullptr);
    mesh->Release();
}

TEST_F(MeshOpsTest, NormalsAverageTheFacesAroundEachVertex) {
    ID3DXMesh* mesh = MakeMesh(device_, D3DFVF_XYZ | D3DFVF_NORMAL, kFold, {0, 1, 2, 1, 0, 3}, {0, 0});
    ASSERT_NE(mesh, nullptr);
    // Vertices 0 and 1 lie on both faces and get the normalised average of (0, 0, -1) and (-1, 0,
    // 0), which is (-h, 0, -h) with h = √0.5 ≈ 0.7071; vertices 2 and 3 keep the normal of their
    // single face.
    ASSERT_EQ(D3DXComputeNormals(mesh, nullptr), D3D_OK);
    const std::vector<float> n = Floats(mesh, 12, 3);
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(Near({n[0], n[1], n[2]}, {-h, 0, -h}));
    EXPECT_TRUE(Near({n[3], n[4], n[5]}, {-h, 0, -h}));
    EXPECT_TRUE(Near({n[6], n[7], n[8]}, {0, 0, -1}));
    EXPECT_TRUE(Near({n[9], n[10], n[11]}, {-1, 0, 0}));
    mesh->Release();

    ID3DXMesh* plain = MakeMesh(device_, D3DFVF_XYZ, kFold, {0, 1, 2, 1, 0, 3}, {0, 0});
    EXPECT_EQ(D3DXComputeNormals(plain, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeNormals(nullptr, nullptr), D3DERR_INVALIDCALL);
    plain->Release();
}

TEST_F(MeshOpsTest, NormalsWithAdjacencyAreSharedAcrossCopiedVertices) {
    // The fold again, each face with vertices of its own.
    ID3DXMesh* mesh = MakeMesh(device_, 274, {kFold[0], kFold[1], kFold[2], kFold[1], kFold[0], kFold[3]},
                               {0, 1, 2, 3, 4, 5}, {0, 0});
    ASSERT_NE(mesh, nullptr);
    DWORD adjacency[6] = {};
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), D3D_OK);
    // With epsilon 0, exact position matches still join the faces: edge 0 of face 0 (vertices 0 to
    // 1) meets edge 0 of face 1 (vertices 3 to 4).
    EXPECT_EQ(adjacency[0], 1u);
    EXPECT_EQ(adjacency[3], 0u);
    DWORD reps[6] = {};
    ASSERT_EQ(mesh->ConvertAdjacencyToPointReps(adjacency, reps), D3D_OK);
    // Vertex 3 is represented by 1 and vertex 4 by 0, the vertices they coincide with; every other
    // vertex stands for itself.
    EXPECT_EQ(std::vector<DWORD>(reps, reps + 6), (std::vector<DWORD>{0, 1, 2, 1, 0, 5}));
    DWORD again[6] = {};
    ASSERT_EQ(mesh->ConvertPointRepsToAdjacency(reps, again), D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(again, again + 6), std::vector<DWORD>(adjacency, adjacency + 6));

    ASSERT_EQ(D3DXComputeNormals(mesh, nullptr), D3D_OK);
    std::vector<float> n = Floats(mesh, 12, 3);
    // Without adjacency the copies count as separate points, so vertex 0 sees only face 0's
    // normal.
    EXPECT_TRUE(Near({n[0], n[1], n[2]}, {0, 0, -1}));
    ASSERT_EQ(D3DXComputeNormals(mesh, adjacency), D3D_OK);
    n = Floats(mesh, 12, 3);
    const float h = std::sqrt(0.5f);
    // With adjacency the four copied vertices pool both faces and get the averaged normal, while
    // vertex 2, on face 0 alone, keeps (0, 0, -1).
    for (DWORD v : {0u, 1u, 3u, 4u}) EXPECT_TRUE(Near({n[3 * v], n[3 * v + 1], n[3 * v + 2]}, {-h, 0, -h})) << v;
    EXPECT_TRUE(Near({n[6], n[7], n[8]}, {0, 0, -1}));
    mesh->Release();
}

TEST_F(MeshOpsTest, AdjacencyEpsilonJoinsNearbyPoints) {
    // Vertices 3 and 4 sit 0.001 away from vertices 1 and 0, so the second face's edge 3-4 nearly
    // matches face 0's edge 0-1.
    ID3DXMesh* mesh = MakeMesh(device_, D3DFVF_XYZ,
                               {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.001f, 1, 0}, {0, 0.001f, 0}, {0, 0, 1}},
                               {0, 1, 2, 3, 4, 5}, {0, 0});
    ASSERT_NE(mesh, nullptr);
    DWORD adjacency[6] = {};
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), D3D_OK);
    EXPECT_EQ(adjacency[0], kNone);
    // An epsilon of 0.01, larger than the 0.001 gap, joins the edges that epsilon 0 kept apart.
    ASSERT_EQ(mesh->GenerateAdjacency(0.01f, adjacency), D3D_OK);
    EXPECT_EQ(adjacency[0], 1u);
    EXPECT_EQ(adjacency[3], 0u);
    mesh->Release();
}

TEST_F(MeshOpsTest, BoundingSphereIsTheCentroidAndTheFarthestPoint) {
    struct Vertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    // Each vertex is 32 bytes, laid out for FVF 274; the 9s in the normal and texture slots must
    // be skipped by the stride, or they would pull the centre away from the origin.
    const Vertex cross[4] = {{-1, 0, 0, 9, 9, 9, 9, 9}, {1, 0, 0, 9, 9, 9, 9, 9}, {0, 3, 0, 9, 9, 9, 9, 9},
                             {0, -3, 0, 9, 9, 9, 9, 9}};
    D3DXVECTOR3 centre(7, 7, 7);
    float radius = -1;
    ASSERT_EQ(D3DXComputeBoundingSphere(cross, 4, 274, &centre, &radius), D3D_OK);
    EXPECT_EQ(centre, D3DXVECTOR3(0, 0, 0));
    // The centroid of (±1, 0, 0) and (0, ±3, 0) is the origin, and the farthest of these points is
    // 3 away from it.
    EXPECT_FLOAT_EQ(radius, 3.0f);

    const float line[6] = {0, 0, 0, 4, 0, 2};
    ASSERT_EQ(D3DXComputeBoundingSphere(line, 2, D3DFVF_XYZ, &centre, &radius), D3D_OK);
    // (0, 0, 0) and (4, 0, 2) average to (2, 0, 1), and each lies √(4 + 0 + 1) = √5 from that
    // centre.
    EXPECT_EQ(centre, D3DXVECTOR3(2, 0, 1));
    EXPECT_FLOAT_EQ(radius, std::sqrt(5.0f));

    // No vertices at all is not an error and gives radius 0, but a null centre is refused.
    ASSERT_EQ(D3DXComputeBoundingSphere(nullptr, 0, D3DFVF_XYZ, &centre, &radius), D3D_OK);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(D3DXComputeBoundingSphere(line, 2, D3DFVF_XYZ, nullptr, &radius), D3DERR_INVALIDCALL);

    D3DXVECTOR3 low, high;
    // The box takes per-axis minima and maxima over the same four points and also skips the 9s.
    ASSERT_EQ(D3DXComputeBoundingBox(cross, 4, 274, &low, &high), D3D_OK);
    EXPECT_EQ(low, D3DXVECTOR3(-1, -3, 0));
    EXPECT_EQ(high, D3DXVECTOR3(1, 3, 0));
}

// Sizes add up part by part: XYZB3 (12 + 12 = 24) + NORMAL 12 + TEX1 8 = 44, and the 3-float set 1
// with the 1-float set 0 gives 12 + 12 + 4 = 28; a normal with no position has size 0.
TEST_F(MeshOpsTest, VertexSizesAndDeclarationsFollowTheFvf) {
    struct Case {
        DWORD fvf;
        UINT size;
    } cases[] = {
        {D3DFVF_XYZ, 12},
        {274, 32},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL, 32},
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR, 20},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE1(0), 28},
        {D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 44},
        {D3DFVF_NORMAL, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
        // Size 0 marks an FVF that is not accepted, so it has no declaration to round-trip.
        if (c.size == 0) continue;
        DWORD declaration[MAX_FVF_DECL_SIZE] = {};
        ASSERT_EQ(D3DXDeclaratorFromFVF(c.fvf, declaration), D3D_OK) << std::hex << c.fvf;
        DWORD fvf = 0;
        ASSERT_EQ(D3DXFVFFromDeclarator(declaration, &fvf), D3D_OK) << std::hex << c.fvf;
        EXPECT_EQ(fvf, c.fvf);
    }
    const DWORD standard[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                              D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
    DWORD fvf = 0;
    ASSERT_EQ(D3DXFVFFromDeclarator(standard, &fvf), D3D_OK);
    // A position at v0, a normal at v3 and two floats at v7 make FVF 274.
    EXPECT_EQ(fvf, 274u);
    const DWORD outOfOrder[] = {D3DVSD_STREAM(0), D3DVSD_REG(3, D3DVSDT_FLOAT3), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                D3DVSD_END()};
    // A declaration that names the normal register before the position has no FVF and is refused.
    EXPECT_EQ(D3DXFVFFromDeclarator(outOfOrder, &fvf), D3DERR_INVALIDCALL);
}

TEST_F(MeshOpsTest, AMeshGivesItsDeclarationAndClonesToAnother) {
    ID3DXMesh* mesh = FacesWithAttributes(device_, {0, 1}, 274);
    ASSERT_NE(mesh, nullptr);
    DWORD declaration[MAX_FVF_DECL_SIZE] = {};
    ASSERT_EQ(mesh->GetDeclaration(declaration), D3D_OK);
    const DWORD standard[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                              D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
    EXPECT_EQ(std::vector<DWORD>(declaration, declaration + 5), std::vector<DWORD>(standard, standard + 5));
    const DWORD coloured[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                              D3DVSD_END()};
    ID3DXMesh* clone = nullptr;
    // Cloning by declaration: a position at v0 and a colour at v5 map to XYZ | DIFFUSE, and the
    // positions carry over.
    ASSERT_EQ(mesh->CloneMesh(D3DXMESH_MANAGED, coloured, device_, &clone), D3D_OK);
    EXPECT_EQ(clone->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_EQ(Floats(clone, 0, 3), Floats(mesh, 0, 3));
    clone->Release();
    mesh->Release();
}

TEST_F(MeshOpsTest, DrawSubsetDrawsOnlyTheFacesOfItsAttribute) {
    // The left half of the target red (attribute 0), the right half green (attribute 1), in
    // clip space with every transform the identity.
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    // The left quad's four corners span x from -1 to 0 in red, the right quad's span 0 to 1 in
    // green, all at depth 0.5.
    const Vertex quads[8] = {{-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {0, -1, 0.5f, 0xFFFF0000},
                             {-1, -1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00},
                             {1, -1, 0.5f, 0xFF00FF00}, {0, -1, 0.5f, 0xFF00FF00}};
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(4, 8, D3DXMESH_MANAGED, fvf, device_, &mesh), D3D_OK);
    BYTE* v = nullptr;
    mesh->LockVertexBuffer(0, &v);
    std::memcpy(v, quads, sizeof quads);
    mesh->UnlockVertexBuffer();
    // Faces: green, red, green, red, so each attribute is two runs until sorted.
    const WORD indices[12] = {4, 5, 6, 0, 1, 2, 4, 6, 7, 0, 2, 3};
    BYTE* ix = nullptr;
    mesh->LockIndexBuffer(0, &ix);
    std::memcpy(ix, indices, sizeof indices);
    mesh->UnlockIndexBuffer();
    DWORD* a = nullptr;
    mesh->LockAttributeBuffer(0, &a);
    const DWORD attributes[4] = {1, 0, 1, 0};
    std::memcpy(a, attributes, sizeof attributes);
    mesh->UnlockAttributeBuffer();

    auto drawn = [&](ID3DXMesh* m, DWORD attribute) {
        // Clearing to 0 before each draw means a sampled pixel reads 0 unless the faces of this
        // subset covered it.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(m->DrawSubset(attribute), D3D_OK);
        return std::pair<D3DCOLOR, D3DCOLOR>{Pixel(4, 16), Pixel(28, 16)};
    };
    EXPECT_EQ(drawn(mesh, 0), (std::pair<D3DCOLOR, D3DCOLOR>{0xFFFF0000, 0}));
    EXPECT_EQ(drawn(mesh, 1), (std::pair<D3DCOLOR, D3DCOLOR>{0, 0xFF00FF00}));
    // No face has attribute 2, so nothing is drawn, yet the call still succeeds.
    EXPECT_EQ(drawn(mesh, 2), (std::pair<D3DCOLOR, D3DCOLOR>{0, 0}));
    // Both triangles of a quad are drawn: the corners on either side of its diagonal.
    drawn(mesh, 0);
    EXPECT_EQ(Pixel(1, 30), 0xFFFF0000u);
    EXPECT_EQ(Pixel(14, 1), 0xFFFF0000u);

    ID3DXMesh* sorted = nullptr;
    // After sorting each attribute is one run, and drawing must give the same halves and corners
    // as before.
    ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr, &sorted), D3D_OK);
    EXPECT_EQ(drawn(sorted, 1), (std::pair<D3DCOLOR, D3DCOLOR>{0, 0xFF00FF00}));
    drawn(sorted, 1);
    EXPECT_EQ(Pixel(30, 30), 0xFF00FF00u);
    EXPECT_EQ(Pixel(17, 1), 0xFF00FF00u);
    EXPECT_EQ(drawn(sorted, 0), (std::pair<D3DCOLOR, D3DCOLOR>{0xFFFF0000, 0}));
    DWORD shader = 0;
    device_->GetVertexShader(&shader);
    // Drawing leaves the mesh's FVF set as the device's vertex shader, since Direct3D 8 takes an
    // FVF code in place of a shader handle.
    EXPECT_EQ(shader, fvf);
    sorted->Release();
    mesh->Release();
}

}  // namespace
}  // namespace mesh_test
