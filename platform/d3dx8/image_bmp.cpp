// Windows and OS/2 bitmaps: 1, 4 and 8 bits through a palette (plain, RLE4, RLE8), 16 and 32 bits
// with default or explicit bit fields, 24 bits; bottom-up or top-down rows.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/d3dx8/image_decoders.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only on x86 targets, where the SSSE3 path below is compiled in; whether it runs is
// decided at startup by kShuffle.
#define VARNELD_BGR_SHUFFLE 1
#endif

namespace d3dx8 {
namespace {

// Values of the info header's compression field, as Windows headers use them.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// The file header holds the pixel data offset at byte 10. The info header starts right after it,
// and its first four bytes give the info header's size.
constexpr std::size_t kFileHeaderSize = 14;

struct BmpInfo {
    std::uint32_t headerSize = 0;
    // Stored as signed 64-bit, so negating a height of INT32_MIN in ReadInfo cannot overflow.
    std::int64_t width = 0;
    std::int64_t height = 0;  // always positive here; topDown says the row order
    bool topDown = false;
    std::uint32_t planes = 1;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t dataOffset = 0;
    bool core = false;  // OS/2 1.x header: 3-byte palette entries
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

std::string Str(std::uint64_t v) { return std::to_string(v); }

// The sizes of the Windows info header versions. ReadInfo reads any other size it accepts as an
// OS/2 2.x header.
bool IsWindowsHeaderSize(std::uint32_t s) { return s == 40 || s == 52 || s == 56 || s == 108 || s == 124; }

// Reads both headers and fails on a file shorter than the declared info header. On success, width
// and height are positive and pass ImageSizeAllowed. Example: a height field of -100 gives height
// 100 with topDown set.
bool ReadInfo(const std::uint8_t* p, std::size_t size, BmpInfo* info, std::string* error) {
    if (size < kFileHeaderSize + 4) return SetError(error, CutShort(size, kFileHeaderSize + 4, "the BMP header"));
    info->dataOffset = ReadLe32(p + 10);
    const std::uint32_t hs = ReadLe32(p + 14);
    info->headerSize = hs;
    if (hs != 12 && !(hs >= 16 && hs <= 64) && hs != 108 && hs != 124) {
        return SetError(error, "unsupported BMP header size " + Str(hs));
    }
    if (size < kFileHeaderSize + hs) return SetError(error, CutShort(size, kFileHeaderSize + hs, "the BMP info header"));
    const std::uint8_t* h = p + kFileHeaderSize;
    // The 12-byte OS/2 1.x header stores width and height as unsigned 16-bit values, so such a
    // bitmap is never top-down.
    if (hs == 12) {
        info->core = true;
        info->width = ReadLe16(h + 4);
        info->height = ReadLe16(h + 6);
        info->planes = ReadLe16(h + 8);
        info->bitCount = ReadLe16(h + 10);
    } else {
        info->width = static_cast<std::int32_t>(ReadLe32(h + 4));
        info->height = static_cast<std::int32_t>(ReadLe32(h + 8));
        info->planes = ReadLe16(h + 12);
        info->bitCount = ReadLe16(h + 14);
        // Shorter OS/2 2.x headers lack these later fields, so compression and colorsUsed keep
        // their defaults (no compression, a full palette).
        if (hs >= 20) info->compression = ReadLe32(h + 16);
        if (hs >= 36) info->colorsUsed = ReadLe32(h + 32);
        // OS/2 2.x gives 3 and 4 other meanings (Huffman 1D, RLE24); neither is read here.
        if (!IsWindowsHeaderSize(hs) && info->compression > kBiRle4) {
            return SetError(error, "unsupported OS/2 BMP compression " + Str(info->compression));
        }
    }
    // The format allows one plane only. Other fields decoders ignore (the sizes, the resolution,
    // the important colours) stay ignored here.
    if (info->planes != 1) return SetError(error, "BMP with " + Str(info->planes) + " planes (must be 1)");
    if (info->height < 0) {
        info->topDown = true;
        info->height = -info->height;
    }
    if (info->width <= 0 || info->height <= 0) return SetError(error, "BMP has no pixels");
    if (!ImageSizeAllowed(static_cast<std::uint64_t>(info->width), static_cast<std::uint64_t>(info->height))) {
        return SetError(error, "BMP too large (" + Str(static_cast<std::uint64_t>(info->width)) + "x" +
                                   Str(static_cast<std::uint64_t>(info->height)) + ")");
    }
    return true;
}

// Accepts only the bit depths each compression can describe. Embedded JPEG or PNG and unknown
// codes fail with their own messages.
bool CheckLayout(const BmpInfo& info, std::string* error) {
    const std::uint32_t bpp = info.bitCount;
    if (info.topDown && (info.compression == kBiRle8 || info.compression == kBiRle4)) {
        return SetError(error, "RLE BMP stored top-down (the format allows bottom-up only)");
    }
    switch (info.compression) {
        case kBiRgb:
            if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) break;
            return true;
        case kBiRle8:
            if (bpp != 8) break;
            return true;
        case kBiRle4:
            if (bpp != 4) break;
            return true;
        case kBiBitfields:
        case kBiAlphaBitfields:
            if (bpp != 16 && bpp != 32) break;
            return true;
        case kBiJpeg: return SetError(error, "BMP with embedded JPEG is not supported");
        case kBiPng: return SetError(error, "BMP with embedded PNG is not supported");
        default: return SetError(error, "unsupported BMP compression " + Str(info.compression));
    }
    return SetError(error, "unsupported BMP layout: " + Str(bpp) + " bits with compression " + Str(info.compression));
}

// Reads the bit fields (or the defaults) of a 16- or 32-bit bitmap; returns the palette's start.
bool ReadMasks(const std::uint8_t* p, std::size_t size, BmpInfo* info, std::size_t* paletteStart,
               std::string* error) {
    std::size_t afterHeader = kFileHeaderSize + info->headerSize;
    *paletteStart = afterHeader;
    if (info->bitCount != 16 && info->bitCount != 32) return true;
    // Without bit fields, 16 bits means five bits per colour channel and 32 bits means eight, with
    // no alpha in either case.
    if (info->compression == kBiRgb) {
        if (info->bitCount == 16) {
            info->masks[0] = 0x7C00;
            info->masks[1] = 0x03E0;
            info->masks[2] = 0x001F;
        } else {
            info->masks[0] = 0x00FF0000;
            info->masks[1] = 0x0000FF00;
            info->masks[2] = 0x000000FF;
        }
        return true;
    }
    const bool withAlpha = info->compression == kBiAlphaBitfields;
    const std::size_t count = withAlpha ? 4 : 3;
    std::size_t at = afterHeader;
    // From the 52-byte header on, the masks sit inside the info header, so the palette still
    // starts right after the header. After a 40-byte header the masks follow it and push the
    // palette back by 12 or 16 bytes.
    if (info->headerSize >= 52) {
        at = kFileHeaderSize + 40;  // the masks are part of a V2 and later header
    } else {
        *paletteStart = afterHeader + count * 4;
    }
    if (at + count * 4 > size) return SetError(error, CutShort(size, at + count * 4, "the BMP bit fields"));
    for (std::size_t i = 0; i < count; ++i) info->masks[i] = ReadLe32(p + at + 4 * i);
    // A header of 56 bytes or more also carries an alpha mask after the colour masks.
    if (!withAlpha && info->headerSize >= 56) info->masks[3] = ReadLe32(p + kFileHeaderSize + 52);

    // Each mask must be one unbroken run of bits, share no bit with another mask and fit the texel
    // width; zero masks pass as absent channels. Example: a 16-bit red mask of 0xF800 is accepted,
    // while 0x1F000 exceeds 0xFFFF and fails.
    std::uint32_t seen = 0;
    const std::uint64_t limit = info->bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (std::uint32_t m : info->masks) {
        MaskChannel c;
        if (!c.Set(m) || (m & seen) != 0 || m > limit) return SetError(error, "bad BMP bit fields");
        seen |= m;
    }
    return true;
}

// Names a known layout only when a 16-bit mask set matches it exactly. Any other mask set,
// including every 32-bit one, is reported as A8R8G8B8 or X8R8G8B8, depending on whether there is
// an alpha mask. Example: 16 bits with 0x7C00, 0x03E0, 0x001F and alpha 0x8000 is A1R5G5B5.
ImageFormat FormatOfMasks(const BmpInfo& info) {
    const std::uint32_t r = info.masks[0], g = info.masks[1], b = info.masks[2], a = info.masks[3];
    if (info.bitCount == 16) {
        if (r == 0xF800 && g == 0x07E0 && b == 0x001F && a == 0) return ImageFormat::R5G6B5;
        if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) {
            if (a == 0) return ImageFormat::X1R5G5B5;
            if (a == 0x8000) return ImageFormat::A1R5G5B5;
        }
        if (r == 0x0F00 && g == 0x00F0 && b == 0x000F) {
            if (a == 0) return ImageFormat::X4R4G4B4;
            if (a == 0xF000) return ImageFormat::A4R4G4B4;
        }
    }
    return a != 0 ? ImageFormat::A8R8G8B8 : ImageFormat::X8R8G8B8;
}

struct Palette {
    std::array<std::uint32_t, 256> colors{};
    std::uint32_t count = 0;
};

// Only called for 8 bits or fewer, so most is at most 256 and fits in colors. A colorsUsed of 0
// means all 2^bits entries, so the count is always at least 1.
bool ReadPalette(const std::uint8_t* p, std::size_t size, const BmpInfo& info, std::size_t start, Palette* pal,
                 std::string* error) {
    const std::uint32_t most = 1u << info.bitCount;
    std::uint32_t n = info.colorsUsed != 0 ? info.colorsUsed : most;
    if (n > most) n = most;  // entries past 2^bits could never be used
    const std::size_t entry = info.core ? 3 : 4;
    // Written as a subtraction, so a large start or count cannot wrap around the bounds check.
    if (start > size || n * entry > size - start)
        return SetError(error, CutShort(size, std::uint64_t{start} + n * entry, "the BMP palette"));
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = p + start + i * entry;
        // Entries are stored blue, green, red, plus a spare fourth byte in 4-byte entries; each
        // colour is made opaque.
        pal->colors[i] = 0xFF000000u | (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
    }
    pal->count = n;
    return true;
}

std::string BadIndex(std::uint32_t index, std::uint32_t count) {
    return "BMP palette index " + Str(index) + " out of range (" + Str(count) + " colours)";
}

// count 24-bit blue-green-red texels to opaque ARGB, four at a time from three 32-bit words, each
// equal to key (0: none) made transparent black and then given the opaque bits.
#if VARNELD_BGR_SHUFFLE
// One byte shuffle spreads four texels at a time; returns how many it did. Each step reads 16
// bytes from 3x, which stays inside the row's 3 x count while x + 6 <= count.
__attribute__((target("ssse3"))) std::size_t BgrToArgbShuffled(const std::uint8_t* src, std::uint8_t* dst,
                                                                std::size_t count, std::uint32_t key,
                                                                std::uint32_t opaque) {
    // The shuffle puts each texel's three bytes in the low bytes of a 32-bit lane and zeroes the
    // fourth (-1); the OR with alpha then sets that byte to 0xFF.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i keyed = _mm_set1_epi32(static_cast<int>(key)), set = _mm_set1_epi32(static_cast<int>(opaque));
    std::size_t x = 0;
    for (; x + 6 <= count; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
        const __m128i t = _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha);
        // Lanes equal to the key compare to all ones and are cleared by andnot, then the opaque
        // bits are ORed in, just as finish does in BgrToArgb. Alpha is already 0xFF at this point,
        // so only a key whose alpha is 0xFF can match, and a key of 0 never does.
        const __m128i out = _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi32(t, keyed), t), set);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), out);
    }
    return x;
}

// Evaluated once during static initialisation. __builtin_cpu_init fills in the CPU data that
// __builtin_cpu_supports reads, which may not yet be set up at that point.
const bool kShuffle = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif

// Converts one row: first with the SSSE3 path when the CPU has it, then four texels per 12 bytes,
// then the remaining texels one at a time.
void BgrToArgb(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, std::size_t count, std::uint32_t key,
               std::uint32_t opaque) {
    auto finish = [key, opaque](std::uint32_t t) { return (t == key ? 0u : t) | opaque; };
    std::size_t x = 0;
#if VARNELD_BGR_SHUFFLE
    if (kShuffle) {
        x = BgrToArgbShuffled(src, dst, count, key, opaque);
        src += 3 * x;
        dst += 4 * x;
    }
#endif
    // On a little-endian host the three words hold B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3. Each
    // texel is spliced from its bytes, and the top byte is set to 0xFF over whatever neighbouring
    // byte landed there.
    for (; x + 4 <= count; x += 4, src += 12, dst += 16) {
        std::uint32_t w[3];
        std::memcpy(w, src, 12);
        const std::uint32_t t[4] = {
            finish(w[0] | 0xFF000000u),
            finish((w[0] >> 24) | (w[1] << 8) | 0xFF000000u),
            finish((w[1] >> 16) | (w[2] << 16) | 0xFF000000u),
            finish((w[2] >> 8) | 0xFF000000u),
        };
        std::memcpy(dst, t, 16);
    }
    for (; x < count; ++x, src += 3, dst += 4) {
        const std::uint32_t c =
            finish(0xFF000000u | (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[1]} << 8) | src[0]);
        std::memcpy(dst, &c, 4);
    }
}

// Into rows when they have bits, otherwise into out->pixels.
bool DecodeUncompressed(const std::uint8_t* p, std::size_t size, const BmpInfo& info, const Palette& pal,
                        const ArgbRows& rows, DecodedImage* out, std::string* error) {
    // Rows are padded to a multiple of four bytes. Example: 3 texels at 24 bits give rowBytes 9
    // and stride 12, so 2 rows need 12 + 9 = 21 bytes after dataOffset.
    const std::uint64_t width = static_cast<std::uint64_t>(info.width);
    const std::uint64_t height = static_cast<std::uint64_t>(info.height);
    const std::uint64_t rowBytes = (width * info.bitCount + 7) / 8;
    const std::uint64_t stride = (width * info.bitCount + 31) / 32 * 4;
    // The last row's padding may be missing; its pixels may not.
    const std::uint64_t need = (height - 1) * stride + rowBytes;
    if (info.dataOffset >= size || need > size - info.dataOffset)
        return SetError(error, CutShort(size, info.dataOffset + need, "the BMP pixel data"));

    MaskChannel ch[4];
    // The masks are either the defaults or were checked in ReadMasks, so Set's result is not
    // needed here. For paletted depths all masks are 0.
    for (int i = 0; i < 4; ++i) ch[i].Set(info.masks[i]);
    const bool alpha = info.masks[3] != 0;

    if (!rows.bits) out->pixels.resize(width * height);
    for (std::uint64_t row = 0; row < height; ++row) {
        const std::uint8_t* src = p + info.dataOffset + row * stride;
        // A bottom-up file stores the picture's last row first.
        const std::uint64_t y = info.topDown ? row : height - 1 - row;
        auto* dst = rows.bits ? rows.bits + y * rows.pitch
                              : reinterpret_cast<std::uint8_t*>(out->pixels.data() + y * width);
        if (info.bitCount == 24) {  // the common case, kept free of the per-texel choice below
            // For direct rows the key is applied during the conversion. When writing into pixels,
            // a key of 0 changes nothing, because every converted texel is opaque.
            BgrToArgb(src, dst, width, rows.bits ? rows.key : 0u, rows.bits ? rows.opaque : 0u);
            continue;
        }
        for (std::uint64_t x = 0; x < width; ++x) {
            std::uint32_t c;
            if (info.bitCount <= 8) {
                // Packed indices fill each byte from its high bits. Example: at 4 bits, x = 3 is
                // bit 12, so the index is in byte 1 with shift 0, the low nibble.
                const std::uint64_t bit = x * info.bitCount;
                const std::uint32_t shift = 8 - info.bitCount - static_cast<std::uint32_t>(bit % 8);
                const std::uint32_t index = (src[bit / 8] >> shift) & ((1u << info.bitCount) - 1);
                // A palette may hold fewer entries than the bit depth can address; an index past
                // its end fails the decode.
                if (index >= pal.count) return SetError(error, BadIndex(index, pal.count));
                c = pal.colors[index];
            } else if (info.bitCount == 24) {
                const std::uint8_t* s = src + x * 3;
                c = 0xFF000000u | (std::uint32_t{s[2]} << 16) | (std::uint32_t{s[1]} << 8) | s[0];
            } else {
                const std::uint32_t v = info.bitCount == 16 ? ReadLe16(src + x * 2) : ReadLe32(src + x * 4);
                // Without an alpha mask the texel is opaque; Extract widens each channel to 8
                // bits.
                const std::uint32_t a = alpha ? ch[3].Extract(v) : 0xFF;
                c = (a << 24) | (ch[0].Extract(v) << 16) | (ch[1].Extract(v) << 8) | ch[2].Extract(v);
            }
            std::memcpy(dst + 4 * x, &c, 4);
        }
        // Direct rows are keyed only once the whole row is written, as ArgbRows requires.
        if (rows.bits) FinishArgbRow(rows, dst, width);
    }
    return true;
}

std::string RleCutShort(std::size_t size) { return "cut short at byte " + Str(size) + " (inside the BMP RLE data)"; }

// RLE8 and RLE4: runs of one index (RLE4: two alternating), absolute runs padded to 16 bits, and the
// escapes end-of-line, end-of-bitmap and delta. With no pixels given the stream is only checked, so
// a damaged stream fails before the picture is allocated.
bool WalkRle(const std::uint8_t* p, std::size_t size, const BmpInfo& info, const Palette& pal,
             std::uint32_t* pixels, std::string* error) {
    const bool rle8 = info.compression == kBiRle8;
    const std::uint64_t width = static_cast<std::uint64_t>(info.width);
    const std::uint64_t height = static_cast<std::uint64_t>(info.height);
    if (info.dataOffset >= size) return SetError(error, CutShort(size, info.dataOffset + 2, "the BMP pixel data"));

    std::size_t pos = info.dataOffset;
    std::uint64_t x = 0, y = 0;
    // Writes one texel at the current position and moves right. In the checking pass, with no
    // pixels, it only moves.
    auto put = [&](std::uint32_t index) {
        if (pixels) pixels[(info.topDown ? y : height - 1 - y) * width + x] = pal.colors[index];
        ++x;
    };
    for (;;) {
        // The stream may end without the end-of-bitmap escape, as long as every row has been
        // passed.
        if (size - pos < 2) {
            if (y >= height) return true;  // every row written; the end marker is missing
            return SetError(error, RleCutShort(size));
        }
        const std::uint32_t count = p[pos];
        const std::uint32_t value = p[pos + 1];
        pos += 2;
        if (count > 0) {
            // A run must fit in the current row; runs never wrap to the next row.
            if (y >= height || x + count > width) return SetError(error, "BMP RLE run overruns the image");
            for (std::uint32_t i = 0; i < count; ++i) {
                // RLE4 runs alternate the high and low nibbles. Example: a count of 5 with value
                // 0x12 gives indices 1, 2, 1, 2, 1.
                const std::uint32_t index = rle8 ? value : ((i & 1) ? value & 0x0F : value >> 4);
                if (index >= pal.count) return SetError(error, BadIndex(index, pal.count));
                put(index);
            }
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return true;
            case 2: {  // delta
                if (size - pos < 2) return SetError(error, RleCutShort(size));
                const std::uint32_t dx = p[pos], dy = p[pos + 1];
                pos += 2;
                // A delta may move to x == width or y == height; any run after that is then
                // rejected.
                if (x + dx > width || y + dy > height) return SetError(error, "BMP RLE delta leaves the image");
                x += dx;
                y += dy;
                break;
            }
            default: {  // absolute run of `value` indices
                // Values 0 to 2 are the escapes above, so an absolute run holds at least 3
                // indices. Example: an RLE4 run of 5 indices takes 3 bytes plus one padding byte.
                const std::size_t bytes = rle8 ? value : (value + 1) / 2;
                if (size - pos < bytes) return SetError(error, RleCutShort(size));
                if (y >= height || x + value > width) return SetError(error, "BMP RLE run overruns the image");
                for (std::uint32_t i = 0; i < value; ++i) {
                    const std::uint8_t b = p[pos + (rle8 ? i : i / 2)];
                    const std::uint32_t index = rle8 ? b : ((i & 1) ? b & 0x0F : b >> 4);
                    if (index >= pal.count) return SetError(error, BadIndex(index, pal.count));
                    put(index);
                }
                pos += bytes;
                // A missing pad byte at the very end of the data is tolerated.
                if ((bytes & 1) && pos < size) ++pos;  // runs are padded to 16 bits
                break;
            }
        }
    }
}

// Pixels the stream skips keep palette entry 0.
bool DecodeRle(const std::uint8_t* p, std::size_t size, const BmpInfo& info, const Palette& pal, DecodedImage* out,
               std::string* error) {
    if (!WalkRle(p, size, info, pal, nullptr, error)) return false;
    // The second pass writes the same stream into pixels prefilled with entry 0. Entry 0 always
    // exists, because ReadPalette keeps at least one entry.
    out->pixels.assign(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height), pal.colors[0]);
    return WalkRle(p, size, info, pal, out->pixels.data(), error);
}

}  // namespace

// The headers, size limits, bit fields, data offset and palette are all checked before any pixel
// is decoded. The output header fields are set before AskTarget, so a DirectTarget sees them.
bool DecodeBmp(const std::uint8_t* p, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* error, const DirectTarget* target) {
    BmpInfo info;
    if (!ReadInfo(p, size, &info, error) || !CheckLayout(info, error)) return false;
    if (!WithinLimits(static_cast<std::uint64_t>(info.width), static_cast<std::uint64_t>(info.height), limits, "BMP",
                      error))
        return false;
    std::size_t paletteStart = 0;
    if (!ReadMasks(p, size, &info, &paletteStart, error)) return false;
    // The pixel data may not begin inside the headers.
    if (info.dataOffset < kFileHeaderSize + info.headerSize) return SetError(error, "bad BMP pixel data offset");

    Palette pal;
    if (info.bitCount <= 8 && !ReadPalette(p, size, info, paletteStart, &pal, error)) return false;

    out->fileType = ImageFileType::Bmp;
    out->width = static_cast<std::uint32_t>(info.width);
    out->height = static_cast<std::uint32_t>(info.height);
    if (info.bitCount <= 8) {
        out->format = ImageFormat::P8;
    } else if (info.bitCount == 24) {
        out->format = ImageFormat::R8G8B8;
    } else {
        out->format = FormatOfMasks(info);
    }
    // Only an alpha mask marks the picture as carrying alpha, so paletted and 24-bit bitmaps never
    // do.
    out->hasAlpha = info.masks[3] != 0;
    const bool rle = info.compression == kBiRle8 || info.compression == kBiRle4;
    // RLE data always decodes into pixels; the target is not asked for it.
    if (rle) return DecodeRle(p, size, info, pal, out, error);
    return DecodeUncompressed(p, size, info, pal, AskTarget(target, out), out, error);
}

}  // namespace d3dx8
