#include "game/scene.h"

#include "core/se_bank.h"
#include "game/chara_table.h"
#include "game/stage_init.h"

// Scene 0 is the title and scene 1 the field. Until the scenes themselves exist, a switch only
// records the number, so the shell's scene changes and Esc run as they will.
int g_nScene = 0;

bool SetScene(int scene) {
    g_nScene = scene;
    return true;
}

bool DeleteScene() { return true; }

bool UpdateScene() { return true; }

// The steps of the lake water and the debug balls join here at their places.
bool InitGame() {
    g_seBank.LoadAll();
    LoadCharaTable(&g_charaTable, "chara.txt");
    LoadStageInit(&g_stageInit, "init00.txt");
    SetScene(1);
    return true;
}

bool ExitGame() {
    g_seBank.ReleaseAll();
    return true;
}
