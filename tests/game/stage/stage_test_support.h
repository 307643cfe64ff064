// What the stage tests share: a scratch folder with the log open, a device on a hidden window,
// recorded message boxes, and the lists the script fills emptied afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/log.h"
#include "effects/lake.h"
#include "game/cell_set.h"
#include "game/field.h"
#include "game/field_object.h"
#include "game/stage_script.h"
#include "graphics/device.h"
#include "platform/d3d8/d3d8.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"
#include "tests/test_support.h"

namespace stage_test {

inline LRESULT FixtureProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A mesh of one triangle, enough for a cell or a water surface.
inline const char kTriangleMesh[] =
    "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;, 0;0;1;, 1;0;0;;\n 1;\n 3;0,1,2;;\n}\n";

class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<test_support::ScopedTempDir>();
        testctl::ScriptMessageBoxes(true);
        LogOpen();
    }

    void TearDown() override {
        g_fieldObjects.FreeAll();
        g_bumpWaves.FreeAll();
        for (int i = 0; i < CELL_SLOTS; ++i) {
            g_wallCells[i].Release();
            g_heightCells[i].Release();
        }
        ClearScriptFlags();
        if (GetGraphicsDevice()) ReleaseGraphicsDevice();
        LogClose();
        if (window_) {
            DestroyWindow(window_);
            UnregisterClassA("StageTest", nullptr);
        }
        d3d8test::ResetControls();
        testctl::Reset();
        dir_.reset();
    }

    void StartDevice() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FixtureProc;
        wc.lpszClassName = "StageTest";
        RegisterClassExA(&wc);
        window_ = CreateWindowExA(0, "StageTest", "stage", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(CreateGraphicsDevice(window_), 1);
    }

    std::string Log() {
        LogClose();
        std::string text = test_support::ReadFile(dir_->path() / "profile.txt");
        // Reopening starts a fresh file: keep what was there.
        log_ += text;
        LogOpen();
        return log_;
    }
    bool Logged(const std::string& what) { return Log().find(what) != std::string::npos; }

    void Write(const std::string& name, const std::string& bytes) { test_support::WriteFile(dir_->path() / name, bytes); }

    std::unique_ptr<test_support::ScopedTempDir> dir_;
    HWND window_ = nullptr;
    std::string log_;
};

// The script's text put in place as Run reads a file, without running it.
inline void LoadText(STAGE_SCRIPT* script, const std::string& text) {
    script->m_nLength = static_cast<int>(text.size()) + 128;
    std::memset(script->m_szText, 0, static_cast<size_t>(script->m_nLength) + 64);
    std::memcpy(script->m_szText, text.data(), text.size());
    script->m_nPos = 0;
    script->m_bTaken = false;
    script->m_nBoxes = 0;
}

}  // namespace stage_test
