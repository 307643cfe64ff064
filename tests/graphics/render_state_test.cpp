/*
 * Checks the render-state helpers by calling each one and reading the result back through the
 * fixture's RenderState and StageState getters. The areas covered are blend presets by number and
 * by name, on/off switches, fill mode and texture-stage modulate setups. The last test instead
 * draws into an off-screen target and compares the blended pixels with factors worked out by hand.
 */
#include "graphics/render_state.h"

#include <algorithm>

#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

// Adds only the Start call after the base SetUp; the tests below use the device from their first
// line on.
class RenderStateTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
};

// By number and by the name the callers pass.
TEST_F(RenderStateTest, BlendPresetsSetSourceAndDestination) {
    // preset is the raw number and name is the constant callers pass; both must yield the same
    // source/destination pair, and presets 1 and 3 share one pair.
    struct Preset {
        int preset;
        DWORD src, dst;
        int name;
    } presets[] = {
        {0, D3DBLEND_ONE, D3DBLEND_ZERO, BLEND_OPAQUE},
        {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, BLEND_ALPHA},
        {2, D3DBLEND_SRCALPHA, D3DBLEND_ONE, BLEND_ADD},
        {3, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, BLEND_ALPHA_TWIN},
        {4, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, BLEND_MULTIPLY},
        {5, D3DBLEND_ONE, D3DBLEND_ONE, BLEND_ADD_PLAIN},
        {6, D3DBLEND_DESTCOLOR, D3DBLEND_ONE, BLEND_BRIGHTEN},
        {7, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, BLEND_INVERT},
    };
    for (const Preset& p : presets) {
        for (int preset : {p.preset, p.name}) {
            // Switching first to a different preset means the check sees a real write. Before
            // preset 0 (ONE, ZERO) it sets BLEND_ADD_PLAIN (ONE, ONE), because BLEND_OPAQUE would
            // already hold the expected pair.
            SetBlendMode(p.preset == 0 ? BLEND_ADD_PLAIN : BLEND_OPAQUE);
            EXPECT_TRUE(SetBlendMode(preset));
            EXPECT_EQ(RenderState(D3DRS_SRCBLEND), p.src) << p.preset << " " << preset;
            EXPECT_EQ(RenderState(D3DRS_DESTBLEND), p.dst) << p.preset << " " << preset;
        }
    }
}

// Starting from preset 5 (ONE, ONE), numbers past either end of the eight-entry table still return
// true and leave both factors as they were.
TEST_F(RenderStateTest, BlendPresetOutsideTheTableChangesNothing) {
    SetBlendMode(5);
    for (int preset : {8, 100, -1}) {
        EXPECT_TRUE(SetBlendMode(preset));
        EXPECT_EQ(RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
        EXPECT_EQ(RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    }
}

TEST_F(RenderStateTest, SwitchesSetTheirStatesOnAndOff) {
    // Each row pairs a setter with the state it writes and the values expected for true and false;
    // culling maps to CCW and NONE rather than 1 and 0.
    struct Switch {
        bool (*set)(bool);
        D3DRENDERSTATETYPE state;
        DWORD on, off;
    } switches[] = {
        {SetAlphaBlend, D3DRS_ALPHABLENDENABLE, 1, 0},
        {SetLighting, D3DRS_LIGHTING, 1, 0},
        {SetFogEnable, D3DRS_FOGENABLE, 1, 0},
        {SetZEnable, D3DRS_ZENABLE, TRUE, FALSE},
        {SetCulling, D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE},
    };
    for (const Switch& s : switches) {
        EXPECT_TRUE(s.set(true));
        EXPECT_EQ(RenderState(s.state), s.on) << s.state;
        EXPECT_TRUE(s.set(false));
        EXPECT_EQ(RenderState(s.state), s.off) << s.state;
    }
}

TEST_F(RenderStateTest, WireframeThenSolidReturnsToSolidFill) {
    SetFillMode(D3DFILL_WIREFRAME);
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_WIREFRAME));
    SetFillMode(D3DFILL_SOLID);
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), static_cast<DWORD>(D3DFILL_SOLID));
}

// Mode STAGE_MODULATE_DIFFUSE writes stage 0 even though stage 1 is passed. Colour and alpha
// become texture times diffuse, and stage 1 is disabled so the cascade ends there.
TEST_F(RenderStateTest, ModulateModeOneAlwaysSetsStageZero) {
    EXPECT_TRUE(SetStageModulate(1, STAGE_MODULATE_DIFFUSE));
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(0, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_TEXTURE));
    EXPECT_EQ(StageState(0, D3DTSS_COLORARG2), static_cast<DWORD>(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAARG1), static_cast<DWORD>(D3DTA_TEXTURE));
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAARG2), static_cast<DWORD>(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
}

// Any other mode configures the stage it is given: colour multiplies the texture by the current
// result and alpha takes diffuse through SELECTARG1. Stage 0's alpha op is also expected at
// SELECTARG1 afterwards.
TEST_F(RenderStateTest, OtherModulateModesMultiplyTheGivenStageByItsTexture) {
    EXPECT_TRUE(SetStageModulate(2, STAGE_MODULATE_CURRENT));
    EXPECT_EQ(StageState(2, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(2, D3DTSS_COLORARG0), static_cast<DWORD>(D3DTA_CURRENT));
    EXPECT_EQ(StageState(2, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_TEXTURE));
    EXPECT_EQ(StageState(2, D3DTSS_COLORARG2), static_cast<DWORD>(D3DTA_CURRENT));
    EXPECT_EQ(StageState(2, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(StageState(2, D3DTSS_ALPHAARG1), static_cast<DWORD>(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(2, D3DTSS_ALPHAARG2), static_cast<DWORD>(D3DTA_CURRENT));
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
}

// Each preset's blend of a half-transparent orange over a purple target, read back.
TEST_F(RenderStateTest, BlendPresetsBlendAsTheirFactorsSay) {
    // Draws into an 8x8 A8R8G8B8 target with depth, culling and lighting off and stage 0 passing
    // the vertex colour through, so only the blend factors shape the result.
    IDirect3DDevice8* device = GetGraphicsDevice();
    IDirect3DSurface8* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &target), D3D_OK);
    device->SetRenderTarget(target, nullptr);
    SetZEnable(false);
    SetCulling(false);
    SetLighting(false);
    SetAlphaBlend(true);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    // Source alpha is 128/255 ≈ 0.502. For preset 1's red channel: s = 1 and d = 64/255 ≈ 0.251,
    // so expected = 1·0.502 + 0.251·0.498 ≈ 0.627.
    const D3DCOLOR src = 0x80FF8000, dst = 0xFF400080;
    // Pre-transformed (XYZRHW) corners of the whole 8x8 target, drawn as a two-triangle strip.
    V quad[4] = {{0, 0, 0.5f, 1, src}, {8, 0, 0.5f, 1, src}, {0, 8, 0.5f, 1, src}, {8, 8, 0.5f, 1, src}};
    auto channel = [](D3DCOLOR c, int shift) { return static_cast<float>((c >> shift) & 255) / 255.0f; };
    // Source and destination factors per preset, as functions of the source and target colours.
    using Factor = float (*)(float s, float sa, float d);
    const Factor zero = [](float, float, float) { return 0.0f; };
    const Factor one = [](float, float, float) { return 1.0f; };
    const Factor srcAlpha = [](float, float sa, float) { return sa; };
    const Factor invSrcAlpha = [](float, float sa, float) { return 1 - sa; };
    const Factor srcColour = [](float s, float, float) { return s; };
    const Factor dstColour = [](float, float, float d) { return d; };
    const Factor invDstColour = [](float, float, float d) { return 1 - d; };
    // Each row's pair of factors matches the D3DBLEND pair the first test lists for that preset
    // number.
    const Factor presets[8][2] = {{one, zero},       {srcAlpha, invSrcAlpha}, {srcAlpha, one},   {srcAlpha, invSrcAlpha},
                                  {zero, srcColour}, {one, one},              {dstColour, one}, {invDstColour, zero}};
    for (int preset = 0; preset < 8; ++preset) {
        // Clearing to dst before each preset keeps one preset's output from becoming the next
        // one's destination.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, dst, 1.0f, 0);
        SetBlendMode(preset);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(target->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Row 4 starts 4·(Pitch/4) texels in, which is written here as 4·Pitch/4, so this reads
        // pixel (4, 4) inside the quad.
        D3DCOLOR got = static_cast<const D3DCOLOR*>(lr.pBits)[4 * lr.Pitch / 4 + 4];
        target->UnlockRect();
        float sa = channel(src, 24);
        for (int shift : {16, 8, 0}) {
            float s = channel(src, shift), d = channel(dst, shift);
            // Clamping at 1 mirrors the saturation of an 8-bit target; for example, preset 5's red
            // is 1 + 0.251, which reads back as 1.
            float expected = std::min(1.0f, s * presets[preset][0](s, sa, d) + d * presets[preset][1](s, sa, d));
            // A tolerance of 2.5/255 allows for about two steps of 8-bit rounding.
            EXPECT_NEAR(channel(got, shift), expected, 2.5f / 255) << "preset " << preset << " shift " << shift;
        }
    }
    // Restores the back buffer and its depth surface before the target is released.
    device->SetRenderTarget(GetBackBufferSurface(), GetRenderTargetDepth());
    target->Release();
}

}  // namespace
}  // namespace graphics_test
