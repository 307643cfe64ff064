// Frame pacing: a frame is due once 17 whole milliseconds have passed since the last one.
#pragma once

#include "platform/win32/win32.h"

class FRAME_TIMER {
public:
    bool IsFrameDue();
    // Milliseconds from the last IsFrameDue reading until a frame is due; it reads no clock.
    DWORD TimeToNextFrame();
    bool EndFrame();
    bool IsFrameDone();

    bool m_bFrameDone;
};

// Puts the timer's module state back to the start of a run (tests run the program repeatedly).
// Nothing in the game calls it.
void ResetFrameTimer();

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern FRAME_TIMER g_frameTimer;
