// RIFF WAVE files: integer PCM of 8 to 32 bits and IEEE floats of 32 or 64 bits, plain or in the
// extensible layout. Every chunk is bounds-checked; a data chunk cut short keeps its whole frames.
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/dmusic/dmusic_local.h"

namespace dmusic {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Samples the mixer cannot take as they are: 24-bit integers widen to 32, doubles narrow to floats.
void Widen24(const std::uint8_t* in, std::size_t samples, std::vector<std::uint8_t>* out) {
    out->resize(samples * 4);
    for (std::size_t i = 0; i < samples; ++i) {
        std::uint8_t* o = out->data() + i * 4;
        o[0] = 0;
        o[1] = in[i * 3];
        o[2] = in[i * 3 + 1];
        o[3] = in[i * 3 + 2];
    }
}

void NarrowDoubles(const std::uint8_t* in, std::size_t samples, std::vector<std::uint8_t>* out) {
    out->resize(samples * 4);
    for (std::size_t i = 0; i < samples; ++i) {
        std::uint64_t bits = static_cast<std::uint64_t>(Read32(in + i * 8)) |
                             (static_cast<std::uint64_t>(Read32(in + i * 8 + 4)) << 32);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        float narrow = static_cast<float>(value);
        std::uint32_t f;
        std::memcpy(&f, &narrow, sizeof f);
        std::uint8_t* o = out->data() + i * 4;
        o[0] = static_cast<std::uint8_t>(f);
        o[1] = static_cast<std::uint8_t>(f >> 8);
        o[2] = static_cast<std::uint8_t>(f >> 16);
        o[3] = static_cast<std::uint8_t>(f >> 24);
    }
}

}  // namespace

bool DecodeWave(const std::vector<std::uint8_t>& file, Pcm* out, std::string* why) {
    const std::size_t size = file.size();
    const std::uint8_t* data = file.data();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(why, "not a RIFF WAVE file");

    bool haveFormat = false;
    std::uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    const std::uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;

    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint8_t* chunk = data + at;
        std::uint32_t length = Read32(chunk + 4);
        std::size_t body = at + 8;
        std::size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available) return Fail(why, "damaged format chunk");
            tag = Read16(chunk + 8);
            channels = Read16(chunk + 10);
            rate = Read32(chunk + 12);
            blockAlign = Read16(chunk + 20);
            bits = Read16(chunk + 22);
            if (tag == kFormatExtensible) {
                if (length < 40) return Fail(why, "damaged extensible format chunk");
                tag = Read16(chunk + 8 + 24);  // the sub-format's first two bytes
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = data + body;
            sampleBytes = length < available ? length : available;
            break;
        }
        if (length > available) break;
        at = body + length + (length & 1);
    }
    if (!haveFormat) return Fail(why, "no format chunk");
    if (!samples) return Fail(why, "no data chunk");
    if (channels == 0 || channels > 8) return Fail(why, "unsupported channel count");
    if (rate == 0 || rate > 384000) return Fail(why, "unsupported sample rate");

    SDL_AudioFormat format = 0;
    std::size_t sampleSize = bits / 8;
    if (tag == kFormatPcm && bits == 8) format = AUDIO_U8;
    else if (tag == kFormatPcm && bits == 16) format = AUDIO_S16LSB;
    else if (tag == kFormatPcm && (bits == 24 || bits == 32)) format = AUDIO_S32LSB;
    else if (tag == kFormatFloat && (bits == 32 || bits == 64)) format = AUDIO_F32LSB;
    else return Fail(why, "unsupported sample format");
    if (bits % 8 != 0 || blockAlign != sampleSize * channels) return Fail(why, "damaged block alignment");

    std::size_t frames = sampleBytes / blockAlign;
    std::size_t count = frames * channels;
    out->format = format;
    out->channels = channels;
    out->rate = static_cast<int>(rate);
    if (bits == 24)
        Widen24(samples, count, &out->bytes);
    else if (tag == kFormatFloat && bits == 64)
        NarrowDoubles(samples, count, &out->bytes);
    else
        out->bytes.assign(samples, samples + count * sampleSize);
    return true;
}

}  // namespace dmusic
