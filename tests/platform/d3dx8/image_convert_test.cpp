/*
 * Checks the helpers that convert between 32-bit ARGB and each stored texel layout, including the
 * refusal of palette and block-compressed layouts, along with colour keying on ARGB buffers and on
 * every mip level of a DecodedImage. Each layout is checked in both directions, and the three
 * 16-bit alpha layouts round-trip every possible value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3dx8/image.h"

namespace {

using d3dx8::ImageFormat;
using Bytes = std::vector<std::uint8_t>;

// Each case stores 0x80FF8040. For R5G6B5 that is 31 << 11 | 32 << 5 | 8 = 0xFC08, which is stored
// as 08 FC.
struct LayoutCase {
    ImageFormat format;
    Bytes bytes;  // 0x80FF8040 as stored
};

TEST(ImageConvert, ArgbIsWrittenInEachLayoutsBytes) {
    const std::vector<LayoutCase> cases = {
        {ImageFormat::A8R8G8B8, {0x40, 0x80, 0xFF, 0x80}},
        {ImageFormat::X8R8G8B8, {0x40, 0x80, 0xFF, 0xFF}},
        {ImageFormat::R8G8B8, {0x40, 0x80, 0xFF}},
        {ImageFormat::R5G6B5, {0x08, 0xFC}},
        {ImageFormat::X1R5G5B5, {0x08, 0xFE}},
        {ImageFormat::A1R5G5B5, {0x08, 0xFE}},
        {ImageFormat::A4R4G4B4, {0x84, 0x8F}},
        {ImageFormat::X4R4G4B4, {0x84, 0xFF}},
        {ImageFormat::A8, {0x80}},
        {ImageFormat::L8, {0x9F}},
        {ImageFormat::A8L8, {0x9F, 0x80}},
    };
    // Two texels, to show that the second is written right after the first with no gap.
    const std::uint32_t argb[2] = {0x80FF8040, 0x80FF8040};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(d3dx8::ImageFormatName(c.format));
        ASSERT_EQ(d3dx8::BytesPerTexel(c.format), c.bytes.size());
        // Prefilled with 0xCD, so a byte left unwritten would show up as a mismatch.
        Bytes out(2 * c.bytes.size(), 0xCD);
        ASSERT_TRUE(d3dx8::ConvertFromArgb(argb, 2, c.format, out.data()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.bytes.size())), c.bytes);
        EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(c.bytes.size()), out.end()), c.bytes);
    }
}

TEST(ImageConvert, LayoutsReadBackAsArgb) {
    struct Case {
        ImageFormat format;
        Bytes bytes;
        std::uint32_t argb;
    };
    // X layouts read back as opaque; A1R5G5B5 maps the top bit to alpha 0 or 0xFF; L8 copies
    // luminance into all three channels.
    const std::vector<Case> cases = {
        {ImageFormat::A8R8G8B8, {0x40, 0x80, 0xFF, 0x12}, 0x12FF8040},
        {ImageFormat::X8R8G8B8, {0x40, 0x80, 0xFF, 0x00}, 0xFFFF8040},
        {ImageFormat::R8G8B8, {0x40, 0x80, 0xFF}, 0xFFFF8040},
        {ImageFormat::R5G6B5, {0x21, 0x08}, 0xFF080408},
        {ImageFormat::X1R5G5B5, {0x1F, 0x00}, 0xFF0000FF},
        {ImageFormat::A1R5G5B5, {0x1F, 0x00}, 0x000000FF},
        {ImageFormat::A1R5G5B5, {0x00, 0xFC}, 0xFFFF0000},
        {ImageFormat::A4R4G4B4, {0x21, 0x84}, 0x88442211},
        {ImageFormat::X4R4G4B4, {0x21, 0x04}, 0xFF442211},
        {ImageFormat::A8, {0x80}, 0x80000000},
        {ImageFormat::L8, {0x9F}, 0xFF9F9F9F},
        {ImageFormat::A8L8, {0x9F, 0x40}, 0x409F9F9F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(d3dx8::ImageFormatName(c.format));
        std::uint32_t argb = 0;
        ASSERT_TRUE(d3dx8::ConvertToArgb(c.bytes.data(), 1, c.format, &argb));
        EXPECT_EQ(argb, c.argb);
    }
}

TEST(ImageConvert, SixteenBitTexelsSurviveARoundTrip) {
    for (ImageFormat f : {ImageFormat::R5G6B5, ImageFormat::A1R5G5B5, ImageFormat::A4R4G4B4}) {
        SCOPED_TRACE(d3dx8::ImageFormatName(f));
        // All 65536 values, so unpacking loses no bit in these layouts.
        for (std::uint32_t t = 0; t < 0x10000; ++t) {
            ASSERT_EQ(d3dx8::PackArgb(d3dx8::UnpackArgb(t, f), f), t) << t;
        }
    }
    // Packing sets the unused top bit of X1R5G5B5, as 08 FE in the layout test shows, so only
    // values with that bit set can round-trip.
    for (std::uint32_t t = 0x8000; t < 0x10000; ++t) {
        ASSERT_EQ(d3dx8::PackArgb(d3dx8::UnpackArgb(t, ImageFormat::X1R5G5B5), ImageFormat::X1R5G5B5), t);
    }
}

TEST(ImageConvert, LayoutsWithoutAByteFormAreRefused) {
    const std::uint32_t argb = 0xFFFFFFFF;
    std::uint8_t out[4] = {1, 2, 3, 4};
    for (ImageFormat f : {ImageFormat::Unknown, ImageFormat::P8, ImageFormat::DXT1, ImageFormat::DXT5}) {
        EXPECT_FALSE(d3dx8::ConvertFromArgb(&argb, 1, f, out));
        std::uint32_t back = 7;
        EXPECT_FALSE(d3dx8::ConvertToArgb(out, 1, f, &back));
        // A refused conversion leaves the output untouched.
        EXPECT_EQ(back, 7u);
    }
    EXPECT_EQ(out[0], 1);
    EXPECT_TRUE(d3dx8::IsCompressedFormat(ImageFormat::DXT3));
    EXPECT_FALSE(d3dx8::IsCompressedFormat(ImageFormat::A8));
    EXPECT_TRUE(d3dx8::FormatHasAlpha(ImageFormat::A1R5G5B5));
    EXPECT_FALSE(d3dx8::FormatHasAlpha(ImageFormat::X1R5G5B5));
}

TEST(ImageConvert, ColourKeyMakesOnlyExactMatchesTransparentBlack) {
    // Only exact matches are keyed, alpha included: 0x7F000000 and 0xFF000001 stay as they are.
    std::vector<std::uint32_t> texels = {0xFF000000, 0xFF000001, 0x7F000000, 0x00000000, 0xFF000000, 0xFFFFFFFF};
    d3dx8::ApplyColorKey(texels.data(), texels.size(), 0xFF000000);
    EXPECT_EQ(texels, (std::vector<std::uint32_t>{0, 0xFF000001, 0x7F000000, 0, 0, 0xFFFFFFFF}));
}

TEST(ImageConvert, ColourKeyZeroKeysNothing) {
    std::vector<std::uint32_t> texels = {0xFF000000, 0x00000000, 0x00FFFFFF};
    const auto before = texels;
    // A key of zero turns keying off, so even texels equal to it stay unchanged.
    d3dx8::ApplyColorKey(texels.data(), texels.size(), 0);
    EXPECT_EQ(texels, before);
}

TEST(ImageConvert, ColourKeyComparesTexelsOnceWidenedToArgb) {
    // 565 black widens to opaque black and is keyed; the darkest blue widens to 0xFF000008 and is not.
    const Bytes stored = {0x00, 0x00, 0x01, 0x00};
    std::uint32_t argb[2];
    ASSERT_TRUE(d3dx8::ConvertToArgb(stored.data(), 2, ImageFormat::R5G6B5, argb));
    d3dx8::ApplyColorKey(argb, 2, 0xFF000000);
    EXPECT_EQ(argb[0], 0u);
    EXPECT_EQ(argb[1], 0xFF000008u);
}

// The overload that takes an image keys the top level and every entry in mips.
TEST(ImageConvert, ColourKeyReachesEveryMipLevel) {
    d3dx8::DecodedImage image;
    image.width = 2;
    image.height = 1;
    image.pixels = {0xFF000000, 0xFF102030};
    image.mips.push_back({1, 1, {0xFF000000}, {}});
    d3dx8::ApplyColorKey(&image, 0xFF000000);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0, 0xFF102030}));
    EXPECT_EQ(image.mips[0].pixels, (std::vector<std::uint32_t>{0}));
}

}  // namespace
