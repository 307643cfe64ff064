// DDS files: one uncompressed A8R8G8B8 level (BGRA bytes in memory).
#include "tools/datagen.h"

namespace datagen {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> EncodeDdsArgb(const Image& image) {
    std::vector<uint8_t> out;
    out.reserve(128 + image.pixels.size() * 4);
    Put32(out, 0x20534444);  // "DDS "
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
    Put32(out, uint32_t(image.height));
    Put32(out, uint32_t(image.width));
    Put32(out, uint32_t(image.width * 4));
    Put32(out, 0);  // depth
    Put32(out, 0);  // mip levels
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0x41);  // RGB with alpha
    Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
    Put32(out, 0x1000);  // texture
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (const Rgba& p : image.pixels) {
        out.push_back(p.b);
        out.push_back(p.g);
        out.push_back(p.r);
        out.push_back(p.a);
    }
    return out;
}

bool WriteDds(const std::filesystem::path& path, const Image& image) {
    return WriteFileBytes(path, EncodeDdsArgb(image));
}

}  // namespace datagen
