#include <chrono>
#include <cstdint>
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

std::int64_t ElapsedMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Origin()).count();
}

// The counter after elapsed milliseconds: 32 bits, so it wraps to 0 every 49.7 days.
DWORD ReadingAfter(std::int64_t elapsed) {
    return static_cast<DWORD>(static_cast<std::uint64_t>(elapsed) + kFirstReading + testctl::RealClockShift());
}

}  // namespace

DWORD timeGetTime() {
    if (testctl::VirtualClockActive()) return testctl::ReadVirtualClock();
    return ReadingAfter(ElapsedMs());
}

namespace win32 {

// Every reading recurs once per wrap; the one meant is the nearest to the present, within 24.8 days.
std::chrono::steady_clock::time_point InstantOfReading(DWORD reading) {
    const std::int64_t elapsed = ElapsedMs();
    const auto ahead = static_cast<std::int32_t>(reading - ReadingAfter(elapsed));
    return Origin() + std::chrono::milliseconds(elapsed + ahead);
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
