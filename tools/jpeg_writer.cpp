// JPEG files through libjpeg, written to memory first so a failure leaves no half file.
#include <cstdio>
#include <jpeglib.h>

#include "tools/datagen.h"

namespace datagen {

// Compresses the whole image into a buffer that libjpeg's memory destination allocates, then
// writes it with one WriteFileBytes call. Only r, g and b of each pixel go in, because
// input_components is 3 with JCS_RGB, so alpha is dropped.
bool WriteJpeg(const std::filesystem::path& path, const Image& image, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One packed RGB row is reused for every scanline. jpeg_write_scanlines advances
    // next_scanline, and the loop uses it as the row index to read.
    std::vector<JSAMPLE> row(size_t(image.width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, int(info.next_scanline));
            row[size_t(x) * 3] = p.r;
            row[size_t(x) * 3 + 1] = p.g;
            row[size_t(x) * 3 + 2] = p.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before free, because the buffer is owned by the memory destination.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    free(buffer);
    return WriteFileBytes(path, bytes);
}

}  // namespace datagen
