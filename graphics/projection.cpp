#include "graphics/projection.h"

#include "core/window_globals.h"
#include "graphics/camera.h"

VECTOR WorldToScreen(MODEL_OBJECT* object) {
    MATRIX m = g_matView;
    m *= g_matProj;
    VECTOR position = object->m_vPos;
    position.w = 1.0f;
    VECTOR p = m.TransformPoint4(position);
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    float hw = static_cast<float>(w >> 1), hh = static_cast<float>(h >> 1);
    VECTOR screen(hw + (p.x / p.w) * hw, hh - (p.y / p.w) * hh, 0.0f);
    screen.w = p.w;
    return screen;
}

VECTOR ScreenToWorld(float sx, float sy, float d) {
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    float hw = static_cast<float>(w / 2), hh = static_cast<float>(h / 2);
    VECTOR c((sx - hw) * d, (hh - sy) * d, 600.0f * d);
    c.w = 1.0f;
    MATRIX world = GetCamera()->GetWorldMatrixYXZ();
    return world.TransformPoint4(c);
}

bool IsOnScreen(float margin, MODEL_OBJECT* object) {
    VECTOR p = WorldToScreen(object);
    return p.x >= -margin && p.x <= 640.0f + margin && p.y >= -margin && p.y <= 480.0f + margin;
}
