// The model viewer (scene 3): every character type's model in turn, turning slowly, lit by any of
// the eight lighting shaders. No scene change enters it.
#pragma once

#include "core/sound.h"
#include "graphics/mesh.h"

constexpr int MODEL_VIEW_SLOTS = 16;

class MODEL_VIEW {
public:
    bool Create();
    bool Delete();
    bool Frame();

    MESH m_mesh[MODEL_VIEW_SLOTS];
    SOUND m_sound;  // never loaded; its release silences every sound
};

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern MODEL_VIEW g_modelView;

// Kept across visits: the type on show, the shader, and the pending leave.
extern int g_nModelViewSel;
extern int g_nModelViewShader;
extern unsigned char g_bModelViewLeave;
extern int g_nModelViewNext;
// The number of types the viewer offers: the table's records, at most one per mesh slot.
int ModelViewCount();
