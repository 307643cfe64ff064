// DirectDraw surface files: uncompressed layouts described by bit masks (RGB, ARGB, luminance,
// alpha only) and the block-compressed DXT1 to DXT5, with their stored mip chains. DXT levels keep
// their blocks as stored beside the decoded ARGB.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/d3dx8/image_decoders.h"

namespace d3dx8 {
namespace {

// Pixel data begins right after these 128 bytes, so every level offset below starts here.
constexpr std::size_t kHeaderEnd = 128;  // magic plus the 124-byte header

// Flag bits from the DDS header's flags, caps and caps2 words.
constexpr std::uint32_t kFlagMipMapCount = 0x20000;
constexpr std::uint32_t kCapsMipMap = 0x400000;
constexpr std::uint32_t kCaps2Volume = 0x200000;

// Flag bits of the pixel-format block's flags word, read by ReadLayout at pf + 4.
constexpr std::uint32_t kPfAlphaPixels = 0x1;
constexpr std::uint32_t kPfAlpha = 0x2;
constexpr std::uint32_t kPfFourCc = 0x4;
constexpr std::uint32_t kPfPaletteIndexed8 = 0x20;
constexpr std::uint32_t kPfRgb = 0x40;
constexpr std::uint32_t kPfLuminance = 0x20000;

constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
    // Puts the first character in the low byte, so the result equals ReadLe32 of the four stored
    // bytes; for example, the "DXT1" code compares directly.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

std::string Str(std::uint64_t v) { return std::to_string(v); }

// For DXT formats, only format is filled. For uncompressed ones, channel holds the masks, and when
// luminance is set, channel[0] is the luminance mask and green and blue stay empty.
struct Layout {
    ImageFormat format = ImageFormat::Unknown;
    std::uint32_t bitCount = 0;  // uncompressed only
    MaskChannel channel[4];      // red, green, blue, alpha
    bool luminance = false;
};

// 5:6:5 colour widened to ARGB by repeating the top bits.
std::uint32_t Expand565(std::uint32_t c) {
    // Each field is shifted to the top of its byte and its own high bits fill the gap. Red 31
    // becomes 0xF8 | 0x07 = 0xFF, and green 63 becomes 0xFC | 0x03 = 0xFF.
    const std::uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

std::uint32_t Mix(std::uint32_t c0, std::uint32_t c1, std::uint32_t w0, std::uint32_t w1) {
    // Blends blue, green and red separately with weights w0:w1, truncating. For example, 255 and 0
    // at 2:1 give 510/3 = 170. The alpha byte of the result is always 0, so callers OR in their
    // own.
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
        out |= ((a * w0 + b * w1) / (w0 + w1)) << shift;
    }
    return out;
}

// The colour half of a block: 16 texels as ARGB with alpha 0xFF (or 0 for DXT1's transparent index).
void DecodeColorBlock(const std::uint8_t* block, bool dxt1, std::uint32_t texels[16]) {
    // Both end colours are compared as plain 16-bit numbers. In DXT1, c0 > c1 selects four opaque
    // colours, and otherwise three colours plus transparent.
    const std::uint32_t c0 = ReadLe16(block), c1 = ReadLe16(block + 2);
    std::uint32_t palette[4];
    palette[0] = 0xFF000000u | Expand565(c0);
    palette[1] = 0xFF000000u | Expand565(c1);
    // Only DXT1 has the three-colour mode; DXT2 to DXT5 always interpolate four colours.
    if (c0 > c1 || !dxt1) {
        palette[2] = 0xFF000000u | Mix(palette[0], palette[1], 2, 1);
        palette[3] = 0xFF000000u | Mix(palette[0], palette[1], 1, 2);
    } else {
        palette[2] = 0xFF000000u | Mix(palette[0], palette[1], 1, 1);
        // Index 3 in a DXT1 three-colour block is transparent black, all 32 bits zero.
        palette[3] = 0x00000000u;
    }
    const std::uint32_t bits = ReadLe32(block + 4);
    // Texel i sits at row i/4, column i%4 of the block, with its 2-bit index starting at bit 2*i.
    for (int i = 0; i < 16; ++i) texels[i] = palette[(bits >> (2 * i)) & 3];
}

void DecodeExplicitAlpha(const std::uint8_t* block, std::uint32_t texels[16]) {
    // Sixteen 4-bit alphas, low nibble first within each of the 8 bytes. Multiplying by 17 spreads
    // 4 bits over 8, so 15 becomes 255. Only the alpha byte is replaced, so the colour must
    // already be decoded.
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 0x0F;
        texels[i] = (texels[i] & 0x00FFFFFFu) | ((a * 17) << 24);
    }
}

void DecodeInterpolatedAlpha(const std::uint8_t* block, std::uint32_t texels[16]) {
    const std::uint32_t a0 = block[0], a1 = block[1];
    std::uint32_t alpha[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    // When a0 > a1 there are six blended steps between the ends. Otherwise there are four, plus 0
    // and 255. For example, a0 = 255 and a1 = 0 give alpha[2] = 6*255/7 = 218.
    if (a0 > a1) {
        for (std::uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (std::uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    std::uint64_t bits = 0;
    // Bytes 2 to 7 hold forty-eight bits of 3-bit indices, texel 0 lowest.
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t a = alpha[(bits >> (3 * i)) & 7];
        texels[i] = (texels[i] & 0x00FFFFFFu) | (a << 24);
    }
}

// DXT1 blocks are only the 8-byte colour half. The others put 8 bytes of alpha before it.
std::size_t BlockBytes(ImageFormat f) { return f == ImageFormat::DXT1 ? 8 : 16; }

std::uint64_t LevelBytes(const Layout& layout, std::uint64_t w, std::uint64_t h) {
    // Compressed sizes round up to whole 4x4 blocks: a 5x3 DXT1 level takes 2*1*8 = 16 bytes.
    // Uncompressed rows round up only to a whole byte, with no further padding, and the sizes are
    // figured in 64 bits.
    if (IsCompressedFormat(layout.format)) return ((w + 3) / 4) * ((h + 3) / 4) * BlockBytes(layout.format);
    return (w * layout.bitCount + 7) / 8 * h;
}

// src must hold LevelBytes for this level, and level->width and level->height must be set first.
// The caller checks every level's bytes against the file size before any decoding.
void DecodeDxtLevel(const std::uint8_t* src, const Layout& layout, ImageLevel* level) {
    const std::uint32_t w = level->width, h = level->height;
    const std::size_t blockBytes = BlockBytes(layout.format);
    const std::uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    level->pixels.resize(std::size_t{w} * h);
    for (std::uint32_t by = 0; by < bh; ++by) {
        for (std::uint32_t bx = 0; bx < bw; ++bx) {
            const std::uint8_t* block = src + (std::size_t{by} * bw + bx) * blockBytes;
            std::uint32_t texels[16];
            // DXT2 takes DXT3's path and every other format reaching here takes DXT5's. In each
            // 16-byte block, colour is decoded before alpha, because alpha overwrites only the top
            // byte.
            switch (layout.format) {
                case ImageFormat::DXT1: DecodeColorBlock(block, true, texels); break;
                case ImageFormat::DXT2:
                case ImageFormat::DXT3:
                    DecodeColorBlock(block + 8, false, texels);
                    DecodeExplicitAlpha(block, texels);
                    break;
                default:
                    DecodeColorBlock(block + 8, false, texels);
                    DecodeInterpolatedAlpha(block, texels);
                    break;
            }
            // Blocks at the right and bottom edges may hang over a size that is not a multiple of 4.
            for (std::uint32_t ty = 0; ty < 4 && by * 4 + ty < h; ++ty) {
                for (std::uint32_t tx = 0; tx < 4 && bx * 4 + tx < w; ++tx) {
                    level->pixels[std::size_t{by * 4 + ty} * w + bx * 4 + tx] = texels[ty * 4 + tx];
                }
            }
        }
    }
}

// Into rows when they have bits, otherwise into level->pixels.
void DecodeUncompressedLevel(const std::uint8_t* src, const Layout& layout, const ArgbRows& rows, ImageLevel* level) {
    // bytes is exact because ReadLayout admits only 8, 16, 24 and 32 bits. stride matches the
    // unpadded rows that LevelBytes counts.
    const std::uint32_t w = level->width, h = level->height;
    const std::size_t bytes = layout.bitCount / 8;
    const std::size_t stride = (std::size_t{w} * layout.bitCount + 7) / 8;
    // Without an alpha mask, every texel is written with alpha 0xFF.
    const bool alpha = layout.channel[3].mask != 0;
    // Only the level's own buffer needs allocating; caller rows are written through rows.pitch.
    if (!rows.bits) level->pixels.resize(std::size_t{w} * h);
    auto rowAt = [&](std::uint32_t y) {
        return rows.bits ? rows.bits + y * rows.pitch
                         : reinterpret_cast<std::uint8_t*>(level->pixels.data() + std::size_t{y} * w);
    };
    // 32-bit texels laid out as ARGB already are copied, not taken apart channel by channel.
    if (layout.format == ImageFormat::A8R8G8B8 || layout.format == ImageFormat::X8R8G8B8) {
        // A layout can be named A8R8G8B8 or X8R8G8B8 only as a fallback (luminance, or odd masks),
        // so the masks themselves are checked before bytes are copied whole.
        const bool argb = layout.bitCount == 32 && layout.channel[0].mask == 0x00FF0000u &&
                          layout.channel[1].mask == 0x0000FF00u && layout.channel[2].mask == 0x000000FFu &&
                          (layout.channel[3].mask == 0xFF000000u || layout.channel[3].mask == 0) && !layout.luminance;
        if (argb) {
            for (std::uint32_t y = 0; y < h; ++y) {
                std::uint8_t* out = rowAt(y);
                if (rows.bits) {
                    // For X8R8G8B8, set forces alpha 0xFF before the key is compared, so the key
                    // must be given as an opaque colour.
                    CopyArgbRow(rows, src + y * stride, out, w, alpha ? 0u : 0xFF000000u);
                    continue;
                }
                // Byte 3 of each copied texel is its alpha byte on a little-endian host, so
                // missing alpha becomes 0xFF.
                std::memcpy(out, src + y * stride, std::size_t{w} * 4);
                if (!alpha)
                    for (std::size_t x = 0; x < w; ++x) out[4 * x + 3] = 0xFF;
            }
            return;
        }
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = src + y * stride;
        std::uint8_t* out = rowAt(y);
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            // Each texel is read lowest byte first, from exactly bytes bytes.
            for (std::size_t i = 0; i < bytes; ++i) v |= std::uint32_t{row[x * bytes + i]} << (8 * i);
            const std::uint32_t a = alpha ? layout.channel[3].Extract(v) : 0xFF;
            std::uint32_t r, g, b;
            if (layout.luminance) {
                r = g = b = layout.channel[0].Extract(v);
            } else {
                r = layout.channel[0].Extract(v);
                g = layout.channel[1].Extract(v);
                b = layout.channel[2].Extract(v);
            }
            const std::uint32_t c = (a << 24) | (r << 16) | (g << 8) | b;
            std::memcpy(out + 4 * x, &c, 4);
        }
        // Caller rows receive the key and opaque bits here, once each row is complete. Level
        // pixels are left unkeyed.
        if (rows.bits) FinishArgbRow(rows, out, w);
    }
}

// Names the layout after the D3D format whose masks match exactly. Anything else is labelled
// A8R8G8B8 if it has an alpha mask, or X8R8G8B8 if not, while decoding still goes by the masks; a
// 16-bit 0x7C00/0x03E0/0x001F layout with 0x8000 alpha, for instance, is A1R5G5B5.
ImageFormat NameUncompressed(std::uint32_t bits, const std::uint32_t m[4], bool luminance) {
    auto is = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        return m[0] == r && m[1] == g && m[2] == b && m[3] == a;
    };
    if (luminance) {
        if (bits == 8 && m[0] == 0xFF && m[3] == 0) return ImageFormat::L8;
        if (bits == 16 && m[0] == 0xFF && m[3] == 0xFF00) return ImageFormat::A8L8;
        return m[3] ? ImageFormat::A8R8G8B8 : ImageFormat::X8R8G8B8;
    }
    if (bits == 8 && is(0, 0, 0, 0xFF)) return ImageFormat::A8;
    if (bits == 16) {
        if (is(0xF800, 0x07E0, 0x001F, 0)) return ImageFormat::R5G6B5;
        if (is(0x7C00, 0x03E0, 0x001F, 0)) return ImageFormat::X1R5G5B5;
        if (is(0x7C00, 0x03E0, 0x001F, 0x8000)) return ImageFormat::A1R5G5B5;
        if (is(0x0F00, 0x00F0, 0x000F, 0)) return ImageFormat::X4R4G4B4;
        if (is(0x0F00, 0x00F0, 0x000F, 0xF000)) return ImageFormat::A4R4G4B4;
    }
    if (bits == 24 && is(0xFF0000, 0xFF00, 0xFF, 0)) return ImageFormat::R8G8B8;
    if (bits == 32 && is(0xFF0000, 0xFF00, 0xFF, 0)) return ImageFormat::X8R8G8B8;
    if (bits == 32 && is(0xFF0000, 0xFF00, 0xFF, 0xFF000000u)) return ImageFormat::A8R8G8B8;
    return m[3] ? ImageFormat::A8R8G8B8 : ImageFormat::X8R8G8B8;
}

// pf is the 32-byte pixel-format block: flags at +4, FourCC at +8, bit count at +12, then the red,
// green, blue and alpha masks. A FourCC layout returns early without bitCount or masks.
bool ReadLayout(const std::uint8_t* pf, Layout* layout, std::string* error) {
    const std::uint32_t flags = ReadLe32(pf + 4);
    if (flags & kPfFourCc) {
        const std::uint32_t cc = ReadLe32(pf + 8);
        if (cc == FourCc('D', 'X', 'T', '1')) layout->format = ImageFormat::DXT1;
        else if (cc == FourCc('D', 'X', 'T', '2')) layout->format = ImageFormat::DXT2;
        else if (cc == FourCc('D', 'X', 'T', '3')) layout->format = ImageFormat::DXT3;
        else if (cc == FourCc('D', 'X', 'T', '4')) layout->format = ImageFormat::DXT4;
        else if (cc == FourCc('D', 'X', 'T', '5')) layout->format = ImageFormat::DXT5;
        else return SetError(error, "unsupported DDS FourCC " + Str(cc));
        return true;
    }
    if (flags & kPfPaletteIndexed8) return SetError(error, "palettised DDS is not supported");
    if (!(flags & (kPfRgb | kPfLuminance | kPfAlpha | kPfAlphaPixels))) {
        return SetError(error, "DDS pixel format names no layout");
    }
    const std::uint32_t bits = ReadLe32(pf + 12);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return SetError(error, "unsupported DDS bit count " + Str(bits));
    }
    std::uint32_t m[4] = {ReadLe32(pf + 16), ReadLe32(pf + 20), ReadLe32(pf + 24), ReadLe32(pf + 28)};
    const bool luminance = (flags & kPfLuminance) != 0;
    // Masks are cleared wherever the flags don't claim that channel, so stray mask words in the
    // file are ignored.
    if (!(flags & (kPfRgb | kPfLuminance))) m[0] = m[1] = m[2] = 0;  // alpha only
    if (!(flags & (kPfAlphaPixels | kPfAlpha))) m[3] = 0;
    if (luminance) m[1] = m[2] = 0;
    // Held in 64 bits, so 32 bits gives 0xFFFFFFFF without shifting out of range. With 16 bits the
    // limit is 0xFFFF, so a mask of 0xFF0000 is refused.
    const std::uint64_t limit = (std::uint64_t{1} << bits) - 1;
    std::uint32_t seen = 0;
    for (int i = 0; i < 4; ++i) {
        // Each mask must be accepted by Set, share no bit with an earlier mask and fit within the
        // bit count.
        if (!layout->channel[i].Set(m[i]) || (m[i] & seen) != 0 || m[i] > limit) {
            return SetError(error, "bad DDS bit masks");
        }
        seen |= m[i];
    }
    layout->bitCount = bits;
    layout->luminance = luminance;
    layout->format = NameUncompressed(bits, m, luminance);
    return true;
}

}  // namespace

bool DecodeDds(const std::uint8_t* p, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* error, const DirectTarget* target) {
    // The header sits after the 4-byte magic. Its size field must be 124 and the pixel-format size
    // 32. The checks run in this order: size limits, then layout, then the total byte count, and
    // only then any allocation.
    if (size < kHeaderEnd) return SetError(error, CutShort(size, kHeaderEnd, "the DDS header"));
    const std::uint8_t* h = p + 4;
    if (ReadLe32(h) != 124 || ReadLe32(h + 72) != 32) return SetError(error, "bad DDS header size");
    const std::uint32_t flags = ReadLe32(h + 4);
    const std::uint32_t height = ReadLe32(h + 8);
    const std::uint32_t width = ReadLe32(h + 12);
    const std::uint32_t caps = ReadLe32(h + 104);
    const std::uint32_t caps2 = ReadLe32(h + 108);
    if (caps2 & kCaps2Volume) return SetError(error, "volume DDS is not supported");
    // Both size checks run before any level size is computed from width and height.
    if (!WithinLimits(width, height, limits, "DDS", error)) return false;
    if (!ImageSizeAllowed(width, height)) {
        return SetError(error, "DDS size out of range (" + Str(width) + "x" + Str(height) + ")");
    }
    Layout layout;
    if (!ReadLayout(h + 72, &layout, error)) return false;

    std::uint32_t levels = 1;
    // Some writers leave out the count's flag but mark the surface as mipmapped.
    if ((flags & kFlagMipMapCount) || (caps & kCapsMipMap)) {
        const std::uint32_t stored = ReadLe32(h + 24);
        // Some writers count levels past 1x1; those levels do not exist.
        if (stored > 1) levels = std::min(stored, FullMipCount(width, height));
    }
    // A cube map's first face comes first with its own mip chain; that face is what is read.

    // Check every level is present before allocating anything.
    std::uint64_t offset = kHeaderEnd, pixels = 0;
    {
        // Sums bytes and texels in 64 bits so the totals can be compared against size without
        // wrapping. A single 8x8 DXT1 level, for example, needs 32 bytes and so ends at offset
        // 160.
        std::uint64_t w = width, hh = height;
        for (std::uint32_t i = 0; i < levels; ++i) {
            offset += LevelBytes(layout, w, hh);
            pixels += w * hh;
            w = NextMipSize(static_cast<std::uint32_t>(w));
            hh = NextMipSize(static_cast<std::uint32_t>(hh));
        }
    }
    // Every level read below lies within the bytes checked here.
    if (offset > size) return SetError(error, CutShort(size, offset, "the DDS pixel data"));
    if (pixels > kMaxImagePixels) return SetError(error, "DDS too large");

    const bool compressed = IsCompressedFormat(layout.format);
    out->fileType = ImageFileType::Dds;
    out->format = layout.format;
    // Every compressed file reports alpha, even a DXT1 file whose blocks never use the transparent
    // index.
    out->hasAlpha = compressed || layout.channel[3].mask != 0;
    out->width = width;
    out->height = height;
    // A single uncompressed level may go straight to the caller's rows.
    const ArgbRows rows = levels == 1 && !compressed ? AskTarget(target, out) : ArgbRows{};
    std::size_t at = kHeaderEnd;
    std::uint32_t w = width, hh = height;
    for (std::uint32_t i = 0; i < levels; ++i) {
        ImageLevel level;
        level.width = w;
        level.height = hh;
        // This fits in size_t because the sum of all levels was already checked against size.
        const std::size_t bytes = static_cast<std::size_t>(LevelBytes(layout, w, hh));
        if (compressed) {
            // Compressed levels keep a copy of their stored blocks beside the decoded texels.
            level.blocks.assign(p + at, p + at + bytes);
            DecodeDxtLevel(p + at, layout, &level);
        } else {
            DecodeUncompressedLevel(p + at, layout, i == 0 ? rows : ArgbRows{}, &level);
        }
        at += bytes;
        // Level 0 fills the image's own fields and later levels go to mips in order. When caller
        // rows took the texels, level.pixels was never sized, so out->pixels stays empty.
        if (i == 0) {
            out->width = level.width;
            out->height = level.height;
            out->pixels = std::move(level.pixels);
            out->blocks = std::move(level.blocks);
        } else {
            out->mips.push_back(std::move(level));
        }
        w = NextMipSize(w);
        hh = NextMipSize(hh);
    }
    return true;
}

}  // namespace d3dx8
