// The faults of the faulty game: the game's own objects and this module, which reads the fault a
// display test names in VARNELD_TEST_FAULT and puts it at the platform's fault points. Unset,
// nothing here does anything, and the program is the game.
//   "segv-after-video", "abort-after-video": a write to a page that may not be written, or
//     abort(), in an exit handler that runs after the video's own shut-down, once the number of a
//     file that it closed names a pipe whose writer has gone;
//   "segv-before-video", "overflow-before-video": a write to a page that may not be written, or a
//     stack overflow, in an exit handler that runs before it;
//   "segv-at-hang-up": a write to a page that may not be written, on a thread of its own, as soon
//     as the server hangs up the display's connection;
//   "segv-at-hang-up-and-in-the-ending": that, and another such write in the ending for the lost
//     display, on the thread that runs it, once its hook has closed the log.
#include <errno.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/testing/testing.h"

namespace {

std::string_view AskedFault() {
    const char* asked = std::getenv("VARNELD_TEST_FAULT");
    return asked ? asked : "";
}

// The kernel's SIGSEGV, as a driver's stray pointer gives it.
[[noreturn]] void WriteWhereNothingMayBeWritten() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
    std::abort();
}

// Each frame lends its bytes to the next, so none can be folded away.
int Deeper(volatile char* above, std::size_t depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(above[0] + 1);
    frame[sizeof frame - 1] = frame[0];
    return depth == 0 ? frame[0] : Deeper(frame, depth - 1) + frame[sizeof frame - 1];
}

void FaultAtExit() {
    int ends[2];
    if (pipe(ends) == 0) close(ends[1]);
    const std::string_view asked = AskedFault();
    if (asked.starts_with("segv-")) WriteWhereNothingMayBeWritten();
    if (asked.starts_with("abort-")) std::abort();
    if (asked.starts_with("overflow-")) {
        volatile char start[1] = {0};
        Deeper(start, static_cast<std::size_t>(-1));
    }
}

// Before the video's exit handler is registered, its own runs after it; once it is, before it.
void ArmFaultAtExit(bool registered) {
    if (AskedFault().ends_with(registered ? "-before-video" : "-after-video")) std::atexit(FaultAtExit);
}

void ArmFaultAtHangUp(const int* sockets, int count) {
    if (!AskedFault().starts_with("segv-at-hang-up") || count <= 0) return;
    std::vector<pollfd> watched;
    for (int i = 0; i < count; ++i) watched.push_back({sockets[i], POLLRDHUP, 0});
    std::thread([watched]() mutable {
        while (poll(watched.data(), watched.size(), -1) < 0 && errno == EINTR) {
        }
        for (const pollfd& p : watched)
            if (p.revents & (POLLRDHUP | POLLHUP)) WriteWhereNothingMayBeWritten();
    }).detach();
}

[[maybe_unused]] const bool g_armed = [] {
    testctl::FaultHooks hooks;
    hooks.videoExitHandler = ArmFaultAtExit;
    hooks.displaySockets = ArmFaultAtHangUp;
    if (AskedFault() == "segv-at-hang-up-and-in-the-ending") hooks.displayLostHookRan = WriteWhereNothingMayBeWritten;
    testctl::SetFaultHooks(hooks);
    return true;
}();

}  // namespace
