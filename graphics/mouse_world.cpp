// The mouse's point in the world reads the camera, so it lives with the camera's floor. Nothing in
// the game calls it.
#include "core/mouse.h"

#include "core/window_globals.h"
#include "graphics/camera.h"

VECTOR MOUSE::GetWorldPos() {
    VECTOR2 cursor = GetClientPos(g_hWnd);
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    VECTOR point(cursor.x - static_cast<float>(w / 2), static_cast<float>(h / 2) - cursor.y, 600.0f);
    MATRIX world = GetCamera()->GetWorldMatrixYXZ();
    return world.TransformPoint4(point);
}
