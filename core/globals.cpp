// The system globals: the shared singletons, constructed in this order before WinMain runs. The
// objects of the subsystems not built yet join here at their places.
#include "core/frame_timer.h"
#include "core/key_pad.h"
#include "game/transition.h"
#include "graphics/envmap.h"
#include "graphics/sprite_queue.h"
#include "graphics/text_line.h"
#include "graphics/texture.h"

// g_animEffects joins here, first.
SPRITE_QUEUE g_spriteQueue;
SCREEN_TRANSITION g_transition;
ENVMAP g_envMap;
TEXTURE g_transitionTexture;
// g_particles, g_emitters, g_stars, g_arcs, g_rings join here.

// No constructors: these start zero-filled.
TEXT_LINE g_textLines;
KEY_PAD g_keyPad;
FRAME_TIMER g_frameTimer;
