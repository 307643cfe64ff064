/*
 * Converts between world positions and client-area pixels and culls boxes against the view volume.
 * WorldToScreen projects through the global view and projection matrices and IsOnScreen tests its
 * pixel against a fixed 640 x 480; ScreenToWorld goes the other way through the camera object's
 * Y-X-Z matrix. IsBoxOutsideView reads view and projection back from the device and tests a box
 * that BoxOfPositions can build from vertex data.
 */
#include "graphics/projection.h"

#include <algorithm>
#include <cstring>

#include "core/window_globals.h"
#include "graphics/camera.h"
#include "graphics/device.h"

// Divides by clip w, then maps -1..1 onto the client area with y flipped: on a 640 x 480 client,
// (0.5, 0.5) after the divide lands at pixel (480, 120). The clip w itself is kept in the result's
// w.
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

// Returns false, so the caller draws, when there is no device or either transform cannot be read.
// The products below are world times view, then that times projection.
bool IsBoxOutsideView(const D3DMATRIX& matWorld, const D3DVECTOR& vMin, const D3DVECTOR& vMax) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return false;
    D3DMATRIX view, projection;
    if (FAILED(device->GetTransform(D3DTS_VIEW, &view)) || FAILED(device->GetTransform(D3DTS_PROJECTION, &projection)))
        return false;
    D3DMATRIX worldView, m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            worldView.m[i][j] = matWorld.m[i][0] * view.m[0][j] + matWorld.m[i][1] * view.m[1][j] +
                                matWorld.m[i][2] * view.m[2][j] + matWorld.m[i][3] * view.m[3][j];
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            m.m[i][j] = worldView.m[i][0] * projection.m[0][j] + worldView.m[i][1] * projection.m[1][j] +
                        worldView.m[i][2] * projection.m[2][j] + worldView.m[i][3] * projection.m[3][j];
        }
    // Clipping is linear in the box's space: the box is beyond a plane when all eight corners are.
    // Bits: x < -w, x > w, y < -w, y > w, z < 0, z > w.
    unsigned int beyondAll = 0x3F;
    // beyondAll keeps only the planes every corner so far lies beyond, and the loop stops once
    // none remain: a box with one corner left of x = -w and another right of x = w is kept.
    for (int c = 0; c < 8 && beyondAll; ++c) {
        // Bits 0, 1 and 2 of c pick the maximum of x, y and z: c = 5 is (max x, min y, max z).
        const float x = (c & 1) ? vMax.x : vMin.x, y = (c & 2) ? vMax.y : vMin.y, z = (c & 4) ? vMax.z : vMin.z;
        float clip[4];
        for (int j = 0; j < 4; ++j) clip[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
        const float w = clip[3];
        unsigned int beyond = 0;
        if (clip[0] < -w) beyond |= 1;
        if (clip[0] > w) beyond |= 2;
        if (clip[1] < -w) beyond |= 4;
        if (clip[1] > w) beyond |= 8;
        if (clip[2] < 0.0f) beyond |= 16;
        if (clip[2] > w) beyond |= 32;
        beyondAll &= beyond;
    }
    return beyondAll != 0;
}

bool BoxOfPositions(const BYTE* vertices, DWORD count, DWORD stride, D3DVECTOR* vMin, D3DVECTOR* vMax) {
    // The first vertex seeds both lo and hi, so the loop starts at 1.
    if (!vertices || count == 0) return false;
    float lo[3], hi[3];
    std::memcpy(lo, vertices, sizeof lo);
    std::memcpy(hi, vertices, sizeof hi);
    for (DWORD i = 1; i < count; ++i) {
        float p[3];
        std::memcpy(p, vertices + static_cast<size_t>(i) * stride, sizeof p);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    *vMin = {lo[0], lo[1], lo[2]};
    *vMax = {hi[0], hi[1], hi[2]};
    return true;
}
