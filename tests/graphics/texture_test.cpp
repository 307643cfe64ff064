/*
 * Tests for TEXTURE: loading BMP, DDS, JPEG and PNG files, some LZSS-compressed, checking the
 * format asked for, the format recorded and the format the device holds. Other tests cover the
 * colour key, the log lines for loads and failures, reloading into a held texture, and name
 * cutting. They also cover created, render and back-buffer textures, fills, cell splitting, and
 * size growth on a device limited to powers of two. The TextureTest fixture starts graphics before
 * each test and writes picture files under dir_. Each test then calls Load with paths relative to
 * dir_, often with backslash separators, and reads Log() for the lines its loads wrote.
 */
#include "graphics/texture.h"

#include <cstdlib>
#include <string>

#include "core/lzss.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/platform/d3dx8/texture_images.h"

namespace graphics_test {
namespace {

class TextureTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
    // Files are written with forward slashes under the fixture's folder, and the tests load them
    // by relative path.
    void Write(const std::string& name, const std::string& bytes) { test_support::WriteFile(dir_->path() / name, bytes); }

    // The compressor allocates its output and hands it over, so the copy is taken into the string
    // before delete[].
    static std::string Compressed(const std::string& bytes) {
        char* out = nullptr;
        unsigned int size = 0;
        EXPECT_TRUE(LzssCompressMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), &out, &size));
        std::string s(out, size);
        delete[] out;
        return s;
    }

    // Reads the format of level 0 that the device actually holds. It can differ from m_format,
    // which keeps the format the caller asked for or its substitute.
    static D3DFORMAT HeldFormat(TEXTURE& t) {
        D3DSURFACE_DESC desc{};
        t.m_pTexture->GetLevelDesc(0, &desc);
        return desc.Format;
    }
};

// Only a lower-case ".dds_enc" ending is expanded. A "_ENC" file is read as it is, so
// plain.dds_ENC loads raw DDS bytes while packed.dds_ENC, which holds compressed bytes, fails.
TEST_F(TextureTest, ImagesLoadAsTheGameAsksForThemAndNamesEndingInLowerCaseEncAreExpanded) {
    const texture_images::Picture p = texture_images::Pattern(8, 4);
    const std::string dds = texture_images::DdsUncompressed(p, 32);
    Write("image/system.bmp", texture_images::Bmp(p, {8}));
    Write("image/title3.bmp", texture_images::Bmp(p, {24}));
    Write("image/Font.dds_enc", Compressed(dds));
    Write("image/plain.dds_ENC", dds);
    Write("image/packed.dds_ENC", Compressed(dds));
    Write("image/photo.jpg", texture_images::Jpeg(p));
    Write("image/p_01.png", texture_images::Png(p, PNG_COLOR_TYPE_RGB_ALPHA));
    // asked is passed to Load, recorded is the expected m_format and held is the device's format.
    // P8 is recorded as A8P8 and held as A8R8G8B8, while R5G6B5 is kept throughout.
    struct Case {
        const char* path;
        D3DFORMAT asked, recorded, held;
        bool loads;
    } cases[] = {
        {"image\\system.bmp", D3DFMT_P8, D3DFMT_A8P8, D3DFMT_A8R8G8B8, true},
        {"image\\title3.bmp", D3DFMT_A8P8, D3DFMT_A8P8, D3DFMT_A8R8G8B8, true},
        {"image\\title3.bmp", D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_R5G6B5, true},
        {"image\\Font.dds_enc", D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5, true},
        {"image\\plain.dds_ENC", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, true},
        {"image\\packed.dds_ENC", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, false},
        {"image\\photo.jpg", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, true},
        {"image\\p_01.png", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, true},
        {"image\\missing.bmp", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TEXTURE t;
        // m_format takes the recorded value even when the load fails, as the missing and packed
        // cases show.
        EXPECT_EQ(t.Load(c.path, c.asked), c.loads);
        EXPECT_EQ(t.m_format, c.recorded);
        EXPECT_EQ(t.m_bLoaded, c.loads ? 1 : 0);
        // A failed load into a fresh object leaves no texture and an empty name.
        if (!c.loads) {
            EXPECT_EQ(t.m_pTexture, nullptr);
            EXPECT_STREQ(t.m_szName, "");
            continue;
        }
        EXPECT_EQ(HeldFormat(t), c.held);
        EXPECT_STREQ(t.m_szName, c.path);
        // With no power-of-two limit, the sizes stay those of the 8 x 4 picture, both as floats
        // and in the lock's counts.
        EXPECT_FLOAT_EQ(t.m_fWidth, 8.0f);
        EXPECT_FLOAT_EQ(t.m_fHeight, 4.0f);
        EXPECT_EQ(t.m_lock.m_nWidth, 8);
        EXPECT_EQ(t.m_lock.m_nHeight, 4);
        EXPECT_EQ(t.m_pTexture->GetLevelCount(), 1u);
    }
    // Log lines carry the path exactly as passed to Load, backslashes included: "load -> " on
    // success and "open error -> " on failure.
    const std::string log = Log();
    EXPECT_NE(log.find("load -> image\\system.bmp"), std::string::npos);
    EXPECT_NE(log.find("load -> image\\Font.dds_enc"), std::string::npos);
    EXPECT_NE(log.find("open error -> image\\packed.dds_ENC"), std::string::npos);
    EXPECT_NE(log.find("open error -> image\\missing.bmp"), std::string::npos);
}

TEST_F(TextureTest, LoadingKeysOutOpaqueBlack) {
    // After loading, texel 4 must be 0 with its alpha cleared too, while the opaque red texel 0
    // keeps 0xFFFF0000.
    texture_images::Picture p = texture_images::Pattern(8, 1);  // texel 4 is opaque black
    Write("key.bmp", texture_images::Bmp(p, {24}));
    TEXTURE t;
    ASSERT_TRUE(t.Load("key.bmp", D3DFMT_A8R8G8B8));
    // The lock fills m_lock's pointer, and every LockTexture call here is paired with
    // UnlockTexture.
    LockTexture32(t.m_pTexture, &t.m_lock);
    ASSERT_NE(t.m_lock.m_pBits32, nullptr);
    EXPECT_EQ(t.m_lock.m_pBits32[4], 0u);
    EXPECT_EQ(t.m_lock.m_pBits32[0], 0xFFFF0000u);
    UnlockTexture(t.m_pTexture);
}

// The log's own line for the load, with what is wrong beside it.
TEST_F(TextureTest, DamagedImagesFailWithTheOpenErrorLineAndItsReasonAndLeaveTheObjectEmpty) {
    const std::string bmp = texture_images::Bmp(texture_images::Pattern(16, 16), {24});
    // 822 is a 54-byte header plus 16 rows of 16 * 3 = 48 bytes, which needs no row padding.
    ASSERT_EQ(bmp.size(), 822u);
    // 60 bytes keep the headers but lose all pixels, so the reason names byte 60 and the expected
    // end at 822.
    Write("cut.bmp", bmp.substr(0, 60));
    Write("empty.bmp", "");
    Write("text.bmp", "not a picture");
    // Ten bytes of compressed data are too few to expand.
    Write("cut.dds_enc", Compressed(bmp).substr(0, 10));
    Write("empty.dds_enc", "");
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"cut.bmp", "open error -> cut.bmp: cut short at byte 60 (the BMP pixel data runs to byte 822)"},
        {"empty.bmp", "open error -> empty.bmp: empty"},
        {"text.bmp", "open error -> text.bmp: not a BMP, DDS, JPEG or PNG image"},
        {"cut.dds_enc", "open error -> cut.dds_enc: cannot be expanded"},
        {"empty.dds_enc", "open error -> empty.dds_enc: empty"},
        {"none.bmp", "open error -> none.bmp: cannot be opened (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEXTURE t;
        EXPECT_FALSE(t.Load(c.name, D3DFMT_A8R8G8B8));
        EXPECT_EQ(t.m_bLoaded, 0);
        EXPECT_EQ(t.m_pTexture, nullptr);
    }
    const std::string log = Log();
    // Each reason ends its line, with the newline right after it.
    for (const Case& c : cases) EXPECT_NE(log.find(std::string(c.line) + "\n"), std::string::npos) << log;
}

// Every effect that uses a picture loads it again: each load keeps its line, and the reason is
// given with the first.
TEST_F(TextureTest, APictureThatFailsEveryTimeHasItsReasonLoggedOnce) {
    // Three failing loads of the same file must write nothing to stderr.
    Write("cut.bmp", texture_images::Bmp(texture_images::Pattern(16, 16), {24}).substr(0, 100));
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        TEXTURE t;
        EXPECT_FALSE(t.Load("cut.bmp", D3DFMT_A8R8G8B8));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::string log = Log();
    const std::string line = "open error -> cut.bmp";
    // Only the first failure carries the reason, and the later two lines are bare paths.
    const std::size_t first = log.find(line + ": cut short at byte 100 (the BMP pixel data runs to byte 822)\n");
    ASSERT_NE(first, std::string::npos) << log;
    const std::size_t second = log.find(line + "\n", first);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.find(line + "\n", second + 1), std::string::npos) << log;
    // No second line with a reason follows the first.
    EXPECT_EQ(log.find(line + ": ", first + 1), std::string::npos) << log;
}

// A JPEG cut short still makes its whole-sized picture, drawn as far as the file goes.
TEST_F(TextureTest, APhotoCutShortLoadsWithTheDamageBesideItsLoadLine) {
    const std::string jpeg = texture_images::Jpeg(texture_images::Pattern(64, 64));
    // Three quarters of the JPEG: Load still returns true and gives the full 64 x 64 size.
    const std::string cut = jpeg.substr(0, jpeg.size() * 3 / 4);
    Write("photo.jpg", cut);
    TEXTURE t;
    ASSERT_TRUE(t.Load("photo.jpg", D3DFMT_A8R8G8B8));
    EXPECT_FLOAT_EQ(t.m_fWidth, 64.0f);
    EXPECT_FLOAT_EQ(t.m_fHeight, 64.0f);
    // After a release, the same file loads again, and the log expects the reason beside the first
    // load line only and a bare line after it.
    t.Release();
    ASSERT_TRUE(t.Load("photo.jpg", D3DFMT_A8R8G8B8));
    const std::string log = Log();
    const std::string said = "load -> photo.jpg: cut short at byte " + std::to_string(cut.size()) +
                             " (the picture is loaded in part)\n";
    const std::size_t first = log.find(said);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("load -> photo.jpg\n", first), std::string::npos) << log;
}

// A successful load replaces the held picture, a failed one leaves b.bmp in place, and
// CreateTexture on a held object replaces it too.
TEST_F(TextureTest, ALoadIntoAHeldTextureReplacesItAndAFailedOneKeepsIt) {
    Write("a.bmp", texture_images::Bmp(texture_images::Pattern(8, 8), {24}));
    Write("b.bmp", texture_images::Bmp(texture_images::Pattern(4, 2), {24}));
    TEXTURE t;
    ASSERT_TRUE(t.Load("a.bmp", D3DFMT_A8R8G8B8));
    ASSERT_TRUE(t.Load("b.bmp", D3DFMT_A8R8G8B8));
    EXPECT_FLOAT_EQ(t.m_fWidth, 4.0f);
    EXPECT_FALSE(t.Load("none.bmp", D3DFMT_A8R8G8B8));
    EXPECT_EQ(t.m_bLoaded, 1);
    EXPECT_STREQ(t.m_szName, "b.bmp");
    EXPECT_TRUE(t.CreateTexture(16, 16, D3DFMT_R5G6B5));
    EXPECT_FLOAT_EQ(t.m_fWidth, 16.0f);
}

TEST_F(TextureTest, NamesLongerThanTheNameFieldAreCut) {
    // A path of 200 + 1 + 100 + 4 = 305 characters, of which the name keeps TEXTURE_NAME_SIZE - 1
    // plus the terminator.
    std::string path = std::string(200, 'a') + "/" + std::string(100, 'b') + ".bmp";
    Write(path, texture_images::Bmp(texture_images::Pattern(2, 2), {24}));
    TEXTURE t;
    ASSERT_TRUE(t.Load(path.c_str(), D3DFMT_A8R8G8B8));
    EXPECT_EQ(std::string(t.m_szName), path.substr(0, TEXTURE_NAME_SIZE - 1));
}

TEST_F(TextureTest, CreatedTexturesAreNamedNormalTexAndFailuresAreSilent) {
    TEXTURE t;
    // A zero width fails and leaves the object unloaded.
    EXPECT_FALSE(t.CreateTexture(0, 64, D3DFMT_X8R8G8B8));
    EXPECT_EQ(t.m_bLoaded, 0);
    ASSERT_TRUE(t.CreateTexture(64, 32, D3DFMT_X8R8G8B8));
    EXPECT_STREQ(t.m_szName, "NormalTex");
    EXPECT_EQ(t.m_format, D3DFMT_X8R8G8B8);
    EXPECT_FLOAT_EQ(t.m_fWidth, 64.0f);
    EXPECT_FLOAT_EQ(t.m_fHeight, 32.0f);
    EXPECT_TRUE(t.Release());
    EXPECT_EQ(t.m_bLoaded, 0);
    EXPECT_EQ(t.m_pTexture, nullptr);
    EXPECT_STREQ(t.m_szName, "");
    const std::string log = Log();
    // Release logs "Release   -> " with three spaces, then the name.
    EXPECT_NE(log.find("CreateTexture"), std::string::npos);
    EXPECT_NE(log.find("Release   -> NormalTex"), std::string::npos);
}

TEST_F(TextureTest, ReleaseOfANeverLoadedTextureStillLogsAndReturnsTrue) {
    TEXTURE t;
    // Releasing an object that was never loaded returns true and logs an empty name.
    EXPECT_TRUE(t.Release());
    EXPECT_NE(Log().find("Release   -> \n"), std::string::npos);
}

TEST_F(TextureTest, FillSetsEveryPixelWhateverThePitch) {
    struct Case {
        int w, h;
    } cases[] = {{64, 64}, {13, 7}};
    for (const Case& c : cases) {
        TEXTURE t;
        // 13 x 7 gives a width whose rows may be padded. m_nPitch counts 32-bit texels, since it
        // indexes m_pBits32 directly.
        ASSERT_TRUE(t.CreateTexture(c.w, c.h, D3DFMT_X8R8G8B8));
        t.Fill32(0xFFFFFFFF);
        t.Fill32(0);
        LockTexture32(t.m_pTexture, &t.m_lock);
        int zero = 0;
        // The X byte is masked off, so only the colour bits must be 0 after white is overwritten
        // by black.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) zero += (t.m_lock.m_pBits32[y * t.m_lock.m_nPitch + x] & 0xFFFFFF) == 0;
        UnlockTexture(t.m_pTexture);
        EXPECT_EQ(zero, c.w * c.h);
    }
    TEXTURE t16;
    ASSERT_TRUE(t16.CreateTexture(10, 6, D3DFMT_R5G6B5));
    t16.Fill16(0xF800);
    LockTexture16(t16.m_pTexture, &t16.m_lock);
    EXPECT_EQ(t16.m_lock.m_format, D3DFMT_R5G6B5);
    EXPECT_EQ(t16.m_lock.m_nWidth, 10);
    // The last texel of the 10 x 6 texture, at row 5 and column 9.
    EXPECT_EQ(t16.m_lock.m_pBits16[5 * t16.m_lock.m_nPitch + 9], 0xF800);
    UnlockTexture(t16.m_pTexture);

    // With no texture, both fills do nothing and never lock.
    TEXTURE empty;  // no texture: no lock, nothing written
    empty.Fill32(1);
    empty.Fill16(1);
    EXPECT_EQ(empty.m_lock.m_pBits32, nullptr);
}

TEST_F(TextureTest, SplitCellsNumbersRectanglesRowByRowAndFreesTheOldArray) {
    TEXTURE t;
    t.m_lock.m_nWidth = 256;
    t.m_lock.m_nHeight = 128;
    // The second call replaces the 32 cells of the first. 256 x 128 in 64 x 64 cells gives 4
    // across and 2 down, so index 5 is row 1, column 1: 64, 64 to 128, 128.
    t.SplitCells(32, 32);
    t.SplitCells(64, 64);
    ASSERT_NE(t.m_pCells, nullptr);
    EXPECT_EQ(t.m_nCells, 8);
    const CELL_RECT& c = t.m_pCells[5];
    EXPECT_FLOAT_EQ(c.fLeft, 64.0f);
    EXPECT_FLOAT_EQ(c.fTop, 64.0f);
    EXPECT_FLOAT_EQ(c.fRight, 128.0f);
    EXPECT_FLOAT_EQ(c.fBottom, 128.0f);
    // A zero cell width leaves the previous cells in place.
    t.SplitCells(0, 64);  // no division by zero; the cells stay
    EXPECT_EQ(t.m_nCells, 8);
    t.Release();
    EXPECT_EQ(t.m_pCells, nullptr);
}

TEST_F(TextureTest, RenderTexturesLeaveTheBackBufferAsTargetWithTheLargeDepthSurface) {
    TEXTURE t;
    // Creating a render texture leaves the back buffer as the target and GetRenderTargetDepth() as
    // the depth surface, and it sets no name.
    ASSERT_TRUE(t.CreateRenderTexture(256, 128));
    EXPECT_NE(t.m_pSurface, nullptr);
    EXPECT_FLOAT_EQ(t.m_fWidth, 256.0f);
    EXPECT_STREQ(t.m_szName, "");
    IDirect3DDevice8* device = GetGraphicsDevice();
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* depth = nullptr;
    // Each Get call adds a reference, which is released after the compare.
    device->GetRenderTarget(&target);
    device->GetDepthStencilSurface(&depth);
    EXPECT_EQ(target, GetBackBufferSurface());
    EXPECT_EQ(depth, GetRenderTargetDepth());
    if (target) target->Release();
    if (depth) depth->Release();

    EXPECT_TRUE(t.BeginRender());
    device->GetRenderTarget(&target);
    EXPECT_EQ(target, t.m_pSurface);
    if (target) target->Release();
    EXPECT_TRUE(t.EndRender());
    device->GetRenderTarget(&target);
    EXPECT_EQ(target, GetBackBufferSurface());
    if (target) target->Release();

    TEXTURE plain;
    // A texture with no render surface cannot begin rendering.
    EXPECT_FALSE(plain.BeginRender());
}

TEST_F(TextureTest, BackBufferCopiesHoldTheBackBuffersPixels) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    D3DRECT r{100, 50, 101, 51};
    // The whole buffer is cleared to blue, then one red pixel is set at (100, 50).
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    device->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    TEXTURE t;
    t.CreatebackBufferTexture();
    ASSERT_EQ(t.m_bLoaded, 1);
    EXPECT_STREQ(t.m_szName, "BackBufferTex");
    EXPECT_FLOAT_EQ(t.m_fWidth, 1024.0f);
    EXPECT_FLOAT_EQ(t.m_fHeight, 512.0f);
    LockTexture16(t.m_pTexture, &t.m_lock);
    ASSERT_NE(t.m_lock.m_pBits16, nullptr);
    // In R5G6B5, red reads 0xF800 and blue 0x001F. Row 479 still holds the blue clear and row 480
    // reads 0, so only rows 0..479 are copied.
    EXPECT_EQ(t.m_lock.m_pBits16[50 * t.m_lock.m_nPitch + 100], 0xF800);
    EXPECT_EQ(t.m_lock.m_pBits16[479 * t.m_lock.m_nPitch + 639], 0x001F);
    EXPECT_EQ(t.m_lock.m_pBits16[480 * t.m_lock.m_nPitch + 639], 0);
    UnlockTexture(t.m_pTexture);

    TEXTURE copy;
    ASSERT_TRUE(copy.CreateTexture(1024, 512, D3DFMT_R5G6B5));
    EXPECT_TRUE(copy.CopyBackBuffer());
    RECT from{100, 50, 101, 51};
    TEXTURE small;
    ASSERT_TRUE(small.CreateTexture(8, 8, D3DFMT_R5G6B5));
    // Copies the 1 x 1 rectangle at (100, 50) of copy to (3, 4) of small.
    EXPECT_TRUE(small.CopyFrom(&copy, 3, 4, &from));
    LockTexture16(small.m_pTexture, &small.m_lock);
    EXPECT_EQ(small.m_lock.m_pBits16[4 * small.m_lock.m_nPitch + 3], 0xF800);
    UnlockTexture(small.m_pTexture);
    EXPECT_NE(Log().find("CreatebackBufferTexture"), std::string::npos);
}

// Adds the power-of-two flag to the device caps the test sees.
void PowerOfTwoOnly(D3DCAPS8* caps, D3DDEVTYPE) { caps->TextureCaps |= D3DPTEXTURECAPS_POW2; }

using PowerOfTwoTextureTest = GraphicsTest;

// A 100 x 60 picture grows to 128 x 64, and m_fWidth reports 128, so a pixel rectangle divided by
// it gives the right texture coordinates.
TEST_F(PowerOfTwoTextureTest, TheTextureReportsItsGrownSizeSoRectanglesDivideByIt) {
    d3d8test::SetCapsHook(PowerOfTwoOnly);
    Start();
    test_support::WriteFile(dir_->path() / "odd.bmp", texture_images::Bmp(texture_images::Pattern(100, 60), {24}));
    TEXTURE t;
    ASSERT_TRUE(t.Load("odd.bmp", D3DFMT_A8R8G8B8));
    EXPECT_FLOAT_EQ(t.m_fWidth, 128.0f);
    EXPECT_FLOAT_EQ(t.m_fHeight, 64.0f);
    EXPECT_EQ(t.m_lock.m_nWidth, 128);
}

}  // namespace
}  // namespace graphics_test
