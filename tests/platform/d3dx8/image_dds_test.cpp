/*
 * Checks the DDS path of DecodeImage. MakeDds writes a magic word and a 124-byte header from a
 * DdsFile, followed by raw level data. Height is at offset 12, width at 16, the mip count at 28,
 * the pixel format from 76 (flags 80, FourCC 84, bit count 88, masks 92) and caps at 108 and 112,
 * with data starting at 128. The tests cover uncompressed layouts read through their masks, DXT1
 * to DXT5 blocks, edge blocks and mip chains, along with damaged files that must fail with a
 * reason. A loop confirms that every truncation fails and that flipped files decode to consistent
 * sizes.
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

// Bits for the pixel-format flags field at offset 80.
constexpr std::uint32_t kPfAlphaPixels = 0x1;
constexpr std::uint32_t kPfAlpha = 0x2;
constexpr std::uint32_t kPfFourCc = 0x4;
constexpr std::uint32_t kPfRgb = 0x40;
constexpr std::uint32_t kPfLuminance = 0x20000;

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The first character goes in the low byte, so "DXT1" appears in file order.
std::uint32_t FourCc(const char* s) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// The defaults describe a 1x1 X8R8G8B8 texture with no mip chain.
struct DdsFile {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t mipCount = 0;  // 0: no mip count flag
    std::uint32_t pfFlags = kPfRgb;
    std::uint32_t fourCc = 0;
    std::uint32_t bitCount = 32;
    std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    std::uint32_t caps2 = 0;
    Bytes data;
};

Bytes MakeDds(const DdsFile& s) {
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    // 0x20000 marks the mip count as present; it is set only when mipCount is nonzero.
    Put32(b, 0x1007 | (s.mipCount ? 0x20000u : 0u));  // caps, height, width, pixel format
    Put32(b, s.height);
    Put32(b, s.width);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, s.mipCount);
    for (int i = 0; i < 11; ++i) Put32(b, 0);
    // The pixel format block declares a size of 32.
    Put32(b, 32);
    Put32(b, s.pfFlags);
    Put32(b, s.fourCc);
    Put32(b, s.bitCount);
    for (std::uint32_t m : s.masks) Put32(b, m);
    // Caps are written as 0x1000 and caps2 comes from the struct; the damage test sets caps2
    // 0x200000 to make a volume texture.
    Put32(b, 0x1000);
    Put32(b, s.caps2);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

DecodedImage Decode(const Bytes& file) {
    DecodedImage image;
    std::string error;
    EXPECT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
    return image;
}

struct LayoutCase {
    const char* name;
    std::uint32_t flags;
    std::uint32_t bitCount;
    std::uint32_t masks[4];
    Bytes texels;  // two texels
    ImageFormat format;
    bool hasAlpha;
    std::uint32_t expected[2];
};

// Masks choose the channel order, so A8B8G8R8 reports A8R8G8B8 with red and blue swapped; blocks
// stays empty for uncompressed data.
TEST(ImageDds, UncompressedLayoutsAreReadByTheirMasks) {
    const std::vector<LayoutCase> cases = {
        {"A8R8G8B8", kPfRgb | kPfAlphaPixels, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF}, ImageFormat::A8R8G8B8, true, {0x80112233, 0xFF445566}},
        {"X8R8G8B8", kPfRgb, 32, {0xFF0000, 0xFF00, 0xFF, 0}, {0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0x00},
         ImageFormat::X8R8G8B8, false, {0xFF112233, 0xFF445566}},
        {"A8B8G8R8", kPfRgb | kPfAlphaPixels, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
         {0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF}, ImageFormat::A8R8G8B8, true, {0x80332211, 0xFF665544}},
        {"R8G8B8", kPfRgb, 24, {0xFF0000, 0xFF00, 0xFF, 0}, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44},
         ImageFormat::R8G8B8, false, {0xFF112233, 0xFF445566}},
        {"R5G6B5", kPfRgb, 16, {0xF800, 0x07E0, 0x001F, 0}, {0x00, 0xF8, 0x21, 0x08}, ImageFormat::R5G6B5, false,
         {0xFFFF0000, 0xFF080408}},
        {"X1R5G5B5", kPfRgb, 16, {0x7C00, 0x03E0, 0x001F, 0}, {0xE0, 0x03, 0x10, 0x42}, ImageFormat::X1R5G5B5,
         false, {0xFF00FF00, 0xFF848484}},
        {"A1R5G5B5", kPfRgb | kPfAlphaPixels, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x1F, 0x80, 0x1F, 0x00},
         ImageFormat::A1R5G5B5, true, {0xFF0000FF, 0x000000FF}},
        {"A4R4G4B4", kPfRgb | kPfAlphaPixels, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x21, 0x84, 0x00, 0xF0},
         ImageFormat::A4R4G4B4, true, {0x88442211, 0xFF000000}},
        {"A8", kPfAlpha, 8, {0, 0, 0, 0xFF}, {0x80, 0xFF}, ImageFormat::A8, true, {0x80000000, 0xFF000000}},
        {"L8", kPfLuminance, 8, {0xFF, 0, 0, 0}, {0x80, 0x10}, ImageFormat::L8, false, {0xFF808080, 0xFF101010}},
        {"A8L8", kPfLuminance | kPfAlphaPixels, 16, {0xFF, 0, 0, 0xFF00}, {0x80, 0x40, 0x10, 0xFF},
         ImageFormat::A8L8, true, {0x40808080, 0xFF101010}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        DdsFile s;
        s.width = 2;
        s.pfFlags = c.flags;
        s.bitCount = c.bitCount;
        for (int i = 0; i < 4; ++i) s.masks[i] = c.masks[i];
        s.data = c.texels;
        DecodedImage image = Decode(MakeDds(s));
        EXPECT_EQ(image.fileType, d3dx8::ImageFileType::Dds);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        EXPECT_TRUE(image.blocks.empty());
        EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{c.expected[0], c.expected[1]}));
    }
}

// A 4x4 colour block whose every row reads indices 0, 1, 2, 3.
Bytes ColorBlock(std::uint16_t c0, std::uint16_t c1) {
    // 0xE4 is 11 10 01 00, read from the low pair upward as indices 0, 1, 2, 3.
    return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
            static_cast<std::uint8_t>(c1 >> 8), 0xE4, 0xE4, 0xE4, 0xE4};
}

// A block of one colour: every index 0.
Bytes SolidBlock(std::uint16_t c) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
            static_cast<std::uint8_t>(c >> 8), 0, 0, 0, 0};
}

// Only the FourCC flag is set, and bit count and masks are zeroed.
DdsFile Dxt(const char* cc, std::uint32_t w, std::uint32_t h, Bytes data) {
    DdsFile s;
    s.width = w;
    s.height = h;
    s.pfFlags = kPfFourCc;
    s.fourCc = FourCc(cc);
    s.bitCount = 0;
    for (auto& m : s.masks) m = 0;
    s.data = std::move(data);
    return s;
}

void ExpectRows(const DecodedImage& image, const std::vector<std::uint32_t>& row) {
    ASSERT_EQ(image.pixels.size(), 16u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image.pixels[y * 4 + x], row[x]) << "texel " << x << "," << y;
    }
}

// With c0 above c1 as 16-bit values, there are four colours: index 2 is two thirds c0 plus one
// third c1 (0xAA red, 0x55 blue) and index 3 the reverse. The raw block is kept in blocks.
TEST(ImageDds, DxtOneFourColourBlockInterpolatesThirds) {
    const Bytes block = ColorBlock(0xF800, 0x001F);  // red over blue: four colours
    DecodedImage image = Decode(MakeDds(Dxt("DXT1", 4, 4, block)));
    EXPECT_EQ(image.format, ImageFormat::DXT1);
    EXPECT_TRUE(image.hasAlpha);
    ExpectRows(image, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA});
    EXPECT_EQ(image.blocks, block);
}

// With c0 below c1 there are three colours: index 2 is the midpoint, 0x7F, and index 3 is
// transparent black.
TEST(ImageDds, DxtOneThreeColourBlockHasTransparentBlack) {
    DecodedImage image = Decode(MakeDds(Dxt("DXT1", 4, 4, ColorBlock(0x001F, 0xF800))));
    ExpectRows(image, {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000});
}

TEST(ImageDds, DxtThreeTakesExplicitAlphaAndAlwaysFourColours) {
    Bytes block;
    // Byte k holds texel 2k in its low nibble and texel 2k + 1 in its high one, so texel i has
    // alpha nibble i, which widens by i * 17.
    for (int k = 0; k < 8; ++k) block.push_back(static_cast<std::uint8_t>((2 * k) | ((2 * k + 1) << 4)));
    const Bytes color = ColorBlock(0x0000, 0xFFFF);  // c0 < c1 would be three colours in DXT1
    block.insert(block.end(), color.begin(), color.end());
    DecodedImage image = Decode(MakeDds(Dxt("DXT3", 4, 4, block)));
    EXPECT_EQ(image.format, ImageFormat::DXT3);
    // The colour half always uses four colours: 0 and white give 0x55 and 0xAA at indices 2 and 3.
    const std::uint32_t rgb[4] = {0x000000, 0xFFFFFF, 0x555555, 0xAAAAAA};
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(image.pixels[i], (i * 17) << 24 | rgb[i % 4]) << i;
}

Bytes AlphaBlock(std::uint8_t a0, std::uint8_t a1) {
    Bytes block = {a0, a1};
    std::uint64_t bits = 0;
    // Sixteen 3-bit indices cycling 0 to 7, packed into 48 bits and written low byte first.
    for (int i = 0; i < 16; ++i) bits |= std::uint64_t(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i) block.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    const Bytes color = ColorBlock(0xFFFF, 0xFFFF);
    block.insert(block.end(), color.begin(), color.end());
    return block;
}

TEST(ImageDds, DxtFiveInterpolatesEightOrSixAlphas) {
    struct Case {
        std::uint8_t a0, a1;
        std::uint32_t alphas[8];
    };
    const Case cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.a0));
        DecodedImage image = Decode(MakeDds(Dxt("DXT5", 4, 4, AlphaBlock(c.a0, c.a1))));
        EXPECT_EQ(image.format, ImageFormat::DXT5);
        ASSERT_EQ(image.pixels.size(), 16u);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(image.pixels[i], c.alphas[i % 8] << 24 | 0xFFFFFFu) << i;
    }
}

// DXT2 and DXT4 decode to the same pixels as DXT3 and DXT5, while format still reports the FourCC
// read.
TEST(ImageDds, DxtTwoAndFourDecodeLikeThreeAndFive) {
    Bytes three(8, 0xFF);
    const Bytes color = ColorBlock(0xF800, 0x001F);
    three.insert(three.end(), color.begin(), color.end());
    EXPECT_EQ(Decode(MakeDds(Dxt("DXT2", 4, 4, three))).pixels, Decode(MakeDds(Dxt("DXT3", 4, 4, three))).pixels);
    const Bytes five = AlphaBlock(200, 10);
    DecodedImage four = Decode(MakeDds(Dxt("DXT4", 4, 4, five)));
    EXPECT_EQ(four.format, ImageFormat::DXT4);
    EXPECT_EQ(four.pixels, Decode(MakeDds(Dxt("DXT5", 4, 4, five))).pixels);
}

// A 5x3 image needs two blocks across and one down. Texel x 4 comes from the second (blue) block,
// pixel 14 is x 4, y 2, and both raw blocks are kept.
TEST(ImageDds, EdgeBlocksAreCutToTheImageSize) {
    Bytes data = SolidBlock(0xF800);
    const Bytes blue = SolidBlock(0x001F);
    data.insert(data.end(), blue.begin(), blue.end());
    DecodedImage image = Decode(MakeDds(Dxt("DXT1", 5, 3, data)));
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 3u);
    ASSERT_EQ(image.pixels.size(), 15u);
    EXPECT_EQ(image.pixels[3], 0xFFFF0000u);
    EXPECT_EQ(image.pixels[4], 0xFF0000FFu);
    EXPECT_EQ(image.pixels[14], 0xFF0000FFu);
    EXPECT_EQ(image.blocks.size(), 16u);
}

TEST(ImageDds, MipChainsAreReadLevelByLevel) {
    DdsFile s;
    s.width = 4;
    s.height = 2;
    s.mipCount = 3;
    // Levels 4x2, 2x1 and 1x1 need 8 + 2 + 1 texels, each numbered by its position, so level
    // contents show where each one was read.
    for (std::uint32_t i = 0; i < 8 + 2 + 1; ++i) Put32(s.data, 0xFF000000u | i);
    DecodedImage image = Decode(MakeDds(s));
    ASSERT_EQ(image.LevelCount(), 3u);
    EXPECT_EQ(image.pixels.size(), 8u);
    EXPECT_EQ(image.mips[0].width, 2u);
    EXPECT_EQ(image.mips[0].height, 1u);
    EXPECT_EQ(image.mips[0].pixels, (std::vector<std::uint32_t>{0xFF000008, 0xFF000009}));
    EXPECT_EQ(image.mips[1].width, 1u);
    EXPECT_EQ(image.mips[1].pixels, (std::vector<std::uint32_t>{0xFF00000A}));

    // DXT 8x8 with four levels: 4 blocks, then one block for each of 4x4, 2x2 and 1x1.
    Bytes data;
    const std::uint16_t colors[7] = {0xF800, 0xF800, 0xF800, 0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (std::uint16_t c : colors) {
        const Bytes b = SolidBlock(c);
        data.insert(data.end(), b.begin(), b.end());
    }
    DdsFile d = Dxt("DXT1", 8, 8, data);
    d.mipCount = 4;
    image = Decode(MakeDds(d));
    ASSERT_EQ(image.LevelCount(), 4u);
    EXPECT_EQ(image.blocks.size(), 32u);
    EXPECT_EQ(image.mips[0].blocks.size(), 8u);
    EXPECT_EQ(image.mips[0].pixels, std::vector<std::uint32_t>(16, 0xFF00FF00));
    EXPECT_EQ(image.mips[1].pixels, std::vector<std::uint32_t>(4, 0xFF0000FF));
    EXPECT_EQ(image.mips[2].pixels, std::vector<std::uint32_t>(1, 0xFFFFFFFF));
}

// A 2x1 chain can only reach 1x1 in two levels, so a count of 9 gives 2.
TEST(ImageDds, MipCountPastOneByOneIsClampedAndOneMeansNoChain) {
    DdsFile s;
    s.width = 2;
    s.height = 1;
    s.mipCount = 9;
    for (std::uint32_t i = 0; i < 3; ++i) Put32(s.data, 0xFF000000u | i);
    EXPECT_EQ(Decode(MakeDds(s)).LevelCount(), 2u);
    s.mipCount = 1;
    EXPECT_EQ(Decode(MakeDds(s)).LevelCount(), 1u);
    // A count without its flag is still read when the caps say mipmapped.
    s.mipCount = 2;
    Bytes file = MakeDds(s);
    // Clears the mip-count flag; caps 0x401008 instead of 0x1000 still gives two levels, and plain
    // caps then gives one.
    Set32(file, 8, 0x1007);
    Set32(file, 108, 0x401008);
    EXPECT_EQ(Decode(file).LevelCount(), 2u);
    Set32(file, 108, 0x1000);
    EXPECT_EQ(Decode(file).LevelCount(), 1u);
}

struct Damaged {
    const char* name;
    Bytes file;
};

TEST(ImageDds, DamagedFilesFailWithAReason) {
    DdsFile s;
    s.width = 2;
    s.height = 2;
    s.mipCount = 2;
    // Two levels of 2x2 and 1x1 make 5 texels of 4 bytes after the 128-byte header, 148 in all; a
    // length of 143 cuts the first level and 144 drops the second.
    for (int i = 0; i < 5; ++i) Put32(s.data, 0xFF102030);
    const Bytes good = MakeDds(s);
    ASSERT_EQ(good.size(), 148u);
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    auto patch = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        Set32(b, at, v);
        return b;
    };
    Bytes dxt = MakeDds(Dxt("DXT5", 4, 4, AlphaBlock(1, 2)));
    // A DXT5 file with its last byte removed.
    dxt.resize(dxt.size() - 1);
    DdsFile masks = s;
    masks.masks[1] = 0xF0F0;
    DdsFile overlap = s;
    overlap.masks[1] = 0xFFFF00;
    DdsFile volume = s;
    volume.caps2 = 0x200000;
    // Patch offsets follow the layout given in the overview: 4 is the header size, 76 the
    // pixel-format size, 80 the layout flags and 88 the bit count; 16 bits with 32-bit masks is
    // too narrow.
    const std::vector<Damaged> cases = {
        {"magic only", cut(4)},
        {"header cut", cut(100)},
        {"header without its last byte", cut(127)},
        {"no pixels", cut(128)},
        {"first level cut", cut(143)},
        {"second level missing", cut(144)},
        {"bad header size", patch(4, 100)},
        {"bad pixel format size", patch(76, 0)},
        {"zero width", patch(16, 0)},
        {"zero height", patch(12, 0)},
        {"width past the limit", patch(16, 16385)},
        {"huge height", patch(12, 0xFFFFFFFF)},
        {"height larger than the data", patch(12, 16384)},
        {"unknown FourCC", MakeDds(Dxt("ATI2", 4, 4, Bytes(16, 0)))},
        {"DXT block cut", dxt},
        {"twelve bits per pixel", patch(88, 12)},
        {"no layout flags", patch(80, 0)},
        {"palettised", patch(80, 0x20)},
        {"non-contiguous mask", MakeDds(masks)},
        {"overlapping masks", MakeDds(overlap)},
        {"masks wider than the texel", patch(88, 16)},
        {"volume texture", MakeDds(volume)},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.pixels.empty());
        // A failed decode leaves both the pixels and the mip chain empty.
        EXPECT_TRUE(image.mips.empty());
    }
}

TEST(ImageDds, TruncatedAndFlippedFilesNeverCrash) {
    DdsFile argb;
    argb.width = 3;
    argb.height = 2;
    argb.mipCount = 2;
    argb.pfFlags = kPfRgb | kPfAlphaPixels;
    argb.masks[3] = 0xFF000000;
    for (int i = 0; i < 7; ++i) Put32(argb.data, 0x80402010u * static_cast<std::uint32_t>(i));
    Bytes dxt;
    for (int i = 0; i < 2; ++i) {
        const Bytes b = AlphaBlock(static_cast<std::uint8_t>(i * 50), 90);
        dxt.insert(dxt.end(), b.begin(), b.end());
    }
    // A 5x4 texture needs two blocks across.
    const DdsFile five = Dxt("DXT5", 5, 4, dxt);
    const std::vector<Bytes> files = {MakeDds(argb), MakeDds(five), MakeDds(Dxt("DXT1", 4, 4, ColorBlock(1, 2)))};
    std::uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Bytes& file : files) {
        for (std::size_t n = 0; n < file.size(); ++n) {
            DecodedImage image;
            Bytes c(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            // Unlike BMP, every proper prefix of these files is expected to fail.
            EXPECT_FALSE(DecodeImage(c.data(), c.size(), &image, nullptr)) << n;
        }
        for (int round = 0; round < 1500; ++round) {
            Bytes bent = file;
            const int flips = 1 + static_cast<int>(next() % 3);
            for (int i = 0; i < flips; ++i) bent[next() % bent.size()] ^= static_cast<std::uint8_t>(1u << (next() % 8));
            DecodedImage image;
            if (DecodeImage(bent.data(), bent.size(), &image, nullptr)) {
                EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height);
                for (const auto& level : image.mips) {
                    EXPECT_EQ(level.pixels.size(), std::size_t{level.width} * level.height);
                }
            }
        }
    }
}

}  // namespace
