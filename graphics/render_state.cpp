/*
 * Wraps single Direct3D render-state and texture-stage calls into one-call setters, with blend
 * presets looked up from an eight-entry table of source and destination factors. Each setter
 * fetches the device per call; only SetFog checks that one exists, so the rest need a created
 * device. The bool setters all return true whatever happens.
 */
#include "graphics/render_state.h"

#include <bit>

#include "graphics/device.h"

namespace {

struct BLEND_PRESET {
    DWORD dwSrc;
    DWORD dwDest;
};

// Indexed by the BLEND_ constants; entries 1 and 3 hold the same pair.
const BLEND_PRESET BLEND_PRESETS[8] = {
    {D3DBLEND_ONE, D3DBLEND_ZERO},         {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE},     {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},    {D3DBLEND_ONE, D3DBLEND_ONE},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ONE},    {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO},
};

}  // namespace

bool SetBlendMode(int preset) {
    // Out of range still returns true, so the caller cannot tell the call was ignored.
    if (preset < 0 || preset > 7) return true;
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetRenderState(D3DRS_SRCBLEND, BLEND_PRESETS[preset].dwSrc);
    device->SetRenderState(D3DRS_DESTBLEND, BLEND_PRESETS[preset].dwDest);
    return true;
}

bool SetAlphaBlend(bool on) {
    GetGraphicsDevice()->SetRenderState(D3DRS_ALPHABLENDENABLE, static_cast<unsigned char>(on));
    return true;
}

bool SetLighting(bool on) {
    GetGraphicsDevice()->SetRenderState(D3DRS_LIGHTING, static_cast<unsigned char>(on));
    return true;
}

bool SetFogEnable(bool on) {
    GetGraphicsDevice()->SetRenderState(D3DRS_FOGENABLE, static_cast<unsigned char>(on));
    return true;
}

bool SetZEnable(bool on) {
    GetGraphicsDevice()->SetRenderState(D3DRS_ZENABLE, on ? TRUE : FALSE);
    return true;
}

bool SetCulling(bool on) {
    // On culls counter-clockwise faces; off draws both sides.
    GetGraphicsDevice()->SetRenderState(D3DRS_CULLMODE, on ? D3DCULL_CCW : D3DCULL_NONE);
    return true;
}

bool SetFillMode(int mode) {
    // The mode reaches the device unchecked as a D3DFILLMODE value.
    GetGraphicsDevice()->SetRenderState(D3DRS_FILLMODE, static_cast<DWORD>(mode));
    return true;
}

void SetStageTextureTimesDiffuse() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

bool SetStageModulate(unsigned char stage, unsigned char mode) {
    if (mode == STAGE_MODULATE_DIFFUSE) {
        SetStageTextureTimesDiffuse();
        return true;
    }
    IDirect3DDevice8* device = GetGraphicsDevice();
    // The colour is the texture times the previous stage's result; COLORARG0 is set too although
    // MODULATE reads only arguments 1 and 2. Alpha is the vertex colour's alone.
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG0, D3DTA_CURRENT);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    return true;
}

void SetFog(float start, float end, D3DCOLOR colour) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;
    device->SetRenderState(D3DRS_FOGCOLOR, colour);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // The device takes fog distances as the float's bits in a DWORD, hence bit_cast; a value
    // conversion would turn 0.5 into 0.
    device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(start));
    device->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(end));
}
