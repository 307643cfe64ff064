// The graphics floor's singletons for the tests that link no floor above it: the game's are
// defined in the system globals module (app/globals.cpp), constructed as there.
#include "graphics/envmap.h"
#include "graphics/sprite_queue.h"
#include "graphics/text_line.h"

SPRITE_QUEUE g_spriteQueue;
ENVMAP g_envMap;

// No constructors: these start zero-filled.
TEXT_LINE g_textLines;
