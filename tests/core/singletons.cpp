// The core floor's singletons for its tests, which link no floor above it: the game's are defined
// in the system globals module (app/globals.cpp), constructed as there.
#include "core/frame_timer.h"
#include "core/key_pad.h"

// No constructors: these start zero-filled.
KEY_PAD g_keyPad;
FRAME_TIMER g_frameTimer;
