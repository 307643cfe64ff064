// Standard MIDI files: the header and tracks are read here for the length and to refuse damaged
// files; the sound is rendered by SDL_mixer's synthesiser when one is installed.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/dmusic/dmusic_local.h"

namespace dmusic {
namespace {

// Reads a big-endian 32-bit value, the byte order of MIDI chunk lengths; the caller must have four
// bytes readable at p.
std::uint32_t ReadBig32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
// The 16-bit form, used for the track count and the division in the header.
std::uint16_t ReadBig16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Stores the reason when one is wanted and returns false, so a check can fail in one line.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// A variable-length quantity of at most four bytes.
bool ReadVarLen(const std::uint8_t* p, std::size_t end, std::size_t* at, std::uint32_t* value) {
    *value = 0;
    // Each byte gives seven bits, high bit first, so the value fits in 28 bits; for example 0x81
    // 0x00 gives (1 << 7) | 0 = 128.
    for (int i = 0; i < 4; ++i) {
        if (*at >= end) return false;
        std::uint8_t byte = p[(*at)++];
        *value = (*value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    // A fourth byte that still has its high bit set makes a quantity longer than four bytes, which
    // is refused.
    return false;
}

// Walks one track's events; *ticks is the time of its last event.
bool WalkTrack(const std::uint8_t* p, std::size_t end, std::uint64_t* ticks) {
    // at counts from the start of the track's data and end is its length; status carries running
    // status from one event to the next.
    std::size_t at = 0;
    std::uint8_t status = 0;
    std::uint64_t time = 0;
    while (at < end) {
        std::uint32_t delta;
        if (!ReadVarLen(p, end, &at, &delta)) return false;
        time += delta;
        if (at >= end) return false;
        std::uint8_t byte = p[at];
        // A byte with its high bit set is a new status; otherwise the last status runs on and this
        // byte is the first data byte, so at stays put.
        if (byte & 0x80) {
            status = byte;
            ++at;
        } else if (!status) {
            return false;  // running status with nothing to run on
        }
        if (status == 0xFF) {
            if (at >= end) return false;
            std::uint8_t type = p[at++];
            std::uint32_t length;
            // The length is compared with end - at rather than added to at, so a huge value cannot
            // wrap; ReadVarLen leaves at no greater than end.
            if (!ReadVarLen(p, end, &at, &length) || length > end - at) return false;
            at += length;
            // Meta and system exclusive events end running status, so data bytes that follow
            // without a new status byte fail the track.
            status = 0;
            // The walk stops at end of track even when bytes follow it; a track without one ends
            // at its chunk's end and still counts.
            if (type == 0x2F) break;  // end of track
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length;
            if (!ReadVarLen(p, end, &at, &length) || length > end - at) return false;
            at += length;
            status = 0;
        } else {
            std::uint8_t kind = status & 0xF0;
            // Program change and channel pressure carry one data byte; the other channel messages
            // carry two.
            std::size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            // This branch handles only channel messages, so system statuses other than 0xF0, 0xF7
            // and 0xFF are refused.
            if (status >= 0xF0) return false;
            if (dataBytes > end - at) return false;
            at += dataBytes;
        }
    }
    *ticks = time;
    return true;
}

}  // namespace

bool ParseMidi(const std::vector<std::uint8_t>& file, MUSIC_TIME* length, std::string* why) {
    const std::uint8_t* data = file.data();
    std::size_t size = file.size();
    // A header shorter than 6 bytes cannot hold the format, track count and division, which end at
    // byte 14.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0 || ReadBig32(data + 4) < 6)
        return Fail(why, "not a standard MIDI file");
    std::uint32_t headerLength = ReadBig32(data + 4);
    if (headerLength > size - 8) return Fail(why, "damaged MIDI header");
    std::uint16_t tracks = ReadBig16(data + 10);
    std::uint16_t division = ReadBig16(data + 12);
    if (tracks == 0 || division == 0) return Fail(why, "damaged MIDI header");

    std::uint64_t last = 0;
    // Tracks begin after the header's stated length, so any extra header bytes are skipped.
    std::size_t at = 8 + headerLength;
    int found = 0;
    // Fewer tracks than the header promises are accepted as long as one is found; chunks that are
    // not MTrk are skipped without counting.
    while (found < tracks && at + 8 <= size) {
        std::uint32_t chunkLength = ReadBig32(data + at + 4);
        // at + 8 <= size holds here, so size - at - 8 cannot wrap.
        if (chunkLength > size - at - 8) return Fail(why, "damaged MIDI track");
        if (std::memcmp(data + at, "MTrk", 4) == 0) {
            std::uint64_t ticks = 0;
            if (!WalkTrack(data + at + 8, chunkLength, &ticks)) return Fail(why, "damaged MIDI track");
            last = std::max(last, ticks);
            ++found;
        }
        at += 8 + chunkLength;
    }
    if (found == 0) return Fail(why, "no MIDI track");
    // A set top bit in the division means SMPTE timing, for which the length is given as 0.
    if (division & 0x8000) {
        *length = 0;
    } else {
        // Ticks become music time by the ratio of DMUS_PPQ to the ticks per quarter note; with a
        // division of 480, 960 ticks make 2 * DMUS_PPQ, and the result is held at INT32_MAX.
        std::uint64_t mt = last * DMUS_PPQ / division;
        *length = mt > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<MUSIC_TIME>(mt);
    }
    return true;
}

bool RenderMidi(const std::vector<std::uint8_t>& file, Pcm* out) {
    std::uint16_t format;
    int channels, rate;
    // With no device open, or a silent one, there is no format to render into and the call fails.
    if (!Mixer::Get().DeviceFormat(&format, &channels, &rate)) return false;
    // SDL_RWFromConstMem takes its size as an int.
    if (file.size() > static_cast<std::size_t>(INT_MAX)) return false;
    SDL_RWops* source = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (!source) return false;
    // The source is closed here: the mixer leaves it open when no synthesiser takes the file.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(source, 0);
    SDL_RWclose(source);
    if (!chunk) return false;
    out->format = format;
    out->channels = channels;
    out->rate = rate;
    out->bytes.assign(chunk->abuf, chunk->abuf + chunk->alen);
    Mix_FreeChunk(chunk);
    std::size_t frameBytes = out->FrameBytes();
    // A partial frame at the end is cut off; with 4-byte frames, 10 bytes become 8.
    if (frameBytes) out->bytes.resize(out->bytes.size() / frameBytes * frameBytes);
    // A render that yields no whole frame counts as a failure.
    return !out->bytes.empty();
}

}  // namespace dmusic
