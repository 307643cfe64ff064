/*
 * Steps a value from a preset's start toward its end, calling one effect each frame, chosen by
 * preset pair, that reads the value. Start copies a preset into the live fields and marks the
 * transition active. Update, called once a frame, adds the step, runs effect preset >> 1 and
 * zeroes the step once the value passes the target. The next Update clears the active flag, so
 * IsActive stays true for one Update after the last step. The two fade effects draw a full-screen
 * sprite that uses the value as its alpha.
 */
#include "game/transition.h"

#include <algorithm>

#include "core/math.h"
#include "effects/render_effect.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "graphics/texture.h"

// Each triple is start, step and end. Every even preset counts up from 0 and every odd preset
// counts down to 0. Presets 2n and 2n+1 share effect n.
const TRANSITION_PRESET TransitionPresets[TRANSITION_PRESETS] = {
    {0, 15, 255}, {255, -15, 0}, {0, 15, 255}, {255, -15, 0}, {0, 1, 32},   {32, -1, 0},  {0, 1, 64},
    {64, -1, 0},  {0, 1, 48},    {48, -1, 0},  {0, 1, 48},    {48, -1, 0},  {0, 2, 134},  {134, -2, 0},
    {0, 5, 829},  {255, -1, 0},  {0, 15, 255}, {255, -15, 0}, {0, 15, 255}, {255, -15, 0},
};

// Indexed by preset >> 1, so presets 2 and 3, the fade out and fade in, both use DrawBlack.
const TRANSITION_EFFECT TransitionEffects[TRANSITION_EFFECTS] = {
    &SCREEN_TRANSITION::DrawWhite,
    &SCREEN_TRANSITION::DrawBlack,
    &SCREEN_TRANSITION::LayOutColumns,
    &SCREEN_TRANSITION::LayOutNarrowingColumns,
    &SCREEN_TRANSITION::LayOutRows,
    &SCREEN_TRANSITION::LayOutNarrowingRows,
    &SCREEN_TRANSITION::SetAfterimageAlpha,
    &SCREEN_TRANSITION::SetBlend,
    &SCREEN_TRANSITION::DrawNothing,
    &SCREEN_TRANSITION::DrawNothing,
};

namespace {

int ClampAlpha(int value) { return std::clamp(value, 0, 255); }

// The strip effects only fill their sprites; none of their presets is ever started.
void FillStrip(SPRITE* sprite, float x, float y, VECTOR2 scale, float left, float top, float right, float bottom) {
    sprite->m_vPos = VECTOR(x, y, 0.0f);
    sprite->m_vScale = scale;
    // Opaque black with no flags: the strips differ only in their position and cut.
    sprite->m_color = 0xFF000000;
    sprite->m_fLeft = left;
    sprite->m_fTop = top;
    sprite->m_fRight = right;
    sprite->m_fBottom = bottom;
    sprite->m_nFlags = 0;
}

}  // namespace

bool SCREEN_TRANSITION::Start(int preset) {
    // A refused Start changes nothing, and callers rely on that to ignore keys while a fade runs.
    if (m_byActive) return false;
    if (preset < 0 || preset >= TRANSITION_PRESETS) return false;
    const TRANSITION_PRESET& p = TransitionPresets[preset];
    // The target is one step short of the end, so the effect sees the end value exactly once. For
    // the fade out (0, 15, 255) the target is 240: after 17 Updates the value is 255, which passes
    // 240 and stops. For the fade in (255, -15, 0) the target is 15, and the value stops at 0.
    m_nTarget = p.nEnd - p.nStep;
    m_nValue = p.nStart;
    m_nStep = p.nStep;
    m_nPreset = preset;
    m_byActive = 1;
    return true;
}

bool SCREEN_TRANSITION::Update() {
    // The Update after the stopping one still adds 0 and redraws the final value. For example,
    // after a fade-out the screen stays black every frame until the next Start.
    if (m_nStep == 0) m_byActive = 0;
    SetAlphaBlend(true);
    m_nValue += m_nStep;
    // The preset is only ever set by Start, but a damaged value must not index past the table.
    int effect = m_nPreset >> 1;
    if (effect >= 0 && effect < TRANSITION_EFFECTS) TransitionEffects[effect](this);
    // A positive step stops once the value goes above the target. A zero or negative step stops
    // once it goes below.
    if ((m_nStep > 0 && m_nValue > m_nTarget) || (m_nStep <= 0 && m_nValue < m_nTarget)) {
        m_nStep = 0;
        return false;
    }
    return true;
}

bool SCREEN_TRANSITION::IsActive() { return m_byActive != 0; }

bool SCREEN_TRANSITION::DrawWhite(SCREEN_TRANSITION* transition) {
    // Clamping keeps out-of-range values from spilling past the alpha byte when shifted.
    int alpha = ClampAlpha(transition->m_nValue);
    const float rect[4] = {0.0f, 0.0f, 64.0f, 64.0f};
    // A 64 by 64 cut scaled 10 by 8 covers 640 by 512.
    DrawSprite(&g_transitionTexture, VECTOR(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, VECTOR2(10.0f, 8.0f), VECTOR(), VECTOR(),
               static_cast<D3DCOLOR>(alpha) << 24 | 0xFFFFFF, rect, 0);
    return true;
}

bool SCREEN_TRANSITION::DrawBlack(SCREEN_TRANSITION* transition) {
    int alpha = ClampAlpha(transition->m_nValue);
    SetAlphaBlend(true);
    DrawSprite(&g_transitionTexture, VECTOR(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, VECTOR2(10.0f, 8.0f), VECTOR(), VECTOR(),
               static_cast<D3DCOLOR>(alpha) << 24, nullptr, 0);
    return true;
}

bool SCREEN_TRANSITION::LayOutColumns(SCREEN_TRANSITION* transition) {
    SPRITE strips[64];
    for (int i = 0; i < 64; ++i) {
        // Column i starts at 10 × i and is as wide as the current value.
        float x = 10.0f * static_cast<float>(i);
        float right = x + static_cast<float>(transition->m_nValue);
        FillStrip(&strips[i], x, 0.0f, VECTOR2(1.0f, 15.0f), x, 0.0f, right, 32.0f);
    }
    return true;
}

bool SCREEN_TRANSITION::LayOutNarrowingColumns(SCREEN_TRANSITION* transition) {
    SPRITE strips[64];
    // Capped at 64 so the loop stays inside the strip array.
    int count = std::clamp(transition->m_nValue, 0, 64);
    for (int i = 0; i < count; ++i) {
        float x = 32.0f * static_cast<float>(i);
        FillStrip(&strips[i], x, 0.0f, VECTOR2(1.0f, 1.0f), x, 0.0f, x + static_cast<float>(count - i - 1), 512.0f);
    }
    return true;
}

bool SCREEN_TRANSITION::LayOutRows(SCREEN_TRANSITION* transition) {
    SPRITE strips[48];
    for (int i = 0; i < 48; ++i) {
        float y = 10.0f * static_cast<float>(i);
        float bottom = y + static_cast<float>(transition->m_nValue);
        FillStrip(&strips[i], 0.0f, y, VECTOR2(1.0f, 1.0f), 0.0f, y, 1024.0f, bottom);
    }
    return true;
}

bool SCREEN_TRANSITION::LayOutNarrowingRows(SCREEN_TRANSITION* transition) {
    SPRITE strips[48];
    // Unlike the columns, this writes the cap back into the transition's own value, so m_nValue
    // itself stops at 48.
    if (transition->m_nValue > 48) transition->m_nValue = 48;
    int count = std::max(transition->m_nValue, 0);
    for (int i = 0; i < count; ++i) {
        float y = 32.0f * static_cast<float>(i);
        FillStrip(&strips[i], 0.0f, y, VECTOR2(1.0f, 1.0f), 0.0f, y, 512.0f, y + static_cast<float>(count - i - 1));
    }
    return true;
}

int TransitionAfterimageAlpha(int value) {
    // A value of 0 gives 64, and 100 gives 364, which is cut to 255.
    short alpha = static_cast<short>(3 * value + 64);
    return alpha > 255 ? 255 : alpha;
}

bool SCREEN_TRANSITION::SetAfterimageAlpha(SCREEN_TRANSITION* transition) {
    g_afterimage.SetAlpha(TransitionAfterimageAlpha(transition->m_nValue));
    return true;
}

// Switches to additive blending on every frame the effect runs, and returns SetBlendMode's result.
bool SCREEN_TRANSITION::SetBlend(SCREEN_TRANSITION*) { return SetBlendMode(BLEND_ADD); }

bool SCREEN_TRANSITION::DrawNothing(SCREEN_TRANSITION*) { return true; }
