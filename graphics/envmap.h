// The sphere environment map: a picture of the surroundings looked up on texture stage 0 by each
// vertex's camera-space normal.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx8/math.h"

class ENVMAP {
public:
    void Load();
    void Release();
    // Saves the stage-0 transform; false, changing nothing else, without a picture.
    bool Begin();
    // Puts the stage-0 transform and coordinates back; the stage-0 texture stays set.
    void End();

    D3DXMATRIX m_matSaved;
    IDirect3DTexture8* m_pTexture;
};

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern ENVMAP g_envMap;

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// The texture transform of the map: u = 0.5 n.x + 0.5, v = 0.5 - 0.5 n.y.
D3DXMATRIX EnvMapTextureTransform();
