// Each written format read back by a small reader of its own: BMP, DDS, JPEG and WAVE headers,
// the ".dec" layout and the LZSS container.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "tests/tools/data_files.h"
#include "tools/datagen.h"

using namespace data_test;

namespace {

bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

struct Bmp {
    uint32_t width = 0, height = 0, bits = 0, offset = 0;
    std::vector<uint8_t> bytes;
    // Colour of pixel (x, y), top row first.
    std::array<uint8_t, 3> At(uint32_t x, uint32_t y) const {
        const uint32_t stride = (width * bits / 8 + 3) & ~3u;
        const size_t row = offset + size_t(height - 1 - y) * stride;
        if (bits == 24) return {bytes[row + x * 3 + 2], bytes[row + x * 3 + 1], bytes[row + x * 3]};
        const size_t entry = 54 + size_t(bytes[row + x]) * 4;
        return {bytes[entry + 2], bytes[entry + 1], bytes[entry]};
    }
};

Bmp ReadBmp(const std::string& name) {
    Bmp b;
    b.bytes = ReadBytes(name);
    if (b.bytes.size() < 54 || b.bytes[0] != 'B' || b.bytes[1] != 'M') return b;
    b.offset = U32(b.bytes, 10);
    b.width = U32(b.bytes, 18);
    b.height = U32(b.bytes, 22);
    b.bits = U16(b.bytes, 28);
    return b;
}

// The game's LZSS reader: 16-byte header with the length at 12, a ring of 4096 spaces, output
// from 4080, flag bits from the lowest up.
std::vector<uint8_t> LzssDecode(const std::vector<uint8_t>& file) {
    if (file.size() < 16) return {};
    const uint32_t length = U32(file, 12);
    std::vector<uint8_t> out;
    uint8_t ring[4096];
    std::memset(ring, ' ', sizeof ring);
    int r = 4080;
    size_t at = 16;
    unsigned flags = 0;
    auto emit = [&](uint8_t c) {
        if (out.size() < length) out.push_back(c);
        ring[r] = c;
        r = (r + 1) & 4095;
    };
    for (;;) {
        flags >>= 1;
        if (!(flags & 256)) {
            if (at >= file.size()) break;
            flags = file[at++] | 0xFF00;
        }
        if (flags & 1) {
            if (at >= file.size()) break;
            emit(file[at++]);
        } else {
            if (at + 1 >= file.size()) break;
            const int lo = file[at++], hi = file[at++];
            const int position = lo | ((hi & 0xF0) << 4), count = (hi & 15) + 3;
            for (int k = 0; k < count; ++k) emit(ring[(position + k) & 4095]);
        }
    }
    out.resize(length, 0);
    return out;
}

}  // namespace

TEST(Formats, PicturesAreBmpsOfPowerOfTwoSizeInTheDepthTheirLoaderTakes) {
    struct Case {
        const char* name;
        uint32_t bits;
    };
    const Case cases[] = {{"image\\title3.bmp", 8},   {"image\\system.bmp", 8},     {"image\\stage00.bmp", 24},
                          {"image\\stage01.bmp", 24}, {"image\\stage02.bmp", 24},   {"image\\effect2.bmp", 24},
                          {"image\\Lake.bmp", 24},    {"image\\spec.bmp", 24},      {"image\\metal.bmp", 24},
                          {"image\\soft.bmp", 24},    {"image\\tlparticle.bmp", 24}, {"image\\sky.bmp", 24},
                          {"image\\load.bmp", 24}};
    for (const Case& c : cases) {
        const Bmp b = ReadBmp(c.name);
        ASSERT_EQ(b.bits, c.bits) << c.name;
        EXPECT_TRUE(PowerOfTwo(b.width) && PowerOfTwo(b.height)) << c.name;
        const uint32_t stride = (b.width * b.bits / 8 + 3) & ~3u;
        EXPECT_EQ(b.bytes.size(), b.offset + size_t(stride) * b.height) << c.name;
    }
    // The pictures drawn from fixed rectangles are large enough for them.
    EXPECT_GE(ReadBmp("image\\title3.bmp").height, 400u);
    EXPECT_GE(ReadBmp("image\\system.bmp").width, 384u);
    EXPECT_GE(ReadBmp("image\\effect2.bmp").height, 640u);
    EXPECT_GE(ReadBmp("image\\stage00.bmp").width, 320u);
}

TEST(Formats, TitleKeepsPureBlackOnlyWhereItMustVanish) {
    const Bmp b = ReadBmp("image\\title3.bmp");
    // The title art (0,0)-(640,300) is opaque everywhere; below the strip rows it is mostly keyed.
    for (uint32_t y = 0; y < 298; y += 3)
        for (uint32_t x = 0; x < 640; x += 3) ASSERT_NE(b.At(x, y), (std::array<uint8_t, 3>{0, 0, 0})) << x << "," << y;
    EXPECT_EQ(b.At(630, 340), (std::array<uint8_t, 3>{0, 0, 0}));
    // The pulsing strip is cut from row 298: its first rows are keyed away with the black round
    // the words, so no line of the art above runs across the screen over them.
    for (uint32_t y = 298; y < 300; ++y)
        for (uint32_t x = 0; x < 640; ++x) ASSERT_EQ(b.At(x, y), (std::array<uint8_t, 3>{0, 0, 0})) << x << "," << y;
}

// The mean colour of a rectangle of a picture.
std::array<double, 3> Mean(const Bmp& b, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    std::array<double, 3> sum{};
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum[size_t(c)] += b.At(x, y)[size_t(c)];
    for (double& v : sum) v /= double((x1 - x0) * (y1 - y0));
    return sum;
}

// Every stage is played under the one daytime sky dome: each stage's picture shows that sky, not
// a dusk or a night of its own.
TEST(Formats, StagePicturesShowTheSkyTheStagesArePlayedUnder) {
    const Bmp dome = ReadBmp("x\\skydome.bmp");
    ASSERT_EQ(dome.bits, 24u);
    // The dome's picture runs from the zenith at the top to the horizon half way down.
    const std::array<double, 3> high = Mean(dome, 0, 8, dome.width, dome.height / 8);
    for (const char* name : {"image\\stage00.bmp", "image\\stage01.bmp", "image\\stage02.bmp"}) {
        const Bmp b = ReadBmp(name);
        ASSERT_EQ(b.bits, 24u) << name;
        // Beside the stage's name, above the sun and the hills.
        const std::array<double, 3> sky = Mean(b, 180, 8, 312, 40);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(sky[size_t(c)], high[size_t(c)], 40.0) << name << " channel " << c;
        EXPECT_GT(sky[2], sky[0] + 60.0) << name << ": a blue sky";
    }
}

// The fogged ground beyond the walls meets the dome a little above its horizon: there the dome's
// picture is the cells' fog colour, and it goes into the sky's gradient above with no step
// larger than the gradient's own higher up.
TEST(Formats, SkyDomeIsTheFogColourAtItsHorizonAndBlendsIntoTheSkyAbove) {
    const Bmp dome = ReadBmp("x\\skydome.bmp");
    ASSERT_EQ(dome.height, 256u);
    // Row y lies at the height 1 - 2y/256 over the dome's radius.
    auto height = [&](uint32_t y) { return 1.0 - 2.0 * double(y) / double(dome.height); };
    double aboveStep = 0.0, bandStep = 0.0;
    for (uint32_t y = 0; y + 1 < dome.height; ++y) {
        if (std::fabs(height(y)) <= 0.035) {
            for (uint32_t x = 0; x < dome.width; ++x)
                ASSERT_EQ(dome.At(x, y), (std::array<uint8_t, 3>{200, 200, 200})) << x << "," << y;
        }
        const std::array<double, 3> a = Mean(dome, 0, y, dome.width, y + 1), b = Mean(dome, 0, y + 1, dome.width, y + 2);
        const double step = std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
        if (height(y) > 0.25) aboveStep = std::max(aboveStep, step);
        if (height(y) <= 0.25 && height(y) > 0.0) bandStep = std::max(bandStep, step);
    }
    EXPECT_GT(aboveStep, 0.0);
    EXPECT_LE(bandStep, aboveStep);
}

TEST(Formats, MeshTexturesHaveNoPureBlackTheMeshLoaderWouldKeyAway) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(GamePath("x"))) {
        if (entry.path().extension() != ".bmp") continue;
        const std::string name = std::filesystem::relative(entry.path(), VARNELD_GAME_DIR).string();
        const Bmp b = ReadBmp(name);
        ASSERT_EQ(b.bits, 24u) << name;
        EXPECT_TRUE(PowerOfTwo(b.width) && PowerOfTwo(b.height)) << name;
        for (uint32_t y = 0; y < b.height; ++y)
            for (uint32_t x = 0; x < b.width; ++x)
                ASSERT_NE(b.At(x, y), (std::array<uint8_t, 3>{0, 0, 0})) << name << " at " << x << "," << y;
    }
}

TEST(Formats, DdsFilesAreOneUncompressedArgbLevel) {
    for (const char* name : {"image\\p_01.dds", "image\\color.dds", "image\\star.dds"}) {
        const std::vector<uint8_t> d = ReadBytes(name);
        ASSERT_GE(d.size(), 128u) << name;
        EXPECT_EQ(U32(d, 0), 0x20534444u);
        EXPECT_EQ(U32(d, 4), 124u);
        const uint32_t height = U32(d, 12), width = U32(d, 16);
        EXPECT_TRUE(PowerOfTwo(width) && PowerOfTwo(height)) << name;
        EXPECT_EQ(U32(d, 76), 32u);       // pixel format size
        EXPECT_EQ(U32(d, 80) & 0x41, 0x41u);  // RGB with alpha
        EXPECT_EQ(U32(d, 88), 32u);
        EXPECT_EQ(U32(d, 92), 0x00FF0000u);
        EXPECT_EQ(U32(d, 104), 0xFF000000u);
        EXPECT_EQ(d.size(), 128 + size_t(width) * height * 4) << name;
    }
    // The shadow blob is shaped by its alpha: dense in the middle, clear at the corners.
    const std::vector<uint8_t> blob = ReadBytes("image\\color.dds");
    const uint32_t w = U32(blob, 16);
    EXPECT_GT(blob[128 + (size_t(w / 2) * w + w / 2) * 4 + 3], 100);
    EXPECT_EQ(blob[128 + 3], 0);
}

TEST(Formats, EnvironmentMapIsABaselineJpeg) {
    const std::vector<uint8_t> j = ReadBytes("image\\earthenvmap.jpg");
    ASSERT_GT(j.size(), 4u);
    EXPECT_EQ(j[0], 0xFF);
    EXPECT_EQ(j[1], 0xD8);
    EXPECT_EQ(j[j.size() - 2], 0xFF);
    EXPECT_EQ(j[j.size() - 1], 0xD9);
}

TEST(Formats, SoundsAreShortMono16BitWaves) {
    for (int n = 0; n < 16; ++n) {
        const std::string name = "wav\\SE" + std::to_string(n / 10) + std::to_string(n % 10) + ".wav";
        const std::vector<uint8_t> w = ReadBytes(name);
        ASSERT_GE(w.size(), 44u) << name;
        EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(U16(w, 20), 1);  // PCM
        EXPECT_EQ(U16(w, 22), 1);  // mono
        EXPECT_EQ(U16(w, 34), 16);
        EXPECT_EQ(U32(w, 4), w.size() - 8);
        EXPECT_EQ(U32(w, 40), w.size() - 44);
        const double seconds = double(U32(w, 40)) / 2 / U32(w, 24);
        EXPECT_GT(seconds, 0.05) << name;
        EXPECT_LT(seconds, 1.5) << name;
    }
}

TEST(Formats, DecFilesHoldTheirCountsAndIndicesWithinTheirVertices) {
    for (const auto& entry : std::filesystem::directory_iterator(GamePath("x/stage"))) {
        if (entry.path().extension() != ".dec") continue;
        const std::string name = std::filesystem::relative(entry.path(), VARNELD_GAME_DIR).string();
        const std::vector<uint8_t> d = ReadBytes(name);
        ASSERT_GE(d.size(), 24u);
        const uint32_t t = U32(d, 0), v = U32(d, 4);
        ASSERT_GT(t, 0u) << name;
        ASSERT_EQ(d.size(), 24 + 32 * size_t(v) + 10 * size_t(t)) << name;
        for (size_t i = 0; i < 3 * size_t(t); ++i) ASSERT_LT(U16(d, 24 + 32 * size_t(v) + 2 * i), v) << name;
        for (size_t i = 0; i < t; ++i) EXPECT_EQ(U32(d, 24 + 32 * size_t(v) + 6 * size_t(t) + 4 * i), 0u);
    }
}

TEST(Formats, LzssContainerRoundTripsAndCarriesItsHeader) {
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> inputs = {{}, {'a'}, std::vector<uint8_t>(5000, ' '),
                                                std::vector<uint8_t>(300, 'x')};
    std::vector<uint8_t> text;
    for (int i = 0; i < 20000; ++i) text.push_back(uint8_t("the sword of varneld "[i % 21] + (random() % 50 == 0)));
    inputs.push_back(text);
    std::vector<uint8_t> noise(9000);
    for (uint8_t& b : noise) b = uint8_t(random());
    inputs.push_back(noise);
    for (const std::vector<uint8_t>& input : inputs) {
        const std::vector<uint8_t> packed = datagen::LzssCompress(input);
        ASSERT_GE(packed.size(), 16u);
        EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 12),
                  (std::vector<uint8_t>{0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41, 0, 0, 0}));
        EXPECT_EQ(U32(packed, 12), input.size());
        EXPECT_EQ(LzssDecode(packed), input);
    }
    EXPECT_EQ(datagen::LzssCompress({}).size(), 16u);
    // Spaces match the ring's initial fill: 18 of them come out as one reference.
    const std::vector<uint8_t> spaces = datagen::LzssCompress(std::vector<uint8_t>(16, ' '));
    EXPECT_LT(spaces.size(), 16u + 4u);
}

TEST(Formats, FontSheetExpandsToA128By256Dds) {
    const std::vector<uint8_t> sheet = LzssDecode(ReadBytes("image\\Font.dds_enc"));
    ASSERT_GE(sheet.size(), 128u);
    EXPECT_EQ(U32(sheet, 0), 0x20534444u);
    EXPECT_EQ(U32(sheet, 16), 128u);
    EXPECT_EQ(U32(sheet, 12), 256u);
    // 'A' (65) has ink in its cell at (8, 64)-(16, 80); the space cell has none.
    auto alpha = [&](int x, int y) { return sheet[128 + (size_t(y) * 128 + size_t(x)) * 4 + 3]; };
    int ink = 0, space = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            ink += alpha(8 + x, 64 + y) > 128;
            space += alpha(x, 32 + y) > 0;
        }
    EXPECT_GT(ink, 10);
    EXPECT_EQ(space, 0);
}

TEST(Formats, GlyphFileHoldsBothSectionsAt22Pixels) {
    const std::vector<uint8_t> bin = ReadBytes("bin\\Font22.Bin");
    const size_t half = 2 * 22, full = 3 * 22, sectionTwo = 256 * half;
    ASSERT_GT(bin.size(), sectionTwo + full * 6910);
    auto inked = [&](size_t offset, size_t bytes) {
        int n = 0;
        for (size_t i = 0; i < bytes; ++i) n += __builtin_popcount(bin[offset + i]);
        return n;
    };
    EXPECT_GT(inked(size_t('A' - 32) * half, half), 10);   // half-width 'A'
    EXPECT_EQ(inked(0, half), 0);                           // the space
    EXPECT_GT(inked(size_t(0xB1 - 64) * half, half), 5);   // half-width katakana A
    // Full-width glyphs by the glyph-number rule: 0x82A0 (hiragana A) and 0x8C95 (a kanji).
    EXPECT_EQ(datagen::GlyphNumber(0x8140), 0);
    EXPECT_EQ(datagen::GlyphNumber(0x889F), 555);
    EXPECT_EQ(datagen::GlyphNumber(0x8940), 649);
    EXPECT_EQ(datagen::GlyphNumber(0x989F), 3520);
    EXPECT_EQ(datagen::GlyphNumber(0xEAA4), 6909);
    EXPECT_GT(inked(sectionTwo + size_t(datagen::GlyphNumber(0x82A0)) * full, full), 20);
    EXPECT_GT(inked(sectionTwo + size_t(datagen::GlyphNumber(0x8C95)) * full, full), 20);
}
