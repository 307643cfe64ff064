// One-call setters for the common render states and the usual texture-stage set-up.
#pragma once

#include "platform/d3d8/d3d8.h"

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
bool SetStageModulate(unsigned char stage, unsigned char mode);
