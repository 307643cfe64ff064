// Pixel formats: sizes, and conversion between each format's own byte layout and RGBA8.
#include <algorithm>
#include <cstring>

#include "platform/d3d8/d3d8_local.h"

namespace d3d8 {

// Classifies a format by byte size, block compression or depth use; a format not listed comes back
// with known false, and fields not set here keep the FormatInfo defaults.
FormatInfo InfoOf(D3DFORMAT format) {
    FormatInfo info;
    info.known = true;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_V16U16:
        info.bytesPerPixel = 4;
        break;
    case D3DFMT_R8G8B8: info.bytesPerPixel = 3; break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
        info.bytesPerPixel = 2;
        break;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_R3G3B2:
    case D3DFMT_A4L4:
        info.bytesPerPixel = 1;
        break;
    // Block formats report no per-pixel size, only the bytes of one 4x4 block, which PitchOf and
    // RowsOf rely on.
    case D3DFMT_DXT1:
        info.compressed = true;
        info.blockBytes = 8;
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        info.compressed = true;
        info.blockBytes = 16;
        break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
        info.bytesPerPixel = 2;
        info.depth = true;
        break;
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        info.bytesPerPixel = 4;
        info.depth = true;
        break;
    default: info.known = false; break;
    }
    return info;
}

// Compressed formats count as texture formats; depth and unknown formats do not.
bool IsTextureFormat(D3DFORMAT format) {
    FormatInfo info = InfoOf(format);
    return info.known && !info.depth;
}

// Only V8U8 is reported as signed, so DecodeToRgba passes its two bytes through unchanged for the
// upload to reinterpret.
bool IsSignedFormat(D3DFORMAT format) { return format == D3DFMT_V8U8; }

// For block formats the pitch covers one row of blocks, at least one block wide: DXT1 at width 5
// gives 2 blocks times 8 bytes, 16; an unknown format gives 0.
UINT PitchOf(D3DFORMAT format, UINT width) {
    FormatInfo info = InfoOf(format);
    if (info.compressed) return std::max(1u, (width + 3) / 4) * info.blockBytes;
    return width * info.bytesPerPixel;
}

// Counts block rows for compressed formats, so height 6 gives 2 and height 0 still gives 1; other
// formats keep one row per pixel.
UINT RowsOf(D3DFORMAT format, UINT height) {
    return InfoOf(format).compressed ? std::max(1u, (height + 3) / 4) : height;
}

namespace {

// Widens a field of the given bit count to 0-255 by repeating its high bits, so a full field maps
// to 255: 5-bit 31 gives 248|7 = 255, and 4-bit 15 times 17 gives 255; 8-bit values pass through.
std::uint8_t Expand(unsigned value, int bits) {
    switch (bits) {
    case 1: return value ? 255 : 0;
    case 4: return static_cast<std::uint8_t>(value * 17);
    case 5: return static_cast<std::uint8_t>((value << 3) | (value >> 2));
    case 6: return static_cast<std::uint8_t>((value << 2) | (value >> 4));
    default: return static_cast<std::uint8_t>(value);
    }
}

// Writes one RGBA8 texel, keeping only the low 8 bits of each argument.
void Put(std::uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a) {
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
    p[3] = static_cast<std::uint8_t>(a);
}

// Splits a 5:6:5 word, red in the top 5 bits, and widens each channel to 8 bits.
void Colour565(std::uint16_t c, unsigned* r, unsigned* g, unsigned* b) {
    *r = Expand((c >> 11) & 31, 5);
    *g = Expand((c >> 5) & 63, 6);
    *b = Expand(c & 31, 5);
}

// One 4x4 colour block of DXT1-5 into the block's RGBA; alpha set separately for DXT2-5.
void DecodeColourBlock(const std::uint8_t* block, bool dxt1, std::uint8_t out[16][4]) {
    // Endpoint colours are little-endian 16-bit values in bytes 0-3; comparing them as numbers
    // chooses the palette mode.
    std::uint16_t c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
    std::uint16_t c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    unsigned pal[4][4];
    Colour565(c0, &pal[0][0], &pal[0][1], &pal[0][2]);
    Colour565(c1, &pal[1][0], &pal[1][1], &pal[1][2]);
    pal[0][3] = pal[1][3] = 255;
    // DXT2-5 always use four opaque colours; DXT1 does so only when c0 > c1, otherwise it gets a
    // midpoint and a transparent black entry.
    if (c0 > c1 || !dxt1) {
        for (int k = 0; k < 3; ++k) {
            // Thirds rounded to nearest: endpoint channels 255 and 0 give (510+0+1)/3 = 170 and
            // (255+0+1)/3 = 85.
            pal[2][k] = (2 * pal[0][k] + pal[1][k] + 1) / 3;
            pal[3][k] = (pal[0][k] + 2 * pal[1][k] + 1) / 3;
        }
        pal[2][3] = pal[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k) {
            pal[2][k] = (pal[0][k] + pal[1][k]) / 2;
            pal[3][k] = 0;
        }
        pal[2][3] = 255;
        pal[3][3] = 0;
    }
    // Bytes 4-7 hold sixteen 2-bit palette indices, texel 0 in the lowest bits, texels ordered row
    // by row.
    std::uint32_t bits = block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<std::uint32_t>(block[7]) << 24);
    for (int i = 0; i < 16; ++i) {
        unsigned idx = (bits >> (2 * i)) & 3;
        for (int k = 0; k < 4; ++k) out[i][k] = static_cast<std::uint8_t>(pal[idx][k]);
    }
}

// Walks the image block by block; pitch is the byte distance between block rows, while the output
// is packed at width*4 bytes per row.
void DecodeDxt(D3DFORMAT format, const std::uint8_t* src, UINT pitch, UINT width, UINT height, std::uint8_t* rgba) {
    UINT blocksX = std::max(1u, (width + 3) / 4), blocksY = std::max(1u, (height + 3) / 4);
    UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    for (UINT by = 0; by < blocksY; ++by) {
        for (UINT bx = 0; bx < blocksX; ++bx) {
            const std::uint8_t* block = src + by * pitch + bx * blockBytes;
            std::uint8_t texels[16][4];
            if (format == D3DFMT_DXT1) {
                DecodeColourBlock(block, true, texels);
            } else {
                // In DXT2-5 the first 8 bytes carry alpha and the colour block follows it.
                DecodeColourBlock(block + 8, false, texels);
                if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                    for (int i = 0; i < 16; ++i) {
                        // DXT2/3 alpha is one 4-bit value per texel, low nibble first, widened by
                        // times 17.
                        unsigned nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
                        texels[i][3] = static_cast<std::uint8_t>(nibble * 17);
                    }
                } else {
                    unsigned a[8];
                    a[0] = block[0];
                    a[1] = block[1];
                    // a0 > a1 selects six interpolated steps; otherwise four steps plus fixed 0
                    // and 255 entries. With a0 = 255 and a1 = 0, a[2] = (6*255+3)/7 = 218.
                    if (a[0] > a[1]) {
                        for (int k = 1; k < 7; ++k) a[k + 1] = ((7 - k) * a[0] + k * a[1] + 3) / 7;
                    } else {
                        for (int k = 1; k < 5; ++k) a[k + 1] = ((5 - k) * a[0] + k * a[1] + 2) / 5;
                        a[6] = 0;
                        a[7] = 255;
                    }
                    // Bytes 2-7 form 48 bits of 3-bit alpha indices, texel 0 lowest.
                    std::uint64_t bits = 0;
                    for (int k = 0; k < 6; ++k) bits |= static_cast<std::uint64_t>(block[2 + k]) << (8 * k);
                    for (int i = 0; i < 16; ++i) texels[i][3] = static_cast<std::uint8_t>(a[(bits >> (3 * i)) & 7]);
                }
            }
            // Texels of edge blocks that fall past width or height are dropped, so images not a
            // multiple of 4 decode without writing outside the output.
            for (int i = 0; i < 16; ++i) {
                UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x < width && y < height) std::memcpy(rgba + (static_cast<std::size_t>(y) * width + x) * 4, texels[i], 4);
            }
        }
    }
}

}  // namespace

void DecodeToRgba(D3DFORMAT format, const std::uint8_t* src, UINT pitch, UINT width, UINT height,
                  std::uint8_t* rgba) {
    if (InfoOf(format).compressed) {
        DecodeDxt(format, src, pitch, width, height, rgba);
        return;
    }
    // Source rows are pitch apart; output rows are packed tightly at width*4.
    for (UINT y = 0; y < height; ++y) {
        const std::uint8_t* row = src + static_cast<std::size_t>(y) * pitch;
        std::uint8_t* out = rgba + static_cast<std::size_t>(y) * width * 4;
        for (UINT x = 0; x < width; ++x, out += 4) {
            switch (format) {
            // These formats are stored in memory as B, G, R, then A or padding, so bytes are
            // reordered into R, G, B, A.
            case D3DFMT_A8R8G8B8: Put(out, row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]); break;
            case D3DFMT_X8R8G8B8: Put(out, row[x * 4 + 2], row[x * 4 + 1], row[x * 4], 255); break;
            case D3DFMT_R8G8B8: Put(out, row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255); break;
            case D3DFMT_A8: Put(out, 0, 0, 0, row[x]); break;
            case D3DFMT_L8: Put(out, row[x], row[x], row[x], 255); break;
            // Low nibble is luminance and high nibble alpha, both widened by Expand.
            case D3DFMT_A4L4: {
                unsigned l = Expand(row[x] & 15, 4);
                Put(out, l, l, l, Expand(row[x] >> 4, 4));
                break;
            }
            case D3DFMT_R3G3B2: {
                unsigned v = row[x];
                // 3-bit red and green scale by 255/7, so 7 gives 255 and 4 gives 145; 2-bit blue
                // scales by 85.
                Put(out, ((v >> 5) & 7) * 255 / 7, ((v >> 2) & 7) * 255 / 7, (v & 3) * 85, 255);
                break;
            }
            case D3DFMT_V8U8:
                // Signed bytes kept as they are; the upload marks them signed.
                Put(out, row[x * 2], row[x * 2 + 1], 0, 255);
                break;
            // All remaining cases read a little-endian 16-bit pixel; a format matching none of the
            // inner cases decodes as opaque black.
            default: {
                std::uint16_t v = static_cast<std::uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
                unsigned r = 0, g = 0, b = 0, a = 255;
                switch (format) {
                case D3DFMT_R5G6B5: Colour565(v, &r, &g, &b); break;
                case D3DFMT_X1R5G5B5:
                case D3DFMT_A1R5G5B5:
                    r = Expand((v >> 10) & 31, 5);
                    g = Expand((v >> 5) & 31, 5);
                    b = Expand(v & 31, 5);
                    if (format == D3DFMT_A1R5G5B5) a = Expand(v >> 15, 1);
                    break;
                case D3DFMT_A4R4G4B4:
                case D3DFMT_X4R4G4B4:
                    r = Expand((v >> 8) & 15, 4);
                    g = Expand((v >> 4) & 15, 4);
                    b = Expand(v & 15, 4);
                    if (format == D3DFMT_A4R4G4B4) a = Expand(v >> 12, 4);
                    break;
                // Low byte is luminance copied to all three colour channels; high byte is alpha.
                case D3DFMT_A8L8: r = g = b = v & 255; a = v >> 8; break;
                case D3DFMT_A8R3G3B2:
                    r = ((v >> 5) & 7) * 255 / 7;
                    g = ((v >> 2) & 7) * 255 / 7;
                    b = (v & 3) * 85;
                    a = v >> 8;
                    break;
                default: break;
                }
                Put(out, r, g, b, a);
                break;
            }
            }
        }
    }
}

namespace {
// Rounds an 8-bit channel to the nearest value of the given bit width: To(255,5) = 8032/255 = 31,
// To(128,5) = 4095/255 = 16.
unsigned To(unsigned v, int bits) { return (v * ((1u << bits) - 1) + 127) / 255; }
}  // namespace

// Writes only the ten formats listed below; any other format, including known ones such as A8L8 or
// block and depth formats, returns false with dst untouched.
bool EncodeFromRgba(D3DFORMAT format, const std::uint8_t* rgba, UINT width, UINT height, std::uint8_t* dst,
                    UINT pitch) {
    FormatInfo info = InfoOf(format);
    if (!info.known || info.compressed || info.depth) return false;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_L8: break;
    default: return false;
    }
    for (UINT y = 0; y < height; ++y) {
        std::uint8_t* row = dst + static_cast<std::size_t>(y) * pitch;
        const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * width * 4;
        for (UINT x = 0; x < width; ++x, in += 4) {
            unsigned r = in[0], g = in[1], b = in[2], a = in[3];
            std::uint16_t v = 0;
            switch (format) {
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8:
                row[x * 4] = static_cast<std::uint8_t>(b);
                row[x * 4 + 1] = static_cast<std::uint8_t>(g);
                row[x * 4 + 2] = static_cast<std::uint8_t>(r);
                row[x * 4 + 3] = static_cast<std::uint8_t>(format == D3DFMT_A8R8G8B8 ? a : 255);
                // Byte-wide formats store directly and skip the shared 16-bit write at the loop's
                // end.
                continue;
            case D3DFMT_R8G8B8:
                row[x * 3] = static_cast<std::uint8_t>(b);
                row[x * 3 + 1] = static_cast<std::uint8_t>(g);
                row[x * 3 + 2] = static_cast<std::uint8_t>(r);
                continue;
            case D3DFMT_A8: row[x] = static_cast<std::uint8_t>(a); continue;
            // Weights 77+151+28 sum to 256, so white becomes (255*256)>>8 = 255.
            case D3DFMT_L8: row[x] = static_cast<std::uint8_t>((r * 77 + g * 151 + b * 28) >> 8); continue;
            case D3DFMT_R5G6B5: v = static_cast<std::uint16_t>((To(r, 5) << 11) | (To(g, 6) << 5) | To(b, 5)); break;
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5:
                // X1R5G5B5 always sets the top bit; A1R5G5B5 sets it only when alpha is at least
                // 128.
                v = static_cast<std::uint16_t>((To(r, 5) << 10) | (To(g, 5) << 5) | To(b, 5) |
                                               ((format == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000 : 0));
                break;
            // Only A4R4G4B4 and X4R4G4B4 reach here; the X form stores 15 in the top nibble.
            default:
                v = static_cast<std::uint16_t>((To(r, 4) << 8) | (To(g, 4) << 4) | To(b, 4) |
                                               ((format == D3DFMT_X4R4G4B4 ? 15 : To(a, 4)) << 12));
                break;
            }
            // Stored little-endian, low byte first, matching how DecodeToRgba reads it.
            row[x * 2] = static_cast<std::uint8_t>(v & 255);
            row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    return true;
}

// Builds byte offsets by laying out components in a fixed order: position, blend weights, normal,
// point size, diffuse, specular, texture sets; valid is only set once all steps pass.
FvfLayout LayoutOf(DWORD fvf) {
    FvfLayout l;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    UINT off = 0;
    switch (position) {
    case D3DFVF_XYZ: off = 12; break;
    case D3DFVF_XYZRHW:
        l.rhw = true;
        off = 16;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // Each blend weight is one 4-byte float after the 12-byte position.
        l.weights = static_cast<int>((position - D3DFVF_XYZ) / 2);
        off = 12 + 4 * l.weights;
        break;
    default: return l;  // no position
    }
    if (fvf & D3DFVF_NORMAL) {
        // A pre-transformed position with a normal is rejected: the layout returns without valid
        // set.
        if (l.rhw) return l;
        l.normal = true;
        l.offNormal = off;
        off += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.psize = true;
        l.offPSize = off;
        off += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = true;
        l.offDiffuse = off;
        off += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = true;
        l.offSpecular = off;
        off += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // More than eight texture sets leaves the layout invalid.
    if (l.texCount > 8) return l;
    for (int i = 0; i < l.texCount; ++i) {
        // Each set's 2-bit size code, starting at bit 16, picks 2, 3, 4 or 1 floats for codes 0-3;
        // a 3-float set adds 12 bytes.
        static const int kSizes[4] = {2, 3, 4, 1};
        l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        l.offTex[i] = off;
        off += 4 * l.texSize[i];
    }
    // The stride is the running offset after the last component.
    l.stride = off;
    l.valid = true;
    return l;
}

}  // namespace d3d8
