// The scene manager: the current scene, its switch, and the game's start-up and shut-down.
#pragma once

extern int g_nScene;

bool SetScene(int scene);
bool DeleteScene();
bool UpdateScene();
bool InitGame();
bool ExitGame();
