// The application shell: entry, window procedure and one frame. The window globals it sets live
// in core, where the helpers read them.
#pragma once

#include "core/window_globals.h"
#include "platform/win32/win32.h"

LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DoFrame();
// Nothing in the game calls it.
bool ToggleMenuCheck(UINT itemId, bool* marked);
