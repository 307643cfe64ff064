// The system globals: the shared singletons, constructed in this order before WinMain runs. The
// objects of the subsystems not built yet join here at their places.
#include "core/frame_timer.h"
#include "core/key_pad.h"
#include "graphics/envmap.h"
#include "game/transition.h"

// g_animEffects, g_spriteQueue.
SCREEN_TRANSITION g_transition;
ENVMAP g_envMap;
// g_transitionTexture, g_particles, g_emitters, g_stars, g_arcs, g_rings.

// No constructors: these start zero-filled. g_textLines joins here.
KEY_PAD g_keyPad;
FRAME_TIMER g_frameTimer;
