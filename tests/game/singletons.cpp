// The game floor's singletons for the tests that link no floor above it: the game's are defined
// in the system globals module (app/globals.cpp), constructed as there.
#include "game/transition.h"
#include "graphics/texture.h"

SCREEN_TRANSITION g_transition;
TEXTURE g_transitionTexture;
