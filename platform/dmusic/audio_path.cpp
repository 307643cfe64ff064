// Audio paths: where a segment plays, with a volume, a mixing buffer and, on 3D paths, a 3D
// buffer; the listener belongs to the performance and every path reaches it.
#include <cmath>

#include "platform/dmusic/dmusic_local.h"
#include "platform/testing/testing.h"

namespace dmusic {
namespace {

// MixVolume divides by this, so each -2000 lowers the gain tenfold: -2000 gives 0.1, -4000 gives
// 0.01.
constexpr LONG kMasterVolumeScale = 2000;  // hundredths of a decibel per factor of ten

}  // namespace

// Shares the performance's listener and takes a reference that the destructor drops; only a
// DMUS_APATH_DYNAMIC_3D path gets a 3D buffer, built on that same listener.
AudioPath::AudioPath(std::shared_ptr<PerformanceCore> core, Performance* performance, DWORD type, DWORD pChannels)
    : core_(std::move(core)),
      performance_(performance),
      listener_(core_->listener),
      type_(type),
      pChannels_(pChannels),
      buffer_(new SoundBuffer(this)) {
    if (listener_) listener_->AddRef();
    if (type_ == DMUS_APATH_DYNAMIC_3D) buffer3D_ = new Buffer3D(listener_);
}

AudioPath::~AudioPath() {
    // Voices still mixing for this path are stopped only while the device is open; the buffer is
    // then detached before its reference is dropped, since a caller handed it through
    // GetObjectInPath may hold it longer.
    if (core_->open) Mixer::Get().Stop(nullptr, this, 0, false);
    buffer_->Detach();
    buffer_->Release();
    if (buffer3D_) buffer3D_->Release();
    if (listener_) listener_->Release();
}

HRESULT AudioPath::QueryInterface(REFIID iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDirectMusicAudioPath)
        return Hand(static_cast<IDirectMusicAudioPath*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT AudioPath::GetObjectInPath(DWORD pChannel, DWORD stage, DWORD buffer, REFGUID, DWORD index, REFIID iid,
                                   void** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (testctl::ShouldFail("IDirectMusicAudioPath8::GetObjectInPath")) return E_FAIL;
    // pChannel must be below the count the path was created with, unless it is DMUS_PCHANNEL_ALL.
    if (pChannel != DMUS_PCHANNEL_ALL && pChannel >= pChannels_) return DMUS_E_NOT_FOUND;
    switch (stage) {
        case DMUS_PATH_BUFFER:
            if (buffer != 0 || index != 0) return DMUS_E_NOT_FOUND;
            // The 3D buffer is a separate object, so its interface is answered here; a path that
            // is not 3D has none.
            if (iid == IID_IDirectSound3DBuffer) return buffer3D_ ? Hand(buffer3D_, result) : E_NOINTERFACE;
            return buffer_->QueryInterface(iid, result);
        case DMUS_PATH_PRIMARY_BUFFER:
            if (buffer != 0 || index != 0) return DMUS_E_NOT_FOUND;
            if (!listener_) return DMUS_E_NOT_FOUND;
            return listener_->QueryInterface(iid, result);
        case DMUS_PATH_AUDIOPATH:
            return index == 0 ? QueryInterface(iid, result) : DMUS_E_NOT_FOUND;
        case DMUS_PATH_PERFORMANCE:
            if (index != 0 || !core_->open || !performance_) return DMUS_E_NOT_FOUND;
            return performance_->QueryInterface(iid, result);
        default:
            return DMUS_E_NOT_FOUND;
    }
}

HRESULT AudioPath::Activate(BOOL activate) {
    // Activating fails while the performance is closed; deactivating stops the path's voices only
    // if it was active, so a second deactivation stops nothing.
    if (activate && !core_->open) return DMUS_E_AUDIOPATH_INACTIVE;
    if (!activate && active_) Mixer::Get().Stop(nullptr, this, 0, false);
    active_ = activate != FALSE;
    return S_OK;
}

HRESULT AudioPath::SetVolume(LONG volume, DWORD) {
    // The duration is ignored. The volume is kept even while closed, but the mixer is told only
    // while open.
    if (volume < DMUS_VOLUME_MIN || volume > DMUS_VOLUME_MAX) return E_INVALIDARG;
    volume_ = volume;
    if (core_->open) Mixer::Get().SetPathVolume(this, MixVolume());
    return S_OK;
}

HRESULT AudioPath::ConvertPChannel(DWORD pChannelIn, DWORD* pChannelOut) {
    if (!pChannelOut) return E_POINTER;
    if (pChannelIn >= pChannels_) return E_INVALIDARG;
    *pChannelOut = pChannelIn;
    return S_OK;
}

void AudioPath::SetBufferVolume(LONG volume) {
    // Unlike SetVolume there is no range check; this volume adds to the path's own in MixVolume.
    bufferVolume_ = volume;
    if (core_->open) Mixer::Get().SetPathVolume(this, MixVolume());
}

int AudioPath::MixVolume() const {
    // Both volumes are hundredths of a decibel and add up; -10000 or lower is silence. Example:
    // -600 gives 10^-0.3, about 0.501, times 128 rounds to 64; a total of 0 gives the full 128.
    LONG total = volume_ + bufferVolume_;
    if (total <= -10000) return 0;
    double gain = std::pow(10.0, static_cast<double>(total) / kMasterVolumeScale);
    return static_cast<int>(std::lround(gain * 128.0));
}

}  // namespace dmusic
