// Loading a large binary .x mesh (a 320 x 320 vertex grid with normals and texture coordinates,
// about 6.5 MB) with D3DXLoadMeshFromX, alternated with the reader's parse of the same file alone.
// "ratio" is load / parse, measured side by side so that a busy machine slows both alike.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3dx8/mesh.h"
#include "platform/win32/win32.h"
#include "platform/xfile/templates.h"
#include "platform/xfile/xfile.h"

namespace {

// This thread's CPU time: on a machine shared with other work, waits for a core count on neither side.
struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock, duration>;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec));
    }
};

constexpr std::uint32_t kSide = 320;

struct Device {
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

LRESULT BenchProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

Device& D() {
    static Device d = [] {
        Device made;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = BenchProc;
        wc.lpszClassName = "MeshBench";
        RegisterClassExA(&wc);
        made.window = CreateWindowExA(0, "MeshBench", "bench", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                      nullptr);
        made.d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_R5G6B5;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = made.window;
        pp.Windowed = TRUE;
        if (made.d3d)
            made.d3d->CreateDevice(0, D3DDEVTYPE_HAL, made.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                   &made.device);
        return made;
    }();
    return d;
}

// The binary form: name, integer list and float list tokens as the format defines them.
std::string GridMesh() {
    std::string s = "xof 0302bin 0032";
    auto word = [&](std::uint16_t w) { s.append(reinterpret_cast<const char*>(&w), 2); };
    auto dword = [&](std::uint32_t d) { s.append(reinterpret_cast<const char*>(&d), 4); };
    auto name = [&](const std::string& n) {
        word(1);
        dword(static_cast<std::uint32_t>(n.size()));
        s += n;
    };
    auto ints = [&](const std::vector<std::uint32_t>& v) {
        word(6);
        dword(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v) dword(x);
    };
    auto floats = [&](const std::vector<float>& v) {
        word(7);
        dword(static_cast<std::uint32_t>(v.size()));
        s.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
    };
    const std::uint32_t n = kSide * kSide;
    std::vector<float> positions, normals, uvs;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            positions.insert(positions.end(), {x * 1.0f, ((x * 7 + y * 13) % 17) * 0.1f, y * 1.0f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {x / float(kSide), y / float(kSide)});
        }
    std::vector<std::uint32_t> faces = {2 * (kSide - 1) * (kSide - 1)};
    for (std::uint32_t y = 0; y + 1 < kSide; ++y)
        for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
            const std::uint32_t v = y * kSide + x;
            faces.insert(faces.end(), {3, v, v + kSide, v + 1, 3, v + 1, v + kSide, v + kSide + 1});
        }
    name("Mesh");
    name("grid");
    word(10);
    ints({n});
    floats(positions);
    ints(faces);
    name("MeshNormals");
    word(10);
    ints({n});
    floats(normals);
    ints(faces);
    word(11);
    name("MeshTextureCoords");
    word(10);
    ints({n});
    floats(uvs);
    word(11);
    word(11);
    return s;
}

const std::string& GridFile() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / ("varneld-bench-grid-" + std::to_string(getpid()) + ".x");
        std::ofstream(p, std::ios::binary) << GridMesh();
        return p.string();
    }();
    return path;
}

bool ParseOnce(const std::string& path) {
    LPDIRECTXFILE file = nullptr;
    if (FAILED(DirectXFileCreate(&file))) return false;
    bool ok = SUCCEEDED(file->RegisterTemplates(const_cast<char*>(XFILE_TEMPLATES), XFILE_TEMPLATES_SIZE));
    LPDIRECTXFILEENUMOBJECT e = nullptr;
    ok = ok && SUCCEEDED(file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &e));
    if (e) e->Release();
    file->Release();
    return ok;
}

bool LoadOnce(IDirect3DDevice8* device, const std::string& path) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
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
    using Clock = ThreadClock;
    Clock::duration loadTime{}, parseTime{};
    bool loadFirst = true;  // the order alternates, so that neither side always finds memory the other freed
    for (auto _ : state) {
        bool loaded = true, parsed = true;
        for (int side = 0; side < 2; ++side) {
            const bool load = (side == 0) == loadFirst;
            const auto t0 = Clock::now();
            if (load) loaded = LoadOnce(device, path);
            else parsed = ParseOnce(path);
            (load ? loadTime : parseTime) += Clock::now() - t0;
        }
        loadFirst = !loadFirst;
        if (!loaded || !parsed) {
            state.SkipWithError("load failed");
            return;
        }
    }
    const double n = static_cast<double>(state.iterations());
    const double load = std::chrono::duration<double, std::milli>(loadTime).count() / n;
    const double parse = std::chrono::duration<double, std::milli>(parseTime).count() / n;
    state.counters["load_ms"] = load;
    state.counters["parse_ms"] = parse;
    state.counters["ratio"] = parse > 0 ? load / parse : 0;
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

BENCHMARK(BM_LoadAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Freed memory stays with the allocator, as in a process that has run a while: both sides then
    // reuse memory the other freed, instead of one of them paying the kernel for fresh pages
    // depending on what ran before it.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Device& d = D();
    if (d.device) d.device->Release();
    if (d.d3d) d.d3d->Release();
    if (d.window) DestroyWindow(d.window);
    std::error_code ignored;
    std::filesystem::remove(GridFile(), ignored);
    benchmark::Shutdown();
    return 0;
}
