/*
 * Returns 0 from the entry point at once; no window is created and no frame runs.
 */
#include "core/app.h"
int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
