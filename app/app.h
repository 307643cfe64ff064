// The application shell: entry, window procedure and one frame. The window globals it sets live
// in core, where the helpers read them.
#pragma once

#include "core/window_globals.h"
#include "platform/win32/win32.h"

// Nothing in the game calls it.
bool ToggleMenuCheck(UINT itemId, bool* marked);

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DoFrame();
