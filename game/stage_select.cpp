/*
 * Runs the stage select scene. Create probes stage init files from 00 upward, loads one picture
 * for each file it finds and clamps the remembered selection into the range it found. Frame steps
 * the selection with Left and Right and draws the previous picture fading out over the new one. On
 * 'Z' or 'X', Frame starts the fade-out transition and waits for it to finish before it swaps
 * scenes. The globals carry the selection, the fade and the pending leave across frames and
 * visits.
 */
#include "game/stage_select.h"

#include <cstdio>

#include "core/file.h"
#include "core/key_pad.h"
#include "core/math.h"
#include "game/chara_table.h"
#include "game/field.h"
#include "game/scene.h"
#include "game/stage_init.h"
#include "game/transition.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "graphics/system_font.h"

int g_nStageCount = 0;
int g_nSelectedStage = 0;
int g_nPrevStage = 0;
short g_nStageFade = 0;
unsigned char g_bStageSelectLeave = 0;
int g_nStageSelectNext = 0;

namespace {

// Draws a 320 by 240 cut at (160, 80). The colour's alpha lets this one call draw both the opaque
// current picture and the fading previous one.
void DrawStagePicture(TEXTURE* texture, D3DCOLOR colour) {
    const float rect[4] = {0.0f, 0.0f, 320.0f, 240.0f};
    DrawSprite(texture, VECTOR(160.0f, 80.0f, 0.0f), 0.0f, 0.0f, VECTOR2(1.0f, 1.0f), VECTOR(), VECTOR(), colour, rect,
               0);
}

// A stage kept from an earlier visit may lie outside what this visit found.
TEXTURE* StagePicture(STAGE_SELECT* select, int stage) {
    // An index out of range gives null, and Frame then skips drawing that picture.
    if (stage < 0 || stage >= STAGE_SELECT_MAX) return nullptr;
    return &select->m_texStage[stage];
}

}  // namespace

// "init%d%d.txt" or "image\stage%d%d.bmp" with the stage's two digits.
static void StageFileName(char* out, int size, const char* format, int stage) {
    // The digits come from stage / 10 and stage % 10, so stage 7 gives "init07.txt". snprintf cuts
    // the name to fit the buffer.
    std::snprintf(out, static_cast<size_t>(size), format, stage / 10, stage % 10);
}

// Only 16 pictures fit, so only the first 16 stage files are offered.
bool STAGE_SELECT::Create() {
    // A leave left pending by Esc during the fade-out is not carried into this visit.
    g_bStageSelectLeave = 0;
    g_nStageSelectNext = 0;
    g_nStageCount = 0;
    // The probe stops at the first missing init file, so with files 00, 01 and 03 on disk the
    // count is 2 and stage 03 is never offered.
    for (int n = 0; n < STAGE_SELECT_MAX; ++n) {
        char name[64];
        StageFileName(name, sizeof name, "init%d%d.txt", n);
        if (!FileExists(name)) break;
        StageFileName(name, sizeof name, "image\\stage%d%d.bmp", n);
        m_texStage[n].Load(name, static_cast<D3DFORMAT>(21));
        // The count is raised after each file is found, so it always equals the number of
        // consecutive stages loaded.
        g_nStageCount = n + 1;
    }
    // Stage files may have gone since the last visit: the selection stays among those found.
    if (g_nSelectedStage >= g_nStageCount) g_nSelectedStage = g_nStageCount > 0 ? g_nStageCount - 1 : 0;
    // Guards a negative selection kept from before. When no stage is found, the line above has
    // already left 0.
    if (g_nSelectedStage < 0) g_nSelectedStage = 0;
    return true;
}

bool STAGE_SELECT::Delete() {
    m_sound.Release();
    for (TEXTURE& texture : m_texStage) texture.Release();
    return true;
}

bool STAGE_SELECT::Frame() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (device) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
        SetStageModulate(0, STAGE_MODULATE_DIFFUSE);
        SetDither(true);
        SetBlendMode(BLEND_ALPHA);
        SetAlphaBlend(true);
    }

    // With no stage there is nothing to step through.
    if (g_nStageCount > 0 && g_keyPad.IsRepeated(BUTTON_RIGHT)) {
        // At 255 the previous picture covers the new one completely. It then loses 15 a frame, so
        // it is gone after 17 frames.
        g_nStageFade = 255;
        g_nPrevStage = g_nSelectedStage;
        // Wraps around: with 3 stages, Right from stage 2 goes to stage 0.
        g_nSelectedStage = g_nSelectedStage + 1 >= g_nStageCount ? 0 : g_nSelectedStage + 1;
    }
    if (g_nStageCount > 0 && g_keyPad.IsRepeated(BUTTON_LEFT)) {
        g_nStageFade = 255;
        g_nPrevStage = g_nSelectedStage;
        // Left from stage 0 wraps to the last stage found.
        g_nSelectedStage = g_nSelectedStage - 1 < 0 ? g_nStageCount - 1 : g_nSelectedStage - 1;
    }
    if (g_nStageFade > 0) g_nStageFade = static_cast<short>(g_nStageFade > 15 ? g_nStageFade - 15 : 0);

    if (TEXTURE* picture = StagePicture(this, g_nSelectedStage)) DrawStagePicture(picture, 0xFFFFFFFF);
    // The previous picture is drawn second, so it lies on top. At fade 0 it is fully transparent.
    // On a first visit both indices are 0, so the same picture is drawn twice.
    if (TEXTURE* picture = StagePicture(this, g_nPrevStage)) {
        DrawStagePicture(picture, static_cast<D3DCOLOR>(g_nStageFade & 0xFF) << 24 | 0xFFFFFF);
    }

    // While a leave is pending, no key can start another one.
    if (!g_bStageSelectLeave) {
        if (g_keyPad.IsTriggered(BUTTON_Z) && g_transition.Start(TRANSITION_FADE_OUT)) {
            g_nStageSelectNext = 1;
            g_bStageSelectLeave = 1;
        }
        // With no stage there is no field to enter.
        if (g_nStageCount > 0 && g_keyPad.IsTriggered(BUTTON_X) && g_transition.Start(TRANSITION_FADE_OUT)) {
            // If both keys are pressed in one frame, Z's Start makes the transition active, so X's
            // Start fails and the title wins.
            g_nStageSelectNext = 2;
            g_bStageSelectLeave = 1;
        }
    }

    // The stage text below uses this copy, taken before the leave is handled.
    int shown = g_nSelectedStage;
    // IsActive only turns false on the Update after the one that ends the fade-out, so the scene
    // swaps one frame after the screen is fully black.
    if (g_bStageSelectLeave && !g_transition.IsActive()) {
        if (g_nStageSelectNext == 1) {
            DeleteScene(SCENE_STAGE_SELECT);
            SetScene(SCENE_TITLE);
        } else if (g_nStageSelectNext == 2) {
            char name[64];
            StageFileName(name, sizeof name, "init%d%d.txt", g_nSelectedStage);
            // The selected stage's init file is read into g_stageInit before the field scene is
            // set.
            LoadStageInit(&g_stageInit, name, &g_charaTable);
            DeleteScene(SCENE_STAGE_SELECT);
            SetScene(SCENE_FIELD);
        }
        g_nStageSelectNext = 0;
        g_bStageSelectLeave = 0;
        // The flags are cleared first, so the next visit starts with no pending leave. The next
        // scene then comes in under the fade from black.
        g_transition.Start(TRANSITION_FADE_IN);
    }

    char text[32];
    // The two-digit helper is reused for the label, so stage 12 shows "STAGE:12".
    StageFileName(text, sizeof text, "STAGE:%d%d", shown);
    DrawSystemText(text, 224, 400, 0xFFFFFFFF);
    return true;
}
