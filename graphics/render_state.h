// One-call setters for the common render states and the usual texture-stage set-up.
#pragma once

#include "platform/d3d8/d3d8.h"

// Blend presets of SetBlendMode (source factor, destination factor). SetBlendMode does not switch
// blending on: callers pair it with SetAlphaBlend.
constexpr int BLEND_OPAQUE = 0;      // one, zero: a plain copy
constexpr int BLEND_ALPHA = 1;       // source alpha, inverse source alpha: the usual blend
constexpr int BLEND_ADD = 2;         // source alpha, one: glows and effects
constexpr int BLEND_ALPHA_TWIN = 3;  // the same pair as BLEND_ALPHA under its own number
constexpr int BLEND_MULTIPLY = 4;    // zero, source colour
constexpr int BLEND_ADD_PLAIN = 5;   // one, one
constexpr int BLEND_BRIGHTEN = 6;    // target colour, one: the target plus the target times the source
constexpr int BLEND_INVERT = 7;      // inverse target colour, zero

// A preset outside 0 to 7 changes nothing.
bool SetBlendMode(int preset);
bool SetAlphaBlend(bool on);
bool SetLighting(bool on);
bool SetFogEnable(bool on);
// Linear vertex fog from start to end in the given colour.
void SetFog(float start, float end, D3DCOLOR colour);
bool SetZEnable(bool on);
bool SetCulling(bool on);
// Nothing in the game calls it.
bool SetFillMode(int mode);

// Modes of SetStageModulate.
// On the given stage, the colour the texture's times the stage's input and the alpha the vertex
// colour's; so is any mode but STAGE_MODULATE_DIFFUSE. Nothing in the game asks for it.
constexpr unsigned char STAGE_MODULATE_CURRENT = 0;
// The set-up of every sprite draw: colour and alpha each the texture's times the vertex colour's,
// on stage 0 whatever stage is given.
constexpr unsigned char STAGE_MODULATE_DIFFUSE = 1;
bool SetStageModulate(unsigned char stage, unsigned char mode);
// Stage 0's colour and alpha each the texture's times the vertex colour's (STAGE_MODULATE_DIFFUSE).
void SetStageTextureTimesDiffuse();
