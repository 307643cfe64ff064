/*
 * Tests of the blob shadow: CreateShadow loads image/color.dds from the current directory into
 * g_pShadowTexture and builds a four-vertex quad in g_pShadowVB, ShadowWorldMatrix lays that quad
 * on the ground plane under a body, and DrawShadow draws it only for a usable upward normal,
 * leaving a fixed set of render states behind. Each test starts the device in SetUp and releases
 * the shadow in TearDown, so both globals are null again for the next test. Tests that need the
 * texture first write a tiny picture under that name in the fixture directory.
 */
#include "graphics/shadow.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "graphics/buffer.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/tiny_picture.h"

namespace graphics_test {
namespace {

// A model-space point of the quad through the shadow's world matrix, with the divide by w the
// pipeline makes.
D3DXVECTOR3 Place(const MATRIX& m, float x, float z) {
    // Starting from y of 0 puts the point in the quad's own plane, where every shadow vertex lies,
    // and w of 1 makes the divide a no-op for an affine matrix.
    D3DXVECTOR4 p(x, 0.0f, z, 1.0f), out;
    D3DXVec4Transform(&out, &p, &m);
    return D3DXVECTOR3(out.x / out.w, out.y / out.w, out.z / out.w);
}

class ShadowTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
    void TearDown() override {
        // Releasing here as well as inside a test keeps a failed assertion from leaving the
        // globals set for the next test.
        ReleaseShadow();
        GraphicsTest::TearDown();
    }
};

TEST_F(ShadowTest, TheQuadIsThirtyTwoUnitsAcrossFacingUp) {
    test_support::WriteFile(dir_->path() / "image" / "color.dds", TinyBmp());
    ASSERT_TRUE(CreateShadow());
    ASSERT_NE(g_pShadowTexture, nullptr);
    ASSERT_NE(g_pShadowVB, nullptr);
    BYTE* data = nullptr;
    ASSERT_EQ(g_pShadowVB->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    MESH_VERTEX v[4];
    std::memcpy(v, data, sizeof v);
    g_pShadowVB->Unlock();
    // Columns are x, z, u, v: corners at plus and minus 16 give the 32-unit span, u follows x from
    // 0 to 1, and v runs from 0 at z = 16 to 1 at z = -16.
    const float expected[4][4] = {{16, 16, 1, 0}, {16, -16, 1, 1}, {-16, -16, 0, 1}, {-16, 16, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, 0.0f) << i;
        EXPECT_EQ(v[i].z, expected[i][1]) << i;
        EXPECT_EQ(v[i].ny, 1.0f) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
    }
    ReleaseShadow();
    EXPECT_EQ(g_pShadowTexture, nullptr);
    EXPECT_EQ(g_pShadowVB, nullptr);
}

TEST_F(ShadowTest, AMissingTextureBuildsNothingAndDrawsNothing) {
    // Nothing was written under image, so the load fails and neither global is made; the later
    // draw must then touch no state, which the z-write flag left at FALSE shows.
    EXPECT_FALSE(CreateShadow());
    EXPECT_EQ(g_pShadowTexture, nullptr);
    EXPECT_EQ(g_pShadowVB, nullptr);
    MODEL_OBJECT body;
    GetGraphicsDevice()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawShadow(&body, VECTOR(0, 1, 0));
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE));
}

TEST_F(ShadowTest, OnLevelGroundTheBlobLiesFlatAndScaledTwelveWhateverTheBody) {
    MODEL_OBJECT body;
    body.m_vPos = VECTOR(100, 50, -200);
    body.m_fScale = 3.0f;
    body.m_fAngleY = 1.2f;
    body.m_fAngleX = 0.3f;
    // Scale and both angles are ignored: corner (16,16) scaled by 12 lands 192 each way from (100,
    // -200), giving x 292 and z -8, and (-16,-16) gives -92 and -392, while y stays at the body's
    // 50.
    const MATRIX m = ShadowWorldMatrix(body, VECTOR(0, 1, 0));
    const D3DXVECTOR3 a = Place(m, 16, 16);
    const D3DXVECTOR3 b = Place(m, -16, -16);
    EXPECT_NEAR(a.x, 292.0f, 1e-3f);
    EXPECT_NEAR(a.y, 50.0f, 1e-3f);
    EXPECT_NEAR(a.z, -8.0f, 1e-3f);
    EXPECT_NEAR(b.x, -92.0f, 1e-3f);
    EXPECT_NEAR(b.z, -392.0f, 1e-3f);
    // The body itself is left as it was.
    EXPECT_FLOAT_EQ(body.m_fScale, 3.0f);
}

TEST_F(ShadowTest, AGroundTiltedTowardPlusXLowersThePlusXEdgeByTheSlope) {
    MODEL_OBJECT body;
    body.m_vPos = VECTOR(0, 10, 0);
    VECTOR n(0.5f, 1.0f, 0.0f);
    n.Normalize();
    const MATRIX m = ShadowWorldMatrix(body, n);
    // The plane x/2 + y = 0: y falls by half of x, and the quad spans x = +-192.
    EXPECT_NEAR(Place(m, 16, 0).y, 10.0f - 96.0f, 1e-3f);
    EXPECT_NEAR(Place(m, -16, 0).y, 10.0f + 96.0f, 1e-3f);
    EXPECT_NEAR(Place(m, 16, 0).x, 192.0f, 1e-3f);
    // Along z the plane has no slope, so an edge at z = 16 stays at the body's height.
    EXPECT_NEAR(Place(m, 0, 16).y, 10.0f, 1e-3f);
}

TEST_F(ShadowTest, DrawingLeavesBlendingCullingAndZWritesOnWithEmptyStages) {
    test_support::WriteFile(dir_->path() / "image" / "color.dds", TinyBmp());
    ASSERT_TRUE(CreateShadow());
    MODEL_OBJECT body;
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // A body that never touched a floor has no ground plane: skipped.
    DrawShadow(&body, VECTOR(0, 0, 0));
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE));
    DrawShadow(&body, VECTOR(0, 1, 0));
    // A drawn shadow leaves z writes on, alpha blending on, counter-clockwise culling and stage 0
    // alpha modulated, so the next draw inherits exactly these.
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
    // Seeded with a non-null value so the check proves GetTexture wrote null, meaning DrawShadow
    // unbound its texture.
    IDirect3DBaseTexture8* t = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    device->GetTexture(0, &t);
    EXPECT_EQ(t, nullptr);
}

// Pixels of the back buffer that are no longer the clear colour.
int ChangedPixels(WORD clear) {
    D3DLOCKED_RECT lr{};
    // A failed lock returns -1, which fails both the drawn check and the not-drawn check.
    if (FAILED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return -1;
    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (static_cast<const WORD*>(lr.pBits)[y * (lr.Pitch / 2) + x] != clear) ++changed;
    GetBackBufferSurface()->UnlockRect();
    return changed;
}

TEST_F(ShadowTest, OnlyGroundFacingUpGetsABlobAndWallsAndCeilingsDrawNothing) {
    test_support::WriteFile(dir_->path() / "image" / "color.dds", TinyBmp());
    ASSERT_TRUE(CreateShadow());
    IDirect3DDevice8* device = GetGraphicsDevice();
    // Looking down on the body from above and in front.
    const D3DXVECTOR3 eye(0, 1500, -1500), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A near plane of 100 and a far plane of 100000 keep the body at the origin, about 2100 units
    // from the eye, well inside the frustum.
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 4.0f / 3.0f, 100.0f, 100000.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Unlit, as the characters leave it, so the blob keeps the texture's alpha.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // A NaN normal has to be refused too, since every comparison with it is false.
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        VECTOR normal;
        bool drawn;
    };
    const Case cases[] = {
        {"level ground", VECTOR(0, 1, 0), true},
        {"a slope", VECTOR(0.5f, 1, 0), true},
        {"a wall", VECTOR(1, 0, 0), false},
        {"a ceiling", VECTOR(0, -1, 0), false},
        {"a slope of the underside", VECTOR(0.3f, -0.7f, 0.2f), false},
        // y of 0.0005 once normalised: the blob would stand up as a sheet thousands of units tall.
        {"all but a wall", VECTOR(0, 0.001f, -2), false},
        {"no floor touched", VECTOR(0, 0, 0), false},
        {"no number", VECTOR(nan, nan, nan), false},
    };
    MODEL_OBJECT body;
    // 0x001F is full blue in a 5-6-5 pixel, which is what the clear to 0xFF0000FF leaves.
    const WORD blue = 0x001F;
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        // Z writes are turned off before each draw, so the check after it tells whether DrawShadow
        // set any state at all.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        DrawShadow(&body, c.normal);
        if (c.drawn) {
            // More than 1000 changed pixels means the blob reached the screen; exactly 0 means
            // nothing was drawn.
            EXPECT_GT(ChangedPixels(blue), 1000) << c.name;
            EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE)) << c.name;
        } else {
            EXPECT_EQ(ChangedPixels(blue), 0) << c.name;
            EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE)) << c.name << ": nothing was set";
        }
    }
}

TEST_F(ShadowTest, TheShippedBlobLoads) {
    const std::filesystem::path game(VARNELD_GAME_DIR);
    // The shipped data lives outside the tree; without it the test skips rather than fails.
    if (!std::filesystem::exists(game / "image" / "color.dds")) GTEST_SKIP() << "no data set in " << game;
    // CreateShadow opens its relative path from the current directory, so the test moves there and
    // back to the fixture directory before any assertion can return early.
    std::filesystem::current_path(game);
    const bool created = CreateShadow();
    std::filesystem::current_path(dir_->path());
    EXPECT_TRUE(created);
}

}  // namespace
}  // namespace graphics_test
