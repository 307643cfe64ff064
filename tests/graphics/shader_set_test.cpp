/*
 * Tests the vertex-shader set: the constant registers and per-index texture stages set by
 * SetupVertexShader, the fixed-pipeline fallback when an index has no shader, group materials, and
 * LoadShaders/ReleaseShaders with their logged failures. LoadShaders reads vsh sources and three
 * pictures relative to the test directory, so WriteSetFiles must run before it. The globals it
 * fills (g_hVertexShaders, the three textures and g_hEdgeShader) persist between calls and are
 * cleared in TearDown. Later fixtures draw a quad and a generated sphere, then read the 16-bit
 * back buffer to check where each shader puts its light.
 */
#include "graphics/shader_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "graphics/buffer.h"
#include "graphics/camera.h"
#include "graphics/mesh.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/tiny_picture.h"

namespace graphics_test {
namespace {

class ShaderSetTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        // A y of -1 is the yaw the first test assumes in its hand computation of the light
        // direction; it is set before any load reads it.
        g_vLightAngles = D3DXVECTOR4(0.0f, -1.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
        ReleaseShaders();
        // Zeroing every handle after ReleaseShaders leaves the global table empty for the next
        // test, however far the load got.
        for (DWORD& h : g_hVertexShaders) h = 0;
        // Releases only the texture made by MakeTexture; the set's own pictures go with
        // ReleaseShaders.
        if (texture_) texture_->Release();
        GraphicsTest::TearDown();
    }

    // The shipped shader sources and three small pictures, laid out as the game reads them.
    void WriteSetFiles(const std::string& picture = TinyBmp()) {
        // Copies every file in the source tree's data/vsh, so the tests load the same sources the
        // game ships.
        const std::filesystem::path source = std::filesystem::path(VARNELD_SOURCE_DIR) / "data" / "vsh";
        std::filesystem::create_directories(dir_->path() / "vsh");
        for (const auto& entry : std::filesystem::directory_iterator(source))
            std::filesystem::copy_file(entry.path(), dir_->path() / "vsh" / entry.path().filename());
        // All three pictures get the same bytes; the sphere fixture passes a grey ramp instead of
        // the tiny default.
        for (const char* name : {"spec.bmp", "metal.bmp", "soft.bmp"})
            test_support::WriteFile(dir_->path() / "image" / name, picture);
    }

    D3DXVECTOR4 Constant(DWORD reg) {
        // The -9 fill shows through when a read fails, since no expected constant contains it.
        D3DXVECTOR4 v(-9, -9, -9, -9);
        GetGraphicsDevice()->GetVertexShaderConstant(reg, &v, 1);
        return v;
    }
    void ExpectConstant(DWORD reg, float x, float y, float z, float w, float tolerance = 1e-5f) {
        const D3DXVECTOR4 v = Constant(reg);
        EXPECT_NEAR(v.x, x, tolerance) << "c" << reg;
        EXPECT_NEAR(v.y, y, tolerance) << "c" << reg;
        EXPECT_NEAR(v.z, z, tolerance) << "c" << reg;
        EXPECT_NEAR(v.w, w, tolerance) << "c" << reg;
    }
    IDirect3DBaseTexture8* Texture(DWORD stage) {
        IDirect3DBaseTexture8* t = nullptr;
        GetGraphicsDevice()->GetTexture(stage, &t);
        // GetTexture adds a reference; dropping it at once makes the result a pointer for
        // comparison only.
        if (t) t->Release();
        return t;
    }
    IDirect3DTexture8* MakeTexture() {
        // Kept in texture_ so TearDown releases it; a single 4x4 level is enough to serve as a
        // non-null stage 0 texture.
        GetGraphicsDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_);
        return texture_;
    }

    IDirect3DTexture8* texture_ = nullptr;
};

TEST_F(ShaderSetTest, FixedConstantsAndTheLightAtLoadMatchTheirHandValues) {
    ASSERT_TRUE(SetupVertexShader(MATRIX(), 0));
    // c12 and c16 to c19 are fixed at load. c17 is also compared bit for bit below, so a value
    // merely close to 0.8f fails.
    ExpectConstant(12, 0.0f, 0.5f, 1.0f, 2.0f);
    ExpectConstant(16, 1, 1, 1, 1);
    ExpectConstant(17, 0.8f, 0.8f, 0.8f, 1);
    ExpectConstant(18, 1, 1, 1, 1);
    ExpectConstant(19, 0.8f, 0.8f, 0.8f, 1);
    const float c17x = Constant(17).x;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &c17x, 4);
    EXPECT_EQ(bits, 0x3F4CCCCDu);
    // (-0.1, 1, -0.1) turned by a yaw of -1 radian: x' = x cos a + z sin a, z' = z cos a - x sin a.
    const float a = -1.0f;
    const float x = -0.1f * std::cos(a) + -0.1f * std::sin(a);
    const float z = -0.1f * std::cos(a) - -0.1f * std::sin(a);
    const float length = std::sqrt(x * x + 1.0f + z * z);
    ExpectConstant(13, x / length, 1.0f / length, z / length, 0.0f);
    // g_vLightDirection holds the same unit vector as c13; the sphere tests use it as the
    // direction toward the light.
    EXPECT_NEAR(g_vLightDirection.x, x / length, 1e-6f);
    EXPECT_NEAR(g_vLightDirection.z, z / length, 1e-6f);
    ExpectConstant(20, 0, 1, 0, 0);
}

TEST_F(ShaderSetTest, MatrixConstantsCarryTheWorldViewAndProjection) {
    // The world matrix scales by 2 and then moves by (10, 20, 30). So a model x becomes 2x + 10
    // before the view adds 1, and a model z becomes 2z + 30 before the view adds 3 and the
    // projection halves it.
    MATRIX world;
    world.Scale(2, 2, 2);
    world.Translate(10, 20, 30);
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 1, 2, 3);
    D3DXMATRIX projection;
    D3DXMatrixScaling(&projection, 1, 1, 0.5f);
    GetGraphicsDevice()->SetTransform(D3DTS_VIEW, &view);
    GetGraphicsDevice()->SetTransform(D3DTS_PROJECTION, &projection);
    ASSERT_TRUE(SetupVertexShader(world, 0));
    // Rows of the transpose are the columns of W V P: x' = 2x + 11, y' = 2y + 22, z' = x + 16.5.
    ExpectConstant(0, 2, 0, 0, 11);
    ExpectConstant(1, 0, 2, 0, 22);
    ExpectConstant(2, 0, 0, 1, 16.5f);
    ExpectConstant(3, 0, 0, 0, 1);
    // c4 to c7 hold the world matrix alone, transposed, so its x row reads 2x + 10.
    ExpectConstant(4, 2, 0, 0, 10);
    ExpectConstant(7, 0, 0, 0, 1);
    // The inverse, not transposed: scale 0.5, then back by (-5, -10, -15).
    ExpectConstant(8, 0.5f, 0, 0, 0);
    ExpectConstant(11, -5, -10, -15, 1);
    // The view's fourth row (1, 2, 3, 1) in model space.
    ExpectConstant(14, -4.5f, -9.0f, -13.5f, 1.0f);
    ExpectConstant(20, 0, 1, 0, 0);
}

TEST_F(ShaderSetTest, EachIndexSetsItsOwnTextureStages) {
    WriteSetFiles();
    ASSERT_TRUE(LoadShaders());
    struct Case {
        unsigned char index;
        DWORD stage0Op, stage1Op, stage1AddressU, stage1MagFilter;
        IDirect3DTexture8* stage1;
    };
    // This value is written to each checked state before every call, so a state an index leaves
    // alone reads back as untouched; indexes 0 and 2 set none of them.
    const DWORD untouched = 0x55;
    const Case cases[] = {
        {0, untouched, untouched, untouched, untouched, nullptr},
        {1, D3DTOP_MODULATE, D3DTOP_DISABLE, untouched, untouched, nullptr},
        {2, untouched, untouched, untouched, untouched, g_pSpecTexture},
        {3, D3DTOP_MODULATE, D3DTOP_ADD, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, g_pMetalTexture},
        {4, D3DTOP_MODULATE, D3DTOP_DISABLE, untouched, untouched, nullptr},
        {5, D3DTOP_MODULATE, D3DTOP_DISABLE, untouched, untouched, nullptr},
        {6, D3DTOP_MODULATE, D3DTOP_DISABLE, untouched, untouched, nullptr},
        {7, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, g_pSoftTexture},
    };
    IDirect3DDevice8* device = GetGraphicsDevice();
    for (const Case& c : cases) {
        // Stage 1's texture is cleared each round, so the expected stage 1 pointer can only come
        // from this index.
        device->SetTexture(1, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, untouched);
        device->SetTextureStageState(1, D3DTSS_COLOROP, untouched);
        device->SetTextureStageState(1, D3DTSS_ADDRESSU, untouched);
        device->SetTextureStageState(1, D3DTSS_MAGFILTER, untouched);
        ASSERT_TRUE(SetupVertexShader(MATRIX(), c.index));
        EXPECT_EQ(StageState(0, D3DTSS_COLOROP), c.stage0Op) << int(c.index);
        EXPECT_EQ(StageState(1, D3DTSS_COLOROP), c.stage1Op) << int(c.index);
        EXPECT_EQ(StageState(1, D3DTSS_ADDRESSU), c.stage1AddressU) << int(c.index);
        EXPECT_EQ(StageState(1, D3DTSS_MAGFILTER), c.stage1MagFilter) << int(c.index);
        EXPECT_EQ(Texture(1), c.stage1) << int(c.index);
        DWORD shader = 0;
        device->GetVertexShader(&shader);
        // Whatever the stage setup, the bound shader is that index's handle, and lighting and
        // alpha blending are left off.
        EXPECT_EQ(shader, g_hVertexShaders[c.index]);
        EXPECT_EQ(RenderState(D3DRS_LIGHTING), FALSE);
        EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), FALSE);
        // g_nShaderIndex records the last index passed.
        EXPECT_EQ(g_nShaderIndex, c.index);
    }
}

TEST_F(ShaderSetTest, AnIndexWithoutItsShaderDrawsLitByTheFixedPipeline) {
    MATRIX world;
    world.Translate(1, 2, 3);
    // Without LoadShaders every handle is zero. Index 4 lies inside the table and 200 beyond it,
    // and both fall back to the mesh's vertex format with the world matrix set directly
    // (translation y is _42 = 2).
    for (unsigned char index : {static_cast<unsigned char>(4), static_cast<unsigned char>(200)}) {
        ASSERT_TRUE(SetupVertexShader(world, index));
        DWORD shader = 0;
        GetGraphicsDevice()->GetVertexShader(&shader);
        EXPECT_EQ(shader, MESH_VERTEX_FVF) << int(index);
        D3DMATRIX placed{};
        GetGraphicsDevice()->GetTransform(D3DTS_WORLD, &placed);
        EXPECT_FLOAT_EQ(placed._42, 2.0f);
        EXPECT_EQ(RenderState(D3DRS_LIGHTING), TRUE);
        D3DMATERIAL8 material{};
        material.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
        // In the fallback the material also reaches the device, where GetMaterial reads it back.
        ASSERT_TRUE(SetShaderMaterial(nullptr, material));
        D3DMATERIAL8 set{};
        GetGraphicsDevice()->GetMaterial(&set);
        EXPECT_FLOAT_EQ(set.Diffuse.g, 0.5f);
        // ResetShaderStages turns lighting back off after the fixed-pipeline setup.
        ResetShaderStages();
        EXPECT_EQ(RenderState(D3DRS_LIGHTING), FALSE);
    }
}

TEST_F(ShaderSetTest, GroupMaterialSetsTheDiffuseConstantAndSelectsDiffuseWithoutTexture) {
    D3DMATERIAL8 material{};
    material.Diffuse = {0.25f, 0.5f, 0.75f, 0.125f};
    // The diffuse colour lands in c15. Without a texture, stage 0 selects the diffuse argument;
    // with one, it multiplies texture by diffuse.
    ASSERT_TRUE(SetShaderMaterial(nullptr, material));
    ExpectConstant(15, 0.25f, 0.5f, 0.75f, 0.125f);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG2));
    IDirect3DTexture8* texture = MakeTexture();
    ASSERT_TRUE(SetShaderMaterial(texture, material));
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(Texture(0), texture);
    // ResetShaderStages clears both textures, disables stage 1, restores wrap addressing on stage
    // 0 and leaves alpha blending on.
    ResetShaderStages();
    EXPECT_EQ(Texture(0), nullptr);
    EXPECT_EQ(Texture(1), nullptr);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(StageState(0, D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), TRUE);
}

TEST_F(ShaderSetTest, LoadingCreatesEveryShaderAndReleasingClearsThem) {
    WriteSetFiles();
    ASSERT_TRUE(LoadShaders());
    EXPECT_NE(g_hEdgeShader, 0u);
    for (DWORD h : g_hVertexShaders) EXPECT_NE(h, 0u);
    EXPECT_NE(g_pSpecTexture, nullptr);
    EXPECT_NE(g_pMetalTexture, nullptr);
    EXPECT_NE(g_pSoftTexture, nullptr);
    ReleaseShaders();
    EXPECT_EQ(g_hEdgeShader, 0u);
    for (DWORD h : g_hVertexShaders) EXPECT_EQ(h, 0u);
    EXPECT_EQ(g_pSpecTexture, nullptr);
    EXPECT_EQ(g_pSoftTexture, nullptr);
}

TEST_F(ShaderSetTest, AFailingFileStopsTheLoadWithItsOpenError) {
    WriteSetFiles();
    // Removing hemi_amb.vsh stops the load at that file. Handle 4 was created, handles 5 and 7
    // were not, and the pictures stay null.
    std::filesystem::remove(dir_->path() / "vsh" / "hemi_amb.vsh");
    EXPECT_FALSE(LoadShaders());
    EXPECT_NE(g_hVertexShaders[4], 0u);
    EXPECT_EQ(g_hVertexShaders[5], 0u);
    EXPECT_EQ(g_hVertexShaders[7], 0u);
    EXPECT_EQ(g_pSpecTexture, nullptr);
    // The logged path uses a backslash separator.
    EXPECT_NE(Log().find("OpenError -> vsh\\hemi_amb.vsh"), std::string::npos);
}

TEST_F(ShaderSetTest, ASourceThatOpensButIsDamagedIsLoggedWithTheAssemblersMessage) {
    const struct {
        const char* what;
        std::string source;
        const char* logged;
        bool directory = false;  // one in the file's place
    } cases[] = {
        {"an unknown instruction", "vs.1.1\nmov oPos, v0\nfrobnicate r0, v0\n",
         "OpenError -> vsh\\hemi_amb.vsh: line 3: unknown instruction 'frobnicate'\n"},
        {"two faults", "vs.1.1\nfrobnicate r0, v0\nmov oPos\n",
         "OpenError -> vsh\\hemi_amb.vsh: line 2: unknown instruction 'frobnicate' (and 1 more)\n"},
        {"an empty file", "", "OpenError -> vsh\\hemi_amb.vsh: line 1: empty shader"},
        {"a directory", "", "OpenError -> vsh\\hemi_amb.vsh: cannot be opened (Is a directory)\n", true},
    };
    // Each case rewrites the full set and then damages only hemi_amb.vsh. It ends with
    // ReleaseShaders and removal of vsh, because copy_file without overwrite options throws if the
    // previous round's files remain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSetFiles();
        if (c.directory) {
            std::filesystem::remove(dir_->path() / "vsh" / "hemi_amb.vsh");
            // A directory under the file's name yields the open-error text rather than an
            // assembler message.
            std::filesystem::create_directory(dir_->path() / "vsh" / "hemi_amb.vsh");
        } else {
            test_support::WriteFile(dir_->path() / "vsh" / "hemi_amb.vsh", c.source);
        }
        LogClose();
        LogOpen();  // a fresh log for the case
        EXPECT_FALSE(LoadShaders());
        EXPECT_EQ(g_hVertexShaders[5], 0u);
        // Because the log was just reopened, Log() holds only this load's lines.
        std::string added = Log();
        // The reason is beside the load's own line, and nowhere else.
        EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        EXPECT_EQ(added.find("LoadVertexShader"), std::string::npos) << added;
        ReleaseShaders();
        std::filesystem::remove_all(dir_->path() / "vsh");
    }
}

TEST_F(ShaderSetTest, MeshDrawsReturnFalseUntilLoadedAndAlphaStaysInTheMaterials) {
    MESH mesh;
    // Before Load every draw returns false; after it all four return true even though no shaders
    // were loaded.
    EXPECT_FALSE(mesh.DrawWithShader(MATRIX(), 0));
    EXPECT_FALSE(mesh.DrawAlpha(MATRIX(), 0.5f));
    EXPECT_FALSE(mesh.Draw(MATRIX()));
    EXPECT_FALSE(mesh.DrawEnvMap(MATRIX()));
    // A single triangle with no material list.
    test_support::WriteFile(dir_->path() / "m.x",
                            "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,2,1;;\n}\n");
    ASSERT_EQ(mesh.Load("m.x", MESH_VERTEX_FVF), 0);
    // DrawAlpha stores its alpha in the mesh's material diffuse and leaves lighting off.
    EXPECT_TRUE(mesh.DrawAlpha(MATRIX(), 0.8f));
    EXPECT_FLOAT_EQ(mesh.m_pMaterials[0].Diffuse.a, 0.8f);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), FALSE);
    EXPECT_TRUE(mesh.Draw(MATRIX()));
    EXPECT_EQ(Texture(0), nullptr);
    EXPECT_TRUE(mesh.DrawWithShader(MATRIX(), 0));
    EXPECT_TRUE(mesh.DrawEnvMap(MATRIX()));
    mesh.Release();
}

class ShaderPixelTest : public ShaderSetTest {
protected:
    // Reads the back buffer as 16-bit 5-6-5, with Pitch in bytes, hence Pitch / 2 words per row.
    // Each channel is widened by repeating its top bits: red 31 gives 248 | 7 = 255, green 63
    // gives 252 | 3 = 255, and 0 stays 0.
    static D3DCOLOR BackPixel(int x, int y) {
        D3DLOCKED_RECT lr{};
        // On a failed lock a fixed value is returned instead of a pixel.
        if (FAILED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        WORD p = static_cast<const WORD*>(lr.pBits)[y * (lr.Pitch / 2) + x];
        GetBackBufferSurface()->UnlockRect();
        DWORD r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        return 0xFF000000 | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    // A white quad facing the viewer across the middle of the screen, drawn with one index.
    void DrawQuad(unsigned char index) {
        IDirect3DDevice8* device = GetGraphicsDevice();
        // Identity view and projection put the quad's x and y of ±0.5 straight into clip space.
        // That covers pixels 160 to 480 across and 120 to 360 down on the 640x480 buffer, so (320,
        // 240) is inside while (10, 10) and (320, 100) are outside.
        const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        // Culling is off so the quad draws whichever way its faces wind.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        mesh_.DrawWithShader(MATRIX(), index);
    }
    void LoadQuad() {
        // Four corners at z 0.5, two faces, texture coordinates from 0 to 1, and one white
        // material shared by both faces.
        test_support::WriteFile(dir_->path() / "quad.x",
                                "xof 0303txt 0032\nMesh {\n 4;\n -0.5;-0.5;0.5;, 0.5;-0.5;0.5;, 0.5;0.5;0.5;, "
                                "-0.5;0.5;0.5;;\n 2;\n 3;0,2,1;, 3;0,3,2;;\n"
                                " MeshTextureCoords { 4; 0;1;, 1;1;, 1;0;, 0;0;; }\n"
                                " MeshMaterialList { 1; 2; 0, 0;; Material { 1.0;1.0;1.0;1.0;; 5.0; 1.0;1.0;1.0;; "
                                "0.0;0.0;0.0;; } }\n}\n");
        ASSERT_EQ(mesh_.Load("quad.x", MESH_VERTEX_FVF), 0);
    }
    void TearDown() override {
        mesh_.Release();
        ShaderSetTest::TearDown();
    }
    MESH mesh_;
};

TEST_F(ShaderPixelTest, TheDiffuseShaderLightsTheFaceByTheLightAtLoad) {
    WriteSetFiles();
    ASSERT_TRUE(LoadShaders());
    LoadQuad();
    DrawQuad(0);
    // n = (0, 0, -1): n.l = 0.13818 / 1.00995, lit 0.8 n.l + 0.2 = 0.3095 of white.
    const D3DCOLOR c = BackPixel(320, 240);
    // 0.3095 · 255 ≈ 79; the tolerance of 6 covers the 5-6-5 quantisation, where red and blue move
    // in steps of about 8.
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 79, 6);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 79, 6);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 79, 6);
    EXPECT_EQ(BackPixel(10, 10), 0xFF000000u);
}

TEST_F(ShaderPixelTest, EveryIndexDrawsTheQuadAndNothingBeside) {
    WriteSetFiles();
    ASSERT_TRUE(LoadShaders());
    LoadQuad();
    // Every index must light the middle and nothing outside the quad.
    for (unsigned char index = 0; index < VERTEX_SHADER_COUNT; ++index) {
        DrawQuad(index);
        EXPECT_NE(BackPixel(320, 240), 0xFF000000u) << int(index);
        EXPECT_EQ(BackPixel(10, 10), 0xFF000000u) << int(index);
        EXPECT_EQ(BackPixel(320, 100), 0xFF000000u) << int(index);
    }
}

TEST_F(ShaderPixelTest, AnIndexWhoseShaderFailedStillDrawsTheQuad) {
    // LoadShaders is not called here, so index 0 has no handle and takes the fixed-pipeline path.
    LoadQuad();
    // Ambient 0 removes the ambient term from the fixed-pipeline lighting.
    GetGraphicsDevice()->SetRenderState(D3DRS_AMBIENT, 0);
    DrawQuad(0);
    // Lit by the fixed pipeline without lights or ambient: the material's emissive half of white.
    const D3DCOLOR c = BackPixel(320, 240);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 128, 8);
    EXPECT_EQ(BackPixel(10, 10), 0xFF000000u);
}

// A sphere as a .x mesh, its faces wound so that the computed normals point outward.
std::string SphereX(float radius, int stacks, int slices) {
    // Vertex 0 is the top pole, followed by stacks - 1 rings of slices vertices each and then the
    // bottom pole. For 48 stacks and 96 slices that gives 2 + 47 · 96 = 4514 vertices.
    std::vector<D3DXVECTOR3> v = {D3DXVECTOR3(0, radius, 0)};
    for (int i = 1; i < stacks; ++i) {
        const float theta = D3DX_PI * static_cast<float>(i) / static_cast<float>(stacks);
        for (int j = 0; j < slices; ++j) {
            const float phi = 2.0f * D3DX_PI * static_cast<float>(j) / static_cast<float>(slices);
            v.emplace_back(radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                           radius * std::sin(theta) * std::sin(phi));
        }
    }
    v.emplace_back(0, -radius, 0);
    const int bottom = static_cast<int>(v.size()) - 1;
    // ring wraps j by slices, so the last segment's j + 1 returns to the ring's first vertex.
    const auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + j % slices; };
    std::vector<std::array<int, 3>> faces;
    const auto add = [&](int a, int b, int c) {
        const D3DXVECTOR3 e1 = v[b] - v[a], e2 = v[c] - v[a];
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        // The sphere is centred at the origin, so a face normal with a negative dot against a
        // corner's position points inward; swapping two corners reverses the winding.
        if (D3DXVec3Dot(&n, &v[a]) < 0.0f) std::swap(b, c);
        faces.push_back({a, b, c});
    };
    // Each slice gets one triangle at each pole and two per band between rings: 2 + 2 · 46 = 94,
    // or 9024 faces for 48 by 96.
    for (int j = 0; j < slices; ++j) {
        add(0, ring(1, j), ring(1, j + 1));
        add(bottom, ring(stacks - 1, j), ring(stacks - 1, j + 1));
        for (int i = 1; i + 1 < stacks; ++i) {
            add(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            add(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    }
    std::string x = "xof 0303txt 0032\nMesh {\n" + std::to_string(v.size()) + ";\n";
    char line[96];
    for (size_t i = 0; i < v.size(); ++i) {
        // Entries in a .x list are separated by ',' and the list ends with ';', so the last vertex
        // gets ';' after its own.
        std::snprintf(line, sizeof line, "%.4f;%.4f;%.4f;%s\n", v[i].x, v[i].y, v[i].z,
                      i + 1 < v.size() ? "," : ";");
        x += line;
    }
    x += std::to_string(faces.size()) + ";\n";
    for (size_t i = 0; i < faces.size(); ++i)
        x += "3;" + std::to_string(faces[i][0]) + "," + std::to_string(faces[i][1]) + "," +
             std::to_string(faces[i][2]) + (i + 1 < faces.size() ? ";,\n" : ";;\n");
    x += "MeshMaterialList { 1; " + std::to_string(faces.size()) + "; ";
    // Every face uses material 0.
    for (size_t i = 0; i < faces.size(); ++i) x += i + 1 < faces.size() ? "0, " : "0;;\n";
    // Half grey, so a highlight shows above the diffuse light.
    x += "Material { 0.5;0.5;0.5;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n";
    return x;
}

// The back buffer's green channel, widened to 8 bits.
struct Picture {
    // 640 by 480 to match the back buffer read below; every level starts at 0.
    std::vector<int> level = std::vector<int>(640 * 480, 0);
    int At(int x, int y) const { return level[y * 640 + x]; }
};

Picture GrabBackBuffer() {
    Picture picture;
    D3DLOCKED_RECT lr{};
    // A failed lock returns a picture that is black throughout.
    if (FAILED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return picture;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const WORD p = static_cast<const WORD*>(lr.pBits)[y * (lr.Pitch / 2) + x];
            // Green is the 6-bit channel of 5-6-5; widening it as BackPixel does maps 63 to 255.
            const int g = (p >> 5) & 63;
            picture.level[y * 640 + x] = g << 2 | g >> 4;
        }
    GetBackBufferSurface()->UnlockRect();
    return picture;
}

struct Spot {
    // Coordinates of -1 and a zero count mean no pixel passed.
    float x = -1, y = -1;
    int count = 0;
};

// Where the pixels that pass a test lie: their centre and number.
template <typename Test>
Spot FindSpot(const Test& passes) {
    Spot spot;
    double sx = 0, sy = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (passes(x, y)) {
                // Pixel centres are used, so a single pixel at (0, 0) gives a spot at (0.5, 0.5).
                sx += x + 0.5;
                sy += y + 0.5;
                ++spot.count;
            }
    if (spot.count) {
        spot.x = static_cast<float>(sx / spot.count);
        spot.y = static_cast<float>(sy / spot.count);
    }
    return spot;
}

// A 300-unit sphere, 500 above a body, under the game's chase camera behind that body (so at the
// middle of the screen), lit by each index of the set with the light at load.
class ShaderSphereTest : public ShaderSetTest {
protected:
    static constexpr float RADIUS = 300.0f;

    void SetUp() override {
        ShaderSetTest::SetUp();
        // Stops if the base SetUp failed, before any files are written or shaders loaded.
        if (HasFatalFailure()) return;
        // Ramps rising with u in place of the set's pictures, so an added or multiplied stage is
        // brightest where its coordinate peaks.
        WriteSetFiles(GreyRampBmp());
        ASSERT_TRUE(LoadShaders());
        test_support::WriteFile(dir_->path() / "sphere.x", SphereX(RADIUS, 48, 96));
        ASSERT_EQ(sphere_.Load("sphere.x", MESH_VERTEX_FVF), 0);
    }
    void TearDown() override {
        sphere_.Release();
        ResetCamera();
        ShaderSetTest::TearDown();
    }

    // The camera as the game leaves it behind a body standing at position.
    void Stand(VECTOR position) {
        // ResetCamera runs first so a previous Stand leaves nothing behind. The angle and
        // SetChaseCamera place the camera behind the body, and the sphere centre is fixed 500
        // above it.
        ResetCamera();
        g_camera.m_fAngleX = 4.71f;
        body_.m_vPos = position;
        SetChaseCamera(&body_, 0);
        centre_ = position + VECTOR(0.0f, 500.0f, 0.0f);
    }

    Picture Draw(unsigned char index) {
        IDirect3DDevice8* device = GetGraphicsDevice();
        // Back-face culling is on, so the outward winding from SphereX decides which half of the
        // sphere shows.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        MATRIX world;
        world.Translate(centre_.x, centre_.y, centre_.z);
        sphere_.DrawWithShader(world, index);
        return GrabBackBuffer();
    }

    // The screen point of the sphere's surface facing direction.
    std::pair<float, float> Project(VECTOR direction) const {
        // Normalising here lets callers pass unnormalised sums such as eye + light.
        direction.Normalize();
        const VECTOR p = centre_ + direction * RADIUS;
        const D3DXVECTOR3 point(p.x, p.y, p.z);
        const D3DXMATRIX viewProjection = g_matView * g_matProj;
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &point, &viewProjection);
        // Maps clip space to screen pixels: x from -1..1 goes to 0..640, and y is flipped so +1 is
        // row 0. For example, x/w = 0.5 gives column 480.
        return {(clip.x / clip.w + 1.0f) * 320.0f, (1.0f - clip.y / clip.w) * 240.0f};
    }

    // Points from the sphere centre toward the camera, not normalised.
    VECTOR ToEye() const { return g_camera.m_vPos - centre_; }
    // Already unit length, as the first test checks against the normalised hand value.
    static VECTOR ToLight() { return VECTOR(g_vLightDirection.x, g_vLightDirection.y, g_vLightDirection.z); }

    MESH sphere_;
    MODEL_OBJECT body_;
    VECTOR centre_;
};

TEST_F(ShaderSphereTest, EachIndexPutsItsBrightestLightOnTheSideFacingTheLightAndTheEye) {
    enum class Toward { Light, Up, HalfwayToTheEye };
    struct Case {
        unsigned char index;
        Toward toward;
        int level;  // the brightest pixel's green
        int tolerance;
    };
    // Full light on the half-grey material gives 128; a highlight over it saturates.
    const Case cases[] = {
        {0, Toward::Light, 128, 8},
        {1, Toward::HalfwayToTheEye, 255, 4},
        {2, Toward::Light, 128, 8},
        {3, Toward::HalfwayToTheEye, 255, 4},
        {4, Toward::Up, 128, 8},
        {5, Toward::Up, 115, 8},  // half the hemisphere and 0.4 of the light
        {6, Toward::HalfwayToTheEye, 255, 4},
        {7, Toward::Light, 128, 8},
    };
    // The camera follows the body, so the light lands in the same place wherever it stands.
    for (const VECTOR& position : {VECTOR(0, 0, 0), VECTOR(2400, 300, -1800)}) {
        Stand(position);
        for (const Case& c : cases) {
            const Picture picture = Draw(c.index);
            // Pixels within 8 of the peak form the bright spot whose centre is compared with the
            // projected direction.
            const int peak = *std::max_element(picture.level.begin(), picture.level.end());
            const Spot brightest = FindSpot([&](int x, int y) { return picture.At(x, y) >= peak - 8; });
            // For the highlight cases the target is the half vector: the unit eye direction plus
            // the unit light direction, normalised by Project.
            VECTOR toward = c.toward == Toward::Light ? ToLight() : c.toward == Toward::Up ? VECTOR(0, 1, 0) : ToEye();
            if (c.toward == Toward::HalfwayToTheEye) {
                toward.Normalize();
                toward = toward + ToLight();
            }
            const auto [ex, ey] = Project(toward);
            const std::string what = "index " + std::to_string(c.index) + " at x " + std::to_string(position.x);
            // Green moves in steps of about 4 after widening, which the tolerances of 8 and 4
            // absorb.
            EXPECT_NEAR(peak, c.level, c.tolerance) << what;
            // The caps facing the light reach past the outline, which pulls their visible middle in.
            EXPECT_NEAR(brightest.x, ex, 16.0f) << what;
            EXPECT_NEAR(brightest.y, ey, 16.0f) << what;
        }
    }
}

TEST_F(ShaderSphereTest, HighlightShadersLightUpTheSideFacingTheLightAndTheEyeAboveTheDiffuse) {
    for (const VECTOR& position : {VECTOR(0, 0, 0), VECTOR(2400, 300, -1800)}) {
        Stand(position);
        // The picture drawn with index 0 is the baseline each highlight index is compared against.
        const Picture diffuse = Draw(0);
        VECTOR eye = ToEye();
        eye.Normalize();
        // The half vector's screen x, where the raised area should centre horizontally.
        const float ex = Project(eye + ToLight()).first;
        const float cy = Project(eye).second;  // the middle of the disc
        for (unsigned char index : {1, 3, 6}) {
            const Picture lit = Draw(index);
            // A pixel counts as raised when the highlight index lifts it more than 40 levels over
            // the diffuse picture.
            const auto raisedAt = [&](int x, int y) { return lit.At(x, y) - diffuse.At(x, y) > 40; };
            int most = 0;
            // most is the largest lift anywhere, which must reach 120.
            for (size_t i = 0; i < lit.level.size(); ++i) most = std::max(most, lit.level[i] - diffuse.level[i]);
            const Spot raised = FindSpot(raisedAt);
            // Raised pixels at or below the disc's middle row; there should be none.
            const Spot below = FindSpot([&](int x, int y) { return y >= cy && raisedAt(x, y); });
            const std::string what = "index " + std::to_string(index) + " at x " + std::to_string(position.x);
            EXPECT_GE(most, 120) << what;
            EXPECT_GT(raised.count, 2000) << what;
            // Up toward the light and the eye; the half turned from the light gets none.
            EXPECT_NEAR(raised.x, ex, 8.0f) << what;
            EXPECT_LT(raised.y, cy - 40.0f) << what;
            EXPECT_EQ(below.count, 0) << what;
        }
    }
}

TEST_F(ShaderSetTest, TheShippedSetLoadsWhole) {
    const std::filesystem::path game(VARNELD_GAME_DIR);
    if (!std::filesystem::exists(game / "vsh" / "edge.vsh")) GTEST_SKIP() << "no data set in " << game;
    // LoadShaders resolves its paths from the working directory, so the test moves into the game
    // directory and back to dir_ before any assertion can end the test.
    std::filesystem::current_path(game);
    const bool loaded = LoadShaders();
    std::filesystem::current_path(dir_->path());
    // The log is printed on failure to show which file stopped the load.
    EXPECT_TRUE(loaded) << Log();
    for (DWORD h : g_hVertexShaders) EXPECT_NE(h, 0u);
}

}  // namespace
}  // namespace graphics_test
