/*
 * Holds the shell's window globals and measures the client area by removing an overlapped,
 * menu-bearing window's frame from the window rectangle.
 */
#include "core/window_globals.h"

HINSTANCE g_hInstance = nullptr;
HWND g_hWnd = nullptr;
int g_bActive = 0;

void GetClientSize(int* width, int* height) {
    RECT outer{};
    GetWindowRect(g_hWnd, &outer);
    RECT border = {0, 0, 0, 0};
    AdjustWindowRect(&border, WS_OVERLAPPEDWINDOW, TRUE);
    *width = (outer.right - outer.left) - (border.right - border.left);
    *height = (outer.bottom - outer.top) - (border.bottom - border.top);
}
