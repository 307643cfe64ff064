// World positions and pixels of the client area, through the current camera.
#pragma once

#include "core/math.h"
#include "graphics/model_object.h"
#include "platform/d3d8/d3d8.h"

// (screen x, screen y, 0, clip w), in pixels from the client area's top-left corner.
// Nothing in the game calls it.
VECTOR WorldToScreen(MODEL_OBJECT* object);
// A pixel at depth 600 * d, d world units per pixel from the centre, placed by the camera object.
// Nothing in the game calls it.
VECTOR ScreenToWorld(float sx, float sy, float d);
// Within the fixed 640 x 480 screen widened by margin on every side, bounds included.
// Nothing in the game calls it.
bool IsOnScreen(float margin, MODEL_OBJECT* object);
// Whether the box (corners in the space the world matrix takes to the world) lies wholly beyond
// one plane of the device's view volume, so that nothing drawn inside it can reach the screen.
bool IsBoxOutsideView(const D3DMATRIX& matWorld, const D3DVECTOR& vMin, const D3DVECTOR& vMax);
// The box round count positions, each the first three floats of a vertex stride bytes long;
// false, with nothing written, for no vertices.
bool BoxOfPositions(const BYTE* vertices, DWORD count, DWORD stride, D3DVECTOR* vMin, D3DVECTOR* vMax);
