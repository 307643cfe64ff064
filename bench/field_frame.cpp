// One field frame on the shipped stage 00 with its enemies up to the stage's limit: thinking,
// moving, the cell and object collisions, effects, and (in the first case) the whole draw.
// Run from anywhere: it works in the laid-out data folder. The player is kept alive so the stage
// never ends while it is measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include "app/app.h"
#include "core/frame_timer.h"
#include "app/system.h"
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

// The enemy limit asked for; 0 keeps the stage's own.
int g_nBenchEnemies = 0;

void KeepPlayerAlive() {
    g_field.m_player.m_part.m_fHealth = 100.0f;
    g_bStageEnd = 0;
    // Enemies knocked down in drawn frames die: with no wait between spawns their number holds.
    if (g_nBenchEnemies > 0) {
        g_stageInit.m_nEnemyLimit = g_nBenchEnemies;
        g_stageInit.m_nSpawnInterval = 0;
    }
}

// Frames until the spawner has filled the limit, then drawn ones that compile the programs and
// upload the textures before the measure.
void WarmUp(bool draw) {
    for (int i = 0; i < 1200 || (g_nEnemyCount < g_nBenchEnemies && i < 20000); ++i) {
        KeepPlayerAlive();
        g_frameTimer.m_bFrameDone = false;
        UpdateScene();
    }
    for (int i = 0; draw && i < 120; ++i) {
        KeepPlayerAlive();
        g_frameTimer.m_bFrameDone = true;
        UpdateScene();
        GetGraphicsDevice()->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

void Frames(benchmark::State& state, bool draw) {
    if (!Start()) {
        state.SkipWithError("no device or data set");
        return;
    }
    g_nBenchEnemies = static_cast<int>(state.range(0));
    WarmUp(draw);
    for (auto _ : state) {
        KeepPlayerAlive();
        g_frameTimer.m_bFrameDone = draw;
        UpdateScene();
        if (draw) GetGraphicsDevice()->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["enemies"] = g_nEnemyCount;
}

void BM_FieldFrameDrawn(benchmark::State& state) { Frames(state, true); }
void BM_FieldFrameUpdateOnly(benchmark::State& state) { Frames(state, false); }

// The argument is the enemy limit (0: the stage's own).
BENCHMARK(BM_FieldFrameDrawn)->Arg(0)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldFrameUpdateOnly)->Arg(0)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
