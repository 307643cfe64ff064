/*
 * Sets up DirectMusic and DirectSound 3D through shared global interfaces and wraps one loaded
 * segment per SOUND. InitDAudio must run before any SOUND::Load, because loading and playing need
 * the loader and the performance. ExitDAudio releases the globals; SOUND objects released after it
 * skip unloading because the performance pointer is then null. The position, velocity and cone
 * setters only write the cached buffer structure, and ApplyBufferParams sends all of it at once.
 * Every segment plays on the one dynamic 3D path held in g_pAudioPath.
 */
#include "core/sound.h"

#include <cstring>

#include "core/window_globals.h"
#include "core/log.h"

// Declared ahead because InitDAudio calls them before their definitions; they stay private to this
// file.
static void SetListenerDistanceFactor(float fFactor);
static void SetListenerDopplerFactor(float fFactor);
static void SetListenerOrientation(float fFrontX, float fFrontY, float fFrontZ, float fTopX, float fTopY, float fTopZ);

IDirectMusicPerformance8* g_pPerformance = nullptr;
IDirectMusicLoader8* g_pLoader = nullptr;
IDirectMusicAudioPath8* g_pAudioPath = nullptr;
IDirectMusicComposer8* g_pComposer = nullptr;
IDirectSoundBuffer8* g_pDSBuffer = nullptr;
IDirectSound3DListener* g_pListener = nullptr;
IDirectSound3DBuffer* g_p3DBuffer = nullptr;
DS3DLISTENER g_listenerParams;
DS3DBUFFER g_bufferParams;
// The last volume and tempo set; the getters start from these and return them when there is no
// performance.
long g_lMasterVolume = 0;
float g_fMasterTempo = 1.0f;

namespace {

constexpr DWORD AUDIO_PCHANNELS = 64;

// Tolerates null and nulls the pointer, so ExitDAudio can run after a partial InitDAudio and a
// repeated release does nothing.
template <class T>
void ReleaseInterface(T*& pInterface) {
    if (pInterface) pInterface->Release();
    pInterface = nullptr;
}

// Prefix test against lower-case letters. Upper-case text is folded, so "WAV" matches "wav". Only
// as many characters as pszLetters has are checked, so "midi" also matches "mid".
bool SameLetters(const char* pszText, const char* pszLetters) {
    for (int i = 0; pszLetters[i]; ++i) {
        char ch = pszText[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != pszLetters[i]) return false;  // also stops at the terminator
    }
    return true;
}

}  // namespace

// Looks at the last dot after the last slash or backslash: wav\SE03.wav gives SOUND_KIND_WAVE,
// while a dot only in a directory name gives SOUND_KIND_NONE.
SOUND_KIND GetSoundKind(const char* pszFileName) {
    if (!pszFileName) return SOUND_KIND_NONE;
    const char* pszBase = pszFileName;
    for (const char* p = pszFileName; *p; ++p)
        if (*p == '\\' || *p == '/') pszBase = p + 1;
    const char* pszDot = std::strrchr(pszBase, '.');
    if (!pszDot) return SOUND_KIND_NONE;
    if (SameLetters(pszDot + 1, "mid")) return SOUND_KIND_MIDI;
    if (SameLetters(pszDot + 1, "wav")) return SOUND_KIND_WAVE;
    return SOUND_KIND_NONE;
}

// ---- The audio system ----

bool InitDAudio() {
    // Creates the performance and its audio, a dynamic 3D path, the loader and the composer, then
    // the listener and 3D buffer, and sets their starting values. The first checked failure logs
    // and returns false, leaving what was already created for ExitDAudio to release.
    LogSection("InitDAudio");

    if (FAILED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                                reinterpret_cast<void**>(&g_pPerformance)))) {
        LogPrintf("DirectMusicPerformance8オブジェクトの作成に失敗");
        return false;
    }
    if (FAILED(g_pPerformance->InitAudio(nullptr, nullptr, g_hWnd, DMUS_APATH_SHARED_STEREOPLUSREVERB,
                                         AUDIO_PCHANNELS, DMUS_AUDIOF_ALL, nullptr))) {
        LogPrintf("DirectMusicPerformance8の初期化に失敗");
        return false;
    }
    if (FAILED(g_pPerformance->GetDefaultAudioPath(&g_pAudioPath))) {
        LogPrintf("デフォルト・オーディオパスの取得に失敗");
        return false;
    }
    // The default path stays with the performance; only our reference to it goes.
    ReleaseInterface(g_pAudioPath);
    if (FAILED(g_pPerformance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, AUDIO_PCHANNELS, TRUE, &g_pAudioPath))) {
        LogPrintf("オーディオ・パスの作成に失敗");
        return false;
    }
    if (FAILED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                reinterpret_cast<void**>(&g_pLoader)))) {
        LogPrintf("DirectMusicLoader8オブジェクトの作成に失敗");
        return false;
    }
    // The loader searches the current directory, so relative names such as wav\SE00.wav are found
    // from there. The ANSI name is widened through the active code page.
    char szDirectory[MAX_PATH] = "";
    WCHAR wszDirectory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, szDirectory);
    MultiByteToWideChar(CP_ACP, 0, szDirectory, -1, wszDirectory, MAX_PATH);
    if (FAILED(g_pLoader->SetSearchDirectory(GUID_DirectMusicAllTypes, wszDirectory, FALSE))) {
        LogPrintf("検索パスの設定に失敗");
        return false;
    }
    // Failure here is not checked; the composer then stays null and PlayMusicEnding does nothing.
    CoCreateInstance(CLSID_DirectMusicComposer, nullptr, CLSCTX_INPROC, IID_IDirectMusicComposer8,
                     reinterpret_cast<void**>(&g_pComposer));
    g_pAudioPath->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSoundBuffer8,
                                  reinterpret_cast<void**>(&g_pDSBuffer));

    // Every segment plays on this second 3D path; the buffer above stays with the first one.
    ReleaseInterface(g_pAudioPath);
    if (FAILED(g_pPerformance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, AUDIO_PCHANNELS, TRUE, &g_pAudioPath))) {
        LogPrintf("オーディオ・パスの作成に失敗");
        return false;
    }
    if (FAILED(g_pAudioPath->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DListener,
                                             reinterpret_cast<void**>(&g_pListener)))) {
        LogPrintf("オーディオパスのDirectSoundBufferの取得に失敗");
        return false;
    }
    ReleaseInterface(g_pListener);
    if (FAILED(g_pAudioPath->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DListener,
                                             reinterpret_cast<void**>(&g_pListener)))) {
        LogPrintf("リスナーの取得に失敗");
        return false;
    }

    // dwSize must be set before GetAllParameters fills the rest; the fields overwritten next give
    // the starting listener.
    g_listenerParams.dwSize = sizeof(DS3DLISTENER);
    g_pListener->GetAllParameters(&g_listenerParams);
    g_listenerParams.vPosition = D3DVECTOR{0.0f, 0.0f, 0.0f};
    g_listenerParams.vVelocity = D3DVECTOR{0.0f, 0.0f, 0.0f};
    g_listenerParams.vOrientFront = D3DVECTOR{0.0f, 0.0f, 1.0f};
    g_listenerParams.vOrientTop = D3DVECTOR{0.0f, 1.0f, 0.0f};
    g_listenerParams.flDistanceFactor = 1.0f;
    g_listenerParams.flRolloffFactor = 1.0f;
    g_listenerParams.flDopplerFactor = 1.0f;
    g_pListener->SetAllParameters(&g_listenerParams, DS3D_IMMEDIATE);

    g_pAudioPath->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DBuffer,
                                  reinterpret_cast<void**>(&g_p3DBuffer));
    g_bufferParams.dwSize = sizeof(DS3DBUFFER);
    if (g_p3DBuffer) g_p3DBuffer->GetAllParameters(&g_bufferParams);
    g_bufferParams.vPosition = D3DVECTOR{0.0f, 0.0f, 0.0f};
    g_bufferParams.vVelocity = D3DVECTOR{0.0f, 0.0f, 0.0f};
    // Cone angles are in degrees, and an outside volume of 0 means no drop outside the cone. The
    // cone points from the buffer to the listener, both at the origin here.
    g_bufferParams.dwInsideConeAngle = 90;
    g_bufferParams.dwOutsideConeAngle = 180;
    g_bufferParams.vConeOrientation =
        D3DVECTOR{g_listenerParams.vPosition.x - g_bufferParams.vPosition.x,
                  g_listenerParams.vPosition.y - g_bufferParams.vPosition.y,
                  g_listenerParams.vPosition.z - g_bufferParams.vPosition.z};
    g_bufferParams.lConeOutsideVolume = 0;
    g_bufferParams.flMinDistance = 1.0f;
    g_bufferParams.flMaxDistance = 1.0e9f;
    g_bufferParams.dwMode = DS3DMODE_HEADRELATIVE;
    if (g_p3DBuffer) g_p3DBuffer->SetAllParameters(&g_bufferParams, DS3D_IMMEDIATE);

    // These repeat values already sent, except Doppler, which ends at 0 so that velocity does not
    // shift pitch.
    SetListenerDopplerFactor(0.0f);
    SetListenerOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    SetListenerDistanceFactor(1.0f);
    SetListenerRolloffFactor(1.0f);
    SetBufferDistances(1.0f, 1.0e9f);
    return true;
}

// Stops every sound, releases the helper interfaces, and closes the performance down before its
// last release, as DirectMusic requires.
bool ExitDAudio() {
    LogSection("ExitDAudio");
    StopAllSounds();
    ReleaseInterface(g_pLoader);
    ReleaseInterface(g_pDSBuffer);
    ReleaseInterface(g_p3DBuffer);
    ReleaseInterface(g_pListener);
    ReleaseInterface(g_pAudioPath);
    if (g_pPerformance) g_pPerformance->CloseDown();
    ReleaseInterface(g_pComposer);
    ReleaseInterface(g_pPerformance);
    return true;
}

// A null segment and state, with time and flags 0, stop everything on the performance at once.
void StopAllSounds() {
    if (g_pPerformance) g_pPerformance->Stop(nullptr, nullptr, 0, 0);
}

// The cache is written even without a performance, so GetMasterVolume returns it in that case.
void SetMasterVolume(long lVolume) {
    LONG value = static_cast<LONG>(lVolume);
    if (g_pPerformance) g_pPerformance->SetGlobalParam(GUID_PerfMasterVolume, &value, sizeof value);
    g_lMasterVolume = lVolume;
}

long GetMasterVolume() {
    LONG value = static_cast<LONG>(g_lMasterVolume);
    if (g_pPerformance) g_pPerformance->GetGlobalParam(GUID_PerfMasterVolume, &value, sizeof value);
    return value;
}

void SetMasterTempo(float fTempo) {
    g_fMasterTempo = fTempo;
    if (g_pPerformance) g_pPerformance->SetGlobalParam(GUID_PerfMasterTempo, &fTempo, sizeof fTempo);
}

float GetMasterTempo() {
    float fTempo = g_fMasterTempo;
    if (g_pPerformance) g_pPerformance->GetGlobalParam(GUID_PerfMasterTempo, &fTempo, sizeof fTempo);
    return fTempo;
}

// Composes an end-and-intro transition that starts at the next measure; without a composer or a
// performance nothing happens.
void PlayMusicEnding() {
    if (g_pComposer && g_pPerformance)
        g_pComposer->AutoTransition(g_pPerformance, nullptr, DMUS_COMMANDT_ENDANDINTRO, DMUS_COMPOSEF_MEASURE, nullptr,
                                    nullptr, nullptr, nullptr);
}

static void SetListenerDistanceFactor(float fFactor) {
    if (g_pListener) g_pListener->SetDistanceFactor(fFactor, DS3D_IMMEDIATE);
}

static void SetListenerDopplerFactor(float fFactor) {
    if (g_pListener) g_pListener->SetDopplerFactor(fFactor, DS3D_IMMEDIATE);
}

void SetListenerRolloffFactor(float fFactor) {
    if (g_pListener) g_pListener->SetRolloffFactor(fFactor, DS3D_IMMEDIATE);
}

static void SetListenerOrientation(float fFrontX, float fFrontY, float fFrontZ, float fTopX, float fTopY, float fTopZ) {
    if (g_pListener) g_pListener->SetOrientation(fFrontX, fFrontY, fFrontZ, fTopX, fTopY, fTopZ, DS3D_IMMEDIATE);
}

// Sent directly, bypassing the cache: a later ApplyBufferParams restores the cached distances,
// which are 1 and 1e9 from InitDAudio.
void SetBufferDistances(float fMinimum, float fMaximum) {
    if (!g_p3DBuffer) return;
    g_p3DBuffer->SetMinDistance(fMinimum, DS3D_IMMEDIATE);
    g_p3DBuffer->SetMaxDistance(fMaximum, DS3D_IMMEDIATE);
}

// Also sent directly; ApplyBufferParams later puts back the cached 90 and 180 degrees.
void SetBufferConeAngles(DWORD dwInside, DWORD dwOutside) {
    if (g_p3DBuffer) g_p3DBuffer->SetConeAngles(dwInside, dwOutside, DS3D_IMMEDIATE);
}

// Cache only; nothing reaches the buffer until ApplyBufferParams runs.
void SetBufferPosition(float x, float y, float z) { g_bufferParams.vPosition = D3DVECTOR{x, y, z}; }

void SetBufferVelocity(float x, float y, float z) { g_bufferParams.vVelocity = D3DVECTOR{x, y, z}; }

// ApplyBufferParams recomputes the cone orientation, so the value set here is replaced before it
// is sent.
void SetBufferConeOrientation(float x, float y, float z) { g_bufferParams.vConeOrientation = D3DVECTOR{x, y, z}; }

// Aims the cone from the buffer at the listener, then sends every cached field. For example, a
// buffer at (2,0,5) with the listener at the origin gets (−2,0,−5).
void ApplyBufferParams() {
    g_bufferParams.vConeOrientation = D3DVECTOR{g_listenerParams.vPosition.x - g_bufferParams.vPosition.x,
                                                g_listenerParams.vPosition.y - g_bufferParams.vPosition.y,
                                                g_listenerParams.vPosition.z - g_bufferParams.vPosition.z};
    if (g_p3DBuffer) g_p3DBuffer->SetAllParameters(&g_bufferParams, DS3D_IMMEDIATE);
}

// ---- SOUND ----

SOUND::SOUND() : m_pSegment(nullptr), m_pSegmentState(nullptr), m_mtLength(0), m_szName(), m_lVolume(0) {}

// A null or unrecognised name returns false before the current segment is touched. Otherwise the
// segment is read from file and its length is read. MIDI files are marked as standard MIDI, and
// the instruments are downloaded to the performance so the segment can play.
bool SOUND::Load(const char* pszFileName) {
    if (!pszFileName) return false;
    // Always terminated; longer names are cut to the buffer's size, and the kind is judged from
    // the cut copy.
    lstrcpynA(m_szName, pszFileName, sizeof m_szName);
    SOUND_KIND kind = GetSoundKind(m_szName);
    if (kind == SOUND_KIND_NONE) return false;

    // A second load replaces the first segment instead of losing it.
    if (m_pSegment) {
        if (g_pPerformance) m_pSegment->Unload(g_pPerformance);
        m_pSegment->Release();
        m_pSegment = nullptr;
    }
    WCHAR wszName[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, m_szName, -1, wszName, MAX_PATH);
    const bool loaded = g_pLoader && SUCCEEDED(g_pLoader->LoadObjectFromFile(CLSID_DirectMusicSegment,
                                                                           IID_IDirectMusicSegment8, wszName,
                                                                           reinterpret_cast<void**>(&m_pSegment)));
    // The log's line for a failed load does not name the file; stderr does, with the reason.
    if (g_pLoader) ReportLoadProblem(m_szName);
    if (!loaded) {
        m_pSegment = nullptr;
        LogPrintf("ファイルからのセグメントのロードに失敗");
        return false;
    }
    if (FAILED(m_pSegment->GetLength(&m_mtLength))) {
        LogPrintf("セグメントの長さの取得に失敗");
        return false;
    }
    // The all-ones mask applies the setting to every track group.
    if (kind == SOUND_KIND_MIDI && FAILED(m_pSegment->SetParam(GUID_StandardMIDIFile, 0xFFFFFFFFu, 0, 0, nullptr))) {
        LogPrintf("MIDIセグメントのパラメータ設定に失敗");
        return false;
    }
    if (!g_pPerformance || FAILED(m_pSegment->Download(g_pPerformance))) {
        LogPrintf("セグメントのバンドのダウンロードに失敗");
        return false;
    }
    return true;
}

// Stops every sound on the performance, not only this one, and unloads the instruments before the
// segment is released.
bool SOUND::Release() {
    StopAllSounds();
    if (m_pSegment && g_pPerformance) m_pSegment->Unload(g_pPerformance);
    if (m_pSegmentState) {
        m_pSegmentState->Release();
        m_pSegmentState = nullptr;
    }
    if (m_pSegment) {
        m_pSegment->Release();
        m_pSegment = nullptr;
    }
    return true;
}

// Secondary segments play over the primary one; a start time of 0 means as soon as possible.
bool SOUND::PlaySecondary(bool bLoop) {
    if (m_pSegment && g_pPerformance) {
        m_pSegment->SetRepeats(bLoop ? DMUS_SEG_REPEAT_INFINITE : 0);
        // No segment state is asked for: one would be handed out per play and never released.
        g_pPerformance->PlaySegmentEx(m_pSegment, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr,
                                      g_pAudioPath);
    }
    return true;
}

// A primary play replaces the current primary segment, starting on the next beat.
bool SOUND::PlayPrimary(bool bLoop) {
    if (m_pSegment && g_pPerformance) {
        m_pSegment->SetRepeats(bLoop ? DMUS_SEG_REPEAT_INFINITE : 0);
        g_pPerformance->PlaySegmentEx(m_pSegment, nullptr, nullptr, DMUS_SEGF_BEAT, 0, nullptr, nullptr, g_pAudioPath);
    }
    return true;
}

// False when nothing is loaded or there is no performance; otherwise stops this segment's playing
// instances now.
bool SOUND::StopSegment() {
    if (!m_pSegment || !g_pPerformance) return false;
    return SUCCEEDED(g_pPerformance->StopEx(m_pSegment, 0, 0));
}

// The volume goes to the shared audio path, so it changes every sound playing there, not just this
// one. A duration of 0 makes it immediate.
void SOUND::SetPathVolume(long lVolume) {
    m_lVolume = lVolume;
    if (g_pAudioPath) g_pAudioPath->SetVolume(static_cast<LONG>(lVolume), 0);
}

void SOUND::ClearLoopPoints() {
    if (m_pSegment) m_pSegment->SetLoopPoints(0, 0);
}

// The path is deactivated around SetFX because effects cannot change while its buffer plays. The
// chain on the shared buffer becomes this single effect, whatever was set before, and the
// per-effect result is ignored.
void SOUND::SetEffect(const GUID& effectClass) {
    if (!g_pAudioPath) return;
    g_pAudioPath->Activate(FALSE);
    if (g_pDSBuffer) {
        DSEFFECTDESC desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = 0;
        desc.guidDSFXClass = effectClass;
        DWORD dwResult = 0;
        g_pDSBuffer->SetFX(1, &desc, &dwResult);
    }
    g_pAudioPath->Activate(TRUE);
}

void SOUND::SetEchoEffect() { SetEffect(GUID_DSFX_STANDARD_ECHO); }
void SOUND::SetReverbEffect() { SetEffect(GUID_DSFX_STANDARD_I3DL2REVERB); }
void SOUND::SetChorusEffect() { SetEffect(GUID_DSFX_STANDARD_CHORUS); }
void SOUND::SetCompressorEffect() { SetEffect(GUID_DSFX_STANDARD_COMPRESSOR); }
void SOUND::SetDistortionEffect() { SetEffect(GUID_DSFX_STANDARD_DISTORTION); }
void SOUND::SetFlangerEffect() { SetEffect(GUID_DSFX_STANDARD_FLANGER); }
void SOUND::SetGargleEffect() { SetEffect(GUID_DSFX_STANDARD_GARGLE); }
void SOUND::SetParamEqEffect() { SetEffect(GUID_DSFX_STANDARD_PARAMEQ); }

// A count of 0 clears the shared buffer's effect chain, with the same deactivation around it.
void SOUND::RemoveEffects() {
    if (!g_pAudioPath) return;
    g_pAudioPath->Activate(FALSE);
    if (g_pDSBuffer) g_pDSBuffer->SetFX(0, nullptr, nullptr);
    g_pAudioPath->Activate(TRUE);
}
