// Textures from image files: every file type and depth the game may ship, the size, mip, format
// and colour-key rules, and clean failures for missing and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx8/image.h"
#include "platform/d3dx8/shader.h"
#include "platform/d3dx8/texture.h"
#include "platform/win32/win32.h"
#include "tests/platform/d3d8/device_fixture.h"
#include "tests/platform/d3dx8/texture_images.h"
#include "tests/test_support.h"

namespace {

using texture_images::Picture;

// Maps a Direct3D texture format to the d3dx8 layout used by ConvertToArgb and ConvertFromArgb.
// Only the eight uncompressed formats listed have a layout. Any other format, such as a DXT or P8
// format, gives Unknown.
d3dx8::ImageFormat LayoutOf(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_A8R8G8B8: return d3dx8::ImageFormat::A8R8G8B8;
        case D3DFMT_X8R8G8B8: return d3dx8::ImageFormat::X8R8G8B8;
        case D3DFMT_R5G6B5: return d3dx8::ImageFormat::R5G6B5;
        case D3DFMT_X1R5G5B5: return d3dx8::ImageFormat::X1R5G5B5;
        case D3DFMT_A1R5G5B5: return d3dx8::ImageFormat::A1R5G5B5;
        case D3DFMT_A4R4G4B4: return d3dx8::ImageFormat::A4R4G4B4;
        case D3DFMT_L8: return d3dx8::ImageFormat::L8;
        case D3DFMT_A8L8: return d3dx8::ImageFormat::A8L8;
        default: return d3dx8::ImageFormat::Unknown;
    }
}

// A level's texels as ARGB (uncompressed layouts), or its raw bytes (DXT).
std::vector<std::uint32_t> ReadLevel(IDirect3DTexture8* t, UINT level) {
    // The level's width and height size the output before the lock. If the lock fails, an empty
    // vector is returned instead, and SamePicture reports that as a size mismatch.
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(level, &desc);
    std::vector<std::uint32_t> out(desc.Width * desc.Height);
    D3DLOCKED_RECT lr{};
    if (FAILED(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY))) return {};
    // Rows are converted one at a time, stepping the source by Pitch, because a row in the lock
    // may be longer than Width texels. The output is packed Width texels per row.
    for (UINT y = 0; y < desc.Height; ++y)
        d3dx8::ConvertToArgb(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch, desc.Width, LayoutOf(desc.Format),
                             &out[y * desc.Width]);
    t->UnlockRect(level);
    return out;
}

// Copies level 0 as desc.Size bytes in one run from the start of the lock, ignoring Pitch. This
// suits DXT levels, whose blocks are compared byte for byte with the blocks the file was built
// from.
std::string ReadBlocks(IDirect3DTexture8* t) {
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT lr{};
    if (FAILED(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return {};
    std::string bytes(static_cast<const char*>(lr.pBits), desc.Size);
    t->UnlockRect(0);
    return bytes;
}

::testing::AssertionResult SamePicture(const std::vector<std::uint32_t>& got, const Picture& want, int tolerance,
                                       bool onlyBlockCentres = false) {
    // The size is checked before any texel, so an empty vector from a failed lock fails as "size
    // 0" rather than indexing past its end.
    if (got.size() != want.argb.size()) return ::testing::AssertionFailure() << "size " << got.size();
    for (std::uint32_t y = 0; y < want.height; ++y)
        for (std::uint32_t x = 0; x < want.width; ++x) {
            // With onlyBlockCentres set, only texels where x%8 and y%8 are both 3 are compared. In
            // the 16x16 Squares picture these are (3,3), (11,3), (3,11) and (11,11), one inside
            // each square and away from the edges where a lossy file smears colours.
            if (onlyBlockCentres && (x % 8 != 3 || y % 8 != 3)) continue;
            // Near applies the per-channel tolerance. The first mismatch returns at once, with its
            // coordinates appended.
            auto r = d3d8_test::Near(got[y * want.width + x], want.At(x, y), tolerance);
            if (!r) return r << " at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

// Cycles the palette along diagonals: texel (x,y) takes palette[(x+y) % size]. For example, with
// the two-colour palette, (0,0) is red, (1,0) is blue and (0,1) is blue. A palette that repeats
// one colour, like the five-entry one with three reds, yields runs for the RLE cases.
Picture Colours(std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t> palette) {
    Picture p{w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) p.argb.push_back(palette[(x + y) % palette.size()]);
    return p;
}

// 8x8 squares of one colour each, so lossy files can be checked at the squares' centres.
Picture Squares() {
    // Square index is (y/8)*2 + x/8, giving red top-left, green top-right, blue bottom-left and
    // white bottom-right. For example, texel (12,3) gives 0*2+1, which is green.
    const std::uint32_t c[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    Picture p{16, 16, {}};
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) p.argb.push_back(c[(y / 8) * 2 + x / 8]);
    return p;
}

// Takes the low (blue) byte as the grey level and makes the texel opaque. For example, 0xFF123456
// becomes 0xFF565656, the form an L8 texel reads back as through ReadLevel.
Picture Greys(Picture p) {
    for (std::uint32_t& c : p.argb) {
        std::uint32_t g = c & 255;
        c = 0xFF000000 | g << 16 | g << 8 | g;
    }
    return p;
}

// Replaces the alpha with a cycle by texel index and keeps RGB. For example, texel 6 takes
// alphas[6 % 4], which is 0x00, so each texture of this picture holds fully transparent, half and
// opaque texels.
Picture WithAlphaSteps(Picture p) {
    const std::uint32_t alphas[4] = {0xFF, 0x80, 0x00, 0x40};
    for (std::size_t i = 0; i < p.argb.size(); ++i) p.argb[i] = (p.argb[i] & 0xFFFFFF) | alphas[i % 4] << 24;
    return p;
}

// Each test writes its image bytes under dir_ and passes only the bare name to the loader. A name
// reused in one test overwrites the earlier file.
class TextureLoadTest : public d3d8_test::DeviceTest {
protected:
    IDirect3DTexture8* Load(const std::string& name, const std::string& bytes, D3DFORMAT format = D3DFMT_UNKNOWN,
                            UINT mips = 1, D3DCOLOR key = 0, HRESULT* result = nullptr) {
        test_support::WriteFile(dir_.path() / name, bytes);
        // A non-null sentinel is used, so that on failure the EXPECT below shows the loader set
        // the output to null rather than leaving it untouched.
        IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
        // D3DX_DEFAULT width and height keep the image's own size, both filters are left at their
        // defaults, and the texture goes to the managed pool. The mip count, format and colour key
        // come from the caller.
        HRESULT hr = D3DXCreateTextureFromFileExA(device_, name.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, mips, 0, format,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, key, nullptr, nullptr,
                                                  &t);
        // The HRESULT is handed back on success as well as failure, so tests can check the exact
        // error code.
        if (result) *result = hr;
        if (FAILED(hr)) {
            EXPECT_EQ(t, nullptr);
        }
        // Returns null on any failure, so callers only need ASSERT_NE before using the texture.
        return SUCCEEDED(hr) ? t : nullptr;
    }

    // Temporary directory holding every file the test writes. Later loads of the same name, and
    // the plain D3DXCreateTextureFromFileA calls, read what was written last.
    test_support::ScopedTempDir dir_;
};

// One load expectation: the file bytes, the picture they encode, and the format a D3DFMT_UNKNOWN
// request must produce.
struct LoadCase {
    const char* name;
    std::string bytes;
    Picture picture;
    D3DFORMAT format;  // what D3DFMT_UNKNOWN becomes
    // Per-channel tolerance passed to Near. A value of 0 demands exact texels.
    int tolerance = 0;
    // When set, only block centres are compared; used for the JPEG, whose square edges blur.
    bool centresOnly = false;
};

TEST_F(TextureLoadTest, EveryFileTypeAndDepthLoadsInItsOwnFormatWithItsTexels) {
    using texture_images::Bmp;
    using texture_images::BmpOptions;
    // Two colours suit a 1-bit BMP, whose palette can hold just two entries.
    const Picture two = Colours(9, 3, {0xFFFF0000, 0xFF0000FF});
    const Picture eight = texture_images::Pattern(5, 3);
    // Three equal reds in a row give the RLE encoders runs to compress.
    const Picture runs = Colours(7, 4, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    const Picture alpha = WithAlphaSteps(texture_images::Pattern(4, 4));
    const Picture grey = Greys(texture_images::Pattern(6, 2));
    // BMPs below 16 bits, including the RLE ones, expect A8R8G8B8. 16-bit BMPs keep 555 or 565,
    // and 24- and 32-bit BMPs expect X8R8G8B8. The DDS files keep their own layout, an RGB JPEG
    // expects X8R8G8B8, and PNGs follow their colour type, with grey staying L8.
    std::vector<LoadCase> cases = {
        {"bmp1.bmp", Bmp(two, {1}), two, D3DFMT_A8R8G8B8},
        {"bmp4.bmp", Bmp(eight, {4}), eight, D3DFMT_A8R8G8B8},
        {"bmp8.bmp", Bmp(eight, {8}), eight, D3DFMT_A8R8G8B8},
        {"bmp8-top-down.bmp", Bmp(eight, {8, true}), eight, D3DFMT_A8R8G8B8},
        {"rle4.bmp", Bmp(runs, {4, false, true}), runs, D3DFMT_A8R8G8B8},
        {"rle8.bmp", Bmp(runs, {8, false, true}), runs, D3DFMT_A8R8G8B8},
        {"bmp16.bmp", Bmp(eight, {16}), eight, D3DFMT_X1R5G5B5},
        {"bmp16-565.bmp", Bmp(eight, {16, false, false, true}), eight, D3DFMT_R5G6B5},
        {"bmp24.bmp", Bmp(eight, {24}), eight, D3DFMT_X8R8G8B8},
        {"bmp24-top-down.bmp", Bmp(eight, {24, true}), eight, D3DFMT_X8R8G8B8},
        {"bmp32.bmp", Bmp(eight, {32}), eight, D3DFMT_X8R8G8B8},
        {"argb.dds", texture_images::DdsUncompressed(alpha, 32), alpha, D3DFMT_A8R8G8B8},
        {"rgb565.dds", texture_images::DdsUncompressed(eight, 16), eight, D3DFMT_R5G6B5},
        {"photo.jpg", texture_images::Jpeg(Squares()), Squares(), D3DFMT_X8R8G8B8, 12, true},
        {"rgba.png", texture_images::Png(alpha, PNG_COLOR_TYPE_RGB_ALPHA), alpha, D3DFMT_A8R8G8B8},
        {"rgb.png", texture_images::Png(eight, PNG_COLOR_TYPE_RGB), eight, D3DFMT_X8R8G8B8},
        {"grey.png", texture_images::Png(grey, PNG_COLOR_TYPE_GRAY), grey, D3DFMT_L8},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads with the helper's defaults: format D3DFMT_UNKNOWN, one mip level and no colour
        // key. That is why exactly one level is expected below.
        IDirect3DTexture8* t = Load(c.name, c.bytes);
        ASSERT_NE(t, nullptr);
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, c.picture.width);
        EXPECT_EQ(desc.Height, c.picture.height);
        EXPECT_EQ(t->GetLevelCount(), 1u);
        // The JPEG row is compared with tolerance 12 and at square centres only. Every other row
        // is compared exactly at every texel.
        EXPECT_TRUE(SamePicture(ReadLevel(t, 0), c.picture, c.tolerance, c.centresOnly));
        t->Release();
    }
}

TEST_F(TextureLoadTest, DxtFilesKeepTheirBlocksAndDecodeWhenAnotherFormatIsAsked) {
    for (const char* fourCc : {"DXT1", "DXT3", "DXT5"}) {
        SCOPED_TRACE(fourCc);
        Picture decoded;
        // DxtBlocks returns the encoded blocks and, through its last argument, the picture those
        // blocks decode to. That picture is the reference for the converted load.
        const std::string blocks = texture_images::DxtBlocks(fourCc, 8, 8, &decoded);
        const std::string file = texture_images::DdsDxt(fourCc, 8, 8, nullptr);
        IDirect3DTexture8* kept = Load("kept.dds", file);
        ASSERT_NE(kept, nullptr);
        D3DSURFACE_DESC desc{};
        kept->GetLevelDesc(0, &desc);
        // With D3DFMT_UNKNOWN the texture keeps the file's compressed format, whose code is the
        // FOURCC built from the four characters.
        EXPECT_EQ(desc.Format, static_cast<D3DFORMAT>(MAKEFOURCC(fourCc[0], fourCc[1], fourCc[2], fourCc[3])));
        // The kept texture must hold the file's blocks unchanged, with no decode and re-encode.
        EXPECT_EQ(ReadBlocks(kept), blocks);
        kept->Release();

        // The font sheet is a DXT file asked for as A1R5G5B5.
        IDirect3DTexture8* converted = Load("converted.dds", file, D3DFMT_A1R5G5B5);
        ASSERT_NE(converted, nullptr);
        converted->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, D3DFMT_A1R5G5B5);
        // Compared at zero tolerance with the decode DxtBlocks reported, so the conversion to
        // A1R5G5B5 must reproduce those texels exactly through ReadLevel.
        EXPECT_TRUE(SamePicture(ReadLevel(converted, 0), decoded, 0));
        converted->Release();
    }
}

// Bytes of every level as a read-only lock shows them.
std::vector<std::string> LevelBytes(IDirect3DTexture8* t) {
    // Returns one string per mip level, each desc.Size bytes from the start of a read-only lock. A
    // failed lock is recorded as a test failure rather than ending the loop.
    std::vector<std::string> levels;
    for (UINT level = 0; level < t->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        levels.emplace_back(static_cast<const char*>(lr.pBits), desc.Size);
        t->UnlockRect(level);
    }
    return levels;
}

// A loaded texture, however the device keeps it once drawn, locks with the texels it was loaded with.
TEST_F(TextureLoadTest, LoadedTexturesLockedAfterTheyWereDrawnHoldTheirLoadedTexels) {
    using texture_images::Bmp;
    // The picture is 8x8, so a mip count of 0 below builds a chain down to 1x1 and every level is
    // compared.
    const Picture eight = texture_images::Pattern(8, 8);
    const struct File {
        const char* name;
        std::string bytes;
        D3DFORMAT format;
        D3DCOLOR key;
    } files[] = {
        {"bmp16.bmp", Bmp(eight, {16}), D3DFMT_UNKNOWN, 0},
        {"bmp16-565.bmp", Bmp(eight, {16, false, false, true}), D3DFMT_UNKNOWN, 0},
        {"bmp24.bmp", Bmp(eight, {24}), D3DFMT_UNKNOWN, 0},
        {"bmp24-keyed.bmp", Bmp(eight, {24}), D3DFMT_UNKNOWN, 0xFF000000},
        {"bmp24-as-4444.bmp", Bmp(eight, {24}), D3DFMT_A4R4G4B4, 0},
        {"argb.dds", texture_images::DdsUncompressed(WithAlphaSteps(eight), 32), D3DFMT_UNKNOWN, 0},
        {"grey.png", texture_images::Png(Greys(eight), PNG_COLOR_TYPE_GRAY), D3DFMT_UNKNOWN, 0},
        {"dxt1.dds", texture_images::DdsDxt("DXT1", 8, 8, nullptr), D3DFMT_UNKNOWN, 0},
    };
    // SELECTARG1 with the default first argument makes the draw sample the texture, so the texture
    // is actually used by the device.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        // Loaded on another thread, a picture keeps its decoded copy until drawn: the bytes to expect.
        IDirect3DTexture8* reference = nullptr;
        // The reference load runs on a separate thread and is joined before it is read. Per the
        // comment above, its locks show the decoded copy rather than what a draw left behind.
        std::thread([&] { reference = Load(f.name, f.bytes, f.format, 0, f.key); }).join();
        ASSERT_NE(reference, nullptr);
        const auto loaded = LevelBytes(reference);
        reference->Release();
        // The same file, format, full mip chain and key are loaded again on the test thread. This
        // copy is drawn before it is locked.
        IDirect3DTexture8* t = Load(f.name, f.bytes, f.format, 0, f.key);
        ASSERT_NE(t, nullptr);
        device_->SetTexture(0, t);
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
        device_->SetTexture(0, nullptr);
        // Every level, not just the top one, must lock with the same bytes as the never-drawn
        // reference.
        EXPECT_EQ(LevelBytes(t), loaded);
        t->Release();
    }
}

TEST_F(TextureLoadTest, OpaqueBlackBecomesTransparentBlackUnderTheColourKey) {
    const Picture eight = texture_images::Pattern(5, 3);
    // The expected result is the picture with each opaque black texel replaced by 0, which is
    // transparent black. All other texels are unchanged.
    Picture keyed = eight;
    for (std::uint32_t& c : keyed.argb)
        if (c == 0xFF000000) c = 0;
    // Palette requests (P8, A8P8) end as A8R8G8B8. The 565 DDS becomes A1R5G5B5 under a key,
    // giving the key an alpha bit to clear, and a 24-bit BMP asked with D3DFMT_UNKNOWN is held
    // with alpha.
    struct Case {
        const char* name;
        std::string bytes;
        D3DFORMAT requested, held;
    } cases[] = {
        {"key24.bmp", texture_images::Bmp(eight, {24}), D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8},
        {"key8.bmp", texture_images::Bmp(eight, {8}), D3DFMT_P8, D3DFMT_A8R8G8B8},
        {"key8.bmp", texture_images::Bmp(eight, {8}), D3DFMT_A8P8, D3DFMT_A8R8G8B8},
        {"key565.dds", texture_images::DdsUncompressed(eight, 16), D3DFMT_UNKNOWN, D3DFMT_A1R5G5B5},
        {"key.png", texture_images::Png(eight, PNG_COLOR_TYPE_RGB), D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses key 0xFF000000, opaque black, and one mip level.
        IDirect3DTexture8* t = Load(c.name, c.bytes, c.requested, 1, 0xFF000000);
        ASSERT_NE(t, nullptr);
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.held);
        EXPECT_TRUE(SamePicture(ReadLevel(t, 0), keyed, 0));
        t->Release();
    }
    // A key of 0 keys nothing.
    IDirect3DTexture8* t = Load("nokey.bmp", texture_images::Bmp(eight, {24}), D3DFMT_A8R8G8B8, 1, 0);
    ASSERT_NE(t, nullptr);
    // With key 0, even opaque black texels must come back unchanged.
    EXPECT_TRUE(SamePicture(ReadLevel(t, 0), eight, 0));
    t->Release();
}

// Two 8x8 pictures that differ in their first four texels and have equal content hashes: the
// hash's steps are undone so that its state after those texels is the same for both.
std::pair<Picture, Picture> CollidingPictures() {
    // One step of the first word of the hash, and its inverse.
    auto mixA = [](std::uint64_t x) {
        // Multiplies by an odd constant and then xors with the value shifted right by 29. Both
        // steps can be undone, as unmixA does.
        x *= 0x100000001B3ull;
        return x ^ (x >> 29);
    };
    auto unmixA = [](std::uint64_t y) {
        // Undoes y = x ^ (x >> 29). Xoring with y >> 29 and y >> 58 recovers x, because any
        // further term would shift by 87 or more and so is zero in 64 bits.
        y ^= (y >> 29) ^ (y >> 58);
        std::uint64_t inverse = 1;  // of the odd multiplier, by Newton's iteration
        // Starting from 1, which is the inverse modulo 2, each step doubles the number of correct
        // low bits: 2, 4, 8, 16, 32, then 64 after the sixth step.
        for (int i = 0; i < 6; ++i) inverse *= 2 - 0x100000001B3ull * inverse;
        return y * inverse;
    };
    // One step of the hash's second word. Unlike mixA, it is only evaluated forward and never
    // undone.
    auto mixB = [](std::uint64_t x) {
        x *= 0xFF51AFD7ED558CCDull;
        return x ^ (x >> 32);
    };
    // Starting states of the two words. They must agree with ContentHashOf's own starting states,
    // which the test confirms by asserting the two hashes equal.
    const std::uint64_t a0 = 0x9E3779B97F4A7C15ull, b0 = 0xC2B2AE3D27D4EB4Full;
    Picture first{8, 8, {}};
    // The 64 texels step by 0x01030507 from 0x80402010. Only texels 0 to 3 are overwritten below,
    // so texels 4 to 63 are shared by both pictures.
    for (std::uint32_t i = 0; i < 64; ++i) first.argb.push_back(0x80402010u + i * 0x01030507u);
    Picture second = first;
    // Rejects a word if either 32-bit half is opaque black. Loading under key 0xFF000000 would
    // turn such a texel to 0, and the texels drawn and locked would then no longer equal the
    // picture.
    auto keyed = [](std::uint64_t w) {
        return static_cast<std::uint32_t>(w) == 0xFF000000u || static_cast<std::uint32_t>(w >> 32) == 0xFF000000u;
    };
    // Candidate first words are tried in turn, stepping by an odd constant. The loop ends only by
    // returning a usable pair.
    for (std::uint64_t w0 = 0x1234567890ABCDEFull;; w0 += 0x9E3779B97F4A7C15ull) {
        // After the first word the second picture's a is the first's complement...
        const std::uint64_t a1 = mixA(a0 ^ w0);
        // v0 is chosen so that mixA(a0 ^ v0) equals ~a1: unmixA recovers the value that was mixed,
        // and xoring with a0 turns it back into the word.
        const std::uint64_t v0 = unmixA(~a1) ^ a0;
        // ... so that a second word and its complement bring both a to one value; b agrees too
        // when b1 - b1' = ~w1 - w1, which needs the difference odd.
        const std::uint64_t d = mixB(b0 + w0) - mixB(b0 + v0);
        if ((d & 1) == 0) continue;
        // v1 = ~w1 makes the second-word difference ~w1 - w1, which is -1 - 2*w1 modulo 2^64.
        // Setting this equal to d gives 2*w1 = ~d, so w1 = ~d >> 1. That needs ~d to be even,
        // which holds because d is odd.
        const std::uint64_t w1 = ~d >> 1, v1 = ~w1;
        if (keyed(w0) || keyed(v0) || keyed(w1) || keyed(v1)) continue;
        const std::uint64_t words[2][2] = {{w0, w1}, {v0, v1}};
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 4; ++i)
                (p ? second : first).argb[i] = static_cast<std::uint32_t>(words[p][i / 2] >> (32 * (i % 2)));
        return {first, second};
    }
}

// Pictures whose texels differ never share a texture, whatever their hashes: each loaded as the
// game loads its pictures draws and locks its own texels.
TEST_F(TextureLoadTest, PicturesWithEqualContentHashesEachDrawAndLockTheirOwnTexels) {
    const auto [first, second] = CollidingPictures();
    unsigned long long hashes[2][2];
    // 256 bytes is the 64 texels of an 8x8 picture at 4 bytes each. Each call fills both 64-bit
    // words of the hash.
    d3d8test::ContentHashOf(first.argb.data(), 256, hashes[0]);
    d3d8test::ContentHashOf(second.argb.data(), 256, hashes[1]);
    ASSERT_NE(first.argb, second.argb);
    // Stops the test if the pair is not a real collision, since the rest would then prove nothing
    // about equal hashes.
    ASSERT_TRUE(hashes[0][0] == hashes[1][0] && hashes[0][1] == hashes[1][1]) << "the pair no longer collides";

    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Alpha is taken from the texture too, so a texture with the wrong alpha also shows in the
    // pixels read back.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Pictures go to GL as they are loaded. Within one frame a twin is compared with the texels
    // kept from the last upload; after a present, with what GL holds.
    const Picture* pictures[3] = {&first, &second, &first};
    const char* names[3] = {"first.png", "second.png", "again.png"};  // a copy of the first may share
    // The sequence runs twice: once with all three loads in one frame, and once with a Present
    // after each draw.
    for (const bool presentBetween : {false, true}) {
        SCOPED_TRACE(presentBetween ? "present between" : "one frame");
        IDirect3DTexture8* textures[3] = {};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Loaded as the game loads its pictures: A8R8G8B8, one level, key 0xFF000000. The
            // colliding words avoid opaque black, so keying leaves those first texels as they are.
            textures[i] = Load(names[i], texture_images::Png(*pictures[i], PNG_COLOR_TYPE_RGB_ALPHA), D3DFMT_A8R8G8B8,
                               1, 0xFF000000);
            ASSERT_NE(textures[i], nullptr);
            device_->SetTexture(0, textures[i]);
            // The target is cleared to 0 before each draw, so pixels left from the previous
            // texture cannot match by chance.
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
            device_->SetTexture(0, nullptr);
            std::vector<std::uint32_t> drawn;
            for (UINT y = 0; y < 8; ++y)
                for (UINT x = 0; x < 8; ++x) drawn.push_back(Pixel(static_cast<int>(x), static_cast<int>(y)));
            EXPECT_TRUE(SamePicture(drawn, *pictures[i], 0));
            if (presentBetween) device_->Present(nullptr, nullptr, nullptr, nullptr);
        }
        // Once all three are drawn, each texture must still lock with its own picture, including
        // the first after its twin was loaded.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(SamePicture(ReadLevel(textures[i], 0), *pictures[i], 0)) << i;
        for (IDirect3DTexture8* t : textures)
            if (t) t->Release();
    }
}

// A 32-bit DDS without an alpha mask whose unused bytes vary, as some tools leave them.
std::string XrgbDds(const Picture& pic) {
    // No alpha mask is given, so the top byte of each texel carries no meaning.
    static const std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    std::string s = texture_images::DdsHeader(pic.width, pic.height, 1, texture_images::kDdsRgb, nullptr, 32, masks);
    for (std::size_t i = 0; i < pic.argb.size(); ++i)
        texture_images::Put32(s, (pic.argb[i] & 0xFFFFFFu) | static_cast<std::uint32_t>(i * 37 % 256) << 24);
    return s;
}

// A single 32-bit level is decoded straight into the texture; its bytes, the unused byte of
// X8R8G8B8 and keyed texels included, are those a decode and then a write of the picture give.
TEST_F(TextureLoadTest, TexelsDecodedIntoTheTextureMatchADecodeThenAWrite) {
    using texture_images::Bmp;
    const Picture odd = texture_images::Pattern(5, 3);  // rows padded in a BMP
    const Picture alpha = WithAlphaSteps(texture_images::Pattern(4, 4));
    const struct File {
        const char* name;
        std::string bytes;
    } files[] = {
        {"bmp1.bmp", Bmp(Colours(9, 3, {0xFF000000, 0xFF0000FF}), {1})},
        {"bmp4.bmp", Bmp(odd, {4})},
        {"bmp8.bmp", Bmp(odd, {8})},
        {"bmp16.bmp", Bmp(odd, {16})},
        {"bmp16-565.bmp", Bmp(odd, {16, false, false, true})},
        {"bmp24.bmp", Bmp(odd, {24})},
        {"bmp24-top-down.bmp", Bmp(odd, {24, true})},
        {"bmp24-wide.bmp", Bmp(texture_images::Pattern(29, 3), {24})},
        {"bmp32.bmp", Bmp(odd, {32})},
        {"argb.dds", texture_images::DdsUncompressed(alpha, 32)},
        {"argb-wide.dds", texture_images::DdsUncompressed(texture_images::Pattern(29, 3), 32)},
        {"xrgb-wide.dds", XrgbDds(texture_images::Pattern(29, 3))},
        {"rgb565.dds", texture_images::DdsUncompressed(odd, 16)},
        {"photo.jpg", texture_images::Jpeg(Squares())},
    };
    for (const File& f : files) {
        d3dx8::DecodedImage image;
        // The reference decode of the same bytes. Its pixels are ARGB and its size is the image's
        // own.
        ASSERT_TRUE(d3dx8::DecodeImage(f.bytes.data(), f.bytes.size(), &image, nullptr)) << f.name;
        for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
            // Each file is tried in both 32-bit formats, with and without the opaque-black key:
            // four loads per file.
            for (D3DCOLOR key : {D3DCOLOR{0}, D3DCOLOR{0xFF000000}}) {
                SCOPED_TRACE(std::string(f.name) + (format == D3DFMT_A8R8G8B8 ? " A8R8G8B8" : " X8R8G8B8") +
                             (key ? " keyed" : ""));
                // Expected bytes: the decoded pixels are keyed first and then converted to the
                // requested layout, at 4 bytes per texel.
                std::vector<std::uint32_t> keyed = image.pixels;
                d3dx8::ApplyColorKey(keyed.data(), keyed.size(), key);
                std::string want(keyed.size() * 4, '\0');
                d3dx8::ConvertFromArgb(keyed.data(), keyed.size(), LayoutOf(format), want.data());

                IDirect3DTexture8* t = Load(f.name, f.bytes, format, 1, key);
                ASSERT_NE(t, nullptr);
                D3DSURFACE_DESC desc{};
                t->GetLevelDesc(0, &desc);
                EXPECT_EQ(desc.Format, format);
                ASSERT_EQ(desc.Width, image.width);
                ASSERT_EQ(desc.Height, image.height);
                D3DLOCKED_RECT lr{};
                ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
                std::string got;
                // Only Width*4 bytes are appended per row, dropping any pitch padding. The unused
                // byte of X8R8G8B8 is still included and compared.
                for (UINT y = 0; y < desc.Height; ++y)
                    got.append(static_cast<const char*>(lr.pBits) + y * lr.Pitch, desc.Width * 4);
                t->UnlockRect(0);
                EXPECT_EQ(got, want);
                t->Release();
            }
        }
    }
}

TEST_F(TextureLoadTest, FormatsTheDeviceCannotHoldBecomeTheNearestItCan) {
    const Picture eight = texture_images::Pattern(4, 4);
    struct Case {
        D3DFORMAT requested, held;
    } cases[] = {{D3DFMT_R5G6B5, D3DFMT_R5G6B5},     {D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5},
                 {D3DFMT_A4R4G4B4, D3DFMT_A4R4G4B4}, {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
                 {D3DFMT_DXT1, D3DFMT_A8R8G8B8},     {D3DFMT_R3G3B2, D3DFMT_A8R8G8B8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        IDirect3DTexture8* t = Load("f.bmp", texture_images::Bmp(eight, {24}), c.requested);
        ASSERT_NE(t, nullptr);
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.held);
        EXPECT_TRUE(SamePicture(ReadLevel(t, 0), eight, 0));
        t->Release();
    }
}

TEST_F(TextureLoadTest, DefaultMipLevelsBuildTheFullChainWithTheBoxFilter) {
    // 8x4 of 2x2 squares alternating white and black: every level-1 texel averages one square.
    Picture p{8, 4, {}};
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) p.argb.push_back(((x / 2 + y / 2) % 2) ? 0xFFFFFFFF : 0xFF0000FF);
    const std::string file = texture_images::Bmp(p, {24});
    struct Case {
        UINT asked, made;
    } cases[] = {{D3DX_DEFAULT, 4}, {0, 4}, {1, 1}, {2, 2}, {9, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        IDirect3DTexture8* t = Load("mips.bmp", file, D3DFMT_A8R8G8B8, c.asked);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetLevelCount(), c.made);
        if (c.made >= 2) {
            std::vector<std::uint32_t> level1 = ReadLevel(t, 1);
            ASSERT_EQ(level1.size(), 8u);
            // Level 1 is 4x2. Its first texel averages the top-left 2x2 square, which is blue; the
            // next averages the white square beside it.
            EXPECT_EQ(level1[0], 0xFF0000FFu);
            EXPECT_EQ(level1[1], 0xFFFFFFFFu);
        }
        if (c.made == 4) {
            D3DSURFACE_DESC last{};
            t->GetLevelDesc(3, &last);
            EXPECT_EQ(last.Width, 1u);
            EXPECT_EQ(last.Height, 1u);
        }
        t->Release();
    }
    IDirect3DTexture8* t = nullptr;
    // Reads the mips.bmp written by the last Load in the loop. The short form uses default mip
    // levels and so builds the full four-level chain.
    ASSERT_EQ(D3DXCreateTextureFromFileA(device_, "mips.bmp", &t), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 4u);
    t->Release();
}

TEST_F(TextureLoadTest, LevelsStoredInADdsFileAreUsedAsStored) {
    const std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // A 2x2 A8R8G8B8 DDS that declares two mip levels. Its five texels follow the header: four for
    // level 0 and one for level 1.
    std::string file = texture_images::DdsHeader(2, 2, 2, texture_images::kDdsRgb | texture_images::kDdsAlphaPixels,
                                                 nullptr, 32, masks);
    for (int i = 0; i < 4; ++i) texture_images::Put32(file, 0xFFFF0000);
    texture_images::Put32(file, 0xFF00FF00);  // level 1: not the average of level 0
    // A default mip request still yields exactly the two stored levels, and level 1 is taken as
    // stored rather than regenerated from level 0.
    IDirect3DTexture8* t = Load("stored.dds", file, D3DFMT_UNKNOWN, D3DX_DEFAULT);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLevelCount(), 2u);
    EXPECT_EQ(ReadLevel(t, 1), std::vector<std::uint32_t>{0xFF00FF00});
    t->Release();
}

TEST_F(TextureLoadTest, AskedSizesResampleTheImageAndDefaultsKeepIt) {
    const Picture p = texture_images::Pattern(4, 2);
    test_support::WriteFile(dir_.path() / "size.bmp", texture_images::Bmp(p, {24}));
    IDirect3DTexture8* t = nullptr;
    // Asks for 8x4 from a 4x2 image with a point filter, so each source texel becomes a 2x2 block.
    // For example, texel (5,3) takes source (2,1).
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, "size.bmp", 8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           D3DX_FILTER_POINT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    std::vector<std::uint32_t> texels = ReadLevel(t, 0);
    ASSERT_EQ(texels.size(), 32u);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(texels[y * 8 + x], p.At(x / 2, y / 2)) << x << "," << y;
    t->Release();

    D3DXIMAGE_INFO info{};
    // Width and height of 0 with format D3DFMT_UNKNOWN keep the file's 4x2. The image info
    // describes the file itself: a 24-bit BMP reports D3DFMT_R8G8B8, one level and the BMP file
    // type.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, "size.bmp", 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    t->Release();
}

// An RLE8 bitmap that declares width x height and holds only its end code.
std::string EmptyRle8(std::uint32_t width, std::uint32_t height) {
    using texture_images::Put16;
    using texture_images::Put32;
    std::string s = "BM";
    // File size of 60: the 14-byte file header, the 40-byte info header, one 4-byte palette entry
    // and the 2-byte end code.
    Put32(s, 14 + 40 + 4 + 2);
    Put32(s, 0);
    // Pixel data starts at byte 58, just after the single palette entry.
    Put32(s, 14 + 40 + 4);
    Put32(s, 40);
    Put32(s, width);
    Put32(s, height);
    Put16(s, 1);
    Put16(s, 8);
    Put32(s, 1);  // RLE8
    // The compressed image size is 2 bytes, the end code alone.
    Put32(s, 2);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 1);  // one colour
    Put32(s, 0);
    Put32(s, 0x00336699);
    // Escape 0 followed by 1 ends the bitmap, so every texel stays at palette index 0. ReadLevel
    // shows that entry as opaque 0xFF336699.
    s.push_back(0);
    s.push_back(1);  // end of bitmap
    return s;
}

// The device holds 4096 x 4096: a picture it could hold after halving each side loads shrunk; one
// larger is refused before its pixels are read.
TEST_F(TextureLoadTest, PicturesTheDeviceCannotHoldEvenHalvedAreRefused) {
    // Each size is expected to fail with D3DXERR_INVALIDDATA. For example, 16384 wide is still
    // 8192 after one halving, twice the 4096 limit.
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{16384, 4096}, {8193, 16}, {16, 8193}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        HRESULT hr = S_OK;
        EXPECT_EQ(Load("big.bmp", EmptyRle8(w, h), D3DFMT_A8R8G8B8, 0, 0, &hr), nullptr);
        EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    }

    // 8192x8 loads as 4096x8: only the width changes.
    IDirect3DTexture8* t = Load("halved.bmp", EmptyRle8(8192, 8), D3DFMT_A8R8G8B8, 1);
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4096u);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(ReadLevel(t, 0)[0], 0xFF336699u);
    t->Release();

    // Halving keeps the linear filter's values: each texel the rounded mean of the two it covers.
    Picture wide{8192, 2, {}};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 8192; ++x) wide.argb.push_back(0xFF000000 | ((x * 37 + y * 11) & 0xFFFFFF));
    t = Load("wide.bmp", texture_images::Bmp(wide, {24}), D3DFMT_A8R8G8B8, 1);
    ASSERT_NE(t, nullptr);
    const std::vector<std::uint32_t> texels = ReadLevel(t, 0);
    ASSERT_EQ(texels.size(), 4096u * 2);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4096; x += 97) {
            const std::uint32_t a = wide.At(2 * x, y), b = wide.At(2 * x + 1, y);
            std::uint32_t mean = 0;
            for (int shift = 0; shift < 32; shift += 8)
                mean |= ((((a >> shift) & 255) + ((b >> shift) & 255) + 1) / 2) << shift;
            EXPECT_EQ(texels[y * 4096 + x], mean) << x << "," << y;
        }
    t->Release();
}

// The reason is left for the caller, which has the line that names the file; nothing is written.
TEST_F(TextureLoadTest, MissingAndDamagedFilesFailCleanlyAndLeaveTheirReason) {
    // Non-null sentinel, so the check further down shows the failed loads cleared it.
    IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
    ::testing::internal::CaptureStderr();
    // A missing file fails with E_FAIL, prints nothing to stderr, and leaves its reason with the
    // system error text.
    EXPECT_EQ(D3DXCreateTextureFromFileA(device_, "nothing-here.bmp", &t), E_FAIL);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(win32_LoadProblem("nothing-here.bmp"),
                 "texture not loaded: cannot be opened (No such file or directory)");
    EXPECT_EQ(t, nullptr);
    // A directory named like an image fails to open, with its own reason.
    std::filesystem::create_directory(dir_.path() / "folder.bmp");
    EXPECT_EQ(D3DXCreateTextureFromFileA(device_, "folder.bmp", &t), E_FAIL);
    EXPECT_STREQ(win32_LoadProblem("folder.bmp"), "texture not loaded: cannot be opened (Is a directory)");

    const std::string bmp = texture_images::Bmp(texture_images::Pattern(8, 8), {24});
    const std::string dds = texture_images::DdsDxt("DXT5", 8, 8, nullptr);
    std::string huge = bmp;
    // Bytes 18 to 20 are the low three bytes of the BMP width field, which follows the 14-byte
    // file header and the 4-byte header size.
    huge[18] = huge[19] = huge[20] = 0x7F;  // width 0x7F7F7F
    // 246 bytes is the 54 header bytes plus 8 rows of 8 texels at 3 bytes each: 54 + 192. Half of
    // that, 123, is where the truncated copy ends.
    ASSERT_EQ(bmp.size(), 246u);
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;  // how the line goes on
    } cases[] = {
        {"truncated.bmp", bmp.substr(0, bmp.size() / 2), "cut short at byte 123 (the BMP pixel data runs to byte 246)"},
        {"header-only.bmp", bmp.substr(0, 20), "cut short at byte 20 (the BMP info header runs to byte 54)"},
        {"truncated.dds", dds.substr(0, dds.size() - 9),
         "cut short at byte " + std::to_string(dds.size() - 9) + " (the DDS pixel data runs to byte " +
             std::to_string(dds.size()) + ")"},
        {"huge.bmp", huge, ""},
        {"empty.bmp", "", "empty"},
        {"text.bmp", "this is not an image at all", "not a BMP, DDS, JPEG or PNG image"},
        {"truncated.png", texture_images::Png(texture_images::Pattern(8, 8), PNG_COLOR_TYPE_RGB).substr(0, 40), ""},
        {"truncated.jpg", texture_images::Jpeg(Squares()).substr(0, 100), "cut short at byte 100 ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = S_OK;
        EXPECT_EQ(Load(c.name, c.bytes, D3DFMT_UNKNOWN, 1, 0, &hr), nullptr);
        EXPECT_TRUE(FAILED(hr));
        const std::string reason = win32_LoadProblem(c.name);
        // rfind with position 0 tests that the reason starts with the prefix. An empty expected
        // reason checks only the "texture not loaded: " lead.
        EXPECT_EQ(reason.rfind("texture not loaded: " + c.reason, 0), 0u) << reason;
    }
    IDirect3DTexture8* whole = Load("sound.bmp", bmp);
    ASSERT_NE(whole, nullptr);
    whole->Release();
    // A successful load clears any problem recorded for that name.
    EXPECT_STREQ(win32_LoadProblem("sound.bmp"), "") << "a file loaded whole leaves no problem";
    // A size of 0 is rejected as an invalid call before any decoding.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, bmp.data(), 0, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &t),
              D3DERR_INVALIDCALL);
    // An invalid filter argument is rejected as an invalid call, even with valid image data.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, bmp.data(), static_cast<UINT>(bmp.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 77,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
}

// Data in memory has no name: nothing is written, and the caller that read the file takes the
// reason to name it with.
TEST_F(TextureLoadTest, DataFromMemoryLeavesItsReasonForTheCallerAndWritesNothing) {
    const std::string bmp = texture_images::Bmp(texture_images::Pattern(8, 8), {24});
    const std::string jpeg = texture_images::Jpeg(texture_images::Pattern(64, 64));
    // Keeps three quarters of the JPEG, enough that the decoder still produces a picture.
    const std::string cutJpeg = jpeg.substr(0, jpeg.size() * 3 / 4);
    auto fromMemory = [this](const std::string& bytes, IDirect3DTexture8** t) {
        return D3DXCreateTextureFromFileInMemoryEx(device_, bytes.data(), static_cast<UINT>(bytes.size()),
                                                   D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                   D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, t);
    };
    ::testing::internal::CaptureStderr();
    IDirect3DTexture8* t = nullptr;
    // A cut BMP fails, leaves the output null, and records the offset along with where the pixel
    // data should have ended.
    EXPECT_EQ(fromMemory(bmp.substr(0, 100), &t), D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    EXPECT_STREQ(d3dx8_LastImageDataProblem(), "cut short at byte 100 (the BMP pixel data runs to byte 246)");
    // The cut JPEG still loads, yet its damage is recorded as the last problem.
    ASSERT_EQ(fromMemory(cutJpeg, &t), D3D_OK);
    ASSERT_NE(t, nullptr);
    t->Release();
    EXPECT_EQ(std::string(d3dx8_LastImageDataProblem()),
              "cut short at byte " + std::to_string(cutJpeg.size()) + " (the picture is loaded in part)");
    // A whole file clears the problem left by the earlier loads.
    ASSERT_EQ(fromMemory(bmp, &t), D3D_OK);
    t->Release();
    EXPECT_STREQ(d3dx8_LastImageDataProblem(), "");
    // None of the loads wrote anything to stderr.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A JPEG cut short keeps its size and what it holds, and leaves its damage as the load's problem.
TEST_F(TextureLoadTest, APhotoCutShortLoadsAndLeavesItsDamageAsTheProblem) {
    const std::string jpeg = texture_images::Jpeg(texture_images::Pattern(64, 64));
    const std::string cut = jpeg.substr(0, jpeg.size() * 3 / 4);
    IDirect3DTexture8* t = Load("cut.jpg", cut);
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    // The header's full 64x64 size is kept even though only part of the data is present.
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 64u);
    t->Release();
    // A load that succeeds from a damaged file is recorded with its own lead text, distinct from
    // "texture not loaded".
    EXPECT_EQ(std::string(win32_LoadProblem("cut.jpg")),
              "texture loaded from a damaged file: cut short at byte " + std::to_string(cut.size()) +
                  " (the picture is loaded in part)");
}

// A whole picture larger than a texture may be made from says so, with the limit.
TEST_F(TextureLoadTest, AValidPictureTooLargeForATextureSaysSoWithTheLimit) {
    HRESULT hr = S_OK;
    // BlankPng gives a whole file whose declared 16384x16384 exceeds the stated 8192x8192 limit on
    // what a texture may be made from.
    EXPECT_EQ(Load("huge.png", texture_images::BlankPng(16384, 16384), D3DFMT_UNKNOWN, 1, 0, &hr), nullptr);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_STREQ(win32_LoadProblem("huge.png"),
                 "texture not loaded: a PNG of 16384x16384, larger than a texture may be made from (8192x8192 at "
                 "most)");
}

TEST_F(TextureLoadTest, EmptyTexturesTakeTheDefaultsAndTheNearestFormat) {
    struct Case {
        UINT w, h, levels;
        D3DFORMAT asked, held;
        UINT madeW, madeH, madeLevels;
    } cases[] = {
        {D3DX_DEFAULT, 0, 1, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 256, 256, 1},
        {64, 64, 1, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 64, 64, 1},
        {100, 60, 0, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 100, 60, 7},
        {16, 16, D3DX_DEFAULT, D3DFMT_P8, D3DFMT_A8R8G8B8, 16, 16, 5},
        {16, 8, 1, D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, 16, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(D3DXCreateTexture(device_, c.w, c.h, c.levels, 0, c.asked, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.held);
        EXPECT_EQ(desc.Width, c.madeW);
        EXPECT_EQ(desc.Height, c.madeH);
        EXPECT_EQ(t->GetLevelCount(), c.madeLevels);
        t->Release();
    }
    IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
    // A null device is rejected as an invalid call, and the output is set to null.
    EXPECT_EQ(D3DXCreateTexture(nullptr, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
}

// Caps hook that adds the power-of-two texture requirement to whatever caps the device reports.
void PowerOfTwoOnly(D3DCAPS8* caps, D3DDEVTYPE) { caps->TextureCaps |= D3DPTEXTURECAPS_POW2; }

class PowerOfTwoDeviceTest : public TextureLoadTest {
protected:
    void SetUp() override {
        // The hook must be set before the base SetUp creates the device, so the device reports the
        // power-of-two cap from the start.
        d3d8test::SetCapsHook(PowerOfTwoOnly);
        TextureLoadTest::SetUp();
    }
};

TEST_F(PowerOfTwoDeviceTest, ImagesGrowToPowersOfTwoOnADeviceThatNeedsThem) {
    // A 100x60 image grows to the next powers of two, 128x64.
    IDirect3DTexture8* t = Load("odd.bmp", texture_images::Bmp(texture_images::Pattern(100, 60), {24}));
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 64u);
    t->Release();
}

}  // namespace
