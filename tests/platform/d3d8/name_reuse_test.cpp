// GL names of released surfaces and textures handed out again for new ones. Many drivers do this
// by default; Mesa does it when its driconf option force_gl_names_reuse is set, which the
// name-reuse run of this suite does (see CMakeLists.txt).
#include "tests/platform/d3d8/device_fixture.h"

namespace d3d8_test {
namespace {

class NameReuseTest : public DeviceTest {
protected:
    IDirect3DSurface8* MakeTarget() {
        IDirect3DSurface8* s = nullptr;
        EXPECT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &s), D3D_OK);
        return s;
    }
    IDirect3DSurface8* MakeDepth() {
        IDirect3DSurface8* s = nullptr;
        EXPECT_EQ(device_->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D16, D3DMULTISAMPLE_NONE, &s), D3D_OK);
        return s;
    }
};

TEST_F(NameReuseTest, AClearReachesSurfacesMadeAfterTheAttachedOnesWereReleased) {
    const struct {
        bool newTarget, newDepth;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "new target " << c.newTarget << ", new depth " << c.newDepth);
        // The first pair is attached by a clear, then released while still attached.
        IDirect3DSurface8* oldTarget = c.newTarget ? MakeTarget() : nullptr;
        IDirect3DSurface8* oldDepth = c.newDepth ? MakeDepth() : nullptr;
        ASSERT_EQ(device_->SetRenderTarget(oldTarget ? oldTarget : target_, oldDepth ? oldDepth : depth_), D3D_OK);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 0.0f, 0);
        IDirect3DSurface8* newTarget = c.newTarget ? MakeTarget() : nullptr;
        IDirect3DSurface8* newDepth = c.newDepth ? MakeDepth() : nullptr;
        IDirect3DSurface8* target = newTarget ? newTarget : target_;
        ASSERT_EQ(device_->SetRenderTarget(target, newDepth ? newDepth : depth_), D3D_OK);
        if (oldTarget) oldTarget->Release();
        if (oldDepth) oldDepth->Release();

        // Both planes of the new pair are cleared: the colour shows, and a draw in front of the
        // cleared depth passes its test.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0), D3D_OK);
        DrawRect(0, 0, kSize / 2, kSize, 0xFFFF0000, 0.5f);
        EXPECT_EQ(Pixel(kSize - 4, 4, target), 0xFF00FF00u);
        EXPECT_EQ(Pixel(4, 4, target), 0xFFFF0000u);

        ASSERT_EQ(device_->SetRenderTarget(target_, depth_), D3D_OK);
        if (newTarget) newTarget->Release();
        if (newDepth) newDepth->Release();
    }
}

}  // namespace
}  // namespace d3d8_test
