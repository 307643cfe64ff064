/*
 * Checks the mip helpers. FullMipCount and NextMipSize give chain lengths and level sizes, and
 * DownsampleLevel halves a level of 32-bit texels with Box, Linear or Point filtering.
 * BuildMipChain builds the levels below the source, with its count clamped to the full chain. Edge
 * cases cover odd sizes, sides of one texel and empty input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3dx8/image.h"

namespace {

using d3dx8::MipFilter;
using Pixels = std::vector<std::uint32_t>;

TEST(ImageMip, FullChainRunsDownToOneByOne) {
    struct Case {
        std::uint32_t w, h, levels;
    };
    // The count includes the top level and halves each side until both reach 1. For example, 640
    // gives 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, which is 10 levels. 5x3 gives 5, 2, 1, and
    // 16384 (2^14) gives 15.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{256, 256, 9}, Case{640, 480, 10}, Case{5, 3, 3},
                          Case{1, 1024, 11}, Case{16384, 1, 15}}) {
        EXPECT_EQ(d3dx8::FullMipCount(c.w, c.h), c.levels) << c.w << "x" << c.h;
    }
    // NextMipSize halves, rounding down, but never goes below 1.
    EXPECT_EQ(d3dx8::NextMipSize(5), 2u);
    EXPECT_EQ(d3dx8::NextMipSize(2), 1u);
    EXPECT_EQ(d3dx8::NextMipSize(1), 1u);
}

TEST(ImageMip, BoxAveragesEachChannelRounded) {
    const Pixels src = {0xFF000000, 0xFFFFFFFF, 0x00000000, 0x80808080};
    d3dx8::ImageLevel level = d3dx8::DownsampleLevel(src.data(), 2, 2, MipFilter::Box);
    ASSERT_EQ(level.width, 1u);
    ASSERT_EQ(level.height, 1u);
    // The results 160 (0xA0) and 96 (0x60) show that each channel is rounded to the nearest value,
    // with halves going up.
    EXPECT_EQ(level.pixels, (Pixels{0xA0606060}));  // alpha (255+255+0+128)/4 = 159.5, colour 383/4 = 95.75
}

TEST(ImageMip, BoxOnOddSizesCountsEverySourceTexel) {
    const Pixels three = {0xFF000000, 0xFF1E0000, 0xFF3C0000};
    // A width of 3 becomes 1, averaging all three texels: (0 + 30 + 60) / 3 = 30, which is 0x1E.
    EXPECT_EQ(d3dx8::DownsampleLevel(three.data(), 3, 1, MipFilter::Box).pixels, (Pixels{0xFF1E0000}));
    const Pixels five = {0xFF0A0000, 0xFF140000, 0xFF1E0000, 0xFF280000, 0xFF320000};
    d3dx8::ImageLevel level = d3dx8::DownsampleLevel(five.data(), 5, 1, MipFilter::Box);
    EXPECT_EQ(level.width, 2u);
    // The last output texel takes three source columns, so no source texel is dropped.
    EXPECT_EQ(level.pixels, (Pixels{0xFF0F0000, 0xFF280000}));  // (10+20)/2 and (30+40+50)/3
    // A column halves while the other side stays 1.
    const Pixels column = {0xFF000002, 0xFF000004, 0xFF000006, 0xFF000008};
    level = d3dx8::DownsampleLevel(column.data(), 1, 4, MipFilter::Box);
    EXPECT_EQ(level.width, 1u);
    EXPECT_EQ(level.height, 2u);
    // The results are (2 + 4) / 2 = 3 and (6 + 8) / 2 = 7.
    EXPECT_EQ(level.pixels, (Pixels{0xFF000003, 0xFF000007}));
}

TEST(ImageMip, LinearMatchesBoxOnEvenSizesAndSamplesCentresOtherwise) {
    Pixels src(16);
    for (std::uint32_t i = 0; i < 16; ++i) src[i] = 0xFF000000u | (i * 16) << 8 | i;
    // On even sizes, each output sample centre lies exactly between two source texels, so linear
    // weighting gives the same result as box averaging.
    EXPECT_EQ(d3dx8::DownsampleLevel(src.data(), 4, 4, MipFilter::Linear).pixels,
              d3dx8::DownsampleLevel(src.data(), 4, 4, MipFilter::Box).pixels);
    const Pixels three = {0xFF000000, 0xFF1E0000, 0xFF3C0000};
    EXPECT_EQ(d3dx8::DownsampleLevel(three.data(), 3, 1, MipFilter::Linear).pixels, (Pixels{0xFF1E0000}));
    const Pixels five = {0xFF0A0000, 0xFF140000, 0xFF1E0000, 0xFF280000, 0xFF320000};
    // Centres at 0.75 and 3.25: 10 + 0.75 * 10 = 17.5 and 40 + 0.25 * 10 = 42.5, rounded up.
    EXPECT_EQ(d3dx8::DownsampleLevel(five.data(), 5, 1, MipFilter::Linear).pixels, (Pixels{0xFF120000, 0xFF2B0000}));
}

TEST(ImageMip, PointTakesTheTopLeftTexel) {
    const Pixels src = {1, 2, 3, 4, 5, 6, 7, 8};
    // A 4x2 level becomes 2x1, taking the texels at (0,0) and (2,0), which hold the values 1 and
    // 3.
    EXPECT_EQ(d3dx8::DownsampleLevel(src.data(), 4, 2, MipFilter::Point).pixels, (Pixels{1, 3}));
}

TEST(ImageMip, ChainHasTheRequestedLevelsClampedToTheFullChain) {
    Pixels src(5 * 3, 0xFF808080);
    // A count of 0 asks for the full chain. The source level is not included, so 5x3, whose full
    // chain has 3 levels, yields 2x1 and 1x1.
    std::vector<d3dx8::ImageLevel> chain = d3dx8::BuildMipChain(src.data(), 5, 3, 0, MipFilter::Box);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].width, 2u);
    EXPECT_EQ(chain[0].height, 1u);
    EXPECT_EQ(chain[1].width, 1u);
    EXPECT_EQ(chain[1].height, 1u);
    EXPECT_EQ(chain[1].pixels, (Pixels{0xFF808080}));
    // One level is just the source, so nothing is built; 2 gives one level, and 99 is clamped to
    // 2.
    EXPECT_EQ(d3dx8::BuildMipChain(src.data(), 5, 3, 1, MipFilter::Box).size(), 0u);
    EXPECT_EQ(d3dx8::BuildMipChain(src.data(), 5, 3, 2, MipFilter::Linear).size(), 1u);
    EXPECT_EQ(d3dx8::BuildMipChain(src.data(), 5, 3, 99, MipFilter::Box).size(), 2u);

    Pixels tall(8, 0xFF000000);
    // A 1x8 source gives 1x4, 1x2 and 1x1; the width stays 1 throughout.
    chain = d3dx8::BuildMipChain(tall.data(), 1, 8, 0, MipFilter::Linear);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[2].width, 1u);
    EXPECT_EQ(chain[2].height, 1u);
}

TEST(ImageMip, EmptyInputMakesNoLevels) {
    // A null source or a zero side yields an empty level, and BuildMipChain then returns no
    // levels.
    EXPECT_TRUE(d3dx8::DownsampleLevel(nullptr, 4, 4, MipFilter::Box).pixels.empty());
    const Pixels one = {5};
    EXPECT_TRUE(d3dx8::DownsampleLevel(one.data(), 0, 1, MipFilter::Box).pixels.empty());
    EXPECT_TRUE(d3dx8::BuildMipChain(one.data(), 0, 0, 0, MipFilter::Box).empty());
}

}  // namespace
