// The height table of a prototype ground: the shapes' height grid and the field's ground under a
// body read it.
#pragma once

constexpr int GROUND_CELLS = 40;

// Row r runs against z (z = 640 - 32 r), column c with x (x = -640 + 32 c); heights 0 to 80.
extern float GROUND_HEIGHTS[GROUND_CELLS][GROUND_CELLS];
