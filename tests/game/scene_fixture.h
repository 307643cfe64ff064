// The scene tests' fixture: the title and the stage select driven frame by frame with scripted
// keys, on a device, in a folder of stage files of the test's own.
#pragma once

#include <cstdio>
#include <initializer_list>

#include "core/key_pad.h"
#include "game/scene.h"
#include "game/stage_select.h"
#include "game/title.h"
#include "game/transition.h"
#include "graphics/sprite.h"
#include "graphics/texture.h"
#include "tests/graphics/graphics_fixture.h"

namespace scene_test {

constexpr char STAGE_TEXT[] = "script:stage\\stage%02d.txt,\nplayer type:0,\nenemy limit:%d,\nspawn interval:120,\n";

class SceneTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        CreateQuadIndexBuffer();
        g_transitionTexture.CreateTexture(64, 64, D3DFMT_X8R8G8B8);
        g_transitionTexture.Fill32(0);
        testctl::ScriptKeys(true);
        ResetScenes();
    }
    void TearDown() override {
        ExitGame();
        ResetScenes();
        g_transitionTexture.Release();
        ReleaseQuadIndexBuffer();
        GraphicsTest::TearDown();
    }

    static void ResetScenes() {
        g_keyPad.Reset();
        g_transition = SCREEN_TRANSITION{};
        g_nScene = 0;
        g_fTitleTime = 0.0f;
        g_bTitleLeave = 0;
        g_nStageCount = 0;
        g_nSelectedStage = 0;
        g_nPrevStage = 0;
        g_nStageFade = 0;
        g_bStageSelectLeave = 0;
        g_nStageSelectNext = 0;
    }

    void WriteStages(int count) {
        for (int n = 0; n < count; ++n) {
            char name[32], text[256];
            std::snprintf(name, sizeof name, "init%02d.txt", n);
            std::snprintf(text, sizeof text, STAGE_TEXT, n, 10 + n);
            test_support::WriteFile(dir_->path() / name, text);
        }
    }

    // One frame as the shell runs it, with the given keys held.
    static void Frame(std::initializer_list<int> keys = {}) {
        for (int key : {int{'Z'}, int{'X'}, VK_LEFT, VK_RIGHT}) testctl::SetKey(key, false);
        for (int key : keys) testctl::SetKey(key, true);
        g_keyPad.Update(0);
        UpdateScene();
    }
    // Frames without keys until the scene changes; the count of frames run.
    static int FramesUntilSceneIsNot(int scene, int most = 100) {
        int frames = 0;
        while (g_nScene == scene && frames < most) {
            Frame();
            ++frames;
        }
        return frames;
    }
};

}  // namespace scene_test
