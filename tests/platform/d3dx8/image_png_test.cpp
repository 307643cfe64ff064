/*
 * Writes PNG files in memory with libpng and checks DecodeImage on them. Each colour type and bit
 * depth, with and without transparency, must decode to the expected format, alpha flag and 32-bit
 * ARGB texels, and interlaced files must come out whole. Damaged, cut or oversized files must fail
 * with a message and no pixels. WritePng packs the rows with PackRow, converts the palette to
 * libpng colours and calls RunWrite, which holds the setjmp target for libpng errors. FixCrcs and
 * SetBe32 let tests edit chunk contents while keeping CRCs valid, so the decoder's own checks are
 * reached.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/image.h"

namespace {

using d3dx8::DecodedImage;
using d3dx8::DecodeImage;
using d3dx8::ImageFormat;
using Bytes = std::vector<std::uint8_t>;

// Only one transparency source is written: gray first, then RGB, then palette alpha, following
// RunWrite's else-if chain.
struct PngPicture {
    std::uint32_t width = 4;
    std::uint32_t height = 2;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    std::vector<std::uint32_t> samples;  // every channel of every texel, row after row
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::uint8_t> paletteAlpha;
    // A value of -1 means no transparent gray level.
    int transparentGray = -1;
    std::int64_t transparentRgb = -1;  // 0x00RRGGBB at 8 bits, or per-channel values at 16 via << 16 pairs
};

// Gives samples per texel. Palette indices count as one, and any type not listed, which here is
// RGBA, gets 4.
int Channels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        default: return 4;
    }
}

// Samples packed as a PNG row stores them: high bits first, 16-bit big-endian.
Bytes PackRow(const std::uint32_t* samples, std::size_t count, int depth) {
    Bytes row;
    if (depth == 16) {
        for (std::size_t i = 0; i < count; ++i) {
            row.push_back(static_cast<std::uint8_t>(samples[i] >> 8));
            row.push_back(static_cast<std::uint8_t>(samples[i]));
        }
        return row;
    }
    // The byte count is rounded up: 4 samples at depth 2 make 1 byte, and 5 samples at depth 4
    // make 20 bits, so 3 bytes. Each sample must fit in depth bits, or it spills into its
    // neighbour.
    row.assign((count * depth + 7) / 8, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = i * depth;
        // Sample i starts i * depth bits from the high end of the row, so its shift within the
        // byte is 8 - depth - bit % 8.
        row[bit / 8] |= static_cast<std::uint8_t>(samples[i] << (8 - depth - bit % 8));
    }
    return row;
}

// Write callback that appends to the Bytes vector handed to png_set_write_fn as the io pointer.
void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// The output is a memory vector, so there is nothing to flush.
void NoFlush(png_structp) {}

// Only trivially destructible locals here: libpng's errors jump back to this frame.
bool RunWrite(png_structp png, png_infop info, const PngPicture& s, png_bytepp rows, png_colorp palette,
              Bytes* out) {
    // libpng jumps back here on an error, turning it into a false return.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, AppendToBytes, NoFlush);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, palette, static_cast<int>(s.palette.size()));
    // Zero-initialised, so the fields this call does not set are written as 0.
    png_color_16 trans{};
    if (s.transparentGray >= 0) {
        trans.gray = static_cast<png_uint_16>(s.transparentGray);
        png_set_tRNS(png, info, nullptr, 0, &trans);
    } else if (s.transparentRgb >= 0) {
        // Unpacks the Rgb16 layout: bits 32-47 are red, bits 16-31 green and bits 0-15 blue.
        trans.red = static_cast<png_uint_16>((s.transparentRgb >> 32) & 0xFFFF);
        trans.green = static_cast<png_uint_16>((s.transparentRgb >> 16) & 0xFFFF);
        trans.blue = static_cast<png_uint_16>(s.transparentRgb & 0xFFFF);
        png_set_tRNS(png, info, nullptr, 0, &trans);
    } else if (!s.paletteAlpha.empty()) {
        // Alphas cover only the first paletteAlpha.size() palette entries; entries after them are
        // opaque in PNG.
        png_set_tRNS(png, info, const_cast<png_bytep>(s.paletteAlpha.data()), static_cast<int>(s.paletteAlpha.size()),
                     nullptr);
    }
    // Header chunks go out before the image data, and the end chunk after it.
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// rows points into packed, so packed must outlive RunWrite. The write struct is destroyed on both
// paths. On failure, a test failure is recorded and whatever was written so far is returned.
Bytes WritePng(const PngPicture& s) {
    const int channels = Channels(s.colorType);
    std::vector<Bytes> packed;
    for (std::uint32_t y = 0; y < s.height; ++y) {
        // Row y starts at y * width * channels, so samples must hold height * width * channels
        // values.
        packed.push_back(PackRow(s.samples.data() + std::size_t{y} * s.width * channels, s.width * channels, s.depth));
    }
    std::vector<png_bytep> rows;
    for (Bytes& r : packed) rows.push_back(r.data());
    std::vector<png_color> palette;
    for (std::uint32_t c : s.palette) {
        palette.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = RunWrite(png, info, s, rows.data(), palette.data(), &out);
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(ok);
    return out;
}

// Rewrites every chunk's CRC, so damage inside a chunk reaches the decoder behind the check.
void FixCrcs(Bytes& b) {
    std::size_t at = 8;
    while (at + 12 <= b.size()) {
        const std::uint32_t length = std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
                                     std::uint32_t(b[at + 2]) << 8 | b[at + 3];
        // Stops at a length that would run past the end of the buffer, so cut files and damaged
        // length fields end the walk.
        if (length > b.size() - at - 12) return;
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, b.data() + at + 4, length + 4));
        for (int i = 0; i < 4; ++i) b[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        // Each chunk takes 12 bytes of framing plus its data.
        at += 12 + length;
    }
}

// Stores v big-endian; bytes at..at+3 must already exist.
void SetBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

struct ColourCase {
    const char* name;
    int colorType;
    int depth;
    std::vector<std::uint32_t> samples;  // 4x2 texels
    ImageFormat format;
    bool hasAlpha;
    std::vector<std::uint32_t> expected;
    std::vector<std::uint32_t> palette = {};
    std::vector<std::uint8_t> paletteAlpha = {};
    int transparentGray = -1;
    std::int64_t transparentRgb = -1;
};

// Packs three 16-bit values into the layout that transparentRgb uses.
std::int64_t Rgb16(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return std::int64_t{r} << 32 | std::int64_t{g} << 16 | b;
}

TEST(ImagePng, EveryColourTypeAndDepthDecodesToArgb) {
    const std::uint32_t k = 0xFF000000, w = 0xFFFFFFFF;
    const std::vector<std::uint32_t> pal4 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const std::uint32_t r = 0xFFFF0000, g = 0xFF00FF00, b = 0xFF0000FF;
    // Worked expectations: gray depths scale up to 8 bits, so depth 2 multiplies by 85 (1 becomes
    // 0x55) and depth 4 by 17 (1 becomes 0x11). 16-bit samples keep their high byte, so 0x1212
    // becomes 0x12. A texel matching the transparent gray or RGB value gets alpha 0 and switches
    // the format to an alpha format. Palette files stay P8 even when alphas make hasAlpha true.
    const std::vector<ColourCase> cases = {
        {"gray 1", PNG_COLOR_TYPE_GRAY, 1, {0, 1, 1, 0, 1, 0, 0, 1}, ImageFormat::L8, false, {k, w, w, k, w, k, k, w}},
        {"gray 2", PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3, 3, 2, 1, 0}, ImageFormat::L8, false,
         {k, 0xFF555555, 0xFFAAAAAA, w, w, 0xFFAAAAAA, 0xFF555555, k}},
        {"gray 4", PNG_COLOR_TYPE_GRAY, 4, {1, 7, 8, 14, 0, 15, 3, 4}, ImageFormat::L8, false,
         {0xFF111111, 0xFF777777, 0xFF888888, 0xFFEEEEEE, k, w, 0xFF333333, 0xFF444444}},
        {"gray 8", PNG_COLOR_TYPE_GRAY, 8, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, ImageFormat::L8, false,
         {0xFF121212, 0xFF343434, 0xFF565656, 0xFF787878, 0xFF9A9A9A, 0xFFBCBCBC, 0xFFDEDEDE, 0xFFF0F0F0}},
        {"gray 16", PNG_COLOR_TYPE_GRAY, 16, {0x1212, 0xFFFF, 0, 0x8080, 0x0101, 0xFEFE, 0x4040, 0x2020},
         ImageFormat::L8, false,
         {0xFF121212, w, k, 0xFF808080, 0xFF010101, 0xFFFEFEFE, 0xFF404040, 0xFF202020}},
        {"gray 8 with a transparent value", PNG_COLOR_TYPE_GRAY, 8, {0x34, 0x35, 0x34, 0, 0, 0, 0, 0x34},
         ImageFormat::A8L8, true,
         {0x00343434, 0xFF353535, 0x00343434, k, k, k, k, 0x00343434}, {}, {}, 0x34},
        {"gray 2 with a transparent value", PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3, 3, 2, 1, 0}, ImageFormat::A8L8,
         true, {k, 0x00555555, 0xFFAAAAAA, w, w, 0xFFAAAAAA, 0x00555555, k}, {}, {}, 1},
        {"gray and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x10, 0x80, 0x20, 0xFF, 0x30, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0, 0},
         ImageFormat::A8L8, true, {0x80101010, 0xFF202020, 0x00303030, 0x40404040, 0, 0, 0, 0}},
        {"gray and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16,
         {0x1010, 0x8080, 0x2020, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ImageFormat::A8L8, true,
         {0x80101010, 0xFF202020, 0, 0, 0, 0, 0, 0}},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, {0x11, 0x22, 0x33, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         ImageFormat::R8G8B8, false, {0xFF112233, r, g, b, 0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16,
         {0x1111, 0x2222, 0x3333, 0xFFFF, 0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         ImageFormat::R8G8B8, false, {0xFF112233, r, g, b, k, k, k, k}},
        {"rgb 8 with a transparent colour", PNG_COLOR_TYPE_RGB, 8,
         {0x11, 0x22, 0x33, 0x11, 0x22, 0x34, 0, 0, 0, 0x11, 0x22, 0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         ImageFormat::A8R8G8B8, true, {0x00112233, 0xFF112234, k, 0x00112233, k, k, k, k}, {}, {}, -1,
         Rgb16(0x11, 0x22, 0x33)},
        {"rgb 16 with a transparent colour", PNG_COLOR_TYPE_RGB, 16,
         {0x1111, 0x2222, 0x3333, 0x1111, 0x2222, 0x3334, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         ImageFormat::A8R8G8B8, true, {0x00112233, 0xFF112233, k, k, k, k, k, k}, {}, {}, -1,
         Rgb16(0x1111, 0x2222, 0x3333)},
        {"rgba 8", PNG_COLOR_TYPE_RGBA, 8,
         {0x11, 0x22, 0x33, 0x44, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 1, 2, 3, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         ImageFormat::A8R8G8B8, true, {0x44112233, r, 0, 0x80010203, 0, 0, 0, 0}},
        {"rgba 16", PNG_COLOR_TYPE_RGBA, 16,
         {0x1111, 0x2222, 0x3333, 0x4444, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0},
         ImageFormat::A8R8G8B8, true, {0x44112233, r, 0, 0, 0, 0, 0, 0}},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, {0, 1, 1, 0, 1, 1, 1, 0}, ImageFormat::P8, false,
         {k, r, r, k, r, r, r, k}, {0x000000, 0xFF0000}},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, {0, 1, 2, 3, 3, 2, 1, 0}, ImageFormat::P8, false,
         {k, r, g, b, b, g, r, k}, pal4},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, {3, 2, 1, 0, 0, 1, 2, 3}, ImageFormat::P8, false,
         {b, g, r, k, k, r, g, b}, pal4},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, {1, 1, 2, 2, 3, 3, 0, 0}, ImageFormat::P8, false,
         {r, r, g, g, b, b, k, k}, pal4},
        {"palette 8 with alphas for the first entries", PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3, 0, 1, 2, 3},
         ImageFormat::P8, true, {0x00000000, 0x80FF0000, g, b, 0x00000000, 0x80FF0000, g, b}, pal4, {0x00, 0x80}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture s;
        s.colorType = c.colorType;
        s.depth = c.depth;
        s.samples = c.samples;
        s.palette = c.palette;
        s.paletteAlpha = c.paletteAlpha;
        s.transparentGray = c.transparentGray;
        s.transparentRgb = c.transparentRgb;
        // Every case is 4x2, so it needs 8 times the channel count in samples.
        ASSERT_EQ(s.samples.size(), 8u * Channels(c.colorType));
        const Bytes file = WritePng(s);
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
        EXPECT_EQ(image.fileType, d3dx8::ImageFileType::Png);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        EXPECT_EQ(image.width, 4u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(image.pixels, c.expected);
    }
}

// Builds an RGBA 8-bit gradient. The % 256 terms keep each colour within a byte, but alpha 255 - x
// needs w of 256 or less.
PngPicture Gradient(std::uint32_t w, std::uint32_t h, bool interlaced) {
    PngPicture s;
    s.width = w;
    s.height = h;
    s.colorType = PNG_COLOR_TYPE_RGBA;
    s.interlaced = interlaced;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            s.samples.insert(s.samples.end(), {x * 20 % 256, y * 30 % 256, (x + y) * 7 % 256, 255 - x});
        }
    }
    return s;
}

TEST(ImagePng, InterlacedImagesComeOutWhole) {
    // An 11x9 size is not a multiple of 8, so several Adam7 passes cover partial rows and columns.
    const PngPicture s = Gradient(11, 9, true);
    const Bytes file = WritePng(s);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
    ASSERT_EQ(image.pixels.size(), 99u);
    for (std::uint32_t y = 0; y < 9; ++y) {
        for (std::uint32_t x = 0; x < 11; ++x) {
            // The decoder outputs ARGB: Gradient's fourth sample becomes the top byte, followed by
            // red, green and blue.
            const std::uint32_t want = (255 - x) << 24 | (x * 20 % 256) << 16 | (y * 30 % 256) << 8 | ((x + y) * 7 % 256);
            EXPECT_EQ(image.pixels[y * 11 + x], want) << x << "," << y;
        }
    }
}

struct Damaged {
    const char* name;
    Bytes file;
};

TEST(ImagePng, DamagedFilesFailWithAReason) {
    const Bytes good = WritePng(Gradient(8, 8, false));
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    auto ihdr = [&](std::uint32_t w, std::uint32_t h) {
        Bytes b = good;
        // IHDR width sits at byte 16 (8 signature bytes, 4 length bytes, 4 type bytes), height at
        // 20 and bit depth at 24.
        SetBe32(b, 16, w);
        SetBe32(b, 20, h);
        FixCrcs(b);
        return b;
    };
    Bytes badCrc = good;
    // Byte 17 lies inside the width field and the CRCs are not fixed, so this file fails on the
    // IHDR CRC.
    badCrc[17] ^= 1;
    Bytes badDepth = good;
    // 3 is not one of the PNG bit depths, and FixCrcs makes sure the decoder gets as far as
    // reading it.
    badDepth[24] = 3;
    FixCrcs(badDepth);
    Bytes badZlib = good;
    // 33 is where the chunk after IHDR begins (8 signature bytes plus 25 IHDR bytes); + 8 skips
    // its length and type fields.
    badZlib[33 + 8] ^= 0xFF;  // the zlib header of the first IDAT
    FixCrcs(badZlib);
    // cut(29) is 8 + 8 + 13 bytes, so IHDR data with no CRC; cut(33) ends right after IHDR. The
    // two size cases sit just past 16384 on one side and at 16384 on both sides.
    const std::vector<Damaged> cases = {
        {"signature only", cut(8)},
        {"IHDR cut", cut(20)},
        {"IHDR without CRC", cut(29)},
        {"no image data", cut(33)},
        {"image data cut", cut(good.size() / 2)},
        {"IEND missing", cut(good.size() - 12)},
        {"IEND cut", cut(good.size() - 1)},
        {"IHDR CRC wrong", badCrc},
        {"bad bit depth", badDepth},
        {"broken zlib stream", badZlib},
        {"zero width", ihdr(0, 8)},
        {"width past the limit", ihdr(16385, 8)},
        {"huge size", ihdr(0x7FFFFFFF, 0x7FFFFFFF)},
        {"too many pixels in all", ihdr(16384, 16384)},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(ImagePng, LargeSizeWithLittleImageDataIsRefusedBeforeDecoding) {
    Bytes b = WritePng(Gradient(8, 8, false));
    SetBe32(b, 16, 16384);
    // 16384 * 2048 texels is far more than the compressed data of an 8x8 image can expand to, so
    // the decoder must refuse with "too short".
    SetBe32(b, 20, 2048);  // inside the limits, but far more than the data could hold
    FixCrcs(b);
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(b.data(), b.size(), &image, &error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

TEST(ImagePng, TruncatedAndFlippedFilesNeverCrash) {
    PngPicture pal;
    pal.width = 5;
    pal.height = 3;
    pal.colorType = PNG_COLOR_TYPE_PALETTE;
    pal.depth = 4;
    pal.palette = {0x000000, 0xFF0000, 0x00FF00};
    // Only palette entry 0 gets an alpha; entries 1 and 2 stay opaque.
    pal.paletteAlpha = {0x10};
    pal.samples = {0, 1, 2, 1, 0, 2, 2, 1, 0, 0, 1, 1, 2, 2, 0};
    const std::vector<Bytes> files = {WritePng(Gradient(6, 5, false)), WritePng(Gradient(7, 7, true)), WritePng(pal)};
    std::uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Bytes& file : files) {
        // Every proper prefix, including the empty one, must fail, since a PNG cut anywhere before
        // its end is refused.
        for (std::size_t n = 0; n < file.size(); ++n) {
            DecodedImage image;
            Bytes c(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(DecodeImage(c.data(), c.size(), &image, nullptr)) << n;
        }
        for (int round = 0; round < 600; ++round) {
            Bytes bent = file;
            const int flips = 1 + static_cast<int>(next() % 3);
            for (int i = 0; i < flips; ++i) {
                // Flips skip the 8 signature bytes, so each file is still detected as PNG.
                const std::size_t at = 8 + next() % (bent.size() - 8);
                bent[at] ^= static_cast<std::uint8_t>(1u << (next() % 8));
            }
            // Odd rounds rewrite the CRCs, so flips reach the chunk contents past the CRC check;
            // even rounds exercise the CRC check itself.
            if (round % 2) FixCrcs(bent);
            DecodedImage image;
            if (DecodeImage(bent.data(), bent.size(), &image, nullptr)) {
                // Any accepted file must hold exactly width * height pixels.
                EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height);
            }
        }
    }
}

}  // namespace
