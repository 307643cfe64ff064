// Small image files written in memory for the texture tests and benchmark: BMP of every depth
// (RLE too), DDS uncompressed and DXT, JPEG and PNG through their libraries.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace texture_images {

// 0xAARRGGBB texels, top row first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;
    // Texels are stored row after row, so (x, y) is at y*width + x.
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return argb[y * width + x]; }
};

// Colours every layout holds exactly: channels of 0 or 255.
inline Picture Pattern(std::uint32_t w, std::uint32_t h) {
    // The index (x + 3*y) % 8 makes neighbours in a row differ and shifts each row by three. For
    // example, (1, 1) takes entry 4, which is black.
    static const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                            0xFF000000, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    Picture p{w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) p.argb.push_back(colours[(x + 3 * y) % 8]);
    return p;
}

// Both helpers write little-endian. Put32 writes the low 16 bits first, so 0x11223344 becomes the
// bytes 44 33 22 11.
inline void Put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 255));
    s.push_back(static_cast<char>((v >> 8) & 255));
}
inline void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

struct BmpOptions {
    int bits = 24;
    bool topDown = false;
    bool rle = false;      // 4 or 8 bits only
    bool masks565 = false;  // 16 bits: BI_BITFIELDS with R5G6B5 masks, else X1R5G5B5
};

inline std::string Bmp(const Picture& pic, BmpOptions o) {
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> index;
    // Palette entries follow the order in which colours first appear, and each index is one byte.
    // Paletted depths therefore need at most 256 colours, or fewer than that for 1 and 4 bits.
    if (o.bits <= 8) {
        for (std::uint32_t c : pic.argb) {
            std::size_t i = 0;
            while (i < palette.size() && palette[i] != c) ++i;
            if (i == palette.size()) palette.push_back(c);
            index.push_back(static_cast<std::uint8_t>(i));
        }
    }
    std::string data;
    const int w = static_cast<int>(pic.width), h = static_cast<int>(pic.height);
    // Rows are bottom-up unless topDown is set. With a height of 4, file row 0 holds picture row
    // 3.
    auto rowOf = [&](int r) { return o.topDown ? r : h - 1 - r; };  // file row r holds picture row
    if (o.rle) {
        for (int r = 0; r < h; ++r) {
            // RLE rows are always written bottom-up, and topDown is not consulted here.
            const int y = h - 1 - r;
            for (int x = 0; x < w;) {
                // Runs use encoded mode only, each as a (count, index) pair, with count capped at
                // 255. For 4 bits, the index fills both nibbles so every pixel of the run gets it.
                // Each row ends with 0,0 and the bitmap with 0,1. For example, the row indices
                // 0,0,1 become 2,0, 1,1, 0,0.
                int n = 1;
                while (x + n < w && n < 255 && index[y * w + x + n] == index[y * w + x]) ++n;
                std::uint8_t i = index[y * w + x];
                data.push_back(static_cast<char>(n));
                data.push_back(static_cast<char>(o.bits == 4 ? (i << 4 | i) : i));
                x += n;
            }
            data.push_back(0);
            data.push_back(0);
        }
        data.push_back(0);
        data.push_back(1);
    } else {
        for (int r = 0; r < h; ++r) {
            const int y = rowOf(r);
            std::string row;
            int acc = 0, have = 0;
            for (int x = 0; x < w; ++x) {
                std::uint32_t c = pic.At(x, y);
                std::uint32_t R = (c >> 16) & 255, G = (c >> 8) & 255, B = c & 255;
                switch (o.bits) {
                    case 1:
                    case 4:
                    case 8:
                        // Each new pixel shifts the earlier ones up, so the leftmost pixel ends in
                        // the high bits of its byte.
                        acc = acc << o.bits | index[y * w + x];
                        have += o.bits;
                        if (have == 8) {
                            row.push_back(static_cast<char>(acc));
                            acc = have = 0;
                        }
                        break;
                    case 16:
                        // Red 0xFF becomes 31<<11 = 0xF800 in R5G6B5, and 31<<10 = 0x7C00 in
                        // X1R5G5B5.
                        Put16(row, o.masks565 ? (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3)
                                              : (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3));
                        break;
                    case 24:
                        row.push_back(static_cast<char>(B));
                        row.push_back(static_cast<char>(G));
                        row.push_back(static_cast<char>(R));
                        break;
                    // At 32 bits, alpha is cleared and the bytes come out B, G, R, 0.
                    default: Put32(row, c & 0xFFFFFF); break;
                }
            }
            // A partial last byte is shifted up to its high bits. At 4 bits with a width of 3, the
            // third pixel is written as i<<4.
            if (have) row.push_back(static_cast<char>(acc << (8 - have)));
            while (row.size() % 4) row.push_back(0);
            data += row;
        }
    }
    const bool fields = o.bits == 16 && o.masks565;
    std::string info;
    Put32(info, 40);
    Put32(info, pic.width);
    // A negative height marks a top-down bitmap.
    Put32(info, static_cast<std::uint32_t>(o.topDown ? -h : h));
    Put16(info, 1);
    Put16(info, o.bits);
    // The compression field is 1 for RLE8, 2 for RLE4, 3 for bit fields and 0 for plain RGB.
    Put32(info, o.rle ? (o.bits == 8 ? 1 : 2) : fields ? 3 : 0);
    Put32(info, static_cast<std::uint32_t>(data.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    // The colours-used count equals the palette size, so a non-paletted file writes 0 and has no
    // table.
    Put32(info, static_cast<std::uint32_t>(palette.size()));
    Put32(info, 0);
    // The three colour masks follow the 40-byte header directly, ahead of the pixels.
    if (fields) {
        Put32(info, 0xF800);
        Put32(info, 0x07E0);
        Put32(info, 0x001F);
    }
    // Writing 0x00RRGGBB little-endian gives the blue, green, red, reserved order of a palette
    // entry.
    for (std::uint32_t c : palette) Put32(info, c & 0xFFFFFF);
    std::string file = "BM";
    // The 14-byte file header holds the total size, a reserved zero and the offset at which the
    // pixel data starts.
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + data.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    return file + info + data;
}

// DDS pixel-format flags.
constexpr std::uint32_t kDdsAlphaPixels = 0x1, kDdsFourCc = 0x4, kDdsRgb = 0x40;

inline std::string DdsHeader(std::uint32_t w, std::uint32_t h, std::uint32_t mips, std::uint32_t pfFlags,
                             const char* fourCc, std::uint32_t bits, const std::uint32_t masks[4]) {
    // The header is 124 bytes after the four-byte magic: seven fields up to the mip count, eleven
    // reserved, a 32-byte pixel format, and five caps fields. That is 28 + 44 + 32 + 20.
    std::string s = "DDS ";
    Put32(s, 124);
    // The flags and caps gain their mipmap bits only when more than one level is declared.
    Put32(s, 0x1007 | (mips > 1 ? 0x20000u : 0u));
    Put32(s, h);
    Put32(s, w);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, mips > 1 ? mips : 0);
    for (int i = 0; i < 11; ++i) Put32(s, 0);
    Put32(s, 32);
    Put32(s, pfFlags);
    std::uint32_t cc = 0;
    // Four bytes are copied, so fourCc must hold at least four characters.
    if (fourCc) std::memcpy(&cc, fourCc, 4);
    Put32(s, cc);
    Put32(s, bits);
    for (int i = 0; i < 4; ++i) Put32(s, masks ? masks[i] : 0);
    Put32(s, 0x1000 | (mips > 1 ? 0x400008u : 0u));
    for (int i = 0; i < 4; ++i) Put32(s, 0);
    return s;
}

// Uncompressed A8R8G8B8 (32 bits) or R5G6B5 (16 bits).
inline std::string DdsUncompressed(const Picture& pic, int bits) {
    static const std::uint32_t argb[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    static const std::uint32_t rgb565[4] = {0xF800, 0x07E0, 0x001F, 0};
    std::string s = DdsHeader(pic.width, pic.height, 1, bits == 32 ? kDdsRgb | kDdsAlphaPixels : kDdsRgb, nullptr,
                              static_cast<std::uint32_t>(bits), bits == 32 ? argb : rgb565);
    for (std::uint32_t c : pic.argb) {
        if (bits == 32) {
            // ARGB written little-endian gives the bytes B, G, R, A, which match the masks above.
            Put32(s, c);
        } else {
            std::uint32_t R = (c >> 16) & 255, G = (c >> 8) & 255, B = c & 255;
            // The 16-bit layout drops alpha and keeps the top 5, 6 and 5 bits of red, green and
            // blue.
            Put16(s, (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3));
        }
    }
    return s;
}

// Blocks of a w x h DXT picture: the left half of every block red, the right half blue; in DXT3
// and DXT5 the bottom half transparent. decoded gets the ARGB texels they stand for.
inline std::string DxtBlocks(const char* fourCc, std::uint32_t w, std::uint32_t h, Picture* decoded) {
    const bool dxt1 = std::strcmp(fourCc, "DXT1") == 0, dxt3 = std::strcmp(fourCc, "DXT3") == 0;
    std::string s;
    // Partial blocks count as whole blocks, so a width of 5 needs two blocks across.
    for (std::uint32_t by = 0; by < (h + 3) / 4; ++by)
        for (std::uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
            if (!dxt1) {
                if (dxt3) {
                    Put32(s, 0xFFFFFFFF);  // rows 0 and 1 opaque
                    Put32(s, 0);           // rows 2 and 3 transparent
                } else {
                    // For DXT5, alpha0 is 255 and alpha1 is 0. They are followed by 48 bits of
                    // 3-bit codes, one code per texel.
                    s.push_back(static_cast<char>(255));
                    s.push_back(0);
                    // 3-bit codes: rows 0-1 code 0 (alpha0), rows 2-3 code 1 (alpha1)
                    std::uint64_t codes = 0;
                    // Texels 8 to 15, which are rows 2 and 3, get code 1, meaning alpha1 (zero).
                    // The rest keep code 0.
                    for (int t = 8; t < 16; ++t) codes |= std::uint64_t{1} << (3 * t);
                    for (int b = 0; b < 6; ++b) s.push_back(static_cast<char>((codes >> (8 * b)) & 255));
                }
            }
            // Colour0 is pure red and colour1 is pure blue in R5G6B5. Because colour0 is larger,
            // DXT1 uses its four-colour mode, with no transparent code.
            Put16(s, 0xF800);
            Put16(s, 0x001F);
            Put32(s, 0x50505050);  // per row: texels 0,1 code 0; 2,3 code 1
        }
    if (decoded) {
        *decoded = Picture{w, h, {}};
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // decoded covers only w x h and not the padding of partial blocks. With a width of
                // 6, x = 4 and 5 fall in the left half of the second block and are red.
                std::uint32_t c = (x % 4) < 2 ? 0xFFFF0000 : 0xFF0000FF;
                if (!dxt1 && (y % 4) >= 2) c &= 0x00FFFFFF;
                decoded->argb.push_back(c);
            }
    }
    return s;
}

inline std::string DdsDxt(const char* fourCc, std::uint32_t w, std::uint32_t h, Picture* decoded) {
    // Compressed data carries only the fourCC flag, with a zero bit count and no masks.
    return DdsHeader(w, h, 1, kDdsFourCc, fourCc, 0, nullptr) + DxtBlocks(fourCc, w, h, decoded);
}

inline std::string Jpeg(const Picture& pic, int quality = 100) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = pic.width;
    cinfo.image_height = pic.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Alpha is dropped, and each row is packed as R, G, B bytes.
    std::vector<unsigned char> row(pic.width * 3);
    // next_scanline rises with each row written, so the loop sends the rows in order, one per
    // call.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::uint32_t x = 0; x < pic.width; ++x) {
            std::uint32_t c = pic.At(x, cinfo.next_scanline);
            row[3 * x] = (c >> 16) & 255;
            row[3 * x + 1] = (c >> 8) & 255;
            row[3 * x + 2] = c & 255;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the output, so it is copied into the string before being freed.
    std::string s(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return s;
}

inline void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    // libpng hands every written chunk to this callback, which appends it to the string set as the
    // io pointer.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Nothing is buffered outside the string, so flushing has nothing to do.
inline void PngFlush(png_structp) {}

// colourType: PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_RGB or PNG_COLOR_TYPE_GRAY (8 bits).
inline std::string Png(const Picture& pic, int colourType) {
    std::string s;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &s, PngWrite, PngFlush);
    png_set_IHDR(png, info, pic.width, pic.height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    std::vector<png_byte> row(pic.width * channels);
    for (std::uint32_t y = 0; y < pic.height; ++y) {
        for (std::uint32_t x = 0; x < pic.width; ++x) {
            std::uint32_t c = pic.At(x, y);
            png_byte* p = &row[x * channels];
            if (channels == 1) {
                // Grey takes only the low byte of the texel, which is its blue channel.
                p[0] = c & 255;
                continue;
            }
            p[0] = (c >> 16) & 255;
            p[1] = (c >> 8) & 255;
            p[2] = c & 255;
            // Alpha comes from the top byte of the texel.
            if (channels == 4) p[3] = c >> 24;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return s;
}

// A whole black picture of any size, one bit a pixel: a large one stays a small file.
inline std::string BlankPng(std::uint32_t width, std::uint32_t height) {
    std::string s;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &s, PngWrite, PngFlush);
    // The limits are set to exactly this picture's size, so libpng's header check accepts
    // dimensions beyond its defaults.
    png_set_user_limits(png, width, height);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // At one bit per pixel, a row needs (width+7)/8 bytes, so a width of 9 takes 2 zero bytes.
    const std::vector<png_byte> row((width + 7) / 8, 0);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return s;
}

}  // namespace texture_images
