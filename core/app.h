// The application shell: entry, window procedure, one frame, and the shell's globals.
#pragma once

#include "platform/win32/win32.h"

extern HINSTANCE g_hInstance;
extern HWND g_hWnd;
extern int g_bActive;

LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DoFrame();
void GetClientSize(int* width, int* height);
bool ToggleMenuCheck(UINT itemId, bool* marked);
