// The effect test: a bench for the screen-space rings, arcs and the picture flash. A ring goes
// out from the screen centre every ninth frame; a left click flashes a picture and throws an arc
// from the cursor. No scene change enters it; the game's design keeps it.
#pragma once

#include "effects/ring_arc.h"
#include "graphics/texture.h"

class EFFECT_TEST {
public:
    bool Create();
    bool Delete();
    bool Frame();
};

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern EFFECT_TEST g_effectTest;

// The flash picture and the statics of the bench.
extern TEXTURE g_texEffectTest;
extern int g_nRingTimer;
extern float g_fRingAngle;
extern float g_fClickRingAngle;
extern unsigned char g_bClickLatch;
// The picture flash.
extern FADE g_fade;
