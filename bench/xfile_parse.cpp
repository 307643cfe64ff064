// Parsing speed of the .x reader on a mesh of a few MB, in text and in binary form.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/xfile/templates.h"
#include "platform/xfile/xfile.h"

namespace {

constexpr int kVertices = 60000;

// Builds the mesh as text: the header, one Mesh named big, the vertex count, then one x;y;z line
// per vertex, and a face list after it.
std::string TextMesh() {
    std::string s = "xof 0302txt 0032\nMesh big {\n" + std::to_string(kVertices) + ";\n";
    for (int i = 0; i < kVertices; ++i) {
        s += std::to_string(i * 0.5f) + ";" + std::to_string(i * 0.25f) + ";" + std::to_string(-i * 0.125f);
        // Records are separated by ";," and the last one ends the list with ";;", as the face loop
        // does too.
        s += i + 1 < kVertices ? ";,\n" : ";;\n";
    }
    // 60000 / 3 = 20000 triangles, face f using vertices 3f, 3f+1 and 3f+2, so each vertex is used
    // once.
    int faces = kVertices / 3;
    s += std::to_string(faces) + ";\n";
    for (int f = 0; f < faces; ++f) {
        s += "3;" + std::to_string(3 * f) + "," + std::to_string(3 * f + 1) + "," + std::to_string(3 * f + 2);
        s += f + 1 < faces ? ";,\n" : ";;\n";
    }
    return s + "}\n";
}

// The same mesh in the binary form.
std::string BinaryMesh() {
    bench_support::BinaryX x;
    x.Name("Mesh");
    x.Name("big");
    x.Open();
    x.Ints({kVertices});
    std::vector<float> positions;
    for (int i = 0; i < kVertices; ++i) positions.insert(positions.end(), {i * 0.5f, i * 0.25f, -i * 0.125f});
    x.Floats(positions);
    const std::uint32_t faces = kVertices / 3;
    std::vector<std::uint32_t> list = {faces};
    // Each face is written as its corner count 3 and then its three indices, after the single face
    // count.
    for (std::uint32_t f = 0; f < faces; ++f) list.insert(list.end(), {3, 3 * f, 3 * f + 1, 3 * f + 2});
    x.Ints(list);
    x.Close();
    return x.bytes;
}

// Templates are registered once before the timed loop; each iteration only opens an enumerator
// over the in-memory bytes and releases it.
void Parse(benchmark::State& state, const std::string& bytes) {
    LPDIRECTXFILE file = nullptr;
    if (FAILED(DirectXFileCreate(&file)) ||
        FAILED(file->RegisterTemplates(const_cast<char*>(XFILE_TEMPLATES), XFILE_TEMPLATES_SIZE))) {
        state.SkipWithError("no reader");
        return;
    }
    for (auto _ : state) {
        DXFILELOADMEMORY memory{const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size())};
        LPDIRECTXFILEENUMOBJECT e = nullptr;
        if (FAILED(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &e))) {
            state.SkipWithError("parse failed");
            // Stops at the first failure, leaving the run marked with the error.
            break;
        }
        e->Release();
    }
    // Bytes per run times runs, so the report shows throughput as well as time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    file->Release();
}

// The mesh is built before Parse, outside the timed loop.
void BM_ParseText(benchmark::State& state) { Parse(state, TextMesh()); }
void BM_ParseBinary(benchmark::State& state) { Parse(state, BinaryMesh()); }

}  // namespace

BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
