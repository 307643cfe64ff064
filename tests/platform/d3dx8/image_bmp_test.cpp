/*
 * Checks the BMP path of DecodeImage using files built in memory. BmpFile holds the header fields,
 * palette, masks and raw pixel bytes, MakeBmp writes them as a little-endian file, and Rows pads
 * each stored row to four bytes. The tests on valid files cover row order, each bit depth,
 * bit-field masks and RLE streams. The damage tests cut or patch a valid file at fixed byte
 * offsets and expect a failure that gives a reason and leaves the image emptied. A last loop
 * truncates files and flips bits in them, and checks that any image that still decodes has a pixel
 * count that agrees with its size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/image.h"

namespace {

using d3dx8::DecodedImage;
using d3dx8::DecodeImage;
using d3dx8::ImageFormat;
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, so only the low 16 bits of v reach the file.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Little-endian: 0x11223344 becomes 44 33 22 11.
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Overwrites in place, so at + 4 must not pass b.size().
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The defaults describe a 1x1, 24-bit, uncompressed file with a 40-byte info header.
struct BmpFile {
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: top-down
    std::uint32_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 40;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::uint32_t> masks;    // written after a 40-byte header, or inside a larger one
    Bytes pixels;                        // the pixel data exactly as stored
};

// A header size of 12 selects the core layout, with 16-bit dimensions and 3-byte palette entries.
// Any other size writes the 40-byte info fields and then fills dwords up to headerSize.
Bytes MakeBmp(const BmpFile& s) {
    const bool core = s.headerSize == 12;
    // Masks become separate dwords only after a 40-byte header; a larger header carries them
    // inside itself.
    const std::size_t maskBytes = (s.headerSize == 40 ? s.masks.size() * 4 : 0);
    const std::size_t paletteBytes = s.palette.size() * (core ? 3 : 4);
    // The pixel offset for ValidEightBit is 14 + 40 + 0 + 4 * 4 = 70.
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + s.headerSize + maskBytes + paletteBytes);
    Bytes b = {'B', 'M'};
    // The file-size field is the offset plus the pixel bytes.
    Put32(b, static_cast<std::uint32_t>(offset + s.pixels.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, s.headerSize);
    if (core) {
        // The core header stores width and height in 16 bits, and a negative height keeps its
        // two's-complement low half.
        Put16(b, static_cast<std::uint32_t>(s.width));
        Put16(b, static_cast<std::uint32_t>(s.height));
        Put16(b, 1);
        Put16(b, s.bitCount);
    } else {
        Put32(b, static_cast<std::uint32_t>(s.width));
        Put32(b, static_cast<std::uint32_t>(s.height));
        Put16(b, 1);
        Put16(b, s.bitCount);
        Put32(b, s.compression);
        // The image-size field is set to the exact pixel byte count;
        // FieldsDecodersIgnoreStayIgnored shows that the decoder ignores it.
        Put32(b, static_cast<std::uint32_t>(s.pixels.size()));
        Put32(b, 2835);
        Put32(b, 2835);
        Put32(b, s.colorsUsed);
        Put32(b, 0);
        // Writes (headerSize - 40) / 4 dwords: 3 for 52, 17 for 108 and 21 for 124. The first
        // dwords take the masks and the rest are zero.
        for (std::size_t i = 0; 40 + i * 4 < s.headerSize; ++i) Put32(b, s.headerSize > 40 && i < s.masks.size() ? s.masks[i] : 0);
        if (s.headerSize == 40) {
            for (std::uint32_t m : s.masks) Put32(b, m);
        }
    }
    // Each entry is stored blue, green, red, so 0xFF8000 becomes 00 80 FF, with a zero fourth byte
    // except in the core header.
    for (std::uint32_t c : s.palette) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c >> 16));
        if (!core) b.push_back(0);
    }
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

// Rows of bytes padded to 4, as stored.
Bytes Rows(const std::vector<Bytes>& rows) {
    // Padding is counted on the whole output. It still pads each row because every earlier row
    // ended on a multiple of four.
    Bytes out;
    for (const Bytes& r : rows) {
        out.insert(out.end(), r.begin(), r.end());
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// EXPECT rather than ASSERT, so a failed decode is reported with its error text and the test goes
// on with whatever image came back.
DecodedImage Decode(const Bytes& file) {
    DecodedImage image;
    std::string error;
    EXPECT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
    return image;
}

// Index 0 is black, 1 red, 2 green and 3 blue; the 4-bit, RLE and damage tests index into this
// palette.
const std::vector<std::uint32_t> kPalette4 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

// A positive height means the first stored row is the bottom one. Stored bytes are blue, green,
// red, so FF 00 00 is blue, and the output is ARGB with opaque alpha, top row first.
TEST(ImageBmp, TwentyFourBitBottomUpRowsComeOutTopFirst) {
    BmpFile s;
    s.width = 2;
    s.height = 2;
    // Each 6-byte row is padded to 8 bytes.
    s.pixels = Rows({{0xFF, 0, 0, 0, 0xFF, 0}, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF}});  // bottom: blue green; top: red white
    DecodedImage image = Decode(MakeBmp(s));
    EXPECT_EQ(image.fileType, d3dx8::ImageFileType::Bmp);
    EXPECT_EQ(image.format, ImageFormat::R8G8B8);
    EXPECT_FALSE(image.hasAlpha);
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 2u);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00}));
    EXPECT_TRUE(image.mips.empty());
}

// Rows are converted several texels at a time with a tail texel by texel; every width gives each
// texel its own colour, the last bytes of a row included.
TEST(ImageBmp, TwentyFourBitRowsOfEveryWidthKeepEachTexel) {
    // Widths on both sides of multiples of four, plus longer odd ones, so that the last texels of
    // a row fall in every possible position.
    for (std::int32_t width : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 29, 64, 67}) {
        SCOPED_TRACE(width);
        BmpFile s;
        s.width = width;
        // Top-down, so the stored order and the expected order match.
        s.height = -2;
        std::vector<Bytes> rows(2);
        std::vector<std::uint32_t> want;
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(width); ++x) {
                // Each texel gets a distinct 24-bit colour; for x 1 and y 0 this is 0x0B0D11 +
                // 0x010203 = 0x0C0F14.
                const std::uint32_t c = (x * 0x0B0D11u + y * 0x50607u + 0x010203u) & 0xFFFFFFu;
                rows[y].push_back(static_cast<std::uint8_t>(c));
                rows[y].push_back(static_cast<std::uint8_t>(c >> 8));
                rows[y].push_back(static_cast<std::uint8_t>(c >> 16));
                want.push_back(0xFF000000u | c);
            }
        s.pixels = Rows(rows);
        EXPECT_EQ(Decode(MakeBmp(s)).pixels, want);
    }
}

// The same bytes as the first test, but top-down, so blue and green now come first.
TEST(ImageBmp, NegativeHeightMeansTopDown) {
    BmpFile s;
    s.width = 2;
    s.height = -2;
    s.pixels = Rows({{0xFF, 0, 0, 0, 0xFF, 0}, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF}});
    DecodedImage image = Decode(MakeBmp(s));
    ASSERT_EQ(image.height, 2u);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}));
}

// The most significant bit is the leftmost pixel. 0xAA then 0x80 gives 1,0,1,0,1,0,1,0 and a ninth
// 1, and each 2-byte row is padded to 4.
TEST(ImageBmp, OneBitRowsCrossByteBoundariesAndArePadded) {
    BmpFile s;
    s.width = 9;
    s.height = 2;
    s.bitCount = 1;
    s.palette = {0x000000, 0xFF8000};
    // bottom row 1,0,1,0,1,0,1,0,1 ; top row 0,0,0,0,0,0,0,1,1
    s.pixels = Rows({{0xAA, 0x80}, {0x01, 0x80}});
    DecodedImage image = Decode(MakeBmp(s));
    // Palette images report P8 even though pixels come back as ARGB.
    EXPECT_EQ(image.format, ImageFormat::P8);
    const std::uint32_t k = 0xFF000000, o = 0xFFFF8000;
    // The top row (stored second) is listed first: seven blacks, then two of palette entry 1.
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{k, k, k, k, k, k, k, o, o, o, k, o, k, o, k, o, k, o}));
}

// In the 4-bit case the high nibble comes first: 0x12 gives indices 1 and 2, and 0x30 gives 3,
// with its low nibble past the width.
TEST(ImageBmp, FourAndEightBitIndexThePalette) {
    BmpFile four;
    four.width = 3;
    four.bitCount = 4;
    four.palette = kPalette4;
    four.colorsUsed = 4;
    four.pixels = Rows({{0x12, 0x30}});
    EXPECT_EQ(Decode(MakeBmp(four)).pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));

    BmpFile eight;
    eight.width = 3;
    eight.bitCount = 8;
    eight.palette = {0x102030, 0x405060, 0x708090};
    eight.colorsUsed = 3;
    eight.pixels = Rows({{2, 0, 1}});
    EXPECT_EQ(Decode(MakeBmp(eight)).pixels, (std::vector<std::uint32_t>{0xFF708090, 0xFF102030, 0xFF405060}));
}

// An OS/2 core header is 12 bytes and its palette entries are 3 bytes each; pixel indices 1 and 0
// give the two colours in reverse order.
TEST(ImageBmp, OsTwoCoreHeaderHasThreeBytePaletteEntries) {
    BmpFile s;
    s.headerSize = 12;
    s.width = 2;
    s.bitCount = 8;
    s.palette = {0x112233, 0x445566};
    s.pixels = Rows({{1, 0}});
    // The core header has no colour count, so the palette is the full 256; give it all.
    s.palette.resize(256, 0);
    EXPECT_EQ(Decode(MakeBmp(s)).pixels, (std::vector<std::uint32_t>{0xFF445566, 0xFF112233}));
}

// Without bit fields, 16-bit texels read as 5-5-5 with the top bit unused. 0x4210 has 16 in each
// channel, which widens to 16 << 3 | 16 >> 2 = 0x84.
TEST(ImageBmp, SixteenBitDefaultsToFiveFiveFive) {
    BmpFile s;
    s.width = 4;
    s.bitCount = 16;
    s.pixels = Rows({{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}});
    DecodedImage image = Decode(MakeBmp(s));
    EXPECT_EQ(image.format, ImageFormat::X1R5G5B5);
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848484}));
}

// The width of the single row is taken from the size of expected.
struct FieldCase {
    const char* name;
    std::uint32_t headerSize;
    std::uint32_t compression;
    std::uint32_t bitCount;
    std::vector<std::uint32_t> masks;
    Bytes texels;  // one row
    ImageFormat format;
    bool hasAlpha;
    std::vector<std::uint32_t> expected;
};

// Compression 3 reads masks for red, green and blue (and alpha, if a fourth is given); compression
// 6 is used here with an alpha mask. For the 565 texel 0x0821 each channel is 1, which widens to
// 0x08, 0x04 and 0x08. In the 10-bit case red 0x3C0 keeps its top eight bits, 0xF0.
TEST(ImageBmp, BitFieldsDescribeEachChannel) {
    const std::vector<FieldCase> cases = {
        {"565 after a 40-byte header", 40, 3, 16, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07, 0x21, 0x08},
         ImageFormat::R5G6B5, false, {0xFFFF0000, 0xFF00FF00, 0xFF080408}},
        {"4444 in a V4 header", 108, 3, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x0F, 0xF0, 0x21, 0x84},
         ImageFormat::A4R4G4B4, true, {0xFF0000FF, 0x88442211}},
        {"1555 with alpha bit fields", 40, 6, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x1F, 0x80, 0xE0, 0x03},
         ImageFormat::A1R5G5B5, true, {0xFF0000FF, 0x0000FF00}},
        {"8888 in a V5 header", 124, 3, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         {0x33, 0x22, 0x11, 0x80}, ImageFormat::A8R8G8B8, true, {0x80112233}},
        {"swapped 32-bit channels in a V2 header", 52, 3, 32, {0x000000FF, 0x0000FF00, 0x00FF0000},
         {0x33, 0x22, 0x11, 0x80}, ImageFormat::X8R8G8B8, false, {0xFF332211}},
        {"32-bit without fields ignores the fourth byte", 40, 0, 32, {}, {0x33, 0x22, 0x11, 0x80},
         ImageFormat::X8R8G8B8, false, {0xFF112233}},
        {"10-bit channels keep their top bits", 40, 3, 32, {0x3FF00000, 0x000FFC00, 0x000003FF},
         {0xFF, 0x03, 0x00, 0x3C}, ImageFormat::X8R8G8B8, false, {0xFFF00000 | 0x0000FF}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile s;
        s.headerSize = c.headerSize;
        s.compression = c.compression;
        s.bitCount = c.bitCount;
        s.masks = c.masks;
        // One texel per expected pixel.
        s.width = static_cast<std::int32_t>(c.expected.size());
        s.pixels = Rows({c.texels});
        DecodedImage image = Decode(MakeBmp(s));
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        EXPECT_EQ(image.pixels, c.expected);
    }
}

// Compression 1 is RLE8. Pairs are a count and an index, and an escape byte of 0 is followed by 0
// (end of line), 1 (end of bitmap), 2 (a delta of dx and dy) or n (an absolute run padded to an
// even length). The bottom row is filled first; the end of line moves to the middle row, and the
// delta moves from x 3 to the top row.
TEST(ImageBmp, RleEightRunsAbsoluteRunsAndDeltas) {
    BmpFile s;
    s.width = 4;
    s.height = 3;
    s.bitCount = 8;
    s.compression = 1;
    s.palette = kPalette4;
    s.colorsUsed = 4;
    s.pixels = {
        4, 1,              // bottom row: four reds
        0, 0,              // end of line
        0, 3, 2, 3, 2, 0,  // absolute run green, blue, green (padded)
        0, 2, 0, 1,        // delta: one row up, same column (x 3)
        1, 3,              // a blue at the top row's x 3; the pixels skipped keep palette entry 0
        0, 1,              // end of bitmap
    };
    DecodedImage image = Decode(MakeBmp(s));
    const std::uint32_t k = 0xFF000000, r = 0xFFFF0000, g = 0xFF00FF00, b = 0xFF0000FF;
    EXPECT_EQ(image.format, ImageFormat::P8);
    // The top row comes first: three skipped blacks then blue; the middle row is green, blue,
    // green and a skipped black; the bottom row is all red.
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{k, k, k, b, g, b, g, k, r, r, r, r}));
}

// Compression 2 is RLE4. A run alternates the high and low nibble of its byte, so 5 of 0x12 gives
// 1,2,1,2,1, and the absolute run reads nibbles 3, 1, 2.
TEST(ImageBmp, RleFourAlternatesNibbles) {
    BmpFile s;
    s.width = 5;
    s.height = 2;
    s.bitCount = 4;
    s.compression = 2;
    s.palette = kPalette4;
    s.colorsUsed = 4;
    s.pixels = {
        5, 0x12,              // bottom row: red green red green red
        0, 0,                 // end of line
        0, 3, 0x31, 0x20,     // absolute: blue red green (two bytes, already even)
        2, 0x33,              // two blues
        0, 1,
    };
    DecodedImage image = Decode(MakeBmp(s));
    const std::uint32_t r = 0xFFFF0000, g = 0xFF00FF00, b = 0xFF0000FF;
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{b, r, g, b, b, r, g, r, g, r}));
}

// ---- Damaged files ----

Bytes ValidEightBit() {
    // A 3x2 8-bit image whose rows take 4 bytes each. File header fields sit at 2 (size), 6
    // (reserved) and 10 (pixel offset). Info fields sit at 14 (size), 18 (width), 22 (height), 26
    // (planes), 28 (bit count), 30 (compression), 34 (image size), 38 and 42 (resolution), 46
    // (colours used) and 50 (important colours). The palette runs from 54 to 69 and the pixels
    // from 70 to 77.
    BmpFile s;
    s.width = 3;
    s.height = 2;
    s.bitCount = 8;
    s.palette = kPalette4;
    s.colorsUsed = 4;
    s.pixels = Rows({{0, 1, 2}, {3, 2, 1}});
    return MakeBmp(s);
}

// The stream is stored exactly as given, for a default 4x2 image.
Bytes ValidRle8(Bytes stream, std::int32_t width = 4, std::int32_t height = 2) {
    BmpFile s;
    s.width = width;
    s.height = height;
    s.bitCount = 8;
    s.compression = 1;
    s.palette = kPalette4;
    s.colorsUsed = 4;
    s.pixels = std::move(stream);
    return MakeBmp(s);
}

struct Damaged {
    const char* name;
    Bytes file;
};

// These helpers take a copy, so each case damages its own file and good stays intact.
Bytes Truncated(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

Bytes Patched32(Bytes b, std::size_t at, std::uint32_t v) {
    Set32(b, at, v);
    return b;
}

Bytes Patched16(Bytes b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    return b;
}

// A 12-byte header places the planes field at offset 22. Pixel indices 1 and 2 decode to red and
// green.
Bytes CoreEightBit() {
    BmpFile s;
    s.headerSize = 12;
    s.width = 2;
    s.bitCount = 8;
    s.palette = kPalette4;
    s.palette.resize(256, 0);  // a core header has no colour count
    s.pixels = Rows({{1, 2}});
    return MakeBmp(s);
}

TEST(ImageBmp, DamagedFilesFailWithAReason) {
    const Bytes good = ValidEightBit();  // 14 + 40 + 16 palette + 8 data = 78 bytes
    ASSERT_EQ(good.size(), 78u);
    BmpFile fields;
    fields.bitCount = 16;
    fields.compression = 3;
    fields.pixels = Rows({{0, 0}});
    // A 16-bit bit-field file with a 40-byte header, so its masks begin at offset 54; cutting it
    // to 60 leaves one and a half masks.
    auto withMasks = [&](std::vector<std::uint32_t> masks) {
        BmpFile s = fields;
        s.masks = std::move(masks);
        return MakeBmp(s);
    };
    // The offsets follow the layout given at ValidEightBit. Sizes 69, 70 and 76 cut the palette,
    // leave no pixel data and cut the final row. Width 16385 fails on its own, while 16384 fails
    // only when paired with height 16384, by the total count. The RLE cases either write past a
    // row or the image, run out of stream, or use an index of 4 or more where only 4 colours
    // exist.
    const std::vector<Damaged> cases = {
        {"empty", {}},
        {"only the signature", Truncated(good, 2)},
        {"file header cut", Truncated(good, 13)},
        {"no info header size", Truncated(good, 17)},
        {"info header cut", Truncated(good, 30)},
        {"info header without palette", Truncated(good, 54)},
        {"palette cut", Truncated(good, 69)},
        {"pixel data missing", Truncated(good, 70)},
        {"last row cut", Truncated(good, 76)},
        {"unknown header size", Patched32(good, 14, 7)},
        {"zero width", Patched32(good, 18, 0)},
        {"zero height", Patched32(good, 22, 0)},
        {"negative width", Patched32(good, 18, 0xFFFFFFFF)},
        {"width past the limit", Patched32(good, 18, 16385)},
        {"top-down height past the limit", Patched32(good, 22, static_cast<std::uint32_t>(-16385))},
        {"most negative height", Patched32(good, 22, 0x80000000u)},
        {"huge width", Patched32(good, 18, 0x7FFFFFFF)},
        {"too many pixels in all", Patched32(Patched32(good, 18, 16384), 22, 16384)},
        {"no planes", Patched16(good, 26, 0)},
        {"two planes", Patched16(good, 26, 2)},
        {"OS/2 header with three planes", Patched16(CoreEightBit(), 22, 3)},
        {"RLE8 stored top-down", ValidRle8({4, 1, 0, 0, 4, 2, 0, 1}, 4, -2)},
        {"RLE4 stored top-down", [] {
             // A negative height with RLE4 is expected to be refused, just as it is for RLE8.
             BmpFile s;
             s.width = 2;
             s.height = -1;
             s.bitCount = 4;
             s.compression = 2;
             s.palette = kPalette4;
             s.colorsUsed = 4;
             s.pixels = {2, 0x12, 0, 1};
             return MakeBmp(s);
         }()},
        {"seven bits per pixel", Patched32(good, 28, 7)},
        {"RLE8 with 24 bits", Patched32(Patched32(good, 28, 24), 30, 1)},
        {"unknown compression", Patched32(good, 30, 99)},
        {"embedded JPEG", Patched32(good, 30, 4)},
        {"pixel data offset past the end", Patched32(good, 10, 1000)},
        {"pixel data offset inside the header", Patched32(good, 10, 20)},
        {"palette index past the colour count", Patched32(good, 46, 2)},
        {"non-contiguous bit fields", withMasks({0xF0F0, 0x0F00, 0x000F})},
        {"overlapping bit fields", withMasks({0xF800, 0x0FE0, 0x001F})},
        {"bit fields wider than the pixel", withMasks({0xF8000, 0x07E0, 0x001F})},
        {"bit fields cut", Truncated(withMasks({0xF800, 0x07E0, 0x001F}), 60)},
        {"RLE run past the row end", ValidRle8({5, 1, 0, 1})},
        {"RLE run past the last row", ValidRle8({4, 1, 0, 0, 4, 1, 0, 0, 1, 1, 0, 1})},
        {"RLE absolute run past the row end", ValidRle8({0, 5, 1, 1, 1, 1, 1, 0, 0, 1})},
        {"RLE absolute run cut", ValidRle8({0, 4, 1, 1})},
        {"RLE delta out of the image", ValidRle8({0, 2, 5, 0, 0, 1})},
        {"RLE delta below the image", ValidRle8({0, 2, 0, 3, 0, 1})},
        {"RLE delta cut", ValidRle8({0, 2, 1})},
        {"RLE stream ends early", ValidRle8({4, 1, 0, 0})},
        {"RLE bad palette index", ValidRle8({4, 9, 0, 1})},
        {"RLE with a large size and a stream cut short", ValidRle8({0, 2, 0, 255, 0, 2, 0, 255, 9, 1}, 4096, 4096)},
        {"RLE absolute bad palette index", ValidRle8({0, 3, 1, 9, 1, 0, 0, 1})},
        {"RLE4 bad palette index", [] {
             // Nibble 7 is past the four palette colours.
             BmpFile s;
             s.width = 2;
             s.bitCount = 4;
             s.compression = 2;
             s.palette = kPalette4;
             s.colorsUsed = 4;
             s.pixels = {2, 0x17, 0, 1};
             return MakeBmp(s);
         }()},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        // Preset to a nonzero width so that the check below shows a failed decode resets the
        // output.
        image.width = 99;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(image.width, 0u);
    }
}

// Fields that decoders routinely ignore, written wrong by some tools, change nothing.
TEST(ImageBmp, FieldsDecodersIgnoreStayIgnored) {
    // Patches file size (2), reserved words (6), image size (34), resolution (38 and 42) and
    // important colours (50), and expects the same pixels as the unpatched file.
    const Bytes good = ValidEightBit();
    const DecodedImage reference = Decode(good);
    const std::vector<Damaged> cases = {
        {"file size zero", Patched32(good, 2, 0)},
        {"file size wrong", Patched32(good, 2, 12345)},
        {"reserved words set", Patched32(good, 6, 0xDEADBEEF)},
        {"image size zero", Patched32(good, 34, 0)},
        {"image size wrong", Patched32(good, 34, 0x7FFFFFFF)},
        {"odd resolution", Patched32(Patched32(good, 38, 0xFFFFFFFF), 42, 1)},
        {"important colours past the palette", Patched32(good, 50, 1000)},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = Decode(c.file);
        EXPECT_EQ(image.pixels, reference.pixels);
    }
    // The core file also decodes with its reserved fields as MakeBmp wrote them.
    EXPECT_EQ(Decode(CoreEightBit()).pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00}));
}

TEST(ImageBmp, MissingLastRowPaddingAndMissingRleEndAreTolerated) {
    const Bytes good = ValidEightBit();
    // A length of 77 drops only the pad byte after the final stored row, so all 6 pixels still
    // decode.
    DecodedImage image = Decode(Truncated(good, 77));
    EXPECT_EQ(image.pixels.size(), 6u);
    // Both rows are written but no end marker follows; the top row (stored second) is green.
    image = Decode(ValidRle8({4, 1, 0, 0, 4, 2, 0, 0}));  // both rows written, no end marker
    EXPECT_EQ(image.pixels[0], 0xFF00FF00u);
}

// Every truncation and many byte flips of valid files decode or fail, never crash or overrun.
TEST(ImageBmp, TruncatedAndFlippedFilesNeverCrash) {
    BmpFile rle4;
    rle4.width = 5;
    rle4.height = 2;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.palette = kPalette4;
    rle4.colorsUsed = 4;
    rle4.pixels = {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 2, 0x33, 0, 1};
    BmpFile v5;
    v5.headerSize = 124;
    v5.compression = 3;
    v5.bitCount = 32;
    v5.width = 2;
    v5.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    v5.pixels = Rows({{1, 2, 3, 4, 5, 6, 7, 8}});
    const std::vector<Bytes> files = {ValidEightBit(), ValidRle8({4, 1, 0, 0, 0, 3, 2, 3, 2, 0, 1, 1, 0, 1}),
                                      MakeBmp(rle4), MakeBmp(v5)};
    // A linear congruential generator with a fixed seed, so every run flips the same bits; the top
    // 24 bits of the state are used.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Bytes& file : files) {
        // Every proper prefix is tried. Success is allowed, since a short tail can be tolerated,
        // but the pixel count must then match the size.
        for (std::size_t n = 0; n < file.size(); ++n) {
            DecodedImage image;
            Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            if (DecodeImage(cut.data(), cut.size(), &image, nullptr)) {
                EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height);
            }
        }
        for (int round = 0; round < 1500; ++round) {
            Bytes bent = file;
            const int flips = 1 + static_cast<int>(next() % 3);
            // Flips one to three random bits anywhere in a copy, headers included.
            for (int i = 0; i < flips; ++i) bent[next() % bent.size()] ^= static_cast<std::uint8_t>(1u << (next() % 8));
            DecodedImage image;
            if (DecodeImage(bent.data(), bent.size(), &image, nullptr)) {
                EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height);
                EXPECT_LE(image.pixels.size(), d3dx8::kMaxImagePixels);
            }
        }
    }
}

}  // namespace
