// The 3D listener and the 3D buffers: parameter records with DirectSound's ranges, applied at
// once or kept until the listener commits them.
#include <algorithm>
#include <cfloat>

#include "platform/dmusic/dmusic_local.h"

namespace dmusic {
namespace {

// Only the two DirectSound apply modes pass. Any other value makes every setter return
// DSERR_INVALIDPARAM before either record is touched.
bool ValidApply(DWORD apply) { return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED; }
// Rolloff and Doppler factors lie from 0 to 10, both ends included. NaN fails both comparisons and
// is refused.
bool ValidFactor(D3DVALUE f) { return f >= 0.0f && f <= 10.0f; }
// A distance must be positive and finite: 0 fails the first test, NaN fails both, and infinity
// fails the second.
bool ValidDistance(D3DVALUE d) { return d > 0.0f && d <= FLT_MAX; }

// Checks a whole listener record as SetAllParameters receives it. The caller's dwSize must match
// the struct, and only the three factors are range-checked; position, velocity and orientation are
// taken as given.
bool ValidListener(const DS3DLISTENER& l) {
    return l.dwSize == sizeof(DS3DLISTENER) && ValidDistance(l.flDistanceFactor) && ValidFactor(l.flRolloffFactor) &&
           ValidFactor(l.flDopplerFactor);
}

// Checks a whole buffer record with the ranges the single setters use: cone angles up to 360,
// outside volume from -10000 to 0, positive finite distances, and a mode no higher than
// DS3DMODE_DISABLE. Minimum and maximum distance are each checked on their own.
bool ValidBuffer(const DS3DBUFFER& b) {
    return b.dwSize == sizeof(DS3DBUFFER) && b.dwInsideConeAngle <= 360 && b.dwOutsideConeAngle <= 360 &&
           b.lConeOutsideVolume >= -10000 && b.lConeOutsideVolume <= 0 && ValidDistance(b.flMinDistance) &&
           ValidDistance(b.flMaxDistance) && b.dwMode <= DS3DMODE_DISABLE;
}

D3DVECTOR Vec(D3DVALUE x, D3DVALUE y, D3DVALUE z) { return D3DVECTOR{x, y, z}; }

// The getters' one shape: a null out pointer is refused, else the value is written.
template <class T, class V>
HRESULT Out(T* out, const V& value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// A change applies to the current values at once, or to the deferred ones until the next
// commit; an immediate change also reaches deferred values already pending.
template <class T, class F>
HRESULT ApplyChange(T& now, T& deferred, bool& pending, DWORD apply, F& change) {
    if (!ValidApply(apply)) return DSERR_INVALIDPARAM;
    // With nothing pending, the deferred record is first brought level with the current one, so a
    // deferred change starts from the current values.
    if (!pending) deferred = now;
    // The change is tried on a copy, so a value it refuses leaves both records as they were.
    T next = apply == DS3D_IMMEDIATE ? now : deferred;
    if (!change(next)) return DSERR_INVALIDPARAM;
    if (apply == DS3D_IMMEDIATE) {
        now = next;
        // The same change is applied to the deferred record so that a later commit does not undo
        // it. For example, SetPosition(1,2,3) deferred, then SetDopplerFactor(2) immediate, then a
        // commit gives position (1,2,3) with factor 2. An immediate whole-record set replaces the
        // deferred record outright, dropping earlier deferred changes. The result is not checked
        // because the same values already passed on the copy.
        change(deferred);
    } else {
        deferred = next;
        pending = true;
    }
    return S_OK;
}

}  // namespace

// ---- Listener ----

Listener::Listener() {
    // Defaults are facing +z with +y up and all three factors 1, while position and velocity are
    // zero from the value-initialised member. The deferred record starts equal, so nothing is
    // pending.
    now_.dwSize = sizeof now_;
    now_.vOrientFront = Vec(0, 0, 1);
    now_.vOrientTop = Vec(0, 1, 0);
    now_.flDistanceFactor = 1.0f;
    now_.flRolloffFactor = 1.0f;
    now_.flDopplerFactor = 1.0f;
    deferred_ = now_;
}

Listener::~Listener() {
    // Buffers still registered drop their pointer here, so a buffer that outlives the listener
    // never calls Unwatch on a freed listener.
    for (Buffer3D* buffer : buffers_) buffer->Detach();
}

HRESULT Listener::QueryInterface(REFIID iid, void** object) {
    // For IUnknown and the listener interface, Hand gives out this object with one added
    // reference. Any other id clears the out pointer, when there is one, and fails.
    if (iid == IID_IUnknown || iid == IID_IDirectSound3DListener)
        return Hand(static_cast<IDirectSound3DListener*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

template <class F>
HRESULT Listener::Change(DWORD apply, F&& change) {
    return ApplyChange(now_, deferred_, pending_, apply, change);
}

HRESULT Listener::GetAllParameters(LPDS3DLISTENER listener) {
    if (!listener) return E_POINTER;
    // The caller must set dwSize before asking. Only the current values are returned, never
    // pending ones.
    if (listener->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    *listener = now_;
    return S_OK;
}

HRESULT Listener::GetDistanceFactor(D3DVALUE* factor) {
    return Out(factor, now_.flDistanceFactor);
}

HRESULT Listener::GetDopplerFactor(D3DVALUE* factor) {
    return Out(factor, now_.flDopplerFactor);
}

HRESULT Listener::GetOrientation(D3DVECTOR* front, D3DVECTOR* top) {
    if (!front || !top) return E_POINTER;
    *front = now_.vOrientFront;
    *top = now_.vOrientTop;
    return S_OK;
}

HRESULT Listener::GetPosition(D3DVECTOR* position) {
    return Out(position, now_.vPosition);
}

HRESULT Listener::GetRolloffFactor(D3DVALUE* factor) {
    return Out(factor, now_.flRolloffFactor);
}

HRESULT Listener::GetVelocity(D3DVECTOR* velocity) {
    return Out(velocity, now_.vVelocity);
}

HRESULT Listener::SetAllParameters(LPCDS3DLISTENER listener, DWORD apply) {
    if (!listener) return E_POINTER;
    DS3DLISTENER value = *listener;
    // The caller's record is copied first, so the lambda checks and stores the same values on the
    // trial copy and, for an immediate change, on the deferred record.
    return Change(apply, [&value](DS3DLISTENER& l) {
        if (!ValidListener(value)) return false;
        l = value;
        return true;
    });
}

HRESULT Listener::SetDistanceFactor(D3DVALUE factor, DWORD apply) {
    return Change(apply, [factor](DS3DLISTENER& l) {
        if (!ValidDistance(factor)) return false;
        l.flDistanceFactor = factor;
        return true;
    });
}

HRESULT Listener::SetDopplerFactor(D3DVALUE factor, DWORD apply) {
    return Change(apply, [factor](DS3DLISTENER& l) {
        if (!ValidFactor(factor)) return false;
        l.flDopplerFactor = factor;
        return true;
    });
}

HRESULT Listener::SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop, D3DVALUE yTop,
                                 D3DVALUE zTop, DWORD apply) {
    // Orientation vectors, like position and velocity, are stored without any check, so zero or
    // parallel vectors are accepted.
    return Change(apply, [=](DS3DLISTENER& l) {
        l.vOrientFront = Vec(xFront, yFront, zFront);
        l.vOrientTop = Vec(xTop, yTop, zTop);
        return true;
    });
}

HRESULT Listener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return Change(apply, [=](DS3DLISTENER& l) {
        l.vPosition = Vec(x, y, z);
        return true;
    });
}

HRESULT Listener::SetRolloffFactor(D3DVALUE factor, DWORD apply) {
    return Change(apply, [factor](DS3DLISTENER& l) {
        if (!ValidFactor(factor)) return false;
        l.flRolloffFactor = factor;
        return true;
    });
}

HRESULT Listener::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return Change(apply, [=](DS3DLISTENER& l) {
        l.vVelocity = Vec(x, y, z);
        return true;
    });
}

HRESULT Listener::CommitDeferredSettings() {
    // Commits the listener's own pending record, then every watched buffer's, even when the
    // listener itself had nothing pending.
    if (pending_) now_ = deferred_;
    pending_ = false;
    for (Buffer3D* buffer : buffers_) buffer->Commit();
    return S_OK;
}

// Registration holds a raw pointer without a reference. Buffer3D adds itself in its constructor
// and removes itself in its destructor.
void Listener::Watch(Buffer3D* buffer) { buffers_.push_back(buffer); }

// Removes every entry for this buffer. A pointer that is not in the list leaves it unchanged.
void Listener::Unwatch(Buffer3D* buffer) { buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end()); }

// ---- 3D buffer ----

Buffer3D::Buffer3D(Listener* listener) : listener_(listener) {
    // Defaults are full 360-degree cones, a cone facing +z, minimum distance 1, maximum 1e9 and
    // normal mode. Outside volume, position and velocity start at 0 from value-initialisation.
    now_.dwSize = sizeof now_;
    now_.dwInsideConeAngle = 360;
    now_.dwOutsideConeAngle = 360;
    now_.vConeOrientation = Vec(0, 0, 1);
    now_.flMinDistance = 1.0f;
    now_.flMaxDistance = 1.0e9f;
    now_.dwMode = DS3DMODE_NORMAL;
    deferred_ = now_;
    // A buffer built without a listener is not registered anywhere, so no listener's commit
    // reaches it.
    if (listener_) listener_->Watch(this);
}

Buffer3D::~Buffer3D() {
    // listener_ is null here when the listener was destroyed first and detached this buffer.
    if (listener_) listener_->Unwatch(this);
}

HRESULT Buffer3D::QueryInterface(REFIID iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDirectSound3DBuffer)
        return Hand(static_cast<IDirectSound3DBuffer*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

template <class F>
HRESULT Buffer3D::Change(DWORD apply, F&& change) {
    return ApplyChange(now_, deferred_, pending_, apply, change);
}

// Reached from the listener's commit. It copies any pending record into the current one and clears
// the flag.
void Buffer3D::Commit() {
    if (pending_) now_ = deferred_;
    pending_ = false;
}

HRESULT Buffer3D::GetAllParameters(LPDS3DBUFFER buffer) {
    if (!buffer) return E_POINTER;
    // As with the listener, dwSize must be set by the caller, and the current values are returned.
    if (buffer->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    *buffer = now_;
    return S_OK;
}

HRESULT Buffer3D::GetConeAngles(LPDWORD inside, LPDWORD outside) {
    if (!inside || !outside) return E_POINTER;
    *inside = now_.dwInsideConeAngle;
    *outside = now_.dwOutsideConeAngle;
    return S_OK;
}

HRESULT Buffer3D::GetConeOrientation(D3DVECTOR* orientation) {
    return Out(orientation, now_.vConeOrientation);
}

HRESULT Buffer3D::GetConeOutsideVolume(LPLONG volume) {
    return Out(volume, now_.lConeOutsideVolume);
}

HRESULT Buffer3D::GetMaxDistance(D3DVALUE* distance) {
    return Out(distance, now_.flMaxDistance);
}

HRESULT Buffer3D::GetMinDistance(D3DVALUE* distance) {
    return Out(distance, now_.flMinDistance);
}

HRESULT Buffer3D::GetMode(LPDWORD mode) {
    return Out(mode, now_.dwMode);
}

HRESULT Buffer3D::GetPosition(D3DVECTOR* position) {
    return Out(position, now_.vPosition);
}

HRESULT Buffer3D::GetVelocity(D3DVECTOR* velocity) {
    return Out(velocity, now_.vVelocity);
}

HRESULT Buffer3D::SetAllParameters(LPCDS3DBUFFER buffer, DWORD apply) {
    if (!buffer) return E_POINTER;
    DS3DBUFFER value = *buffer;
    return Change(apply, [&value](DS3DBUFFER& b) {
        if (!ValidBuffer(value)) return false;
        b = value;
        return true;
    });
}

HRESULT Buffer3D::SetConeAngles(DWORD inside, DWORD outside, DWORD apply) {
    return Change(apply, [=](DS3DBUFFER& b) {
        // Each angle is checked against 360 on its own; inside and outside are not compared with
        // each other.
        if (inside > 360 || outside > 360) return false;
        b.dwInsideConeAngle = inside;
        b.dwOutsideConeAngle = outside;
        return true;
    });
}

HRESULT Buffer3D::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return Change(apply, [=](DS3DBUFFER& b) {
        b.vConeOrientation = Vec(x, y, z);
        return true;
    });
}

HRESULT Buffer3D::SetConeOutsideVolume(LONG volume, DWORD apply) {
    return Change(apply, [=](DS3DBUFFER& b) {
        // Accepts values from -10000 to 0 inclusive; anything outside leaves both records
        // unchanged.
        if (volume < -10000 || volume > 0) return false;
        b.lConeOutsideVolume = volume;
        return true;
    });
}

HRESULT Buffer3D::SetMaxDistance(D3DVALUE distance, DWORD apply) {
    return Change(apply, [=](DS3DBUFFER& b) {
        if (!ValidDistance(distance)) return false;
        b.flMaxDistance = distance;
        return true;
    });
}

HRESULT Buffer3D::SetMinDistance(D3DVALUE distance, DWORD apply) {
    return Change(apply, [=](DS3DBUFFER& b) {
        if (!ValidDistance(distance)) return false;
        b.flMinDistance = distance;
        return true;
    });
}

HRESULT Buffer3D::SetMode(DWORD mode, DWORD apply) {
    return Change(apply, [=](DS3DBUFFER& b) {
        // Modes are compared by number, so any value up to DS3DMODE_DISABLE passes.
        if (mode > DS3DMODE_DISABLE) return false;
        b.dwMode = mode;
        return true;
    });
}

HRESULT Buffer3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return Change(apply, [=](DS3DBUFFER& b) {
        b.vPosition = Vec(x, y, z);
        return true;
    });
}

HRESULT Buffer3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return Change(apply, [=](DS3DBUFFER& b) {
        b.vVelocity = Vec(x, y, z);
        return true;
    });
}

}  // namespace dmusic
