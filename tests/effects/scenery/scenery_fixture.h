// The graphics fixture with the shipped data set at hand and the scenery lists emptied.
#pragma once

#include <cstring>
#include <filesystem>
#include <vector>

#include "effects/lake.h"
#include "tests/graphics/graphics_fixture.h"

namespace scenery_test {

class SceneryTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        LAKE::s_fTime = 0.0f;
    }
    void TearDown() override {
        g_bumpWaves.FreeAll();
        g_lakes[0].Release();
        std::filesystem::current_path(dir_->path());
        GraphicsTest::TearDown();
    }

    // Works from the built data folder; false (the test skips) when it is not built.
    bool EnterGameDir() {
        const std::filesystem::path game(VARNELD_GAME_DIR);
        if (!std::filesystem::exists(game / "x" / "sky.x")) return false;
        std::filesystem::current_path(game);
        return true;
    }

    std::vector<WORD> Screen() {
        std::vector<WORD> pixels(640 * 480, 0);
        D3DLOCKED_RECT lr{};
        IDirect3DSurface8* surface = GetBackBufferSurface();
        if (!surface || FAILED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return pixels;
        for (int y = 0; y < 480; ++y)
            std::memcpy(&pixels[y * 640], static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 640 * 2);
        surface->UnlockRect();
        return pixels;
    }

    float StageFloat(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
        DWORD bits = StageState(stage, type);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    float RenderFloat(D3DRENDERSTATETYPE state) {
        DWORD bits = RenderState(state);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};

}  // namespace scenery_test
