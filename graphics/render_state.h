// One-call setters for the common render states and the usual texture-stage set-up.
#pragma once

bool SetBlendMode(int preset);
bool SetAlphaBlend(bool on);
bool SetLighting(bool on);
bool SetFogEnable(bool on);
bool SetZEnable(bool on);
bool SetCulling(bool on);
bool SetFillMode(int mode);
bool SetStageModulate(unsigned char stage, unsigned char mode);
