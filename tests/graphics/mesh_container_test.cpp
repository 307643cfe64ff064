/*
 * Checks how SKIN_MODEL builds a MESH_CONTAINER for each mesh inside an X-file frame. Each test
 * writes a small X file into the fixture's folder, loads it as a model and reaches the container
 * through the frame named F. The tests cover materials with ambient and emissive at half the
 * diffuse, groups that keep sorted attribute ids while materials follow group order, texture
 * lookup beside the model, logging of missing textures and broken meshes, and skinned meshes that
 * keep bone links. After a plain mesh loads, its container also holds its own vertex and index
 * buffers.
 */
#include "graphics/mesh_container.h"

#include <string>

#include "graphics/skin_model.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/tiny_picture.h"

namespace graphics_test {
namespace {

const char* kTriangle = " 3; 1;0;0;, 1;1;0;, 1;0;1;;\n 1; 3;0,1,2;;\n";

class MeshContainerTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
    // The loaded model is deleted before the device fixture shuts down, so its container's device
    // resources go first.
    void TearDown() override {
        model_.DeleteSelectedElement();
        GraphicsTest::TearDown();
    }
    // Wraps the mesh text in a frame named F, loads it, and returns that frame's container, or
    // null when the load left no head element or no frame F.
    MESH_CONTAINER* Load(const std::string& mesh, const char* name = "m.x") {
        test_support::WriteFile(dir_->path() / name, "xof 0303txt 0032\nFrame F {\n" + mesh + "}\n");
        model_.LoadModel(name);
        if (!model_.m_pdeHead) return nullptr;
        FRAME* f = model_.m_pdeHead->FindFrame("F");
        return f ? f->m_pmcMesh : nullptr;
    }
    SKIN_MODEL model_;
};

void ExpectColour(const D3DCOLORVALUE& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST_F(MeshContainerTest, AmbientAndEmissiveAreHalfTheDiffuse) {
    MESH_CONTAINER* c = Load(std::string("Mesh tri {\n") + kTriangle +
                             " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 2.0; 0;0;0;; 0;0;0;; } } }\n");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->m_pszName, "tri");
    EXPECT_EQ(c->m_dwGroups, 1u);
    EXPECT_EQ(c->m_dwMaterials, 1u);
    // Material diffuse is 1 on every channel, so ambient and emissive come out at 0.5 each, alpha
    // included.
    ExpectColour(c->m_pMaterials[0].Ambient, 0.5f, 0.5f, 0.5f, 0.5f);
    ExpectColour(c->m_pMaterials[0].Emissive, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(c->m_pMesh->GetFVF(), 274u);
    EXPECT_NE(c->m_pVB, nullptr);
    EXPECT_NE(c->m_pIB, nullptr);
    EXPECT_EQ(c->m_pSkinMesh, nullptr);
    EXPECT_EQ(c->m_nMethod, MESH_CONTAINER_UNPREPARED);
}

// Even with m_dwMaterials at 0, slot 0 of m_pMaterials and m_ppTextures is readable and all zero,
// so drawing code can always index the first group.
TEST_F(MeshContainerTest, AMeshWithoutMaterialListHasOneBlankMaterial) {
    MESH_CONTAINER* c = Load(std::string("Mesh {\n") + kTriangle + "}\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_dwMaterials, 0u);
    ExpectColour(c->m_pMaterials[0].Diffuse, 0, 0, 0, 0);
    ExpectColour(c->m_pMaterials[0].Ambient, 0, 0, 0, 0);
    ExpectColour(c->m_pMaterials[0].Emissive, 0, 0, 0, 0);
    EXPECT_EQ(c->m_ppTextures[0], nullptr);
}

TEST_F(MeshContainerTest, GroupsTakeTheMaterialTheirFacesName) {
    // Two faces naming materials 1 and 0: the sorted groups are 0 then 1.
    MESH_CONTAINER* c = Load(
        "Mesh { 4; 1;0;0;, 1;1;0;, 1;0;1;, 1;1;1;; 2; 3;0,1,2;, 3;1,3,2;;\n"
        " MeshMaterialList { 3; 2; 2, 0;; Material { 1;0;0;1;; 1.0; 0;0;0;; 0;0;0;; }\n"
        " Material { 0;1;0;1;; 1.0; 0;0;0;; 0;0;0;; } Material { 0;0;1;1;; 1.0; 0;0;0;; 0;0;0;; } } }\n");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->m_dwGroups, 2u);
    EXPECT_EQ(c->m_dwMaterials, 3u);
    // The faces name materials 2 and 0, so the groups sort to ids 0 and 2. m_pMaterials is indexed
    // by group, not by id: slot 1 holds material 2's blue diffuse.
    EXPECT_EQ(c->m_pAttrTable[1].AttribId, 2u);
    ExpectColour(c->m_pMaterials[0].Diffuse, 1, 0, 0, 1);
    ExpectColour(c->m_pMaterials[1].Diffuse, 0, 0, 1, 1);
}

TEST_F(MeshContainerTest, TexturesAreLookedUpInTheModelsFolderUnderTheirFilePart) {
    std::filesystem::create_directories(dir_->path() / "models");
    test_support::WriteFile(dir_->path() / "models" / "t.bmp", TinyBmp());
    test_support::WriteFile(dir_->path() / "models" / "m.x",
                            std::string("xof 0303txt 0032\nFrame F { Mesh {\n") + kTriangle +
                                " MeshMaterialList { 2; 1; 0;;\n"
                                "  Material { 1;1;1;1;; 1.0; 0;0;0;; 0;0;0;; TextureFilename { \"tex\\\\t.bmp\"; } }\n"
                                "  Material { 1;1;1;1;; 1.0; 0;0;0;; 0;0;0;; TextureFilename { \"gone.bmp\"; } } } } }\n");
    // The model lies in the models folder, and its texture name carries a tex folder. Only the
    // file part t.bmp is looked up, next to m.x.
    model_.LoadModel("models\\m.x");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    MESH_CONTAINER* c = model_.m_pdeHead->FindFrame("F")->m_pmcMesh;
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->m_ppTextures[0], nullptr);
    // The unused second material loads nothing: no group draws with it.
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

TEST_F(MeshContainerTest, AMissingTextureIsLoggedAndTheMeshStillLoads) {
    MESH_CONTAINER* c = Load(std::string("Mesh {\n") + kTriangle +
                             " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 1.0; 0;0;0;; 0;0;0;; "
                             "TextureFilename { \"gone.bmp\"; } } } }\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_ppTextures[0], nullptr);
    EXPECT_NE(Log().find("OpenError -> gone.bmp"), std::string::npos);
}

// A face index past the vertex count makes the whole model load fail. The log names the skin-mesh
// loader, the frame loader and the open error for m.x.
TEST_F(MeshContainerTest, ADamagedMeshFailsTheWholeLoadWithItsLines) {
    // Face index 7 of a three-vertex mesh.
    EXPECT_EQ(Load("Mesh { 3; 1;0;0;, 1;1;0;, 1;0;1;; 1; 3;0,1,7;; }\n"), nullptr);
    EXPECT_EQ(model_.m_pdeHead, nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("error -> D3DXLoadSkinMeshFromXof : m.x"), std::string::npos);
    EXPECT_NE(log.find("LoadFrames -> m.x"), std::string::npos);
    EXPECT_NE(log.find("OpenError -> m.x"), std::string::npos);
}

TEST_F(MeshContainerTest, ASkinnedMeshKeepsItsBonesAndDrawsNothing) {
    MESH_CONTAINER* c = Load(std::string("Frame Bone { }\nMesh skin {\n") + kTriangle +
                             " XSkinMeshHeader { 1; 1; 1; }\n"
                             " SkinWeights { \"Bone\"; 3; 0, 1, 2; 1.0, 1.0, 1.0; "
                             "1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }\n");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->m_pSkinMesh, nullptr);
    EXPECT_EQ(c->m_pMesh, nullptr);
    EXPECT_EQ(c->m_nMethod, 2);
    EXPECT_EQ(model_.m_maxBones, 1u);
    ASSERT_NE(c->m_pBoneMatrix, nullptr);
    // The bone matrix pointer aims at the Bone frame's own combined matrix, so any later frame
    // update is seen without copying.
    EXPECT_EQ(c->m_pBoneMatrix[0], &model_.m_pdeHead->FindFrame("Bone")->m_matCombined);
    MODEL_OBJECT body;
    body.m_fAlpha = 1.0f;
    // A skinned container has no plain mesh to draw. DrawModel still returns 0 and leaves
    // m_pBoneMatrices unset, and releasing device meshes puts the method back to unprepared.
    EXPECT_EQ(model_.DrawModel(&body), 0);
    EXPECT_EQ(model_.m_pBoneMatrices, nullptr);
    model_.ReleaseDeviceMeshes();
    EXPECT_EQ(c->m_nMethod, MESH_CONTAINER_UNPREPARED);
}

}  // namespace
}  // namespace graphics_test
