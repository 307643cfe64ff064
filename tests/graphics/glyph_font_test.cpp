// The glyph font: glyph numbers and offsets, the layout's codes, outline and gradient, clipping,
// and the glyph texture, on small glyph files the tests write.
#include "graphics/glyph_font.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/test_support.h"

namespace graphics_test {
namespace {

// A glyph file of size s with room for the given count of full-width glyphs.
class GlyphFile {
public:
    // Section one holds 256 half-width slots of halfRow·s bytes, and full-width glyphs follow at
    // section2_; for s = 22, halfRow = (11+7)/8 = 2, fullRow = (22+7)/8 = 3, section2_ = 256·2·22
    // = 11264, and each full glyph takes 66 bytes.
    GlyphFile(int s, int fullGlyphs)
        : s_(s), halfRow_((s / 2 + 7) / 8), fullRow_((s + 7) / 8), section2_(256 * halfRow_ * s) {
        bytes_.assign(static_cast<std::size_t>(section2_ + fullGlyphs * fullRow_ * s), '\0');
    }
    // Ink at (col, row) of the half-width glyph of a single-byte code.
    void Half(int code, int col, int row) {
        // Codes 0x20–0x7F take slots 0–95 and 0xA0–0xDF take slots 96–159; 'A' (0x41) lands in
        // slot 33, 0xB1 in slot 113.
        const int slot = code <= 0x7F ? code - 0x20 : code - 0x40;
        Set(slot * halfRow_ * s_, halfRow_, col, row);
    }
    void Full(int n, int col, int row) { Set(section2_ + n * fullRow_ * s_, fullRow_, col, row); }
    void HalfColumn(int code, int col) {
        for (int r = 0; r < s_; ++r) Half(code, col, r);
    }
    void Write() const {
        char name[32];
        // Size 22 writes "bin/Font22.Bin" from its tens and units digits.
        std::snprintf(name, sizeof name, "bin/Font%d%d.Bin", s_ / 10, s_ % 10);
        test_support::WriteFile(name, bytes_);
    }

private:
    void Set(int offset, int rowBytes, int col, int row) {
        // Bits are least significant first: column 10 is bit 2 of the row's second byte.
        bytes_[static_cast<std::size_t>(offset + row * rowBytes + col / 8)] |= static_cast<char>(1 << (col % 8));
    }
    int s_, halfRow_, fullRow_, section2_;
    std::string bytes_;
};

// 'A', 'B', '@': a bar in column 0, 1, 2; 'C' and katakana 0xB1: one dot at (4, 10); 'X': columns
// 0 to 7 full; full-width glyph 210 (0x82A0): a bar in column 0.
GlyphFile StandardFile(int s, int fullGlyphs) {
    GlyphFile file(s, fullGlyphs);
    file.HalfColumn('A', 0);
    file.HalfColumn('B', 1);
    file.HalfColumn('@', 2);
    file.Half('C', 4, 10);
    file.Half(0xB1, 4, 10);
    for (int col = 0; col < 8; ++col) file.HalfColumn('X', col);
    for (int r = 0; r < s; ++r) file.Full(210, 0, r);
    return file;
}

// A target with guard bytes after its last row.
class Target {
public:
    // At 4 bits per pixel two pixels share a byte, so the pitch is width/2; other depths use
    // width·bits/8. The 64 bytes of 0xAA after the last row reveal any write past the target.
    Target(int width, int height, int bitsPerPixel)
        : pitch_(bitsPerPixel == 4 ? width / 2 : width * bitsPerPixel / 8),
          bytes_(static_cast<std::size_t>(pitch_ * height + kGuard), 0) {
        std::memset(bytes_.data() + pitch_ * height, 0xAA, kGuard);
        target_ = {pitch_, bytes_.data(), bitsPerPixel, width, height};
    }
    // Overloading unary & lets a test pass &target straight to LayoutGlyphText as a GLYPH_TARGET
    // pointer.
    GLYPH_TARGET* operator&() { return &target_; }
    WORD Pixel16(int x, int y) const {
        WORD p;
        std::memcpy(&p, bytes_.data() + y * pitch_ + x * 2, 2);
        return p;
    }
    DWORD Pixel32(int x, int y) const {
        DWORD p;
        std::memcpy(&p, bytes_.data() + y * pitch_ + x * 4, 4);
        return p;
    }
    BYTE Byte(int offset) const { return bytes_[static_cast<std::size_t>(offset)]; }
    // Every pixel of a 16-bit target that is not 0.
    std::vector<std::pair<int, int>> Ink16() const {
        std::vector<std::pair<int, int>> ink;
        for (int y = 0; y < target_.m_nHeight; ++y)
            for (int x = 0; x < target_.m_nWidth; ++x)
                if (Pixel16(x, y)) ink.emplace_back(x, y);
        return ink;
    }
    bool GuardIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (bytes_[static_cast<std::size_t>(pitch_ * target_.m_nHeight + i)] != 0xAA) return false;
        return true;
    }

private:
    static constexpr int kGuard = 64;
    int pitch_;
    std::vector<BYTE> bytes_;
    GLYPH_TARGET target_{};
};

class GlyphFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 6910 full glyphs reach glyph 6909, the number of the last code, 0xEAA4.
        StandardFile(22, 6910).Write();  // up to 0xEAA4, glyph 6909
        LoadGlyphFont(22);
        ASSERT_NE(g_glyphFont.m_pData, nullptr);
    }
    void TearDown() override { FreeGlyphFont(); }

    test_support::ScopedTempDir dir_;
};

// 0x817E and 0x817F share glyph 62; single-byte codes and lead bytes outside the table's ranges
// give −1.
TEST(GlyphNumberTest, ShiftJisCodesMapToTheirGlyphNumbers) {
    struct Case {
        WORD code;
        int glyph;
    } cases[] = {
        {0x8140, 0},    {0x817E, 62},   {0x817F, 62},   {0x8180, 63},   {0x81B8, 109},  {0x82A0, 210},
        {0x889F, 555},  {0x88FC, 648},  {0x8940, 649},  {0x897E, 711},  {0x8980, 712},  {0x989F, 3520},
        {0x98FF, 3616}, {0x9940, 3614}, {0x9A40, 3802}, {0xE040, 4930}, {0xEAA4, 6909}, {0x8100, -1},
        {0x0041, -1},   {0xA040, -1},   {0xF040, -1},   {0xFFFF, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GlyphNumber(c.code), c.glyph) << std::hex << c.code;
}

TEST_F(GlyphFontTest, LoadSetsTheStateFromTheSize) {
    // 11264 bytes of half-width slots plus 6910 glyphs of 66 bytes each.
    EXPECT_EQ(g_glyphFont.m_nDataSize, 11264 + 6910 * 66);
    EXPECT_EQ(g_glyphFont.m_wAdvance, 22);
    EXPECT_EQ(g_glyphFont.m_wLinePitch, 22);
    EXPECT_EQ(g_glyphFont.m_wHeight, 22);
    // The widths are the row bytes in bits: 2·8 = 16 for half, 3·8 = 24 for full, while the
    // advance and line pitch equal the size.
    EXPECT_EQ(g_glyphFont.m_wHalfWidth, 16);
    EXPECT_EQ(g_glyphFont.m_wFullWidth, 24);
    EXPECT_EQ(g_glyphFont.m_nSection2, 11264);
    EXPECT_EQ(g_glyphFont.m_nColour, 0);
    EXPECT_EQ(g_glyphFont.m_wOutline, 0);
    EXPECT_EQ(g_glyphFont.m_wGradient, 0);
}

// A half-width slot is 2·22 = 44 bytes; 0x80, 0xE0 and 0xEB are outside both single-byte ranges
// and give −1.
TEST_F(GlyphFontTest, OffsetsOfSingleByteAndShiftJisCodes) {
    struct Case {
        WORD code;
        int offset;
    } cases[] = {
        {0x20, 0},
        {'A', 33 * 44},
        {0x7F, 95 * 44},
        {0xA0, 96 * 44},
        {0xB1, 113 * 44},
        {0xDF, 159 * 44},
        {0x1F, -1},
        {0x80, -1},
        {0xE0, -1},
        {0xEB, -1},
        {0x8140, 11264},
        {0x82A0, 11264 + 210 * 66},
        {0x889F, 11264 + 555 * 66},
        {0xEAA4, 11264 + 6909 * 66},
        {0xEAA5, -1},
        {0xF040, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GlyphOffset(c.code), c.offset) << std::hex << c.code;
}

TEST_F(GlyphFontTest, GlyphsPastTheEndOfTheFileHaveNone) {
    // Only 300 glyphs are written, so glyph 555 (0x889F) and later lie past the end and have no
    // offset.
    StandardFile(22, 300).Write();
    LoadGlyphFont(22);
    EXPECT_EQ(GlyphOffset(0x82A0), 11264 + 210 * 66);
    EXPECT_EQ(GlyphOffset(0x889F), -1);
    EXPECT_EQ(GlyphOffset(0xEAA4), -1);
    Target target(64, 32, 16);
    // A glyph with no data still takes its full step of 22, so C's dot at column 4 lands at x =
    // 26.
    LayoutGlyphText(&target,
                    "\x88\x9F"
                    "C",
                    0, 0);  // an empty cell, then C one full step on
    std::vector<std::pair<int, int>> ink = target.Ink16();
    ASSERT_EQ(ink.size(), 1u);
    EXPECT_EQ(ink[0], std::make_pair(22 + 4, 10));
}

TEST_F(GlyphFontTest, MissingFileLeavesTheFontEmpty) {
    std::remove("bin/Font22.Bin");
    LoadGlyphFont(22);
    EXPECT_EQ(g_glyphFont.m_pData, nullptr);
    EXPECT_EQ(GlyphOffset('A'), -1);
    Target target(64, 32, 16);
    LayoutGlyphText(&target, "ABC\x82\xA0", 0, 0);
    EXPECT_TRUE(target.Ink16().empty());
    EXPECT_TRUE(target.GuardIntact());
    // After this load the font must also report zero height, not keep the previous size.
    LoadGlyphFont(49);  // beyond the sizes a bitmap row can hold
    EXPECT_EQ(g_glyphFont.m_pData, nullptr);
    EXPECT_EQ(g_glyphFont.m_wHeight, 0);
}

TEST_F(GlyphFontTest, DoubleAtDrawsTheAtGlyphInOneHalfStep) {
    Target target(64, 32, 16);
    // A's bar is at x 0; "@@" draws the @ glyph one half step (11) on, its bar in column 2 giving
    // 13; B then stands at 22 with its bar at 23. The bars fill rows 0–21 and stop at 22.
    LayoutGlyphText(&target, "A@@B", 0, 0);
    std::vector<int> columns;
    for (int x = 0; x < 64; ++x)
        if (target.Pixel16(x, 5)) columns.push_back(x);
    EXPECT_EQ(columns, (std::vector<int>{0, 11 + 2, 22 + 1}));
    EXPECT_EQ(target.Pixel16(0, 0), 0xFFFF);
    EXPECT_EQ(target.Pixel16(0, 21), 0xFFFF);
    EXPECT_EQ(target.Pixel16(0, 22), 0);
}

TEST_F(GlyphFontTest, ColourCodesChooseFlatOrGradientColours) {
    Target flat(64, 32, 16);
    // "@r" sets flat colour index 3 and no gradient, and the code itself draws nothing, so X
    // starts at x 0.
    LayoutGlyphText(&flat, "@rX", 0, 0);
    EXPECT_EQ(flat.Pixel16(0, 0), 0xFC00);
    EXPECT_EQ(flat.Pixel16(7, 21), 0xFC00);
    EXPECT_EQ(g_glyphFont.m_nColour, 3);
    EXPECT_EQ(g_glyphFont.m_wGradient, 0);
    Target gradient(64, 32, 16);
    LayoutGlyphText(&gradient, "@RX", 0, 0);
    EXPECT_EQ(gradient.Pixel16(0, 0), 0xFC00);   // first band
    // "@R" colours by bands of three rows, so row 21 falls in band 7 and row 3 in band 1.
    EXPECT_EQ(gradient.Pixel16(0, 21), 0xD400);  // last band: 22 rows in bands of 3
    EXPECT_EQ(gradient.Pixel16(0, 3), GlyphGradient16(3, 1));
    // The colour stays for the next text, until the font is loaded again.
    Target next(64, 32, 16);
    LayoutGlyphText(&next, "X", 0, 0);
    EXPECT_EQ(next.Pixel16(0, 21), 0xD400);
    // Loading again resets colour, outline and gradient to zero, so X is white again.
    LoadGlyphFont(22);
    Target reset(64, 32, 16);
    LayoutGlyphText(&reset, "X", 0, 0);
    EXPECT_EQ(reset.Pixel16(0, 21), 0xFFFF);
}

TEST_F(GlyphFontTest, ColourTablesFollowTheChannelRule) {
    EXPECT_EQ(GlyphGradient16(0, 0), 0xFFFF);
    EXPECT_EQ(GlyphGradient32(0, 7), 0xFFACACACu);
    EXPECT_EQ(GlyphGradient32(1, 0), 0xFF808080u);
    EXPECT_EQ(GlyphGradient32(2, 7), 0xFF080808u);
    EXPECT_EQ(GlyphGradient32(6, 1), 0xFFF4F400u);
    for (int c = 0; c < 9; ++c) {
        const DWORD v = g_glyphColour32[c];
        // The 16-bit entry is 0x8000 plus the top five bits of each 8-bit channel; 0xFF808080
        // gives 16 per channel, so 0x8000 | 16<<10 | 16<<5 | 16 = 0xC210.
        const WORD expected =
            static_cast<WORD>(0x8000 | ((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31));
        EXPECT_EQ(g_glyphColour16[c], expected) << c;
    }
}

TEST_F(GlyphFontTest, OutlineCodeDrawsNothingAndRingsTheInkInsideTheCell) {
    Target target(64, 32, 16);
    // "@0" only sets the outline colour to 15 and writes no pixel.
    LayoutGlyphText(&target, "@0", 0, 0);
    EXPECT_TRUE(target.Ink16().empty());
    EXPECT_EQ(g_glyphFont.m_wOutline, 15);
    LayoutGlyphText(&target, "C", 0, 0);
    EXPECT_EQ(target.Pixel16(4, 10), 0xFFFF);
    // The ring takes only the four side neighbours of the dot.
    for (auto [x, y] : {std::pair{3, 10}, {5, 10}, {4, 9}, {4, 11}})
        EXPECT_EQ(target.Pixel16(x, y), 0x8421) << x << "," << y;
    EXPECT_EQ(target.Ink16().size(), 5u);  // no diagonal neighbours
    // Outline outside the glyph's own box is not copied: a bar in column 0 has none to its left.
    Target bar(64, 32, 16);
    // The space puts A at x 11; its bar in column 0 gets an outline at 12 but none at 10, outside
    // its own cell.
    LayoutGlyphText(&bar, " A", 0, 0);
    EXPECT_EQ(bar.Pixel16(10, 5), 0);
    EXPECT_EQ(bar.Pixel16(11, 5), 0xFFFF);
    EXPECT_EQ(bar.Pixel16(12, 5), 0x8421);
}

// At sizes 22 and 23 alike, a two-byte glyph steps 22 and a half-width code steps 11; 0xEB, which
// has no half-width slot, still steps 11.
TEST_F(GlyphFontTest, WideAndKatakanaCharactersAdvanceByTheirSteps) {
    struct Case {
        int size;
        const char* text;
        int x;  // where the C after them stands
    } cases[] = {
        {22,
         "\x82\xA0"
         "C",
         22},
        {22,
         "\xB1"
         "C",
         11},
        {22,
         "\xEB"
         "C",
         11},
        {23,
         "\x82\xA0"
         "C",
         22},
        {23,
         "\xB1"
         "C",
         11},
    };
    for (const Case& c : cases) {
        StandardFile(c.size, 211).Write();
        LoadGlyphFont(c.size);
        Target target(64, 32, 16);
        LayoutGlyphText(&target, c.text, 0, 0);
        EXPECT_EQ(target.Pixel16(c.x + 4, 10), 0xFFFF) << c.size << " " << c.text;
    }
}

// 0x0A moves down 22 and back to the start x; 0x0D only goes back to the start x; 0x08 steps back
// one half step (22 → 11). 0x09 and 0x0B add their signed operand byte to x or y (0xFB is −5).
// 0x0C and the "\n" escape both move down 22 with x at the start. 0x07 swallows its operand, so
// 'A' is not drawn, and "\x", 0x01 and "@q" draw and advance nothing.
TEST_F(GlyphFontTest, ControlCodesMoveThePen) {
    struct Case {
        const char* text;
        int x, y;  // the dot of the C at the end
    } cases[] = {
        {"  \x0A"
         "C",
         4, 22 + 10},
        {"  \x0D"
         "C",
         4, 10},
        {"  \x08"
         "C",
         11 + 4, 10},
        {"\x09\x05"
         "C",
         5 + 4, 10},
        {" \x09\xFB"
         "C",
         11 - 5 + 4, 10},
        {"\x0B\x05"
         "C",
         4, 15},
        {"\x0C"
         "C",
         4, 32},
        {"\x07\x41"
         "C",
         4, 10},
        {"\\nC", 4, 32},
        {"\\xC", 4, 10},
        {"\x01"
         "C",
         4, 10},
        {"@qC", 4, 10},
    };
    for (const Case& c : cases) {
        // Colour and outline outlive a call, so each case reloads the font to start clean.
        LoadGlyphFont(22);
        Target target(64, 64, 16);
        LayoutGlyphText(&target, c.text, 0, 0);
        std::vector<std::pair<int, int>> ink = target.Ink16();
        ASSERT_EQ(ink.size(), 1u) << c.text;
        EXPECT_EQ(ink[0], std::make_pair(c.x, c.y)) << c.text;
    }
}

TEST_F(GlyphFontTest, CodesAtTheEndOfTheTextNeverReadPastIt) {
    // Each text ends with a code that takes an operand; A must still be drawn and nothing written
    // past the target.
    for (const char* text : {"A\\", "A@", "A\x09", "A\x0B", "A\x07", "A\x82"}) {
        LoadGlyphFont(22);
        Target target(64, 32, 16);
        LayoutGlyphText(&target, text, 0, 0);
        EXPECT_EQ(target.Pixel16(0, 0), 0xFFFF) << text;
        EXPECT_TRUE(target.GuardIntact()) << text;
    }
}

TEST_F(GlyphFontTest, CellsAreCutAtTheTargetEdges) {
    Target right(32, 16, 16);
    // X fills columns 0–7 and rows 0–21; placed at (28, 10) on a 32x16 target, only columns 28–31
    // and rows 10–15 remain.
    LayoutGlyphText(&right, "X", 28, 10);
    EXPECT_TRUE(right.GuardIntact());
    EXPECT_EQ(right.Pixel16(31, 15), 0xFFFF);
    EXPECT_EQ(right.Pixel16(27, 15), 0);
    Target left(32, 16, 16);
    // At (−4, −5) glyph columns 4–7 land on x 0–3 and glyph rows 5–20 on y 0–15.
    LayoutGlyphText(&left, "X", -4, -5);
    EXPECT_TRUE(left.GuardIntact());
    EXPECT_EQ(left.Pixel16(0, 0), 0xFFFF);
    EXPECT_EQ(left.Pixel16(3, 15), 0xFFFF);
    EXPECT_EQ(left.Pixel16(4, 0), 0);
    Target far(32, 16, 16);
    // Eight X's run off the right edge and three line feeds push the last two below the bottom;
    // the guard must stay untouched.
    LayoutGlyphText(&far, "XXXXXXXX\x0A\x0A\x0AXX", 0, 0);
    EXPECT_TRUE(far.GuardIntact());
}

TEST_F(GlyphFontTest, OtherPixelSizesWriteTheirOwnColours) {
    Target wide(64, 32, 32);
    // At 32 bits per pixel, colour code r gives 0xFFFF0000.
    LayoutGlyphText(&wide, "@rC", 0, 0);
    EXPECT_EQ(wide.Pixel32(4, 10), 0xFFFF0000u);
    LoadGlyphFont(22);
    Target bytes(64, 32, 8);
    // An 8-bit target stores 15 for the ink and 1 for the outline ring.
    LayoutGlyphText(&bytes, "@0C", 0, 0);
    EXPECT_EQ(bytes.Byte(10 * 64 + 4), 15);
    EXPECT_EQ(bytes.Byte(10 * 64 + 5), 1);
    EXPECT_EQ(bytes.Byte(9 * 64 + 4), 1);
    LoadGlyphFont(22);
    Target nibbles(64, 32, 4);
    LayoutGlyphText(&nibbles, "@0C", 0, 0);
    // At 4 bits per pixel the even pixel takes the high nibble, so pixels 4 and 5 share byte 2 and
    // pixel 3 is the low nibble of byte 1.
    EXPECT_EQ(nibbles.Byte(10 * 32 + 2), 0xF1);  // pixel 4 (high nibble) white, pixel 5 outline
    EXPECT_EQ(nibbles.Byte(10 * 32 + 1), 0x01);  // pixel 3 outline
    LoadGlyphFont(22);
    Target odd(64, 32, 24);
    // At 24 bits per pixel only the guard is checked.
    LayoutGlyphText(&odd, "C", 0, 0);
    EXPECT_TRUE(odd.GuardIntact());
}

class GlyphTextureTest : public GraphicsTest {
protected:
    // The glyph texture and the quad index buffer are released before the base class releases the
    // device.
    void TearDown() override {
        glyphs_.Release();
        ReleaseQuadIndexBuffer();
        GraphicsTest::TearDown();
    }
    WORD TexturePixel(int x, int y) {
        D3DLOCKED_RECT lr{};
        // 0xDEAD marks a failed lock, a value no assertion here expects.
        if (FAILED(glyphs_.GetTexture()->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return 0xDEAD;
        WORD p;
        std::memcpy(&p, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 2, 2);
        glyphs_.GetTexture()->UnlockRect(0);
        return p;
    }
    GLYPH_TEXTURE glyphs_;
};

TEST_F(GlyphTextureTest, TextIsRenderedIntoTheTextureAndShownOnTheScreen) {
    StandardFile(22, 211).Write();
    Start();
    SetDefaultRenderStates();
    CreateQuadIndexBuffer();  // the sprite draw's shared quad indices
    // Create loads the glyph font at size 22 and makes a 1024x512 A1R5G5B5 texture with a white
    // colour.
    ASSERT_TRUE(glyphs_.Create());
    ASSERT_NE(glyphs_.GetTexture(), nullptr);
    EXPECT_EQ(glyphs_.m_color, 0xFFFFFFFFu);
    EXPECT_EQ(g_glyphFont.m_wHeight, 22);
    D3DSURFACE_DESC desc{};
    glyphs_.GetTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 512u);
    EXPECT_EQ(desc.Format, D3DFMT_A1R5G5B5);
    glyphs_.RenderText(100, 200, "C");
    EXPECT_EQ(TexturePixel(104, 210), 0xFFFF);
    glyphs_.Clear();
    EXPECT_EQ(TexturePixel(104, 210), 0);
    // The second X starts past the 1024-pixel width and is cut; the first still reaches the corner
    // pixel (1023, 511).
    glyphs_.RenderText(1020, 500, "XX");  // cut at the texture's edge
    EXPECT_EQ(TexturePixel(1023, 511), 0xFFFF);

    glyphs_.Clear();
    glyphs_.RenderText(100, 200, "C");
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The states are set away from what Draw needs, so the checks below show that Draw sets its
    // own states, alpha blending among them.
    SetBlendMode(1);
    SetZEnable(false);
    SetAlphaBlend(false);
    glyphs_.Draw();
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto pixel = [&](int x, int y) {
        WORD p;
        std::memcpy(&p, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 2, 2);
        return p;
    };
    // The texture is drawn one to one, so the dot at texture (104, 210) shows at the same screen
    // pixel and its neighbour stays black.
    EXPECT_EQ(pixel(104, 210), 0xFFFF);
    EXPECT_EQ(pixel(105, 210), 0);
    GetBackBufferSurface()->UnlockRect();

    // Release frees the font data along with the texture.
    EXPECT_TRUE(glyphs_.Release());
    EXPECT_EQ(g_glyphFont.m_pData, nullptr);
    EXPECT_EQ(glyphs_.GetTexture(), nullptr);
}

}  // namespace
}  // namespace graphics_test
