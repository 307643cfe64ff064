// The image decoders (BMP, DDS, JPEG, PNG) on arbitrary bytes, and the pixel work done on what they
// return: colour key, conversion to every layout and back, a mip chain.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    d3dx8::DetectImageFileType(data, size);
    d3dx8::DecodedImage image;
    std::string error;
    if (!d3dx8::DecodeImage(data, size, &image, &error)) return 0;
    if (image.pixels.size() != std::size_t{image.width} * image.height) __builtin_trap();
    d3dx8::ApplyColorKey(&image, 0xFF000000u);
    // Big pictures are decoded in full above; the per-pixel passes below stay on small ones.
    if (image.pixels.size() > (1u << 16)) return 0;
    const d3dx8::ImageFormat formats[] = {
        d3dx8::ImageFormat::R8G8B8,   d3dx8::ImageFormat::A8R8G8B8, d3dx8::ImageFormat::X8R8G8B8,
        d3dx8::ImageFormat::R5G6B5,   d3dx8::ImageFormat::X1R5G5B5, d3dx8::ImageFormat::A1R5G5B5,
        d3dx8::ImageFormat::A4R4G4B4, d3dx8::ImageFormat::X4R4G4B4, d3dx8::ImageFormat::A8,
        d3dx8::ImageFormat::L8,       d3dx8::ImageFormat::A8L8,
    };
    const d3dx8::ImageFormat format = formats[size % (sizeof formats / sizeof formats[0])];
    std::vector<std::uint8_t> texels(image.pixels.size() * d3dx8::BytesPerTexel(format));
    std::vector<std::uint32_t> back(image.pixels.size());
    if (d3dx8::ConvertFromArgb(image.pixels.data(), image.pixels.size(), format, texels.data()))
        d3dx8::ConvertToArgb(texels.data(), back.size(), format, back.data());
    const d3dx8::MipFilter filter = static_cast<d3dx8::MipFilter>(size % 3);
    d3dx8::BuildMipChain(image.pixels.data(), image.width, image.height, 0, filter);
    return 0;
}
