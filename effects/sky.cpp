/*
 * Draws the sky mesh scaled by SKY_SCALE at a static MODEL_OBJECT's placement, with depth testing
 * and depth writing off and the fog range widened to half the start and twice the end. Afterwards
 * it restores depth testing and writing, point filtering, a zero LOD bias and the normal fog range
 * for everything drawn later.
 */
#include "effects/sky.h"

#include "effects/particle.h"
#include "graphics/buffer.h"
#include "graphics/device.h"
#include "graphics/model_object.h"
#include "graphics/render_state.h"

namespace {

constexpr float FOG_START = 1000.0f;
constexpr float FOG_END = 100000.0f;
constexpr D3DCOLOR FOG_COLOUR = 0xffc8c8c8;
constexpr float SKY_SCALE = 20000.0f;

}  // namespace

void SKY::Load() { m_mesh.Load("x\\sky.x", MESH_VERTEX_FVF); }

void SKY::Release() { m_mesh.Release(); }

void SKY::Draw() {
    static MODEL_OBJECT place;
    IDirect3DDevice8* device = GetGraphicsDevice();
    SetZEnable(false);
    // Its own, wider fog range, so the dome fades into the fog colour at the horizon.
    SetFogEnable(true);
    SetFog(FOG_START / 2.0f, FOG_END * 2.0f, FOG_COLOUR);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    place.m_fScale = SKY_SCALE;
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    // A bias of -1 selects a sharper mip level; D3D8 reads the float's bit pattern out of the
    // DWORD.
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, FloatBits(-1.0f));
    m_mesh.Draw(place.GetWorldMatrix());
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, 0);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    SetZEnable(true);
    SetFog(FOG_START, FOG_END, FOG_COLOUR);
}
