/*
 * Paces frames and shows the frame rate in the window title, keeping the shared state in file
 * statics. IsFrameDue compares the clock with the last frame's reference and stores the wait that
 * TimeToNextFrame returns. EndFrame counts a frame, rewrites the title once a second, and sets
 * m_bFrameDone.
 */
#include "core/frame_timer.h"

#include <cstdlib>
#include <cstring>

#include "core/window_globals.h"
#include "core/log.h"
#include "platform/win32/win32.h"

namespace {

constexpr double FRAME_INTERVAL_MS = 16.66666;

// There is only one timer, so its state lives here.
double s_dNextDue = 0.0;
DWORD s_dwSecondStart = 0;
bool s_bSecondStarted = false;
int s_nFrameCount = 0;
DWORD s_dwToNextFrame = 0;
char s_szTitle[256] = "";

}  // namespace

void ResetFrameTimer() {
    s_dNextDue = 0.0;
    s_dwSecondStart = 0;
    s_bSecondStarted = false;
    s_nFrameCount = 0;
    s_dwToNextFrame = 0;
    s_szTitle[0] = '\0';
    g_frameTimer.m_bFrameDone = false;
}

bool FRAME_TIMER::IsFrameDue() {
    if (static_cast<double>(timeGetTime()) < s_dNextDue) s_dNextDue = timeGetTime();  // the counter wrapped
    DWORD now = timeGetTime();
    auto due = static_cast<DWORD>(static_cast<long long>(s_dNextDue));
    // Reference 1000: at 1010, d = 10 and the wait is 16 + 1 − 10 = 7; at 1017, d = 17 and a frame
    // is due.
    int d = std::abs(static_cast<int>(now - due));
    if (d < FRAME_INTERVAL_MS) {
        // The first whole millisecond past the interval.
        s_dwToNextFrame = static_cast<DWORD>(static_cast<int>(FRAME_INTERVAL_MS) + 1 - d);
        return false;
    }
    // No catch-up: the reference jumps to the present.
    s_dNextDue += d;
    s_dwToNextFrame = 0;
    return true;
}

bool FRAME_TIMER::EndFrame() {
    if (!s_bSecondStarted) {
        s_dwSecondStart = timeGetTime();
        s_bSecondStarted = true;
    }
    ++s_nFrameCount;
    DWORD now = timeGetTime();
    if (now - s_dwSecondStart >= 1000) {
        s_dwSecondStart = now;
        wsprintfA(s_szTitle, "FPS:%d, MEMORY = %dKB", s_nFrameCount, GetFreeMemoryKB());
        s_nFrameCount = 0;
    }
    char current[256];
    GetWindowTextA(g_hWnd, current, sizeof current);
    // Until the first second ends the stored title is empty, so any window title is cleared.
    if (std::strcmp(current, s_szTitle) != 0) SetWindowTextA(g_hWnd, s_szTitle);
    m_bFrameDone = true;
    return true;
}

DWORD FRAME_TIMER::TimeToNextFrame() { return s_dwToNextFrame; }

bool FRAME_TIMER::IsFrameDone() { return m_bFrameDone; }
