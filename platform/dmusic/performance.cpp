// The performance: the sound device's lifetime, the default path, playing and stopping
// segments, and the global parameters.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dmusic/dmusic_local.h"
#include "platform/testing/testing.h"

namespace dmusic {
namespace {

// State ids come from this process-wide counter, shared by every performance. Because it is
// pre-incremented, the first id is 1, so no state gets the 0 that the stop calls pass when they
// name no state.
std::uint64_t g_nextState = 0;

// The GUID's raw bytes are the otherParams_ key, so two GUIDs share an entry only when every byte
// matches.
std::string Key(REFGUID guid) { return std::string(reinterpret_cast<const char*>(&guid), sizeof guid); }

bool KnownPathType(DWORD type) {
    return type == DMUS_APATH_SHARED_STEREOPLUSREVERB || type == DMUS_APATH_DYNAMIC_3D ||
           type == DMUS_APATH_DYNAMIC_MONO || type == DMUS_APATH_SHARED_STEREO || type == DMUS_APATH_DYNAMIC_STEREO;
}

// Turns the master volume, read as hundredths of a decibel, into an amplitude gain on the mixer's
// 0 to 128 scale. 0 gives 10^0 = 1, so 128. -600 gives 10^-0.3 ≈ 0.501, so 64. Anything above 0
// exceeds 128 and is clamped back to 128, and -20000 gives 0.
int MasterMixVolume(LONG volume) {
    double gain = std::pow(10.0, static_cast<double>(std::clamp<LONG>(volume, -20000, 2000)) / 2000.0);
    return std::clamp(static_cast<int>(std::lround(gain * 128.0)), 0, 128);
}

}  // namespace

// Every audio path this performance makes shares this core. Paths compare their Core() with core_
// to tell whether they belong here.
Performance::Performance() : core_(std::make_shared<PerformanceCore>()) {}

Performance::~Performance() { CloseDown(); }

HRESULT Performance::QueryInterface(REFIID iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDirectMusicPerformance || iid == IID_IDirectMusicPerformance8)
        return Hand(static_cast<IDirectMusicPerformance8*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

// Opens the shared sound device and readies the listener, the clock GetTime counts from, the
// master volume and, unless defaultPathType is 0, an active default path. No DirectMusic or
// DirectSound object is made, so both out parameters come back null. A second call, or a call
// while any performance holds the device, gets E_UNEXPECTED.
HRESULT Performance::InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD defaultPathType,
                               DWORD pChannelCount, DWORD flags, DMUS_AUDIOPARAMS* params) {
    if (testctl::ShouldFail("IDirectMusicPerformance8::InitAudio")) return E_FAIL;
    if (core_->open) return E_UNEXPECTED;
    // One sound device: a second performance cannot open it while the first has it.
    if (Mixer::Get().IsOpen()) return E_UNEXPECTED;
    if (music) *music = nullptr;
    if (sound) *sound = nullptr;
    Mixer::Get().Open();
    core_->open = true;
    listener_ = new Listener;
    core_->listener = listener_;
    started_ = SDL_GetTicks64();
    // Before the device opened, SetGlobalParam only stored masterVolume_, so it is applied here.
    Mixer::Get().SetMasterVolume(MasterMixVolume(masterVolume_));
    if (defaultPathType != 0) {
        if (!KnownPathType(defaultPathType)) {
            // Undoes the opening above, so a rejected path type leaves the device free and
            // InitAudio can be tried again.
            CloseDown();
            return E_INVALIDARG;
        }
        defaultPath_ = new AudioPath(core_, this, defaultPathType, pChannelCount);
        defaultPath_->Activate(TRUE);
    }
    // Filled only when dwSize matches exactly. rate starts at 44100, the value reported if
    // DeviceFormat does not set it, and dwFeatures echoes the requested flags.
    if (params && params->dwSize == sizeof(DMUS_AUDIOPARAMS)) {
        std::uint16_t format;
        int channels, rate = 44100;
        Mixer::Get().DeviceFormat(&format, &channels, &rate);
        params->dwFeatures = flags;
        params->dwVoices = kMostVoiceCount;
        params->dwSampleRate = static_cast<DWORD>(rate);
    }
    return S_OK;
}

// After the first call this returns S_OK without acting. Voices stop before the device closes. The
// core's listener pointer is cleared before the listener is released.
HRESULT Performance::CloseDown() {
    if (!core_->open) return S_OK;
    Mixer::Get().Stop(nullptr, nullptr, 0, false);
    Mixer::Get().Close();
    core_->open = false;
    core_->listener = nullptr;
    if (defaultPath_) defaultPath_->Release();
    defaultPath_ = nullptr;
    if (listener_) listener_->Release();
    listener_ = nullptr;
    return S_OK;
}

// *path is nulled before any check, so every failure leaves it null. On success the caller holds
// the reference made by new.
HRESULT Performance::CreateStandardAudioPath(DWORD type, DWORD pChannelCount, BOOL activate,
                                             IDirectMusicAudioPath** path) {
    if (!path) return E_POINTER;
    *path = nullptr;
    if (testctl::ShouldFail("IDirectMusicPerformance8::CreateStandardAudioPath")) return E_FAIL;
    if (!core_->open) return DMUS_E_NOT_INIT;
    if (!KnownPathType(type)) return E_INVALIDARG;
    auto* made = new AudioPath(core_, this, type, pChannelCount);
    if (activate) made->Activate(TRUE);
    *path = made;
    return S_OK;
}

HRESULT Performance::GetDefaultAudioPath(IDirectMusicAudioPath** path) {
    if (!path) return E_POINTER;
    *path = nullptr;
    if (testctl::ShouldFail("IDirectMusicPerformance8::GetDefaultAudioPath")) return E_FAIL;
    if (!core_->open) return DMUS_E_NOT_INIT;
    if (!defaultPath_) return DMUS_E_NOT_FOUND;
    return Hand(static_cast<IDirectMusicAudioPath*>(defaultPath_), reinterpret_cast<void**>(path));
}

// A null path clears the default. A path of another performance, or an object that is not an audio
// path, is refused. The new path is referenced before the old one is released, so setting the
// current default again keeps its count above zero.
HRESULT Performance::SetDefaultAudioPath(IDirectMusicAudioPath* path) {
    if (!core_->open) return DMUS_E_NOT_INIT;
    AudioPath* own = AsPath(path);
    if (path && (!own || own->Core() != core_)) return E_INVALIDARG;
    if (own) {
        own->AddRef();
        own->Activate(TRUE);
    }
    if (defaultPath_) defaultPath_->Release();
    defaultPath_ = own;
    return S_OK;
}

// Plays on the given audio path, or else the default, which must belong to this performance and be
// playable. The unnamed parameters are not read, so play starts at once. The object in from is
// stopped first, and for a primary segment every primary voice too, so a new primary replaces the
// old.
HRESULT Performance::PlaySegmentEx(IUnknown* source, WCHAR*, IUnknown*, DWORD flags, LONGLONG,
                                   IDirectMusicSegmentState** state, IUnknown* from, IUnknown* audioPath) {
    if (state) *state = nullptr;
    if (!core_->open) return DMUS_E_NOT_INIT;
    if (!source) return E_POINTER;
    Segment* segment = AsSegment(source);
    if (!segment) return E_INVALIDARG;
    AudioPath* path = audioPath ? AsPath(audioPath) : defaultPath_;
    if (audioPath && !path) return E_INVALIDARG;
    if (!path) return DMUS_E_NOT_FOUND;
    if (path->Core() != core_ || !path->Playable()) return DMUS_E_AUDIOPATH_INACTIVE;
    // If this download fails, Downloaded() stays false and the segment goes on below without
    // sounding.
    if (autoDownload_ && !segment->Downloaded()) segment->Download(static_cast<IDirectMusicPerformance8*>(this));

    bool primary = !(flags & DMUS_SEGF_SECONDARY);
    // StopEx's result is not looked at, so an object in from that it cannot stop does not prevent
    // the play.
    if (from) StopEx(from, 0, 0);
    if (primary) StopPrimary();

    VoicePlan plan = segment->Plan();
    plan.path = path;
    plan.primary = primary;
    plan.volume = path->MixVolume();
    plan.state = ++g_nextState;
    // A segment that was never downloaded plays, but nothing sounds.
    if (segment->Downloaded()) Mixer::Get().Play(plan);
    if (state) {
        MUSIC_TIME now = 0;
        GetTime(nullptr, &now);
        DWORD repeats = 0;
        segment->GetRepeats(&repeats);
        *state = new SegmentState(segment, plan.state, repeats, now);
    }
    return S_OK;
}

void Performance::StopPrimary() {
    if (core_->open) Mixer::Get().Stop(nullptr, nullptr, 0, true);
}

// Stops at once, since the time and flags are not read. With neither argument everything stops,
// and given both, each is stopped. A state not made here is passed over and S_OK is still
// returned.
HRESULT Performance::Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME, DWORD) {
    if (!core_->open) return DMUS_E_NOT_INIT;
    if (!segment && !state) {
        Mixer::Get().Stop(nullptr, nullptr, 0, false);
        return S_OK;
    }
    if (segment) Mixer::Get().Stop(AsSegment(segment), nullptr, 0, false);
    if (SegmentState* own = AsState(state)) Mixer::Get().Stop(nullptr, nullptr, own->Id(), false);
    return S_OK;
}

// The object is tried as a segment, then a state, then an audio path, and the first match picks
// the voices to stop. The time and flags are not read.
HRESULT Performance::StopEx(IUnknown* object, LONGLONG, DWORD) {
    if (!core_->open) return DMUS_E_NOT_INIT;
    if (!object) {
        Mixer::Get().Stop(nullptr, nullptr, 0, false);
        return S_OK;
    }
    if (Segment* segment = AsSegment(object)) {
        Mixer::Get().Stop(segment, nullptr, 0, false);
    } else if (SegmentState* own = AsState(object)) {
        Mixer::Get().Stop(nullptr, nullptr, own->Id(), false);
    } else if (AudioPath* path = AsPath(object)) {
        Mixer::Get().Stop(nullptr, path, 0, false);
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// With both given, the state decides; the segment is counted only when state is null or not a
// SegmentState. S_OK means at least one voice is playing.
HRESULT Performance::IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) {
    if (!segment && !state) return E_POINTER;
    if (!core_->open) return DMUS_E_NOT_INIT;
    int count = 0;
    if (SegmentState* own = AsState(state))
        count = Mixer::Get().CountPlaying(nullptr, nullptr, own->Id(), false);
    else if (Segment* seg = AsSegment(segment))
        count = Mixer::Get().CountPlaying(seg, nullptr, 0, false);
    return count > 0 ? S_OK : S_FALSE;
}

// Both clocks run from InitAudio and read 0 while closed. Reference time is ms × 10000 (100 ns
// units). Music time is ms × 1.536 × master tempo over the whole span: 1000 ms gives 1536 at tempo
// 1.0 and 3072 at 2.0, so a tempo change rescales time already past.
HRESULT Performance::GetTime(REFERENCE_TIME* now, MUSIC_TIME* musicNow) {
    std::uint64_t ms = core_->open ? SDL_GetTicks64() - started_ : 0;
    if (now) *now = static_cast<REFERENCE_TIME>(ms) * 10000;
    if (musicNow) *musicNow = static_cast<MUSIC_TIME>(static_cast<double>(ms) * 1.536 * masterTempo_);
    return S_OK;
}

// Volume, tempo and auto-download are interpreted, and a size beyond what they need is accepted.
// Any other GUID has its bytes stored, replacing an earlier set. The volume is kept as passed and
// clamped only when made into mixer volume.
HRESULT Performance::SetGlobalParam(REFGUID type, void* param, DWORD size) {
    if (!param) return E_POINTER;
    if (type == GUID_PerfMasterVolume) {
        if (size < sizeof(LONG)) return E_INVALIDARG;
        std::memcpy(&masterVolume_, param, sizeof masterVolume_);
        if (core_->open) Mixer::Get().SetMasterVolume(MasterMixVolume(masterVolume_));
        return S_OK;
    }
    if (type == GUID_PerfMasterTempo) {
        float tempo;
        if (size < sizeof tempo) return E_INVALIDARG;
        std::memcpy(&tempo, param, sizeof tempo);
        // The negation also refuses a NaN tempo, for which both comparisons are false.
        if (!(tempo >= DMUS_MASTERTEMPO_MIN && tempo <= DMUS_MASTERTEMPO_MAX)) return E_INVALIDARG;
        masterTempo_ = tempo;
        return S_OK;
    }
    if (type == GUID_PerfAutoDownload) {
        if (size < sizeof(BOOL)) return E_INVALIDARG;
        std::memcpy(&autoDownload_, param, sizeof autoDownload_);
        return S_OK;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(param);
    otherParams_[Key(type)].assign(bytes, bytes + size);
    return S_OK;
}

// For a stored GUID the buffer must hold at least the stored size, and only that many bytes are
// written. A GUID never set gets DMUS_E_GET_UNSUPPORTED.
HRESULT Performance::GetGlobalParam(REFGUID type, void* param, DWORD size) {
    if (!param) return E_POINTER;
    if (type == GUID_PerfMasterVolume) {
        if (size < sizeof(LONG)) return E_INVALIDARG;
        std::memcpy(param, &masterVolume_, sizeof masterVolume_);
        return S_OK;
    }
    if (type == GUID_PerfMasterTempo) {
        if (size < sizeof masterTempo_) return E_INVALIDARG;
        std::memcpy(param, &masterTempo_, sizeof masterTempo_);
        return S_OK;
    }
    if (type == GUID_PerfAutoDownload) {
        if (size < sizeof(BOOL)) return E_INVALIDARG;
        std::memcpy(param, &autoDownload_, sizeof autoDownload_);
        return S_OK;
    }
    auto found = otherParams_.find(Key(type));
    if (found == otherParams_.end()) return DMUS_E_GET_UNSUPPORTED;
    if (size < found->second.size()) return E_INVALIDARG;
    std::memcpy(param, found->second.data(), found->second.size());
    return S_OK;
}

}  // namespace dmusic
