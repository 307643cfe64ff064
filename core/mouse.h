// The mouse for the debug features: the cursor in the window's client coordinates, and the
// cursor's visibility.
#pragma once

#include "core/math.h"
#include "platform/win32/win32.h"

class MOUSE {
public:
    MOUSE();
    ~MOUSE();

    VECTOR2 GetClientPos(HWND window);
    // Hiding takes the display count below zero, showing brings it back to zero or more.
    void SetCursorShown(bool shown);

    VECTOR m_vPos;
};
