#include <chrono>
#include <thread>

#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point& Origin() {
    static const Clock::time_point origin = Clock::now();
    return origin;
}

// The first reading is at least this, so that a reference of 0 is already a frame in the past.
constexpr std::uint32_t kFirstReading = 17;

}  // namespace

DWORD timeGetTime() {
    if (testctl::VirtualClockActive()) return testctl::ReadVirtualClock();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Origin()).count();
    return static_cast<DWORD>(static_cast<std::uint64_t>(elapsed) + kFirstReading);
}

namespace win32 {

std::chrono::steady_clock::time_point InstantOfReading(DWORD reading) {
    const auto sinceOrigin = static_cast<std::int64_t>(reading) - static_cast<std::int64_t>(kFirstReading);
    return Origin() + std::chrono::milliseconds(sinceOrigin);
}

}  // namespace win32

DWORD GetTickCount() { return timeGetTime(); }

void Sleep(DWORD milliseconds) {
    if (testctl::VirtualClockActive()) {
        testctl::AdvanceClock(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Origin()).count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 1000000;
    return TRUE;
}
