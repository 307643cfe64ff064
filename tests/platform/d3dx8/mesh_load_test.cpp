// Meshes loaded from .x texts: triangle fans, frames collapsed, materials by attribute, normals
// with their own indices, texture coordinates, vertex colours, pools, index sizes, adjacency.
#include <cmath>

#include "platform/xfile/templates.h"
#include "tests/platform/d3dx8/mesh_fixture.h"
#include "tests/platform/xfile/xfile_test_util.h"

namespace mesh_test {
namespace {

using MeshLoadTest = MeshTest;

// The quad 0,1,2,3 fans into (0,1,2), (0,2,3); the pentagon 0,1,2,4,3 into (0,1,2), (0,2,4),
// (0,4,3); the triangle is unchanged: 2+3+1 = 6 faces.
TEST_F(MeshLoadTest, QuadsAndPentagonsBecomeTriangleFans) {
    Loaded m;
    Load(R"(
Mesh {
 5;
 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 0.5;2.0;0.0;;
 3;
 4;0,1,2,3;,
 5;0,1,2,4,3;,
 3;4,3,2;;
}
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    EXPECT_EQ(m.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));
    EXPECT_EQ(m.mesh->GetNumVertices(), 5u);
    ASSERT_EQ(m.mesh->GetNumFaces(), 6u);
    EXPECT_EQ(Indices(m.mesh),
              (std::vector<DWORD>{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 4, 0, 4, 3, 4, 3, 2}));
    EXPECT_EQ(Attributes(m.mesh), (std::vector<DWORD>(6, 0)));
    // Without a MeshMaterialList, every attribute is 0, no materials are reported and no buffer is
    // returned.
    EXPECT_EQ(m.numMaterials, 0u);
    EXPECT_EQ(m.materials, nullptr);
    EXPECT_EQ(Position(m.mesh, 4), D3DXVECTOR3(0.5f, 2.0f, 0.0f));
}

TEST_F(MeshLoadTest, FrameTransformsAreCollapsedIntoTheVertices) {
    Loaded m;
    // The inner frame scales by 2, the outer moves by (10, 0, 0); the outer matrix comes after
    // its child frame in the file and still applies. A top-level mesh stays where it is.
    Load(R"(
Frame Outer {
 Frame Inner {
  FrameTransformMatrix { 2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, 0.0,0.0,2.0,0.0, 0.0,0.0,0.0,1.0;; }
  Mesh Moved { 3; 1.0;0.0;0.0;, 0.0;1.0;0.0;, 0.0;0.0;1.0;; 1; 3;0,1,2;; }
 }
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 10.0,0.0,0.0,1.0;; }
}
Mesh Still { 3; 5.0;5.0;5.0;, 6.0;5.0;5.0;, 5.0;6.0;5.0;; 1; 3;0,2,1;; }
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    // Three vertices from each mesh, in file order.
    ASSERT_EQ(m.mesh->GetNumVertices(), 6u);
    // (1,0,0) is scaled by Inner to (2,0,0) and then moved by Outer to (12,0,0).
    EXPECT_EQ(Position(m.mesh, 0), D3DXVECTOR3(12.0f, 0.0f, 0.0f));
    EXPECT_EQ(Position(m.mesh, 1), D3DXVECTOR3(10.0f, 2.0f, 0.0f));
    EXPECT_EQ(Position(m.mesh, 2), D3DXVECTOR3(10.0f, 0.0f, 2.0f));
    EXPECT_EQ(Position(m.mesh, 3), D3DXVECTOR3(5.0f, 5.0f, 5.0f));
    // The second mesh's indices follow the first's vertices.
    EXPECT_EQ(Indices(m.mesh), (std::vector<DWORD>{0, 1, 2, 3, 5, 4}));
}

// The quad comes first in the face list and takes material 1, which both of its triangles inherit.
TEST_F(MeshLoadTest, MaterialsGoByFaceWithTheirTextureNames) {
    Loaded m;
    Load(R"(
Mesh {
 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;;
 2;
 4;0,1,2,3;,
 3;0,2,3;;
 MeshMaterialList {
  2;
  2;
  1,
  0;;
  Material {
   0.8;0.6;0.4;1.0;;
   5.0;
   0.1;0.2;0.3;;
   0.0;0.5;0.0;;
   TextureFilename { "tex\stone.bmp"; }
  }
  Material {
   0.0;0.0;1.0;0.5;;
   0.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
   TextureFilename { ""; }
  }
 }
}
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    ASSERT_EQ(m.numMaterials, 2u);
    ASSERT_NE(m.materials, nullptr);
    // The quad's two triangles take its material 1, the triangle material 0.
    EXPECT_EQ(Attributes(m.mesh), (std::vector<DWORD>{1, 1, 0}));
    const D3DXMATERIAL& stone = m.Material(0);
    // Material fields in file order: face colour RGBA, power, specular RGB, emissive RGB. Ambient
    // is not in the file and comes back 0.
    EXPECT_EQ(stone.MatD3D.Diffuse.r, 0.8f);
    EXPECT_EQ(stone.MatD3D.Diffuse.g, 0.6f);
    EXPECT_EQ(stone.MatD3D.Diffuse.b, 0.4f);
    EXPECT_EQ(stone.MatD3D.Diffuse.a, 1.0f);
    EXPECT_EQ(stone.MatD3D.Power, 5.0f);
    EXPECT_EQ(stone.MatD3D.Specular.b, 0.3f);
    EXPECT_EQ(stone.MatD3D.Emissive.g, 0.5f);
    EXPECT_EQ(stone.MatD3D.Ambient.r, 0.0f);
    ASSERT_NE(stone.pTextureFilename, nullptr);
    // In .x text the backslash is kept verbatim; the C++ literal holds one backslash.
    EXPECT_STREQ(stone.pTextureFilename, "tex\\stone.bmp");
    EXPECT_EQ(m.Material(1).MatD3D.Diffuse.a, 0.5f);
    // An empty texture name gives a null pointer, not an empty string.
    EXPECT_EQ(m.Material(1).pTextureFilename, nullptr);
}

// Materials are named at top level and referenced by name. The list gives only two entries for
// three faces, so the third face repeats material 1.
TEST_F(MeshLoadTest, MaterialsByReferenceAndShortFaceListsTakeTheLastMaterial) {
    Loaded m;
    Load(R"(
Material Red { 1.0;0.0;0.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
Material Blue { 0.0;0.0;1.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
Mesh {
 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
 3; 3;0,1,2;, 3;0,2,1;, 3;1,2,0;;
 MeshMaterialList { 2; 2; 0, 1;; { Red } { Blue } }
}
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    ASSERT_EQ(m.numMaterials, 2u);
    EXPECT_EQ(m.Material(0).MatD3D.Diffuse.r, 1.0f);
    EXPECT_EQ(m.Material(1).MatD3D.Diffuse.b, 1.0f);
    EXPECT_EQ(Attributes(m.mesh), (std::vector<DWORD>{0, 1, 1}));
}

TEST_F(MeshLoadTest, MeshesWithoutMaterialsBesideOnesWithGetAPlainMaterial) {
    Loaded m;
    Load(R"(
Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;
 MeshMaterialList { 2; 1; 1;; Material { 1.0;0.0;0.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
                              Material { 0.0;1.0;0.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
}
Mesh { 3; 0.0;0.0;1.0;, 1.0;0.0;1.0;, 0.0;1.0;1.0;; 1; 3;0,1,2;; }
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    // The first mesh contributes its two materials; the mesh without a list gets a third, appended
    // after them.
    ASSERT_EQ(m.numMaterials, 3u);
    // The second mesh's face points past the first mesh's materials, to index 2.
    EXPECT_EQ(Attributes(m.mesh), (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(m.Material(2).MatD3D.Diffuse.r, 1.0f);
    EXPECT_EQ(m.Material(2).MatD3D.Diffuse.a, 1.0f);
    EXPECT_EQ(m.Material(2).pTextureFilename, nullptr);
}

// Face 0 gives positions 0 and 2 normal (0,0,-1). Face 1 asks (-1,0,0) at positions 0 and 2, which
// become copies 4 and 5, while position 3 is first reached there and keeps its own index: 4,3,5.
// Face 2 reuses the originals because normals 0 and 2 have the same bits.
TEST_F(MeshLoadTest, FileNormalsWithTheirOwnIndicesSplitVerticesThatTakeTwo) {
    Loaded m;
    // Two triangles folded along the edge 0-2: the shared corners take a different normal in
    // each, so they are copied. Normals 0 and 2 differ by index only and split nothing.
    Load(R"(
Mesh {
 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 0.0;0.0;1.0;;
 3; 3;0,2,1;, 3;0,3,2;, 3;1,2,0;;
 MeshNormals {
  3; 0.0;0.0;-1.0;, -1.0;0.0;0.0;, 0.0;0.0;-1.0;;
  3; 3;0,2,0;, 3;1,1,1;, 3;2,0,2;;
 }
}
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    // MeshNormals adds the normal to the FVF, at byte 12 after the position.
    EXPECT_EQ(m.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
    ASSERT_EQ(m.mesh->GetNumVertices(), 6u);
    const std::vector<DWORD> indices = Indices(m.mesh);
    EXPECT_EQ(indices, (std::vector<DWORD>{0, 2, 1, 4, 3, 5, 1, 2, 0}));
    const std::vector<float> normals = Floats(m.mesh, 12, 3);
    auto normal = [&](DWORD v) { return D3DXVECTOR3(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]); };
    for (int k = 0; k < 3; ++k) EXPECT_EQ(normal(indices[k]), D3DXVECTOR3(0, 0, -1)) << k;
    for (int k = 3; k < 6; ++k) EXPECT_EQ(normal(indices[k]), D3DXVECTOR3(-1, 0, 0)) << k;
    for (int k = 6; k < 9; ++k) EXPECT_EQ(normal(indices[k]), D3DXVECTOR3(0, 0, -1)) << k;
    // The copies stand where their originals do.
    EXPECT_EQ(Position(m.mesh, 4), Position(m.mesh, 0));
    EXPECT_EQ(Position(m.mesh, 5), Position(m.mesh, 2));
}

// Row vectors: the first row sends (1,0,0) to (0,3,0), and normalizing gives (0,1,0). EXPECT_NEAR
// allows for rounding through the scale and the inverse.
TEST_F(MeshLoadTest, NormalsTurnWithTheFrameAndStayUnitLength) {
    Loaded m;
    Load(R"(
Frame {
 FrameTransformMatrix { 0.0,3.0,0.0,0.0, -3.0,0.0,0.0,0.0, 0.0,0.0,3.0,0.0, 0.0,0.0,0.0,1.0;; }
 Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;
  MeshNormals { 1; 1.0;0.0;0.0;; 1; 3;0,0,0;; } }
}
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    const std::vector<float> n = Floats(m.mesh, 12, 3);
    EXPECT_NEAR(n[0], 0.0f, 1e-6f);
    EXPECT_NEAR(n[1], 1.0f, 1e-6f);
    EXPECT_NEAR(n[2], 0.0f, 1e-6f);
}

TEST_F(MeshLoadTest, TextureCoordinatesAndVertexColoursReachTheirVertices) {
    Loaded m;
    Load(R"(
Mesh {
 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
 1; 3;0,1,2;;
 MeshTextureCoords { 3; 0.0;0.0;, 1.0;0.25;, 0.5;1.0;; }
 MeshVertexColors { 1; 1;1.0;0.5;0.0;1.0;;; }
}
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    // The diffuse DWORD sits at byte 12 and the texture coordinates at byte 16.
    ASSERT_EQ(m.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    // Only vertex 1 is listed: a 1, r 1, g 0.5 → 0x80, b 0, packed as ARGB 0xFFFF8000. Unlisted
    // vertices come back 0xFFFFFFFF.
    EXPECT_EQ(Dwords(m.mesh, 12), (std::vector<DWORD>{0xFFFFFFFF, 0xFFFF8000, 0xFFFFFFFF}));
    EXPECT_EQ(Floats(m.mesh, 16, 2), (std::vector<float>{0.0f, 0.0f, 1.0f, 0.25f, 0.5f, 1.0f}));
}

TEST_F(MeshLoadTest, OptionsChooseThePoolsAndTheIndexSize) {
    const char* body = "Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }";
    struct Case {
        DWORD options;
        D3DPOOL pool;
        D3DFORMAT indexFormat;
    } cases[] = {
        {D3DXMESH_MANAGED, D3DPOOL_MANAGED, D3DFMT_INDEX16},
        {D3DXMESH_SYSTEMMEM, D3DPOOL_SYSTEMMEM, D3DFMT_INDEX16},
        {D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DPOOL_MANAGED, D3DFMT_INDEX32},
    };
    for (const Case& c : cases) {
        Loaded m;
        Load(body, &m, c.options);
        ASSERT_EQ(m.hr, D3D_OK);
        // The options come back exactly as given.
        EXPECT_EQ(m.mesh->GetOptions(), c.options);
        IDirect3DVertexBuffer8* vb = nullptr;
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(m.mesh->GetVertexBuffer(&vb), D3D_OK);
        ASSERT_EQ(m.mesh->GetIndexBuffer(&ib), D3D_OK);
        D3DVERTEXBUFFER_DESC vd{};
        D3DINDEXBUFFER_DESC id{};
        vb->GetDesc(&vd);
        ib->GetDesc(&id);
        EXPECT_EQ(vd.Pool, c.pool) << c.options;
        // Three XYZ vertices of 12 bytes each: 36.
        EXPECT_EQ(vd.Size, 36u);
        EXPECT_EQ(id.Pool, c.pool) << c.options;
        EXPECT_EQ(id.Format, c.indexFormat) << c.options;
        EXPECT_EQ(Indices(m.mesh), (std::vector<DWORD>{0, 1, 2}));
        // GetDevice, GetVertexBuffer and GetIndexBuffer each add a reference, released below.
        IDirect3DDevice8* device = nullptr;
        ASSERT_EQ(m.mesh->GetDevice(&device), D3D_OK);
        EXPECT_EQ(device, device_);
        device->Release();
        vb->Release();
        ib->Release();
    }
}

// The largest index, 65535, still fits 16 bits, but 65536 vertices do not. The load fails with
// INVALIDCALL and no mesh unless 32-bit indices are asked for.
TEST_F(MeshLoadTest, MoreThan65535VerticesNeedThirtyTwoBitIndices) {
    std::string body = "Mesh {\n65536;\n";
    for (int i = 0; i < 65536; ++i) body += "0.0;0.0;0.0;" + std::string(i + 1 < 65536 ? ",\n" : ";\n");
    body += "1;\n3;0,1,65535;;\n}\n";
    Loaded small;
    Load(body, &small, D3DXMESH_MANAGED);
    EXPECT_EQ(small.hr, D3DERR_INVALIDCALL);
    EXPECT_EQ(small.mesh, nullptr);
    Loaded wide;
    Load(body, &wide, D3DXMESH_MANAGED | D3DXMESH_32BIT);
    ASSERT_EQ(wide.hr, D3D_OK);
    EXPECT_EQ(wide.mesh->GetNumVertices(), 65536u);
    EXPECT_EQ(Indices(wide.mesh), (std::vector<DWORD>{0, 1, 65535}));
}

// Entry 3f+e is the face across edge e of face f, from corner e to e+1. Face 0's edge 2 runs 2→0
// and face 1's edge 0 runs 0→2, so a[2] = 1 and a[3] = 0. The separate triangle has no neighbours.
TEST_F(MeshLoadTest, AdjacencyJoinsFacesThatShareAnEdge) {
    Loaded m;
    // A quad fanned into (0,1,2) and (0,2,3), and a triangle apart.
    Load(R"(
Mesh { 7; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 5.0;0.0;0.0;, 6.0;0.0;0.0;, 5.0;1.0;0.0;;
 2; 4;0,1,2,3;, 3;4,5,6;; }
)",
         &m);
    ASSERT_EQ(m.hr, D3D_OK);
    ASSERT_NE(m.adjacency, nullptr);
    ASSERT_EQ(m.adjacency->GetBufferSize(), 9 * sizeof(DWORD));
    const DWORD* a = m.Adjacency();
    EXPECT_EQ(std::vector<DWORD>(a, a + 9),
              (std::vector<DWORD>{kNone, kNone, 1, 0, kNone, kNone, kNone, kNone, kNone}));
}

TEST_F(MeshLoadTest, TextBinaryAndCompressedFilesLoadAlike) {
    const std::string text = XText(R"(
Frame Base {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,3.0,1.0;; }
 Mesh Quad {
  4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;;
  1; 4;0,1,2,3;;
  MeshMaterialList { 1; 1; 0;;
   Material { 0.5;0.5;0.5;1.0;; 2.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "quad.bmp"; } } }
  MeshNormals { 1; 0.0;0.0;-1.0;; 1; 4;0,0,0,0;; }
  MeshTextureCoords { 4; 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;; }
 }
}
)");
    auto write = [](xfile_test::BinaryWriter&& w) {
        w.Begin("Frame", "Base");
        w.Begin("FrameTransformMatrix").Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1}).Close();
        w.Begin("Mesh", "Quad").Ints({4}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}).Ints({1, 4, 0, 1, 2, 3});
        w.Begin("MeshMaterialList").Ints({1, 1, 0});
        w.Begin("Material").Floats({0.5, 0.5, 0.5, 1, 2, 0, 0, 0, 0, 0, 0});
        w.Begin("TextureFilename").String("quad.bmp").Close();
        w.Close().Close();
        w.Begin("MeshNormals").Ints({1}).Floats({0, 0, -1}).Ints({1, 4, 0, 0, 0, 0}).Close();
        w.Begin("MeshTextureCoords").Ints({4}).Floats({0, 1, 1, 1, 1, 0, 0, 0}).Close();
        w.Close().Close();
        return w.Bytes();
    };
    // The same objects are built in binary, with the writer constructed from 4 and from 8.
    const std::string binary = write(xfile_test::BinaryWriter(4));
    const std::string binary64 = write(xfile_test::BinaryWriter(8));

    struct Result {
        std::vector<float> vertices;
        std::vector<DWORD> indices;
        std::string texture;
    };
    auto load = [&](const std::string& bytes, const char* name) {
        Loaded m;
        const std::string path = WriteFile(bytes, name);
        m.hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_MANAGED, device_, &m.adjacency, &m.materials,
                                 &m.numMaterials, &m.mesh);
        EXPECT_EQ(m.hr, D3D_OK) << name;
        Result r;
        if (FAILED(m.hr)) return r;
        // 274 = XYZ (0x002) | NORMAL (0x010) | TEX1 (0x100): eight floats per vertex, so four
        // vertices give 32.
        EXPECT_EQ(m.mesh->GetFVF(), static_cast<DWORD>(274)) << name;
        r.vertices = Floats(m.mesh, 0, 8);
        r.indices = Indices(m.mesh);
        if (m.numMaterials == 1 && m.Material(0).pTextureFilename) r.texture = m.Material(0).pTextureFilename;
        return r;
    };
    const Result fromText = load(text, "text.x");
    ASSERT_EQ(fromText.vertices.size(), 32u);
    // Index 2 is vertex 0's z, 5 is its normal's z, and 7 is its v coordinate.
    EXPECT_EQ(fromText.vertices[2], 3.0f);  // moved by the frame
    EXPECT_EQ(fromText.vertices[5], -1.0f);
    EXPECT_EQ(fromText.vertices[7], 1.0f);
    EXPECT_EQ(fromText.indices, (std::vector<DWORD>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(fromText.texture, "quad.bmp");
    // Drops the 16-character header and writes one declaring 64-bit floats in front of the same
    // text.
    const std::string text64 = "xof 0302txt 0064" + text.substr(16);
    for (const auto& [bytes, name] :
         {std::pair{binary, "binary.x"}, std::pair{binary64, "binary64.x"}, std::pair{text64, "text64.x"},
          std::pair{xfile_test::Compress(text), "tzip.x"}, std::pair{xfile_test::Compress(binary), "bzip.x"}}) {
        const Result r = load(bytes, name);
        EXPECT_EQ(r.vertices, fromText.vertices) << name;
        EXPECT_EQ(r.indices, fromText.indices) << name;
        EXPECT_EQ(r.texture, fromText.texture) << name;
    }
}

TEST_F(MeshLoadTest, AMissingFileFailsWithEFail) {
    Loaded m;
    const std::string path = (folder_ / "nothing.x").string();
    m.hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_MANAGED, device_, &m.adjacency, &m.materials, &m.numMaterials,
                             &m.mesh);
    // Each output is cleared, including numMaterials, which was 1234.
    EXPECT_EQ(m.hr, E_FAIL);
    EXPECT_EQ(m.mesh, nullptr);
    EXPECT_EQ(m.adjacency, nullptr);
    EXPECT_EQ(m.materials, nullptr);
    EXPECT_EQ(m.numMaterials, 0u);
}

TEST_F(MeshLoadTest, WindowsStylePathsReachTheFile) {
    std::filesystem::create_directories(folder_ / "object");
    WriteFile(XText("Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }"), "object/ball.x");
    // The file was written lowercase under a forward slash; here it is asked for with backslashes
    // and other letter case.
    const std::string path = folder_.string() + "\\Object\\BALL.X";
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_MANAGED, device_, nullptr, nullptr, nullptr, &mesh), D3D_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 1u);
    mesh->Release();
}

// Only the mesh output is required. Leaving out the mesh output, or the device, is an invalid
// call.
TEST_F(MeshLoadTest, OutputsOtherThanTheMeshMayBeLeftOut) {
    const std::string path = WriteFile(XText("Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }"));
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromX(path.c_str(), 0, device_, nullptr, nullptr, nullptr, &mesh), D3D_OK);
    mesh->Release();
    EXPECT_EQ(D3DXLoadMeshFromX(path.c_str(), 0, device_, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadMeshFromX(path.c_str(), 0, nullptr, nullptr, nullptr, nullptr, &mesh), D3DERR_INVALIDCALL);
}

TEST_F(MeshLoadTest, AMeshDataObjectLoadsOnItsOwn) {
    IDirectXFile* file = nullptr;
    ASSERT_EQ(DirectXFileCreate(&file), DXFILE_OK);
    // The templates are registered first so the enumerator can parse Mesh objects.
    ASSERT_EQ(file->RegisterTemplates(const_cast<char*>(XFILE_TEMPLATES), XFILE_TEMPLATES_SIZE), DXFILE_OK);
    std::string text = XText(R"(
Mesh First { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }
Mesh Second { 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;; 1; 4;0,1,2,3;; }
)");
    DXFILELOADMEMORY memory{text.data(), static_cast<DWORD>(text.size())};
    IDirectXFileEnumObject* objects = nullptr;
    ASSERT_EQ(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects), DXFILE_OK);
    IDirectXFileData* first = nullptr;
    IDirectXFileData* second = nullptr;
    ASSERT_EQ(objects->GetNextDataObject(&first), DXFILE_OK);
    ASSERT_EQ(objects->GetNextDataObject(&second), DXFILE_OK);
    ID3DXMesh* mesh = nullptr;
    // Only the second object, the quad, is loaded: 4 vertices fanned into 2 faces.
    ASSERT_EQ(D3DXLoadMeshFromXof(second, D3DXMESH_MANAGED, device_, nullptr, nullptr, nullptr, &mesh), D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(mesh->GetNumFaces(), 2u);
    // Each interface is released separately, the enumerated objects before the enumerator and the
    // file.
    mesh->Release();
    first->Release();
    second->Release();
    objects->Release();
    file->Release();
}

}  // namespace
}  // namespace mesh_test
