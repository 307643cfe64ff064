/*
 * Builds JPEG files in memory with libjpeg and checks how DecodeImage handles them. Colour,
 * grayscale and CMYK pictures decode to 32-bit ARGB texels near the source colours. Files with
 * damaged headers fail with a message and no pixels. Files that libjpeg only warns about still
 * load, and their damage string says what is wrong. WriteJpeg drives RunCompress, which holds the
 * setjmp target that OnWriteError jumps to, then copies out and frees libjpeg's output buffer. The
 * last test cuts and bit-flips real files and checks that any image accepted has exactly width
 * times height pixels.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/d3dx8/image.h"

namespace {

using d3dx8::DecodedImage;
using d3dx8::DecodeImage;
using d3dx8::ImageFormat;
using Bytes = std::vector<std::uint8_t>;

// Describes a picture to encode; samples must hold width * height * components bytes, because
// RunCompress takes one row of width * components samples per scanline.
struct JpegPicture {
    int width = 16;
    int height = 16;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    bool progressive = false;
    Bytes samples;  // interleaved, row after row
};

// base must stay the first member: cinfo->err points at base, and OnWriteError casts that pointer
// back to the whole struct to reach jump.
struct WriteErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's default error exit, so any libjpeg error comes back to the setjmp
// in RunCompress as a false return.
[[noreturn]] void OnWriteError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<WriteErrors*>(cinfo->err)->jump, 1); }

// Only trivially destructible locals here: libjpeg's errors jump back to this frame.
bool RunCompress(jpeg_compress_struct* cinfo, WriteErrors* errors, const JpegPicture& s, unsigned char** buffer,
                 unsigned long* size) {
    // setjmp returns 0 on the first pass and 1 when OnWriteError jumps back, so a libjpeg error at
    // any later step ends the call with false.
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = static_cast<JDIMENSION>(s.width);
    cinfo->image_height = static_cast<JDIMENSION>(s.height);
    cinfo->input_components = s.components;
    cinfo->in_color_space = s.space;
    // jpeg_set_defaults reads in_color_space and input_components, so both must be set before this
    // call.
    jpeg_set_defaults(cinfo);
    // Passing TRUE keeps quantisation table entries in the baseline range; quality 98 keeps the
    // colour error small enough for the tolerances used below.
    jpeg_set_quality(cinfo, 98, TRUE);
    for (int i = 0; i < cinfo->num_components; ++i) {  // full-size chroma keeps the 8x8 quadrants clean
        cinfo->comp_info[i].h_samp_factor = 1;
        cinfo->comp_info[i].v_samp_factor = 1;
    }
    // Replaces the default single-scan script with a progressive one, so it has to come after
    // jpeg_set_defaults.
    if (s.progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg takes a non-const row pointer, though it only reads the row. The offset is
        // next_scanline * width * components; for example, row 2 of a 16-wide RGB picture starts
        // at byte 96.
        JSAMPROW row = const_cast<JSAMPROW>(s.samples.data() +
                                            std::size_t{cinfo->next_scanline} * s.width * s.components);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    // Writes the end marker and completes the buffer and size that jpeg_mem_dest reports back.
    jpeg_finish_compress(cinfo);
    return true;
}

// Destroys the compress object whether or not RunCompress succeeded, then frees libjpeg's output
// buffer with std::free. On failure it returns an empty vector and records a test failure.
Bytes WriteJpeg(const JpegPicture& s) {
    jpeg_compress_struct cinfo{};
    WriteErrors errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    // Set after jpeg_std_error, because that call fills in the default handlers and this line
    // overrides one of them.
    errors.base.error_exit = OnWriteError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = RunCompress(&cinfo, &errors, s, &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    Bytes out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    EXPECT_TRUE(ok);
    return out;
}

// 16x16 in four 8x8 quadrants: red, green / blue, white.
JpegPicture Quadrants(bool progressive) {
    JpegPicture s;
    s.progressive = progressive;
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The quadrant index is (y / 8) * 2 + x / 8. For example, x = 12, y = 3 picks entry 1
            // (green), and x = 3, y = 12 picks entry 2 (blue).
            const std::uint8_t* c = colours[(y / 8) * 2 + x / 8];
            s.samples.insert(s.samples.end(), c, c + 3);
        }
    }
    return s;
}

// Compares each of the four 8-bit channels on its own. For example, 0xFFF50A00 is within 12 of
// 0xFFFF0000: red is off by 10 and green is off by 10.
void ExpectNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_NEAR(a, e, tolerance) << std::hex << "actual " << actual << " expected " << expected;
    }
}

TEST(ImageJpeg, BaselineAndProgressiveColourDecodeNearTheOriginal) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes file = WriteJpeg(Quadrants(progressive));
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
        EXPECT_EQ(image.fileType, d3dx8::ImageFileType::Jpeg);
        // The output carries no alpha, so the format is X8R8G8B8, and the expected values below
        // have FF in the top byte.
        EXPECT_EQ(image.format, ImageFormat::X8R8G8B8);
        EXPECT_FALSE(image.hasAlpha);
        ASSERT_EQ(image.width, 16u);
        ASSERT_EQ(image.height, 16u);
        // Quadrant centres, away from the chroma bleed at the edges.
        ExpectNear(image.pixels[3 * 16 + 3], 0xFFFF0000, 12);
        ExpectNear(image.pixels[3 * 16 + 12], 0xFF00FF00, 12);
        ExpectNear(image.pixels[12 * 16 + 3], 0xFF0000FF, 12);
        ExpectNear(image.pixels[12 * 16 + 12], 0xFFFFFFFF, 12);
    }
}

TEST(ImageJpeg, GrayscaleDecodesToGreyArgb) {
    JpegPicture s;
    s.width = 9;
    s.height = 5;
    s.components = 1;
    s.space = JCS_GRAYSCALE;
    // A 9x5 picture is not a multiple of the 8x8 block size, so the size check below confirms the
    // output holds exactly the 45 texels of the picture.
    s.samples.assign(45, 0x80);
    const Bytes file = WriteJpeg(s);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
    // One-channel input is reported as L8, yet each texel still comes out as ARGB with equal
    // colour channels and full alpha.
    EXPECT_EQ(image.format, ImageFormat::L8);
    ASSERT_EQ(image.pixels.size(), 45u);
    for (std::uint32_t p : image.pixels) ExpectNear(p, 0xFF808080, 2);
}

TEST(ImageJpeg, AdobeCmykIsReadAsInvertedInk) {
    JpegPicture s;
    s.width = 8;
    s.height = 8;
    s.components = 4;
    s.space = JCS_CMYK;
    for (int i = 0; i < 64; ++i) s.samples.insert(s.samples.end(), {255, 0, 255, 255});  // no cyan or yellow ink
    const Bytes file = WriteJpeg(s);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image, &error)) << error;
    // Texel 27 is (3,3). If each stored value is read as 255 minus ink, C = 255 and Y = 255 mean
    // no cyan or yellow, M = 0 means full magenta, and K = 255 means no black. That gives R = 255,
    // G = 0, B = 255, which is 0xFFFF00FF.
    ExpectNear(image.pixels[27], 0xFFFF00FF, 4);
}

// Looks for a baseline (C0) or progressive (C2) frame header, starting at byte 2 past the
// start-of-image marker. The bound i + 9 < size keeps the height and width bytes at i+5..i+8,
// which callers overwrite, inside the buffer. It returns 0 when nothing is found; 0 is never a
// real hit because the search starts at 2.
std::size_t FindFrameHeader(const Bytes& b) {
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) return i;
    }
    return 0;
}

struct Damaged {
    const char* name;
    Bytes file;
};

TEST(ImageJpeg, DamagedFilesFailWithAReason) {
    const Bytes good = WriteJpeg(Quadrants(false));
    const std::size_t sof = FindFrameHeader(good);
    ASSERT_GT(sof, 0u);
    auto size = [&](std::uint16_t w, std::uint16_t h) {
        Bytes b = good;
        // After the 2-byte marker, the 2-byte length and the 1-byte precision, height sits
        // big-endian at sof+5..6 and width at sof+7..8.
        b[sof + 5] = static_cast<std::uint8_t>(h >> 8);
        b[sof + 6] = static_cast<std::uint8_t>(h);
        b[sof + 7] = static_cast<std::uint8_t>(w >> 8);
        b[sof + 8] = static_cast<std::uint8_t>(w);
        return b;
    };
    // Keeps the first n bytes of good; n must not exceed good.size().
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    // Keeps the three signature bytes, so detection still routes the data to the JPEG decoder,
    // then ends in bytes that form no valid header.
    Bytes garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34};
    // A three-component frame header is 2 marker bytes plus a length of 17 (8 + 3 * 3), giving 19
    // bytes.
    Bytes noScan = cut(sof + 19);  // the frame header and nothing after it
    const std::vector<Damaged> cases = {
        {"signature only", cut(3)},
        {"garbage after the signature", garbage},
        {"cut in the headers", cut(sof / 2)},
        {"cut after the frame header", noScan},
        {"zero height", size(16, 0)},
        {"width past the limit", size(16385, 16)},
        {"huge size", size(65535, 65535)},
    };
    // Each damaged file must fail, give a non-empty reason and leave no pixels behind.
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.pixels.empty());
    }
}

// libjpeg only warns about these and decodes a whole picture, as image viewers show it.
TEST(ImageJpeg, FilesTheLibraryOnlyWarnsAboutLoadAsDecoded) {
    const Bytes good = WriteJpeg(Quadrants(false));
    DecodedImage reference;
    ASSERT_TRUE(DecodeImage(good.data(), good.size(), &reference, nullptr));
    // An undamaged file reports an empty damage string.
    EXPECT_EQ(reference.damage, "");
    // Dropping the last two bytes removes the end marker.
    Bytes strayBytes(good.begin(), good.end() - 2);  // junk between the scan and the end marker
    strayBytes.insert(strayBytes.end(), {0x12, 0x34, 0x56, 0xFF, 0xD9});
    struct Intact {
        const char* name;
        Bytes file;
        std::string damage;  // what the decoder says is wrong
    };
    const std::vector<Intact> intact = {
        {"end marker missing", Bytes(good.begin(), good.end() - 2),
         "cut short at byte " + std::to_string(good.size() - 2) + " (the file ends before its end marker)"},
        {"stray bytes before the end marker", strayBytes, ""},  // read as part of the scan
    };
    for (const Intact& c : intact) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), &image, &error)) << error;
        EXPECT_EQ(image.width, reference.width);
        EXPECT_EQ(image.height, reference.height);
        // Warnings do not change the decoded texels: they match the undamaged file exactly.
        EXPECT_EQ(image.pixels, reference.pixels);
        EXPECT_EQ(image.damage, c.damage);
    }
    // A scan cut short: the library fills the rest with grey and the picture keeps its size.
    const Bytes cut(good.begin(), good.end() - 40);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(cut.data(), cut.size(), &image, &error)) << error;
    // The picture keeps its full width * height texel count even though part of the scan is
    // missing.
    EXPECT_EQ(image.pixels.size(), std::size_t{reference.width} * reference.height);
    EXPECT_EQ(image.damage, "cut short at byte " + std::to_string(cut.size()) + " (the picture is loaded in part)");
}

TEST(ImageJpeg, LargeSizeWithLittleDataIsRefusedBeforeDecoding) {
    for (bool progressive : {false, true}) {
        Bytes b = WriteJpeg(Quadrants(progressive));
        const std::size_t sof = FindFrameHeader(b);
        ASSERT_GT(sof, 0u);
        b[sof + 5] = 0x08;  // 2048 rows of 16000, inside the limits
        b[sof + 6] = 0x00;
        b[sof + 7] = 0x3E;
        b[sof + 8] = 0x80;
        DecodedImage image;
        std::string error;
        // The few hundred bytes of scan data cannot cover 2048 * 16000 texels, so the decoder must
        // refuse with a "too short" message instead of decoding. This is checked for both baseline
        // and progressive files.
        EXPECT_FALSE(DecodeImage(b.data(), b.size(), &image, &error));
        EXPECT_NE(error.find("too short"), std::string::npos) << error;
    }
}

TEST(ImageJpeg, TruncatedAndFlippedFilesNeverCrash) {
    const std::vector<Bytes> files = {WriteJpeg(Quadrants(false)), WriteJpeg(Quadrants(true))};
    std::uint32_t seed = 99;
    // A linear congruential generator with a fixed seed, so every run makes the same flips. It
    // returns the upper 24 bits because the low bits of such a generator repeat with short
    // periods.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Bytes& file : files) {
        // Cut in the headers a file fails; cut in the scan it loads whole, grey where data is missing.
        std::size_t scan = 0;
        while (scan + 1 < file.size() && !(file[scan] == 0xFF && file[scan + 1] == 0xDA)) ++scan;
        // Tries every seventh prefix length, starting from the empty prefix.
        for (std::size_t n = 0; n < file.size(); n += 7) {
            DecodedImage image;
            Bytes c(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            // A prefix that ends at or before the start-of-scan marker has no scan data and must
            // fail.
            if (n <= scan) {
                EXPECT_FALSE(DecodeImage(c.data(), c.size(), &image, nullptr)) << n;
            } else if (DecodeImage(c.data(), c.size(), &image, nullptr)) {
                EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height) << n;
                EXPECT_GT(image.pixels.size(), 0u) << n;
            }
        }
        for (int round = 0; round < 400; ++round) {
            Bytes bent = file;
            const int flips = 1 + static_cast<int>(next() % 3);
            for (int i = 0; i < flips; ++i) {
                // Flips start at byte 3, so the signature survives and the data keeps reaching the
                // JPEG decoder; bent.size() - 3 positions can be hit.
                bent[3 + next() % (bent.size() - 3)] ^= static_cast<std::uint8_t>(1u << (next() % 8));
            }
            DecodedImage image;
            if (DecodeImage(bent.data(), bent.size(), &image, nullptr)) {
                EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height);
            }
        }
    }
}

}  // namespace
