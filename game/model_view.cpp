/*
 * Shows the character table's models one at a time, spinning at the origin, with a chosen lighting
 * shader and caption text. Create loads one mesh per record, up to the slot count, and Delete
 * releases them and the sound. Each Frame draws the selected mesh, then reads the keys to change
 * the shader, light, selection and leave. A leave is two steps: Z or X starts a fade-out and
 * records the next scene in the shared globals. A later Frame, once the fade has ended, switches
 * scene and starts a fade-in.
 */
#include "game/model_view.h"

#include <cstdio>

#include "core/key_pad.h"
#include "game/chara_table.h"
#include "game/scene.h"
#include "game/transition.h"
#include "graphics/device.h"
#include "graphics/model_object.h"
#include "graphics/shader_set.h"
#include "graphics/system_font.h"
#include "platform/d3dx8/math.h"

int g_nModelViewSel = 0;
int g_nModelViewShader = 0;
unsigned char g_bModelViewLeave = 0;
int g_nModelViewNext = 0;

namespace {

constexpr DWORD MESH_VERTEX_FORMAT = 274;

}  // namespace

// For example, 20 records give 16 and a negative count gives 0, so every index below the result is
// a loaded slot.
int ModelViewCount() {
    int count = g_charaTable.m_nCount;
    if (count < 0) return 0;
    return count > MODEL_VIEW_SLOTS ? MODEL_VIEW_SLOTS : count;
}

bool MODEL_VIEW::Create() {
    // A leave left pending by Esc during the fade-out is not carried into this visit.
    g_bModelViewLeave = 0;
    g_nModelViewNext = 0;
    for (int i = 0; i < ModelViewCount(); ++i) m_mesh[i].Load(g_charaTable.m_records[i].m_szModel, MESH_VERTEX_FORMAT);
    return true;
}

bool MODEL_VIEW::Delete() {
    m_sound.Release();
    for (MESH& mesh : m_mesh) mesh.Release();  // an unloaded slot releases nothing
    return true;
}

bool MODEL_VIEW::Frame() {
    static MODEL_OBJECT s_model;
    IDirect3DDevice8* device = GetGraphicsDevice();
    int count = ModelViewCount();
    // A type kept from an earlier table that no longer fits shows nothing rather than a stray slot.
    bool shown = g_nModelViewSel >= 0 && g_nModelViewSel < count;

    SetDefaultRenderStates();
    if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00808080, 1.0f, 0);

    s_model.m_vPos = VECTOR(0.0f, 0.0f, 0.0f);
    if (shown) s_model.m_fScale = g_charaTable.m_records[g_nModelViewSel].m_fScale;
    s_model.m_fAngleY += 0.01f;

    if (g_keyPad.IsTriggered(BUTTON_S)) g_nModelViewShader = (g_nModelViewShader + 1) % 8;
    if (shown) m_mesh[g_nModelViewSel].DrawWithShader(s_model.GetWorldMatrix(), static_cast<unsigned char>(g_nModelViewShader));

    // Each frame the key is held moves the w of both light vectors by 1, with no limit.
    if (IsKeyHeld(VK_RIGHT)) {
        g_vLightAngles.w += 1.0f;
        g_vLightDirection.w += 1.0f;
    }
    if (IsKeyHeld(VK_LEFT)) {
        g_vLightAngles.w -= 1.0f;
        g_vLightDirection.w -= 1.0f;
    }

    if (device) {
        D3DXMATRIX view, projection;
        D3DXMatrixTranslation(&view, 0.0f, -100.0f, 1500.0f);
        D3DXMatrixPerspectiveFovLH(&projection, 0.785398f, 1.333333f, 100.0f, 600000.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    char text[600];
    if (shown) {
        std::snprintf(text, sizeof text, "No:%d\nmodel:%s", g_nModelViewSel, g_charaTable.m_records[g_nModelViewSel].m_szModel);
        DrawSystemText(text, 16, 420, 0xFFFFFFFF);
    }
    std::snprintf(text, sizeof text, "vertex:%s", g_szVertexShaderFiles[g_nModelViewShader]);
    DrawSystemText(text, 16, 380, 0xFFFFFFFF);

    // With no model to offer the arrows change nothing.
    if (count > 0) {
        // With count 3, right from 2 gives 0 and left from 0 gives 2. A selection left out of
        // range, say 5, returns to 0 on one right press, but each left press only steps it down by
        // one.
        if (g_keyPad.IsRepeated(BUTTON_RIGHT)) g_nModelViewSel = g_nModelViewSel + 1 >= count ? 0 : g_nModelViewSel + 1;
        if (g_keyPad.IsRepeated(BUTTON_LEFT)) g_nModelViewSel = g_nModelViewSel <= 0 ? count - 1 : g_nModelViewSel - 1;
    }

    if (!g_bModelViewLeave) {
        // When Start returns false, nothing is recorded and the press is lost.
        if (g_keyPad.IsTriggered(BUTTON_Z) && g_transition.Start(TRANSITION_FADE_OUT)) {
            g_nModelViewNext = 1;
            g_bModelViewLeave = 1;
        }
        if (g_keyPad.IsTriggered(BUTTON_X) && g_transition.Start(TRANSITION_FADE_OUT)) {
            g_nModelViewNext = 2;
            g_bModelViewLeave = 1;
        }
    }
    // The pending leave is cleared before DeleteScene and SetScene, so the next visit starts with
    // none. The fade-in starts even for an unknown next value.
    if (g_bModelViewLeave && !g_transition.IsActive()) {
        const int next = g_nModelViewNext;
        g_bModelViewLeave = 0;
        g_nModelViewNext = 0;
        if (next == 1 || next == 2) {
            DeleteScene(SCENE_MODEL_VIEW);
            SetScene(next == 1 ? SCENE_TITLE : SCENE_STAGE_SELECT);
        }
        g_transition.Start(TRANSITION_FADE_IN);
    }
    return true;
}
