/*
 * Owns one object per scene and the current scene number. It dispatches Create, Delete and Frame
 * to whichever object that number names. SetScene overwrites the number and DeleteScene reads it,
 * so a switch must call DeleteScene first. InitGame loads the resources the scenes share and
 * enters the field directly. ExitGame releases them and then deletes every scene object.
 */
#include "game/scene.h"

#include "core/se_bank.h"
#include "effects/lake.h"
#include "effects/orb.h"
#include "game/ball.h"
#include "game/chara_table.h"
#include "game/effect_test.h"
#include "game/field.h"
#include "game/loading.h"
#include "game/model_view.h"
#include "game/stage_init.h"
#include "game/stage_select.h"
#include "game/title.h"
#include "game/transition.h"
#include "graphics/text_line.h"
#include "graphics/texture_font.h"
#include "platform/win32/win32.h"

int g_nScene = 0;

// Constructed in this order.
FIELD g_field;
LOADING g_loading;
TITLE g_title;
STAGE_SELECT g_stageSelect;
MODEL_VIEW g_modelView;
EFFECT_TEST g_effectTest;

// The orbs fly to this field's player.
[[maybe_unused]] static const bool s_bOrbPlayerBound = [] {
    // g_field is defined above in this file, so these pointers into its player stay valid for the
    // program's life.
    CHARA_PART& player = g_field.m_player.m_part;
    g_orbPlayer = {&player.m_nWeaponBoneA, &player.m_nWeaponBoneB, &player.m_fEnergy, &player.m_nEnergyFrames};
    return true;
}();

bool SetScene(int scene) {
    g_nScene = scene;
    switch (scene) {
    case SCENE_TITLE: g_title.Create(); break;
    case SCENE_FIELD: g_field.Create(); break;
    case SCENE_LOADING: g_loading.Create(); break;
    case SCENE_MODEL_VIEW: g_modelView.Create(); break;
    case SCENE_STAGE_SELECT: g_stageSelect.Create(); break;
    case SCENE_EFFECT_TEST: g_effectTest.Create(); break;
    default: break;
    }
    // What the scene before freed, and what this one's loading only borrowed, goes back to the
    // system: otherwise the heap keeps every scene's worst case.
    HeapCompact(GetProcessHeap(), 0);
    return true;
}

// The switch uses g_nScene, not the argument.
bool DeleteScene(int) {
    switch (g_nScene) {
    case SCENE_TITLE: g_title.Delete(); break;
    case SCENE_FIELD: g_field.Delete(); break;
    case SCENE_LOADING: g_loading.Delete(); break;
    case SCENE_MODEL_VIEW: g_modelView.Delete(); break;
    case SCENE_STAGE_SELECT: g_stageSelect.Delete(); break;
    case SCENE_EFFECT_TEST: g_effectTest.Delete(); break;
    default: break;
    }
    return true;
}

bool UpdateScene() {
    switch (g_nScene) {
    case SCENE_TITLE: g_title.Frame(); break;
    case SCENE_FIELD: g_field.Frame(); break;
    case SCENE_LOADING: g_loading.Frame(); break;
    case SCENE_MODEL_VIEW: g_modelView.Frame(); break;
    case SCENE_STAGE_SELECT: g_stageSelect.Frame(); break;
    case SCENE_EFFECT_TEST: g_effectTest.Frame(); break;
    default: break;
    }
    // The transition advances every frame, after whichever scene ran.
    g_transition.Update();
    return true;
}

bool InitGame() {
    g_seBank.LoadAll();
    CreateLake();
    // The character table must load before the stage init, which checks the player type against
    // it.
    LoadCharaTable(&g_charaTable, "chara.txt");
    BALL::Load();
    LoadStageInit(&g_stageInit, "init00.txt", &g_charaTable);
    SetScene(SCENE_FIELD);
    return true;
}

// Every scene's Delete runs, not only the current scene's, so each must tolerate a scene that was
// never created.
bool ExitGame() {
    BALL::Release();
    ReleaseLake();
    g_seBank.ReleaseAll();
    g_textLines.Release();
    ReleaseFontTexture();
    g_field.Delete();
    g_loading.Delete();
    g_title.Delete();
    g_stageSelect.Delete();
    g_modelView.Delete();
    g_effectTest.Delete();
    return true;
}
