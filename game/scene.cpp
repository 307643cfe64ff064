#include "game/scene.h"

// Scene 0 is the title and scene 1 the field. Until the scenes themselves exist, a switch only
// records the number, so the shell's scene changes and Esc run as they will.
int g_nScene = 0;

bool SetScene(int scene) {
    g_nScene = scene;
    return true;
}

bool DeleteScene() { return true; }

bool UpdateScene() { return true; }

bool InitGame() { return SetScene(1); }

bool ExitGame() { return true; }
