// A windowed device drawing into a small lockable render target, for tests that read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/d3d8/d3d8.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"

namespace d3d8_test {

// Passes every message to the default window procedure.
inline LRESULT FixtureProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Gives the bits of a float as a DWORD, the form in which SetRenderState takes float-valued
// states. memcpy copies the bits without a cast between types.
inline DWORD F(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// The members follow the order the FVF sets: screen position with rhw, diffuse colour, then one u,
// v pair.
struct TlVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kTlFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LitVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL
    float x, y, z, nx, ny, nz;
};

// Takes the 8-bit channel at a shift: 0 for blue, 8 green, 16 red and 24 alpha.
inline int Channel(D3DCOLOR c, int shift) { return static_cast<int>((c >> shift) & 255); }

// Colours equal within a tolerance per channel.
inline ::testing::AssertionResult Near(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 2) {
    // All four channels, alpha included, are compared. With tolerance 2, 0xFF828080 is near
    // 0xFF808080 but 0xFF838080 is not.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    return ::testing::AssertionSuccess();
}

// A hidden window with a windowed HAL device on it, drawing into a lockable width x height
// A8R8G8B8 render target with its own depth surface.
inline void CreateTestDevice(const char* className, UINT width, UINT height, HWND* window, IDirect3D8** d3d,
                             IDirect3DDevice8** device, IDirect3DSurface8** target, IDirect3DSurface8** depth) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FixtureProc;
    wc.lpszClassName = className;
    RegisterClassExA(&wc);
    *window = CreateWindowExA(0, className, className, WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(*window, nullptr);
    *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(*d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    // The back buffer is 640 x 480 in R5G6B5, but tests draw into the A8R8G8B8 target set below
    // and read it at 4 bytes a pixel.
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = *window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // An ASSERT returns only from this helper, so callers must check HasFatalFailure, as SetUp
    // does.
    ASSERT_EQ((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, *window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device),
              D3D_OK);
    // The lockable flag lets Pixel lock the target for reading.
    ASSERT_EQ((*device)->CreateRenderTarget(width, height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, target),
              D3D_OK);
    ASSERT_EQ((*device)->CreateDepthStencilSurface(width, height, D3DFMT_D16, D3DMULTISAMPLE_NONE, depth), D3D_OK);
    // Replaces the device's own target and depth surface, so every draw lands in the width x
    // height surfaces.
    ASSERT_EQ((*device)->SetRenderTarget(*target, *depth), D3D_OK);
}

// Releases surfaces, then device, then the Direct3D object, each only if set, and nulls the
// pointers, so a repeated call skips them.
inline void ReleaseTestDevice(const char* className, HWND* window, IDirect3D8** d3d, IDirect3DDevice8** device,
                              IDirect3DSurface8** target, IDirect3DSurface8** depth) {
    if (*target) (*target)->Release();
    if (*depth) (*depth)->Release();
    if (*device) (*device)->Release();
    if (*d3d) (*d3d)->Release();
    if (*window) DestroyWindow(*window);
    *target = *depth = nullptr;
    *device = nullptr;
    *d3d = nullptr;
    *window = nullptr;
    UnregisterClassA(className, nullptr);
}

class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 32;

    void SetUp() override {
        CreateTestDevice("D3D8Test", kSize, kSize, &window_, &d3d_, &device_, &target_, &depth_);
        // When device creation failed fatally, setup stops here and gtest does not run the test
        // body.
        if (HasFatalFailure()) return;
        // The target is cleared to 0, black with alpha 0, and depth to 1.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // Plain vertex colour, no culling or lighting unless a test asks.
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // An unbound texture reads white: modulated alpha keeps the vertex alpha.
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }

    void TearDown() override {
        ReleaseTestDevice("D3D8Test", &window_, &d3d_, &device_, &target_, &depth_);
        // Resets the test controls after every test, so hooks set by one test do not reach the
        // next.
        d3d8test::ResetControls();
        testctl::Reset();
    }

    // Reads 4 bytes at row pitch, so the surface must be 32-bit. A failed lock returns 0xDEADBEEF
    // instead of a colour.
    D3DCOLOR Pixel(int x, int y, IDirect3DSurface8* surface = nullptr) {
        if (!surface) surface = target_;
        D3DLOCKED_RECT lr{};
        if (FAILED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        D3DCOLOR c;
        std::memcpy(&c, static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        surface->UnlockRect();
        return c;
    }

    // A screen-space rectangle as two clockwise triangles.
    void DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f, float u0 = 0,
                  float v0 = 0, float u1 = 1, float v1 = 1) {
        // In strip order top-left, top-right, bottom-left, bottom-right, with rhw 1, so positions
        // are screen pixels.
        TlVertex v[4] = {{x0, y0, z, 1, colour, u0, v0},
                         {x1, y0, z, 1, colour, u1, v0},
                         {x0, y1, z, 1, colour, u0, v1},
                         {x1, y1, z, 1, colour, u1, v1}};
        device_->SetVertexShader(kTlFvf);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TlVertex)), D3D_OK);
    }

    // A managed texture filled texel by texel in A8R8G8B8.
    IDirect3DTexture8* MakeTexture(UINT w, UINT h, D3DCOLOR (*texel)(UINT x, UINT y),
                                   D3DFORMAT format = D3DFMT_A8R8G8B8) {
        // The caller owns the returned texture and must release it. Each texel is written as 4
        // bytes at row pitch.
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                D3DCOLOR c = texel(x, y);
                std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
            }
        t->UnlockRect(0);
        return t;
    }

    // Null until SetUp, and set back to null by TearDown through ReleaseTestDevice.
    HWND window_ = nullptr;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DSurface8* target_ = nullptr;
    IDirect3DSurface8* depth_ = nullptr;
};

}  // namespace d3d8_test
