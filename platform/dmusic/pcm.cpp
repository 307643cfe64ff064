// Sound data and its conversion to the device's format, by SDL's audio stream.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/dmusic/dmusic_local.h"

namespace dmusic {
namespace {

// Input frames handed to the stream at a time, so that its work buffers stay small.
constexpr std::size_t kPieceFrames = 4096;

// SDL's resampler keeps 512 steps a frame in 32-bit integers.
constexpr int kHighestRate = 4000000;

std::uint8_t SilenceOf(std::uint16_t format) { return format == AUDIO_U8 ? 0x80 : 0; }

struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};
using Stream = std::unique_ptr<SDL_AudioStream, StreamDeleter>;

Stream NewStream(const PcmFormat& in, const PcmFormat& out) {
    return Stream(SDL_NewAudioStream(in.format, static_cast<Uint8>(in.channels), in.rate, out.format,
                                     static_cast<Uint8>(out.channels), out.rate));
}

bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// Moves what the stream has ready to the end of `out`, up to `limit` bytes in all.
bool Drain(SDL_AudioStream* stream, std::vector<std::uint8_t>* out, std::size_t limit) {
    while (out->size() < limit) {
        int available = SDL_AudioStreamAvailable(stream);
        if (available <= 0) return true;
        std::size_t at = out->size();
        std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(available), limit - at);
        out->resize(at + want);
        int got = SDL_AudioStreamGet(stream, out->data() + at, static_cast<int>(want));
        if (got < 0) return false;
        out->resize(at + static_cast<std::size_t>(got));
        if (got == 0) return true;
    }
    // Anything beyond the exact length is the silence that pushed the tail out.
    SDL_AudioStreamClear(stream);
    return true;
}

}  // namespace

std::size_t PcmFormat::FrameBytes() const {
    if (channels <= 0) return 0;
    return SDL_AUDIO_BITSIZE(format) / 8 * static_cast<std::size_t>(channels);
}

std::uint64_t ConvertedFrames(std::uint64_t frames, int inRate, int outRate) {
    if (inRate <= 0 || outRate <= 0) return 0;
    if (inRate == outRate) return frames;
    const auto in = static_cast<std::uint64_t>(inRate);
    const auto out = static_cast<std::uint64_t>(outRate);
    // Whole seconds and the rest apart, so that no product overflows.
    const std::uint64_t seconds = frames / in, rest = frames % in;
    if (seconds > UINT64_MAX / out / 2) return UINT64_MAX;
    return seconds * out + (rest * out + in - 1) / in;
}

bool CheckConversion(const PcmFormat& in, std::uint64_t frames, const PcmFormat& out, std::string* why) {
    if (in.rate <= 0 || in.channels <= 0 || in.FrameBytes() == 0) return Fail(why, "no sample layout");
    const std::uint64_t converted = ConvertedFrames(frames, in.rate, out.rate);
    const std::uint64_t bytes = converted > kLargestSound ? kLargestSound + 1 : converted * out.FrameBytes();
    if (bytes > kLargestSound)
        return Fail(why, std::to_string(frames) + " frames at " + std::to_string(in.rate) + " Hz would take more than " +
                             std::to_string(kLargestSound >> 20) + " MB in the device's format");
    const std::string layout = std::to_string(in.channels) + " channels at " + std::to_string(in.rate) + " Hz";
    // Past this SDL's resampler overflows its own sizes rather than failing.
    if (in.rate > kHighestRate || out.rate > kHighestRate)
        return Fail(why, "SDL cannot convert " + layout + " (above " + std::to_string(kHighestRate) + " Hz)");
    Stream stream = NewStream(in, out);
    if (!stream) return Fail(why, "SDL cannot convert " + layout + " (" + SDL_GetError() + ")");
    return true;
}

bool ConvertPcm(const Pcm& in, const PcmFormat& format, Pcm* out) {
    out->format = format.format;
    out->channels = format.channels;
    out->rate = format.rate;
    out->bytes.clear();
    const std::size_t inFrameBytes = in.FrameBytes();
    const std::size_t outFrameBytes = format.FrameBytes();
    if (!inFrameBytes || !outFrameBytes) return false;
    const std::uint64_t frames = in.Frames();
    if (in.format == format.format && in.channels == format.channels && in.rate == format.rate) {
        out->bytes.assign(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(frames * inFrameBytes));
        return true;
    }
    if (!CheckConversion(in.Format(), frames, format, nullptr)) return false;
    const std::size_t wanted = static_cast<std::size_t>(ConvertedFrames(frames, in.rate, format.rate)) * outFrameBytes;

    Stream stream = NewStream(in.Format(), format);
    if (!stream) return false;
    out->bytes.reserve(wanted);
    for (std::uint64_t at = 0; at < frames; at += kPieceFrames) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceFrames, frames - at));
        if (SDL_AudioStreamPut(stream.get(), in.bytes.data() + at * inFrameBytes, static_cast<int>(piece * inFrameBytes)) != 0)
            return false;
        if (!Drain(stream.get(), &out->bytes, wanted)) return false;
    }
    // The stream's flush lets go only of what waits in its staging buffer: one frame of silence
    // there makes it push out the resampler's held-back tail as well.
    std::vector<std::uint8_t> quiet(inFrameBytes, SilenceOf(in.format));
    if (SDL_AudioStreamPut(stream.get(), quiet.data(), static_cast<int>(quiet.size())) != 0 ||
        SDL_AudioStreamFlush(stream.get()) != 0 || !Drain(stream.get(), &out->bytes, wanted))
        return false;
    // Should the stream still fall short, the length holds and the rest is silence.
    out->bytes.resize(wanted, SilenceOf(format.format));
    return true;
}

}  // namespace dmusic
