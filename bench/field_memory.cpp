// The first field's memory and start-up: the whole game runs in a fresh child process on the
// shipped data set (headless, on the virtual clock) until a number of frames have been presented,
// and reports its peak resident set, the live heap at its peak, the main thread's CPU time up to
// the first present and its CPU time per frame after it. The heap is counted by this program's
// own allocation functions, which pass every call on to the C library's.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"

// ---- Live heap count ----

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* Counted(void* block) {
    if (!block) return block;
    const std::size_t live = g_live.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                             malloc_usable_size(block);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return block;
}

void Uncount(void* block) {
    if (block) g_live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }
void free(void* block) {
    Uncount(block);
    __libc_free(block);
}
void* realloc(void* block, std::size_t size) {
    if (!block) return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const std::size_t before = malloc_usable_size(block);
    void* moved = __libc_realloc(block, size);
    if (!moved) return nullptr;
    g_live.fetch_sub(before, std::memory_order_relaxed);
    return Counted(moved);
}
void* memalign(std::size_t alignment, std::size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}
void* valloc(std::size_t size) { return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size); }
void* pvalloc(std::size_t size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}
}

namespace {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The peak resident set in kB, from the process's status.
long PeakResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kb;
}

struct Report {
    bool ok = false;
    long peakRssKb = 0;
    std::size_t heapPeak = 0;
    std::size_t heapAtEnd = 0;
    double firstPresentCpu = 0;
    double frameCpu = 0;  // seconds a frame after the first present
};

// The game in this (child) process, in a fresh folder holding links to the data set.
Report RunGame(int frames) {
    Report report;
    char folder[] = "/tmp/varneld-bench-XXXXXX";
    if (!mkdtemp(folder)) return report;
    for (const auto& entry : std::filesystem::directory_iterator(VARNELD_GAME_DIR)) {
        if (entry.path().filename() == "profile.txt" || entry.path().filename() == "varneld") continue;
        std::filesystem::create_symlink(entry.path(), std::filesystem::path(folder) / entry.path().filename());
    }
    if (chdir(folder) != 0) return report;
    testctl::UseVirtualClock(17, 1);
    testctl::ScriptKeys(true);
    testctl::ScriptMouse(true);
    testctl::ScriptMessageBoxes(true);
    double firstPresent = 0;
    testctl::SetFrameHook([&](int present) {
        if (present == 1) {
            firstPresent = ThreadCpuSeconds();
            report.firstPresentCpu = firstPresent;
        }
        if (present == frames) {
            report.frameCpu = (ThreadCpuSeconds() - firstPresent) / (frames - 1);
            report.peakRssKb = PeakResidentKb();
            report.heapPeak = g_peak.load();
            report.heapAtEnd = g_live.load();
            report.ok = true;
            PostQuitMessage(0);
        }
    });
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
    testctl::Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return report;
}

// Runs the game in a child process, which hands its report back through a pipe.
bool RunInChild(int frames, Report* report) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(pipeEnds[0]);
        const Report made = RunGame(frames);
        const ssize_t written = write(pipeEnds[1], &made, sizeof made);
        _exit(written == static_cast<ssize_t>(sizeof made) ? 0 : 1);
    }
    close(pipeEnds[1]);
    const ssize_t got = read(pipeEnds[0], report, sizeof *report);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof *report) && report->ok && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Each iteration is a whole run of the game: the figures are the means over the iterations.
void BM_FirstField(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const int frames = static_cast<int>(state.range(0));
    double rss = 0, heapPeak = 0, heapEnd = 0, firstPresent = 0, frame = 0;
    for (auto _ : state) {
        Report r;
        if (!RunInChild(frames, &r)) {
            state.SkipWithError("the game did not run to its last frame");
            return;
        }
        rss += static_cast<double>(r.peakRssKb) / 1024.0;
        heapPeak += static_cast<double>(r.heapPeak) / (1024.0 * 1024.0);
        heapEnd += static_cast<double>(r.heapAtEnd) / (1024.0 * 1024.0);
        firstPresent += r.firstPresentCpu;
        frame += r.frameCpu;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["peak_rss_MB"] = rss / n;
    state.counters["heap_peak_MB"] = heapPeak / n;
    state.counters["heap_end_MB"] = heapEnd / n;
    state.counters["first_present_cpu_s"] = firstPresent / n;
    state.counters["frame_cpu_ms"] = 1000.0 * frame / n;
}

// 1176 frames are 20 seconds of the game's pace; --benchmark_repetitions runs the game again.
BENCHMARK(BM_FirstField)->Arg(1176)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
