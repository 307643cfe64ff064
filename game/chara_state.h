// The behaviour states every character runs, one at a time: the player's control and his two
// specials, and the enemies' loop of appearing, idling, chasing, attacking, leaping back, being
// hit and dying. The handlers are CHARA's (game/chara.h), reached through g_pfnCharaState.
#pragma once

#include "core/math.h"
#include "game/chara.h"

// Degrees to radians, as the states turn them: 3.14 / 180, not pi / 180. It is the game's own
// value; every turn, spiral and camera swing is tuned to it, and pi would change them all.
constexpr float CHARA_STATE_DEGREE = 0.017444445f;

// The player's keys other than the arrows, read straight from the keyboard (IsKeyHeld), not
// through the key pad's buttons.
constexpr int CHARA_KEY_JUMP = 'Z';
constexpr int CHARA_KEY_ATTACK = 'X';
constexpr int CHARA_KEY_SPIN = 'A';
constexpr int CHARA_KEY_SPARK = 'S';
constexpr int CHARA_KEY_LIFT = 'G';

// What the specials cost; the spark needs more than its cost, the spin asks nothing.
constexpr float CHARA_SPIN_ENERGY = 20.0f;
constexpr float CHARA_SPARK_ENERGY = 5.0f;

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
// The states' statics: zero at load, never reset by a new stage.
extern unsigned char g_bJumpLatch;
extern unsigned char g_bAttackLatch;
extern float g_fMoveSin;
extern float g_fMoveCos;
extern float g_fMoveHeading;
extern float g_fCameraSpin;
extern int g_nCameraSpinFrames;
extern VECTOR g_vSpinRise;
extern float g_fSpinRadius;
extern float g_fSpinSwing;
