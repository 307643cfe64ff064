// The font object: the face behind a GDI request, text drawn on the device, the device left as found.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/d3d8/device_fixture.h"
#include "platform/d3dx8/font.h"
#include "platform/d3dx8/font_face.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"

namespace {


// Builds a 16-high request for the full-width Japanese Gothic face in the Shift-JIS character set;
// a width of 0 leaves the face's own proportions, and the default of 16 stretches its average
// character to 16 pixels.
FontRequest GothicRequest(int height = 16, int width = 16) {
    FontRequest r{};
    r.height = height;
    r.width = width;
    r.weight = FW_NORMAL;
    r.charSet = SHIFTJIS_CHARSET;
    std::strcpy(r.faceName, "ＭＳ ゴシック");
    return r;
}

struct InkBox {
    // The starting values make the first inked pixel replace every bound through min and max, and
    // a right of -1 survives only while no pixel has been seen, which is why Empty looks at right
    // alone.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom inclusive
    bool Empty() const { return right < 0; }
};

// Each test starts on a 256x64 target cleared to opaque black, holding a font built from the
// default 16x16 Gothic request.
class FontTest : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 256;
    static constexpr UINT kHeight = 64;

    void SetUp() override {
        d3d8_test::CreateTestDevice("FontTest", kWidth, kHeight, &window_, &d3d_, &device_, &target_, &depth_);
        if (HasFatalFailure()) return;
        // Clearing to opaque black keeps the colour bits at zero, so Ink sees nothing until text
        // is drawn; it ignores the alpha byte.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        font_ = MakeFont(GothicRequest());
        ASSERT_NE(font_, nullptr);
    }

    void TearDown() override {
        if (font_) font_->Release();
        d3d8_test::ReleaseTestDevice("FontTest", &window_, &d3d_, &device_, &target_, &depth_);
        testctl::Reset();
    }

    // The GDI handle is made and deleted here, so the font built from it must hold whatever it
    // needs.
    ID3DXFont* MakeFont(const FontRequest& r) {
        HFONT handle =
            CreateFontA(r.height, r.width, 0, 0, r.weight, r.italic, 0, 0, r.charSet, 0, 0, 0, 0, r.faceName);
        ID3DXFont* font = nullptr;
        EXPECT_EQ(D3DXCreateFont(device_, handle, &font), S_OK);
        DeleteObject(handle);  // the font object keeps what it needs
        return font;
    }

    std::vector<D3DCOLOR> Read() {
        // If the lock fails, the fill is returned unchanged, and its colour bits are nonzero, so
        // Ink finds the whole picture inked and checks for empty areas fail instead of passing
        // silently.
        std::vector<D3DCOLOR> pixels(kWidth * kHeight, 0xDEADBEEF);
        D3DLOCKED_RECT lr{};
        if (FAILED(target_->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return pixels;
        // Copies one row at a time because the locked Pitch can be wider than kWidth * 4 bytes;
        // each pixel is read as a 32-bit colour.
        for (UINT y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[y * kWidth], static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch, kWidth * 4);
        target_->UnlockRect();
        return pixels;
    }

    // Pixels with any colour in them inside [x0, x1) x [y0, y1) of the picture.
    static InkBox Ink(const std::vector<D3DCOLOR>& pixels, int x0 = 0, int y0 = 0, int x1 = kWidth, int y1 = kHeight) {
        InkBox box;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pixels[y * kWidth + x] & 0x00FFFFFF) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }

    // DT_CALCRECT measures without drawing into a rectangle anchored at 0,0, so right is the
    // text's width; DT_EXPANDTABS is the default so measuring matches the draws.
    int Width(const char* text, DWORD format = DT_EXPANDTABS) {
        RECT r{0, 0, 0, 0};
        font_->DrawTextA(text, -1, &r, format | DT_CALCRECT, 0xFFFFFFFF);
        return r.right;
    }

    HWND window_ = nullptr;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DSurface8* target_ = nullptr;
    IDirect3DSurface8* depth_ = nullptr;
    ID3DXFont* font_ = nullptr;
};

// The face name must resolve to an installed family whose name contains Gothic in either script,
// and digits, kanji and hiragana must each render with some area and a positive advance.
TEST(FontFaceTest, MsGothicFindsAnInstalledJapaneseGothicFace) {
    std::vector<d3dx8::FontFaceMatch> matches = d3dx8::MatchFontFaces(GothicRequest());
    ASSERT_FALSE(matches.empty());
    const std::string& family = matches.front().family;
    EXPECT_TRUE(family.find("Gothic") != std::string::npos || family.find("ゴシック") != std::string::npos) << family;
    auto face = d3dx8::FontFace::Open(GothicRequest());
    ASSERT_NE(face, nullptr);
    for (char32_t c : std::u32string(U"0123匹斬り")) {
        d3dx8::GlyphImage image;
        ASSERT_TRUE(face->Render(c, &image)) << static_cast<unsigned>(c);
        EXPECT_GT(image.width * image.height, 0);
        EXPECT_GT(image.advance, 0);
    }
}

TEST(FontFaceTest, HeightIsTheCellAndWidthStretchesTheAverageCharacter) {
    auto plain = d3dx8::FontFace::Open(GothicRequest(16, 0));
    auto wide = d3dx8::FontFace::Open(GothicRequest(16, 16));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(plain->CellHeight(), 16);
    EXPECT_EQ(wide->CellHeight(), 16);
    EXPECT_EQ(wide->AverageWidth(), 16);
    d3dx8::GlyphImage narrow, stretched;
    ASSERT_TRUE(plain->Render(U'斬', &narrow));
    ASSERT_TRUE(wide->Render(U'斬', &stretched));
    // The factor is checked with integer arithmetic: a narrow advance of 16 would need a stretched
    // advance above 24.
    EXPECT_GT(stretched.advance, narrow.advance * 3 / 2);
    EXPECT_GT(stretched.width, narrow.width * 3 / 2);
    EXPECT_NEAR(stretched.height, narrow.height, 1);
}

// snprintf gives "12匹斬り", which mixes half-width digits with full-width kanji and kana.
TEST_F(FontTest, KillCountDrawsInkUnderEachGlyphAndNothingElsewhere) {
    char text[64];
    std::snprintf(text, sizeof text, "%d匹斬り", 12);
    RECT rect{8, 8, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    // DrawTextA returns the height of the drawn text, here one 16-pixel cell.
    EXPECT_EQ(font_->DrawTextA(text, -1, &rect, DT_EXPANDTABS, 0xFFFFFFFF), 16);
    std::vector<D3DCOLOR> pixels = Read();
    const int total = Width(text);
    ASSERT_GT(total, 0);
    ASSERT_LT(8 + total, static_cast<int>(kWidth));
    InkBox all = Ink(pixels);
    ASSERT_FALSE(all.Empty());
    EXPECT_GE(all.left, 8);
    EXPECT_GE(all.top, 8);
    // The single cell starts at y = 8, so ink may reach row 23 and no further.
    EXPECT_LT(all.bottom, 8 + 16);
    EXPECT_LT(all.right, 8 + total);
    // Each character's advance holds ink of its own: "1", "2", "匹", "斬", "り".
    const char* ends[] = {"1", "12", "12匹", "12匹斬", "12匹斬り"};
    // Each slice runs from the end of the previous prefix to the end of this one, offset by the x
    // = 8 origin, so every character must put ink inside its own advance.
    int start = 8;
    for (const char* prefix : ends) {
        const int end = 8 + Width(prefix);
        EXPECT_FALSE(Ink(pixels, start, 8, end, 24).Empty()) << prefix;
        start = end;
    }
    // Full-width glyphs stand twice as wide as the digits at this width.
    EXPECT_GE(Width("匹"), 2 * Width("1") - 2);
}

// The rectangle is 10 pixels tall, shorter than the 16-pixel cell, so the glyphs must be cut at
// its edges and leave no ink outside it.
TEST_F(FontTest, TextIsCutAtTheRectangle) {
    RECT rect{8, 4, 40, 14};
    font_->DrawTextA("12匹斬り", -1, &rect, DT_EXPANDTABS, 0xFFFFFFFF);
    std::vector<D3DCOLOR> pixels = Read();
    InkBox inside = Ink(pixels, 8, 4, 40, 14);
    EXPECT_FALSE(inside.Empty());
    InkBox all = Ink(pixels);
    EXPECT_GE(all.left, 8);
    EXPECT_GE(all.top, 4);
    EXPECT_LT(all.right, 40);
    EXPECT_LT(all.bottom, 14);
}

// The 12x6 rectangle is smaller than the text, and DT_NOCLIP must let ink run past its right and
// bottom edges.
TEST_F(FontTest, NoClipDrawsPastTheRectangle) {
    RECT rect{8, 4, 20, 10};
    font_->DrawTextA("12匹", -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
    InkBox all = Ink(Read());
    EXPECT_GE(all.right, 20);
    EXPECT_GE(all.bottom, 10);
}

// The picture is split at y = 24: the first line fills rows 8 to 23 and the second starts one cell
// lower at row 24, so the two ink boxes must differ by exactly 16 in y and not at all in x.
TEST_F(FontTest, LineBreakStartsTheNextLineOneCellBelowAtTheLeftEdge) {
    RECT rect{8, 8, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    EXPECT_EQ(font_->DrawTextA("No:1\nNo:1", -1, &rect, DT_EXPANDTABS, 0xFFFFFFFF), 32);
    std::vector<D3DCOLOR> pixels = Read();
    InkBox first = Ink(pixels, 0, 0, kWidth, 24);
    InkBox second = Ink(pixels, 0, 24, kWidth, kHeight);
    ASSERT_FALSE(first.Empty());
    ASSERT_FALSE(second.Empty());
    EXPECT_EQ(second.top, first.top + 16);
    EXPECT_EQ(second.bottom, first.bottom + 16);
    EXPECT_EQ(second.left, first.left);
    EXPECT_EQ(second.right, first.right);
    RECT measured{0, 0, 0, 0};
    // Measuring two lines from y = 0 gives a bottom of two cells.
    font_->DrawTextA("No:1\nNo:1", -1, &measured, DT_CALCRECT, 0);
    EXPECT_EQ(measured.bottom, 32);
}

// DT_WORDBREAK is passed, but twelve letters in a 40-pixel box still come back as one 16-high line
// with no ink below it.
TEST_F(FontTest, LongLinesAreNotWrapped) {
    RECT rect{0, 0, 40, static_cast<LONG>(kHeight)};
    EXPECT_EQ(font_->DrawTextA("ABCDEFGHIJKL", -1, &rect, DT_EXPANDTABS | DT_WORDBREAK, 0xFFFFFFFF), 16);
    InkBox all = Ink(Read());
    EXPECT_LT(all.bottom, 16);
}

// With an average width of 16, a tab stop falls every 128 pixels; "AB" ends before the first stop,
// so "AB\t" also ends at 128.
TEST_F(FontTest, TabsExpandToEightAverageCharacterWidths) {
    EXPECT_EQ(Width("\tA") - Width("A"), 8 * 16);
    EXPECT_EQ(Width("AB\tA") - Width("A"), 8 * 16);
    EXPECT_EQ(Width("\tA", 0), Width("A"));  // without the flag a tab takes no room
    RECT rect{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    font_->DrawTextA("\tA", -1, &rect, DT_EXPANDTABS, 0xFFFFFFFF);
    InkBox all = Ink(Read());
    EXPECT_GE(all.left, 128);
}

// Alpha 0x80 over the black clear should give about 128 red, and green and blue must stay at zero;
// format 0 is enough for the symbols used.
TEST_F(FontTest, ColourAndAlphaAreThoseAsked) {
    RECT rect{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    font_->DrawTextA("■■", -1, &rect, 0, 0x80FF0000);
    int red = 0, green = 0, blue = 0;
    for (D3DCOLOR c : Read()) {
        red = std::max(red, static_cast<int>((c >> 16) & 255));
        green = std::max(green, static_cast<int>((c >> 8) & 255));
        blue = std::max(blue, static_cast<int>(c & 255));
    }
    EXPECT_NEAR(red, 128, 3);  // half of full red over black
    EXPECT_EQ(green, 0);
    EXPECT_EQ(blue, 0);
}

// Non-default states are set first so that a font that sets its own state and restores defaults,
// rather than what it found, would be caught by the snapshot comparison.
TEST_F(FontTest, DeviceStateIsTheSameAfterADraw) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(96, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer), D3D_OK);
    // A game-like state: blending, depth, culling and a textured mesh format.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTexture(0, texture);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    device_->SetStreamSource(0, buffer, 12);
    D3DMATRIX world{};
    for (int i = 0; i < 4; ++i) world.m[i][i] = 2.0f;
    world.m[3][0] = 5.0f;
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetTransform(D3DTS_VIEW, &world);
    device_->SetTransform(D3DTS_PROJECTION, &world);

    struct Snapshot {
        std::vector<DWORD> renderStates, stageStates;
        IDirect3DBaseTexture8* textures[8] = {};
        DWORD fvf = 0;
        IDirect3DVertexBuffer8* stream = nullptr;
        UINT stride = 0;
        D3DMATRIX transforms[4] = {};
    };
    auto take = [&](Snapshot* s) {
        // v is reset to 0 before each read, so a state number the device does not report reads as
        // 0 in both snapshots and still compares equal.
        for (DWORD rs = 0; rs < 256; ++rs) {
            DWORD v = 0;
            device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(rs), &v);
            s->renderStates.push_back(v);
        }
        for (DWORD stage = 0; stage < 8; ++stage)
            for (DWORD type = 1; type <= 28; ++type) {
                DWORD v = 0;
                device_->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &v);
                s->stageStates.push_back(v);
            }
        for (DWORD stage = 0; stage < 8; ++stage) {
            // Get calls add a reference; it is dropped at once so reference counts are unchanged,
            // and the pointer is kept only to compare identity.
            device_->GetTexture(stage, &s->textures[stage]);
            if (s->textures[stage]) s->textures[stage]->Release();
        }
        device_->GetVertexShader(&s->fvf);
        device_->GetStreamSource(0, &s->stream, &s->stride);
        if (s->stream) s->stream->Release();
        // TEXTURE0 is never set by the test, but a draw that changed it would still show up here.
        const D3DTRANSFORMSTATETYPE kinds[4] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0};
        for (int i = 0; i < 4; ++i) device_->GetTransform(kinds[i], &s->transforms[i]);
    };
    Snapshot before, after;
    take(&before);
    RECT rect{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    // The returned 32 means two lines: the text, then the tab-led line after the break.
    EXPECT_EQ(font_->DrawTextA("12匹斬り\n\tNo:3", -1, &rect, DT_EXPANDTABS, 0xFFFFFFFF), 32);
    take(&after);
    EXPECT_EQ(before.renderStates, after.renderStates);
    EXPECT_EQ(before.stageStates, after.stageStates);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(before.textures[i], after.textures[i]) << i;
    EXPECT_EQ(before.fvf, after.fvf);
    EXPECT_EQ(before.stream, after.stream);
    EXPECT_EQ(before.stride, after.stride);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&before.transforms[i], &after.transforms[i], sizeof(D3DMATRIX)), 0);
    // Unbinding drops the device's references before the test's own are released, so the texture
    // and buffer are freed before the device is torn down.
    device_->SetTexture(0, nullptr);
    device_->SetStreamSource(0, nullptr, 0);
    texture->Release();
    buffer->Release();
}

TEST_F(FontTest, CreateRefusesMissingArgumentsAndDeadHandles) {
    // The non-null starting value proves that a failed create writes nullptr into the out pointer.
    ID3DXFont* font = reinterpret_cast<ID3DXFont*>(1);
    EXPECT_EQ(D3DXCreateFont(device_, nullptr, &font), D3DERR_INVALIDCALL);
    EXPECT_EQ(font, nullptr);
    HFONT handle = CreateFontA(16, 16, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "ＭＳ ゴシック");
    EXPECT_EQ(D3DXCreateFont(nullptr, handle, &font), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateFont(device_, handle, nullptr), D3DERR_INVALIDCALL);
    DeleteObject(handle);
    // The handle was deleted just above, so creation must reject a dead handle as well as missing
    // arguments.
    EXPECT_EQ(D3DXCreateFont(device_, handle, &font), D3DERR_INVALIDCALL);
}

TEST_F(FontTest, ReleaseLetsGoOfTheDevice) {
    // An AddRef and Release pair reads the device's reference count without changing it.
    device_->AddRef();
    const ULONG before = device_->Release();
    ID3DXFont* font = MakeFont(GothicRequest());
    ASSERT_NE(font, nullptr);
    RECT rect{0, 0, 64, 16};
    font->DrawTextA("A", -1, &rect, 0, 0xFFFFFFFF);
    // The font starts with one reference; once its last reference goes, the device count must be
    // back where it was, so every reference the font took, drawing included, is given back.
    EXPECT_EQ(font->AddRef(), 2u);
    EXPECT_EQ(font->Release(), 1u);
    EXPECT_EQ(font->Release(), 0u);
    device_->AddRef();
    EXPECT_EQ(device_->Release(), before);
}

TEST_F(FontTest, EmptyAndCountedTextsDrawOnlyWhatTheyHold) {
    RECT rect{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    font_->DrawTextA("", -1, &rect, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Ink(Read()).Empty());
    font_->DrawTextA("AB", 1, &rect, 0, 0xFFFFFFFF);
    // A count of 1 draws only "A", so no ink may reach the width of "A".
    EXPECT_LT(Ink(Read()).right, Width("A"));
    // Bad bytes must not stop the call: it still reports one 16-pixel line.
    EXPECT_EQ(font_->DrawTextA("\xFF\xC3(\xE5\x8C", -1, &rect, 0, 0xFFFFFFFF), 16);  // malformed UTF-8
    // A null text or null rectangle draws nothing and reports a height of 0.
    EXPECT_EQ(font_->DrawTextA(nullptr, -1, &rect, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(font_->DrawTextA("A", -1, nullptr, 0, 0xFFFFFFFF), 0);
}

}  // namespace
