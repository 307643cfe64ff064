// The loading scene: builds the field on the loader thread while the screen shows a picture and
// a spinning model, then hands over to the field without building it again. No scene change enters
// it, so the loader thread never starts in the game; the game's design keeps both.
#pragma once

#include "graphics/mesh.h"
#include "graphics/texture.h"

class LOADING {
public:
    bool Create();
    // Also harmless while a build is still running: it waits for the build and undoes it.
    bool Delete();
    bool Frame();

    TEXTURE m_texPicture;
    MESH m_mesh;
};

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern LOADING g_loading;
