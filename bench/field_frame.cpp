// Field frames on the shipped stages with a given number of enemies:
//   BM_FieldFrame  whole frames as the game runs them (DoFrame: the keys, the update, the draw and
//                  the present), on stage 00 with 8, 32 and 128 enemies and on each stage with its
//                  own enemy limit: the figure for what a frame costs.
//   BM_FieldUpdate the update alone (thinking, moving, the cell and object collisions, effects),
//                  undrawn: the draw poses the weapon bones the attack tests read, so here no blow
//                  lands and the hits' work is left out.
//   BM_FieldDraw   the field's draw and the present, over and over, of a scene that does not move.
// Each starts from the same scene in every process, whatever ran before it: the field is built
// afresh on the virtual clock from a fixed reading, with the random counter, the C generator, the
// hero and the field's statics put back as at load and the keys and mouse scripted up. The spawner
// fills it undrawn, a fixed number of frames warms it up (the first drawn ones compile the shaders)
// and a fixed number is timed. The clock moves on 17 ms a frame, as the frame timer paces the game.
// The player is kept alive so the stage never ends while it is measured. Run from anywhere: it
// works in the laid-out data folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/system.h"
#include "core/frame_timer.h"
#include "core/random.h"
#include "effects/anim_effect.h"
#include "effects/effect_particle.h"
#include "effects/particle.h"
#include "game/chara_list.h"
#include "game/chara_state.h"
#include "game/field.h"
#include "game/scene.h"
#include "game/stage_init.h"
#include "game/transition.h"
#include "graphics/camera.h"
#include "graphics/device.h"
#include "platform/testing/testing.h"
#include "platform/win32/crt.h"
#include "platform/win32/win32.h"

namespace {

constexpr std::uint32_t START_MS = 1000;
constexpr std::uint32_t FRAME_MS = 17;
constexpr int STAGES = 3;
// Frames for the newcomers to land and start moving once the field is full.
constexpr int SETTLE_FRAMES = 300;
// Whole frames before timing: the shaders of everything on the field are compiled by then.
constexpr int WARM_FRAMES = 60;
constexpr int TIMED_FRAMES = 120;
constexpr int TIMED_UPDATES = 600;
constexpr int TIMED_DRAWS = 30;

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

bool g_bReady = false;

bool Start() {
    if (g_bReady) return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(VARNELD_GAME_DIR) != 0) return false;
    // Nothing on the desktop steers the scene.
    testctl::ScriptKeys(true);
    testctl::ScriptMouse(true);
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

// One game frame as the message loop runs it when a frame is due.
void WholeFrame() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    KeepPlayerAlive();
    testctl::AdvanceClock(FRAME_MS);
    DoFrame();
}

void UndrawnFrame() {
    KeepPlayerAlive();
    testctl::AdvanceClock(FRAME_MS);
    g_frameTimer.m_bFrameDone = false;
    UpdateScene();
}

void DrawOnly() {
    KeepPlayerAlive();
    g_field.Draw();
    GetGraphicsDevice()->Present(nullptr, nullptr, nullptr, nullptr);
}

// What the last field and the frames before it left behind, back to where the game starts: the
// hero and the states' statics outlive a field, so a new one would start from how the last ended.
void ResetScene() {
    DeleteScene(g_nScene);
    // Deleted, his part holds nothing of its own: as at load, before his first Create.
    g_field.m_player.m_part = CHARA_PART{};
    g_particles.FreeAll();
    g_effects.FreeAll();
    g_animEffects.FreeAll();
    testctl::UseVirtualClock(START_MS);
    ResetRandom();
    win32_srand(1);
    ResetFrameTimer();
    g_transition = SCREEN_TRANSITION{};
    ResetFieldStatics();
    g_bJumpLatch = 0;
    g_bAttackLatch = 0;
    g_fMoveSin = g_fMoveCos = g_fMoveHeading = 0.0f;
    g_fCameraSpin = 0.0f;
    g_nCameraSpinFrames = 0;
    g_vSpinRise = VECTOR();
    g_fSpinRadius = g_fSpinSwing = 0.0f;
    g_camera = MODEL_OBJECT();
}

// Stage "init%02d.txt" built afresh and filled to count by the spawner, which then keeps it full;
// warm whole frames follow.
bool StartStage(int stage, int count, int warmFrames) {
    if (!Start()) return false;
    ResetScene();
    char name[32];
    std::snprintf(name, sizeof name, "init%02d.txt", stage);
    if (!LoadStageInit(&g_stageInit, name)) return false;
    g_stageInit.m_nEnemyLimit = count;
    g_stageInit.m_nSpawnInterval = 0;
    SetScene(SCENE_FIELD);
    for (int i = 0; i < 20000 && g_nEnemyCount < count; ++i) UndrawnFrame();
    for (int i = 0; i < SETTLE_FRAMES; ++i) UndrawnFrame();
    for (int i = 0; i < warmFrames; ++i) WholeFrame();
    return g_nScene == SCENE_FIELD;
}

void BM_FieldFrame(benchmark::State& state) {
    if (!StartStage(int(state.range(0)), int(state.range(1)), WARM_FRAMES)) {
        state.SkipWithError("no device or data set");
        return;
    }
    // Blows land in whole frames, so the field runs below its limit at times: the mean is shown.
    double enemies = 0;
    for (auto _ : state) {
        WholeFrame();
        enemies += g_nEnemyCount;
    }
    state.counters["enemies"] = benchmark::Counter(enemies, benchmark::Counter::kAvgIterations);
}

void BM_FieldUpdate(benchmark::State& state) {
    if (!StartStage(0, int(state.range(0)), 0)) {
        state.SkipWithError("no device or data set");
        return;
    }
    for (auto _ : state) UndrawnFrame();
    state.counters["enemies"] = g_nEnemyCount;
}

void BM_FieldDraw(benchmark::State& state) {
    if (!StartStage(0, int(state.range(0)), 0)) {
        state.SkipWithError("no device or data set");
        return;
    }
    for (int i = 0; i < WARM_FRAMES; ++i) DrawOnly();
    for (auto _ : state) DrawOnly();
    state.counters["enemies"] = g_nEnemyCount;
}

BENCHMARK(BM_FieldUpdate)->Arg(8)->Arg(32)->Arg(128)->Iterations(TIMED_UPDATES)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldDraw)->Arg(8)->Arg(32)->Arg(128)->Iterations(TIMED_DRAWS)->Unit(benchmark::kMillisecond);

// Stage 00 with 8, 32 and 128 enemies, then every stage with the limit its record gives.
void RegisterFieldFrames() {
    benchmark::internal::Benchmark* frames = benchmark::RegisterBenchmark("BM_FieldFrame", BM_FieldFrame);
    frames->ArgNames({"stage", "enemies"})->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);
    for (int count : {8, 32, 128}) frames->Args({0, count});
    if (chdir(VARNELD_GAME_DIR) != 0) return;
    for (int stage = 0; stage < STAGES; ++stage) {
        char name[32];
        std::snprintf(name, sizeof name, "init%02d.txt", stage);
        STAGE_INIT init{};
        if (LoadStageInit(&init, name)) frames->Args({stage, init.m_nEnemyLimit});
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterFieldFrames();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
