// The system font on the game's device, and the queued text lines.
#include "graphics/system_font.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/render_state.h"
#include "graphics/text_line.h"
#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

struct Ink {
    // The box starts inverted, so it stays Empty until the first non-zero pixel sets right to zero
    // or more.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool Empty() const { return right < 0; }
};

class SystemFontTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        SetDefaultRenderStates();
        // The back buffer is cleared to 0 here, so any non-zero pixel found afterwards is ink.
        ASSERT_TRUE(CreateSystemFont(GetGraphicsDevice(), 16, 16));
        GetGraphicsDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    void TearDown() override {
        ReleaseSystemFont();
        GraphicsTest::TearDown();
    }

    // The back buffer as 640 x 480 RGB565 pixels.
    std::vector<WORD> Screen() {
        std::vector<WORD> pixels(640 * 480, 0xDEAD);
        IDirect3DSurface8* surface = GetBackBufferSurface();
        D3DLOCKED_RECT lr{};
        // On a failed lock every pixel stays 0xDEAD, which is non-zero, so ink checks then see the
        // whole screen as drawn.
        if (!surface || FAILED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return pixels;
        for (int y = 0; y < 480; ++y)
            std::memcpy(&pixels[y * 640], static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 640 * 2);
        surface->UnlockRect();
        return pixels;
    }

    // The range is half-open, [x0,x1) by [y0,y1), and the returned box is inclusive.
    static Ink InkIn(const std::vector<WORD>& pixels, int x0, int y0, int x1, int y1) {
        Ink ink;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pixels[y * 640 + x]) {
                    ink.left = std::min(ink.left, x);
                    ink.top = std::min(ink.top, y);
                    ink.right = std::max(ink.right, x);
                    ink.bottom = std::max(ink.bottom, y);
                }
        return ink;
    }
    static Ink InkAll(const std::vector<WORD>& pixels) { return InkIn(pixels, 0, 0, 640, 480); }
};

TEST_F(SystemFontTest, KillCountDrawsJapaneseGlyphsInItsLineOnly) {
    char text[64];
    // snprintf places the number before the glyph bytes, so the line mixes single-width digits
    // with double-width glyphs.
    std::snprintf(text, sizeof text, "%d匹斬り", 37);
    EXPECT_TRUE(DrawSystemText(text, 0, 80, 0xFFFFFFFF));
    std::vector<WORD> screen = Screen();
    Ink all = InkAll(screen);
    ASSERT_FALSE(all.Empty());
    // All ink must fall within the 16 rows starting at y 80.
    EXPECT_GE(all.top, 80);
    EXPECT_LT(all.bottom, 96);
    // Two 16-pixel digits, then three full-width glyphs of 32: each has ink of its own.
    const int starts[] = {0, 16, 32, 64, 96, 128};
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(InkIn(screen, starts[i], 80, starts[i + 1], 96).Empty()) << i;
    EXPECT_LT(all.right, 128);
    bool white = false;
    // 0xFFFF is full white in 5-6-5, so the requested colour reached at least one pixel unblended.
    for (WORD p : screen) white = white || p == 0xFFFF;
    EXPECT_TRUE(white);
}

TEST_F(SystemFontTest, KillCountReachesThePresentedPicture) {
    // Capturing makes Present keep the picture it shows, which PresentedPicture then returns as
    // 32-bit pixels.
    testctl::CapturePresents(true);
    DrawSystemText("37匹斬り", 0, 80, 0xFFFFFFFF);
    ASSERT_EQ(GetGraphicsDevice()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int width = 0, height = 0;
    std::vector<std::uint32_t> picture = testctl::PresentedPicture(&width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    int inLine = 0, elsewhere = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (picture[y * 640 + x] & 0x00FFFFFF) ++(y >= 80 && y < 96 && x < 128 ? inLine : elsewhere);
    EXPECT_GT(inLine, 50);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(SystemFontTest, TextPastTheScreenEdgeIsCutNotWrapped) {
    // Sixteen letters starting at x 600 run past 640. Ink that still starts at or after (600,470)
    // shows the overflow was not wrapped to the left edge or a new line.
    EXPECT_TRUE(DrawSystemText("ABCDEFGHIJKLMNOP", 600, 470, 0xFFFFFFFF));
    Ink all = InkAll(Screen());
    ASSERT_FALSE(all.Empty());
    EXPECT_GE(all.left, 600);
    EXPECT_GE(all.top, 470);
}

TEST_F(SystemFontTest, LineBreakStartsANewLineBelow) {
    EXPECT_TRUE(DrawSystemText("No:1\nmodel:a", 16, 420, 0xFFFFFFFF));
    std::vector<WORD> screen = Screen();
    // The second line's rows start 16 below the first, one line height, and nothing may appear
    // below it.
    Ink first = InkIn(screen, 0, 420, 640, 436);
    Ink second = InkIn(screen, 0, 436, 640, 452);
    ASSERT_FALSE(first.Empty());
    ASSERT_FALSE(second.Empty());
    EXPECT_TRUE(InkIn(screen, 0, 452, 640, 480).Empty());
    EXPECT_GE(first.left, 16);
    EXPECT_GE(second.left, 16);
    // The second line starts back at the given x of 16, not at column 0 and not after the first
    // line's text.
    EXPECT_LT(second.left, 32);
}

TEST_F(SystemFontTest, TabsAreExpanded) {
    EXPECT_TRUE(DrawSystemText("\tA", 0, 0, 0xFFFFFFFF));
    Ink all = InkAll(Screen());
    ASSERT_FALSE(all.Empty());
    // The tab moves "A" at least eight 16-pixel cells to the right.
    EXPECT_GE(all.left, 8 * 16);
}

TEST_F(SystemFontTest, DrawingLeavesTheGameStatesAsTheyWere) {
    // Each state is set away from its default, so a draw that reset states instead of restoring
    // them would show a difference.
    SetAlphaBlend(false);
    SetZEnable(true);
    SetCulling(true);
    GetGraphicsDevice()->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    auto take = [] {
        std::vector<DWORD> states;
        // The snapshot covers render states 0..255, texture stage states 1..28 for 8 stages, the
        // vertex shader and whether stage 0 has a texture.
        for (DWORD rs = 0; rs < 256; ++rs) {
            DWORD v = 0;
            GetGraphicsDevice()->GetRenderState(static_cast<D3DRENDERSTATETYPE>(rs), &v);
            states.push_back(v);
        }
        for (DWORD stage = 0; stage < 8; ++stage)
            for (DWORD type = 1; type <= 28; ++type) {
                DWORD v = 0;
                GetGraphicsDevice()->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &v);
                states.push_back(v);
            }
        DWORD fvf = 0;
        GetGraphicsDevice()->GetVertexShader(&fvf);
        states.push_back(fvf);
        IDirect3DBaseTexture8* texture = nullptr;
        GetGraphicsDevice()->GetTexture(0, &texture);
        states.push_back(texture ? 1u : 0u);
        // GetTexture adds a COM reference, which must be released again.
        if (texture) texture->Release();
        return states;
    };
    std::vector<DWORD> before = take();
    DrawSystemText("12匹斬り", 0, 80, 0xFFFFFFFF);
    EXPECT_EQ(take(), before);
}

TEST_F(SystemFontTest, ReleaseDropsTheFontAndDrawingThenDoesNothing) {
    EXPECT_TRUE(ReleaseSystemFont());
    EXPECT_EQ(g_pSystemFont, nullptr);
    EXPECT_TRUE(ReleaseSystemFont());
    // After release, drawing still reports success but leaves the screen blank.
    EXPECT_TRUE(DrawSystemText("12匹斬り", 0, 80, 0xFFFFFFFF));
    EXPECT_TRUE(InkAll(Screen()).Empty());
}

TEST_F(SystemFontTest, CreateWithoutADeviceFailsAndLeavesNoFont) {
    ReleaseSystemFont();
    EXPECT_FALSE(CreateSystemFont(nullptr, 16, 16));
    EXPECT_EQ(g_pSystemFont, nullptr);
}

// ---- Queued text lines ----

class TextLineTest : public ::testing::Test {
protected:
    // g_textLines is global, so its lines are freed after each test.
    void TearDown() override { g_textLines.Release(); }

    static std::vector<TEXT_LINE*> Lines() {
        std::vector<TEXT_LINE*> lines;
        // s_head is a sentinel; the real lines start at its successor.
        for (TEXT_LINE* line = TEXT_LINE::s_head.m_pNext; line; line = line->m_pNext) lines.push_back(line);
        return lines;
    }
};

TEST_F(TextLineTest, LinesStayInTheOrderAdded) {
    EXPECT_TRUE(g_textLines.Add(10, 20, "first %d", 1));
    EXPECT_TRUE(g_textLines.Add(30, 40, "%s", "second"));
    EXPECT_TRUE(g_textLines.Add(50, 60, "third %c%c", 'o', 'k'));
    std::vector<TEXT_LINE*> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    struct Expected {
        const char* text;
        int x, y;
    } expected[] = {{"first 1", 10, 20}, {"second", 30, 40}, {"third ok", 50, 60}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(lines[i]->m_szText, expected[i].text);
        EXPECT_EQ(lines[i]->m_nX, expected[i].x);
        EXPECT_EQ(lines[i]->m_nY, expected[i].y);
    }
    EXPECT_EQ(TEXT_LINE::s_pTail, lines.back());
    EXPECT_EQ(lines.back()->m_pNext, nullptr);
}

TEST_F(TextLineTest, LongTextIsCutAt255Characters) {
    std::string longText(1000, 'x');
    // The format expands to 2000 characters; the stored text is cut to 255 with the terminator at
    // index 255.
    EXPECT_TRUE(g_textLines.Add(0, 0, "%s%s", longText.c_str(), longText.c_str()));
    std::vector<TEXT_LINE*> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::strlen(lines[0]->m_szText), 255u);
    EXPECT_EQ(lines[0]->m_szText[255], '\0');
}

TEST_F(TextLineTest, EmptyTextStaysInTheQueue) {
    // An empty string still makes a node rather than being dropped.
    EXPECT_TRUE(g_textLines.Add(5, 6, "%s", ""));
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_STREQ(Lines()[0]->m_szText, "");
}

TEST_F(TextLineTest, ClearTwiceLeavesAnEmptyQueue) {
    g_textLines.Add(0, 0, "a");
    g_textLines.Add(0, 0, "b");
    EXPECT_TRUE(g_textLines.Clear());
    EXPECT_TRUE(g_textLines.Clear());
    EXPECT_EQ(TEXT_LINE::s_head.m_pNext, nullptr);
    // After Clear the tail points back at the sentinel, so a later Add appends directly after it.
    EXPECT_EQ(TEXT_LINE::s_pTail, &TEXT_LINE::s_head);
    EXPECT_TRUE(g_textLines.ClearAll());
    g_textLines.Add(1, 2, "again");
    ASSERT_EQ(Lines().size(), 1u);
    // A single line is both the sentinel's successor and the tail.
    EXPECT_EQ(TEXT_LINE::s_head.m_pNext, TEXT_LINE::s_pTail);
}

TEST_F(TextLineTest, RemoveUnlinksOneLine) {
    g_textLines.Add(0, 0, "a");
    g_textLines.Add(0, 0, "b");
    g_textLines.Add(0, 0, "c");
    std::vector<TEXT_LINE*> lines = Lines();
    // Remove takes the predecessor and the line to unlink, and here drops "b".
    g_textLines.Remove(lines[0], lines[1]);
    lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0]->m_szText, "a");
    EXPECT_STREQ(lines[1]->m_szText, "c");
}

class TextLineDrawTest : public GraphicsTest {
protected:
    void TearDown() override {
        g_textLines.Release();
        GraphicsTest::TearDown();
    }
};

TEST_F(TextLineDrawTest, DrawAllEndsWithAlphaBlendingOnWhetherOrNotLinesAreQueued) {
    Start();
    SetAlphaBlend(false);
    // Blending ends up enabled even when the queue is empty.
    EXPECT_TRUE(g_textLines.DrawAll());
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    g_textLines.Add(0, 0, "FPS:%d", 60);
    SetAlphaBlend(false);
    // Blending ends up enabled again after a queued line that draws nothing.
    EXPECT_TRUE(g_textLines.DrawAll());  // the font sheet is not loaded: nothing is drawn
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
}

}  // namespace
}  // namespace graphics_test
