/*
 * Tests AFTERIMAGE, which renders frames into two offscreen targets by turns and blends the held
 * picture back onto the back buffer. Two more effects are tested: GRID_EFFECT, whose sprite grid
 * drifts and falls until its time runs out, and, via the shared support, the device plumbing they
 * need. Create needs a started device. BeginFrame switches the render target to one of the
 * surfaces, and EndFrame or RestoreTarget switch back to the back buffer. Release frees the
 * textures and surfaces, which TearDown calls every test.
 */
#include "effects/render_effect.h"

#include "tests/effects/anim/anim_test_support.h"
#include "tests/graphics/graphics_fixture.h"

namespace anim_test {
namespace {

class AfterimageTest : public graphics_test::GraphicsTest {
protected:
    void TearDown() override {
        image_.Release();
        GraphicsTest::TearDown();
    }
    // GetRenderTarget adds a reference, which is dropped at once so the pointer can be compared
    // without leaking; the device still holds the surface.
    IDirect3DSurface8* Target() {
        IDirect3DSurface8* target = nullptr;
        GetGraphicsDevice()->GetRenderTarget(&target);
        if (target) target->Release();
        return target;
    }
    AFTERIMAGE image_{};
};

TEST_F(AfterimageTest, WithoutADeviceNothingIsCreated) {
    // No device was started, so Create fails and logs its error, and the frame calls that follow
    // must do nothing.
    EXPECT_FALSE(image_.Create());
    image_.BeginFrame();
    image_.EndFrame(0);
    EXPECT_EQ(image_.m_nCounter, 0);
    EXPECT_NE(Log().find("error -> AFTERIMAGE::Create"), std::string::npos);
}

TEST_F(AfterimageTest, TheTwoTargetsTakeTurnsAndTheBackBufferComesBack) {
    Start();
    ASSERT_TRUE(image_.Create());
    EXPECT_EQ(image_.m_byAlpha, 224);
    D3DSURFACE_DESC desc{};
    ASSERT_NE(image_.m_pSurface[1], nullptr);
    image_.m_pSurface[1]->GetDesc(&desc);
    // The targets are 1024 by 512, larger than the screen; the viewport set in BeginFrame still
    // limits drawing to 640 by 480.
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 512u);
    EXPECT_EQ(Target(), GetBackBufferSurface());
    // Only the low byte of the alpha is kept: 0x1F0 becomes 0xF0.
    image_.SetAlpha(0x1F0);
    EXPECT_EQ(image_.m_byAlpha, 0xF0);
    image_.BeginFrame();
    // The first frame draws into surface 1 and the next into surface 0, so the two targets
    // alternate.
    EXPECT_EQ(Target(), image_.m_pSurface[1]);
    D3DVIEWPORT8 viewport{};
    GetGraphicsDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 480u);
    image_.EndFrame(0);
    EXPECT_EQ(Target(), GetBackBufferSurface());
    // EndFrame leaves alpha blending enabled after blending the picture back.
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    image_.BeginFrame();
    EXPECT_EQ(Target(), image_.m_pSurface[0]);
    image_.RestoreTarget();
    EXPECT_EQ(Target(), GetBackBufferSurface());
    image_.Release();
    EXPECT_EQ(image_.m_pTexture[0], nullptr);
    EXPECT_EQ(image_.m_pSurface[1], nullptr);
}

TEST_F(AfterimageTest, TheCapturedPictureComesBackOntoTheScreen) {
    Start();
    ASSERT_TRUE(image_.Create());
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    // The back buffer is white when Reset runs and is cleared to black afterwards. The white
    // pixels found later, at the centre and at the far corner, show that Reset took in that screen
    // and that EndFrame drew it back over the whole 640 by 480 area.
    image_.Reset();
    EXPECT_EQ(image_.m_nCounter, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    image_.BeginFrame();
    image_.EndFrame(0);
    device->EndScene();
    EXPECT_EQ(BackPixel(320, 240), 0xFFFFFFFFu);
    EXPECT_EQ(BackPixel(639, 479), 0xFFFFFFFFu);
}

TEST(GridEffect, TheGridDriftsFallsAndEndsAfterItsTime) {
    GRID_EFFECT grid;
    // A grid size of 0 is refused.
    EXPECT_FALSE(grid.Create(0, 4));
    ASSERT_TRUE(grid.Create(2, 1));  // 2 x 2 points
    EXPECT_EQ(grid.IsActive(), 1);
    grid.m_pAccel[3] = VECTOR(2, 0, 0);
    grid.m_pAngleSpeedA[3] = VECTOR(0.5f, 0, 0);
    grid.m_pAngleSpeedB[3] = VECTOR(0, 0.25f, 0);
    grid.Update();
    grid.Update();
    // Velocities of 2 and then 4 reach x 6 after two updates; the B sprite at the same point
    // reaches only 3.
    EXPECT_FLOAT_EQ(grid.m_pSpritesA[3].m_vPos.x, 6.0f);  // velocities 2 then 4
    EXPECT_FLOAT_EQ(grid.m_pSpritesB[3].m_vPos.x, 3.0f);
    EXPECT_FLOAT_EQ(grid.m_pSpritesA[0].m_vPos.y, 0.03f);
    // The angles grow by their speeds each update: 0.5 times 2 gives 1, and 0.25 times 2 gives
    // 0.5.
    EXPECT_FLOAT_EQ(grid.m_pSpritesA[3].m_vAngle.x, 1.0f);
    EXPECT_FLOAT_EQ(grid.m_pSpritesB[3].m_vAngle.y, 0.5f);
    int updates = 2;
    while (grid.IsActive() && updates < 1000) {
        grid.Update();
        ++updates;
    }
    // The grid stays active for 350 or 351 updates in all, then frees its arrays to null.
    EXPECT_GE(updates, 350);
    EXPECT_LE(updates, 351);
    EXPECT_EQ(grid.m_pSpritesA, nullptr);
    EXPECT_EQ(grid.m_pAngleSpeedB, nullptr);
    grid.Update();  // inactive: nothing
    EXPECT_EQ(grid.IsActive(), 0);
}

}  // namespace
}  // namespace anim_test
