// The decoders behind DecodeImage, one per file type, and the bounded byte reads they share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3dx8/image.h"

namespace d3dx8 {

// Decoders write 0xAARRGGBB texels as the bytes B, G, R, A.
static_assert(std::endian::native == std::endian::little);

// Each decoder fills *out on success; on failure it sets *error and the caller clears *out.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* error, const DirectTarget* target);
bool DecodeDds(const std::uint8_t* data, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* error, const DirectTarget* target);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, const ImageLimits& limits, DecodedImage* out,
                std::string* error, const DirectTarget* target);
bool DecodePng(const std::uint8_t* data, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* error);

// Little-endian reads at an offset the caller has bounds-checked.
// The rows to write level 0 into, or none: asks target, if any, about the header in out.
inline ArgbRows AskTarget(const DirectTarget* target, DecodedImage* out) {
    ArgbRows rows;
    if (target && *target) rows = (*target)(*out);
    out->direct = rows.bits != nullptr;
    return rows;
}

inline std::uint16_t ReadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// True when width x height (plus what earlier levels already hold) stays inside the limits.
inline bool ImageSizeAllowed(std::uint64_t width, std::uint64_t height, std::uint64_t pixelsSoFar = 0) {
    return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
           pixelsSoFar + width * height <= kMaxImagePixels;
}

inline bool SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The reason for a file that ends at byte size, before part of it that runs to byte needed.
inline std::string CutShort(std::size_t size, std::uint64_t needed, const char* part) {
    return "cut short at byte " + std::to_string(size) + " (" + part + " runs to byte " + std::to_string(needed) +
           ")";
}

// True when the picture is no larger than the caller takes; otherwise sets *error. Checked before
// the decoder's own bounds, so a whole picture too large for a texture is told as such.
inline bool WithinLimits(std::uint64_t width, std::uint64_t height, const ImageLimits& limits, const char* type,
                         std::string* error) {
    if (width <= limits.maxWidth && height <= limits.maxHeight) return true;
    return SetError(error, "a " + std::string(type) + " of " + std::to_string(width) + "x" + std::to_string(height) +
                               ", larger than a texture may be made from (" + std::to_string(limits.maxWidth) +
                               "x" + std::to_string(limits.maxHeight) + " at most)");
}

// A channel held under a contiguous bit mask, widened to 8 bits.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // False for a mask whose bits are not contiguous.
    bool Set(std::uint32_t m);
    std::uint32_t Extract(std::uint32_t value) const;
};

}  // namespace d3dx8
