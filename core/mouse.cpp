#include "core/mouse.h"

#include "core/app.h"
#include "graphics/camera.h"

MOUSE::MOUSE() : m_vPos() {}

MOUSE::~MOUSE() {}

VECTOR2 MOUSE::GetClientPos(HWND window) {
    POINT point = {0, 0};
    GetCursorPos(&point);
    ScreenToClient(window, &point);
    return VECTOR2(static_cast<float>(point.x), static_cast<float>(point.y));
}

VECTOR MOUSE::GetWorldPos() {
    VECTOR2 cursor = GetClientPos(g_hWnd);
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    VECTOR point(cursor.x - static_cast<float>(w / 2), static_cast<float>(h / 2) - cursor.y, 600.0f);
    MATRIX world = GetCamera()->GetWorldMatrixYXZ();
    return world.TransformPoint4(point);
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
