/*
 * Tests for the sphere environment map: its texture transform turns camera-space normals into
 * picture coordinates, and Load, Begin, End and Release are tried with a written picture, with no
 * picture and with the game's own data. Begin is expected to switch stage 0 to camera-space-normal
 * texgen under that transform, and End to put back the stage-0 transform and states that were in
 * place before.
 */
#include "graphics/envmap.h"

#include <filesystem>
#include <string>

#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/tiny_picture.h"

namespace graphics_test {
namespace {

TEST(EnvMapTexgen, CameraSpaceNormalsMapOntoThePictureDisc) {
    struct Case {
        float nx, ny, nz, u, v;
    };
    // Each case is u = 0.5 + 0.5·nx, v = 0.5 − 0.5·ny; for (0.6, 0.8, 0) that gives u = 0.5 + 0.3
    // = 0.8 and v = 0.5 − 0.4 = 0.1.
    const Case cases[] = {
        {0, 0, -1, 0.5f, 0.5f},  // facing the viewer: the centre
        {1, 0, 0, 1.0f, 0.5f},
        {-1, 0, 0, 0.0f, 0.5f},
        {0, 1, 0, 0.5f, 0.0f},
        {0, -1, 0, 0.5f, 1.0f},
        {0.6f, 0.8f, 0, 0.8f, 0.1f},
    };
    const D3DXMATRIX m = EnvMapTextureTransform();
    for (const Case& c : cases) {
        // w is 1 so the matrix's fourth row adds the 0.5 offsets.
        D3DXVECTOR4 n(c.nx, c.ny, c.nz, 1.0f), t;
        D3DXVec4Transform(&t, &n, &m);
        EXPECT_NEAR(t.x, c.u, 1e-6f) << c.nx << "," << c.ny << "," << c.nz;
        EXPECT_NEAR(t.y, c.v, 1e-6f) << c.nx << "," << c.ny << "," << c.nz;
    }
}

class EnvMapTest : public GraphicsTest {
protected:
    // A known translation on stage 0 before each test lets End be checked for restoring it rather
    // than just resetting to identity.
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        D3DXMatrixTranslation(&before_, 0.25f, 0.75f, 0.0f);
        GetGraphicsDevice()->SetTransform(D3DTS_TEXTURE0, &before_);
    }
    void TearDown() override {
        // A texture left by a test is released here, before the base class releases the device.
        if (map_.m_pTexture) map_.m_pTexture->Release();
        GraphicsTest::TearDown();
    }
    D3DXMATRIX Texture0() {
        D3DXMATRIX m;
        GetGraphicsDevice()->GetTransform(D3DTS_TEXTURE0, &m);
        return m;
    }

    ENVMAP map_{};
    D3DXMATRIX before_;
};

TEST_F(EnvMapTest, BeginSetsSphereMappingAndEndRestoresTheStage) {
    test_support::WriteFile(dir_->path() / "image" / "earthenvmap.jpg", TinyBmp());
    map_.Load();
    ASSERT_NE(map_.m_pTexture, nullptr);
    ASSERT_TRUE(map_.Begin());
    EXPECT_EQ(StageState(0, D3DTSS_TEXCOORDINDEX), static_cast<DWORD>(D3DTSS_TCI_CAMERASPACENORMAL));
    EXPECT_EQ(StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2));
    // These two entries are the −0.5 scale on v and the 0.5 offset on u from the cases above.
    EXPECT_FLOAT_EQ(Texture0()._22, -0.5f);
    EXPECT_FLOAT_EQ(Texture0()._41, 0.5f);
    map_.End();
    EXPECT_EQ(Texture0(), before_);
    EXPECT_EQ(StageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
    // The texture stays for the caller to clear.
    IDirect3DBaseTexture8* t = nullptr;
    // GetTexture adds a reference, so it is released after the check, and the stage is emptied
    // before map_.Release.
    GetGraphicsDevice()->GetTexture(0, &t);
    EXPECT_NE(t, nullptr);
    if (t) t->Release();
    GetGraphicsDevice()->SetTexture(0, nullptr);
    map_.Release();
    EXPECT_EQ(map_.m_pTexture, nullptr);
}

// With no picture, Load leaves the texture null and Begin returns false without touching stage 0;
// the file name and its release are still logged, with no "OpenError" line.
TEST_F(EnvMapTest, WithoutAPictureBeginChangesNothingAndReleaseStillLogs) {
    map_.Load();
    EXPECT_EQ(map_.m_pTexture, nullptr);
    EXPECT_FALSE(map_.Begin());
    EXPECT_EQ(StageState(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Texture0(), before_);
    map_.Release();
    const std::string log = Log();
    EXPECT_NE(log.find("\nimage\\earthenvmap.jpg"), std::string::npos);
    EXPECT_EQ(log.find("OpenError"), std::string::npos);
    EXPECT_NE(log.find("Release   -> image\\earthenvmap.jpg"), std::string::npos);
}

TEST_F(EnvMapTest, TheShippedPictureLoads) {
    const std::filesystem::path game(VARNELD_GAME_DIR);
    // The test skips when the game's data set is absent from the folder the build names.
    if (!std::filesystem::exists(game / "image" / "earthenvmap.jpg")) GTEST_SKIP() << "no data set in " << game;
    // Load opens a relative path, so the working folder moves to the game folder and then back to
    // the scratch folder.
    std::filesystem::current_path(game);
    map_.Load();
    std::filesystem::current_path(dir_->path());
    EXPECT_NE(map_.m_pTexture, nullptr);
}

}  // namespace
}  // namespace graphics_test
