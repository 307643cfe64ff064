// The graphics device made by CreateGraphicsDevice on a hidden window, with the log open in a
// scratch folder so tests can read what start-up wrote.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/log.h"
#include "graphics/device.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"
#include "tests/test_support.h"

namespace graphics_test {

// One pixel of the 640x480 RGB565 back buffer as stored; 0xFFFF when it cannot be read.
inline unsigned BackBufferPixel565(int x, int y) {
    D3DLOCKED_RECT lr{};
    if (FAILED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0xFFFFu;
    const unsigned p = static_cast<const WORD*>(lr.pBits)[y * (lr.Pitch / 2) + x];
    GetBackBufferSurface()->UnlockRect();
    return p;
}

inline LRESULT FixtureProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<test_support::ScopedTempDir>();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FixtureProc;
        wc.lpszClassName = "GraphicsTest";
        RegisterClassExA(&wc);
        window_ = CreateWindowExA(0, "GraphicsTest", "graphics", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        LogOpen();
    }

    void TearDown() override {
        if (GetGraphicsDevice()) ReleaseGraphicsDevice();
        LogClose();
        DestroyWindow(window_);
        UnregisterClassA("GraphicsTest", nullptr);
        d3d8test::ResetControls();
        testctl::Reset();
        dir_.reset();
    }

    // Starts the device; a test that wants start-up to fail sets its controls first.
    void Start() { ASSERT_EQ(CreateGraphicsDevice(window_), 1); }

    std::string Log() {
        LogClose();
        std::string text = test_support::ReadFile(dir_->path() / "profile.txt");
        return text;
    }

    DWORD RenderState(D3DRENDERSTATETYPE state) {
        DWORD value = 0xDEADBEEF;
        GetGraphicsDevice()->GetRenderState(state, &value);
        return value;
    }

    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
        DWORD value = 0xDEADBEEF;
        GetGraphicsDevice()->GetTextureStageState(stage, type, &value);
        return value;
    }

    std::unique_ptr<test_support::ScopedTempDir> dir_;
    HWND window_ = nullptr;
};

}  // namespace graphics_test
