// What the load benchmarks share: a thread CPU clock, one small device per process, two sides
// timed in turns, the allocator set-up that keeps the turns comparable, their main, and a writer
// of binary .x files.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"

namespace bench_support {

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

struct Device {
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

inline LRESULT BenchProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The process's one windowed device with a 565 back buffer of the given size, made at first use.
inline Device& SharedDevice(UINT width, UINT height) {
    static Device d = [&] {
        Device made;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = BenchProc;
        wc.lpszClassName = "LoadBench";
        RegisterClassExA(&wc);
        made.window = CreateWindowExA(0, "LoadBench", "bench", WS_POPUP, 0, 0, static_cast<int>(width),
                                      static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
        made.d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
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

inline void ReleaseDevice(Device& d) {
    if (d.device) d.device->Release();
    if (d.d3d) d.d3d->Release();
    if (d.window) DestroyWindow(d.window);
    d = Device{};
}

// Runs a and b once per iteration, alternating which goes first so that neither side always finds
// memory the other freed; reports each side's mean milliseconds under its name and a / b as
// "ratio". False (with the benchmark marked skipped) when a side fails.
template <class A, class B>
bool TimeInTurns(benchmark::State& state, const char* nameA, A a, const char* nameB, B b) {
    ThreadClock::duration timeA{}, timeB{};
    bool aFirst = true;
    for (auto _ : state) {
        bool okA = true, okB = true;
        for (int side = 0; side < 2; ++side) {
            const bool runA = (side == 0) == aFirst;
            const auto t0 = ThreadClock::now();
            if (runA) okA = a();
            else okB = b();
            (runA ? timeA : timeB) += ThreadClock::now() - t0;
        }
        aFirst = !aFirst;
        if (!okA || !okB) {
            state.SkipWithError("load failed");
            return false;
        }
    }
    const double n = static_cast<double>(state.iterations());
    const double msA = std::chrono::duration<double, std::milli>(timeA).count() / n;
    const double msB = std::chrono::duration<double, std::milli>(timeB).count() / n;
    state.counters[nameA] = msA;
    state.counters[nameB] = msB;
    state.counters["ratio"] = msB > 0 ? msA / msB : 0;
    return true;
}

// Freed memory stays with the allocator, as in a process that has run a while: both sides then
// reuse memory the other freed, instead of one of them paying the kernel for fresh pages
// depending on what ran before it.
inline void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// A load benchmark's main, up to its own clean-up: headless video, freed memory kept, and the
// shared device released once the benchmarks have run.
inline void RunLoadBenchmarks(int argc, char** argv, Device& (*device)()) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ReleaseDevice(device());
    benchmark::Shutdown();
}

// A binary .x file: name, integer list and float list tokens and braces, as the format defines them.
struct BinaryX {
    std::string bytes = "xof 0302bin 0032";

    void Word(std::uint16_t w) { bytes.append(reinterpret_cast<const char*>(&w), 2); }
    void Dword(std::uint32_t d) { bytes.append(reinterpret_cast<const char*>(&d), 4); }
    void Name(const std::string& n) {
        Word(1);
        Dword(static_cast<std::uint32_t>(n.size()));
        bytes += n;
    }
    void Open() { Word(10); }
    void Close() { Word(11); }
    void Ints(const std::vector<std::uint32_t>& v) {
        Word(6);
        Dword(static_cast<std::uint32_t>(v.size()));
        bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(std::uint32_t));
    }
    void Floats(const std::vector<float>& v) {
        Word(7);
        Dword(static_cast<std::uint32_t>(v.size()));
        bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
    }
};

}  // namespace bench_support
