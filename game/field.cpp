/*
 * Builds the field stage from a copy of g_stageInit, tears it down, and runs it one frame at a
 * time through a phase table whose only entry is PlayFrame. Build runs with or without the
 * device-thread steps, and FinishCreate supplies those two steps later. Each PlayFrame spawns an
 * enemy once the spawn timer passes the stage's interval, then clears text lines, lets the player
 * think, moves everything, resolves collisions and draws when the frame timer allows. The kill
 * count and the stage-end flag are file statics; Draw watches the flag and switches to the stage
 * select once no transition is running.
 */
#include "game/field.h"

#include <climits>
#include <cstdio>

#include "core/frame_timer.h"
#include "core/key_pad.h"
#include "core/log.h"
#include "core/random.h"
#include "core/thread.h"
#include "effects/anim_effect.h"
#include "effects/effect_particle.h"
#include "effects/emitter.h"
#include "effects/lake.h"
#include "effects/orb.h"
#include "effects/particle.h"
#include "effects/star.h"
#include "game/ball.h"
#include "game/chara_table.h"
#include "game/field_object.h"
#include "game/mesh_slots.h"
#include "game/scene.h"
#include "game/stage_init.h"
#include "game/stage_script.h"
#include "game/transition.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "graphics/system_font.h"
#include "graphics/text_line.h"
#include "platform/win32/crt.h"
#include "platform/win32/win32.h"

// Constructed in this order.
TEXTURE g_texFieldTarget;
LAKE g_fieldLake;
TEXTURE g_texFieldTarget16;
MESH_SLOTS g_meshSlots;
// Zeroed by each Build and printed by DrawKillCount on every PlayFrame.
int g_nKillCount = 0;
// Cleared by Build. When Draw finds it set and no transition is active, Draw deletes the field
// scene, switches to the stage select and clears the flag again, so the switch happens once.
unsigned char g_bStageEnd = 0;
// Frames counted since the last spawn. Build clears neither this nor g_nSpawnSlot, so both carry
// into the next stage; only ResetFieldStatics zeroes them.
int g_nSpawnTimer = 0;
int g_nSpawnSlot = 0;
int g_bCameraAuto = 0;
unsigned char g_bSpaceLatch = 0;
int g_nCameraFrames = 0;
int g_nCameraPose = 0;
int g_nCameraMoves = 0;
CAMERA_MOVE g_cameraMove;
unsigned char g_bMouseCamera = 0;

// Indexed by m_nPhase. With FIELD_PHASES at 1, PlayFrame is the only handler Frame can reach.
const FIELD_PHASE g_pfnFieldPhase[FIELD_PHASES] = {&FIELD::PlayFrame};

// Offsets are added to the player's position, each 100 units up. The first four sit 800 units out,
// and the later ones spread to corners 1600 and 2600 out and to points 2800 out.
const VECTOR g_vSpawnOffsets[FIELD_SPAWN_SLOTS] = {
    VECTOR(800, 100, 0),       VECTOR(-800, 100, 0),     VECTOR(800, 100, 800),   VECTOR(800, 100, -800),
    VECTOR(-1600, 100, -1600), VECTOR(1600, 100, -1600), VECTOR(1600, 100, 1600), VECTOR(-1600, 100, 1600),
    VECTOR(2800, 100, 0),      VECTOR(-2800, 100, 0),    VECTOR(2800, 100, 800),  VECTOR(2800, 100, -800),
    VECTOR(-2600, 100, -1600), VECTOR(2600, 100, -1600), VECTOR(2600, 100, 1600), VECTOR(-2600, 100, 1600),
};

// Every static here that a stage leaves changed and a test or benchmark must start without: a new
// one that persists across stages joins this list.
void ResetFieldStatics() {
    g_nSpawnTimer = 0;
    g_nSpawnSlot = 0;
    g_bCameraAuto = 0;
    g_bSpaceLatch = 0;
    g_nCameraFrames = 0;
    g_nCameraPose = 0;
    g_nCameraMoves = 0;
    g_cameraMove = CAMERA_MOVE();
    // UpdateCamera's numpad control starts from these values and moves both in steps of 20.
    g_fCameraDistance = 1700.0f;
    g_fCameraHeight = 640.0f;
}

// Draws "%d匹斬り" with the kill count at (0, 80).
static bool DrawKillCount() {
    // snprintf cuts the text to fit 64 bytes and always terminates it, so any int value fits the
    // buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%d匹斬り", g_nKillCount);
    return DrawSystemText(text, 0, 80, 0xFFFFFFFF);
}

bool FIELD::Create() { return Build(true); }

bool FIELD::CreateOffDevice() { return Build(false); }

// Completes a CreateOffDevice build on the device's thread, adding the render target and default
// states that Build skipped. After Create it would call them a second time.
bool FIELD::FinishCreate() {
    m_texTarget.CreateRenderTexture(1024, 512);
    SetDefaultRenderStates();
    return true;
}

bool FIELD::Build(bool onDeviceThread) {
    // Cleared first, so an end flag left by the previous stage cannot make the first Draw leave at
    // once.
    g_bStageEnd = 0;
    g_nKillCount = 0;
    LogSection("FIELD::Create");
    // Build reads the player type and the script from this copy. SpawnEnemy reads the limit and
    // the interval from g_stageInit itself on every frame.
    STAGE_INIT init = g_stageInit;

    m_player.Create(init.m_nPlayerType);
    MODEL_OBJECT& body = m_player.m_part.m_body;
    body.m_nShader = static_cast<unsigned char>(win32_rand() % 8);
    // The player object outlives the field and his Create keeps the flag: a roll left over from an
    // earlier field drew the chrome hero, pale in the arrival view, on every field after it.
    body.m_bEnvMap = 0;
    if (RandomInt(0, 4) == 2) body.m_bEnvMap = 2;

    // Without present parameters the target texture is not created, and the build still goes on.
    if (D3DPRESENT_PARAMETERS* params = GetPresentParams()) {
        g_texFieldTarget.CreateTexture(1024, 512, params->BackBufferFormat);
    }
    m_texHud.Load("image\\system.bmp", D3DFMT_P8);
    m_enemies.LoadTypes();
    m_sky.Load();
    g_orbs.Create();
    g_fieldLake.Create("image\\Lake.bmp");
    // The script runs after the enemy types, sky, orbs and lake are loaded, but before the render
    // target and the stage object meshes.
    g_stageScript.Run(init.m_szScript);
    m_nPhase = 0;
    if (onDeviceThread) m_texTarget.CreateRenderTexture(1024, 512);
    g_texFieldTarget16.CreateTexture(1024, 512, D3DFMT_R5G6B5);
    if (onDeviceThread) SetDefaultRenderStates();
    g_fieldObjects.LoadMeshes();
    return true;
}

bool FIELD::Delete() {
    // A build still running on the loader thread ends first, so nothing is freed under it.
    g_loaderThread.Wait();
    g_meshSlots.Reset();
    LogSection("FIELD::Delete");
    g_fieldObjects.DeleteAll();
    m_sound.Release();
    g_texFieldTarget16.Release();
    g_bumpWaves.FreeAll();
    m_texTarget.Release();
    g_fieldLake.Release();
    ClearTextLines();
    g_orbs.Delete();
    m_sky.Release();
    m_texHud.Release();
    g_stars.FreeAll();
    g_emitters.FreeAll();
    g_texFieldTarget.Release();
    m_player.Delete();
    m_cellSet.Clear();
    g_sparkTrails.FreeAll();
    m_enemies.DeleteAll();
    return true;
}

bool FIELD::Frame() {
    // An out-of-range phase falls back to 0, so the table is never read outside its bounds.
    int phase = (m_nPhase >= 0 && m_nPhase < FIELD_PHASES) ? m_nPhase : 0;
    FIELD_PHASE handler = g_pfnFieldPhase[phase];
    (this->*handler)();
    return true;
}

// The logic runs on every call, but drawing happens only when the frame timer reports the frame
// done. Draw's result is not passed on, and the kill count is drawn after it on every call.
bool FIELD::PlayFrame() {
    SpawnEnemy();
    ClearTextLines();
    ThinkPlayer();
    Update();
    Collide();
    if (g_frameTimer.IsFrameDone()) Draw();
    DrawKillCount();
    return true;
}

// Worked example: with an interval of 60, the timer reaches 61 before the first spawn, so one
// enemy comes every 61 frames while g_nEnemyCount stays under the limit. At the limit the timer
// keeps running, so the next spawn comes on the first frame the count drops below it.
bool FIELD::SpawnEnemy() {
    int limit = g_stageInit.m_nEnemyLimit;
    int interval = g_stageInit.m_nSpawnInterval;
    // An interval of INT_MAX never ends; the timer stops short of overflow.
    if (g_nSpawnTimer < INT_MAX) ++g_nSpawnTimer;
    if (g_nSpawnTimer <= interval) return true;
    if (g_nEnemyCount >= limit) return true;
    // With no character type there is nothing to spawn; the wait simply goes on.
    int types = g_charaTable.m_nCount < CHARA_TABLE_SIZE ? g_charaTable.m_nCount : CHARA_TABLE_SIZE;
    if (types <= 0) return true;
    int type = win32_rand() % types;
    // The slot's offset is relative to the player's current position, and each enemy starts with
    // heading 0.
    m_enemies.Spawn(type, m_player.m_part.m_body.m_vPos + g_vSpawnOffsets[g_nSpawnSlot], 0.0f);
    g_nSpawnSlot = (g_nSpawnSlot + 1) % FIELD_SPAWN_SLOTS;
    g_nSpawnTimer = 0;
    return true;
}

bool FIELD::ClearTextLines() { return g_textLines.Clear(); }

bool FIELD::ThinkPlayer() { return m_player.Think(); }

bool FIELD::Update() {
    m_player.Move();
    g_emitters.UpdateAll();
    m_enemies.UpdateAll();
    g_fieldObjects.UpdateAll();
    g_orbs.UpdateAll();
    g_sparkTrails.UpdateAll();
    BALL::UpdateAll();
    return true;
}

// The player's own ground test runs first. Enemies and balls are resolved only after the player's
// position is settled against the objects and the cells.
bool FIELD::Collide() {
    m_player.CollideGround();
    g_fieldObjects.CollideAll(&m_player.m_part);
    // Again after the stage objects have pushed him.
    m_cellSet.Collide(&m_player.m_part.m_body);
    m_enemies.CollideAll(m_player);
    BALL::CollideAll();
    return true;
}

bool FIELD::Draw() {
    UpdateCamera();
    // Holding the left button launches a ball on every drawn frame from 200 units above the
    // player, with an x speed of 0 to 3 and a z speed of 0 to 19 from win32_rand.
    if (IsKeyHeld(VK_LBUTTON)) {
        float dx = static_cast<float>(win32_rand() % 4);
        float dy = static_cast<float>(RandomInt(0, 0));
        float dz = static_cast<float>(win32_rand() % 20);
        BALL::Spawn(m_player.m_part.m_body.m_vPos + VECTOR(0.0f, 200.0f, 0.0f), VECTOR(dx, dy, dz));
    }

    IDirect3DDevice8* device = GetGraphicsDevice();
    // Without a device, the clear and the direct device calls are skipped, but the state helpers
    // are still called.
    if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);

    SetBlendMode(BLEND_ALPHA);
    SetAlphaBlend(false);
    SetLighting(true);
    SetZEnable(true);
    SetFogEnable(false);
    SetCulling(true);
    SetEdgeAntialias(true);
    SetDither(true);
    if (device) {
        device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    }
    SetFieldRenderStates();

    // Opaque pass: depth and lighting on, alpha blending off, drawn in this order.
    m_sky.Draw();
    m_cellSet.Draw();
    m_player.Draw();
    m_enemies.DrawAll();
    g_fieldObjects.DrawAll();
    BALL::DrawAll();
    g_particles.DrawAll();
    g_bumpWaves.DrawAll();

    SetAlphaBlend(true);
    SetBlendMode(BLEND_ADD);
    DrawEffects();
    SetBlendMode(BLEND_ALPHA);

    if (device) {
        // The 2D layers below sample with point filtering and draw without lighting or depth test.
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    }
    SetAlphaBlend(true);
    SetLighting(false);
    SetZEnable(false);
    SetFogEnable(false);

    g_animEffects.DrawAll();
    DrawGauge();

    SetAlphaBlend(false);
    g_textLines.DrawAll();

    // The false return marks the frame that left the field; DrawKillCount still runs after it in
    // PlayFrame.
    if (g_bStageEnd && !g_transition.IsActive()) {
        DeleteScene(SCENE_FIELD);
        SetScene(SCENE_STAGE_SELECT);
        g_transition.Start(TRANSITION_FADE_IN);
        g_bStageEnd = 0;
        return false;
    }
    return true;
}
