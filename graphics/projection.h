// World positions and pixels of the client area, through the current camera.
#pragma once

#include "core/math.h"
#include "graphics/model_object.h"

// (screen x, screen y, 0, clip w), in pixels from the client area's top-left corner.
VECTOR WorldToScreen(MODEL_OBJECT* object);
// A pixel at depth 600 * d, d world units per pixel from the centre, placed by the camera object.
VECTOR ScreenToWorld(float sx, float sy, float d);
// Within the fixed 640 x 480 screen widened by margin on every side, bounds included.
bool IsOnScreen(float margin, MODEL_OBJECT* object);
