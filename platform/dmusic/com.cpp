// Object creation by class, wide strings, and finding our objects behind interface pointers.
#include <SDL2/SDL.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/dmusic/dmusic_local.h"
#include "platform/testing/testing.h"

// The context is ignored and aggregation refused. Injected test failures are checked before
// anything is built; the new object is then asked for the requested interface and its creation
// reference dropped, so the caller ends up with only what QueryInterface handed out.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* made = nullptr;
    if ((clsid == CLSID_DirectMusicPerformance && testctl::ShouldFail("CoCreateInstance:DirectMusicPerformance")) ||
        (clsid == CLSID_DirectMusicLoader && testctl::ShouldFail("CoCreateInstance:DirectMusicLoader")) ||
        (clsid == CLSID_DirectMusicComposer && testctl::ShouldFail("CoCreateInstance:DirectMusicComposer")))
        return E_FAIL;
    if (clsid == CLSID_DirectMusicPerformance)
        made = static_cast<IDirectMusicPerformance8*>(new dmusic::Performance);
    else if (clsid == CLSID_DirectMusicLoader)
        made = static_cast<IDirectMusicLoader8*>(new dmusic::Loader);
    else if (clsid == CLSID_DirectMusicComposer)
        made = static_cast<IDirectMusicComposer8*>(new dmusic::Composer);
    else
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

namespace {

// Decodes one UTF-8 sequence at text[i]; a malformed byte becomes U+FFFD and counts as one.
char32_t NextCodePoint(const unsigned char* text, std::size_t length, std::size_t* i) {
    // The lead byte sets how many continuation bytes follow: 0 for 0xxxxxxx, 1 for 110xxxxx, 2 for
    // 1110xxxx, 3 for 11110xxx; any other lead, a stray continuation byte included, gives -1.
    unsigned char lead = text[*i];
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra == 0) {
        ++*i;
        return lead;
    }
    // The whole sequence must end before length; one cut short yields U+FFFD and advances a single
    // byte.
    if (extra < 0 || *i + static_cast<std::size_t>(extra) >= length) {
        ++*i;
        return 0xFFFD;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07. Example: C3 A9 gives 0x03, then
    // (0x03 << 6) | 0x29 = U+00E9.
    char32_t value = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char next = text[*i + static_cast<std::size_t>(k)];
        // A bad continuation advances only one byte, so that byte is read again as a lead on the
        // next call.
        if ((next & 0xC0) != 0x80) {
            ++*i;
            return 0xFFFD;
        }
        value = (value << 6) | (next & 0x3F);
    }
    *i += static_cast<std::size_t>(extra) + 1;
    return value;
}

}  // namespace

// Code page and flags are ignored; input is always UTF-8. With wideCount 0 only the count is
// returned; otherwise running out of room returns 0 after the first wideCount characters were
// written. Each code point fills one WCHAR, and with length -1 the terminator is counted and
// copied.
int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int length, LPWSTR wide, int wideCount) {
    if (!text || wideCount < 0 || (wideCount > 0 && !wide)) return 0;
    std::size_t size = length < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int written = 0;
    for (std::size_t i = 0; i < size;) {
        char32_t cp = NextCodePoint(bytes, size, &i);
        if (wideCount > 0) {
            if (written >= wideCount) return 0;
            wide[written] = static_cast<WCHAR>(cp);
        }
        if (written == INT_MAX) return 0;
        ++written;
    }
    return written;
}

namespace dmusic {

// Each WCHAR is taken as one code point, so surrogate halves, like values above U+10FFFF, become
// U+FFFD instead of being paired. A null string gives an empty result.
std::string WideToUtf8(const WCHAR* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto cp = static_cast<char32_t>(*text);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// 120 beats a minute: two quarter notes, 1536 ticks, a second.
constexpr std::uint64_t kTicksPerSecond = 2 * DMUS_PPQ;

MUSIC_TIME FramesToMusicTime(std::uint64_t frames, int rate) {
    if (rate <= 0) return 0;
    // Ticks are frames times 1536 over the rate, clamped to INT32_MAX: 22050 frames at 44100 give
    // 768 ticks, a quarter note. A rate of zero or less gives 0.
    std::uint64_t ticks = frames * kTicksPerSecond / static_cast<std::uint64_t>(rate);
    return ticks > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<MUSIC_TIME>(ticks);
}

std::uint64_t MusicTimeToFrames(MUSIC_TIME time, int rate) {
    if (time <= 0 || rate <= 0) return 0;
    // The reverse, truncating: 768 ticks at 44100 give 22050 frames; times at or below zero give
    // 0.
    return static_cast<std::uint64_t>(time) * static_cast<std::uint64_t>(rate) / kTicksPerSecond;
}

// dynamic_cast yields null for any object not of these classes, which callers treat as not theirs.
Segment* AsSegment(IUnknown* object) { return dynamic_cast<Segment*>(object); }
AudioPath* AsPath(IUnknown* object) { return dynamic_cast<AudioPath*>(object); }
SegmentState* AsState(IUnknown* object) { return dynamic_cast<SegmentState*>(object); }
Performance* AsPerformance(IUnknown* object) { return dynamic_cast<Performance*>(object); }

}  // namespace dmusic

namespace dmusic_test {

bool Silent() { return dmusic::Mixer::Get().Silent(); }

int PlayingVoiceCount() { return dmusic::Mixer::Get().CountPlaying(nullptr, nullptr, 0, false); }

int PlayingVoiceCount(IDirectMusicSegment* segment) {
    dmusic::Segment* own = dmusic::AsSegment(segment);
    return own ? dmusic::Mixer::Get().CountPlaying(own, nullptr, 0, false) : 0;
}

int EffectCount(IDirectSoundBuffer8* buffer) {
    auto* own = dynamic_cast<dmusic::SoundBuffer*>(buffer);
    return own ? own->EffectCount() : 0;
}

int PathMixVolume(IDirectMusicAudioPath* path) {
    dmusic::AudioPath* own = dmusic::AsPath(path);
    return own ? own->MixVolume() : 0;
}

// Fails unless the segment is ours, the device format is known and 16-bit, and the segment's plan
// holds PCM. Frames take 2 bytes a channel and mixing runs in 1024-frame pieces, 4096 bytes in
// stereo; the first 2 bytes of each frame are the first channel's sample.
bool RenderPlay(IDirectMusicSegment8* segment, std::size_t frames, std::vector<std::int16_t>* firstChannel,
                std::uint64_t* sounded) {
    dmusic::Segment* own = dmusic::AsSegment(segment);
    std::uint16_t format;
    int channels, rate;
    if (!own || !dmusic::Mixer::Get().DeviceFormat(&format, &channels, &rate) || SDL_AUDIO_BITSIZE(format) != 16)
        return false;
    dmusic::VoicePlan plan = own->Plan();
    if (!plan.pcm) return false;
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> out(frames * frameBytes);
    // In the pieces the device asks for.
    std::uint64_t played = dmusic::Mixer::Get().MixDetached(plan, out.data(), out.size(), 1024 * frameBytes);
    if (sounded) *sounded = played;
    firstChannel->resize(frames);
    for (std::size_t i = 0; i < frames; ++i) std::memcpy(&(*firstChannel)[i], out.data() + i * frameBytes, 2);
    return true;
}

}  // namespace dmusic_test
