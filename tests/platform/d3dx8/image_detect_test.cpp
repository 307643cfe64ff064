/*
 * Checks that DetectImageFileType picks a file type from a buffer's leading bytes, that
 * DecodeImage refuses empty or unrecognised data and leaves a reason in error, and that
 * ImageFormatName gives formats printable names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/image.h"

namespace {

using d3dx8::DetectImageFileType;
using d3dx8::ImageFileType;

TEST(ImageDetect, FilesAreToldApartByTheirFirstBytes) {
    const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const std::uint8_t jpeg[3] = {0xFF, 0xD8, 0xFF};
    EXPECT_EQ(DetectImageFileType(png, 8), ImageFileType::Png);
    // One byte short of the full signature does not match, so a length below the signature size
    // yields Unknown.
    EXPECT_EQ(DetectImageFileType(png, 7), ImageFileType::Unknown);
    EXPECT_EQ(DetectImageFileType("DDS ", 4), ImageFileType::Dds);
    EXPECT_EQ(DetectImageFileType(jpeg, 3), ImageFileType::Jpeg);
    EXPECT_EQ(DetectImageFileType("BM", 2), ImageFileType::Bmp);
    // The match is case-sensitive: lower-case letters do not count as a BMP.
    EXPECT_EQ(DetectImageFileType("bm", 2), ImageFileType::Unknown);
    EXPECT_EQ(DetectImageFileType("GIF89a", 6), ImageFileType::Unknown);
    EXPECT_EQ(DetectImageFileType(nullptr, 8), ImageFileType::Unknown);
}

TEST(ImageDetect, NoDataOrAnUnknownTypeFailsWithAReason) {
    d3dx8::DecodedImage image;
    std::string error;
    EXPECT_FALSE(d3dx8::DecodeImage(nullptr, 0, &image, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    const std::string gif = "GIF89a\x01\x00\x01\x00";
    EXPECT_FALSE(d3dx8::DecodeImage(gif.data(), gif.size(), &image, &error));
    EXPECT_NE(error.find("not a BMP"), std::string::npos);
    // Null image and error pointers are accepted; the call still returns false.
    EXPECT_FALSE(d3dx8::DecodeImage(gif.data(), gif.size(), nullptr, nullptr));
    // A failed decode leaves the image with no levels.
    EXPECT_EQ(image.LevelCount(), 0u);
}

TEST(ImageDetect, EveryFormatHasAName) {
    EXPECT_STREQ(d3dx8::ImageFormatName(d3dx8::ImageFormat::A1R5G5B5), "A1R5G5B5");
    EXPECT_STREQ(d3dx8::ImageFormatName(d3dx8::ImageFormat::DXT5), "DXT5");
    EXPECT_STREQ(d3dx8::ImageFormatName(d3dx8::ImageFormat::Unknown), "UNKNOWN");
}

}  // namespace
