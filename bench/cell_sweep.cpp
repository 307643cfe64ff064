// The collision sweeps of one frame's bodies on the shipped stage 00: a floor probe and a wall
// probe against each of the four cells from random places on the stage, as the cell set sweeps
// them; and the read of a collision file of many stage-wide triangles, and sweeps over it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/cell.h"

namespace {

struct Probe {
    VECTOR top, bottom, wallStart, wallEnd;
};

void BM_StageSweeps(benchmark::State& state) {
    static CELL floors[4], walls[4];
    const char* names[4] = {"st00a", "st00b", "st00c", "st00d"};
    const float offsets[4][2] = {{-400, -400}, {400, -400}, {-400, 400}, {400, 400}};
    for (int c = 0; c < 4; ++c) {
        const std::string base = std::string(VARNELD_GAME_DIR) + "/x/stage/" + names[c];
        if (!floors[c].m_collision.ReadDec((base + "_h.dec").c_str()) ||
            !walls[c].m_collision.ReadDec((base + "_w.dec").c_str())) {
            state.SkipWithError("no data set");
            return;
        }
        floors[c].m_collision.m_vOffset = walls[c].m_collision.m_vOffset = VECTOR(offsets[c][0], 0, offsets[c][1]);
    }
    std::mt19937 random(5u);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    std::vector<Probe> probes(1024);
    for (Probe& p : probes) {
        const VECTOR at(uniform(-10000, 10000), uniform(0, 300), uniform(-10000, 10000));
        const float heading = uniform(0, 6.2831853f), radius = 100.0f;
        p.top = at + VECTOR(0, 128, 0);
        p.bottom = at - VECTOR(0, 16, 0);
        p.wallStart = at + VECTOR(0, 160, 0);
        p.wallEnd = p.wallStart + VECTOR(-radius * std::sin(heading), 0, -radius * std::cos(heading));
    }
    size_t next = 0;
    int hits = 0;
    for (auto _ : state) {
        const Probe& p = probes[next++ % probes.size()];
        VECTOR point, normal;
        for (int c = 0; c < 4; ++c) {
            floors[c].ClearHitFlags();
            if (floors[c].SweepGround(p.top, p.bottom, &point, &normal)) {
                ++hits;
                break;
            }
        }
        for (int c = 0; c < 4; ++c) hits += walls[c].SweepWall(p.wallStart, p.wallEnd, &point, &normal);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_StageSweeps);

// A file of copies of one triangle that spans the stage; false when it cannot be written.
bool WriteWideDec(const std::string& path, int triangles) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const std::int32_t counts[2] = {triangles, 3};
    const float offset[4] = {0, 0, 0, 0};
    const float vertices[3][8] = {{-40, 0, -40, 0, 1, 0, 0, 0}, {0, 0, 40, 0, 1, 0, 0, 0}, {40, 0, -40, 0, 1, 0, 0, 0}};
    const std::uint16_t triple[3] = {0, 1, 2};
    const std::int32_t flag = 0;
    std::fwrite(counts, sizeof counts, 1, file);
    std::fwrite(offset, sizeof offset, 1, file);
    std::fwrite(vertices, sizeof vertices, 1, file);
    for (int t = 0; t < triangles; ++t) std::fwrite(triple, sizeof triple, 1, file);
    for (int t = 0; t < triangles; ++t) std::fwrite(&flag, sizeof flag, 1, file);
    return std::fclose(file) == 0;
}

std::string ScratchPath(const char* name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name;
}

void BM_ReadWideDec(benchmark::State& state) {
    const std::string path = ScratchPath("bench_wide.dec");
    if (!WriteWideDec(path, int(state.range(0)))) {
        state.SkipWithError("no scratch file");
        return;
    }
    static COLLISION_MESH mesh;
    for (auto _ : state) {
        if (!mesh.ReadDec(path.c_str())) state.SkipWithError("not read");
        mesh.Release();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadWideDec)->Arg(20000)->Arg(140000)->Unit(benchmark::kMillisecond);

// Floor and wall probes from random places over the wide file's triangles, all of whose first
// corners lie in one corner of the stage, far from nearly every probe.
void BM_WideSweeps(benchmark::State& state) {
    const std::string path = ScratchPath("bench_wide_sweeps.dec");
    static CELL cell;
    const bool read = WriteWideDec(path, int(state.range(0))) && cell.m_collision.ReadDec(path.c_str());
    std::remove(path.c_str());
    if (!read) {
        state.SkipWithError("not read");
        return;
    }
    std::mt19937 random(9u);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    std::vector<Probe> probes(1024);
    for (Probe& p : probes) {
        const VECTOR at(uniform(-90000, 90000), uniform(-300, 300), uniform(-90000, 90000));
        const float heading = uniform(0, 6.2831853f);
        p.top = at + VECTOR(0, 128, 0);
        p.bottom = at - VECTOR(0, 16, 0);
        p.wallStart = at + VECTOR(0, 160, 0);
        p.wallEnd = p.wallStart + VECTOR(-100.0f * std::sin(heading), 0, -100.0f * std::cos(heading));
    }
    size_t next = 0;
    VECTOR point, normal;
    // The first sweep places the triangles at the cell's offset, once for all that follow.
    int hits = cell.SweepGround(probes[0].top, probes[0].bottom, &point, &normal);
    for (auto _ : state) {
        const Probe& p = probes[next++ % probes.size()];
        hits += cell.SweepGround(p.top, p.bottom, &point, &normal);
        hits += cell.SweepWall(p.wallStart, p.wallEnd, &point, &normal);
    }
    benchmark::DoNotOptimize(hits);
    cell.m_collision.Release();
}
BENCHMARK(BM_WideSweeps)->Arg(20000)->Arg(140000);

}  // namespace

BENCHMARK_MAIN();
