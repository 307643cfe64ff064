// The mixing buffer of an audio path: its volume and its effect list. The effects are accepted
// and kept, but nothing processes them: the sound plays dry.
#include "platform/dmusic/dmusic_local.h"

namespace dmusic {
namespace {

constexpr LONG kBufferVolumeMin = -10000;

// The nine effect classes that SetFX accepts.
bool KnownEffect(const GUID& effect) {
    for (const GUID& known : {GUID_DSFX_STANDARD_GARGLE, GUID_DSFX_STANDARD_CHORUS, GUID_DSFX_STANDARD_FLANGER,
                              GUID_DSFX_STANDARD_ECHO, GUID_DSFX_STANDARD_DISTORTION, GUID_DSFX_STANDARD_COMPRESSOR,
                              GUID_DSFX_STANDARD_PARAMEQ, GUID_DSFX_STANDARD_I3DL2REVERB, GUID_DSFX_WAVES_REVERB})
        if (effect == known) return true;
    return false;
}

}  // namespace

HRESULT SoundBuffer::QueryInterface(REFIID iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer || iid == IID_IDirectSoundBuffer8)
        return Hand(static_cast<IDirectSoundBuffer8*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

// Reads 0 for a buffer with no path.
HRESULT SoundBuffer::GetVolume(LPLONG volume) {
    if (!volume) return E_POINTER;
    *volume = path_ ? path_->BufferVolume() : 0;
    return S_OK;
}

// In range, a buffer with no path accepts the volume and drops it.
HRESULT SoundBuffer::SetVolume(LONG volume) {
    if (volume < kBufferVolumeMin || volume > 0) return DSERR_INVALIDPARAM;
    if (path_) path_->SetBufferVolume(volume);
    return S_OK;
}

// Count and array must be present or absent together, and (0, null) clears the list. Every effect
// is checked and its code written before anything changes. One unknown class refuses the whole
// list and keeps the old one: (ECHO, unknown) yields LOCSOFTWARE, UNKNOWN and REGDB_E_CLASSNOTREG.
HRESULT SoundBuffer::SetFX(DWORD count, LPDSEFFECTDESC effects, LPDWORD resultCodes) {
    if (count > 0 && !effects) return DSERR_INVALIDPARAM;
    if (count == 0 && effects) return DSERR_INVALIDPARAM;
    bool allKnown = true;
    for (DWORD i = 0; i < count; ++i) {
        bool known = KnownEffect(effects[i].guidDSFXClass);
        allKnown = allKnown && known;
        if (resultCodes) resultCodes[i] = known ? DSFXR_LOCSOFTWARE : DSFXR_UNKNOWN;
    }
    if (!allKnown) return REGDB_E_CLASSNOTREG;
    effects_.clear();
    for (DWORD i = 0; i < count; ++i) effects_.push_back(effects[i].guidDSFXClass);
    return S_OK;
}

// GUID_NULL matches every effect, and index counts only matches. With ECHO, CHORUS, ECHO, asking
// for ECHO at index 1 finds the third entry, and index 2 finds none.
HRESULT SoundBuffer::GetObjectInPath(REFGUID object, DWORD index, REFGUID, LPVOID* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    DWORD seen = 0;
    for (const GUID& effect : effects_) {
        if (object != GUID_NULL && effect != object) continue;
        if (seen++ == index) return E_NOINTERFACE;  // the effect is there, but offers no parameters
    }
    return DMUS_E_NOT_FOUND;
}

}  // namespace dmusic
