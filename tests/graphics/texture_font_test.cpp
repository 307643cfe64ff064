// The texture font: the sprite table of a string, and its draw from a font sheet.
#include "graphics/texture_font.h"

#include <cstring>
#include <string>

#include "graphics/render_state.h"
#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

// Each case gives the cell expected on a sheet with 16 cells of 8 x 16 per row: left is (code %
// 16) * 8 and top is (code / 16) * 16. So 'A' (65) gives 8, 64 and 0xE9 (233) gives 72, 224.
TEST(TextureFontTableTest, EachCharacterIsOneCellOneStepToTheRight) {
    struct Case {
        unsigned char code;
        float left, top;
    } cases[] = {
        {'A', 8, 64}, {'B', 16, 64}, {' ', 0, 32}, {'~', 112, 112}, {0x01, 8, 0}, {0xE9, 72, 224}, {0xFF, 120, 240},
    };
    for (const Case& c : cases) {
        // The code sits behind 'x', so its sprite must start one 8-pixel step right of x = 100, at
        // 108. Codes above 0x7F become negative chars here, yet the table expects them read as
        // 0..255.
        char text[3] = {'x', static_cast<char>(c.code), '\0'};
        SPRITE sprites[FONT_TEXT_MAX];
        ASSERT_EQ(BuildFontSprites(100, 50, text, sprites), 2u);
        const SPRITE& s = sprites[1];
        EXPECT_EQ(s.m_vPos.x, 108.0f) << int{c.code};
        EXPECT_EQ(s.m_vPos.y, 50.0f);
        EXPECT_EQ(s.m_vPos.z, 0.0f);
        EXPECT_EQ(s.m_fLeft, c.left) << int{c.code};
        EXPECT_EQ(s.m_fTop, c.top) << int{c.code};
        EXPECT_EQ(s.m_fRight, c.left + 8) << int{c.code};
        EXPECT_EQ(s.m_fBottom, c.top + 16) << int{c.code};
        EXPECT_EQ(s.m_vScale.x, 1.0f);
        EXPECT_EQ(s.m_vScale.y, 1.0f);
        EXPECT_EQ(s.m_vPivot.x, 0.0f);
        EXPECT_EQ(s.m_vAngle.x + s.m_vAngle.y + s.m_vAngle.z, 0.0f);
        EXPECT_EQ(s.m_color, 0xFFFFFFFFu);
        EXPECT_EQ(s.m_nFlags, 0);
    }
}

// 300 characters give FONT_TEXT_MAX sprites, the last at index 255, which is 255 steps of 8, or
// 2040 pixels. Drawing the same text still returns true.
TEST(TextureFontTableTest, TextsLongerThan256CharactersAreCut) {
    std::string text(300, 'Z');
    SPRITE sprites[FONT_TEXT_MAX];
    EXPECT_EQ(BuildFontSprites(0, 0, text.c_str(), sprites), FONT_TEXT_MAX);
    EXPECT_EQ(sprites[255].m_vPos.x, 8.0f * 255);
    EXPECT_TRUE(DrawFontText(0, 0, text.c_str()));
}

// Empty text and null text both make the draw return false, and empty text builds no sprites.
TEST(TextureFontTableTest, EmptyTextDrawsNothingAndFails) {
    EXPECT_FALSE(DrawFontText(0, 0, ""));
    EXPECT_FALSE(DrawFontText(0, 0, nullptr));
    SPRITE sprites[FONT_TEXT_MAX];
    EXPECT_EQ(BuildFontSprites(0, 0, "", sprites), 0u);
}

// A plain test with no device started, in which drawing, loading, releasing and the FPS text all
// return true.
TEST(TextureFontTableTest, UnloadedSheetStillReportsSuccess) {
    test_support::ScopedTempDir dir;
    EXPECT_TRUE(DrawFontText(16, 8, "FPS:60"));
    EXPECT_TRUE(LoadFontTexture());  // no sheet in this folder: the load's failure is not passed on
    EXPECT_TRUE(ReleaseFontTexture());
    EXPECT_TRUE(DrawFpsTextAt(16, 8));
}

// The draw test writes its own sheet into the global g_fontTexture, so the sheet is released
// before the base teardown and the next test finds none.
class TextureFontDrawTest : public GraphicsTest {
protected:
    void TearDown() override {
        g_fontTexture.Release();
        GraphicsTest::TearDown();
    }
};

TEST_F(TextureFontDrawTest, CharactersAreDrawnFromTheirCellsOfTheSheet) {
    Start();
    SetDefaultRenderStates();
    // A sheet whose cell of 'A' is white and every other cell transparent black.
    ASSERT_TRUE(g_fontTexture.CreateTexture(128, 256, D3DFMT_A8R8G8B8));
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(g_fontTexture.m_pTexture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 128; ++x) {
            // White only over x 8..15 and y 64..79, which is the cell of 'A' (65) in a 128 x 256
            // sheet.
            DWORD c = (x >= 8 && x < 16 && y >= 64 && y < 80) ? 0xFFFFFFFF : 0;
            std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
        }
    g_fontTexture.m_pTexture->UnlockRect(0);
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    SetZEnable(false);
    BeginFontText();
    EXPECT_TRUE(DrawFontText(100, 40, "BA"));
    EndFontText();
    // Ending the font text leaves alpha blending on.
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    IDirect3DSurface8* surface = GetBackBufferSurface();
    ASSERT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pixels are read at two bytes each, so white reads 0xFFFF.
    auto pixel = [&](int x, int y) {
        WORD p;
        std::memcpy(&p, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 2, 2);
        return p;
    };
    // "B" (an empty cell) at 100..107, "A" at 108..115, rows 40..55.
    EXPECT_EQ(pixel(108, 40), 0xFFFF);
    // Bottom-right pixel of 'A': 108 + 7 across and 40 + 15 down.
    EXPECT_EQ(pixel(115, 55), 0xFFFF);
    // The pixels just outside the 8 x 16 box, on the left, right, below and above, must stay 0.
    EXPECT_EQ(pixel(107, 40), 0);
    EXPECT_EQ(pixel(116, 40), 0);
    EXPECT_EQ(pixel(108, 56), 0);
    EXPECT_EQ(pixel(108, 39), 0);
    surface->UnlockRect();
}

}  // namespace
}  // namespace graphics_test
