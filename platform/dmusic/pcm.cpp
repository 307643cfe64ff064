// Sound data and its conversion to the device's format.
#include <SDL2/SDL.h>

#include <climits>

#include "platform/dmusic/dmusic_local.h"

namespace dmusic {

std::size_t Pcm::FrameBytes() const {
    if (channels <= 0) return 0;
    return SDL_AUDIO_BITSIZE(format) / 8 * static_cast<std::size_t>(channels);
}

bool ConvertPcm(const Pcm& in, std::uint16_t format, int channels, int rate, Pcm* out) {
    out->format = format;
    out->channels = channels;
    out->rate = rate;
    out->bytes.clear();
    if (in.format == format && in.channels == channels && in.rate == rate) {
        out->bytes = in.bytes;
        return true;
    }
    if (in.bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    SDL_AudioStream* stream = SDL_NewAudioStream(in.format, static_cast<Uint8>(in.channels), in.rate, format,
                                                 static_cast<Uint8>(channels), rate);
    if (!stream) return false;
    bool ok = in.bytes.empty() || SDL_AudioStreamPut(stream, in.bytes.data(), static_cast<int>(in.bytes.size())) == 0;
    ok = ok && SDL_AudioStreamFlush(stream) == 0;
    while (ok) {
        int available = SDL_AudioStreamAvailable(stream);
        if (available <= 0) break;
        std::size_t at = out->bytes.size();
        out->bytes.resize(at + static_cast<std::size_t>(available));
        int got = SDL_AudioStreamGet(stream, out->bytes.data() + at, available);
        if (got < 0) ok = false;
        out->bytes.resize(at + static_cast<std::size_t>(got < 0 ? 0 : got));
        if (got == 0) break;
    }
    SDL_FreeAudioStream(stream);
    // Whole frames only.
    std::size_t frameBytes = out->FrameBytes();
    if (frameBytes) out->bytes.resize(out->bytes.size() / frameBytes * frameBytes);
    return ok;
}

}  // namespace dmusic
