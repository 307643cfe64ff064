// Loading a large binary .x mesh (a 320 x 320 vertex grid with normals and texture coordinates,
// about 6.5 MB) with D3DXLoadMeshFromX, alternated with the reader's parse of the same file alone.
// "ratio" is load / parse, measured side by side so that a busy machine slows both alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/d3dx8/mesh.h"
#include "platform/win32/win32.h"
#include "platform/xfile/templates.h"
#include "platform/xfile/xfile.h"

namespace {

// 320 vertices a side: 102,400 vertices and 2 * 319 * 319 = 203,522 triangles.
constexpr std::uint32_t kSide = 320;

bench_support::Device& D() { return bench_support::SharedDevice(64, 64); }

// A grid with normals and texture coordinates, in the binary form.
std::string GridMesh() {
    // Heights follow (x * 7 + y * 13) % 17 * 0.1, between 0.0 and 1.6; for x = 1, y = 1 that is 20
    // % 17 = 3, so 0.3.
    const std::uint32_t n = kSide * kSide;
    std::vector<float> positions, normals, uvs;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            positions.insert(positions.end(), {x * 1.0f, ((x * 7 + y * 13) % 17) * 0.1f, y * 1.0f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {x / float(kSide), y / float(kSide)});
        }
    // The list begins with the face count, and then each face is written as its 3 followed by its
    // indices: two triangles a grid square, so x = 0, y = 0 gives (0, 320, 1) and (1, 320, 321).
    std::vector<std::uint32_t> faces = {2 * (kSide - 1) * (kSide - 1)};
    for (std::uint32_t y = 0; y + 1 < kSide; ++y)
        for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
            const std::uint32_t v = y * kSide + x;
            faces.insert(faces.end(), {3, v, v + kSide, v + 1, 3, v + 1, v + kSide, v + kSide + 1});
        }
    // The Mesh object named "grid" holds the vertex count, positions and faces, and then its
    // MeshNormals and MeshTextureCoords children; each Open is matched by a Close, and the last
    // Close ends the Mesh. The normals reuse the mesh's face list.
    bench_support::BinaryX x;
    x.Name("Mesh");
    x.Name("grid");
    x.Open();
    x.Ints({n});
    x.Floats(positions);
    x.Ints(faces);
    x.Name("MeshNormals");
    x.Open();
    x.Ints({n});
    x.Floats(normals);
    x.Ints(faces);
    x.Close();
    x.Name("MeshTextureCoords");
    x.Open();
    x.Ints({n});
    x.Floats(uvs);
    x.Close();
    x.Close();
    return x.bytes;
}

// Written once on first use; the process id in the name keeps two runs at the same time from
// sharing one file. Every benchmark reads it, and main removes it.
const std::string& GridFile() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / ("varneld-bench-grid-" + std::to_string(getpid()) + ".x");
        std::ofstream(p, std::ios::binary) << GridMesh();
        return p.string();
    }();
    return path;
}

// Only opens the file's object enumerator and releases it, with no object read from it, so the
// figure is the reader's parse alone. A failed step turns ok false, and the && skips the steps
// after it.
bool ParseOnce(const std::string& path) {
    LPDIRECTXFILE file = nullptr;
    if (FAILED(DirectXFileCreate(&file))) return false;
    bool ok = SUCCEEDED(file->RegisterTemplates(const_cast<char*>(XFILE_TEMPLATES), XFILE_TEMPLATES_SIZE));
    LPDIRECTXFILEENUMOBJECT e = nullptr;
    ok = ok && SUCCEEDED(file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &e));
    // Both objects are released on the failure paths as well.
    if (e) e->Release();
    file->Release();
    return ok;
}

bool LoadOnce(IDirect3DDevice8* device, const std::string& path) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    // 32-bit indices are needed because 102,400 vertices are more than 16-bit indices can address.
    if (FAILED(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_MANAGED | D3DXMESH_32BIT, device, &adjacency, nullptr, nullptr,
                                 &mesh)))
        return false;
    mesh->Release();
    adjacency->Release();
    return true;
}

void BM_LoadAgainstParse(benchmark::State& state) {
    IDirect3DDevice8* device = D().device;
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    const std::string& path = GridFile();
    if (!LoadOnce(device, path) || !ParseOnce(path)) {  // warms the file cache and the allocator
        state.SkipWithError("load failed");
        return;
    }
    bench_support::TimeInTurns(
        state, "load_ms", [&] { return LoadOnce(device, path); }, "parse_ms", [&] { return ParseOnce(path); });
}

// Each side alone, for reference: the allocator's state after one side changes the other's cost.
void BM_ParseOnly(benchmark::State& state) {
    const std::string& path = GridFile();
    for (auto _ : state)
        if (!ParseOnce(path)) state.SkipWithError("parse failed");
}

void BM_LoadOnly(benchmark::State& state) {
    IDirect3DDevice8* device = D().device;
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    const std::string& path = GridFile();
    for (auto _ : state)
        if (!LoadOnce(device, path)) state.SkipWithError("load failed");
}

// Fixed iteration counts, so that all three cases run the same number of loads or parses.
BENCHMARK(BM_LoadAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    bench_support::RunLoadBenchmarks(argc, argv, D);
    std::error_code ignored;
    // The error code keeps a failed removal from throwing.
    std::filesystem::remove(GridFile(), ignored);
    return 0;
}
