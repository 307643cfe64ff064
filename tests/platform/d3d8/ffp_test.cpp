// The fixed-function pipeline against Direct3D's formulas: lighting, fog, the stage combiner,
// bump mapping and point sprites.
#include <algorithm>
#include <functional>

#include "tests/platform/d3d8/device_fixture.h"

namespace d3d8_test {
namespace {

using FfpTest = DeviceTest;

// Vertex layout matching the FVF in the comment: position then one packed ARGB colour, with no
// normal, so lighting has nothing to work on and the colour reaches the stages as it is.
struct ColourVertex {  // D3DFVF_XYZ | D3DFVF_DIFFUSE
    float x, y, z;
    D3DCOLOR colour;
};

// Draws a square of side 2 × half centred on the z axis at depth z, with every normal (0, 0, -1),
// facing back towards the origin. With identity transforms a half of 1 fills the 32-pixel target,
// so pixel (16, 16) lies on it.
void DrawLitQuad(IDirect3DDevice8* device, float half, float z) {
    LitVertex v[4] = {{-half, half, z, 0, 0, -1}, {half, half, z, 0, 0, -1}, {-half, -half, z, 0, 0, -1},
                      {half, -half, z, 0, 0, -1}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
}

D3DCOLOR ToColour(float r, float g, float b, float a = 1.0f) {
    // Clamps each channel to [0, 1] before scaling and rounds to nearest, so expected values above
    // 1 (for example from MODULATE4X) saturate at 255 as the device does, and 0.5 becomes 128.
    auto q = [](float f) { return static_cast<DWORD>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // Packs in D3DCOLOR's ARGB order, with alpha in the top byte and blue in the bottom.
    return (q(a) << 24) | (q(r) << 16) | (q(g) << 8) | q(b);
}

TEST_F(FfpTest, DirectionalLightFollowsTheLightingFormula) {
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0x00404040);
    D3DMATERIAL8 m{};
    m.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    m.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    m.Emissive = {0.0f, 0.0f, 0.1f, 0.0f};
    device_->SetMaterial(&m);
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Ambient = {0.1f, 0.1f, 0.1f, 1};
    l.Direction = {0.0f, -0.6f, 0.8f};
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);
    DrawLitQuad(device_, 1.0f, 0.5f);
    // The global ambient 0x40 (64/255) and the light's ambient 0.1 are summed, then scaled by the
    // material ambient 0.2, giving about 0.071 per channel.
    float ambient = 0.2f * (64.0f / 255.0f + 0.1f);
    // The normal (0, 0, -1) dotted with the reversed light direction (0, 0.6, -0.8) is 0.8. This
    // scales the material diffuse (1, 0.5, 0.25) to (0.8, 0.4, 0.2), and blue also gets the 0.1
    // emissive.
    EXPECT_TRUE(Near(Pixel(16, 16), ToColour(ambient + 0.8f, ambient + 0.4f, 0.1f + ambient + 0.2f)));
    device_->LightEnable(0, FALSE);
    DrawLitQuad(device_, 1.0f, 0.5f);
    // A disabled light adds neither its diffuse nor its ambient term, so only the global ambient
    // times 0.2 and the emissive blue remain.
    EXPECT_TRUE(Near(Pixel(16, 16), ToColour(0.2f * 64 / 255, 0.2f * 64 / 255, 0.1f + 0.2f * 64 / 255)));
}

TEST_F(FfpTest, SpecularIsAddedAfterTheStagesWhenEnabled) {
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    D3DMATERIAL8 m{};
    m.Diffuse = {0.5f, 0.0f, 0.0f, 1.0f};
    m.Specular = {0.0f, 1.0f, 0.0f, 1.0f};
    m.Power = 10.0f;
    device_->SetMaterial(&m);
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Specular = {1, 1, 1, 1};
    l.Direction = {0.0f, -0.6f, 0.8f};
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);
    DrawLitQuad(device_, 1.0f, 0.5f);
    // Before specular is enabled only the diffuse term shows: 0.5 × 0.8 = 0.4 red. The green
    // specular material adds nothing yet.
    EXPECT_TRUE(Near(Pixel(16, 16), ToColour(0.4f, 0.0f, 0.0f)));
    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    DrawLitQuad(device_, 1.0f, 0.5f);
    float nh = 0.9486833f;  // (0, 0, -1) + L, normalised, against the normal
    // 0.9486833 raised to the material power of 10 is about 0.59, added to green on top of the
    // unchanged 0.4 red.
    EXPECT_TRUE(Near(Pixel(16, 16), ToColour(0.4f, std::pow(nh, 10.0f), 0.0f)));
}

TEST_F(FfpTest, PointLightFadesWithItsAttenuation) {
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL8 m{};
    m.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&m);
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, -1};
    l.Range = 100;
    l.Attenuation1 = 1.0f;
    device_->SetLight(3, &l);
    device_->LightEnable(3, TRUE);
    DrawLitQuad(device_, 0.2f, 0.5f);
    // At the quad's centre the light is 1.5 away and faces it head on. The attenuation is 1 / (0 +
    // 1 × 1.5 + 0) ≈ 0.667, and the tolerance of 4 absorbs the rounding.
    EXPECT_TRUE(Near(Pixel(16, 16), ToColour(0.66f, 0.66f, 0.66f), 4));
    l.Range = 1.0f;  // the quad lies beyond it
    device_->SetLight(3, &l);
    DrawLitQuad(device_, 0.2f, 0.5f);
    // Past the range the light contributes nothing, and with no ambient set only the material's
    // diffuse alpha of 1 survives, as 0xFF alpha over black.
    EXPECT_EQ(Pixel(16, 16), 0xFF000000u);
}

TEST_F(FfpTest, VertexColourIsTheDiffuseSourceWhenColorVertexIsOn) {
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL8 m{};
    m.Diffuse = {0, 0, 1, 1};
    device_->SetMaterial(&m);
    device_->LightEnable(0, TRUE);  // the default light shines along +z
    struct V {
        float x, y, z, nx, ny, nz;
        D3DCOLOR c;
    } v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFF0000}, {1, 1, 0.5f, 0, 0, -1, 0xFFFF0000},
              {-1, -1, 0.5f, 0, 0, -1, 0xFFFF0000}, {1, -1, 0.5f, 0, 0, -1, 0xFFFF0000}};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    // With COLORVERTEX on by default, the vertex's red replaces the material's blue as the diffuse
    // colour, and the full N·L of 1 passes it through unchanged.
    EXPECT_EQ(Pixel(16, 16), 0xFFFF0000u);
    device_->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    // Turning COLORVERTEX off makes the same vertices take the material's blue diffuse instead.
    EXPECT_EQ(Pixel(16, 16), 0xFF0000FFu);
}

TEST_F(FfpTest, VertexFogBlendsTowardTheFogColourByDistance) {
    ColourVertex v[4] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF},
                         {1, -1, 0.5f, 0xFFFFFFFF}};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGCOLOR, 0x00FF0000);
    device_->SetRenderState(D3DRS_FOGSTART, F(0.0f));
    device_->SetRenderState(D3DRS_FOGEND, F(1.0f));
    device_->SetRenderState(D3DRS_FOGDENSITY, F(2.0f));
    // Each case pairs a fog mode with the factor expected at distance 0.5. Linear gives (1 - 0.5)
    // / (1 - 0) = 0.5. EXP gives e^(-2 × 0.5) = e^-1. EXP2 gives e^-((2 × 0.5)^2), also e^-1. The
    // last case applies linear fog per pixel through the table mode instead of per vertex.
    struct Case {
        DWORD vertexMode, tableMode;
        float factor;
    } cases[] = {{D3DFOG_LINEAR, D3DFOG_NONE, 0.5f},
                 {D3DFOG_EXP, D3DFOG_NONE, std::exp(-1.0f)},
                 {D3DFOG_EXP2, D3DFOG_NONE, std::exp(-1.0f)},
                 {D3DFOG_NONE, D3DFOG_LINEAR, 0.5f}};
    for (const Case& c : cases) {
        device_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
        device_->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColourVertex));
        // The factor weights the white vertex colour and 1 - factor weights the red fog colour, so
        // red stays at 1 while green and blue both equal the factor.
        EXPECT_TRUE(Near(Pixel(16, 16), ToColour(1.0f, c.factor, c.factor))) << c.vertexMode << " " << c.tableMode;
    }
}

// The vertices already carry screen positions and RHW, so no distance is computed. With both fog
// modes left at their defaults, the specular colour's alpha of 0x40 is used directly as the fog
// factor.
TEST_F(FfpTest, PretransformedFogTakesTheSpecularAlpha) {
    struct V {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
    } v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0x40000000}, {32, 0, 0.5f, 1, 0xFFFFFFFF, 0x40000000},
              {0, 32, 0.5f, 1, 0xFFFFFFFF, 0x40000000}, {32, 32, 0.5f, 1, 0xFFFFFFFF, 0x40000000}};
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGCOLOR, 0x000000FF);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    float f = 64.0f / 255.0f;
    // A factor of 64/255 keeps that share of white in red and green, and blue reaches 1 because
    // both the white and the blue fog colour have full blue.
    EXPECT_TRUE(Near(Pixel(16, 16), ToColour(f, f, 1.0f)));
}

struct Rgba {
    float r, g, b, a;
};
// Turns a packed colour into four [0, 1] floats. Each shift picks the byte of that channel in ARGB
// order: 16 for red, 8 for green, 0 for blue and 24 for alpha.
Rgba Of(D3DCOLOR c) {
    return {Channel(c, 16) / 255.0f, Channel(c, 8) / 255.0f, Channel(c, 0) / 255.0f, Channel(c, 24) / 255.0f};
}

TEST_F(FfpTest, EachTextureOperationCombinesItsArguments) {
    const D3DCOLOR texel = 0x80FF4020, diffuse = 0xC0806040, factor = 0x40204080;
    IDirect3DTexture8* t = MakeTexture(1, 1, [](UINT, UINT) -> D3DCOLOR { return 0x80FF4020; });
    device_->SetTexture(0, t);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    Rgba T = Of(texel), D = Of(diffuse), Fc = Of(factor);
    using Op = std::function<float(float t, float d, float ta, float da)>;
    // Each operation comes with a per-channel reference formula taking the texel and diffuse
    // values plus both alphas. BLENDFACTORALPHA captures Fc to read the factor alpha 0x40.
    // BLENDCURRENTALPHA uses the diffuse alpha, because at stage 0 the current colour is the
    // diffuse.
    struct Case {
        DWORD op;
        Op f;
    } cases[] = {
        {D3DTOP_SELECTARG1, [](float t, float, float, float) { return t; }},
        {D3DTOP_SELECTARG2, [](float, float d, float, float) { return d; }},
        {D3DTOP_MODULATE, [](float t, float d, float, float) { return t * d; }},
        {D3DTOP_MODULATE2X, [](float t, float d, float, float) { return 2 * t * d; }},
        {D3DTOP_MODULATE4X, [](float t, float d, float, float) { return 4 * t * d; }},
        {D3DTOP_ADD, [](float t, float d, float, float) { return t + d; }},
        {D3DTOP_ADDSIGNED, [](float t, float d, float, float) { return t + d - 0.5f; }},
        {D3DTOP_ADDSIGNED2X, [](float t, float d, float, float) { return 2 * (t + d - 0.5f); }},
        {D3DTOP_SUBTRACT, [](float t, float d, float, float) { return t - d; }},
        {D3DTOP_ADDSMOOTH, [](float t, float d, float, float) { return t + d - t * d; }},
        {D3DTOP_BLENDDIFFUSEALPHA, [](float t, float d, float, float da) { return t * da + d * (1 - da); }},
        {D3DTOP_BLENDTEXTUREALPHA, [](float t, float d, float ta, float) { return t * ta + d * (1 - ta); }},
        {D3DTOP_BLENDFACTORALPHA, [&](float t, float d, float, float) { return t * Fc.a + d * (1 - Fc.a); }},
        {D3DTOP_BLENDTEXTUREALPHAPM, [](float t, float d, float ta, float) { return t + d * (1 - ta); }},
        {D3DTOP_BLENDCURRENTALPHA, [](float t, float d, float, float da) { return t * da + d * (1 - da); }},
    };
    for (const Case& c : cases) {
        // Colour and alpha get the same operation and argument pair, so one formula checks all
        // four channels of the result.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, c.op);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        DrawRect(0, 0, 8, 8, diffuse);
        // Alpha is computed with the same formula fed the two alphas. For ADD, green is 0x40/255 +
        // 0x60/255 ≈ 0.627, which ToColour rounds to 160, while alpha 0x80 + 0xC0 saturates at
        // 255.
        D3DCOLOR expected = ToColour(c.f(T.r, D.r, T.a, D.a), c.f(T.g, D.g, T.a, D.a), c.f(T.b, D.b, T.a, D.a),
                                     c.f(T.a, D.a, T.a, D.a));
        EXPECT_TRUE(Near(Pixel(4, 4), expected)) << "op " << c.op;
    }
    device_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(FfpTest, ArgumentModifiersAndThreeArgumentOperations) {
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0x40FF8000);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR | D3DTA_COMPLEMENT);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    // COMPLEMENT turns each factor channel x into 1 - x, so red 0xFF becomes 0, green 0x80 becomes
    // 0x7F and blue 0 becomes 0xFF. Alpha still reads the plain factor alpha 0x40.
    EXPECT_TRUE(Near(Pixel(4, 4), 0x40007FFF));
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    // ALPHAREPLICATE copies the factor's alpha 0x40 into all three colour channels.
    EXPECT_TRUE(Near(Pixel(4, 4), 0x40404040));
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_LERP);
    device_->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    DrawRect(0, 0, 8, 8, 0xFF0000FF);
    // LERP computes arg0 × arg1 + (1 - arg0) × arg2 with arg0 ≈ 0.25 taken from the replicated
    // alpha. Red is 0.75 × 1 from the factor, green is 0.75 × 128/255, and blue is 0.25 × 1 from
    // the diffuse. The alpha operation still selects the factor's 0x40.
    EXPECT_TRUE(Near(Pixel(4, 4), ToColour(0.75f, 0.75f * 128 / 255, 0.25f, 64.0f / 255)));
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
    device_->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    DrawRect(0, 0, 8, 8, 0xFF000010);
    // MULTIPLYADD computes arg0 + arg1 × arg2, here diffuse + factor². Red is 1 × 1 = 1, green is
    // about 0.502² ≈ 0x40, and blue is only the diffuse's 0x10.
    EXPECT_TRUE(Near(Pixel(4, 4), 0x40FF4010));
}

TEST_F(FfpTest, DisabledAlphaUnderAnEnabledColourPassesTheCurrentAlpha) {
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    DrawRect(0, 0, 8, 8, 0x60123456);
    // The colour takes the diffuse through arg2, whose default is the current colour (the diffuse
    // at stage 0), while the disabled alpha stage passes the diffuse alpha 0x60 through untouched.
    EXPECT_EQ(Pixel(4, 4), 0x60123456u);
}

TEST_F(FfpTest, SecondStageModulatesTheFirstAndStopsAtTheFirstDisabledStage) {
    IDirect3DTexture8* t = MakeTexture(1, 1, [](UINT, UINT) -> D3DCOLOR { return 0xFF808080; });
    device_->SetTexture(1, t);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Stage 1 is pointed at coordinate set 0 so it samples its texture with the coordinates the
    // quad supplies.
    device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device_->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(3, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    DrawRect(0, 0, 8, 8, 0xFFFF00FF);
    // Stage 1 multiplies the diffuse 0xFF00FF by the texel's 0x80 in each channel, giving
    // 0x800080. Stage 2 is disabled, so stage 3's factor selection never runs even though it is
    // set up.
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFF800080));
    device_->SetTexture(1, nullptr);
    t->Release();
}

TEST_F(FfpTest, BumpMapShiftsTheNextStagesCoordinatesByTheMatrix) {
    IDirect3DTexture8* bump = nullptr;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bump), D3D_OK);
    D3DLOCKED_RECT lr{};
    bump->LockRect(0, &lr, nullptr, 0);
    // A signed V8U8 texel of 127 is the largest positive du, about 1.0, and dv stays 0.
    static_cast<signed char*>(lr.pBits)[0] = 127;  // du = 1
    static_cast<signed char*>(lr.pBits)[1] = 0;
    bump->UnlockRect(0);
    IDirect3DTexture8* colours = MakeTexture(4, 1, [](UINT x, UINT) -> D3DCOLOR {
        const D3DCOLOR c[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        return c[x];
    });
    device_->SetTexture(0, bump);
    device_->SetTexture(1, colours);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Stage 1 reads the same base coordinates as stage 0, and the bump stage then shifts them.
    // Clamping keeps a shifted u above 1 from wrapping back to texel 0.
    device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device_->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    // The shift to u is m00 × du + m10 × dv. The cases fit a base u of 0.1 across the 4-texel row.
    // Adding 0.25 × 1 gives 0.35, which is texel 1, green. Adding 0.5 gives 0.6, which is texel 2,
    // blue. An m10 of 0.5 multiplies dv = 0 and leaves u on red.
    struct Case {
        float m00, m10;
        D3DCOLOR expected;
    } cases[] = {{0.0f, 0.0f, 0xFFFF0000}, {0.25f, 0.0f, 0xFF00FF00}, {0.5f, 0.0f, 0xFF0000FF}, {0.0f, 0.5f, 0xFFFF0000}};
    for (const Case& c : cases) {
        device_->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, F(c.m00));
        device_->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, F(c.m10));
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 0.1f, 0.5f, 0.1f, 0.5f);
        EXPECT_EQ(Pixel(4, 4), c.expected) << c.m00;
    }
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
    bump->Release();
    colours->Release();
}


TEST_F(FfpTest, PointSizeFollowsTheStateTheScaleFormulaAndTheLimits) {
    // Counts the non-zero pixels in the 32 × 32 target. A point of size s should fill s × s
    // pixels.
    auto count = [&] {
        int n = 0;
        D3DLOCKED_RECT lr{};
        target_->LockRect(&lr, nullptr, D3DLOCK_READONLY);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                D3DCOLOR c;
                // The pixel is copied out with memcpy rather than read through a cast pointer, so
                // the pitch-offset address needs no DWORD alignment.
                std::memcpy(&c, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
                n += c != 0;
            }
        target_->UnlockRect();
        return n;
    };
    TlVertex p = {16, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    device_->SetVertexShader(kTlFvf);
    device_->SetRenderState(D3DRS_POINTSIZE, F(8.0f));
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
    // A point size of 8 covers 8 × 8 = 64 pixels.
    EXPECT_EQ(count(), 64);
    // Each clear wipes the previous point, so the next count sees only the new one.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device_->SetRenderState(D3DRS_POINTSIZE_MAX, F(4.0f));
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
    // POINTSIZE_MAX clamps the requested 8 down to 4, leaving 16 pixels.
    EXPECT_EQ(count(), 16);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device_->SetRenderState(D3DRS_POINTSIZE_MAX, F(64.0f));
    device_->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device_->SetRenderState(D3DRS_POINTSIZE, F(0.25f));
    // With scaling on, the size is the viewport height times POINTSIZE times sqrt(1 / (A + B·d +
    // C·d²)). Setting A to 0 and C to 1 reduces the root to 1/d.
    device_->SetRenderState(D3DRS_POINTSCALE_A, F(0.0f));
    device_->SetRenderState(D3DRS_POINTSCALE_C, F(1.0f));
    ColourVertex q = {0.01f, 0.01f, 1.0f, 0xFFFFFFFF};  // 1 from the eye: size = 32 * 0.25 / 1
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &q, sizeof q);
    EXPECT_EQ(count(), 64);
}

TEST_F(FfpTest, PointSpritesSpreadTheTextureFromTheTopLeft) {
    IDirect3DTexture8* t = MakeTexture(2, 2, [](UINT x, UINT y) -> D3DCOLOR {
        return x == 0 && y == 0 ? 0xFFFF0000 : 0xFF00FF00;
    });
    device_->SetTexture(0, t);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_POINTSIZE, F(8.0f));
    TlVertex p = {16, 16, 0.5f, 1, 0xFFFFFFFF, 0.9f, 0.9f};
    device_->SetVertexShader(kTlFvf);
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
    // The sprite spans pixels 12 to 19. Its generated coordinates run from 0 at the top-left
    // corner to 1, ignoring the vertex's (0.9, 0.9), so (13, 13) falls in the red texel (0, 0) and
    // (18, 18) in a green one.
    EXPECT_EQ(Pixel(13, 13), 0xFFFF0000u);
    EXPECT_EQ(Pixel(18, 18), 0xFF00FF00u);
    device_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(FfpTest, CameraSpaceNormalsGenerateCoordinatesThroughTheTextureMatrix) {
    IDirect3DTexture8* t = MakeTexture(2, 1, [](UINT x, UINT) -> D3DCOLOR { return x ? 0xFF0000FF : 0xFFFF0000; });
    device_->SetTexture(0, t);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    // u = -0.5 nz + 0.5 with the normal (0, 0, -1): u = 1.
    D3DMATRIX m{};
    m._11 = 0;
    m._31 = -0.5f;
    m._41 = 0.5f;
    // Row-vector multiplication gives v = ny × _22 + _42, and _22 is 0 here, so v stays at 0.5
    // whatever the normal.
    m._42 = 0.5f;
    m._44 = 1;
    device_->SetTransform(D3DTS_TEXTURE0, &m);
    DrawLitQuad(device_, 1.0f, 0.5f);
    // u = 1 lands at the right edge, and clamping keeps it on texel 1, which is blue.
    EXPECT_EQ(Pixel(16, 16), 0xFF0000FFu);
    m._31 = 0.5f;  // u = 0
    device_->SetTransform(D3DTS_TEXTURE0, &m);
    DrawLitQuad(device_, 1.0f, 0.5f);
    EXPECT_EQ(Pixel(16, 16), 0xFFFF0000u);
    device_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(FfpTest, TransformsPlaceVerticesAsRowVectors) {
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1;
    // Row vectors put the translation in the fourth row. If vertices were treated as columns, _41
    // would feed w instead of moving x.
    world._41 = 0.5f;  // move right by a quarter of the target
    device_->SetTransform(D3DTS_WORLD, &world);
    DrawLitQuad(device_, 0.25f, 0.5f);
    // The quad spans x from 0.25 to 0.75 in clip space, which is pixels 20 to 27. Pixel 24 is its
    // centre, and the target's centre column 16 is left uncovered.
    EXPECT_NE(Pixel(24, 16), 0u);
    EXPECT_EQ(Pixel(16, 16), 0u);
}

TEST_F(FfpTest, MipFilterPicksTheLevelTheFootprintAndLodBiasAskFor) {
    IDirect3DTexture8* t = nullptr;
    // A level count of 0 requests the full chain for 4 × 4, and the loop fills all three levels
    // (4, 2 and 1 texels wide), each with its own solid colour.
    ASSERT_EQ(device_->CreateTexture(4, 4, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    const D3DCOLOR colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT lr{};
        t->LockRect(level, &lr, nullptr, 0);
        UINT size = 4 >> level;
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x) static_cast<DWORD*>(lr.pBits)[y * lr.Pitch / 4 + x] = colours[level];
        t->UnlockRect(level);
    }
    device_->SetTexture(0, t);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    struct Case {
        DWORD mip;
        float bias;
        D3DCOLOR expected;
    } cases[] = {{D3DTEXF_NONE, 0.0f, 0xFFFF0000}, {D3DTEXF_POINT, 0.0f, 0xFF0000FF}, {D3DTEXF_POINT, -1.0f, 0xFF00FF00}};
    for (const Case& c : cases) {
        device_->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mip);
        device_->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, F(c.bias));
        DrawRect(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF);  // the whole texture on one pixel
        EXPECT_EQ(Pixel(0, 0), c.expected) << c.mip << " " << c.bias;
    }
    device_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(FfpTest, ProjectedTextureCoordinatesAreDividedByTheirLastCount) {
    IDirect3DTexture8* t = MakeTexture(2, 1, [](UINT x, UINT) -> D3DCOLOR { return x ? 0xFF0000FF : 0xFFFF0000; });
    device_->SetTexture(0, t);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    D3DMATRIX m{};
    m._11 = m._22 = m._44 = 1;
    m._33 = 2;  // (u, v, 1) becomes (u, v, 2)
    device_->SetTransform(D3DTS_TEXTURE0, &m);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f);
    // Without PROJECTED the coordinates are used as they stand, so u = 0.8 selects the second
    // texel, blue.
    EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f);
    // With PROJECTED, u is divided by the third component, 2, so 0.8 becomes 0.4 and lands on the
    // first texel, red.
    EXPECT_EQ(Pixel(4, 4), 0xFFFF0000u);
    device_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(FfpTest, AddressModesWrapClampAndMirror) {
    IDirect3DTexture8* t = MakeTexture(2, 1, [](UINT x, UINT) -> D3DCOLOR { return x ? 0xFF0000FF : 0xFFFF0000; });
    device_->SetTexture(0, t);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    struct Case {
        DWORD mode;
        D3DCOLOR expected;  // at u = 1.25
    } cases[] = {{D3DTADDRESS_WRAP, 0xFFFF0000}, {D3DTADDRESS_CLAMP, 0xFF0000FF}, {D3DTADDRESS_MIRROR, 0xFF0000FF}};
    for (const Case& c : cases) {
        device_->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF, 0.5f, 1.25f, 0.5f, 1.25f, 0.5f);
        EXPECT_EQ(Pixel(4, 4), c.expected) << c.mode;
    }
    device_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(FfpTest, SpotLightLightsInsideItsConeOnly) {
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL8 m{};
    m.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&m);
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_SPOT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, -1};
    l.Direction = {0, 0, 1};
    l.Range = 100;
    l.Attenuation0 = 1.0f;
    l.Falloff = 1.0f;
    // Theta and Phi are full cone angles, so the inner cone reaches 0.1 rad off the axis and the
    // outer cone 0.2 rad.
    l.Theta = 0.2f;
    l.Phi = 0.4f;
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);
    DrawLitQuad(device_, 0.05f, 0.5f);  // straight ahead: inside the inner cone
    // On the axis the spot factor is 1, and Attenuation0 of 1 makes the distance attenuation 1 /
    // 1, so white shows in full.
    EXPECT_TRUE(Near(Pixel(16, 16), 0xFFFFFFFF, 3));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1;
    world._41 = 0.8f;  // 0.8 across at 1.5 away: far outside the outer cone
    device_->SetTransform(D3DTS_WORLD, &world);
    DrawLitQuad(device_, 0.05f, 0.5f);
    // atan(0.8 / 1.5) ≈ 0.49 rad is well past the outer half-angle of 0.2. The quad's centre at
    // clip x 0.8 lands near pixel 28.8, which is why column 29 is checked.
    EXPECT_EQ(Pixel(29, 16), 0xFF000000u);
}

TEST_F(FfpTest, NormalsAreNormalisedOnlyWhenAsked) {
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL8 m{};
    m.Diffuse = {0.4f, 0.4f, 0.4f, 1};
    device_->SetMaterial(&m);
    device_->LightEnable(0, TRUE);
    LitVertex v[4] = {{-1, 1, 0.5f, 0, 0, -2}, {1, 1, 0.5f, 0, 0, -2}, {-1, -1, 0.5f, 0, 0, -2}, {1, -1, 0.5f, 0, 0, -2}};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
    // Left unnormalised, the length-2 normal doubles N·L against the default +z light to 2, which
    // scales the 0.4 diffuse to 0.8.
    EXPECT_TRUE(Near(Pixel(16, 16), ToColour(0.8f, 0.8f, 0.8f)));
    device_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
    // Normalised, N·L is 1 and the diffuse stays at 0.4.
    EXPECT_TRUE(Near(Pixel(16, 16), ToColour(0.4f, 0.4f, 0.4f)));
}

TEST_F(FfpTest, LinesAndFansDrawTheirPrimitives) {
    TlVertex line[2] = {{0, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {32, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    device_->SetVertexShader(kTlFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(TlVertex)), D3D_OK);
    EXPECT_NE(Pixel(16, 4), 0u);
    // The line along y = 4 lights only that row, so row 8 below it stays empty.
    EXPECT_EQ(Pixel(16, 8), 0u);
    TlVertex fan[4] = {{16, 16, 0.5f, 1, 0xFF00FF00, 0, 0}, {16, 24, 0.5f, 1, 0xFF00FF00, 0, 0},
                       {24, 24, 0.5f, 1, 0xFF00FF00, 0, 0}, {24, 16, 0.5f, 1, 0xFF00FF00, 0, 0}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(TlVertex)), D3D_OK);
    // Two triangles fanned from (16, 16) cover the square out to (24, 24), whose middle is (20,
    // 20).
    EXPECT_EQ(Pixel(20, 20), 0xFF00FF00u);
}

}  // namespace
}  // namespace d3d8_test
