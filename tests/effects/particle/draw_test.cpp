/*
 * Draws particles on a started graphics device and reads back the 640 by 480 back buffer to count
 * lit pixels. g_particles draws each node with the POINT_SPRITE of its kind from
 * g_particleSprites, while g_effects nodes are drawn from g_effectTexture through DrawEffects. The
 * tests also check which render states and bindings are left afterwards. SetUp starts the device,
 * builds the quad index buffer, empties both lists and fixes a camera looking along +z from 1000
 * units away. TearDown frees the nodes and every texture before the index buffer and the fixture.
 * ShippedPictureTest reads real pictures from the game data and skips when they are absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "effects/effect_particle.h"
#include "effects/particle.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "platform/d3dx8/math.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/graphics/tiny_picture.h"

namespace {

class ParticleDrawTest : public graphics_test::GraphicsTest {
protected:
    // Both lists are emptied here as well as in TearDown, so nodes left by an earlier test cannot
    // add pixels.
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        CreateQuadIndexBuffer();
        g_particles.FreeAll();
        g_effects.Clear();
        IDirect3DDevice8* device = GetGraphicsDevice();
        // The eye 1000 units in front of the origin, looking along +z.
        D3DXMATRIX view, proj;
        const D3DXVECTOR3 eye(0, 0, -1000), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        // A 90 degree vertical field of view puts 1000 units of height in each half of the screen
        // at the origin's distance. One unit there therefore covers 240 / 1000 = 0.24 pixels, the
        // scale the pixel checks below use.
        D3DXMatrixPerspectiveFovLH(&proj, 3.14159265f / 2, 640.0f / 480.0f, 10.0f, 10000.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &proj);
        SetLighting(false);
        GetCamera()->m_matLookAt.Identity();
    }
    void TearDown() override {
        g_particles.FreeAll();
        g_effects.Clear();
        for (POINT_SPRITE& s : g_particleSprites) s.Release();
        g_effectTexture.Release();
        ReleaseQuadIndexBuffer();
        GraphicsTest::TearDown();
    }

    // Returns a managed A8R8G8B8 texture filled with opaque white. Each row starts Pitch bytes
    // after the one before, because the pitch can exceed size × 4. If creation fails the result is
    // null; if the lock fails the texture comes back unfilled.
    static IDirect3DTexture8* WhiteTexture(int size) {
        IDirect3DTexture8* texture = nullptr;
        GetGraphicsDevice()->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
        D3DLOCKED_RECT lr{};
        if (texture && SUCCEEDED(texture->LockRect(0, &lr, nullptr, 0))) {
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = 0xFFFFFFFF;
            texture->UnlockRect(0);
        }
        return texture;
    }
    // Lit pixels of the back buffer, and the brightest one's green.
    static int LitPixels(int* brightest = nullptr) {
        D3DLOCKED_RECT lr{};
        // Returns -1 when the back buffer cannot be locked, which fails every EXPECT_GT on the
        // result.
        if (FAILED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return -1;
        int lit = 0, best = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Pitch is in bytes, so it is halved to index 16-bit pixels. The 640 × 480 size is
                // assumed, not read from the surface.
                const WORD p = static_cast<const WORD*>(lr.pBits)[y * (lr.Pitch / 2) + x];
                if (p != 0) ++lit;
                // Bits 5 to 10 are the six green bits of a 5-6-5 pixel, so full green reads 63.
                best = std::max(best, (p >> 5) & 63);
            }
        GetBackBufferSurface()->UnlockRect();
        if (brightest) *brightest = best;
        return lit;
    }
    // Clears colour to black and depth to 1, so every pixel counted afterwards was drawn by the
    // test.
    static void Clear() {
        GetGraphicsDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
};

// One kind-1 particle at the origin, with an 8 × 8 white texture and point size 32, must light a
// small square at full green. DrawAll must then leave the point-sprite states switched off.
TEST_F(ParticleDrawTest, PointSpritesShowAndLeaveTheirStatesRestored) {
    g_particleSprites[1].m_pTexture = WhiteTexture(8);
    g_particleSprites[1].m_fPointSize = 32.0f;
    g_particleSprites[1].m_nBlendMode = 1;
    ASSERT_TRUE(g_particles.Add(1, VECTOR(0, 0, 0), VECTOR(), 0, VECTOR(), 0, 255, 255, 255, 255, 1));
    Clear();
    GetGraphicsDevice()->BeginScene();
    g_particles.DrawAll();
    GetGraphicsDevice()->EndScene();
    int brightest = 0;
    const int lit = LitPixels(&brightest);
    // 32 × 480 / 1000: a square of about 15 pixels in the middle of the screen.
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, 400);
    EXPECT_EQ(brightest, 63);
    EXPECT_EQ(RenderState(D3DRS_POINTSPRITEENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_POINTSCALEENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    // Float render states are kept as raw bits, so the point size of 32 is compared through
    // FloatBits.
    EXPECT_EQ(RenderState(D3DRS_POINTSIZE), FloatBits(32.0f));
    // Preset to a non-null value, so a null result proves that GetTexture wrote it and that stage
    // 0 was unbound.
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    GetGraphicsDevice()->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    // The sprite holds no vertex buffer once the draw is over.
    EXPECT_EQ(g_particleSprites[1].m_pVB, nullptr);
}

// Two kind-1 particles sit 300 units to either side of the middle. Only the one at +300, given 1
// as its last value rather than 255, may leave a lit point.
TEST_F(ParticleDrawTest, AParticleThatDiesThisFrameLeavesNoPointBehind) {
    g_particleSprites[1].m_pTexture = WhiteTexture(8);
    g_particleSprites[1].m_fPointSize = 32.0f;
    g_particleSprites[1].m_nBlendMode = 1;
    ASSERT_TRUE(g_particles.Add(1, VECTOR(-300, 0, 0), VECTOR(), 0, VECTOR(), 0, 255, 255, 255, 255, 255));
    ASSERT_TRUE(g_particles.Add(1, VECTOR(300, 0, 0), VECTOR(), 0, VECTOR(), 0, 255, 255, 255, 255, 1));
    Clear();
    GetGraphicsDevice()->BeginScene();
    g_particles.DrawAll();
    GetGraphicsDevice()->EndScene();
    const int lit = LitPixels();
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, 400);
    D3DLOCKED_RECT lr{};
    ASSERT_TRUE(SUCCEEDED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY)));
    // Reads one 16-bit pixel while the lock above is held; the surface is unlocked only after the
    // three checks.
    auto pixel = [&](int x, int y) { return static_cast<const WORD*>(lr.pBits)[y * (lr.Pitch / 2) + x]; };
    // 300 units right of the middle at 1000 units with a 90 degree view: 320 + 300 * 0.24.
    EXPECT_NE(pixel(392, 240), 0);
    // 248 is 320 - 300 × 0.24, where the particle at -300 would show; 320 is the middle, where
    // neither particle is.
    EXPECT_EQ(pixel(248, 240), 0);
    EXPECT_EQ(pixel(320, 240), 0);
    GetBackBufferSurface()->UnlockRect();
}

// Kind 0 is given no texture here. DrawAll still moves it by its velocity, taking x from 0 to 1,
// but lights nothing.
TEST_F(ParticleDrawTest, AKindWithoutATextureIsUpdatedButNotDrawn) {
    ASSERT_TRUE(g_particles.Add(0, VECTOR(), VECTOR(1, 0, 0), 0, VECTOR(), 0, 255, 255, 255, 255, 1));
    Clear();
    GetGraphicsDevice()->BeginScene();
    g_particles.DrawAll();
    GetGraphicsDevice()->EndScene();
    EXPECT_EQ(LitPixels(), 0);
    EXPECT_FLOAT_EQ(PARTICLE::m_head.m_pNext->m_vPos.x, 1.0f);
}

TEST_F(ParticleDrawTest, LoadingLogsTheFileAndReleaseForgetsIt) {
    // The tiny bitmap is written under the fixture's directory, where the relative name
    // image\dot.bmp is then looked up.
    test_support::WriteFile(dir_->path() / "image" / "dot.bmp", graphics_test::TinyBmp());
    POINT_SPRITE sprite{};
    // A failed load leaves the texture null but still stores the point size and blend mode.
    EXPECT_FALSE(sprite.Load("image\\missing.dds", 16.0f, 2));
    EXPECT_EQ(sprite.m_pTexture, nullptr);
    EXPECT_FLOAT_EQ(sprite.m_fPointSize, 16.0f);
    EXPECT_EQ(sprite.m_nBlendMode, 2);
    ASSERT_TRUE(sprite.Load("image\\dot.bmp", 32.0f, 1));
    EXPECT_NE(sprite.m_pTexture, nullptr);
    EXPECT_STREQ(sprite.m_szName, "image\\dot.bmp");
    // Release clears both the texture and the stored name. The log must record the failed open,
    // the load and the release, each with its file name.
    sprite.Release();
    EXPECT_EQ(sprite.m_pTexture, nullptr);
    EXPECT_STREQ(sprite.m_szName, "");
    const std::string log = Log();
    EXPECT_NE(log.find("OpenError -> image\\missing.dds"), std::string::npos) << log;
    EXPECT_NE(log.find("Load -> image\\dot.bmp"), std::string::npos) << log;
    EXPECT_NE(log.find("Release   -> image\\dot.bmp"), std::string::npos) << log;
}

// Two effects 400 units apart, on a 256 × 128 white texture, are drawn by one DrawEffects call.
// Afterwards blending must be on and lighting and fog off.
TEST_F(ParticleDrawTest, EffectParticlesDrawAsOneAdditiveBatch) {
    ASSERT_TRUE(g_effectTexture.CreateTexture(256, 128, D3DFMT_A8R8G8B8));
    g_effectTexture.Fill32(0xFFFFFFFF);
    ResetEffectParams();
    SetEffectParams({.nRed = 255, .nGreen = 255, .nBlue = 255, .nAlpha = 255, .nFade = 10, .fGravity = -0.078f,
                     .pRect = EFFECT_RECT_SPARK});
    EmitEffect(0, VECTOR(-200, 0, 0), VECTOR(), 0, 0);
    EmitEffect(0, VECTOR(200, 0, 0), VECTOR(), 0, 0);
    Clear();
    GetGraphicsDevice()->BeginScene();
    DrawEffects();
    GetGraphicsDevice()->EndScene();
    EXPECT_GT(LitPixels(), 200);
    EXPECT_EQ(EFFECT::m_nCount, 2);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
}

TEST_F(ParticleDrawTest, StartUpLoadsBothParticleTexturesAndShutDownReleasesThem) {
    // The file exists but is not a picture, so loading kind 0's texture fails and logs an
    // OpenError. The point sizes 128 and 32 are still set.
    test_support::WriteFile(dir_->path() / "image" / "p_01.dds", "not a picture");
    g_particles.LoadTextures();
    EXPECT_EQ(g_particleSprites[0].m_pTexture, nullptr);
    EXPECT_FLOAT_EQ(g_particleSprites[0].m_fPointSize, 128.0f);
    EXPECT_FLOAT_EQ(g_particleSprites[1].m_fPointSize, 32.0f);
    // A node of the kind without a texture can still be added, and ReleaseAll both frees it and
    // empties the list.
    ASSERT_TRUE(g_particles.Add(0, VECTOR(), VECTOR(), 0, VECTOR(), 0, 255, 255, 255, 255, 1));
    g_particles.ReleaseAll();
    EXPECT_EQ(PARTICLE::m_head.m_pNext, nullptr);
    EXPECT_NE(Log().find("OpenError -> image\\p_01.dds"), std::string::npos);
}

// The shipped pictures, when the data set has been built beside the tests.
class ShippedPictureTest : public ParticleDrawTest {
protected:
    // Joins the game data directory and a relative name with a forward slash.
    static std::string GamePath(const char* name) { return std::string(VARNELD_GAME_DIR) + "/" + name; }
    // Reads one texel from the 32-bit lock, treating m_nPitch as a count of texels per row rather
    // than bytes.
    static DWORD Texel(TEXTURE* t, int x, int y) { return t->m_lock.m_pBits32[y * t->m_lock.m_nPitch + x]; }
};

// Each cell is given as left, top and side length. Its centre must be opaque and not black, and
// its top-left and bottom-right texels must be zero in every channel. The atlas must be at least
// 512 × 576 so that every listed cell lies inside it.
TEST_F(ShippedPictureTest, TheAtlasHoldsEveryCellTheGameCutsWithKeyedSurroundings) {
    const std::string path = GamePath("image/effect2.bmp");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no data set";
    TEXTURE atlas;
    ASSERT_TRUE(atlas.Load(path.c_str(), D3DFMT_A8R8G8B8));
    ASSERT_GE(atlas.m_fWidth, 512.0f);
    ASSERT_GE(atlas.m_fHeight, 576.0f);
    // Texel reads m_lock, so the texture stays locked until every cell has been checked.
    LockTexture32(atlas.m_pTexture, &atlas.m_lock);
    struct Cell {
        int left, top, size;
    } cells[] = {{128, 32, 32}, {128, 0, 32}, {0, 512, 64}, {64, 512, 64}, {448, 512, 64}};
    for (const Cell& c : cells) {
        const DWORD centre = Texel(&atlas, c.left + c.size / 2, c.top + c.size / 2);
        EXPECT_EQ(centre >> 24, 0xFFu) << c.left << "," << c.top;
        EXPECT_NE(centre & 0xFFFFFF, 0u) << c.left << "," << c.top;
        // Corners are pure black in the file and so keyed out: a cell's square never shows.
        EXPECT_EQ(Texel(&atlas, c.left, c.top), 0u) << c.left << "," << c.top;
        EXPECT_EQ(Texel(&atlas, c.left + c.size - 1, c.top + c.size - 1), 0u) << c.left << "," << c.top;
    }
    UnlockTexture(atlas.m_pTexture);
}

// The point-sprite picture must be white with an alpha above half at the centre, and alpha 0 at
// its top-left corner.
TEST_F(ShippedPictureTest, TheParticleDotIsASoftWhiteDiscInItsAlpha) {
    const std::string path = GamePath("image/p_01.dds");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no data set";
    POINT_SPRITE sprite{};
    ASSERT_TRUE(sprite.Load(path.c_str(), 128.0f, 1));
    D3DSURFACE_DESC desc{};
    sprite.m_pTexture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT lr{};
    ASSERT_TRUE(SUCCEEDED(sprite.m_pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)));
    auto at = [&](UINT x, UINT y) { return reinterpret_cast<const DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x]; };
    const DWORD centre = at(desc.Width / 2, desc.Height / 2);
    const DWORD corner = at(0, 0);
    // Both texels are copied out before the unlock, so the checks after it read no locked memory.
    sprite.m_pTexture->UnlockRect(0);
    EXPECT_GT(centre >> 24, 0x80u);
    EXPECT_EQ(centre & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(corner >> 24, 0u);
    sprite.Release();
}

}  // namespace
