// The one window the game runs in, as the helpers below the shell read it. The shell sets these.
#pragma once

#include "platform/win32/win32.h"

extern HINSTANCE g_hInstance;
extern HWND g_hWnd;
extern int g_bActive;

// The client area of g_hWnd: its window rectangle less the decoration of an overlapped window
// with a menu bar.
// Nothing in the game calls it.
void GetClientSize(int* width, int* height);
