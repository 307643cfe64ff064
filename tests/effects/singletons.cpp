// The effects floor's singletons for the tests that link no floor above it: the game's are
// defined in the system globals module (app/globals.cpp), constructed in the same order.
#include "effects/anim_effect.h"
#include "effects/emitter.h"
#include "effects/particle.h"
#include "effects/ring_arc.h"
#include "effects/star.h"

ANIM_EFFECT g_animEffects;
PARTICLE g_particles;
EMITTER g_emitters;
STAR g_stars;
ARC g_arcs;
RING g_rings;
