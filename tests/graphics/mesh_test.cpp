/*
 * Checks MESH, which loads one X file into a device mesh with its own copies of the vertex and
 * index buffers, a material and texture per attribute group, and a bounding centre and radius. The
 * tests write text X files into the fixture's folder and call Load with a vertex format. They
 * check material derivation, texture path building through MakeMeshTexturePath, behaviour on
 * missing or broken files and on a wrong vertex format, the release of one file before the next is
 * loaded, and drawing. Log counts check that each load, open error and release is logged exactly
 * once or not at all.
 */
#include "graphics/mesh.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "graphics/buffer.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/tiny_picture.h"

namespace graphics_test {
namespace {

// Builds one X-file Material block: the given diffuse, power 5, specular 0.1/0.2/0.3 and black
// emissive, plus an optional TextureFilename.
std::string Material(const char* diffuse, const char* texture) {
    std::string m = std::string("  Material {\n   ") + diffuse + ";;\n   5.0;\n   0.1;0.2;0.3;;\n   0.0;0.0;0.0;;\n";
    if (texture) m += std::string("   TextureFilename { \"") + texture + "\"; }\n";
    return m + "  }\n";
}

// Two quads of two triangles each; the faces name materials 0 and 2 of three.
std::string ThreeMaterialMesh(const char* texture0, const char* texture2) {
    return std::string("xof 0303txt 0032\nMesh {\n 8;\n") +
           " 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;0;0;, 3;0;0;, 3;1;0;, 2;1;0;;\n"
           " 4;\n 3;0,2,1;, 3;0,3,2;, 3;4,6,5;, 3;4,7,6;;\n"
           " MeshTextureCoords { 8; 0;0;, 1;0;, 1;1;, 0;1;, 0;0;, 1;0;, 1;1;, 0;1;; }\n"
           " MeshMaterialList {\n  3;\n  4;\n  0, 0, 2, 2;;\n" +
           Material("0.8;0.6;0.4;1.0", texture0) + Material("0.0;1.0;0.0;1.0", nullptr) +
           Material("0.2;0.4;0.6;0.8", texture2) + " }\n}\n";
}

const char* kBareMesh = "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,2,1;;\n}\n";

class MeshTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
    void TearDown() override {
        mesh_.Release();
        GraphicsTest::TearDown();
    }
    void Write(const std::string& name, const std::string& text) { test_support::WriteFile(dir_->path() / name, text); }

    // Counts occurrences, overlapping ones included, because each search restarts one character
    // after the last hit.
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    MESH mesh_;
};

void ExpectColour(const D3DCOLORVALUE& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST_F(MeshTest, GroupsTakeTheMaterialOfTheirAttributeWithHalvedAmbientAndEmissive) {
    Write("m.x", ThreeMaterialMesh(nullptr, nullptr));
    ASSERT_EQ(mesh_.Load("m.x", MESH_VERTEX_FVF), 0);
    EXPECT_TRUE(mesh_.m_bLoaded);
    // The unused middle material makes no group.
    ASSERT_EQ(mesh_.m_dwGroups, 2u);
    EXPECT_EQ(mesh_.m_pAttrTable[0].AttribId, 0u);
    EXPECT_EQ(mesh_.m_pAttrTable[1].AttribId, 2u);
    // Group 0 uses material 0, with diffuse (0.8, 0.6, 0.4, 1.0); halving every channel gives
    // (0.4, 0.3, 0.2, 0.5) for both ambient and emissive.
    ExpectColour(mesh_.m_pMaterials[0].Ambient, 0.4f, 0.3f, 0.2f, 0.5f);
    ExpectColour(mesh_.m_pMaterials[0].Emissive, 0.4f, 0.3f, 0.2f, 0.5f);
    ExpectColour(mesh_.m_pMaterials[0].Specular, 0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_FLOAT_EQ(mesh_.m_pMaterials[0].Power, 5.0f);
    ExpectColour(mesh_.m_pMaterials[1].Diffuse, 0.2f, 0.4f, 0.6f, 0.8f);
    ExpectColour(mesh_.m_pMaterials[1].Ambient, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(mesh_.m_pMesh->GetFVF(), MESH_VERTEX_FVF);
    // The vertices span x 0..3 and y 0..1 at z 0, so the centre is (1.5, 0.5, 0) and each corner
    // lies sqrt(1.5² + 0.5²) ≈ 1.581 from it.
    EXPECT_NEAR(mesh_.m_fRadius, std::sqrt(1.5f * 1.5f + 0.5f * 0.5f), 1e-4f);
    EXPECT_NEAR(mesh_.m_vCenter.x, 1.5f, 1e-5f);
    EXPECT_STREQ(mesh_.m_szName, "m.x");
    EXPECT_EQ(Count(Log(), "Load      -> m.x"), 1);
}

TEST_F(MeshTest, OwnBuffersHoldTheMeshVerticesAndIndicesWithComputedNormals) {
    Write("m.x", ThreeMaterialMesh(nullptr, nullptr));
    ASSERT_EQ(mesh_.Load("m.x", MESH_VERTEX_FVF), 0);
    const DWORD v = mesh_.m_pMesh->GetNumVertices();
    const DWORD f = mesh_.m_pMesh->GetNumFaces();
    ASSERT_EQ(f, 4u);
    BYTE* a = nullptr;
    BYTE* b = nullptr;
    ASSERT_EQ(mesh_.m_pMesh->LockVertexBuffer(D3DLOCK_READONLY, &a), D3D_OK);
    ASSERT_EQ(mesh_.m_pVB->Lock(0, 0, &b, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(a, b, v * sizeof(MESH_VERTEX)), 0);
    // Clockwise in x-y seen from -z: the normals face the viewer at -z.
    EXPECT_NEAR(reinterpret_cast<MESH_VERTEX*>(b)[0].nz, -1.0f, 1e-5f);
    mesh_.m_pVB->Unlock();
    mesh_.m_pMesh->UnlockVertexBuffer();
    ASSERT_EQ(mesh_.m_pMesh->LockIndexBuffer(D3DLOCK_READONLY, &a), D3D_OK);
    ASSERT_EQ(mesh_.m_pIB->Lock(0, 0, &b, D3DLOCK_READONLY), D3D_OK);
    // f * 6 bytes compares three indices of two bytes each per face: 4 faces give 24 bytes.
    EXPECT_EQ(std::memcmp(a, b, f * 6), 0);
    mesh_.m_pIB->Unlock();
    mesh_.m_pMesh->UnlockIndexBuffer();
}

TEST_F(MeshTest, TexturesComeFromTheMeshFolderUnderTheirFileNameAlone) {
    Write("sub/t.bmp", TinyBmp());
    // Only the file part of each texture name is used, resolved in the mesh's folder.
    // other\dir\t.bmp becomes sub\t.bmp, and missing.bmp is simply absent.
    Write("sub/m.x", ThreeMaterialMesh("other\\dir\\t.bmp", "missing.bmp"));
    ASSERT_EQ(mesh_.Load("sub\\m.x", MESH_VERTEX_FVF), 0);
    ASSERT_EQ(mesh_.m_dwGroups, 2u);
    EXPECT_NE(mesh_.m_ppTextures[0], nullptr);
    // A texture that cannot be loaded leaves its group untextured, quietly.
    EXPECT_EQ(mesh_.m_ppTextures[1], nullptr);
    EXPECT_EQ(Count(Log(), "OpenError"), 0);
}

TEST_F(MeshTest, ABarePathLooksTexturesUpInTheCurrentFolder) {
    Write("t.bmp", TinyBmp());
    // With no folder in the mesh path, both names reduce to t.bmp, and the relative up/../ part is
    // dropped rather than followed.
    Write("m.x", ThreeMaterialMesh("t.bmp", "up/../t.bmp"));
    ASSERT_EQ(mesh_.Load("m.x", MESH_VERTEX_FVF), 0);
    EXPECT_NE(mesh_.m_ppTextures[0], nullptr);
    EXPECT_NE(mesh_.m_ppTextures[1], nullptr);
}

TEST(MeshTexturePath, NamesAreCutAtBothSeparatorsAndStayInTheMeshFolder) {
    struct Case {
        const char* mesh;
        const char* texture;
        const char* path;
    };
    // Each case is mesh path, texture name and expected result. The mesh's folder is kept up to
    // and including its last separator, and the texture is cut after its last '/' or '\'. A name
    // ending in a separator leaves just the folder.
    const Case cases[] = {
        {"x\\stage\\a.x", "tex\\b.bmp", "x\\stage\\b.bmp"},
        {"a.x", "b.bmp", "b.bmp"},
        {"a.x", "dir\\b.bmp", "b.bmp"},
        {"x/a.x", "../../etc/b.bmp", "x/b.bmp"},
        {"x\\a.x", "..\\..\\b.bmp", "x\\b.bmp"},
        {"x\\a.x", "/abs/b.bmp", "x\\b.bmp"},
        {"x\\a.x", "sub/", "x\\"},
    };
    for (const Case& c : cases) {
        char out[260];
        ASSERT_TRUE(MakeMeshTexturePath(c.mesh, c.texture, out, sizeof out)) << c.texture;
        EXPECT_STREQ(out, c.path) << c.mesh << " + " << c.texture;
    }
    std::string longName(300, 'a');
    char out[260];
    EXPECT_FALSE(MakeMeshTexturePath("x\\a.x", longName.c_str(), out, sizeof out));
    // "x\" plus "abcd" is 6 characters plus the terminator, which fits a 7-byte buffer. "abcde"
    // needs 8 bytes, so it is refused, as is the 300-character name.
    EXPECT_TRUE(MakeMeshTexturePath("x\\a.x", "abcd", out, 7));
    EXPECT_FALSE(MakeMeshTexturePath("x\\a.x", "abcde", out, 7));
}

TEST_F(MeshTest, AFileWithoutMaterialsDrawsOneGroupInTheDefaultMaterial) {
    Write("bare.x", kBareMesh);
    ASSERT_EQ(mesh_.Load("bare.x", MESH_VERTEX_FVF), 0);
    ASSERT_EQ(mesh_.m_dwGroups, 1u);
    // Without a material list, the single group gets a white diffuse, and its ambient is half of
    // it.
    ExpectColour(mesh_.m_pMaterials[0].Diffuse, 1.0f, 1.0f, 1.0f, 1.0f);
    ExpectColour(mesh_.m_pMaterials[0].Ambient, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(mesh_.m_ppTextures[0], nullptr);
}

TEST_F(MeshTest, AMissingFileLogsOneOpenErrorAndLeavesTheMeshEmpty) {
    EXPECT_EQ(mesh_.Load("x\\none.x", MESH_VERTEX_FVF), E_FAIL);
    EXPECT_FALSE(mesh_.m_bLoaded);
    EXPECT_EQ(mesh_.m_pVB, nullptr);
    EXPECT_EQ(mesh_.m_pMesh, nullptr);
    EXPECT_EQ(mesh_.m_pAdjacency, nullptr);
    // Draw on an unloaded mesh returns false, and Release after a failed load writes no Release
    // line.
    EXPECT_FALSE(mesh_.Draw(MATRIX()));
    mesh_.Release();
    const std::string log = Log();
    EXPECT_EQ(Count(log, "OpenError -> x\\none.x"), 1);
    EXPECT_EQ(Count(log, "Release"), 0);
}

TEST_F(MeshTest, FailingStepsLeaveTheMeshEmpty) {
    struct Case {
        const char* name;
        std::string text;
        DWORD fvf;
    };
    // The same mesh_ is reused for every case, so each failed Load must leave all buffers,
    // materials and the group count cleared.
    const Case cases[] = {
        {"damaged.x", "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;, 1;0;0;;\n", MESH_VERTEX_FVF},
        {"badindex.x", "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,9,1;;\n}\n",
         MESH_VERTEX_FVF},
        // The own buffers are laid out as the 32-byte vertex; another size is refused.
        {"bare.x", kBareMesh, D3DFVF_XYZ},
        {"bare.x", kBareMesh, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2},
    };
    for (const Case& c : cases) {
        Write(c.name, c.text);
        EXPECT_EQ(mesh_.Load(c.name, c.fvf), E_FAIL) << c.name;
        EXPECT_FALSE(mesh_.m_bLoaded);
        EXPECT_EQ(mesh_.m_pVB, nullptr);
        EXPECT_EQ(mesh_.m_pIB, nullptr);
        EXPECT_EQ(mesh_.m_pMesh, nullptr);
        EXPECT_EQ(mesh_.m_pMaterials, nullptr);
        EXPECT_EQ(mesh_.m_dwGroups, 0u);
    }
    // A 300-character file name is also refused with E_FAIL before anything loads.
    EXPECT_EQ(mesh_.Load(std::string(300, 'a').c_str(), MESH_VERTEX_FVF), E_FAIL);
    EXPECT_FALSE(mesh_.m_bLoaded);
}

TEST_F(MeshTest, ASecondLoadReleasesTheFirstFile) {
    Write("a.x", kBareMesh);
    Write("b.x", ThreeMaterialMesh(nullptr, nullptr));
    ASSERT_EQ(mesh_.Load("a.x", MESH_VERTEX_FVF), 0);
    ASSERT_EQ(mesh_.Load("b.x", MESH_VERTEX_FVF), 0);
    EXPECT_EQ(mesh_.m_dwGroups, 2u);
    mesh_.Release();
    EXPECT_FALSE(mesh_.m_bLoaded);
    EXPECT_EQ(mesh_.m_pVB, nullptr);
    const std::string log = Log();
    // Loading b.x over a.x releases a.x first. Each file then shows exactly one Release line,
    // b.x's coming from the explicit Release.
    EXPECT_EQ(Count(log, "Release   -> a.x"), 1);
    EXPECT_EQ(Count(log, "Release   -> b.x"), 1);
}

TEST_F(MeshTest, EveryShippedMeshLoads) {
    const std::filesystem::path game(VARNELD_GAME_DIR);
    // The test is skipped unless the game data folder holds x/pel.x. Paths are rewritten with
    // backslashes before being passed to Load, the form every other test here uses.
    if (!std::filesystem::exists(game / "x" / "pel.x")) GTEST_SKIP() << "no data set in " << game;
    std::filesystem::current_path(game);
    int meshes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game / "x")) {
        if (entry.path().extension() != ".x") continue;
        std::string name = std::filesystem::relative(entry.path(), game).string();
        for (char& c : name)
            if (c == '/') c = '\\';
        ASSERT_EQ(mesh_.Load(name.c_str(), MESH_VERTEX_FVF), 0) << name;
        EXPECT_GT(mesh_.m_dwGroups, 0u) << name;
        EXPECT_GT(mesh_.m_fRadius, 0.0f) << name;
        ++meshes;
    }
    mesh_.Release();
    // The working folder is set back to the fixture's folder, which the other tests load relative
    // names from.
    std::filesystem::current_path(dir_->path());
    EXPECT_GT(meshes, 3);
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

TEST_F(MeshTest, AGroupWithoutTextureDrawsWithThePreviousGroupsTexture) {
    Write("t.bmp", TinyBmp());
    Write("m.x", ThreeMaterialMesh("t.bmp", nullptr));
    ASSERT_EQ(mesh_.Load("m.x", MESH_VERTEX_FVF), 0);
    ASSERT_NE(mesh_.m_ppTextures[0], nullptr);
    ASSERT_EQ(mesh_.m_ppTextures[1], nullptr);
    IDirect3DDevice8* device = GetGraphicsDevice();
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    MATRIX world;
    world.Scale(0.25f, 0.25f, 0.25f);
    // After the scale and translation, the quads cover x -0.75..-0.5 and -0.25..0, y
    // -0.125..0.125, at z 0.5. Under identity view and projection these are clip coordinates, and
    // the sampled columns fall in the first quad, the second quad and the gap.
    world.Translate(-0.75f, -0.125f, 0.5f);
    ASSERT_TRUE(mesh_.Draw(world));
    auto pixel = graphics_test::BackBufferPixel565;
    // Both quads show the grey picture; between them the clear colour.
    const unsigned first = pixel(120, 240);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, 0xFFFFu);
    EXPECT_EQ(pixel(280, 240), first);
    EXPECT_EQ(pixel(200, 240), 0u);
    // t starts as a non-null dummy, so a null result proves GetTexture wrote it, meaning Draw left
    // no texture on stage 0.
    IDirect3DBaseTexture8* t = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    device->GetTexture(0, &t);
    EXPECT_EQ(t, nullptr);
}

}  // namespace
}  // namespace graphics_test
