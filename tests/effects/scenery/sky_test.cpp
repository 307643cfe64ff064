/*
 * Checks the sky. It loads the shipped sky mesh, and Draw puts back the field's fog, depth and
 * sampling states even when the mesh failed to load. A rendered frame then shows sky and water
 * reaching the back buffer. Tests that need the shipped data skip when EnterGameDir finds none.
 */
#include "effects/lake.h"
#include "effects/sky.h"
#include "graphics/render_state.h"
#include "platform/d3dx8/math.h"
#include "tests/effects/scenery/scenery_fixture.h"

namespace scenery_test {
namespace {

using SkyTest = SceneryTest;

// Counts non-zero 16-bit pixels in rows y0 up to but not including y1 of a 640-wide picture; the
// frame is cleared to 0, so any drawn pixel counts.
int Lit(const std::vector<WORD>& pixels, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 640; ++x) n += pixels[y * 640 + x] != 0;
    return n;
}

void LookAtTheOriginFromAbove() {
    D3DXMATRIX view, proj;
    D3DXVECTOR3 eye(0.0f, 3000.0f, -9000.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.8f, 640.0f / 480.0f, 10.0f, 100000.0f);
    GetGraphicsDevice()->SetTransform(D3DTS_VIEW, &view);
    GetGraphicsDevice()->SetTransform(D3DTS_PROJECTION, &proj);
}

TEST_F(SkyTest, TheShippedSkyLoadsWithoutAnErrorLine) {
    if (!EnterGameDir()) GTEST_SKIP() << "no data set";
    SKY sky;
    sky.Load();
    EXPECT_TRUE(sky.m_mesh.m_bLoaded);
    EXPECT_NE(sky.m_mesh.m_ppTextures[0], nullptr);
    sky.Release();
    EXPECT_FALSE(sky.m_mesh.m_bLoaded);
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

TEST_F(SkyTest, AMissingSkyIsLoggedAndTheStatesAreStillPutBack) {
    SKY sky;
    sky.Load();
    EXPECT_FALSE(sky.m_mesh.m_bLoaded);
    // Zeroing the fog start first means the 1000 read below can only come from Draw.
    GetGraphicsDevice()->SetRenderState(D3DRS_FOGSTART, 0);
    sky.Draw();
    // The field's own range again, with fog on, depth on and point sampling.
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), static_cast<DWORD>(TRUE));
    EXPECT_FLOAT_EQ(RenderFloat(D3DRS_FOGSTART), 1000.0f);
    EXPECT_FLOAT_EQ(RenderFloat(D3DRS_FOGEND), 100000.0f);
    EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), 0xffc8c8c8u);
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(StageState(0, D3DTSS_MIPFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(StageState(0, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(StageState(0, D3DTSS_MIPMAPLODBIAS), 0u);
    EXPECT_NE(Log().find("OpenError -> x\\sky.x"), std::string::npos);
}

TEST_F(SkyTest, SkyAndWaterReachTheBackBuffer) {
    if (!EnterGameDir()) GTEST_SKIP() << "no data set";
    SKY sky;
    sky.Load();
    CreateLake();
    g_bumpWaves.Add("x\\water.x", 0, VECTOR(0.0f, 0.0f, 0.0f), 8000.0f);
    IDirect3DDevice8* device = GetGraphicsDevice();
    LookAtTheOriginFromAbove();
    SetLighting(true);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->BeginScene();
    // Depth at its nearest: the sky must still show, since it neither tests nor writes depth.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
    sky.Draw();
    device->EndScene();
    const std::vector<WORD> skyOnly = Screen();
    // The sky alone must light more than nine tenths of the 640 by 480 pixels.
    EXPECT_GT(Lit(skyOnly, 0, 480), 640 * 480 * 9 / 10);

    // Depth is cleared to its farthest again so the water passes the depth test over the sky.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->BeginScene();
    g_bumpWaves.DrawAll();
    device->EndScene();
    const std::vector<WORD> withWater = Screen();
    int changed = 0;
    int bluer = 0;
    // The water lies below the middle of the picture.
    for (int y = 240; y < 340; ++y)
        for (int x = 160; x < 480; ++x) {
            const WORD sky = skyOnly[y * 640 + x], water = withWater[y * 640 + x];
            changed += water != sky;
            // In R5G6B5 blue is the low five bits and red the top five, so a pixel counts as bluer
            // when its blue exceeds its red by more than 4 of 31 levels.
            bluer += (water & 31) * 2 > ((water >> 11) & 31) * 2 + 8;
        }
    // The window is 100 rows by 320 columns; nine tenths of it must change and more than half must
    // be bluer.
    EXPECT_GT(changed, 100 * 320 * 9 / 10);
    EXPECT_GT(bluer, 100 * 320 / 2);
    // A pixel near the top, row 20 of the centre column, is unchanged, so the water did not cover
    // the upper sky.
    EXPECT_EQ(withWater[20 * 640 + 320], skyOnly[20 * 640 + 320]);
    sky.Release();
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

}  // namespace
}  // namespace scenery_test
