/*
 * Sends an image held in memory to the BMP, DDS, JPEG or PNG decoder according to its first bytes.
 * Also holds two small helpers the decoders share: format names for messages, and MaskChannel,
 * which turns a bit-field mask into a shift and width and widens an extracted field to 8 bits.
 * DecodeImage resets *out first and again after any failed decode, so callers get either a full
 * result or an empty one.
 */
#include "platform/d3dx8/image.h"

#include <bit>
#include <cstring>

#include "platform/d3dx8/image_decoders.h"

namespace d3dx8 {

ImageFileType DetectImageFileType(const void* data, std::size_t size) {
    // Null data reads as Unknown instead of being dereferenced.
    if (!data) return ImageFileType::Unknown;
    const auto* p = static_cast<const std::uint8_t*>(data);
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Each test first checks that the buffer is long enough for its signature, so short buffers
    // are compared safely.
    if (size >= 8 && std::memcmp(p, kPng, 8) == 0) return ImageFileType::Png;
    if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0) return ImageFileType::Dds;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return ImageFileType::Jpeg;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') return ImageFileType::Bmp;
    return ImageFileType::Unknown;
}

bool DecodeImage(const void* data, std::size_t size, DecodedImage* out, std::string* error,
                 const ImageLimits& limits, const DirectTarget* target) {
    // Without an output image nothing can be cleared, so this check runs before the reset below.
    if (!out) return SetError(error, "no output image");
    *out = DecodedImage{};
    if (size == 0) return SetError(error, "empty");
    if (!data) return SetError(error, "no image data");
    const auto* p = static_cast<const std::uint8_t*>(data);
    bool ok = false;
    switch (DetectImageFileType(data, size)) {
        case ImageFileType::Bmp: ok = DecodeBmp(p, size, limits, out, error, target); break;
        case ImageFileType::Dds: ok = DecodeDds(p, size, limits, out, error, target); break;
        case ImageFileType::Jpeg: ok = DecodeJpeg(p, size, limits, out, error, target); break;
        // PNG is never given the target, so a PNG always decodes into pixels.
        case ImageFileType::Png: ok = DecodePng(p, size, limits, out, error); break;
        case ImageFileType::Unknown: return SetError(error, "not a BMP, DDS, JPEG or PNG image");
    }
    // Clears whatever a failed decoder left behind, keeping the promise that *out is empty after a
    // failure.
    if (!ok) *out = DecodedImage{};
    return ok;
}

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Unknown: return "UNKNOWN";
        case ImageFormat::R8G8B8: return "R8G8B8";
        case ImageFormat::A8R8G8B8: return "A8R8G8B8";
        case ImageFormat::X8R8G8B8: return "X8R8G8B8";
        case ImageFormat::R5G6B5: return "R5G6B5";
        case ImageFormat::X1R5G5B5: return "X1R5G5B5";
        case ImageFormat::A1R5G5B5: return "A1R5G5B5";
        case ImageFormat::A4R4G4B4: return "A4R4G4B4";
        case ImageFormat::X4R4G4B4: return "X4R4G4B4";
        case ImageFormat::A8: return "A8";
        case ImageFormat::L8: return "L8";
        case ImageFormat::A8L8: return "A8L8";
        case ImageFormat::P8: return "P8";
        case ImageFormat::DXT1: return "DXT1";
        case ImageFormat::DXT2: return "DXT2";
        case ImageFormat::DXT3: return "DXT3";
        case ImageFormat::DXT4: return "DXT4";
        case ImageFormat::DXT5: return "DXT5";
    }
    // Reached only for a value outside the listed enumerators.
    return "UNKNOWN";
}

// Records where the field starts and how wide it is, and reports whether its bits are one unbroken
// run. Example: 0x07E0 gives shift 5, bits 6, and 0x07E0 >> 5 = 63 = 2^6 - 1, so it returns true;
// 0x0500 returns false. A zero mask is accepted as an absent channel.
bool MaskChannel::Set(std::uint32_t m) {
    mask = m;
    shift = 0;
    bits = 0;
    if (m == 0) return true;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
    const std::uint64_t run = (std::uint64_t{1} << bits) - 1;
    return (std::uint64_t{m} >> shift) == run;
}

std::uint32_t MaskChannel::Extract(std::uint32_t value) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (value & mask) >> shift;
    // Fields of 8 bits or more keep only their top 8 bits.
    if (bits >= 8) return v >> (bits - 8);
    // Repeat the bits downwards so that all-ones widens to 0xFF.
    std::uint32_t r = v << (8 - bits);
    // Example: a 5-bit 31 becomes 248, then 248 | 248 >> 5 = 255. A 1-bit 1 goes 0x80, 0xC0, 0xF0,
    // 0xFF.
    for (int have = bits; have < 8; have *= 2) r |= r >> have;
    return r & 0xFF;
}

}  // namespace d3dx8
