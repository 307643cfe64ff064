// The voices. Each voice owns one SDL_mixer channel, which plays an endless silent carrier;
// an effect on the channel writes the voice's own samples over it, so loop points, repeats and
// stops are ours while SDL_mixer does the mixing and the volume. Without a device the voices are
// kept and timed by the clock alone. Opening the device also routes the ALSA library's own lines
// (its search for a sound card) to the debug output.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/dmusic/dmusic_local.h"
#include "platform/win32/win32.h"

// The library's error header declares its last call outside its own C linkage.
extern "C" {
#include <alsa/error.h>
}

namespace dmusic {

// The state of one voice. MixVoice on the audio thread and Prime and Halt on the main thread touch
// the plan and the cursor fields only while holding the mutex.
struct Mixer::Slot {
    std::mutex mutex;  // between the audio thread's MixVoice and the main thread
    // Only inactive slots are handed out by Play; MixVoice writes silence for an inactive slot.
    bool active = false;
    // Set by MixVoice when the voice's frames run out, and read by Reap without taking the lock.
    std::atomic<bool> finished{false};
    VoicePlan plan;
    std::uint64_t cursor = 0;  // frames
    // Loop passes still to play; it stays 0 for an endless voice, whose loops FillVoice decides by
    // plan.repeats instead.
    std::uint32_t repeatsLeft = 0;
    // Frames actually copied out, which MixDetached returns.
    std::uint64_t sounded = 0;
    // The clock value at priming; the smallest one is the oldest voice, which Play stops when no
    // slot is free.
    std::uint64_t order = 0;
    // SDL milliseconds at priming, from which Reap times voices that have no samples to play.
    std::uint64_t startTicks = 0;
    std::size_t frameBytes = 0;
    // The byte value of silence: 0x80 for unsigned 8-bit samples, 0 otherwise.
    std::uint8_t silence = 0;
};

namespace {

// Both the carrier's length and the chunk size asked of Mix_OpenAudio.
constexpr int kCarrierFrames = 1024;
// The requested device layout; TargetFormat falls back to it when no device plays.
constexpr int kDeviceRate = 44100;
constexpr std::uint16_t kDeviceFormat = AUDIO_S16SYS;
constexpr int kDeviceChannels = 2;

// The ALSA library writes each step of a failed search for a sound card on stderr, where they
// read as errors, before SDL gives up on it and the mixer says so once in its own words. Its lines
// go to the debug output instead (VARNELD_DEBUG), in the library's own form.
void AlsaLineToDebugOutput(const char* file, int line, const char* function, int error, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // What the library hushes for the moment (its own searches) goes where it says, as it would.
    const snd_local_error_handler_t local = snd_lib_error_set_local(nullptr);
    snd_lib_error_set_local(local);
    if (local) {
        local(file, line, function, error, format, args);
        va_end(args);
        return;
    }
    char text[1024];
    int at = std::snprintf(text, sizeof text, "ALSA lib %s:%d:(%s) ", file ? file : "", line, function ? function : "");
    // When the prefix fails or fills the buffer, the message is written from the start instead.
    if (at < 0 || static_cast<std::size_t>(at) >= sizeof text) at = 0;
    std::vsnprintf(text + at, sizeof text - static_cast<std::size_t>(at), format ? format : "", args);
    va_end(args);
    std::string shown = text;
    // A nonzero error code is added in ALSA's own words.
    if (error) shown += std::string(": ") + snd_strerror(error);
    OutputDebugStringA(shown.c_str());
}

// A null, zero or false filter matches any voice; the others must all agree, so Matches(plan,
// nullptr, path, 0, false) picks every voice on that path.
bool Matches(const VoicePlan& plan, const void* segment, const void* path, std::uint64_t state, bool primaryOnly) {
    if (segment && plan.segment != segment) return false;
    if (path && plan.path != path) return false;
    if (state && plan.state != state) return false;
    if (primaryOnly && !plan.primary) return false;
    return true;
}

// How long a voice sounds, in frames; 0 for ever.
std::uint64_t TotalFrames(const VoicePlan& plan) {
    // 0 means Reap never ends the voice by time.
    if (plan.repeats == DMUS_SEG_REPEAT_INFINITE) return 0;
    std::uint64_t loop = plan.loopEnd > plan.loopStart ? plan.loopEnd - plan.loopStart : 0;
    std::uint64_t first = plan.frames > plan.start ? plan.frames - plan.start : 0;
    // For example 1000 frames, start 100, loop 200 to 600 and 2 repeats give 900 + 400 * 2 = 1700
    // frames, the same total FillVoice plays.
    return first + loop * plan.repeats;
}

}  // namespace

// Copies from the cursor up to loopEnd while passes remain, going back to loopStart there, then on
// to the end of the frames. With the numbers above it plays 100 to 600, 200 to 600 and 200 to
// 1000, which is 1700 frames.
void FillVoice(const VoicePlan& plan, VoiceCursor* cursor, std::uint8_t* out, std::size_t bytes,
               std::size_t frameBytes, std::uint8_t silence) {
    // Whatever is left once the voice ends, or once less than a whole frame remains, is written as
    // silence.
    while (frameBytes && bytes >= frameBytes && !cursor->finished && plan.pcm) {
        bool loops = plan.repeats == DMUS_SEG_REPEAT_INFINITE || cursor->repeatsLeft > 0;
        std::uint64_t end = loops ? plan.loopEnd : plan.frames;
        if (cursor->frame >= end) {
            if (!loops || plan.loopEnd <= plan.loopStart) {  // an empty loop would never move on
                cursor->finished = true;
                break;
            }
            if (plan.repeats != DMUS_SEG_REPEAT_INFINITE) --cursor->repeatsLeft;
            cursor->frame = plan.loopStart;
            continue;
        }
        // n is held both by the frames left before end and by the whole frames that fit in out.
        std::uint64_t n = std::min<std::uint64_t>(end - cursor->frame, bytes / frameBytes);
        std::memcpy(out, plan.pcm->bytes.data() + cursor->frame * frameBytes, n * frameBytes);
        out += n * frameBytes;
        bytes -= n * frameBytes;
        cursor->frame += n;
        cursor->sounded += n;
    }
    if (bytes) std::memset(out, silence, bytes);
}

Mixer& Mixer::Get() {
    // A function-local static: one mixer for the process, built on first use.
    static Mixer mixer;
    return mixer;
}

Mixer::Mixer() {
    slots_.reserve(kMostVoiceCount);
    // Slots are held by pointer, so the Slot given to an effect keeps its address when Grow adds
    // more.
    for (int i = 0; i < kFirstVoiceCount; ++i) slots_.push_back(std::make_unique<Slot>());
}

Mixer::~Mixer() { Close(); }

void Mixer::Open() {
    if (open_) return;
    // open_ is set even when no device opens, so the voices run silent, timed by Reap, and Open
    // does not retry until Close.
    open_ = true;
    silent_ = true;
    const char* why = nullptr;
    // Installed before SDL opens audio, which is when ALSA searches for a sound card.
    snd_lib_error_set_handler(AlsaLineToDebugOutput);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
    } else if (Mix_OpenAudio(kDeviceRate, kDeviceFormat, kDeviceChannels, kCarrierFrames) != 0) {
        why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (why) {
        // toldSilent_ keeps the message to one line across repeated Open and Close.
        if (!toldSilent_) std::fprintf(stderr, "dmusic: no sound device (%s); the audio runs silent\n", why);
        toldSilent_ = true;
        return;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // The device may differ from the request; the format it reports is used for frame sizes and
    // conversion.
    Mix_QuerySpec(&frequency, &format, &channels);
    format_ = format;
    channels_ = channels;
    rate_ = frequency;
    // One SDL_mixer channel for each slot, so slot i plays on channel i.
    Mix_AllocateChannels(static_cast<int>(slots_.size()));
    Mix_Volume(-1, MIX_MAX_VOLUME);
    std::size_t frameBytes = SDL_AUDIO_BITSIZE(format_) / 8 * static_cast<std::size_t>(channels_);
    carrier_.assign(frameBytes * kCarrierFrames, format_ == AUDIO_U8 ? 0x80 : 0);
    // The chunk uses carrier_ in place, so carrier_ must outlive it; Close frees the chunk before
    // clearing the buffer.
    carrierChunk_ = Mix_QuickLoad_RAW(carrier_.data(), static_cast<Uint32>(carrier_.size()));
    if (!carrierChunk_) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (!toldSilent_) std::fprintf(stderr, "dmusic: the mixer cannot play (%s); the audio runs silent\n", Mix_GetError());
        toldSilent_ = true;
        return;
    }
    silent_ = false;
}

void Mixer::Close() {
    if (!open_) return;
    // Halting each voice first takes its effect off its channel.
    for (int i = 0; i < Voices(); ++i) Halt(i);
    if (!silent_) {
        Mix_HaltChannel(-1);
        Mix_FreeChunk(static_cast<Mix_Chunk*>(carrierChunk_));
        carrierChunk_ = nullptr;
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    carrier_.clear();
    open_ = false;
    silent_ = false;
}

bool Mixer::DeviceFormat(std::uint16_t* format, int* channels, int* rate) const {
    if (!open_ || silent_) return false;
    *format = format_;
    *channels = channels_;
    *rate = rate_;
    return true;
}

PcmFormat Mixer::TargetFormat() const {
    if (open_ && !silent_) return PcmFormat{format_, channels_, rate_};
    return PcmFormat{kDeviceFormat, kDeviceChannels, kDeviceRate};
}

// The effect callback on the audio thread: it overwrites the carrier's silence in stream with the
// voice's frames, or with silence once the slot is free.
void Mixer::MixVoice(int, void* stream, int length, void* udata) {
    auto* slot = static_cast<Slot*>(udata);
    std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 0;
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (!slot->active) {
        std::memset(stream, slot->silence, bytes);
        return;
    }
    // FillVoice works on a plain copy of the cursor fields, which are written back after.
    VoiceCursor cursor{slot->cursor, slot->repeatsLeft, slot->finished, slot->sounded};
    FillVoice(slot->plan, &cursor, static_cast<std::uint8_t*>(stream), bytes, slot->frameBytes, slot->silence);
    slot->cursor = cursor.frame;
    slot->repeatsLeft = cursor.repeatsLeft;
    slot->finished = cursor.finished;
    slot->sounded = cursor.sounded;
}

void Mixer::Halt(int index) {
    Slot& slot = *slots_[index];
    if (!slot.active) return;
    if (!silent_) Mix_HaltChannel(index);  // also takes the effect off the channel
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.active = false;
    slot.plan = VoicePlan{};
}

// Ends voices that have run out: by the finished flag when a device plays their samples, otherwise
// by wall time, so 88200 frames at 44100 Hz end after 2000 ms.
void Mixer::Reap() {
    std::uint64_t now = SDL_GetTicks64();
    for (int i = 0; i < Voices(); ++i) {
        Slot& slot = *slots_[i];
        if (!slot.active) continue;
        bool over = slot.finished;
        if (silent_ || !slot.plan.pcm) {
            std::uint64_t frames = TotalFrames(slot.plan);
            // A voice without a rate is timed at 44100 Hz.
            std::uint64_t rate = slot.plan.rate > 0 ? static_cast<std::uint64_t>(slot.plan.rate) : 44100;
            over = frames && now - slot.startTicks >= frames * 1000 / rate;
        }
        if (over) Halt(i);
    }
}

// Doubles the voices up to kMostVoiceCount; when SDL_mixer cannot give that many channels, the
// count is set back and no slots are added.
bool Mixer::Grow() {
    const int now = Voices();
    if (now >= kMostVoiceCount) return false;
    const int wanted = std::min(kMostVoiceCount, now * 2);
    if (!silent_ && Mix_AllocateChannels(wanted) != wanted) {
        Mix_AllocateChannels(now);
        return false;
    }
    while (Voices() < wanted) slots_.push_back(std::make_unique<Slot>());
    return true;
}

void Mixer::Prime(Slot* slot, const VoicePlan& plan) {
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->plan = plan;
    slot->cursor = plan.start;
    slot->repeatsLeft = plan.repeats == DMUS_SEG_REPEAT_INFINITE ? 0 : plan.repeats;
    slot->sounded = 0;
    slot->finished = false;
    // clock_ rises with each priming, so later voices always have larger order values.
    slot->order = ++clock_;
    slot->startTicks = SDL_GetTicks64();
    slot->frameBytes = SDL_AUDIO_BITSIZE(format_) / 8 * static_cast<std::size_t>(channels_);
    slot->silence = format_ == AUDIO_U8 ? 0x80 : 0;
    slot->active = true;
}

bool Mixer::Play(const VoicePlan& plan) {
    // A plan with no frames, or starting at or past its end, is refused before any slot is used.
    if (!open_ || plan.frames == 0 || plan.start >= plan.frames) return false;
    // Reaping first frees the slots of voices that have ended.
    Reap();
    int index = -1;
    for (int i = 0; i < Voices() && index < 0; ++i)
        if (!slots_[i]->active) index = i;
    const int before = Voices();
    // When no slot is free and Grow succeeds, the first new slot, at the old count, is used.
    if (index < 0 && Grow()) index = before;  // the first of the new voices
    if (index < 0) {
        index = 0;
        for (int i = 1; i < Voices(); ++i)
            if (slots_[i]->order < slots_[index]->order) index = i;
        Halt(index);
    }
    Slot& slot = *slots_[index];
    Prime(&slot, plan);
    // With no device or no samples the voice stays active only so that Reap times it and
    // CountPlaying counts it.
    if (silent_ || !plan.pcm) return true;
    Mix_Volume(index, std::clamp(plan.volume, 0, MIX_MAX_VOLUME));
    // The carrier loops for ever (-1); on failure the effect is removed and the slot freed so
    // nothing counts it.
    if (!Mix_RegisterEffect(index, &Mixer::MixVoice, nullptr, &slot) ||
        Mix_PlayChannel(index, static_cast<Mix_Chunk*>(carrierChunk_), -1) < 0) {
        Mix_UnregisterAllEffects(index);
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.active = false;
        slot.plan = VoicePlan{};
        return false;
    }
    return true;
}

// Renders a plan off the device through a local slot, in calls of period bytes as the audio thread
// would make them, and returns the frames sounded.
std::uint64_t Mixer::MixDetached(const VoicePlan& plan, std::uint8_t* out, std::size_t bytes, std::size_t period) {
    Slot slot;
    Prime(&slot, plan);
    // A period of 0 renders the whole buffer in one call.
    const std::size_t step = period ? period : bytes;
    for (std::size_t at = 0; at < bytes; at += step)
        MixVoice(-1, out + at, static_cast<int>(std::min(step, bytes - at)), &slot);
    return slot.sounded;
}

void Mixer::Stop(const void* segment, const void* path, std::uint64_t state, bool primaryOnly) {
    for (int i = 0; i < Voices(); ++i)
        if (slots_[i]->active && Matches(slots_[i]->plan, segment, path, state, primaryOnly)) Halt(i);
}

int Mixer::CountPlaying(const void* segment, const void* path, std::uint64_t state, bool primaryOnly) {
    if (!open_) return 0;
    // Reaping first keeps ended voices out of the count.
    Reap();
    int count = 0;
    for (int i = 0; i < Voices(); ++i)
        if (slots_[i]->active && Matches(slots_[i]->plan, segment, path, state, primaryOnly)) ++count;
    return count;
}

void Mixer::SetPathVolume(const void* path, int volume) {
    volume = std::clamp(volume, 0, MIX_MAX_VOLUME);
    for (int i = 0; i < Voices(); ++i) {
        Slot& slot = *slots_[i];
        if (!slot.active || slot.plan.path != path) continue;
        // The plan keeps the volume as well, so silent voices and voices without samples still
        // hold it.
        slot.plan.volume = volume;
        if (!silent_ && slot.plan.pcm) Mix_Volume(i, volume);
    }
}

void Mixer::SetMasterVolume(int volume) {
    // The master volume reaches only a real device; a silent mixer ignores it.
    if (open_ && !silent_) Mix_MasterVolume(std::clamp(volume, 0, MIX_MAX_VOLUME));
}

}  // namespace dmusic
