// Texel layouts to and from 0xAARRGGBB, and the colour key.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/d3dx8/image.h"

namespace d3dx8 {
namespace {

// 8 bits to n bits, rounded, so that widening and narrowing again gives the same n-bit value.
std::uint32_t Narrow(std::uint32_t v, int bits) {
    // top is the largest n-bit value, so the result runs 0..top and the +127 rounds to the nearest
    // step. For example, with 5 bits, 255 gives (255*31+127)/255 = 31 and 128 gives 4095/255 = 16.
    const std::uint32_t top = (1u << bits) - 1;
    return (v * top + 127) / 255;
}

// n bits to 8 by repeating the top bits: all ones stays all ones.
std::uint32_t Widen(std::uint32_t v, int bits) {
    // Moves the n bits to the top of the byte, then ORs in copies shifted down by 5, 10… or 4, 8…
    // bits until the low bits are filled. For example, with 5 bits, 31 becomes 0xF8 | 0x07 = 0xFF,
    // and with 4 bits, 0xA becomes 0xAA. The final mask keeps the result to one byte.
    std::uint32_t r = v << (8 - bits);
    for (int have = bits; have < 8; have *= 2) r |= r >> have;
    return r & 0xFF;
}

std::uint32_t Luminance(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // The weights add up to 256, so grey stays grey and 255,255,255 gives (65280+128)>>8 = 255.
    return (77 * r + 150 * g + 29 * b + 128) >> 8;
}

// Only formats with a texel size can be converted texel by texel, so DXT and unlisted formats are
// refused.
bool Writable(ImageFormat format) { return BytesPerTexel(format) != 0; }

}  // namespace

std::size_t BytesPerTexel(ImageFormat format) {
    // A result of 0 marks a format that cannot be converted texel by texel: every DXT format and
    // anything not listed.
    switch (format) {
        case ImageFormat::A8R8G8B8:
        case ImageFormat::X8R8G8B8: return 4;
        case ImageFormat::R8G8B8: return 3;
        case ImageFormat::R5G6B5:
        case ImageFormat::X1R5G5B5:
        case ImageFormat::A1R5G5B5:
        case ImageFormat::A4R4G4B4:
        case ImageFormat::X4R4G4B4:
        case ImageFormat::A8L8: return 2;
        case ImageFormat::A8:
        case ImageFormat::L8: return 1;
        default: return 0;
    }
}

bool IsCompressedFormat(ImageFormat format) {
    return format == ImageFormat::DXT1 || format == ImageFormat::DXT2 || format == ImageFormat::DXT3 ||
           format == ImageFormat::DXT4 || format == ImageFormat::DXT5;
}

bool FormatHasAlpha(ImageFormat format) {
    // Every DXT format counts as having alpha, DXT1 included, since its three-colour blocks can
    // mark texels transparent.
    switch (format) {
        case ImageFormat::A8R8G8B8:
        case ImageFormat::A1R5G5B5:
        case ImageFormat::A4R4G4B4:
        case ImageFormat::A8:
        case ImageFormat::A8L8:
        case ImageFormat::DXT1:
        case ImageFormat::DXT2:
        case ImageFormat::DXT3:
        case ImageFormat::DXT4:
        case ImageFormat::DXT5: return true;
        default: return false;
    }
}

// Unused (X) bits are written as ones, so an opaque texel has the same bits in the X and A layouts.
std::uint32_t PackArgb(std::uint32_t c, ImageFormat format) {
    // The packed texel sits in the low bits of the result. A1R5G5B5 keeps alpha only as a
    // threshold: 0x80 and above sets bit 15, 0x7F and below clears it. Formats not listed give 0.
    const std::uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (format) {
        case ImageFormat::A8R8G8B8: return c;
        case ImageFormat::X8R8G8B8: return c | 0xFF000000u;
        case ImageFormat::R8G8B8: return c & 0x00FFFFFFu;
        case ImageFormat::R5G6B5: return Narrow(r, 5) << 11 | Narrow(g, 6) << 5 | Narrow(b, 5);
        case ImageFormat::X1R5G5B5: return 0x8000u | Narrow(r, 5) << 10 | Narrow(g, 5) << 5 | Narrow(b, 5);
        case ImageFormat::A1R5G5B5:
            return (a >= 128 ? 0x8000u : 0u) | Narrow(r, 5) << 10 | Narrow(g, 5) << 5 | Narrow(b, 5);
        case ImageFormat::A4R4G4B4: return Narrow(a, 4) << 12 | Narrow(r, 4) << 8 | Narrow(g, 4) << 4 | Narrow(b, 4);
        case ImageFormat::X4R4G4B4: return 0xF000u | Narrow(r, 4) << 8 | Narrow(g, 4) << 4 | Narrow(b, 4);
        case ImageFormat::A8: return a;
        case ImageFormat::L8: return Luminance(r, g, b);
        case ImageFormat::A8L8: return a << 8 | Luminance(r, g, b);
        default: return 0;
    }
}

// The inverse of PackArgb. The X layouts and R8G8B8 always come back with alpha 0xFF, whatever
// their stored spare bits hold. A8 comes back as black carrying the alpha, and L8 copies the value
// into all three colour bytes (0x40 gives 0xFF404040).
std::uint32_t UnpackArgb(std::uint32_t t, ImageFormat format) {
    auto rgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r << 16 | g << 8 | b; };
    switch (format) {
        case ImageFormat::A8R8G8B8: return t;
        case ImageFormat::X8R8G8B8: return t | 0xFF000000u;
        case ImageFormat::R8G8B8: return (t & 0x00FFFFFFu) | 0xFF000000u;
        case ImageFormat::R5G6B5:
            return 0xFF000000u | rgb(Widen((t >> 11) & 0x1F, 5), Widen((t >> 5) & 0x3F, 6), Widen(t & 0x1F, 5));
        case ImageFormat::X1R5G5B5:
        case ImageFormat::A1R5G5B5: {
            // The ternary binds last, so an X1 format, or a set top bit, gives alpha 0xFF.
            const std::uint32_t a = format == ImageFormat::X1R5G5B5 || (t & 0x8000) ? 0xFF000000u : 0u;
            return a | rgb(Widen((t >> 10) & 0x1F, 5), Widen((t >> 5) & 0x1F, 5), Widen(t & 0x1F, 5));
        }
        case ImageFormat::A4R4G4B4:
        case ImageFormat::X4R4G4B4: {
            const std::uint32_t a = format == ImageFormat::X4R4G4B4 ? 0xFFu : Widen((t >> 12) & 0xF, 4);
            return a << 24 | rgb(Widen((t >> 8) & 0xF, 4), Widen((t >> 4) & 0xF, 4), Widen(t & 0xF, 4));
        }
        case ImageFormat::A8: return (t & 0xFF) << 24;
        case ImageFormat::L8: return 0xFF000000u | 0x010101u * (t & 0xFF);
        case ImageFormat::A8L8: return ((t >> 8) & 0xFF) << 24 | 0x010101u * (t & 0xFF);
        default: return 0;
    }
}

bool ConvertFromArgb(const std::uint32_t* argb, std::size_t count, ImageFormat format, void* dst) {
    // A count of 0 is accepted even with null pointers. For any other count, dst must hold count *
    // BytesPerTexel(format) bytes.
    if (!Writable(format) || (count && (!argb || !dst))) return false;
    auto* out = static_cast<std::uint8_t*>(dst);
    // The 32-bit layouts are the ARGB texels' own bytes.
    if (format == ImageFormat::A8R8G8B8) {
        std::memcpy(out, argb, count * 4);
        return true;
    }
    if (format == ImageFormat::X8R8G8B8) {
        for (std::size_t i = 0; i < count; ++i) {
            // The alpha byte is forced to 0xFF, so the stored X byte always reads as opaque.
            const std::uint32_t t = argb[i] | 0xFF000000u;
            std::memcpy(out + 4 * i, &t, 4);
        }
        return true;
    }
    const std::size_t bytes = BytesPerTexel(format);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t t = PackArgb(argb[i], format);
        // Writes the low bytes of the packed value, lowest byte first, so R8G8B8 stores B, G, R
        // and drops the alpha byte.
        for (std::size_t k = 0; k < bytes; ++k) out[i * bytes + k] = static_cast<std::uint8_t>(t >> (8 * k));
    }
    return true;
}

bool ConvertToArgb(const void* src, std::size_t count, ImageFormat format, std::uint32_t* argb) {
    if (!Writable(format) || (count && (!argb || !src))) return false;
    const std::size_t bytes = BytesPerTexel(format);
    const auto* in = static_cast<const std::uint8_t*>(src);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t t = 0;
        // Reassembles the texel lowest byte first, matching the order ConvertFromArgb writes.
        for (std::size_t k = 0; k < bytes; ++k) t |= std::uint32_t{in[i * bytes + k]} << (8 * k);
        argb[i] = UnpackArgb(t, format);
    }
    return true;
}

void ApplyColorKey(std::uint32_t* argb, std::size_t count, std::uint32_t key) {
    // Only whole 32-bit matches, alpha included, are replaced with 0. A zero key or a null array
    // returns without touching anything.
    if (key == 0 || !argb) return;
    for (std::size_t i = 0; i < count; ++i) argb[i] = argb[i] == key ? 0u : argb[i];  // branch-free, so it vectorises
}

#if defined(__x86_64__)
// On x86-64 this builds an AVX2 copy and a default copy of each marked function, and the processor
// picks one when the program loads.
#define VARNELD_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VARNELD_WIDE_CLONES
#endif

// Out of line, so that it vectorises even when called from a frame that holds a setjmp. The row
// loops below also come in wider vectors where the processor has them: at 16 bytes a step they
// fall behind memory.
VARNELD_WIDE_CLONES void FinishArgbRow(const ArgbRows& rows, std::uint8_t* row, std::size_t count) {
    // The key is compared before opaque is ORed in, so a keyed texel ends up holding exactly
    // opaque. If both key and opaque are 0 the row is left as it is.
    const std::uint32_t key = rows.key, opaque = rows.opaque;
    if (key == 0 && opaque == 0) return;
    for (std::size_t x = 0; x < count; ++x) {  // branch-free
        std::uint32_t t;
        std::memcpy(&t, row + 4 * x, 4);
        t = (t == key ? 0u : t) | opaque;
        std::memcpy(row + 4 * x, &t, 4);
    }
}

// set is ORed in before the key comparison, so the key must match the texel with those bits
// already set. src and row must not overlap, as __restrict promises.
VARNELD_WIDE_CLONES void CopyArgbRow(const ArgbRows& rows, const std::uint8_t* __restrict src,
                                     std::uint8_t* __restrict row, std::size_t count, std::uint32_t set) {
    const std::uint32_t key = rows.key, opaque = rows.opaque;
    // When nothing would change a texel, the row is copied byte for byte.
    if (key == 0 && (opaque | set) == 0) {
        std::memcpy(row, src, count * 4);
        return;
    }
    for (std::size_t x = 0; x < count; ++x) {  // branch-free
        std::uint32_t t;
        std::memcpy(&t, src + 4 * x, 4);
        t |= set;
        t = (t == key ? 0u : t) | opaque;
        std::memcpy(row + 4 * x, &t, 4);
    }
}

void ApplyColorKey(DecodedImage* image, std::uint32_t key) {
    // Keys the base level and every mip level. The stored DXT blocks are not touched, so for a
    // compressed image they keep the keyed colours.
    if (!image || key == 0) return;
    ApplyColorKey(image->pixels.data(), image->pixels.size(), key);
    for (ImageLevel& level : image->mips) ApplyColorKey(level.pixels.data(), level.pixels.size(), key);
}

}  // namespace d3dx8
