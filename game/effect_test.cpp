/*
 * A test scene for the ring and arc effects. Each frame adds a ring at the screen centre on a
 * timer, clears the screen once the frame timer is done, and sets the render states. A new
 * left-button press starts a fade of the sky texture and spawns an arc at the cursor plus another
 * ring. All effects are then updated. Create and Delete load and release the texture the fade
 * uses.
 */
#include "game/effect_test.h"

#include "core/window_globals.h"
#include "core/frame_timer.h"
#include "core/key_pad.h"
#include "core/mouse.h"
#include "effects/ring_arc.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "platform/win32/win32.h"

// The click burst: an arc from the cursor and a ring from the centre.
static void SpawnClickEffects();

TEXTURE g_texEffectTest;
FADE g_fade;
int g_nRingTimer = 0;
float g_fRingAngle = 0.0f;
float g_fClickRingAngle = 0.0f;
unsigned char g_bClickLatch = 0;

namespace {

// Each ring starts this much further round than the one before.
constexpr float RING_ANGLE_STEP = 0.785f;
constexpr float RING_SPEED = 0.1f;

}  // namespace

bool EFFECT_TEST::Create() { return g_texEffectTest.Load("image\\sky.bmp", D3DFMT_A8R8G8B8); }

bool EFFECT_TEST::Delete() { return g_texEffectTest.Release(); }

bool EFFECT_TEST::Frame() {
    ++g_nRingTimer;
    // The timer passes 8 on the ninth frame, so a ring is added every nine frames, each turned
    // 0.785 further than the last.
    if (g_nRingTimer > 8) {
        g_fRingAngle += RING_ANGLE_STEP;
        g_rings.Add(320.0f, 240.0f, g_fRingAngle, RING_SPEED);
        g_nRingTimer = 0;
    }

    if (g_frameTimer.IsFrameDone()) {
        if (IDirect3DDevice8* device = GetGraphicsDevice()) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
        }
    }

    SetCulling(true);
    SetAlphaBlend(true);
    SetLighting(false);
    SetZEnable(false);
    SetFogEnable(false);

    // The latch makes a held button fire once per press; it clears only when the button is
    // released.
    if (!IsKeyHeld(VK_LBUTTON)) {
        g_bClickLatch = 0;
    } else if (!g_bClickLatch) {
        g_fade.Start(&g_texEffectTest);
        SpawnClickEffects();
        g_bClickLatch = 1;
    }

    g_arcs.UpdateAll();
    g_rings.UpdateAll();

    // The fade is updated under BLEND_ALPHA_TWIN, and the mode is left at BLEND_ALPHA for what
    // draws next.
    SetBlendMode(BLEND_ADD);
    SetBlendMode(BLEND_ALPHA_TWIN);
    g_fade.Update();
    SetBlendMode(BLEND_ALPHA);
    return true;
}

static void SpawnClickEffects() {
    MOUSE mouse;
    VECTOR2 cursor = mouse.GetClientPos(g_hWnd);
    g_arcs.Add(cursor.x, cursor.y, 0.0f, 0.0f, 350.0f, 0.0f);
    // Click rings turn by their own angle, apart from the timed rings, so clicks do not shift the
    // timed sequence.
    g_fClickRingAngle += RING_ANGLE_STEP;
    g_rings.Add(320.0f, 240.0f, g_fClickRingAngle, RING_SPEED);
}
