// The blob shadow: one textured quad laid under a standing body, tilted onto the ground's slope.
#pragma once

#include "core/math.h"
#include "graphics/model_object.h"
#include "platform/d3d8/d3d8.h"

bool CreateShadow();
void ReleaseShadow();
// Skipped when the shadow was not created, or the ground normal does not face up (normalised y at
// or below a small epsilon: no floor touched yet, a wall, a ceiling).
void DrawShadow(MODEL_OBJECT* body, VECTOR normal);

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern IDirect3DTexture8* g_pShadowTexture;
extern IDirect3DVertexBuffer8* g_pShadowVB;
// The world matrix DrawShadow draws the quad with: flattened onto the ground plane, then placed at
// the body's position with scale 12.
MATRIX ShadowWorldMatrix(const MODEL_OBJECT& body, VECTOR normal);
