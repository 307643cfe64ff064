// One field frame on the shipped stage 00 with a given number of enemies, its update (thinking,
// moving, the cell and object collisions, effects) and its draw (the field's draw and the
// present) measured apart. Run from anywhere: it works in the laid-out data folder. The player is
// kept alive so the stage never ends while it is measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include "app/app.h"
#include "app/system.h"
#include "core/frame_timer.h"
#include "game/chara_list.h"
#include "game/field.h"
#include "game/scene.h"
#include "game/stage_init.h"
#include "graphics/device.h"
#include "platform/win32/win32.h"

namespace {

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

bool g_bReady = false;

bool Start() {
    if (g_bReady) return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(VARNELD_GAME_DIR) != 0) return false;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "FieldBench";
    RegisterClassExA(&wc);
    g_hWnd = CreateWindowExA(0, "FieldBench", "bench", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                             nullptr);
    if (!g_hWnd || !InitSystem()) return false;
    InitGame();
    g_bReady = true;
    return true;
}

void KeepPlayerAlive() {
    g_field.m_player.m_part.m_fHealth = 100.0f;
    g_bStageEnd = 0;
}

void UpdateFrame() {
    KeepPlayerAlive();
    g_frameTimer.m_bFrameDone = false;
    UpdateScene();
}

// The spawner fills the field up to count (a field holding more is emptied first) and then keeps it
// full; a few hundred frames more let the newcomers land and start moving.
bool Populate(int count) {
    if (!Start()) return false;
    if (g_nEnemyCount > count) g_field.m_enemies.FreeAll();
    g_stageInit.m_nEnemyLimit = count;
    g_stageInit.m_nSpawnInterval = 0;
    for (int i = 0; i < 20000 && g_nEnemyCount < count; ++i) UpdateFrame();
    for (int i = 0; i < 300; ++i) UpdateFrame();
    return true;
}

void BM_FieldUpdate(benchmark::State& state) {
    if (!Populate(int(state.range(0)))) {
        state.SkipWithError("no device or data set");
        return;
    }
    for (auto _ : state) UpdateFrame();
    state.counters["enemies"] = g_nEnemyCount;
}

void BM_FieldDraw(benchmark::State& state) {
    if (!Populate(int(state.range(0)))) {
        state.SkipWithError("no device or data set");
        return;
    }
    for (auto _ : state) {
        KeepPlayerAlive();
        g_field.Draw();
        GetGraphicsDevice()->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["enemies"] = g_nEnemyCount;
}

BENCHMARK(BM_FieldUpdate)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldDraw)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
