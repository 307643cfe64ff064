// The texture font: a fixed-pitch font cut from a font sheet of 8 x 16-texel cells, 16 to a row,
// character code c at column c mod 16 and row c div 16. A string is drawn as one sprite batch.
#pragma once

#include "graphics/sprite.h"
#include "graphics/texture.h"

constexpr int FONT_CELL_WIDTH = 8;
constexpr int FONT_CELL_HEIGHT = 16;
constexpr unsigned int FONT_TEXT_MAX = 256;  // characters drawn of one text; the rest is cut

// Nothing in the game calls it.
bool LoadFontTexture();
bool ReleaseFontTexture();
// False for an empty (or null) text; else draws it, one 8-pixel step a character, and returns true.
bool DrawFontText(int x, int y, const char* text);
// Counts a frame and draws "FPS:%d" once the first second has passed.
// Nothing in the game calls it.
bool DrawFpsTextAt(int x, int y);
// The frame rate at (16, 8) and the free memory at (16, 32); nothing in the game calls them.
void DrawFpsText();
void DrawMemoryText();
// Alpha blending off and on again around a run of font texts.
bool BeginFontText();
bool EndFontText();

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern TEXTURE g_fontTexture;
// Fills sprites (room for FONT_TEXT_MAX) with the cells of text from (x, y); returns how many.
unsigned int BuildFontSprites(int x, int y, const char* text, SPRITE* sprites);
