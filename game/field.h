// The field: the playable stage. It builds a stage from the current stage record, holds the
// player, spawns enemies around him, and runs the per-frame order of thinking, moving,
// colliding and drawing; its HUD draws the player's gauges and its camera control decides
// which camera runs.
#pragma once

#include "core/math.h"
#include "core/sound.h"
#include "effects/lake.h"
#include "effects/sky.h"
#include "game/cell_set.h"
#include "game/chara.h"
#include "game/chara_list.h"
#include "graphics/camera.h"
#include "graphics/texture.h"

constexpr int FIELD_PHASES = 1;
constexpr int FIELD_SPAWN_SLOTS = 16;
// The auto camera's moves run 0 to 9: below 5 from behind, the rest from above.
constexpr int FIELD_CAMERA_MOVES = 10;
// The manual camera's height stays within these.
constexpr float FIELD_CAMERA_HEIGHT_MAX = 1500.0f;
constexpr float FIELD_CAMERA_HEIGHT_MIN = 0.0f;

class FIELD {
public:
    // Always true; no step's result is tested, a missing part stays empty.
    bool Create();
    // The build without the steps that belong to the device's thread (the render target and
    // the default render states), for a build on the loader thread; FinishCreate adds them. Only
    // the loading scene's thread calls them, and no scene change enters that scene.
    bool CreateOffDevice();
    bool FinishCreate();
    // Always true; harmless on a field that is not built.
    bool Delete();
    bool Frame();
    bool PlayFrame();
    bool SpawnEnemy();
    bool ClearTextLines();
    bool ThinkPlayer();
    bool Update();
    bool Collide();
    // False in the frame that switches to the stage select.
    bool Draw();
    // The HUD and the camera control live in game/field_hud.cpp; the rest in game/field.cpp.
    void DrawGauge();
    void UpdateCamera();

    TEXTURE m_texHud;
    TEXTURE m_texTarget;
    CHARA m_player;
    CHARA_LIST m_enemies;  // only the object the enemy list's operations are called on
    CELL_SET m_cellSet;
    SKY m_sky;
    SOUND m_sound;  // never loaded; its release silences every sound
    int m_nPhase;

private:
    bool Build(bool onDeviceThread);
};

using FIELD_PHASE = bool (FIELD::*)();

extern FIELD g_field;

// The statics of the field's file.
extern int g_nKillCount;
extern unsigned char g_bStageEnd;

// The camera control's statics (game/field_hud.cpp); they persist across stages.
extern int g_bCameraAuto;
extern unsigned char g_bSpaceLatch;
extern int g_nCameraFrames;
extern int g_nCameraPose;  // 0 overhead, 1 behind
extern int g_nCameraMoves;
extern CAMERA_MOVE g_cameraMove;
extern unsigned char g_bMouseCamera;  // nothing sets it, so the mouse camera never runs

// The render-state switches the field shares with the title and the stage select
// (game/field_hud.cpp).
bool SetEdgeAntialias(bool on);
bool SetDither(bool on);
bool SetNormalizeNormals(bool on);
// Culling, depth test, blend preset 1, normal normalising, dither and edge antialiasing, all on.
void SetFieldRenderStates();

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern const FIELD_PHASE g_pfnFieldPhase[FIELD_PHASES];
extern TEXTURE g_texFieldTarget;
extern TEXTURE g_texFieldTarget16;
extern int g_nSpawnTimer;
extern int g_nSpawnSlot;
// Where the spawner puts the next enemies, relative to the player, used in turn.
extern const VECTOR g_vSpawnOffsets[FIELD_SPAWN_SLOTS];
// The field's own lake; nothing draws it.
extern LAKE g_fieldLake;

// The spawner's and the camera control's statics and the camera's distance and height back as at
// load, so that a test or a benchmark starts as the program does, whatever ran before it.
void ResetFieldStatics();
