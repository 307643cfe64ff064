/*
 * Turns the VARNELD_TEST_FAULT environment variable into deliberate crashes for tests, and does
 * nothing when it is unset. ArmFaultAtExit registers an exit handler that, by the variable's
 * prefix, writes to an inaccessible page, aborts or exhausts the stack. ArmFaultAtHangUp starts a
 * detached thread that crashes once a watched socket hangs up.
 */
#include <errno.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/testing/testing.h"

namespace testctl {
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
    // Each frame's bytes feed the next call. With depth SIZE_MAX, recursion ends only when the
    // stack runs out.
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

}  // namespace

// Arms only for "<kind>-<when>". With when "exit", "abort-exit" arms, while "exit" or "abortexit"
// do not.
void ArmFaultAtExit(std::string_view when) {
    const std::string_view asked = AskedFault();
    if (asked.size() > when.size() && asked.ends_with(when) && asked[asked.size() - when.size() - 1] == '-')
        std::atexit(FaultAtExit);
}

// Only "segv-at-hang-up" arms it. The thread keeps its own copy of the descriptors, retries poll
// on EINTR, and ends quietly if no hang-up is reported.
void ArmFaultAtHangUp(const int* sockets, int count) {
    if (AskedFault() != "segv-at-hang-up" || count <= 0) return;
    std::vector<pollfd> watched;
    for (int i = 0; i < count; ++i) watched.push_back({sockets[i], POLLRDHUP, 0});
    std::thread([watched]() mutable {
        while (poll(watched.data(), watched.size(), -1) < 0 && errno == EINTR) {
        }
        for (const pollfd& p : watched)
            if (p.revents & (POLLRDHUP | POLLHUP)) WriteWhereNothingMayBeWritten();
    }).detach();
}

}  // namespace testctl
