// WAVE and MIDI files the audio tests write for themselves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wave_files {

enum class Encoding { Pcm, Float, MuLaw, ALaw, ImaAdpcm, MsAdpcm };

// The defaults describe MakeEffect's file: mono, 22050 Hz, 16-bit PCM.
struct Layout {
    int channels = 1;
    int rate = 22050;
    int bits = 16;  // of PCM and floats; the others have their own
    Encoding encoding = Encoding::Pcm;
    // Writes the extended format header, with the tag carried in its subformat in place of the
    // plain tag.
    bool extensible = false;
};

// Little-endian. Put32 writes the low half first, so 0x12345678 becomes the bytes 78 56 34 12.
inline void Put16(std::string* s, std::uint32_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string* s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// ---- Encoders, after the G.711 and the IMA and Microsoft ADPCM descriptions ----

inline std::uint8_t MuLawOf(int sample) {
    constexpr int kBias = 0x84, kClip = 32635;
    const int sign = sample < 0 ? 0x80 : 0;
    // The magnitude is clipped, then biased, so every result has its highest set bit somewhere in
    // bits 7 to 14.
    int magnitude = std::min(sample < 0 ? -sample : sample, kClip) + kBias;
    int exponent = 7;
    // The exponent is the position of that highest bit, from 14 down to 7, counted as 7 down to 0.
    for (int mask = 0x4000; !(magnitude & mask) && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    // For example, sample 0 gives magnitude 132, exponent 0 and mantissa (132 >> 3) & 15 = 0, so
    // the byte is ~0 = 0xFF.
    return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

inline std::uint8_t ALawOf(int sample) {
    // Drops the three low bits of the 16-bit sample.
    int value = sample >> 3;  // 13 bits
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // Negative values use the other mask and fold to -value - 1, so -1 maps to 0.
        value = -value - 1;
    }
    int segment = 0;
    while (segment < 8 && value > (0x20 << segment) - 1) ++segment;
    if (segment >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
    int code = segment << 4;
    // Segments 0 and 1 keep bits 1 to 4 of the value; higher segments keep the four bits above the
    // segment's shift.
    code |= segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
    return static_cast<std::uint8_t>(code ^ mask);
}

constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexMoves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Starts at the step that fits the sine's steepest slope.
struct ImaChannel {
    // predictor and index carry the encoder's state from one sample to the next; each code is a
    // sign bit 8 plus three magnitude bits.
    int predictor = 0;
    int index = 43;

    // Compares the difference with step, step/2 and step/4, setting bits 4, 2 and 1 and
    // subtracting each one that fits. moved sums step/8 and the steps taken, which is the
    // difference a decoder rebuilds, so predictor follows the decoder rather than the input. For
    // example, a difference of 1.5 steps sets bit 4, leaves half a step, sets bit 2 and gives code
    // 6.
    int Encode(int sample) {
        int step = kImaSteps[index];
        int difference = sample - predictor;
        int code = 0;
        if (difference < 0) {
            code = 8;
            difference = -difference;
        }
        int moved = step >> 3;
        for (int bit = 4; bit; bit >>= 1, step >>= 1) {
            if (difference >= step) {
                code |= bit;
                difference -= step;
                moved += step;
            }
        }
        predictor = std::clamp(predictor + (code & 8 ? -moved : moved), -32768, 32767);
        // index moves by the entry for the magnitude bits and stays within 0 to 88, the range of
        // kImaSteps.
        index = std::clamp(index + kImaIndexMoves[code & 7], 0, 88);
        return code;
    }
};

constexpr int kMsCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
constexpr int kMsAdaption[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Always the first predictor: the previous sample.
struct MsChannel {
    int sample1 = 0, sample2 = 0;
    int delta = 16;

    int Encode(int sample) {
        // With the first coefficient pair this is sample1 * 256 / 256, which is just sample1.
        const int predicted = (sample1 * kMsCoefficients[0][0] + sample2 * kMsCoefficients[0][1]) / 256;
        const double error = static_cast<double>(sample - predicted) / delta;
        // The error is in units of delta, rounded and clamped to a signed 4-bit code. For example,
        // with sample1 100, sample 140 and delta 16, the error is 2.5, the code 3 and the decoded
        // value 148.
        const int code = std::clamp(static_cast<int>(std::lround(error)), -8, 7);
        const int decoded = std::clamp(predicted + code * delta, -32768, 32767);
        sample2 = sample1;
        sample1 = decoded;
        // code & 0x0F indexes the table, so codes -8 to -1 use entries 8 to 15; delta never falls
        // below 16.
        delta = std::max(16, kMsAdaption[code & 0x0F] * delta / 256);
        // The nibble is the code in two's complement, so -1 becomes 15.
        return code & 0x0F;
    }
};

// Block sizes of the ADPCM layouts: 256 bytes a channel.
inline int AdpcmBlockAlign(const Layout& layout) { return 256 * layout.channels; }
inline int AdpcmFramesPerBlock(const Layout& layout) {
    const int perChannel = AdpcmBlockAlign(layout) / layout.channels;
    // IMA: 4 header bytes leave 252 bytes, or 504 samples, which with the header sample make 505
    // frames. Microsoft: 7 header bytes leave 249 bytes, or 498 samples, which with two header
    // samples make 500 frames.
    return layout.encoding == Encoding::ImaAdpcm ? (perChannel - 4) * 2 + 1 : (perChannel - 7) * 2 + 2;
}

inline bool IsAdpcm(const Layout& layout) {
    return layout.encoding == Encoding::ImaAdpcm || layout.encoding == Encoding::MsAdpcm;
}

// The frames a file of `frames` holds: ADPCM rounds up to whole blocks.
inline int WaveFrames(const Layout& layout, int frames) {
    if (!IsAdpcm(layout)) return frames;
    const int perBlock = AdpcmFramesPerBlock(layout);
    // Rounds up to whole blocks, so 1000 IMA frames become 1010.
    return (frames + perBlock - 1) / perBlock * perBlock;
}

// The sound every generated file holds: a quiet sine, the same on every channel.
inline double SineAt(int frame) { return 0.25 * std::sin(frame * 0.05); }
// The peak is 0.25 of full scale, about 8192.
inline int Sine16At(int frame) { return static_cast<int>(std::lround(SineAt(frame) * 32767)); }

inline std::string EncodeIma(const Layout& layout, int frames) {
    std::string out;
    const int perBlock = AdpcmFramesPerBlock(layout);
    std::vector<ImaChannel> state(static_cast<std::size_t>(layout.channels));
    // Every block encodes its full perBlock frames, even past `frames`, which is what WaveFrames
    // counts.
    for (int block = 0; block < frames; block += perBlock) {
        for (auto& channel : state) {
            // The header holds the block's first sample exactly and resets the predictor to it;
            // index carries on from the previous block and is written as it stands, followed by a
            // zero byte.
            channel.predictor = Sine16At(block);
            Put16(&out, static_cast<std::uint16_t>(channel.predictor));
            out.push_back(static_cast<char>(channel.index));
            out.push_back(0);
        }
        // Groups of eight samples, four bytes a channel, the earlier sample in the low nibble.
        for (int group = block + 1; group < block + perBlock; group += 8) {
            for (auto& channel : state) {
                for (int pair = 0; pair < 8; pair += 2) {
                    const int low = channel.Encode(Sine16At(group + pair));
                    const int high = channel.Encode(Sine16At(group + pair + 1));
                    out.push_back(static_cast<char>(low | (high << 4)));
                }
            }
        }
    }
    return out;
}

inline std::string EncodeMs(const Layout& layout, int frames) {
    std::string out;
    const int perBlock = AdpcmFramesPerBlock(layout);
    const auto channels = static_cast<std::size_t>(layout.channels);
    std::vector<MsChannel> state(channels);
    for (int block = 0; block < frames; block += perBlock) {
        // Predictor index 0 for every channel: the first coefficient pair, the one MsChannel uses.
        for (std::size_t c = 0; c < channels; ++c) out.push_back(0);  // predictor
        for (auto& channel : state) {
            channel.delta = 16;
            Put16(&out, static_cast<std::uint16_t>(channel.delta));
        }
        for (auto& channel : state) {
            // The header holds all deltas, then every sample1 (frame block+1), then every sample2
            // (frame block); the codes begin at frame block+2.
            channel.sample1 = Sine16At(block + 1);
            Put16(&out, static_cast<std::uint16_t>(channel.sample1));
        }
        for (auto& channel : state) {
            channel.sample2 = Sine16At(block);
            Put16(&out, static_cast<std::uint16_t>(channel.sample2));
        }
        // The rest, channels interleaved, the earlier in the high nibble.
        int nibble = 0, byte = 0;
        for (int f = block + 2; f < block + perBlock; ++f) {
            for (auto& channel : state) {
                const int code = channel.Encode(Sine16At(f));
                // The first code goes to the high nibble; the byte is pushed once the low nibble
                // is filled.
                byte = nibble ? byte | code : code << 4;
                if (nibble) out.push_back(static_cast<char>(byte));
                nibble ^= 1;
            }
        }
    }
    return out;
}

// A file of the sine, `frames` long (ADPCM: WaveFrames of it), in the layout given.
inline std::string MakeWave(const Layout& layout, int frames) {
    std::string samples;
    int bits = layout.bits, blockAlign = 0;
    std::uint16_t tag = 1;
    std::string extra;  // the format's own fields after the common ones
    // Each case sets the format tag, the bits and the block alignment, and fills samples; extra
    // receives the bytes the format adds after the common fields.
    switch (layout.encoding) {
    case Encoding::Pcm:
    case Encoding::Float:
        tag = layout.encoding == Encoding::Float ? 3 : 1;
        blockAlign = layout.channels * bits / 8;
        for (int f = 0; f < frames; ++f) {
            const double value = SineAt(f);
            for (int c = 0; c < layout.channels; ++c) {
                if (layout.encoding == Encoding::Float && bits == 32) {
                    float v = static_cast<float>(value);
                    std::uint32_t u;
                    std::memcpy(&u, &v, 4);
                    Put32(&samples, u);
                } else if (layout.encoding == Encoding::Float) {
                    std::uint64_t u;
                    std::memcpy(&u, &value, 8);
                    Put32(&samples, static_cast<std::uint32_t>(u));
                    Put32(&samples, static_cast<std::uint32_t>(u >> 32));
                } else if (bits == 8) {
                    // 8-bit PCM is unsigned around 128. Wider PCM is signed little-endian, scaled
                    // to the largest positive value: 0.25 in 16 bits truncates to 8191.
                    samples.push_back(static_cast<char>(128 + static_cast<int>(value * 127)));
                } else {
                    auto v = static_cast<std::int64_t>(value * ((1LL << (bits - 1)) - 1));
                    for (int b = 0; b < bits / 8; ++b) samples.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
                }
            }
        }
        break;
    case Encoding::MuLaw:
    case Encoding::ALaw:
        tag = layout.encoding == Encoding::MuLaw ? 7 : 6;
        bits = 8;
        blockAlign = layout.channels;
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < layout.channels; ++c)
                samples.push_back(static_cast<char>(layout.encoding == Encoding::MuLaw ? MuLawOf(Sine16At(f))
                                                                                       : ALawOf(Sine16At(f))));
        // An extra-size field of 0.
        Put16(&extra, 0);
        break;
    case Encoding::ImaAdpcm:
        tag = 0x11;
        bits = 4;
        blockAlign = AdpcmBlockAlign(layout);
        samples = EncodeIma(layout, frames);
        // Extra size 2, then the frames per block.
        Put16(&extra, 2);
        Put16(&extra, static_cast<std::uint32_t>(AdpcmFramesPerBlock(layout)));
        break;
    case Encoding::MsAdpcm:
        tag = 2;
        bits = 4;
        blockAlign = AdpcmBlockAlign(layout);
        samples = EncodeMs(layout, frames);
        // Extra size 32: the frames per block, the count 7, then seven coefficient pairs of four
        // bytes each.
        Put16(&extra, 4 + 7 * 4);
        Put16(&extra, static_cast<std::uint32_t>(AdpcmFramesPerBlock(layout)));
        Put16(&extra, 7);
        for (const auto& pair : kMsCoefficients) {
            Put16(&extra, static_cast<std::uint16_t>(pair[0]));
            Put16(&extra, static_cast<std::uint16_t>(pair[1]));
        }
        break;
    }
    // The byte rate is rate * blockAlign / framesPerBlock, computed in 64 bits: mono IMA at 22050
    // Hz gives 22050 * 256 / 505 = 11177.
    const int framesPerBlock = IsAdpcm(layout) ? AdpcmFramesPerBlock(layout) : 1;
    std::string fmt;
    Put16(&fmt, layout.extensible ? 0xFFFE : tag);
    Put16(&fmt, static_cast<std::uint32_t>(layout.channels));
    Put32(&fmt, static_cast<std::uint32_t>(layout.rate));
    Put32(&fmt, static_cast<std::uint32_t>(static_cast<long long>(layout.rate) * blockAlign / framesPerBlock));
    Put16(&fmt, static_cast<std::uint32_t>(blockAlign));
    Put16(&fmt, static_cast<std::uint32_t>(bits));
    // The extensible form carries size 22, the valid bits, a zero channel mask, and a subformat
    // made of the real tag followed by fixed bytes; extra is not written in this form.
    if (layout.extensible) {
        Put16(&fmt, 22);
        Put16(&fmt, static_cast<std::uint32_t>(bits));
        Put32(&fmt, 0);  // channel mask
        Put16(&fmt, tag);
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    } else {
        fmt += extra;
    }
    std::string out = "RIFF";
    // The RIFF length counts WAVE (4 bytes), the fmt header (8) and its body, and the data header
    // (8) and its body.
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
    std::string out = MakeWave(Layout{2, 44100, 16}, frames);
    // The data chunk comes last, at 4 bytes per stereo 16-bit frame, so its samples start frames *
    // 4 bytes before the end. They are overwritten with the ramp, so frame 20001 holds 1.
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

// 52 bytes whose data chunk says 2,147,483,600 bytes: the eight there are four frames of the effect.
inline std::string MakeTinyWaveClaimingGigabytes() {
    std::string out = MakeWave(Layout{}, 4);
    std::string length;
    Put32(&length, 2147483600u);
    // With 8 bytes of samples, the data length field starts 12 bytes from the end, and only that
    // field changes.
    return out.replace(out.size() - 12, 4, length);
}

// A chunk's header: its name and the length it says.
inline std::string ChunkHeader(const std::string& id, std::uint32_t length) {
    std::string out = id;
    Put32(&out, length);
    return out;
}

// A whole format chunk of MPEG layer 3, which SDL does not read.
inline std::string MpegFormatChunk() {
    std::string out = ChunkHeader("fmt ", 16);
    // Sixteen body bytes in the order MakeWave writes its common fields: tag, channels, rate, byte
    // rate, block alignment and bits.
    for (std::uint32_t v : {0x55u, 1u}) Put16(&out, v);
    for (std::uint32_t v : {44100u, 16000u}) Put32(&out, v);
    for (std::uint32_t v : {1u, 0u}) Put16(&out, v);
    return out;
}

// A one-track MIDI file, 96 ticks a quarter note, with one note lasting `ticks`.
inline std::string MakeMidi(int ticks = 96) {
    std::string track;
    track += std::string("\x00\x90\x3C\x64", 4);
    // delta time as a variable-length quantity
    std::string delta;
    unsigned v = static_cast<unsigned>(ticks);
    // The low seven bits go last, and each higher group is put in front with bit 7 set, so 200
    // becomes 0x81 0x48.
    delta.insert(delta.begin(), static_cast<char>(v & 0x7F));
    while (v >>= 7) delta.insert(delta.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    track += delta;
    track += std::string("\x80\x3C\x00", 3);
    track += std::string("\x00\xFF\x2F\x00", 4);
    std::string out = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
    out += "MTrk";
    // The track length is big-endian, highest byte first.
    out.push_back(static_cast<char>((track.size() >> 24) & 0xFF));
    out.push_back(static_cast<char>((track.size() >> 16) & 0xFF));
    out.push_back(static_cast<char>((track.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(track.size() & 0xFF));
    out += track;
    return out;
}

}  // namespace wave_files
