// The scene manager: the current scene, its switch, and the game's start-up and shut-down.
#pragma once

constexpr int SCENE_TITLE = 0;
constexpr int SCENE_FIELD = 1;
// No scene change enters the loading scene (2), the model viewer (3) or the effect test (5): the
// game's design keeps them, and only tests enter them.
constexpr int SCENE_LOADING = 2;
constexpr int SCENE_MODEL_VIEW = 3;
constexpr int SCENE_STAGE_SELECT = 4;
constexpr int SCENE_EFFECT_TEST = 5;

extern int g_nScene;

// Sets the number first, then runs that scene's Create; a number outside the six runs none.
bool SetScene(int scene);
// Runs the Delete of the current scene; the argument is the caller's own number, unused.
bool DeleteScene(int scene);
// The current scene's Frame, then the transition's step and draw.
bool UpdateScene();
bool InitGame();
bool ExitGame();
