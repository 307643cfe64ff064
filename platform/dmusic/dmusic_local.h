// Private to this folder: the objects behind the interfaces, the sound data and the mixer.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dmusic/dmusic.h"

namespace dmusic {

// ---- Reference counting ----

// Counts references for one object that offers the interface Base (and Base's own bases).
template <class Base>
class RefCounted : public Base {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// Hands out interface pointer p (already of the wanted type) with a reference.
template <class T>
HRESULT Hand(T* p, void** out) {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return p ? S_OK : E_NOINTERFACE;
}

// Music time of a sound that lasts `frames` at `rate`, at the default 120 beats a minute.
MUSIC_TIME FramesToMusicTime(std::uint64_t frames, int rate);
std::uint64_t MusicTimeToFrames(MUSIC_TIME time, int rate);
std::string WideToUtf8(const WCHAR* text);

// ---- Sound data ----

// An SDL audio format with its channels and rate.
struct PcmFormat {
    std::uint16_t format = 0;  // SDL_AudioFormat
    int channels = 0;
    int rate = 0;

    std::size_t FrameBytes() const;
};

// Interleaved samples of one sound, in an SDL audio format.
struct Pcm {
    std::uint16_t format = 0;  // SDL_AudioFormat
    int channels = 0;
    int rate = 0;
    std::vector<std::uint8_t> bytes;

    PcmFormat Format() const { return PcmFormat{format, channels, rate}; }
    std::size_t FrameBytes() const { return Format().FrameBytes(); }
    std::size_t Frames() const { return FrameBytes() ? bytes.size() / FrameBytes() : 0; }
};

// No sound is held larger than this, as read or in the device's format.
constexpr std::uint64_t kLargestSound = 256ull * 1024 * 1024;

// Frames that `frames` at `inRate` become at `outRate`: the exact length, rounded up.
std::uint64_t ConvertedFrames(std::uint64_t frames, int inRate, int outRate);

// False with a reason when `frames` of `in` would pass kLargestSound in `out`, or when SDL
// cannot convert between the two.
bool CheckConversion(const PcmFormat& in, std::uint64_t frames, const PcmFormat& out, std::string* why);

// Decodes the bytes of a RIFF WAVE file (read once by the loader, within its bound) with SDL into
// the layout SDL gives it. Its header is looked at first, so that a sound whose read or converted
// (`target`) form would pass kLargestSound is refused before SDL reads its samples, and SDL is
// given no more than the file holds, whatever its chunks say. False with a reason for anything
// refused. A data chunk that the file cuts short still gives its whole frames; *cut then says how
// short, and stays empty else. The bytes are reused in place.
bool DecodeWave(std::string file, const PcmFormat& target, Pcm* out, std::string* why, std::string* cut = nullptr);

// Reads a standard MIDI file's header and tracks; *length is the last event's time in music
// time (0 when the file counts in SMPTE frames, which gives no beats).
bool ParseMidi(const std::vector<std::uint8_t>& file, MUSIC_TIME* length, std::string* why);

// Renders a MIDI file with the mixer's synthesiser into the device's format; false when there
// is no synthesiser or no open device.
bool RenderMidi(const std::vector<std::uint8_t>& file, Pcm* out);

// Converts to `format`, every frame: exactly ConvertedFrames of the input.
bool ConvertPcm(const Pcm& in, const PcmFormat& format, Pcm* out);

// ---- Mixer: the voices on SDL2_mixer ----

// Voices start at the first count and grow on demand to the most; past that the oldest is cut.
constexpr int kFirstVoiceCount = 64;
constexpr int kMostVoiceCount = 256;

struct VoicePlan {
    std::shared_ptr<const Pcm> pcm;  // in the device's format; null plays silence for `frames`
    std::uint64_t frames = 0;        // the whole sound
    std::uint64_t start = 0;         // the first frame played
    std::uint64_t loopStart = 0;     // frames
    std::uint64_t loopEnd = 0;       // frames, > loopStart
    std::uint32_t repeats = 0;       // DMUS_SEG_REPEAT_INFINITE loops for ever
    int rate = 44100;
    const void* segment = nullptr;
    const void* path = nullptr;
    std::uint64_t state = 0;  // the play's own id
    bool primary = false;
    int volume = 128;
};

// Where a voice is in its sound.
struct VoiceCursor {
    std::uint64_t frame = 0;
    std::uint32_t repeatsLeft = 0;
    bool finished = false;
    std::uint64_t sounded = 0;  // frames of sound written so far
};

// Writes the voice's next `bytes` of sound (whole frames of the plan's format), following its
// loop and repeats; silence after its end.
void FillVoice(const VoicePlan& plan, VoiceCursor* cursor, std::uint8_t* out, std::size_t bytes,
               std::size_t frameBytes, std::uint8_t silence);

class Mixer {
public:
    static Mixer& Get();

    // Opens the sound device; without one the mixer runs silent (told once on stderr).
    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    bool Silent() const { return open_ && silent_; }
    // The device's format, when a device is open.
    bool DeviceFormat(std::uint16_t* format, int* channels, int* rate) const;
    // The device's format, or the one the mixer asks for when it has none.
    PcmFormat TargetFormat() const;

    // Starts a voice, growing the voices while all sound, and past the most taking the oldest.
    // Returns false when closed.
    bool Play(const VoicePlan& plan);
    // Mixes one play of `plan` into `out` as a voice does, through the voice's own mix callback,
    // `period` bytes a call; returns the frames it sounded. Plays nothing on the device.
    std::uint64_t MixDetached(const VoicePlan& plan, std::uint8_t* out, std::size_t bytes, std::size_t period);
    // Stops the voices the test picks; each field left null or 0 matches everything.
    void Stop(const void* segment, const void* path, std::uint64_t state, bool primaryOnly);
    int CountPlaying(const void* segment, const void* path, std::uint64_t state, bool primaryOnly);
    void SetPathVolume(const void* path, int volume);
    void SetMasterVolume(int volume);

private:
    struct Slot;
    Mixer();
    ~Mixer();
    int Voices() const { return static_cast<int>(slots_.size()); }
    void Reap();
    void Halt(int index);
    bool Grow();
    void Prime(Slot* slot, const VoicePlan& plan);
    static void MixVoice(int channel, void* stream, int length, void* slot);

    bool open_ = false;
    bool silent_ = false;
    bool toldSilent_ = false;
    std::uint16_t format_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    std::vector<std::uint8_t> carrier_;
    void* carrierChunk_ = nullptr;  // Mix_Chunk
    std::vector<std::unique_ptr<Slot>> slots_;  // stable addresses: the callbacks hold them
    std::uint64_t clock_ = 0;  // orders the plays, oldest first
};

// ---- Objects ----

class Performance;

// Parameters shared by listener and 3D buffer: immediate values and the deferred ones that wait
// for CommitDeferredSettings.
class Listener final : public RefCounted<IDirectSound3DListener> {
public:
    Listener();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetAllParameters(LPDS3DLISTENER listener) override;
    HRESULT GetDistanceFactor(D3DVALUE* factor) override;
    HRESULT GetDopplerFactor(D3DVALUE* factor) override;
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT GetRolloffFactor(D3DVALUE* factor) override;
    HRESULT GetVelocity(D3DVECTOR* velocity) override;
    HRESULT SetAllParameters(LPCDS3DLISTENER listener, DWORD apply) override;
    HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop, D3DVALUE yTop,
                           D3DVALUE zTop, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

    // 3D buffers whose deferred changes the commit applies.
    void Watch(class Buffer3D* buffer);
    void Unwatch(class Buffer3D* buffer);

private:
    ~Listener() override;
    template <class F>
    HRESULT Change(DWORD apply, F&& change);
    DS3DLISTENER now_{};
    DS3DLISTENER deferred_{};
    bool pending_ = false;
    std::vector<class Buffer3D*> buffers_;
};

class Buffer3D final : public RefCounted<IDirectSound3DBuffer> {
public:
    explicit Buffer3D(Listener* listener);
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetAllParameters(LPDS3DBUFFER buffer) override;
    HRESULT GetConeAngles(LPDWORD inside, LPDWORD outside) override;
    HRESULT GetConeOrientation(D3DVECTOR* orientation) override;
    HRESULT GetConeOutsideVolume(LPLONG volume) override;
    HRESULT GetMaxDistance(D3DVALUE* distance) override;
    HRESULT GetMinDistance(D3DVALUE* distance) override;
    HRESULT GetMode(LPDWORD mode) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT GetVelocity(D3DVECTOR* velocity) override;
    HRESULT SetAllParameters(LPCDS3DBUFFER buffer, DWORD apply) override;
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    HRESULT SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override;
    HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

    void Commit();
    void Detach() { listener_ = nullptr; }

private:
    ~Buffer3D() override;
    template <class F>
    HRESULT Change(DWORD apply, F&& change);
    DS3DBUFFER now_{};
    DS3DBUFFER deferred_{};
    bool pending_ = false;
    Listener* listener_;  // not owned; the listener detaches itself when it goes
};

class AudioPath;

class SoundBuffer final : public RefCounted<IDirectSoundBuffer8> {
public:
    explicit SoundBuffer(AudioPath* path) : path_(path) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetVolume(LPLONG volume) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetFX(DWORD count, LPDSEFFECTDESC effects, LPDWORD resultCodes) override;
    HRESULT GetObjectInPath(REFGUID object, DWORD index, REFGUID iid, LPVOID* result) override;

    int EffectCount() const { return static_cast<int>(effects_.size()); }
    void Detach() { path_ = nullptr; }

private:
    AudioPath* path_;  // not owned; the path detaches it when it goes
    std::vector<GUID> effects_;
};

// What a path needs to know of its performance, alive as long as either.
struct PerformanceCore {
    bool open = false;
    Listener* listener = nullptr;  // owned by the performance, detached at close-down
};

class AudioPath final : public RefCounted<IDirectMusicAudioPath> {
public:
    AudioPath(std::shared_ptr<PerformanceCore> core, Performance* performance, DWORD type, DWORD pChannels);
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetObjectInPath(DWORD pChannel, DWORD stage, DWORD buffer, REFGUID object, DWORD index, REFIID iid,
                            void** result) override;
    HRESULT Activate(BOOL activate) override;
    HRESULT SetVolume(LONG volume, DWORD duration) override;
    HRESULT ConvertPChannel(DWORD pChannelIn, DWORD* pChannelOut) override;

    bool Playable() const { return active_ && core_->open; }
    const std::shared_ptr<PerformanceCore>& Core() const { return core_; }
    LONG PathVolume() const { return volume_; }
    LONG BufferVolume() const { return bufferVolume_; }
    void SetBufferVolume(LONG volume);
    int MixVolume() const;

private:
    ~AudioPath() override;
    std::shared_ptr<PerformanceCore> core_;
    Performance* performance_;  // valid while core_->open
    Listener* listener_;        // one reference
    DWORD type_;
    DWORD pChannels_;
    bool active_ = false;
    LONG volume_ = 0;
    LONG bufferVolume_ = 0;
    SoundBuffer* buffer_;
    Buffer3D* buffer3D_ = nullptr;
};

struct LoadedSound {
    enum class Kind { Wave, Midi } kind = Kind::Wave;
    std::vector<std::uint8_t> file;  // MIDI: the file, rendered at download
    Pcm source;                      // WAVE: as SDL read it
    MUSIC_TIME length = 0;
};

class Segment final : public RefCounted<IDirectMusicSegment8> {
public:
    explicit Segment(std::shared_ptr<const LoadedSound> sound);
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetLength(MUSIC_TIME* length) override;
    HRESULT SetLength(MUSIC_TIME length) override;
    HRESULT GetRepeats(DWORD* repeats) override;
    HRESULT SetRepeats(DWORD repeats) override;
    HRESULT GetDefaultResolution(DWORD* resolution) override;
    HRESULT SetDefaultResolution(DWORD resolution) override;
    HRESULT GetStartPoint(MUSIC_TIME* start) override;
    HRESULT SetStartPoint(MUSIC_TIME start) override;
    HRESULT SetLoopPoints(MUSIC_TIME start, MUSIC_TIME end) override;
    HRESULT GetLoopPoints(MUSIC_TIME* start, MUSIC_TIME* end) override;
    HRESULT SetParam(REFGUID type, DWORD groupBits, DWORD index, MUSIC_TIME time, void* param) override;
    HRESULT GetParam(REFGUID type, DWORD groupBits, DWORD index, MUSIC_TIME time, MUSIC_TIME* next,
                     void* param) override;
    HRESULT Download(IUnknown* target) override;
    HRESULT Unload(IUnknown* target) override;

    bool Downloaded() const { return downloaded_; }
    // What one play sounds, from the state the segment is in now.
    VoicePlan Plan() const;

private:
    ~Segment() override;
    std::shared_ptr<const LoadedSound> sound_;
    std::shared_ptr<const Pcm> device_;  // the downloaded sound
    int rate_ = 44100;                   // of device_, or of the source in silence
    bool downloaded_ = false;
    bool standardMidi_ = false;
    MUSIC_TIME length_ = 0;
    MUSIC_TIME start_ = 0;
    MUSIC_TIME loopStart_ = 0;
    MUSIC_TIME loopEnd_ = 0;
    DWORD repeats_ = 0;
    DWORD resolution_ = 0;
};

class SegmentState final : public RefCounted<IDirectMusicSegmentState8> {
public:
    SegmentState(Segment* segment, std::uint64_t id, DWORD repeats, MUSIC_TIME start);
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetRepeats(DWORD* repeats) override;
    HRESULT GetSegment(IDirectMusicSegment** segment) override;
    HRESULT GetStartTime(MUSIC_TIME* start) override;
    HRESULT GetSeek(MUSIC_TIME* seek) override;
    HRESULT GetStartPoint(MUSIC_TIME* start) override;
    HRESULT SetTrackConfig(REFGUID trackClass, DWORD group, DWORD index, DWORD on, DWORD off) override;
    std::uint64_t Id() const { return id_; }

private:
    ~SegmentState() override;
    Segment* segment_;
    std::uint64_t id_;
    DWORD repeats_;
    MUSIC_TIME start_;
};

class Performance final : public RefCounted<IDirectMusicPerformance8> {
public:
    Performance();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time,
                 DWORD flags) override;
    HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) override;
    HRESULT GetTime(REFERENCE_TIME* now, MUSIC_TIME* musicNow) override;
    HRESULT GetGlobalParam(REFGUID type, void* param, DWORD size) override;
    HRESULT SetGlobalParam(REFGUID type, void* param, DWORD size) override;
    HRESULT CloseDown() override;
    HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND window, DWORD defaultPathType,
                      DWORD pChannelCount, DWORD flags, DMUS_AUDIOPARAMS* params) override;
    HRESULT PlaySegmentEx(IUnknown* source, WCHAR* segmentName, IUnknown* transition, DWORD flags,
                          LONGLONG startTime, IDirectMusicSegmentState** state, IUnknown* from,
                          IUnknown* audioPath) override;
    HRESULT StopEx(IUnknown* object, LONGLONG stopTime, DWORD flags) override;
    HRESULT CreateStandardAudioPath(DWORD type, DWORD pChannelCount, BOOL activate,
                                    IDirectMusicAudioPath** path) override;
    HRESULT GetDefaultAudioPath(IDirectMusicAudioPath** path) override;
    HRESULT SetDefaultAudioPath(IDirectMusicAudioPath* path) override;

    bool Open() const { return core_->open; }
    void StopPrimary();

private:
    ~Performance() override;
    std::shared_ptr<PerformanceCore> core_;
    AudioPath* defaultPath_ = nullptr;
    Listener* listener_ = nullptr;
    LONG masterVolume_ = 0;
    float masterTempo_ = 1.0f;
    BOOL autoDownload_ = FALSE;
    std::map<std::string, std::vector<std::uint8_t>> otherParams_;
    std::uint64_t started_ = 0;  // SDL ticks at InitAudio
};

class Loader final : public RefCounted<IDirectMusicLoader8> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT SetSearchDirectory(REFGUID objectClass, const WCHAR* path, BOOL clearCache) override;
    HRESULT ClearCache(REFGUID objectClass) override;
    HRESULT LoadObjectFromFile(REFGUID objectClass, REFIID iid, const WCHAR* filePath, void** object) override;
    HRESULT ReleaseObjectByUnknown(IUnknown* object) override;

private:
    ~Loader() override;
    std::string folder_;
    std::map<std::string, Segment*> cache_;  // one reference each
};

class Composer final : public RefCounted<IDirectMusicComposer8> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT AutoTransition(IDirectMusicPerformance* performance, IDirectMusicSegment* toSegment, WORD command,
                           DWORD flags, IDirectMusicChordMap* chordMap, IDirectMusicSegment** transitionSegment,
                           IDirectMusicSegmentState** toSegmentState,
                           IDirectMusicSegmentState** transitionSegmentState) override;
};

// Finds our own objects behind the face's pointers (null for anything else).
Segment* AsSegment(IUnknown* object);
AudioPath* AsPath(IUnknown* object);
SegmentState* AsState(IUnknown* object);
Performance* AsPerformance(IUnknown* object);

}  // namespace dmusic
