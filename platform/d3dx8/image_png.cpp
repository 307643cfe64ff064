// PNG through libpng: every colour type and bit depth, tRNS transparency, 16-bit channels scaled
// to 8, interlaced or not. libpng's error callback jumps back to the frame that called setjmp;
// that frame holds only trivially destructible locals, so the jump skips no destructor.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx8/image_decoders.h"

namespace d3dx8 {
namespace {

struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    std::uint64_t imageDataBytes;  // the IDAT chunks' lengths, summed
    char message[160];
    bool cutShort;  // the data ended before what libpng asked for
    bool tooLarge;  // a picture larger than the caller takes: not a fault of the file
};

std::uint32_t ReadBe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint64_t CountImageData(const std::uint8_t* data, std::size_t size) {
    std::uint64_t total = 0;
    for (std::size_t at = 8; size - at >= 8;) {
        const std::uint32_t length = ReadBe32(data + at);
        const std::size_t present = std::min<std::size_t>(length, size - at - 8);  // a cut chunk counts what is there
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) total += present;
        if (present < length) break;
        at += std::size_t{length} + 12;
        if (at > size) break;
    }
    return total;
}

int ChannelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp text) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep dst, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->size - source->pos < length) {
        source->cutShort = true;
        png_error(png, "PNG data truncated");
    }
    std::memcpy(dst, source->data + source->pos, length);
    source->pos += length;
}

// Returns false with source->message set. Only trivially destructible locals in here; the row
// pointers live in the caller.
bool RunRead(png_structp png, png_infop info, PngSource* source, const ImageLimits& limits, DecodedImage* out,
             std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, ReadFromMemory);
    png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
    png_set_chunk_malloc_max(png, 16u << 20);  // bounds text and profile chunks, compressed or not
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    std::string limitError;
    if (!WithinLimits(width, height, limits, "PNG", &limitError)) {
        std::snprintf(source->message, sizeof source->message, "%s", limitError.c_str());
        source->tooLarge = true;
        return false;
    }
    if (!ImageSizeAllowed(width, height)) {
        std::snprintf(source->message, sizeof source->message, "PNG size out of range (%ux%u)",
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
        return false;
    }
    // Deflate expands at most about 1032 to 1, so rows far beyond that are not in the file; refuse
    // them before allocating the picture.
    const std::uint64_t rowBytes = (std::uint64_t{width} * depth * ChannelsOf(colorType) + 7) / 8;
    if (std::uint64_t{height} * (rowBytes + 1) > source->imageDataBytes * 1100 + 4096) {
        std::snprintf(source->message, sizeof source->message, "PNG data too short for its size (%ux%u)",
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
        return false;
    }
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alphaChannel = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;

    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (gray && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (gray) png_set_gray_to_rgb(png);
    if (!alphaChannel && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);  // B, G, R, A bytes: each texel lands as the little-endian 0xAARRGGBB
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        std::snprintf(source->message, sizeof source->message, "unexpected PNG row layout");
        return false;
    }

    out->width = width;
    out->height = height;
    out->pixels.resize(std::size_t{width} * height);
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        (*rows)[y] = reinterpret_cast<png_bytep>(out->pixels.data() + std::size_t{y} * width);
    }
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        out->format = ImageFormat::P8;
    } else if (gray) {
        out->format = alphaChannel || transparency ? ImageFormat::A8L8 : ImageFormat::L8;
    } else {
        out->format = alphaChannel || transparency ? ImageFormat::A8R8G8B8 : ImageFormat::R8G8B8;
    }
    out->hasAlpha = alphaChannel || transparency;
    return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* error) {
    PngSource source{data, size, 0, CountImageData(data, size), {}, false, false};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnPngError, OnPngWarning);
    if (!png) return SetError(error, "PNG reader could not be created");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return SetError(error, "PNG reader could not be created");
    }
    std::vector<png_bytep> rows;
    const bool ok = RunRead(png, info, &source, limits, out, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        source.message[sizeof source.message - 1] = '\0';
        if (source.cutShort)
            return SetError(error, "cut short at byte " + std::to_string(size) + " (inside the PNG data)");
        if (source.tooLarge) return SetError(error, source.message);
        return SetError(error, std::string("bad PNG: ") + source.message);
    }
    out->fileType = ImageFileType::Png;
    return true;
}

}  // namespace d3dx8
