// The stage's static geometry as the game sees it: 64 floor cells and 64 wall cells, drawn around
// the player and used to land and stop every moving body.
#pragma once

#include "game/cell.h"
#include "graphics/model_object.h"
#include "platform/d3d8/d3d8.h"

constexpr int CELL_SLOTS = 64;
// Bodies collide with slots within this horizontal distance of their offset.
constexpr float CELL_COLLIDE_RANGE = 20000.0f;

extern CELL g_heightCells[CELL_SLOTS];
extern CELL g_wallCells[CELL_SLOTS];

// Its transform places each slot's meshes for drawing.
class CELL_SET : public MODEL_OBJECT {
public:
    bool Draw();
    // Lands the body on the first floor it stands on, pushes it out of every wall it runs into.
    bool Collide(MODEL_OBJECT* body);
    // Releases every cell, wall before floor, slot by slot.
    void Clear();
    // Nothing in the game calls it.
    bool Nop(int nUnused);
};

// normalize(normalize(b) - normalize(a)).
// Nothing in the game calls it.
VECTOR DirectionBetween(VECTOR a, VECTOR b);
