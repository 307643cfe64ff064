/*
 * Loads one picture into a texture and, between Begin and End, maps it onto stage 0 using each
 * vertex's camera-space normal as texture coordinates through a scale-and-offset matrix. End puts
 * back the stage-0 transform that Begin saved and switches coordinate generation off. Release logs
 * the file and drops the texture.
 */
#include "graphics/envmap.h"

#include "core/log.h"
#include "graphics/device.h"
#include "platform/d3dx8/texture.h"

namespace {
const char* const kEnvMapFile = "image\\earthenvmap.jpg";
}

D3DXMATRIX EnvMapTextureTransform() {
    D3DXMATRIX scale, move;
    // Scaling comes first, then the move: a normal with x = 1 gives u = 0.5 * 1 + 0.5 = 1, and one
    // with y = 1 gives v = -0.5 + 0.5 = 0.
    D3DXMatrixScaling(&scale, 0.5f, -0.5f, 1.0f);
    D3DXMatrixTranslation(&move, 0.5f, 0.5f, 0.0f);
    return scale * move;
}

void ENVMAP::Load() {
    m_pTexture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileA(GetGraphicsDevice(), kEnvMapFile, &m_pTexture))) {
        // Reset on failure, so Begin returns false for the rest of the run.
        m_pTexture = nullptr;
        LogLoadFailure(kEnvMapFile, kEnvMapFile);
    } else {
        ReportLoadProblem(kEnvMapFile);  // loaded from a damaged file: no line of the log names it
    }
}

void ENVMAP::Release() {
    LogRelease(kEnvMapFile);
    if (m_pTexture) m_pTexture->Release();
    m_pTexture = nullptr;
}

bool ENVMAP::Begin() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    // Saved before the texture check, so End restores a valid matrix even after Begin returned
    // false.
    device->GetTransform(D3DTS_TEXTURE0, &m_matSaved);
    if (!m_pTexture) return false;
    device->SetTexture(0, m_pTexture);
    const D3DXMATRIX transform = EnvMapTextureTransform();
    device->SetTransform(D3DTS_TEXTURE0, &transform);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    // Only the first two outputs of the transform are used as (u, v).
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    return true;
}

void ENVMAP::End() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetTransform(D3DTS_TEXTURE0, &m_matSaved);
    // Coordinate set 0 again, in place of the generated camera-space normals.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}
