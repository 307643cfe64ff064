// JPEG through libjpeg. The library reports errors through a callback that must not return; ours
// jumps back to the one frame that called setjmp. That frame and every frame the jump crosses hold
// only trivially destructible locals, so no destructor is skipped.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// The message codes, for telling a file cut short from other warnings.
#include <jerror.h>

#include "platform/d3dx8/image_decoders.h"

namespace d3dx8 {
namespace {

struct JpegErrors {
    jpeg_error_mgr base;  // first, so the library's pointer is also ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];  // the first warning
    unsigned warnings;
    bool endOfData;  // the data ran out (the library then makes up an end marker)
    bool dataShort;  // a scan ended before its blocks did (they are decoded as flat)
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// A warning (stray bytes before a marker, a missing end marker, a premature end filled with grey)
// leaves a picture the library stands behind, as image viewers show it; it is kept and logged.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) errors->endOfData = true;
    if (cinfo->err->msg_code == JWRN_HIT_MARKER) errors->dataShort = true;
    if (errors->warnings++ == 0) (*cinfo->err->format_message)(cinfo, errors->warning);
}

// Writes little-endian ARGB texels to dst.
void ConvertRow(const JSAMPLE* src, const jpeg_decompress_struct& cinfo, std::uint8_t* dst) {
    const JDIMENSION w = cinfo.output_width;
    auto put = [dst](std::size_t x, std::uint32_t c) { std::memcpy(dst + 4 * x, &c, 4); };
    if (cinfo.out_color_space == JCS_GRAYSCALE) {
        for (JDIMENSION x = 0; x < w; ++x) put(x, 0xFF000000u | 0x010101u * src[x]);
    } else if (cinfo.out_color_space == JCS_CMYK) {
        // Adobe writes CMYK inverted, so each channel is already 255 - ink.
        const bool inverted = cinfo.saw_Adobe_marker;
        for (JDIMENSION x = 0; x < w; ++x) {
            const JSAMPLE* s = src + x * 4;
            std::uint32_t c = s[0], m = s[1], y = s[2], k = s[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            const std::uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
            put(x, 0xFF000000u | (r << 16) | (g << 8) | b);
        }
    }
}

// Returns false with errors->message set. Only trivially destructible locals in here.
bool RunDecompress(jpeg_decompress_struct* cinfo, JpegErrors* errors, const std::uint8_t* data, std::size_t size,
                   const ImageLimits& limits, const DirectTarget* target, std::string* limitError,
                   DecodedImage* out) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    if (!WithinLimits(cinfo->image_width, cinfo->image_height, limits, "JPEG", limitError)) {
        std::snprintf(errors->message, sizeof errors->message, "%s", limitError->c_str());
        return false;
    }
    if (!ImageSizeAllowed(cinfo->image_width, cinfo->image_height)) {
        std::snprintf(errors->message, sizeof errors->message, "JPEG size out of range (%ux%u)",
                      static_cast<unsigned>(cinfo->image_width), static_cast<unsigned>(cinfo->image_height));
        return false;
    }
    // A Huffman-coded block takes at least one bit, so a file far smaller than its size claims is cut
    // short; refuse it before the library allocates for the whole picture.
    if (!cinfo->arith_code &&
        std::uint64_t{cinfo->image_width} * cinfo->image_height > std::uint64_t{size} * 1024 + (1u << 20)) {
        std::snprintf(errors->message, sizeof errors->message, "JPEG data too short for its size (%ux%u)",
                      static_cast<unsigned>(cinfo->image_width), static_cast<unsigned>(cinfo->image_height));
        return false;
    }
    switch (cinfo->jpeg_color_space) {
        case JCS_GRAYSCALE: cinfo->out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: cinfo->out_color_space = JCS_CMYK; break;
        // Blue, green, red, opaque alpha: each texel comes out as the little-endian 0xFFRRGGBB.
        default: cinfo->out_color_space = JCS_EXT_BGRA; break;
    }
    jpeg_start_decompress(cinfo);
    const bool direct = cinfo->out_color_space == JCS_EXT_BGRA;
    const int wanted = cinfo->out_color_space == JCS_GRAYSCALE ? 1 : 4;
    if (cinfo->output_components != wanted || cinfo->output_width != cinfo->image_width ||
        cinfo->output_height != cinfo->image_height) {
        std::snprintf(errors->message, sizeof errors->message, "unexpected JPEG output layout");
        return false;
    }
    const JDIMENSION stride = cinfo->output_width * static_cast<JDIMENSION>(wanted);
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, stride, 1);

    out->fileType = ImageFileType::Jpeg;
    out->format = cinfo->out_color_space == JCS_GRAYSCALE ? ImageFormat::L8 : ImageFormat::X8R8G8B8;
    out->hasAlpha = false;
    out->width = cinfo->output_width;
    out->height = cinfo->output_height;
    const ArgbRows rows = AskTarget(target, out);
    if (!rows.bits) out->pixels.resize(std::size_t{out->width} * out->height);
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        std::uint8_t* dst =
            rows.bits ? rows.bits + std::size_t{y} * rows.pitch
                      : reinterpret_cast<std::uint8_t*>(out->pixels.data() + std::size_t{y} * out->width);
        JSAMPROW into = direct ? dst : row[0];
        if (jpeg_read_scanlines(cinfo, &into, 1) != 1) {
            std::snprintf(errors->message, sizeof errors->message, "JPEG data truncated");
            return false;
        }
        if (!direct) ConvertRow(row[0], *cinfo, dst);
    }
    // Keyed in a pass of its own: measured faster than row by row between the library's calls.
    if (rows.bits)
        for (JDIMENSION y = 0; y < out->height; ++y)
            FinishArgbRow(rows, rows.bits + std::size_t{y} * rows.pitch, out->width);
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, const ImageLimits& limits, DecodedImage* out,
                std::string* error, const DirectTarget* target) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&errors, 0, sizeof errors);
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = OnJpegMessage;

    std::string limitError;
    const bool ok = RunDecompress(&cinfo, &errors, data, size, limits, target, &limitError, out);
    jpeg_destroy_decompress(&cinfo);
    if (!limitError.empty()) return SetError(error, limitError);
    if (!ok) {
        errors.message[sizeof errors.message - 1] = '\0';
        if (errors.endOfData)
            return SetError(error, "cut short at byte " + std::to_string(size) + " (" + errors.message + ")");
        return SetError(error, std::string("bad JPEG: ") + errors.message);
    }
    if (errors.endOfData) {
        out->damage = "cut short at byte " + std::to_string(size) +
                      (errors.dataShort ? " (the picture is loaded in part)" : " (the file ends before its end marker)");
    } else if (errors.warnings > 0) {
        errors.warning[sizeof errors.warning - 1] = '\0';
        out->damage = "loaded despite " + std::to_string(errors.warnings) + " warning(s), the first: " + errors.warning;
    }
    out->fileType = ImageFileType::Jpeg;
    out->hasAlpha = false;
    return true;
}

}  // namespace d3dx8
