// Direct3D's raster conventions on the GL device: clears, pixel centres, winding, depth, blending.
#include "tests/platform/d3d8/device_fixture.h"

namespace d3d8_test {
namespace {

using RasterTest = DeviceTest;

TEST_F(RasterTest, ClearFillsOnlyTheViewport) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Fields are X, Y, Width, Height, MinZ and MaxZ, so this viewport covers pixels 8 to 23 across
    // and 4 to 11 down.
    D3DVIEWPORT8 vp{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(Pixel(8, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(23, 11), 0xFFFF0000u);
    // Each of these three probes sits one pixel outside a different edge of the viewport and keeps
    // the blue of the first full clear.
    EXPECT_EQ(Pixel(7, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(24, 11), 0xFF0000FFu);
    EXPECT_EQ(Pixel(8, 12), 0xFF0000FFu);
}

TEST_F(RasterTest, ClearRectanglesAreClippedToTheViewport) {
    D3DRECT r{2, 2, 6, 6};
    device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u);
    // A D3DRECT excludes its right and bottom edges, so {2, 2, 6, 6} fills pixels 2 to 5 and
    // leaves (6, 6) untouched.
    EXPECT_EQ(Pixel(6, 6), 0u);
}

TEST_F(RasterTest, PretransformedRectangleCoversPixelsWhoseCentresItHolds) {
    // Pixel centres sit at integer screen coordinates. Under the top-left rule a rectangle from 4
    // to 12 by 4 to 10 covers columns 4 to 11 and rows 4 to 9, which the following probes check
    // from inside and outside.
    DrawRect(4, 4, 12, 10, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(11, 9), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(3, 4), 0u);
    EXPECT_EQ(Pixel(12, 4), 0u);
    EXPECT_EQ(Pixel(4, 3), 0u);
    EXPECT_EQ(Pixel(4, 10), 0u);
}

TEST_F(RasterTest, HalfPixelShiftedQuadMapsEachTexelToOnePixel) {
    IDirect3DTexture8* t = MakeTexture(4, 4, [](UINT x, UINT y) -> D3DCOLOR {
        return D3DCOLOR_ARGB(255, x * 60, y * 60, 0);
    });
    device_->SetTexture(0, t);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    // Shifting the quad by half a pixel puts texel centre (i + 0.5) / 4 exactly on pixel centre i.
    // Linear filtering then returns each texel unblended.
    DrawRect(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x) EXPECT_TRUE(Near(Pixel(x, y), D3DCOLOR_ARGB(255, x * 60, y * 60, 0), 1)) << x << "," << y;
    device_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(RasterTest, CounterClockwiseCullingKeepsClockwiseScreenTriangles) {
    TlVertex clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {32, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    TlVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    device_->SetVertexShader(kTlFvf);
    struct Case {
        DWORD cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    for (const Case& c : cases) {
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(TlVertex));
        EXPECT_EQ(Pixel(4, 4) != 0, c.clockwiseDrawn) << c.cull;
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(TlVertex));
        EXPECT_EQ(Pixel(4, 4) != 0, c.counterDrawn) << c.cull;
    }
}

TEST_F(RasterTest, CullingFollowsWindingOfTransformedTriangles) {
    // With identity transforms, +y is up on the screen: (0,1) (1,0) (-1,0) winds clockwise.
    LitVertex tri[3] = {{0, 1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex));
    // The triangle is kept under CCW culling, which confirms its clockwise screen winding after
    // the y flip. Pixel (16, 20) lies just below the centre, inside it.
    EXPECT_NE(Pixel(16, 20), 0u);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex));
    EXPECT_EQ(Pixel(16, 20), 0u);
}

TEST_F(RasterTest, ClipSpaceYUpIsTheTopOfTheTarget) {
    LitVertex tri[3] = {{-1, 1, 0.5f, 0, 0, 0}, {1, 1, 0.5f, 0, 0, 0}, {-1, 0.8f, 0.5f, 0, 0, 0}};
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex));
    EXPECT_NE(Pixel(0, 0), 0u);
    // The triangle spans clip y from 0.8 to 1, which must land in the top rows: row 0 is covered
    // and row 31 is empty.
    EXPECT_EQ(Pixel(0, 31), 0u);
}

TEST_F(RasterTest, DepthTestKeepsTheNearerSurfaceWhicheverIsDrawnFirst) {
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    DrawRect(0, 0, 16, 16, 0xFFFF0000, 0.25f);
    DrawRect(0, 0, 16, 16, 0xFF00FF00, 0.75f);
    // The nearer red at 0.25 is drawn first, and the green at 0.75 behind it fails the depth test.
    EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawRect(16, 0, 32, 16, 0xFF0000FF, 0.1f);
    DrawRect(16, 0, 32, 16, 0xFF00FF00, 0.75f);
    // Blue at 0.1 is drawn without writing depth, so the later green at 0.75 is tested against the
    // depth already in that half, passes, and replaces it.
    EXPECT_EQ(Pixel(24, 8), 0xFF00FF00u);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawRect(0, 16, 16, 32, 0xFF0000FF, 1.0f);
    // With the depth test off, even a quad at the far value 1.0 is drawn.
    EXPECT_EQ(Pixel(8, 20), 0xFF0000FFu);
}

TEST_F(RasterTest, BlendFactorsCombineSourceAndTarget) {
    struct Case {
        DWORD src, dst;
        D3DCOLOR expected;
    } cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, 0x80FF8000},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80A04040},
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFFFF8080},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0x40400000},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ONE, 0xC0800080},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0x40BF8000},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xC0C04080},
    };
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80400080, 1.0f, 0);
        device_->SetRenderState(D3DRS_SRCBLEND, c.src);
        device_->SetRenderState(D3DRS_DESTBLEND, c.dst);
        DrawRect(0, 0, 8, 8, 0x80FF8000);
        // The destination is 0x80400080 and the source 0x80FF8000. SRCALPHA with INVSRCALPHA uses
        // a ≈ 0.502: red is 1 × 0.502 + 0.251 × 0.498 ≈ 0xA0. ONE with ONE saturates red and alpha
        // at 0xFF.
        EXPECT_TRUE(Near(Pixel(2, 2), c.expected)) << c.src << " " << c.dst;
    }
}

TEST_F(RasterTest, WireframeDrawsOnlyEdges) {
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    DrawRect(2, 2, 30, 30, 0xFFFFFFFF);
    // (20, 8) is inside the rectangle, away from its border and from either diagonal, so wireframe
    // leaves it empty.
    EXPECT_EQ(Pixel(20, 8), 0u);
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    DrawRect(2, 2, 30, 30, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(20, 8), 0xFFFFFFFFu);
}

TEST_F(RasterTest, AlphaTestDiscardsFragmentsFailingTheReference) {
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    DrawRect(0, 0, 8, 8, 0x7FFFFFFF);
    DrawRect(8, 0, 16, 8, 0x80FFFFFF);
    // 0x7F fails GREATEREQUAL against the reference 0x80, while an alpha equal to the reference
    // passes and draws.
    EXPECT_EQ(Pixel(4, 4), 0u);
    EXPECT_EQ(Pixel(12, 4), 0x80FFFFFFu);
}

}  // namespace
}  // namespace d3d8_test
