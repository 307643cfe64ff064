// What the test programs and the fuzz targets share about the system's graphics stack under the
// leak checker: its libraries stay loaded once loaded, and SDL ends before the check.
#pragma once

namespace graphics_stack {

// From now on, every library loaded when the platform makes a GL window or context stays mapped
// to the end, so the blocks the drivers' globals hold stay reachable for the leak checker; and
// SDL ends at exit before the check, if nothing ended it earlier.
void KeepDriversLoaded();
// Ends SDL, and with it the display connection and the drivers' worker threads, so none runs
// while the leak checker scans. Does nothing in a program that does not link SDL.
void EndSdl();

}  // namespace graphics_stack
