// Frame pacing: a frame is due once 17 whole milliseconds have passed since the last one.
#pragma once

class FRAME_TIMER {
public:
    bool IsFrameDue();
    bool EndFrame();
    bool IsFrameDone();

    bool m_bFrameDone;
};

// Puts the timer's module state back to the start of a run (tests run the program repeatedly).
void ResetFrameTimer();

extern FRAME_TIMER g_frameTimer;
