/*
 * Runs the title scene. Frame draws three cut-outs of one title texture and pulses the middle
 * strip's alpha from the clock in g_fTitleTime, which persists across visits. On 'X', Frame starts
 * the fade-out. Once the transition is no longer active, it deletes the title, sets the stage
 * select and starts the fade-in.
 */
#include "game/title.h"

#include <cmath>

#include "core/key_pad.h"
#include "core/math.h"
#include "game/field.h"
#include "game/scene.h"
#include "game/transition.h"
#include "graphics/camera.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"

float g_fTitleTime = 0.0f;
unsigned char g_bTitleLeave = 0;

namespace {

void DrawCutOut(TEXTURE* texture, float x, float y, float left, float top, float right, float bottom,
                D3DCOLOR colour) {
    const float rect[4] = {left, top, right, bottom};
    DrawSprite(texture, VECTOR(x, y, 0.0f), 0.0f, 0.0f, VECTOR2(1.0f, 1.0f), VECTOR(), VECTOR(), colour, rect, 0);
}

}  // namespace

// The result runs from 55 (when the cosine is -1) up to 255 (when it is 1). At time 0 it is 255.
int TitlePulseAlpha(float time) { return static_cast<int>((std::cos(time) + 1.0f) / 2.0f * 200.0f + 55.0f); }

bool TITLE::Create() {
    // A leave left pending by Esc during the fade-out is not carried into this visit.
    g_bTitleLeave = 0;
    // Each visit resets the camera, zeroing it with scale 1.
    m_texTitle.Load("image\\title3.bmp", static_cast<D3DFORMAT>(40));
    ResetCamera();
    return true;
}

bool TITLE::Delete() {
    m_sound.Release();
    m_texTitle.Release();
    return true;
}

bool TITLE::Frame() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (device) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
        SetDefaultRenderStates();
        SetStageModulate(0, STAGE_MODULATE_DIFFUSE);
        SetBlendMode(BLEND_ALPHA);
        SetAlphaBlend(true);
        SetDither(true);
    }

    DrawCutOut(&m_texTitle, 0.0f, 0.0f, 0.0f, 0.0f, 640.0f, 300.0f, 0xFFFFFFFF);
    // At 0.04 a frame, one full pulse takes 2π / 0.04, about 157 frames.
    g_fTitleTime += 0.04f;
    D3DCOLOR pulse = static_cast<D3DCOLOR>(TitlePulseAlpha(g_fTitleTime)) << 24 | 0xFFFFFF;
    DrawCutOut(&m_texTitle, 80.0f, 312.0f, 0.0f, 298.0f, 640.0f, 350.0f, pulse);
    DrawCutOut(&m_texTitle, 190.0f, 422.0f, 0.0f, 352.0f, 224.0f, 400.0f, 0xFFFFFFFF);

    // The leave is set only when Start succeeds, so an 'X' pressed while any transition runs is
    // ignored.
    if (!g_bTitleLeave && g_keyPad.IsTriggered(BUTTON_X) && g_transition.Start(TRANSITION_FADE_OUT)) g_bTitleLeave = 1;
    // Like the stage select, this waits until the fade-out has fully ended and been reported
    // inactive before it swaps scenes.
    if (g_bTitleLeave && !g_transition.IsActive()) {
        DeleteScene(SCENE_TITLE);
        SetScene(SCENE_STAGE_SELECT);
        g_transition.Start(TRANSITION_FADE_IN);
        g_bTitleLeave = 0;
    }
    return true;
}
