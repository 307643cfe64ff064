// WAVE and MIDI files the audio tests write for themselves.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace wave_files {

struct Layout {
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    bool floating = false;
    bool extensible = false;
};

inline void Put16(std::string* s, std::uint32_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string* s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A quiet sine of `frames` frames in the layout given.
inline std::string MakeWave(const Layout& layout, int frames) {
    std::string samples;
    const int bytes = layout.bits / 8;
    for (int f = 0; f < frames; ++f) {
        double value = 0.25 * std::sin(f * 0.05);
        for (int c = 0; c < layout.channels; ++c) {
            if (layout.floating && layout.bits == 32) {
                float v = static_cast<float>(value);
                std::uint32_t u;
                std::memcpy(&u, &v, 4);
                Put32(&samples, u);
            } else if (layout.floating) {
                std::uint64_t u;
                std::memcpy(&u, &value, 8);
                Put32(&samples, static_cast<std::uint32_t>(u));
                Put32(&samples, static_cast<std::uint32_t>(u >> 32));
            } else if (layout.bits == 8) {
                samples.push_back(static_cast<char>(128 + static_cast<int>(value * 127)));
            } else {
                auto v = static_cast<std::int64_t>(value * ((1LL << (layout.bits - 1)) - 1));
                for (int b = 0; b < bytes; ++b) samples.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
            }
        }
    }
    std::string fmt;
    const std::uint16_t tag = layout.extensible ? 0xFFFE : layout.floating ? 3 : 1;
    Put16(&fmt, tag);
    Put16(&fmt, static_cast<std::uint32_t>(layout.channels));
    Put32(&fmt, static_cast<std::uint32_t>(layout.rate));
    Put32(&fmt, static_cast<std::uint32_t>(layout.rate * layout.channels * bytes));
    Put16(&fmt, static_cast<std::uint32_t>(layout.channels * bytes));
    Put16(&fmt, static_cast<std::uint32_t>(layout.bits));
    if (layout.extensible) {
        Put16(&fmt, 22);
        Put16(&fmt, static_cast<std::uint32_t>(layout.bits));
        Put32(&fmt, 0);  // channel mask
        Put16(&fmt, layout.floating ? 3 : 1);
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string out = "RIFF";
    Put32(&out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + samples.size()));
    out += "WAVE";
    out += "fmt ";
    Put32(&out, static_cast<std::uint32_t>(fmt.size()));
    out += fmt;
    out += "data";
    Put32(&out, static_cast<std::uint32_t>(samples.size()));
    out += samples;
    return out;
}

// 16-bit stereo at 44100 Hz whose every sample is its frame number modulo 20000 (both channels),
// so that a rendering tells which frame it came from.
inline std::string MakeRamp(int frames) {
    std::string out = MakeWave(Layout{2, 44100, 16, false, false}, frames);
    std::size_t data = out.size() - static_cast<std::size_t>(frames) * 4;
    for (int f = 0; f < frames; ++f) {
        std::uint16_t v = static_cast<std::uint16_t>(f % 20000);
        for (int c = 0; c < 2; ++c) {
            out[data + static_cast<std::size_t>(f) * 4 + c * 2] = static_cast<char>(v & 0xFF);
            out[data + static_cast<std::size_t>(f) * 4 + c * 2 + 1] = static_cast<char>(v >> 8);
        }
    }
    return out;
}

// A 16-bit mono effect at 22050 Hz, four seconds unless told otherwise: long enough to be still
// sounding when a test counts its voices, however slow the machine.
inline std::string MakeEffect(int frames = 4 * 22050) { return MakeWave(Layout{}, frames); }

// A one-track MIDI file, 96 ticks a quarter note, with one note lasting `ticks`.
inline std::string MakeMidi(int ticks = 96) {
    std::string track;
    track += std::string("\x00\x90\x3C\x64", 4);
    // delta time as a variable-length quantity
    std::string delta;
    unsigned v = static_cast<unsigned>(ticks);
    delta.insert(delta.begin(), static_cast<char>(v & 0x7F));
    while (v >>= 7) delta.insert(delta.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    track += delta;
    track += std::string("\x80\x3C\x00", 3);
    track += std::string("\x00\xFF\x2F\x00", 4);
    std::string out = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
    out += "MTrk";
    out.push_back(static_cast<char>((track.size() >> 24) & 0xFF));
    out.push_back(static_cast<char>((track.size() >> 16) & 0xFF));
    out.push_back(static_cast<char>((track.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(track.size() & 0xFF));
    out += track;
    return out;
}

}  // namespace wave_files
