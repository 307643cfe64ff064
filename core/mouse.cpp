/*
 * Converts the cursor from screen to the given window's client pixels, and calls ShowCursor in a
 * loop until the display count crosses zero.
 */
#include "core/mouse.h"

#include "core/window_globals.h"

MOUSE::MOUSE() : m_vPos() {}

MOUSE::~MOUSE() {}

VECTOR2 MOUSE::GetClientPos(HWND window) {
    POINT point = {0, 0};
    GetCursorPos(&point);
    ScreenToClient(window, &point);
    return VECTOR2(static_cast<float>(point.x), static_cast<float>(point.y));
}

void MOUSE::SetCursorShown(bool shown) {
    if (shown) {
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        while (ShowCursor(FALSE) >= 0) {
        }
    }
}
