// Damaged .x meshes fail cleanly: an error result, no mesh, no buffers, nothing read past the data.
#include "tests/platform/d3dx8/mesh_fixture.h"

namespace mesh_test {
namespace {

using MeshMalformedTest = MeshTest;

// One complete material block, so a case that needs a real entry in a material list differs from a
// valid file only in a count or an index.
constexpr const char* kMaterial = "Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }";

// One damaged file: what tags every failed expectation, and body is the .x text handed to Load.
struct Damaged {
    const char* what;
    std::string body;
};

// Wraps the given face list and child blocks in a valid three-vertex Mesh, so each case breaks a
// single thing; the default faces are one triangle over vertices 0, 1 and 2.
std::string Triangle(const std::string& children, const char* faces = "1; 3;0,1,2;;") {
    return std::string("Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; ") + faces + "\n" + children + "\n}\n";
}

TEST_F(MeshMalformedTest, DamagedMeshesFailWithInvalidData) {
    // Each body is wrong in one detail, e.g. the face "1; 3;0,1,3;;" names vertex 3 when the mesh
    // holds only vertices 0 to 2.
    const std::vector<Damaged> cases = {
        {"face index past the vertices", Triangle("", "1; 3;0,1,3;;")},
        {"face with two corners", Triangle("", "1; 2;0,1;;")},
        {"material index past the materials",
         Triangle(std::string("MeshMaterialList { 1; 1; 1;; ") + kMaterial + " }")},
        {"material index with no materials", Triangle("MeshMaterialList { 0; 1; 0;; }")},
        {"fewer materials than promised", Triangle(std::string("MeshMaterialList { 2; 1; 0;; ") + kMaterial + " }")},
        {"material reference to nothing", Triangle("MeshMaterialList { 1; 1; 0;; { Nowhere } }")},
        {"normal index past the normals", Triangle("MeshNormals { 1; 0.0;0.0;1.0;; 1; 3;0,0,1;; }")},
        {"normal faces fewer than faces",
         Triangle("MeshNormals { 1; 0.0;0.0;1.0;; 1; 3;0,0,0;; }", "2; 3;0,1,2;, 3;0,2,1;;")},
        {"normal face with other corners", Triangle("MeshNormals { 1; 0.0;0.0;1.0;; 1; 4;0,0,0,0;; }")},
        {"texture coordinates fewer than vertices", Triangle("MeshTextureCoords { 2; 0.0;0.0;, 1.0;1.0;; }")},
        {"vertex colour past the vertices", Triangle("MeshVertexColors { 1; 3;1.0;1.0;1.0;1.0;;; }")},
        {"vertex count larger than its vertices",
         "Mesh { 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }"},
        {"face count larger than its faces", Triangle("", "2; 3;0,1,2;;")},
        {"face corner count larger than its indices", Triangle("", "1; 4;0,1,2;;")},
        {"mesh without faces", "Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 0;; }"},
        {"file without a mesh", "Header { 1; 0; 1; }"},
        {"frame nesting without end", "Frame Loop { { Loop } }"},
        {"not an .x text", "Mesh { 3; this is not a mesh }"},
    };
    // A failure must also leave every output empty, so a load that fails but still hands back a
    // mesh or a buffer is caught.
    for (const Damaged& c : cases) {
        Loaded m;
        Load(c.body, &m);
        EXPECT_EQ(m.hr, D3DXERR_INVALIDDATA) << c.what;
        EXPECT_EQ(m.mesh, nullptr) << c.what;
        EXPECT_EQ(m.adjacency, nullptr) << c.what;
        EXPECT_EQ(m.materials, nullptr) << c.what;
        EXPECT_EQ(m.numMaterials, 0u) << c.what;
    }
}

TEST_F(MeshMalformedTest, TruncatedBinaryMeshFailsCleanly) {
    // A binary Mesh whose vertex list stops short of its count.
    std::string bytes = "xof 0302bin 0032";
    // Appends the low n bytes of v, lowest first, giving the little-endian shorts and words of the
    // binary format.
    auto put = [&bytes](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(1, 2);  // name token "Mesh"
    put(4, 4);
    bytes += "Mesh";
    put(10, 2);  // {
    put(6, 2);   // integer list: the vertex count
    // A list of one integer, 3: the mesh promises three vertices.
    put(1, 4);
    put(3, 4);
    put(7, 2);  // float list of six values, two vertices for three
    // Six floats follow and the file ends there, with no third vertex, no faces and no closing
    // brace.
    put(6, 4);
    for (int i = 0; i < 6; ++i) put(0, 4);
    Loaded m;
    // The bytes are written to a file and loaded directly, and only the result and the mesh are
    // checked.
    const std::string path = WriteFile(bytes);
    m.hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_MANAGED, device_, &m.adjacency, &m.materials, &m.numMaterials,
                             &m.mesh);
    EXPECT_EQ(m.hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(m.mesh, nullptr);
}

}  // namespace
}  // namespace mesh_test
