// The system font: one GDI font made into a Direct3D font object at start-up, the only text the
// game puts on the screen in play.
#pragma once

#include "platform/d3dx8/font.h"

// A gothic Japanese face of the given cell size; false (and no font) when it cannot be made.
bool CreateSystemFont(IDirect3DDevice8* device, int width, int height);
// Draws text with its top-left corner at (x, y), cut at the screen's edges and never wrapped;
// '\n' starts a new line and tabs are expanded. Nothing is drawn while there is no font.
bool DrawSystemText(const char* text, int x, int y, D3DCOLOR colour);
bool ReleaseSystemFont();

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern ID3DXFont* g_pSystemFont;
