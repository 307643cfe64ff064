// The system globals: the shared singletons, constructed in this order before WinMain runs. The
// objects of the subsystems not built yet join here at their places.
#include "core/frame_timer.h"
#include "core/key_pad.h"
#include "effects/anim_effect.h"
#include "effects/emitter.h"
#include "effects/particle.h"
#include "effects/ring_arc.h"
#include "effects/star.h"
#include "game/transition.h"
#include "graphics/envmap.h"
#include "graphics/sprite_queue.h"
#include "graphics/text_line.h"
#include "graphics/texture.h"

ANIM_EFFECT g_animEffects;
SPRITE_QUEUE g_spriteQueue;
SCREEN_TRANSITION g_transition;
ENVMAP g_envMap;
TEXTURE g_transitionTexture;
PARTICLE g_particles;
EMITTER g_emitters;
STAR g_stars;
ARC g_arcs;
RING g_rings;

// No constructors: these start zero-filled.
TEXT_LINE g_textLines;
KEY_PAD g_keyPad;
FRAME_TIMER g_frameTimer;
