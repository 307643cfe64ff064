// The sky: "x\sky.x" drawn huge around the origin first in the field's frame, with depth testing
// and writing off so that everything after it lies in front, and a wider fog range of its own.
#pragma once

#include "graphics/mesh.h"

class SKY {
public:
    // The load result is not looked at: a missing sky draws nothing.
    void Load();
    void Release();
    void Draw();

    MESH m_mesh;
};
