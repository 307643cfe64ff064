// RIFF WAVE files, read by SDL: integer PCM of 8 to 32 bits, 32-bit floats, IMA and MS ADPCM,
// u-law and a-law, plain or in the extensible layout. SDL reads a file's samples whole before it
// says anything of them, taking the data chunk's length as written, so the chunk headers are
// walked here first, over the bytes the loader read: a sound too large to hold is refused before
// SDL reads a sample, and SDL is handed only the two chunks the walk checked, the data chunk's
// length saying what is really there. Handed the file itself, SDL could read it otherwise than
// the walk: it stops at a RIFF size smaller than the chunks and takes the first of two format
// chunks.
#include <SDL2/SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dmusic/dmusic_local.h"
#include "platform/win32/bridge.h"

namespace dmusic {
namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagMsAdpcm = 2;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagALaw = 6;
constexpr std::uint16_t kTagMuLaw = 7;
constexpr std::uint16_t kTagImaAdpcm = 0x11;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

struct RwCloser {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using File = std::unique_ptr<SDL_RWops, RwCloser>;

// What the headers say, before any sample is read.
struct WaveHeader {
    std::uint16_t tag = 0;  // the sub-format's, for the extensible layout
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint16_t blockAlign = 0;
    std::uint32_t rate = 0;
    std::uint64_t formatAt = 0;  // the format chunk's header
    std::uint64_t formatBytes = 0;
    std::uint64_t dataAt = 0;  // the data chunk's header
    std::uint64_t dataBytes = 0;  // as far as the file holds them
    std::uint64_t declaredBytes = 0;  // as the data chunk's header gives them
};

void Put32(char* p, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// "the 'LIST' chunk at byte 36", its name's bytes escaped.
std::string ChunkAt(const std::uint8_t* id, Sint64 at) {
    return "the '" + win32::EscapeText(std::string_view(reinterpret_cast<const char*>(id), 4)) + "' chunk at byte " +
           std::to_string(at);
}

bool IsChunkName(const std::uint8_t* id) {
    return std::all_of(id, id + 4, [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

// Walks the chunks from the start, each odd length followed by its pad byte as RIFF has it, or,
// when `padded` is false, by none. *odd, when given, gets the first chunk of odd length.
bool ReadHeader(SDL_RWops* rw, bool padded, WaveHeader* header, std::string* why, std::string* odd = nullptr) {
    const Sint64 size = SDL_RWsize(rw);
    std::uint8_t riff[12];
    if (size < 12 || SDL_RWseek(rw, 0, RW_SEEK_SET) != 0 || SDL_RWread(rw, riff, 1, sizeof riff) != sizeof riff ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Fail(why, "not a RIFF WAVE file");
    bool haveFormat = false;
    for (;;) {
        const Sint64 at = SDL_RWtell(rw);
        std::uint8_t chunk[8];
        if (at < 0 || SDL_RWread(rw, chunk, 1, sizeof chunk) != sizeof chunk)
            return Fail(why, haveFormat ? "no data chunk" : "no format chunk");
        const std::uint64_t length = Read32(chunk + 4);
        const auto available = static_cast<std::uint64_t>(size - at - 8);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return Fail(why, "no format chunk before the data");
            header->dataAt = static_cast<std::uint64_t>(at);
            header->dataBytes = length < available ? length : available;
            header->declaredBytes = length;
            return true;
        }
        // No chunk after it could be found.
        if (length > available) return Fail(why, ChunkAt(chunk, at) + " runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat) return Fail(why, "two format chunks, the second at byte " + std::to_string(at));
            std::uint8_t body[40] = {};
            if (length < 16) return Fail(why, "damaged format chunk");
            const std::size_t take = length < sizeof body ? static_cast<std::size_t>(length) : sizeof body;
            if (SDL_RWread(rw, body, 1, take) != take) return Fail(why, "damaged format chunk");
            header->tag = Read16(body);
            header->channels = Read16(body + 2);
            header->rate = Read32(body + 4);
            header->blockAlign = Read16(body + 12);
            header->bits = Read16(body + 14);
            if (header->tag == kTagExtensible) {
                if (take < 40) return Fail(why, "damaged extensible format chunk");
                header->tag = Read16(body + 24);
            }
            header->formatAt = static_cast<std::uint64_t>(at);
            header->formatBytes = length;
            haveFormat = true;
        }
        if (odd && odd->empty() && (length & 1) && IsChunkName(chunk)) *odd = ChunkAt(chunk, at);
        const std::uint64_t pad = padded ? length & 1 : 0;
        if (SDL_RWseek(rw, at + 8 + static_cast<Sint64>(length + pad), RW_SEEK_SET) < 0)
            return Fail(why, "damaged chunk");
    }
}

// The walk as RIFF has it; should it fail where one without pad bytes after odd lengths finds
// the chunks, the missing pad byte is what is wrong with the file.
bool ReadChunks(SDL_RWops* rw, WaveHeader* header, std::string* why) {
    if (ReadHeader(rw, true, header, why)) return true;
    WaveHeader unpadded;
    std::string odd;
    if (ReadHeader(rw, false, &unpadded, nullptr, &odd) && !odd.empty())
        return Fail(why, odd + " has an odd length and no pad byte after it");
    return false;
}

// The most frames the data can give and the layout SDL reads them into; false for a sample
// format SDL does not read, which SDL itself then names.
bool Estimate(const WaveHeader& header, std::uint64_t* frames, PcmFormat* layout) {
    layout->channels = header.channels;
    layout->rate = static_cast<int>(header.rate);
    switch (header.tag) {
    case kTagPcm:
        layout->format = header.bits <= 8 ? AUDIO_U8 : header.bits <= 16 ? AUDIO_S16LSB : AUDIO_S32LSB;
        break;
    case kTagFloat: layout->format = AUDIO_F32LSB; break;
    case kTagALaw:
    case kTagMuLaw:
    case kTagMsAdpcm:
    case kTagImaAdpcm: layout->format = AUDIO_S16LSB; break;
    default: return false;
    }
    if (header.blockAlign == 0) return false;
    const std::uint64_t blocks = (header.dataBytes + header.blockAlign - 1) / header.blockAlign;
    if (header.tag == kTagMsAdpcm || header.tag == kTagImaAdpcm)
        *frames = header.dataBytes * 2 / header.channels + 2 * blocks;  // four bits a sample, two more a block
    else
        *frames = header.dataBytes / header.blockAlign;
    return true;
}

// Both the form as read and the device's form must stay within the bound.
bool CheckSize(const PcmFormat& layout, std::uint64_t frames, const PcmFormat& target, std::string* why) {
    const std::size_t frameBytes = layout.FrameBytes();
    if (frameBytes && frames > kLargestSound / frameBytes)
        return Fail(why, std::to_string(frames) + " frames would take more than " +
                             std::to_string(kLargestSound >> 20) + " MB as read");
    return CheckConversion(layout, frames, target, why);
}

}  // namespace

bool DecodeWave(std::string file, const PcmFormat& target, Pcm* out, std::string* why, std::string* cut) {
    if (file.size() > INT_MAX) return Fail(why, "larger than " + std::to_string(INT_MAX >> 20) + " MB");
    WaveHeader header;
    {
        File walk(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())));
        if (!walk) return Fail(why, SDL_GetError());
        if (!ReadChunks(walk.get(), &header, why)) return false;
    }
    if (header.channels == 0 || header.channels > 255) return Fail(why, "unsupported channel count");
    if (header.rate == 0 || header.rate > INT_MAX)
        return Fail(why, "unsupported sample rate " + std::to_string(header.rate) + " Hz");
    std::uint64_t most = 0;
    PcmFormat layout;
    const bool known = Estimate(header, &most, &layout);
    if (known && !CheckSize(layout, most, target, why)) return false;

    // The RIFF header, the format chunk and the data chunk up to the end of its samples, moved
    // together in place, each length made what it holds; of a sample format SDL does not read,
    // only the headers, for SDL to name it. Each part moves towards the start, the data after the
    // format.
    const std::uint64_t dataBytes = known ? header.dataBytes : 0;
    const std::uint64_t formatSpan = 8 + header.formatBytes + (header.formatBytes & 1);
    const std::uint64_t end = 12 + formatSpan + 8 + dataBytes;
    char* const bytes = file.data();
    std::memmove(bytes + 12, bytes + header.formatAt, formatSpan);
    char* const data = bytes + 12 + formatSpan;
    std::memmove(data, bytes + header.dataAt, 8 + dataBytes);
    file.resize(static_cast<std::size_t>(end));
    Put32(file.data() + 4, end - 8);
    Put32(data + 4, dataBytes);
    File wave(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())));
    if (!wave) return Fail(why, SDL_GetError());

    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(wave.get(), 0, &spec, &samples, &length)) return Fail(why, SDL_GetError());
    std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> owned(samples, &SDL_FreeWAV);
    wave.reset();
    std::string().swap(file);  // before the samples are copied: one copy of the sound at a time
    out->format = spec.format;
    out->channels = spec.channels;
    out->rate = spec.freq;
    const std::size_t frameBytes = out->FrameBytes();
    if (!frameBytes || out->rate <= 0) return Fail(why, "no sample layout");
    const std::uint64_t frames = length / frameBytes;
    if (!CheckSize(out->Format(), frames, target, why)) return false;
    out->bytes.assign(samples, samples + frames * frameBytes);
    if (cut) {
        cut->clear();
        if (header.dataBytes < header.declaredBytes)
            *cut = "the data is cut short, " + std::to_string(header.dataBytes) + " of its " +
                   std::to_string(header.declaredBytes) + " bytes are there";
    }
    return true;
}

}  // namespace dmusic
