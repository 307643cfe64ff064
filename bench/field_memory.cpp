// The fields' memory and start-up: the whole game runs in a fresh child process on the shipped data
// set (headless, on the virtual clock). The first field's run goes until a number of frames have
// been presented and reports its peak resident set, the live heap at its peak, the main thread's
// CPU time up to the first present and its CPU time per frame after it. The session's run plays
// the boot field and then six more, each entered from the stage select as a player goes (Esc, X on
// the title, Right up to the stage, X), and reports the peak over the whole session beside the
// boot field's. The heap is counted by this program's own allocation functions, which pass every
// call on to the C library's.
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
#include <functional>
#include <string>

#include "app/app.h"
#include "game/scene.h"
#include "game/stage_select.h"
#include "game/transition.h"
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

// A size in kB from the process's status: "VmHWM:" (the peak resident set) or "VmRSS:".
long StatusKb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0) kb = std::strtol(line + length, nullptr, 10);
    std::fclose(status);
    return kb;
}

long PeakResidentKb() { return StatusKb("VmHWM:"); }
long ResidentKb() { return StatusKb("VmRSS:"); }

struct Report {
    bool ok = false;
    long peakRssKb = 0;
    std::size_t heapPeak = 0;
    std::size_t heapAtEnd = 0;
    double firstPresentCpu = 0;
    double frameCpu = 0;  // seconds a frame after the first present
};

// The game in this (child) process, in a fresh folder holding links to the data set, on the
// virtual clock with scripted input; the hook sees each present. False when it could not start.
bool PlayGame(const std::function<void(int present)>& hook) {
    char folder[] = "/tmp/varneld-bench-XXXXXX";
    if (!mkdtemp(folder)) return false;
    for (const auto& entry : std::filesystem::directory_iterator(VARNELD_GAME_DIR)) {
        if (entry.path().filename() == "profile.txt" || entry.path().filename() == "varneld") continue;
        std::filesystem::create_symlink(entry.path(), std::filesystem::path(folder) / entry.path().filename());
    }
    if (chdir(folder) != 0) return false;
    testctl::UseVirtualClock(17, 1);
    testctl::ScriptKeys(true);
    testctl::ScriptMouse(true);
    testctl::ScriptMessageBoxes(true);
    testctl::SetFrameHook(hook);
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
    testctl::Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return true;
}

Report RunGame(int frames) {
    Report report;
    double firstPresent = 0;
    PlayGame([&](int present) {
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
    return report;
}

// The fields a session holds after the boot field, by stage number.
constexpr int kSessionStages[] = {0, 1, 2, 0, 1, 2};
constexpr int kSessionFields = 1 + static_cast<int>(sizeof kSessionStages / sizeof kSessionStages[0]);

struct SessionReport {
    bool ok = false;
    long peakRssKb[kSessionFields] = {};  // the peak up to each field's last frame
    long rssKb[kSessionFields] = {};      // the resident set at each field's last frame
    std::size_t heapPeak = 0;
    std::size_t heapLive[kSessionFields] = {};
};

// Plays the session from the frame hook: each field is held for a number of frames, then Esc goes
// to the title, X to the stage select, Right up to the next stage and X into its field.
class SessionWalk {
public:
    SessionWalk(int framesPerField, SessionReport* report) : frames_(framesPerField), report_(report) {}

    void Advance() {
        ++since_;
        switch (step_) {
        case Step::Field:
            if (g_nScene != SCENE_FIELD) return;
            if (++fieldFrames_ < frames_) return;
            report_->peakRssKb[field_] = PeakResidentKb();
            report_->rssKb[field_] = ResidentKb();
            report_->heapLive[field_] = g_live.load();
            if (++field_ == kSessionFields) {
                report_->heapPeak = g_peak.load();
                report_->ok = true;
                PostQuitMessage(0);
                return;
            }
            Next(Step::Title, VK_ESCAPE);
            return;
        case Step::Title:
            if (g_nScene == SCENE_TITLE && since_ >= 5) Next(Step::Select, 'X');
            return;
        case Step::Select:
            // Keys a few frames apart, so each is a fresh press.
            if (g_nScene != SCENE_STAGE_SELECT || g_transition.IsActive() || since_ % 4 != 0) return;
            if (g_nSelectedStage != kSessionStages[field_ - 1]) {
                Press(VK_RIGHT);
            } else {
                Next(Step::ToField, 'X');
            }
            return;
        case Step::ToField:
            if (g_nScene == SCENE_FIELD) {
                step_ = Step::Field;
                fieldFrames_ = 0;
            }
            return;
        }
    }

private:
    enum class Step { Field, Title, Select, ToField };
    static void Press(int key) {
        const std::uint32_t now = testctl::PeekVirtualClock();
        testctl::ScheduleKey(now, key, true);
        testctl::ScheduleKey(now + 30, key, false);
    }
    void Next(Step step, int key) {
        Press(key);
        step_ = step;
        since_ = 0;
    }
    int frames_;
    SessionReport* report_;
    Step step_ = Step::Field;
    int since_ = 0;
    int field_ = 0;
    int fieldFrames_ = 0;
};

// The session in this (child) process.
SessionReport RunSession(int framesPerField) {
    SessionReport report;
    SessionWalk walk(framesPerField, &report);
    PlayGame([&walk](int present) {
        walk.Advance();
        // A walk that stalls ends the run, which then reports no figures.
        if (present > 40000) PostQuitMessage(0);
    });
    return report;
}

// Runs one of the above in a child process, which hands its report back through a pipe.
template <typename Made, typename Run>
bool RunInChild(Run run, Made* report) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(pipeEnds[0]);
        const Made made = run();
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
        if (!RunInChild([frames] { return RunGame(frames); }, &r)) {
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

// The boot field and six more, each held the given number of frames; the figures are the means
// over the iterations, each a whole run of the game.
void BM_Session(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const int frames = static_cast<int>(state.range(0));
    double firstPeak = 0, sessionPeak = 0, endRss = 0, heapPeak = 0, heapEnd = 0;
    double fieldPeak[kSessionFields] = {};
    for (auto _ : state) {
        SessionReport r;
        if (!RunInChild([frames] { return RunSession(frames); }, &r)) {
            state.SkipWithError("the game did not play the whole session");
            return;
        }
        firstPeak += static_cast<double>(r.peakRssKb[0]) / 1024.0;
        sessionPeak += static_cast<double>(r.peakRssKb[kSessionFields - 1]) / 1024.0;
        endRss += static_cast<double>(r.rssKb[kSessionFields - 1]) / 1024.0;
        heapPeak += static_cast<double>(r.heapPeak) / (1024.0 * 1024.0);
        heapEnd += static_cast<double>(r.heapLive[kSessionFields - 1]) / (1024.0 * 1024.0);
        for (int f = 0; f < kSessionFields; ++f) fieldPeak[f] += static_cast<double>(r.peakRssKb[f]) / 1024.0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_field_peak_rss_MB"] = firstPeak / n;
    state.counters["session_peak_rss_MB"] = sessionPeak / n;
    state.counters["session_end_rss_MB"] = endRss / n;
    state.counters["heap_peak_MB"] = heapPeak / n;
    state.counters["heap_end_MB"] = heapEnd / n;
    // The peak up to the end of each field, so the field that raises it shows.
    for (int f = 1; f < kSessionFields - 1; ++f)
        state.counters["peak_after_field" + std::to_string(f + 1) + "_MB"] = fieldPeak[f] / n;
}

BENCHMARK(BM_Session)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
