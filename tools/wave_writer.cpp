// WAVE files: RIFF, a 16-byte fmt chunk for mono 16-bit PCM, then the data chunk.
#include "tools/datagen.h"

namespace datagen {
namespace {

// Writes the low 16 bits of v, low byte first. Every multi-byte field in the file is
// little-endian.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

}  // namespace

std::vector<uint8_t> EncodeWave(const std::vector<int16_t>& samples, int rate) {
    // Two bytes per 16-bit mono sample. The size_t product is cut to 32 bits by the cast.
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataSize);
    PutTag(out, "RIFF");
    // The RIFF size counts every byte after this field: 4 for "WAVE", 24 for the fmt chunk, 8 for
    // the data header, plus the samples. For example, 100 samples give 200 data bytes, 236 here
    // and a 244-byte buffer.
    Put32(out, 36 + dataSize);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, uint32_t(rate));
    // Byte rate is rate times 2 bytes per frame. The next two fields are block align 2 and 16 bits
    // per sample.
    Put32(out, uint32_t(rate * 2));
    Put16(out, 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataSize);
    // The cast keeps the two's-complement bit pattern, so negative samples round-trip.
    for (int16_t s : samples) Put16(out, uint16_t(s));
    return out;
}

bool WriteWave(const std::filesystem::path& path, const std::vector<int16_t>& samples, int rate) {
    return WriteFileBytes(path, EncodeWave(samples, rate));
}

}  // namespace datagen
