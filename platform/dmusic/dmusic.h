// The DirectMusic 8 and DirectSound 8 face the game calls: performance, loader, segments,
// audio paths, the 3D listener and buffer, buffer effects and the composer. Implemented on
// SDL2_mixer in this folder. Without a sound device everything still works, silently.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d8/math_types.h"
#include "platform/win32/types.h"

// Wide strings are the host's wchar_t (32 bits here, 16 on Windows); names are UTF-8 inside.
using WCHAR = wchar_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

using MUSIC_TIME = LONG;            // 768 ticks a quarter note
using REFERENCE_TIME = LONGLONG;    // 100 ns units
using D3DVALUE = float;

// ---- COM object creation ----

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = 0x3;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

// Makes the performance, the loader, the composer or a segment by class.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Code pages: the "ANSI" page is UTF-8 here.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
// Converts a UTF-8 string to wide characters. With wideCount 0 it returns the count needed;
// a length of -1 includes the terminator. Returns 0 when the output does not fit.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideCount);

// ---- Result codes ----

#define MAKE_DMHRESULTERROR(code) MAKE_HRESULT(1, 0x878, 0x1000 + (code))
#define MAKE_DSHRESULT(code) MAKE_HRESULT(1, 0x878, (code))
constexpr HRESULT DMUS_E_NOT_FOUND = MAKE_DMHRESULTERROR(0x0161);
constexpr HRESULT DMUS_E_SET_UNSUPPORTED = MAKE_DMHRESULTERROR(0x0123);
constexpr HRESULT DMUS_E_GET_UNSUPPORTED = MAKE_DMHRESULTERROR(0x0124);
constexpr HRESULT DMUS_E_LOADER_FAILEDOPEN = MAKE_DMHRESULTERROR(0x0170);
constexpr HRESULT DMUS_E_LOADER_FAILEDCREATE = MAKE_DMHRESULTERROR(0x0171);
constexpr HRESULT DMUS_E_LOADER_FORMATNOTSUPPORTED = MAKE_DMHRESULTERROR(0x0172);
constexpr HRESULT DMUS_E_NOT_INIT = MAKE_DMHRESULTERROR(0x0184);
constexpr HRESULT DMUS_E_AUDIOPATH_INACTIVE = MAKE_DMHRESULTERROR(0x0290);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = MAKE_DSHRESULT(50);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;

// ---- Class and interface identifiers ----

constexpr CLSID CLSID_DirectMusicPerformance = {0xD2AC2881, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr CLSID CLSID_DirectMusicSegment = {0xD2AC2882, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr CLSID CLSID_DirectMusicComposer = {0xD2AC288F, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr CLSID CLSID_DirectMusicLoader = {0xD2AC2892, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr GUID GUID_DirectMusicAllTypes = {0xD2AC2893, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};

constexpr IID IID_IDirectMusicPerformance = {0x07D43D03, 0x6523, 0x11D2, {0x87, 0x1D, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr IID IID_IDirectMusicPerformance8 = {0x679C4137, 0xC62E, 0x4147, {0xB2, 0xB4, 0x9D, 0x56, 0x9A, 0xCB, 0x25, 0x4C}};
constexpr IID IID_IDirectMusicLoader = {0x2FFAACA2, 0x5DCA, 0x11D2, {0xAF, 0xA6, 0x00, 0xAA, 0x00, 0x24, 0xD8, 0xB6}};
constexpr IID IID_IDirectMusicLoader8 = {0x19E7C08C, 0x0A44, 0x4E6A, {0xA1, 0x16, 0x59, 0x5A, 0x7C, 0xD5, 0xDE, 0x8C}};
constexpr IID IID_IDirectMusicSegment = {0xF96029A2, 0x4282, 0x11D2, {0x87, 0x17, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr IID IID_IDirectMusicSegment8 = {0xC6784488, 0x41A3, 0x418F, {0xAA, 0x15, 0xB3, 0x50, 0x93, 0xBA, 0x42, 0xD4}};
constexpr IID IID_IDirectMusicSegmentState = {0xA3AFDCC7, 0xD3EE, 0x11D1, {0xBC, 0x8D, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEB}};
constexpr IID IID_IDirectMusicSegmentState8 = {0xA50E4730, 0x0AE4, 0x48A7, {0x98, 0x39, 0xBC, 0x04, 0xBF, 0xE0, 0x77, 0x72}};
constexpr IID IID_IDirectMusicAudioPath = {0xC87631F5, 0x23BE, 0x4986, {0x88, 0x36, 0x05, 0x83, 0x2F, 0xCC, 0x48, 0xF9}};
constexpr IID IID_IDirectMusicAudioPath8 = IID_IDirectMusicAudioPath;
constexpr IID IID_IDirectMusicComposer = {0xDBD43A38, 0x6A54, 0x11D2, {0x87, 0x21, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr IID IID_IDirectMusicComposer8 = {0xDA3C2C13, 0x8EEE, 0x4BC3, {0x8F, 0x12, 0x21, 0xAF, 0x09, 0xA8, 0x79, 0x0B}};
constexpr IID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr IID IID_IDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
constexpr IID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr IID IID_IDirectSound3DListener8 = IID_IDirectSound3DListener;
constexpr IID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr IID IID_IDirectSound3DBuffer8 = IID_IDirectSound3DBuffer;

// Segment and performance parameters.
constexpr GUID GUID_StandardMIDIFile = {0x06621075, 0xE92E, 0x11D1, {0xA8, 0xC5, 0x00, 0xC0, 0x4F, 0xA3, 0x72, 0x6E}};
constexpr GUID GUID_Download = {0xD2AC28A7, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr GUID GUID_Unload = {0xD2AC28A8, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr GUID GUID_PerfMasterTempo = {0xD2AC28B0, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr GUID GUID_PerfMasterVolume = {0xD2AC28B1, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
constexpr GUID GUID_PerfAutoDownload = {0xFB09565B, 0x3631, 0x11D2, {0xBC, 0xB8, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEB}};

// Standard DirectSound buffer effects.
constexpr GUID GUID_DSFX_STANDARD_GARGLE = {0xDAFD8210, 0x5711, 0x4B91, {0x9F, 0xE3, 0xF7, 0x5B, 0x7A, 0xE2, 0x79, 0xBF}};
constexpr GUID GUID_DSFX_STANDARD_CHORUS = {0xEFE6629C, 0x81F7, 0x4281, {0xBD, 0x91, 0xC9, 0xD6, 0x04, 0xA9, 0x5A, 0xF6}};
constexpr GUID GUID_DSFX_STANDARD_FLANGER = {0xEFCA3D92, 0xDFD8, 0x4672, {0xA6, 0x03, 0x74, 0x20, 0x89, 0x4B, 0xAD, 0x98}};
constexpr GUID GUID_DSFX_STANDARD_ECHO = {0xEF3E932C, 0xD40B, 0x4F51, {0x8C, 0xCF, 0x3F, 0x98, 0xF1, 0xB2, 0x9D, 0x5D}};
constexpr GUID GUID_DSFX_STANDARD_DISTORTION = {0xEF114C90, 0xCD1D, 0x484E, {0x96, 0xE5, 0x09, 0xCF, 0xAF, 0x91, 0x2A, 0x21}};
constexpr GUID GUID_DSFX_STANDARD_COMPRESSOR = {0xEF011F79, 0x4000, 0x406D, {0x87, 0xAF, 0xBF, 0xFB, 0x3F, 0xC3, 0x9D, 0x57}};
constexpr GUID GUID_DSFX_STANDARD_PARAMEQ = {0x120CED89, 0x3BF4, 0x4173, {0xA1, 0x32, 0x3C, 0xB4, 0x06, 0xCF, 0x32, 0x31}};
constexpr GUID GUID_DSFX_STANDARD_I3DL2REVERB = {0xEF985E71, 0xD5C7, 0x42D4, {0xBA, 0x4D, 0x2D, 0x07, 0x3E, 0x2E, 0x96, 0xF4}};
constexpr GUID GUID_DSFX_WAVES_REVERB = {0x87FC0268, 0x9A55, 0x4360, {0x95, 0xAA, 0x00, 0x4A, 0x1D, 0x9D, 0xE2, 0x6C}};

// ---- Constants ----

constexpr DWORD DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
constexpr DWORD DMUS_APATH_DYNAMIC_3D = 6;
constexpr DWORD DMUS_APATH_DYNAMIC_MONO = 7;
constexpr DWORD DMUS_APATH_SHARED_STEREO = 8;
constexpr DWORD DMUS_APATH_DYNAMIC_STEREO = 9;

constexpr DWORD DMUS_AUDIOF_3D = 0x1;
constexpr DWORD DMUS_AUDIOF_ENVIRON = 0x2;
constexpr DWORD DMUS_AUDIOF_EAX = 0x4;
constexpr DWORD DMUS_AUDIOF_DMOS = 0x8;
constexpr DWORD DMUS_AUDIOF_STREAMING = 0x10;
constexpr DWORD DMUS_AUDIOF_BUFFERS = 0x20;
constexpr DWORD DMUS_AUDIOF_ALL = 0x3F;

constexpr DWORD DMUS_SEGF_REFTIME = 1u << 6;
constexpr DWORD DMUS_SEGF_SECONDARY = 1u << 7;
constexpr DWORD DMUS_SEGF_QUEUE = 1u << 8;
constexpr DWORD DMUS_SEGF_CONTROL = 1u << 9;
constexpr DWORD DMUS_SEGF_AFTERPREPARETIME = 1u << 10;
constexpr DWORD DMUS_SEGF_GRID = 1u << 11;
constexpr DWORD DMUS_SEGF_BEAT = 1u << 12;
constexpr DWORD DMUS_SEGF_MEASURE = 1u << 13;
constexpr DWORD DMUS_SEGF_DEFAULT = 1u << 14;
constexpr DWORD DMUS_SEGF_NOINVALIDATE = 1u << 15;

constexpr DWORD DMUS_SEG_REPEAT_INFINITE = 0xFFFFFFFFu;
constexpr DWORD DMUS_SEG_ALLTRACKS = 0x80000000u;
constexpr DWORD DMUS_PCHANNEL_ALL = 0xFFFFFFFBu;

constexpr DWORD DMUS_PATH_SEGMENT = 0x1000;
constexpr DWORD DMUS_PATH_AUDIOPATH = 0x2000;
constexpr DWORD DMUS_PATH_PERFORMANCE = 0x3000;
constexpr DWORD DMUS_PATH_PORT = 0x4000;
constexpr DWORD DMUS_PATH_BUFFER = 0x6000;
constexpr DWORD DMUS_PATH_BUFFER_DMO = 0x6100;
constexpr DWORD DMUS_PATH_MIXIN_BUFFER = 0x7000;
constexpr DWORD DMUS_PATH_PRIMARY_BUFFER = 0x8000;

constexpr WORD DMUS_COMMANDT_GROOVE = 0;
constexpr WORD DMUS_COMMANDT_FILL = 1;
constexpr WORD DMUS_COMMANDT_INTRO = 2;
constexpr WORD DMUS_COMMANDT_BREAK = 3;
constexpr WORD DMUS_COMMANDT_END = 4;
constexpr WORD DMUS_COMMANDT_ENDANDINTRO = 5;
constexpr DWORD DMUS_COMPOSEF_NONE = 0;
constexpr DWORD DMUS_COMPOSEF_MEASURE = 0x20;

constexpr LONG DMUS_VOLUME_MIN = -9600;  // hundredths of a decibel
constexpr LONG DMUS_VOLUME_MAX = 0;
constexpr float DMUS_MASTERTEMPO_MIN = 0.01f;
constexpr float DMUS_MASTERTEMPO_MAX = 100.0f;
constexpr MUSIC_TIME DMUS_PPQ = 768;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;

constexpr DWORD DSFX_LOCHARDWARE = 0x1;
constexpr DWORD DSFX_LOCSOFTWARE = 0x2;
constexpr DWORD DSFXR_PRESENT = 0;
constexpr DWORD DSFXR_LOCHARDWARE = 1;
constexpr DWORD DSFXR_LOCSOFTWARE = 2;
constexpr DWORD DSFXR_UNALLOCATED = 3;
constexpr DWORD DSFXR_FAILED = 4;
constexpr DWORD DSFXR_UNKNOWN = 5;

// ---- Records ----

struct DMUS_AUDIOPARAMS {
    DWORD dwSize;
    BOOL fInitNow;
    DWORD dwValidData;
    DWORD dwFeatures;
    DWORD dwVoices;
    DWORD dwSampleRate;
    CLSID clsidDefaultSynth;
};

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    D3DVALUE flDistanceFactor;
    D3DVALUE flRolloffFactor;
    D3DVALUE flDopplerFactor;
};
using LPDS3DLISTENER = DS3DLISTENER*;
using LPCDS3DLISTENER = const DS3DLISTENER*;

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    D3DVALUE flMinDistance;
    D3DVALUE flMaxDistance;
    DWORD dwMode;
};
using LPDS3DBUFFER = DS3DBUFFER*;
using LPCDS3DBUFFER = const DS3DBUFFER*;

// dwSize is not checked (it is 32 on 32-bit Windows, more here).
struct DSEFFECTDESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidDSFXClass;
    DWORD_PTR dwReserved1;
    DWORD_PTR dwReserved2;
};
using LPDSEFFECTDESC = DSEFFECTDESC*;

// ---- Interfaces ----

struct IDirectMusic;
struct IDirectSound;
struct IDirectMusicChordMap;
struct IDirectMusicPerformance;
struct IDirectMusicSegmentState;

// The 3D listener: one per performance, on its primary buffer. Parameters are kept and returned;
// with the head-relative mode the game uses, they change nothing that is heard.
struct IDirectSound3DListener : IUnknown {
    STDMETHOD(GetAllParameters)(LPDS3DLISTENER listener) PURE;
    STDMETHOD(GetDistanceFactor)(D3DVALUE* factor) PURE;
    STDMETHOD(GetDopplerFactor)(D3DVALUE* factor) PURE;
    STDMETHOD(GetOrientation)(D3DVECTOR* front, D3DVECTOR* top) PURE;
    STDMETHOD(GetPosition)(D3DVECTOR* position) PURE;
    STDMETHOD(GetRolloffFactor)(D3DVALUE* factor) PURE;
    STDMETHOD(GetVelocity)(D3DVECTOR* velocity) PURE;
    // dwSize must be sizeof(DS3DLISTENER).
    STDMETHOD(SetAllParameters)(LPCDS3DLISTENER listener, DWORD apply) PURE;
    STDMETHOD(SetDistanceFactor)(D3DVALUE factor, DWORD apply) PURE;
    STDMETHOD(SetDopplerFactor)(D3DVALUE factor, DWORD apply) PURE;
    STDMETHOD(SetOrientation)(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop, D3DVALUE yTop,
                              D3DVALUE zTop, DWORD apply) PURE;
    STDMETHOD(SetPosition)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) PURE;
    STDMETHOD(SetRolloffFactor)(D3DVALUE factor, DWORD apply) PURE;
    STDMETHOD(SetVelocity)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) PURE;
    // Applies every DS3D_DEFERRED change made since the last commit.
    STDMETHOD(CommitDeferredSettings)() PURE;
};
using IDirectSound3DListener8 = IDirectSound3DListener;
using LPDIRECTSOUND3DLISTENER = IDirectSound3DListener*;
using LPDIRECTSOUND3DLISTENER8 = IDirectSound3DListener*;

// The 3D buffer of a 3D audio path. Parameters are kept and returned; deferred changes take effect
// at the listener's CommitDeferredSettings.
struct IDirectSound3DBuffer : IUnknown {
    STDMETHOD(GetAllParameters)(LPDS3DBUFFER buffer) PURE;
    STDMETHOD(GetConeAngles)(LPDWORD inside, LPDWORD outside) PURE;
    STDMETHOD(GetConeOrientation)(D3DVECTOR* orientation) PURE;
    STDMETHOD(GetConeOutsideVolume)(LPLONG volume) PURE;
    STDMETHOD(GetMaxDistance)(D3DVALUE* distance) PURE;
    STDMETHOD(GetMinDistance)(D3DVALUE* distance) PURE;
    STDMETHOD(GetMode)(LPDWORD mode) PURE;
    STDMETHOD(GetPosition)(D3DVECTOR* position) PURE;
    STDMETHOD(GetVelocity)(D3DVECTOR* velocity) PURE;
    // dwSize must be sizeof(DS3DBUFFER).
    STDMETHOD(SetAllParameters)(LPCDS3DBUFFER buffer, DWORD apply) PURE;
    STDMETHOD(SetConeAngles)(DWORD inside, DWORD outside, DWORD apply) PURE;
    STDMETHOD(SetConeOrientation)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) PURE;
    STDMETHOD(SetConeOutsideVolume)(LONG volume, DWORD apply) PURE;
    STDMETHOD(SetMaxDistance)(D3DVALUE distance, DWORD apply) PURE;
    STDMETHOD(SetMinDistance)(D3DVALUE distance, DWORD apply) PURE;
    STDMETHOD(SetMode)(DWORD mode, DWORD apply) PURE;
    STDMETHOD(SetPosition)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) PURE;
    STDMETHOD(SetVelocity)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) PURE;
};
using IDirectSound3DBuffer8 = IDirectSound3DBuffer;
using LPDIRECTSOUND3DBUFFER = IDirectSound3DBuffer*;
using LPDIRECTSOUND3DBUFFER8 = IDirectSound3DBuffer*;

// The mixing buffer of an audio path.
struct IDirectSoundBuffer : IUnknown {
    // Volume in hundredths of a decibel, DMUS_VOLUME_MIN to 0; scales what the path plays.
    STDMETHOD(GetVolume)(LPLONG volume) PURE;
    STDMETHOD(SetVolume)(LONG volume) PURE;
};

struct IDirectSoundBuffer8 : IDirectSoundBuffer {
    // Replaces the buffer's effects; a count of 0 removes them all. The standard effects are
    // accepted and reported as software effects, but they play dry. An unknown class fails the
    // whole call with REGDB_E_CLASSNOTREG and DSFXR_UNKNOWN in its result slot.
    STDMETHOD(SetFX)(DWORD count, LPDSEFFECTDESC effects, LPDWORD resultCodes) PURE;
    // Finds an effect set with SetFX (as its own buffer interface) by class and index.
    STDMETHOD(GetObjectInPath)(REFGUID object, DWORD index, REFGUID iid, LPVOID* result) PURE;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;
using LPDIRECTSOUNDBUFFER8 = IDirectSoundBuffer8*;

// A segment loaded from a WAVE file (any PCM layout: 8-, 16-, 24- or 32-bit integers, 32- or
// 64-bit floats, any channel count up to 8) or a standard MIDI file.
struct IDirectMusicSegment : IUnknown {
    STDMETHOD(GetLength)(MUSIC_TIME* length) PURE;
    STDMETHOD(SetLength)(MUSIC_TIME length) PURE;
    STDMETHOD(GetRepeats)(DWORD* repeats) PURE;
    // DMUS_SEG_REPEAT_INFINITE loops until stopped.
    STDMETHOD(SetRepeats)(DWORD repeats) PURE;
    STDMETHOD(GetDefaultResolution)(DWORD* resolution) PURE;
    STDMETHOD(SetDefaultResolution)(DWORD resolution) PURE;
    STDMETHOD(GetStartPoint)(MUSIC_TIME* start) PURE;
    STDMETHOD(SetStartPoint)(MUSIC_TIME start) PURE;
    // Each repeat plays [start, end); end 0 means the segment's end. Points must lie inside it.
    STDMETHOD(SetLoopPoints)(MUSIC_TIME start, MUSIC_TIME end) PURE;
    STDMETHOD(GetLoopPoints)(MUSIC_TIME* start, MUSIC_TIME* end) PURE;
    // GUID_StandardMIDIFile, GUID_Download and GUID_Unload are understood.
    STDMETHOD(SetParam)(REFGUID type, DWORD groupBits, DWORD index, MUSIC_TIME time, void* param) PURE;
    STDMETHOD(GetParam)(REFGUID type, DWORD groupBits, DWORD index, MUSIC_TIME time, MUSIC_TIME* next,
                        void* param) PURE;
};

struct IDirectMusicSegment8 : IDirectMusicSegment {
    // Prepares the sound for the performance (or audio path) given: a WAVE is converted to the
    // device's format, a MIDI file is rendered by the synthesiser. A segment that is not
    // downloaded plays nothing. Fails for MIDI when no synthesiser is installed.
    STDMETHOD(Download)(IUnknown* target) PURE;
    // Stops the segment wherever it plays and frees what Download prepared.
    STDMETHOD(Unload)(IUnknown* target) PURE;
};
using LPDIRECTMUSICSEGMENT = IDirectMusicSegment*;
using LPDIRECTMUSICSEGMENT8 = IDirectMusicSegment8*;

// One play of a segment.
struct IDirectMusicSegmentState : IUnknown {
    STDMETHOD(GetRepeats)(DWORD* repeats) PURE;
    STDMETHOD(GetSegment)(IDirectMusicSegment** segment) PURE;
    STDMETHOD(GetStartTime)(MUSIC_TIME* start) PURE;
    STDMETHOD(GetSeek)(MUSIC_TIME* seek) PURE;
    STDMETHOD(GetStartPoint)(MUSIC_TIME* start) PURE;
};
struct IDirectMusicSegmentState8 : IDirectMusicSegmentState {
    STDMETHOD(SetTrackConfig)(REFGUID trackClass, DWORD group, DWORD index, DWORD on, DWORD off) PURE;
};

struct IDirectMusicAudioPath : IUnknown {
    // Finds an object on the path by stage: DMUS_PATH_BUFFER gives the path's buffer
    // (IID_IDirectSoundBuffer8) or, on a 3D path, its 3D buffer (IID_IDirectSound3DBuffer);
    // DMUS_PATH_PRIMARY_BUFFER gives the performance's listener (IID_IDirectSound3DListener);
    // DMUS_PATH_AUDIOPATH and DMUS_PATH_PERFORMANCE give the path and its performance.
    STDMETHOD(GetObjectInPath)(DWORD pChannel, DWORD stage, DWORD buffer, REFGUID object, DWORD index,
                               REFIID iid, void** result) PURE;
    // An inactive path plays nothing; deactivating stops what it plays.
    STDMETHOD(Activate)(BOOL activate) PURE;
    // Hundredths of a decibel, DMUS_VOLUME_MIN to 0; applies at once to what plays on the path.
    STDMETHOD(SetVolume)(LONG volume, DWORD duration) PURE;
    STDMETHOD(ConvertPChannel)(DWORD pChannelIn, DWORD* pChannelOut) PURE;
};
using IDirectMusicAudioPath8 = IDirectMusicAudioPath;
using LPDIRECTMUSICAUDIOPATH = IDirectMusicAudioPath*;
using LPDIRECTMUSICAUDIOPATH8 = IDirectMusicAudioPath*;

struct IDirectMusicPerformance : IUnknown {
    // Stops the segment, the segment state, or (both null) everything.
    STDMETHOD(Stop)(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time,
                    DWORD flags) PURE;
    // S_OK while the segment (or the state) sounds, S_FALSE when not.
    STDMETHOD(IsPlaying)(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) PURE;
    STDMETHOD(GetTime)(REFERENCE_TIME* now, MUSIC_TIME* musicNow) PURE;
    // GUID_PerfMasterVolume (LONG, hundredths of a decibel, -20000 to 2000, boosts are capped at
    // full scale), GUID_PerfMasterTempo (float, 0.01 to 100), GUID_PerfAutoDownload (BOOL); any
    // other parameter is kept and returned as set.
    STDMETHOD(GetGlobalParam)(REFGUID type, void* param, DWORD size) PURE;
    STDMETHOD(SetGlobalParam)(REFGUID type, void* param, DWORD size) PURE;
    // Stops everything, closes the sound device and leaves every audio path inactive.
    STDMETHOD(CloseDown)() PURE;
};

struct IDirectMusicPerformance8 : IDirectMusicPerformance {
    // Opens the sound device with 64 mixing voices (without a device, the audio runs silent and
    // this still succeeds) and, with a default path type, creates the default audio path.
    STDMETHOD(InitAudio)(IDirectMusic** music, IDirectSound** sound, HWND window, DWORD defaultPathType,
                         DWORD pChannelCount, DWORD flags, DMUS_AUDIOPARAMS* params) PURE;
    // Plays a segment on the audio path (or the default path). Secondary segments mix over
    // everything, also over other plays of the same segment; a primary one replaces the primary
    // segment playing. The start is immediate, whatever the time and alignment flags.
    STDMETHOD(PlaySegmentEx)(IUnknown* source, WCHAR* segmentName, IUnknown* transition, DWORD flags,
                             LONGLONG startTime, IDirectMusicSegmentState** state, IUnknown* from,
                             IUnknown* audioPath) PURE;
    // Stops a segment, a segment state, an audio path's plays, or (null) everything.
    STDMETHOD(StopEx)(IUnknown* object, LONGLONG stopTime, DWORD flags) PURE;
    STDMETHOD(CreateStandardAudioPath)(DWORD type, DWORD pChannelCount, BOOL activate,
                                       IDirectMusicAudioPath** path) PURE;
    STDMETHOD(GetDefaultAudioPath)(IDirectMusicAudioPath** path) PURE;
    STDMETHOD(SetDefaultAudioPath)(IDirectMusicAudioPath* path) PURE;
};
using LPDIRECTMUSICPERFORMANCE8 = IDirectMusicPerformance8*;

struct IDirectMusicLoader : IUnknown {
    // Sets the folder relative names are found in (names follow the file-name rules of the
    // Windows layer: '\' separators, case-insensitive matching).
    STDMETHOD(SetSearchDirectory)(REFGUID objectClass, const WCHAR* path, BOOL clearCache) PURE;
    STDMETHOD(ClearCache)(REFGUID objectClass) PURE;
};

struct IDirectMusicLoader8 : IDirectMusicLoader {
    // Loads a segment (CLSID_DirectMusicSegment) from a WAVE or MIDI file, told apart by content.
    // A file loaded before is returned from the cache. DMUS_E_LOADER_FAILEDOPEN when the file
    // cannot be read, DMUS_E_LOADER_FORMATNOTSUPPORTED when it is damaged or of another kind; the
    // reason ("sound: ...", also for a data chunk cut short that still plays) in win32_LoadProblem.
    STDMETHOD(LoadObjectFromFile)(REFGUID objectClass, REFIID iid, const WCHAR* filePath, void** object) PURE;
    STDMETHOD(ReleaseObjectByUnknown)(IUnknown* object) PURE;
};
using LPDIRECTMUSICLOADER8 = IDirectMusicLoader8*;

// There is no composition engine: an AutoTransition to no segment ends the primary segment at
// once; to a segment, starts it as the primary segment. No transition segment is composed.
struct IDirectMusicComposer : IUnknown {
    STDMETHOD(AutoTransition)(IDirectMusicPerformance* performance, IDirectMusicSegment* toSegment, WORD command,
                              DWORD flags, IDirectMusicChordMap* chordMap, IDirectMusicSegment** transitionSegment,
                              IDirectMusicSegmentState** toSegmentState,
                              IDirectMusicSegmentState** transitionSegmentState) PURE;
};
struct IDirectMusicComposer8 : IDirectMusicComposer {};
using LPDIRECTMUSICCOMPOSER8 = IDirectMusicComposer8*;

// ---- Test section: read-outs of the mixer, for tests only ----
// Failures can be injected (testctl::InjectFailure) at "CoCreateInstance:DirectMusicPerformance",
// ":DirectMusicLoader", ":DirectMusicComposer", and at "Interface::Method" for InitAudio,
// GetDefaultAudioPath, CreateStandardAudioPath (IDirectMusicPerformance8), SetSearchDirectory
// (IDirectMusicLoader8), GetObjectInPath (IDirectMusicAudioPath8), GetLength, SetParam and
// Download (IDirectMusicSegment8); each then returns E_FAIL.

namespace dmusic_test {

// True while the performance runs without a sound device.
bool Silent();
// Voices that sound now (a voice is one play of a segment).
int PlayingVoiceCount();
// Voices that sound now for one segment.
int PlayingVoiceCount(IDirectMusicSegment* segment);
// The effects set on a buffer, as SetFX left them.
int EffectCount(IDirectSoundBuffer8* buffer);
// The linear volume (0 to 128) that a path's voices are mixed at.
int PathMixVolume(IDirectMusicAudioPath* path);
// Renders `frames` frames of one play of a downloaded segment through a voice's mix callback, as
// the first channel's 16-bit samples, without playing it on the device; *sounded, when asked
// for, is how many frames the voice sounded before it ended. False unless the device's format
// is 16-bit.
bool RenderPlay(IDirectMusicSegment8* segment, std::size_t frames, std::vector<std::int16_t>* firstChannel,
                std::uint64_t* sounded = nullptr);

}  // namespace dmusic_test
