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
    // The cursor as a point 600 units ahead of the camera, relative to the client centre, y up.
    // Reads the camera, so it is defined with it (graphics/mouse_world.cpp). Nothing in the game
    // calls it.
    VECTOR GetWorldPos();
    // Hiding takes the display count below zero, showing brings it back to zero or more.
    // Nothing in the game calls it.
    void SetCursorShown(bool shown);

    VECTOR m_vPos;
};
