// Segments: a loaded sound with its length, start and loop points and repeats; Download
// prepares it in the device's format, Unload stops and drops it.
#include <algorithm>
#include <cstdio>

#include "platform/dmusic/dmusic_local.h"
#include "platform/testing/testing.h"

namespace dmusic {

// length_ starts as the sound's own length. A wave takes its source rate now; other kinds keep
// rate_'s initial value until Download sets it.
Segment::Segment(std::shared_ptr<const LoadedSound> sound) : sound_(std::move(sound)), length_(sound_->length) {
    if (sound_->kind == LoadedSound::Kind::Wave) rate_ = sound_->source.rate;
}

// Voice plans carry this segment's pointer, so any voice still in the mixer is stopped before it
// goes.
Segment::~Segment() {
    if (Mixer::Get().IsOpen()) Mixer::Get().Stop(this, nullptr, 0, false);
}

HRESULT Segment::QueryInterface(REFIID iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDirectMusicSegment || iid == IID_IDirectMusicSegment8)
        return Hand(static_cast<IDirectMusicSegment8*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT Segment::GetLength(MUSIC_TIME* length) {
    if (!length) return E_POINTER;
    if (testctl::ShouldFail("IDirectMusicSegment8::GetLength")) return E_FAIL;
    *length = length_;
    return S_OK;
}

// A loop ending past the new length is dropped whole, and a start point at or past it returns to
// 0. With length 1000, loop 200 to 900 and start 850, SetLength(800) leaves loop 0 to 0 and start
// 0.
HRESULT Segment::SetLength(MUSIC_TIME length) {
    if (length <= 0) return E_INVALIDARG;
    length_ = length;
    if (loopEnd_ > length_) loopStart_ = loopEnd_ = 0;
    if (start_ >= length_) start_ = 0;
    return S_OK;
}

HRESULT Segment::GetRepeats(DWORD* repeats) {
    if (!repeats) return E_POINTER;
    *repeats = repeats_;
    return S_OK;
}

HRESULT Segment::SetRepeats(DWORD repeats) {
    repeats_ = repeats;
    return S_OK;
}

HRESULT Segment::GetDefaultResolution(DWORD* resolution) {
    if (!resolution) return E_POINTER;
    *resolution = resolution_;
    return S_OK;
}

HRESULT Segment::SetDefaultResolution(DWORD resolution) {
    resolution_ = resolution;
    return S_OK;
}

HRESULT Segment::GetStartPoint(MUSIC_TIME* start) {
    if (!start) return E_POINTER;
    *start = start_;
    return S_OK;
}

// 0 is always accepted; any other start must lie before the length.
HRESULT Segment::SetStartPoint(MUSIC_TIME start) {
    if (start < 0 || (start > 0 && start >= length_)) return E_INVALIDARG;
    start_ = start;
    return S_OK;
}

// An end of 0 means the loop runs to the segment's end. With length 1000, (100, 0) loops 100 to
// the end and (0, 1000) loops the whole. (500, 500), (0, 1200) and (1000, 0) are refused.
HRESULT Segment::SetLoopPoints(MUSIC_TIME start, MUSIC_TIME end) {
    if (start < 0 || end < 0 || end > length_) return E_INVALIDARG;
    if (end != 0 && start >= end) return E_INVALIDARG;
    if (end == 0 && start > 0 && start >= length_) return E_INVALIDARG;
    loopStart_ = start;
    loopEnd_ = end;
    return S_OK;
}

HRESULT Segment::GetLoopPoints(MUSIC_TIME* start, MUSIC_TIME* end) {
    if (!start || !end) return E_POINTER;
    *start = loopStart_;
    *end = loopEnd_;
    return S_OK;
}

// Marking a MIDI file only sets standardMidi_. Download and Unload take their target from param.
HRESULT Segment::SetParam(REFGUID type, DWORD, DWORD, MUSIC_TIME, void* param) {
    if (testctl::ShouldFail("IDirectMusicSegment8::SetParam")) return E_FAIL;
    if (type == GUID_StandardMIDIFile) {
        if (sound_->kind != LoadedSound::Kind::Midi) return DMUS_E_SET_UNSUPPORTED;
        standardMidi_ = true;
        return S_OK;
    }
    if (type == GUID_Download) return Download(static_cast<IUnknown*>(param));
    if (type == GUID_Unload) return Unload(static_cast<IUnknown*>(param));
    return DMUS_E_SET_UNSUPPORTED;
}

HRESULT Segment::GetParam(REFGUID, DWORD, DWORD, MUSIC_TIME, MUSIC_TIME*, void*) { return DMUS_E_GET_UNSUPPORTED; }

namespace {

// The performance a download goes to: a performance or an audio path of one, open.
bool OpenTarget(IUnknown* target) {
    if (Performance* performance = AsPerformance(target)) return performance->Open();
    if (AudioPath* path = AsPath(target)) return path->Core()->open;
    return false;
}

}  // namespace

// The target must be a performance, or an audio path of one, and open. A silent device gets only a
// rate. Otherwise a wave is converted to the device format and MIDI is rendered into it. device_,
// rate_ and downloaded_ change only on success, so a failed download keeps what an earlier one
// prepared.
HRESULT Segment::Download(IUnknown* target) {
    if (!target) return E_POINTER;
    if (testctl::ShouldFail("IDirectMusicSegment8::Download")) return E_FAIL;
    if (!AsPerformance(target) && !AsPath(target)) return E_INVALIDARG;
    if (!OpenTarget(target)) return DMUS_E_NOT_INIT;
    std::uint16_t format;
    int channels, rate;
    if (!Mixer::Get().DeviceFormat(&format, &channels, &rate)) {
        // Silent: nothing to prepare; the voices are timed by the sound's own rate.
        device_.reset();
        rate_ = sound_->kind == LoadedSound::Kind::Wave ? sound_->source.rate : 44100;
        downloaded_ = true;
        return S_OK;
    }
    auto pcm = std::make_shared<Pcm>();
    if (sound_->kind == LoadedSound::Kind::Wave) {
        const PcmFormat device{format, channels, rate};
        std::string why;
        // The load measured the sound against this format; a device opened since may differ.
        if (!CheckConversion(sound_->source.Format(), sound_->source.Frames(), device, &why)) {
            std::fprintf(stderr, "dmusic: a sound cannot be prepared: %s\n", why.c_str());
            // The reason goes to stderr; the caller sees only E_OUTOFMEMORY.
            return E_OUTOFMEMORY;
        }
        if (!ConvertPcm(sound_->source, device, pcm.get())) return E_FAIL;
    } else if (!RenderMidi(sound_->file, pcm.get())) {
        return E_FAIL;
    }
    device_ = std::move(pcm);
    rate_ = rate;
    downloaded_ = true;
    return S_OK;
}

// Needs no open target. Afterwards the segment plays silent until downloaded again, since
// PlaySegmentEx hands only downloaded segments to the mixer.
HRESULT Segment::Unload(IUnknown* target) {
    if (!target) return E_POINTER;
    if (!AsPerformance(target) && !AsPath(target)) return E_INVALIDARG;
    if (Mixer::Get().IsOpen()) Mixer::Get().Stop(this, nullptr, 0, false);
    device_.reset();
    downloaded_ = false;
    return S_OK;
}

// Frames come from the prepared data, else the wave's own frames, else the MIDI length at rate_,
// and a changed length can only shorten them. A loop that ends up empty or reversed becomes the
// whole sound. For example, with loop (900, 0), SetLength(800) keeps the loop start, which then
// falls past the frames, so the loop resets to 0 through all frames.
VoicePlan Segment::Plan() const {
    VoicePlan plan;
    plan.pcm = device_;
    plan.rate = rate_;
    if (device_)
        plan.frames = device_->Frames();
    else if (sound_->kind == LoadedSound::Kind::Wave)
        plan.frames = sound_->source.Frames();
    else
        plan.frames = MusicTimeToFrames(sound_->length, rate_);
    if (length_ != sound_->length) plan.frames = std::min(plan.frames, MusicTimeToFrames(length_, rate_));
    plan.start = MusicTimeToFrames(start_, rate_);
    plan.loopStart = MusicTimeToFrames(loopStart_, rate_);
    plan.loopEnd = loopEnd_ > 0 ? std::min(plan.frames, MusicTimeToFrames(loopEnd_, rate_)) : plan.frames;
    if (plan.loopEnd <= plan.loopStart) {
        plan.loopStart = 0;
        plan.loopEnd = plan.frames;
    }
    plan.repeats = repeats_;
    plan.segment = this;
    return plan;
}

// ---- Segment state ----

SegmentState::SegmentState(Segment* segment, std::uint64_t id, DWORD repeats, MUSIC_TIME start)
    : segment_(segment), id_(id), repeats_(repeats), start_(start) {
    // The state keeps its segment alive, and the destructor drops this reference.
    segment_->AddRef();
}

SegmentState::~SegmentState() { segment_->Release(); }

HRESULT SegmentState::QueryInterface(REFIID iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDirectMusicSegmentState || iid == IID_IDirectMusicSegmentState8)
        return Hand(static_cast<IDirectMusicSegmentState8*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

// The count captured at play time; a later SetRepeats on the segment does not change it.
HRESULT SegmentState::GetRepeats(DWORD* repeats) {
    if (!repeats) return E_POINTER;
    *repeats = repeats_;
    return S_OK;
}

// The caller gets its own reference to release.
HRESULT SegmentState::GetSegment(IDirectMusicSegment** segment) {
    if (!segment) return E_POINTER;
    *segment = segment_;
    segment_->AddRef();
    return S_OK;
}

HRESULT SegmentState::GetStartTime(MUSIC_TIME* start) {
    if (!start) return E_POINTER;
    *start = start_;
    return S_OK;
}

// Seek, and the start point below, always read 0, whatever start point the segment had.
HRESULT SegmentState::GetSeek(MUSIC_TIME* seek) {
    if (!seek) return E_POINTER;
    *seek = 0;
    return S_OK;
}

HRESULT SegmentState::GetStartPoint(MUSIC_TIME* start) {
    if (!start) return E_POINTER;
    *start = 0;
    return S_OK;
}

HRESULT SegmentState::SetTrackConfig(REFGUID, DWORD, DWORD, DWORD, DWORD) { return S_OK; }

}  // namespace dmusic
