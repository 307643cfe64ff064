// Two subjects: the vertex-shader lighting set, and MESH's draw methods (graphics/mesh.h), one
// through a shader of the set, the others through the fixed-function stages.
#include "graphics/shader_set.h"

#include "core/log.h"
#include "graphics/buffer.h"
#include "graphics/device.h"
#include "graphics/envmap.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "platform/d3dx8/texture.h"

const char* g_szVertexShaderFiles[VERTEX_SHADER_COUNT] = {
    "vsh\\diffuse.vsh",    "vsh\\specular.vsh", "vsh\\normal.vsh", "vsh\\texspec.vsh",
    "vsh\\hemisphere.vsh", "vsh\\hemi_amb.vsh", "vsh\\hemi_spec.vsh", "vsh\\soft.vsh",
};
// Stream 0: v0 position, v3 normal, v7 texture coordinates of the standard vertex.
const DWORD g_dwVertexShaderDecl[5] = {0x20000000, 0x40020000, 0x40020003, 0x40010007, 0xFFFFFFFF};
// Filled by LoadShaders in the order of g_szVertexShaderFiles; a handle of 0 makes
// SetupVertexShader fall back to the fixed pipeline.
DWORD g_hVertexShaders[VERTEX_SHADER_COUNT];
DWORD g_hEdgeShader;
int g_nShaderIndex;
// SetupVertexShader reads x as pitch, y as yaw and z as roll to turn the base light.
D3DXVECTOR4 g_vLightAngles(0.0f, -1.0f, 0.0f, 0.0f);
// Rebuilt from g_vLightAngles on each SetupVertexShader call.
D3DXVECTOR4 g_vLightDirection(0.0f, 1.0f, 0.0f, 0.0f);
IDirect3DTexture8* g_pSpecTexture;
IDirect3DTexture8* g_pMetalTexture;
IDirect3DTexture8* g_pSoftTexture;

namespace {

// Set while the selected index has no shader and the fixed pipeline lights the groups instead.
bool s_bFixedFallback = false;

bool SetConstant(DWORD reg, const D3DXVECTOR4& v) {
    return SUCCEEDED(GetGraphicsDevice()->SetVertexShaderConstant(reg, &v, 1));
}

void SetStage(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    GetGraphicsDevice()->SetTextureStageState(stage, type, value);
}

void ModulateStage0() {
    SetStage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// Indices 3 and 7: a second texture added to, or multiplied with, the modulated first.
void SetTwoStages(IDirect3DTexture8* texture, D3DTEXTUREOP stage1) {
    // Both stages filter linearly and stage 1 combines its texture with the current result by the
    // given op. Only U is clamped; ResetShaderStages puts both stages back to wrap.
    GetGraphicsDevice()->SetTexture(1, texture);
    SetStage(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    SetStage(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    SetStage(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    SetStage(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    ModulateStage0();
    SetStage(1, D3DTSS_COLOROP, stage1);
    SetStage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    SetStage(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
}

}  // namespace

// A texture with the parameters of the set's own three.
static bool LoadShaderTexture(const char* path, IDirect3DTexture8** texture) {
    // Zero width, height and mip levels take the file's size and a full mip chain; the managed
    // pool lets Direct3D restore the texture after a device reset.
    return SUCCEEDED(D3DXCreateTextureFromFileExA(GetGraphicsDevice(), path, 0, 0, 0, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR, 0,
                                                  nullptr, nullptr, texture));
}

// Accepts a null slot or a null object and nulls the slot, so a second call does nothing.
void SafeRelease(IUnknown** object) {
    if (object && *object) {
        (*object)->Release();
        *object = nullptr;
    }
}

namespace {

// Every failure keeps the log's "OpenError" line, with the assembler's reason beside it; a shader
// the device refused has had its own line just before.
bool LoadSetShader(const char* file, DWORD* handle) {
    HRESULT hr = LoadVertexShader(file, handle, g_dwVertexShaderDecl);
    if (FAILED(hr)) LogOpenError(file);
    return SUCCEEDED(hr);
}

}  // namespace

bool LoadShaders() {
    // Loads the edge shader, the eight set shaders, then the three textures, and stops with false
    // at the first failure; whatever loaded before stays loaded for ReleaseShaders to free.
    if (!LoadSetShader("vsh\\edge.vsh", &g_hEdgeShader)) return false;
    for (int i = 0; i < VERTEX_SHADER_COUNT; ++i)
        if (!LoadSetShader(g_szVertexShaderFiles[i], &g_hVertexShaders[i])) return false;
    struct {
        const char* file;
        IDirect3DTexture8** texture;
    } const textures[] = {
        {"image\\spec.bmp", &g_pSpecTexture},
        {"image\\metal.bmp", &g_pMetalTexture},
        {"image\\soft.bmp", &g_pSoftTexture},
    };
    for (const auto& t : textures) {
        if (!LoadShaderTexture(t.file, t.texture)) {
            LogOpenError(t.file);
            return false;
        }
        ReportLoadProblem(t.file);  // loaded from a damaged file: no line of the log names it
    }
    return true;
}

void ReleaseShaders() {
    // Each texture slot is nulled after its release, so a second call releases no texture again.
    IDirect3DTexture8** textures[] = {&g_pSoftTexture, &g_pMetalTexture, &g_pSpecTexture};
    for (IDirect3DTexture8** t : textures) {
        if (*t) (*t)->Release();
        *t = nullptr;
    }
    for (DWORD& handle : g_hVertexShaders) FreeVertexShader(&handle);
    FreeVertexShader(&g_hEdgeShader);
}

// Registers written here: c0 to c3 the transposed world-view-projection, c4 to c7 the transposed
// world, c8 to c11 the inverse world, c13 the light and c20 the up vector in object space, c14 the
// view's translation row taken into object space; c15 comes from SetShaderMaterial. Alpha blending
// stays off until ResetShaderStages turns it back on, so each call needs its reset.
bool SetupVertexShader(MATRIX world, unsigned char index) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    g_nShaderIndex = index;
    SetAlphaBlend(false);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);

    D3DXMATRIX turn;
    // With all angles 0 the base (-0.1, 1, -0.1) is only normalised, to about (-0.099, 0.990,
    // -0.099).
    D3DXMatrixRotationYawPitchRoll(&turn, g_vLightAngles.y, g_vLightAngles.x, g_vLightAngles.z);
    const D3DXVECTOR4 light(-0.1f, 1.0f, -0.1f, 0.0f);
    D3DXVec4Transform(&g_vLightDirection, &light, &turn);
    D3DXVec4Normalize(&g_vLightDirection, &g_vLightDirection);

    SetConstant(12, D3DXVECTOR4(0.0f, 0.5f, 1.0f, 2.0f));
    SetConstant(16, D3DXVECTOR4(1.0f, 1.0f, 1.0f, 1.0f));
    SetConstant(17, D3DXVECTOR4(0.8f, 0.8f, 0.8f, 1.0f));
    SetConstant(18, D3DXVECTOR4(1.0f, 1.0f, 1.0f, 1.0f));
    SetConstant(19, D3DXVECTOR4(0.8f, 0.8f, 0.8f, 1.0f));

    D3DXMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    const D3DXMATRIX w = world;
    D3DXMATRIX m = w * view * projection;
    D3DXMatrixTranspose(&m, &m);
    if (FAILED(device->SetVertexShaderConstant(0, &m, 4))) return false;
    D3DXMatrixTranspose(&m, &w);
    if (FAILED(device->SetVertexShaderConstant(4, &m, 4))) return false;
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &w);
    if (FAILED(device->SetVertexShaderConstant(8, &inverse, 4))) return false;
    D3DXVECTOR4 v;
    // The inverse world takes the light into the space of the untransformed vertices the shader
    // receives.
    D3DXVec4Transform(&v, &g_vLightDirection, &inverse);
    D3DXVec4Normalize(&v, &v);
    if (!SetConstant(13, v)) return false;
    const D3DXVECTOR4 eye(view._41, view._42, view._43, 1.0f);
    D3DXVec4Transform(&v, &eye, &inverse);
    if (!SetConstant(14, v)) return false;
    const D3DXVECTOR4 up(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXVec4Transform(&v, &up, &inverse);
    D3DXVec4Normalize(&v, &v);
    if (!SetConstant(20, v)) return false;

    // Handle 0 is no shader at all: such an index is lit by the fixed pipeline instead.
    s_bFixedFallback = index >= VERTEX_SHADER_COUNT || g_hVertexShaders[index] == 0;
    if (s_bFixedFallback) {
        device->SetTransform(D3DTS_WORLD, &w);
        device->SetVertexShader(MESH_VERTEX_FVF);
        SetLighting(true);
    } else {
        device->SetVertexShader(g_hVertexShaders[index]);
    }

    // Indices 1, 4, 5 and 6 modulate stage 0 and switch stage 1 off; 2 binds the specular texture
    // to stage 1 with its ops untouched; 3 adds the metal texture and 7 multiplies by the soft
    // one; 0 and other values leave the stages as they are.
    switch (index) {
    case 1:
    case 4:
    case 5:
    case 6:
        ModulateStage0();
        SetStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        break;
    case 2:
        device->SetTexture(1, g_pSpecTexture);
        break;
    case 3:
        SetTwoStages(g_pMetalTexture, D3DTOP_ADD);
        break;
    case 7:
        SetTwoStages(g_pSoftTexture, D3DTOP_MODULATE);
        break;
    default:
        break;
    }
    return true;
}

bool SetShaderMaterial(IDirect3DTexture8* texture, D3DMATERIAL8 material) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    const D3DXVECTOR4 diffuse(material.Diffuse.r, material.Diffuse.g, material.Diffuse.b, material.Diffuse.a);
    // Register 15 takes the diffuse colour for the shaders; the fixed fallback gets the whole
    // material instead. Without a texture, stage 0 selects its second argument alone.
    if (!SetConstant(15, diffuse)) return false;
    if (s_bFixedFallback) device->SetMaterial(&material);
    if (texture) {
        device->SetTexture(0, texture);
        SetStage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    } else {
        SetStage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    }
    return true;
}

void ResetShaderStages() {
    // Undoes SetupVertexShader: unbinds both textures, restores wrap addressing with stage 1 off,
    // and turns alpha blending back on. The fallback flag clears here, so each set-up is answered
    // by one reset.
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    ModulateStage0();
    SetStage(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    SetStage(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    SetStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    SetStage(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    SetStage(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    SetAlphaBlend(true);
    // The fallback leaves lighting off, as the shader path does.
    if (s_bFixedFallback) SetLighting(false);
    s_bFixedFallback = false;
}

// The order is fixed: shader set-up, buffers, then per group its material and draw, then the reset
// that puts stages and blending back.
bool MESH::DrawWithShader(MATRIX world, unsigned char shader) {
    if (!m_bLoaded) return false;
    CheckView(world);
    SetupVertexShader(world, shader);
    SetBuffers();
    for (DWORD i = 0; i < m_dwGroups; ++i) {
        SetShaderMaterial(m_ppTextures[i], m_pMaterials[i]);
        DrawGroup(i);
    }
    ResetShaderStages();
    return true;
}

// The alpha is written into m_pMaterials and stays there, so a later Draw of this mesh uses it
// too. Lighting is on only for these draws.
bool MESH::DrawAlpha(MATRIX world, float alpha) {
    if (!m_bLoaded) return false;
    CheckView(world);
    IDirect3DDevice8* device = GetGraphicsDevice();
    SetLighting(true);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetVertexShader(MESH_VERTEX_FVF);
    SetBuffers();
    for (DWORD i = 0; i < m_dwGroups; ++i) {
        m_pMaterials[i].Diffuse.a = alpha;
        device->SetMaterial(&m_pMaterials[i]);
        DrawGroup(i);
    }
    SetLighting(false);
    return true;
}

// A group with no texture does not unbind one, so it draws with the previous group's texture or
// whatever was bound before the call. Afterwards the blend factors are the alpha preset and stage
// 0 has no texture.
bool MESH::Draw(MATRIX world) {
    if (!m_bLoaded) return false;
    CheckView(world);
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetVertexShader(MESH_VERTEX_FVF);
    SetBuffers();
    for (DWORD i = 0; i < m_dwGroups; ++i) {
        if (m_ppTextures[i]) device->SetTexture(0, m_ppTextures[i]);
        device->SetMaterial(&m_pMaterials[i]);
        DrawGroup(i);
    }
    SetBlendMode(BLEND_ALPHA);
    device->SetTexture(0, nullptr);
    return true;
}

// Group textures are not bound: g_envMap's Begin and End bracket every group, and only the
// materials change between them.
bool MESH::DrawEnvMap(MATRIX world) {
    if (!m_bLoaded) return false;
    CheckView(world);
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetVertexShader(MESH_VERTEX_FVF);
    SetBuffers();
    g_envMap.Begin();
    for (DWORD i = 0; i < m_dwGroups; ++i) {
        device->SetMaterial(&m_pMaterials[i]);
        DrawGroup(i);
    }
    g_envMap.End();
    SetBlendMode(BLEND_ALPHA);
    device->SetTexture(0, nullptr);
    return true;
}
