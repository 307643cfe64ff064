/*
 * Builds and drives bump-mapped water. CreateBumpMap fills a V8U8 ripple texture, LAKE::Create
 * loads the lake picture and builds a quad and a one-cell grid, and Animate turns a 2x2 bump
 * matrix using a time shared by all lakes. BeginStages puts the ripple texture on stage 0 with
 * that matrix, and the lake picture on stage 1 looked up from camera-space position through a
 * projective texture transform. EndStages must follow to restore the saved transform and return
 * both stages to plain states. BUMP_WAVE keeps a sentinel-headed list of meshes that DrawAll draws
 * between those two calls, with g_lakes[0].
 */
#include "effects/lake.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log.h"
#include "effects/particle.h"
#include "graphics/model_object.h"
#include "graphics/buffer.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "platform/d3dx8/texture.h"

// Only element 0 is created, released and drawn by the code here; the others keep the
// constructor's null members.
LAKE g_lakes[LAKE_COUNT];

// Each Animate call on any lake adds 0.01, so two lakes animated in one frame both turn at double
// speed.
float LAKE::s_fTime = 0.0f;
MATRIX LAKE::s_matStage1;
MATRIX LAKE::s_matSavedStage1;

BUMP_WAVE BUMP_WAVE::s_head;
BUMP_WAVE* BUMP_WAVE::s_pTail = &BUMP_WAVE::s_head;
BUMP_WAVE g_bumpWaves;

namespace {

// Truncated toward zero, low byte kept.
std::uint8_t RippleTerm(float value) { return static_cast<std::uint8_t>(static_cast<int>(value) & 0xff); }

MESH_VERTEX Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    MESH_VERTEX out;
    out.x = x, out.y = y, out.z = z;
    out.nx = nx, out.ny = ny, out.nz = nz;
    out.u = u, out.v = v;
    return out;
}

// Creates a write-only managed buffer of count vertices and copies them in; false on either
// failure, and on a fill failure the created buffer stays in *vb.
bool MakeFilledBuffer(IDirect3DVertexBuffer8** vb, const MESH_VERTEX* vertices, UINT count) {
    const UINT bytes = count * sizeof(MESH_VERTEX);
    if (FAILED(GetGraphicsDevice()->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, MESH_VERTEX_FVF, D3DPOOL_MANAGED, vb)))
        return false;
    return SUCCEEDED(FillVertexBuffer(vertices, vb, bytes));
}

}  // namespace

// One level, no usage flags. Creation failure logs and returns null, while a failed lock or a
// too-narrow pitch returns the texture unfilled.
IDirect3DTexture8* CreateBumpMap(UINT width, UINT height, D3DFORMAT format) {
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(GetGraphicsDevice()->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture)) ||
        !texture) {
        LogPrintf("CreateBumpMap -> テクスチャの生成に失敗");
        return nullptr;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return texture;
    // Two bytes a texel: a narrower format is left unfilled rather than written past its rows.
    if (locked.Pitch < static_cast<INT>(width * 2)) {
        texture->UnlockRect(0);
        return texture;
    }
    auto* rows = static_cast<std::uint8_t*>(locked.pBits);
    for (UINT y = 0; y < height; ++y) {
        std::uint8_t* texel = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(locked.Pitch);
        for (UINT x = 0; x < width; ++x) {
            // u and v run over [0, 1) from texel (0, 0), so the rings centre on the top-left
            // texel, not the middle.
            const float u = static_cast<float>(x) / static_cast<float>(width);
            const float v = static_cast<float>(y) / static_cast<float>(height);
            // Each offset sums three waves with amplitudes 64, 32 and 16: rings of frequency 300
            // in r damped by exp(-5 r), a diagonal wave in u + v, and a skewed one in 0.85 u - v.
            const float r = std::sqrt(u * u + v * v);
            const float ring = std::exp(-5.0f * r);
            const float diagonal = 150.0f * (u + v);
            const float across = 140.0f * (0.85f * u - v);
            // Each term is truncated, cut to its low byte, and the byte sum wraps mod 256; V8U8
            // reads the byte as signed. At texel (0, 0): r = 0 and ring = 1, so du = 64 + 32 + 16
            // = 112 and dv = 0. A term of -3 is stored as 253 and read back as -3.
            const std::uint8_t du = static_cast<std::uint8_t>(RippleTerm(64.0f * std::cos(300.0f * r) * ring) +
                                                              RippleTerm(32.0f * std::cos(diagonal)) +
                                                              RippleTerm(16.0f * std::cos(across)));
            const std::uint8_t dv = static_cast<std::uint8_t>(RippleTerm(64.0f * std::sin(300.0f * r) * ring) +
                                                              RippleTerm(32.0f * std::sin(diagonal)) +
                                                              RippleTerm(16.0f * std::sin(across)));
            *texel++ = du;
            *texel++ = dv;
        }
    }
    texture->UnlockRect(0);
    return texture;
}

LAKE::LAKE()
    : m_pQuadVB(nullptr),
      m_pLakeTexture(nullptr),
      m_pGridVB(nullptr),
      m_pBumpTexture(nullptr),
      m_nGridColumns(0),
      m_nGridRows(0),
      m_nGridTriangles(0) {}

// Each resource is released before it is remade, so Create can run again on the same lake.
bool LAKE::Create(const char* path) {
    if (m_pBumpTexture) m_pBumpTexture->Release();
    // A null bump texture does not stop Create; the stages then run with no stage-0 texture.
    m_pBumpTexture = CreateBumpMap(BUMP_MAP_SIZE, BUMP_MAP_SIZE, D3DFMT_V8U8);

    if (m_pLakeTexture) {
        m_pLakeTexture->Release();
        m_pLakeTexture = nullptr;
    }
    // Zero sizes and levels let D3DX take the size from the file and build a full box-filtered mip
    // chain in R5G6B5.
    if (FAILED(D3DXCreateTextureFromFileExA(GetGraphicsDevice(), path, 0, 0, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED,
                                            D3DX_FILTER_NONE, D3DX_FILTER_BOX, 0xff000000, nullptr, nullptr,
                                            &m_pLakeTexture))) {
        m_pLakeTexture = nullptr;
        LogOpenError(path ? path : "");
        return false;
    }
    ReportLoadProblem(path);  // loaded from a damaged file: no line of the log names it

    if (m_pQuadVB) {
        m_pQuadVB->Release();
        m_pQuadVB = nullptr;
    }
    // A 2000 by 1000 quad in the z = 0 plane facing -z, its texture spanning the whole picture
    // with v = 0 on the top edge.
    const MESH_VERTEX quad[4] = {
        Vertex(-1000.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f),
        Vertex(-1000.0f, 1000.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f),
        Vertex(1000.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f),
        Vertex(1000.0f, 1000.0f, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f),
    };
    // A quad failure returns before the grid is touched, so an earlier grid buffer stays in place.
    if (!MakeFilledBuffer(&m_pQuadVB, quad, 4)) return false;

    if (m_pGridVB) {
        m_pGridVB->Release();
        m_pGridVB = nullptr;
    }
    // Two columns and two rows make one cell: 2 triangles and 6 vertices. With stepX = 5000 and
    // stepZ = 4000 it spans x from -5000 to 0 and z from -4000 to 0 at height 10, mapped to u 0 to
    // 1 and v 0 to 0.7.
    m_nGridColumns = 2;
    m_nGridRows = 2;
    m_nGridTriangles = (m_nGridColumns - 1) * (m_nGridRows - 1) * 2;
    const int cells = (m_nGridColumns - 1) * (m_nGridRows - 1);
    // Six vertices a cell, since the triangle list draws each cell as two triangles that share no
    // vertices.
    auto* grid = static_cast<MESH_VERTEX*>(std::malloc(sizeof(MESH_VERTEX) * static_cast<std::size_t>(cells) * 6));
    if (!grid) return false;
    const float stepX = 5000.0f / static_cast<float>(m_nGridColumns - 1);
    const float stepZ = 4000.0f / static_cast<float>(m_nGridRows - 1);
    const float stepU = 1.0f / static_cast<float>(m_nGridColumns - 1);
    const float stepV = 0.7f / static_cast<float>(m_nGridRows - 1);
    MESH_VERTEX* out = grid;
    for (int row = 0; row < m_nGridRows - 1; ++row)
        for (int column = 0; column < m_nGridColumns - 1; ++column) {
            const float x0 = -5000.0f + stepX * static_cast<float>(column), x1 = x0 + stepX;
            const float z0 = -4000.0f + stepZ * static_cast<float>(row), z1 = z0 + stepZ;
            const float u0 = stepU * static_cast<float>(column), u1 = u0 + stepU;
            const float v0 = stepV * static_cast<float>(row), v1 = v0 + stepV;
            // Clockwise seen from above, so the default culling keeps the top side.
            *out++ = Vertex(x0, 10.0f, z0, 0.0f, 1.0f, 0.0f, u0, v0);
            *out++ = Vertex(x0, 10.0f, z1, 0.0f, 1.0f, 0.0f, u0, v1);
            *out++ = Vertex(x1, 10.0f, z0, 0.0f, 1.0f, 0.0f, u1, v0);
            *out++ = Vertex(x1, 10.0f, z0, 0.0f, 1.0f, 0.0f, u1, v0);
            *out++ = Vertex(x0, 10.0f, z1, 0.0f, 1.0f, 0.0f, u0, v1);
            *out++ = Vertex(x1, 10.0f, z1, 0.0f, 1.0f, 0.0f, u1, v1);
        }
    const bool made = MakeFilledBuffer(&m_pGridVB, grid, static_cast<UINT>(m_nGridTriangles) * 3);
    std::free(grid);
    return made;
}

// Nulling each pointer lets Release run twice, or before Create, without releasing an object
// again.
void LAKE::Release() {
    if (m_pLakeTexture) {
        m_pLakeTexture->Release();
        m_pLakeTexture = nullptr;
    }
    if (m_pBumpTexture) {
        m_pBumpTexture->Release();
        m_pBumpTexture = nullptr;
    }
    if (m_pQuadVB) {
        m_pQuadVB->Release();
        m_pQuadVB = nullptr;
    }
    if (m_pGridVB) {
        m_pGridVB->Release();
        m_pGridVB = nullptr;
    }
}

void LAKE::Animate() {
    // At 0.01 a call and 9 radians a unit, the matrix turns 0.09 radians a call, a full turn in
    // about 70 calls.
    s_fTime += 0.01f;
    const float a = 9.0f * s_fTime;
    // A rotation by a, scaled to 0.04, so ripple offsets are shrunk before they shift the stage 1
    // lookup; no other entries are read.
    m_matBump._11 = 0.04f * std::cos(a);
    m_matBump._12 = -0.04f * std::sin(a);
    m_matBump._21 = 0.04f * std::sin(a);
    m_matBump._22 = 0.04f * std::cos(a);
}

// Must be paired with EndStages: it overwrites stage 0 and 1 states and the texture 1 transform,
// and saves only the transform.
void LAKE::BeginStages() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    // Stage 0 samples the ripple texture clamped, and its bump matrix perturbs the coordinates
    // that stage 1 looks up; alpha is off there.
    device->SetTexture(0, m_pBumpTexture);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatBits(m_matBump._11));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, FloatBits(m_matBump._12));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, FloatBits(m_matBump._21));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatBits(m_matBump._22));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);

    device->SetTexture(1, m_pLakeTexture);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);

    // Camera-space (x, y, z) to ((0.8 x + 0.5 z) / z, (0.8 y - 0.5 z) / z).
    s_matStage1.Identity();
    s_matStage1._11 = 0.8f;
    s_matStage1._22 = 0.8f;
    s_matStage1._31 = 0.5f;
    s_matStage1._32 = -0.5f;
    s_matStage1._33 = 1.0f;
    s_matStage1._44 = 0.0f;
    // The current transform is read before it is replaced so EndStages can put it back.
    device->GetTransform(D3DTS_TEXTURE1, &s_matSavedStage1);
    device->SetTransform(D3DTS_TEXTURE1, &s_matStage1);
    // Three coordinates with the projected flag divide the first two by the third; the
    // camera-space position replaces the vertex coordinates as input.
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
}

void LAKE::EndStages() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTransform(D3DTS_TEXTURE1, &s_matSavedStage1);
    device->SetTexture(1, nullptr);
    // Stage 1 is left off with plain coordinates: a projected camera-space lookup left behind
    // would bend the next draw that turns the stage on.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

    // Stage 0 goes to wrap addressing, a zero bump matrix, texture times current colour and point
    // filtering, whatever it held before.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatBits(0.0f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatBits(0.0f));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
}

// Draws only the grid buffer; without one the stages are still set and restored.
void LAKE::Draw() {
    BeginStages();
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetVertexShader(MESH_VERTEX_FVF);
    device->SetStreamSource(0, m_pGridVB, sizeof(MESH_VERTEX));
    if (m_pGridVB && m_nGridTriangles > 0)
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(m_nGridTriangles));
    EndStages();
}

// Create's result is not checked; on failure g_lakes[0] keeps whatever it managed to make.
void CreateLake() { g_lakes[0].Create("image\\Lake.bmp"); }

void ReleaseLake() { g_lakes[0].Release(); }

BUMP_WAVE::BUMP_WAVE() : MESH(), m_pNext(nullptr), m_fScale(0.0f), m_nNumber(0) {}

HRESULT BUMP_WAVE::Load(const char* path, DWORD fvf) { return MESH::Load(path, fvf); }

void BUMP_WAVE::Release() { MESH::Release(); }

// Works on the static list though called through g_bumpWaves. number keeps its low 8 bits, so 300
// is stored as 44.
void BUMP_WAVE::Add(const char* path, int number, VECTOR position, float scale) {
    auto* node = new (std::nothrow) BUMP_WAVE();
    if (!node) return;
    node->m_vPos = position;
    node->m_fScale = scale;
    node->m_nNumber = static_cast<unsigned char>(number);
    node->Load(path, MESH_VERTEX_FVF);
    s_pTail->m_pNext = node;
    s_pTail = node;
}

void BUMP_WAVE::DrawAll() {
    // One MODEL_OBJECT is reused for every wave; only position and scale are set, so its other
    // state carries over between waves and calls.
    static MODEL_OBJECT place;
    LAKE& lake = g_lakes[0];
    // Animation happens once per DrawAll call, so the ripple's speed follows the number of calls.
    lake.Animate();
    SetAlphaBlend(true);
    SetBlendMode(BLEND_ALPHA);
    lake.BeginStages();
    for (BUMP_WAVE* wave = s_head.m_pNext; wave; wave = wave->m_pNext) {
        place.m_vPos = wave->m_vPos;
        place.m_fScale = wave->m_fScale;
        wave->DrawAlpha(place.GetWorldMatrix(), 0.8f);
    }
    lake.EndStages();
    SetAlphaBlend(true);
    SetCulling(true);
    SetBlendMode(BLEND_ALPHA);
}

// next is read before the node is deleted; the tail returns to the sentinel so the next Add
// appends to an empty list.
void BUMP_WAVE::FreeAll() {
    BUMP_WAVE* node = s_head.m_pNext;
    while (node) {
        BUMP_WAVE* next = node->m_pNext;
        node->Release();
        delete node;
        node = next;
    }
    s_pTail = &s_head;
    s_head.m_pNext = nullptr;
}

// Moving the tail back keeps later Adds linked when the last node is removed.
void BUMP_WAVE::Unlink(BUMP_WAVE* previous, BUMP_WAVE* node) {
    if (!previous || !node) return;
    node->Release();
    if (s_pTail == node) s_pTail = previous;
    previous->m_pNext = node->m_pNext;
    delete node;
}
