// The audio system on DirectMusic and the sound object: one segment loaded from a WAVE or MIDI
// file and played on the shared 3D audio path.
#pragma once

#include "platform/dmusic/dmusic.h"

class SOUND {
public:
    SOUND();
    // Releases nothing: SOUND::Release must be called.
    ~SOUND() = default;

    bool Load(const char* pszFileName);
    // Stops every sound on the performance, not only this one, then frees the segment.
    bool Release();
    bool PlaySecondary(bool bLoop);
    // Nothing in the game calls it.
    bool PlayPrimary(bool bLoop);
    // Nothing in the game calls it.
    bool StopSegment();
    // Nothing in the game calls it.
    void SetPathVolume(long lVolume);
    // Nothing in the game calls it.
    void ClearLoopPoints();
    void SetEffect(const GUID& effectClass);
    void SetEchoEffect();
    // Nothing in the game calls these.
    void SetReverbEffect();
    void SetChorusEffect();
    void SetCompressorEffect();
    void SetDistortionEffect();
    void SetFlangerEffect();
    void SetGargleEffect();
    void SetParamEqEffect();
    void RemoveEffects();

    IDirectMusicSegment8* m_pSegment;
    IDirectMusicSegmentState* m_pSegmentState;
    MUSIC_TIME m_mtLength;
    char m_szName[260];
    long m_lVolume;
};

// What the extension of a sound file's name (the part after the last dot of its last component)
// makes of it; only its first three letters count, in either case.
enum SOUND_KIND { SOUND_KIND_NONE, SOUND_KIND_MIDI, SOUND_KIND_WAVE };

bool InitDAudio();
bool ExitDAudio();
void StopAllSounds();
// Nothing in the game calls it.
void SetMasterVolume(long lVolume);
// Nothing in the game calls it.
long GetMasterVolume();
// Nothing in the game calls it.
void SetMasterTempo(float fTempo);
// Nothing in the game calls it.
float GetMasterTempo();
// Nothing in the game calls it.
void PlayMusicEnding();
// Nothing in the game calls these.
void SetBufferConeAngles(DWORD dwInside, DWORD dwOutside);
void SetBufferPosition(float x, float y, float z);
void SetBufferVelocity(float x, float y, float z);
void SetBufferConeOrientation(float x, float y, float z);
void ApplyBufferParams();

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern IDirectMusicPerformance8* g_pPerformance;
extern IDirectMusicLoader8* g_pLoader;
extern IDirectMusicAudioPath8* g_pAudioPath;
extern IDirectMusicComposer8* g_pComposer;
extern IDirectSoundBuffer8* g_pDSBuffer;
extern IDirectSound3DListener* g_pListener;
extern IDirectSound3DBuffer* g_p3DBuffer;
extern DS3DLISTENER g_listenerParams;
extern DS3DBUFFER g_bufferParams;
extern long g_lMasterVolume;
extern float g_fMasterTempo;
// The SOUND_KIND of a file's name.
SOUND_KIND GetSoundKind(const char* pszFileName);
void SetListenerRolloffFactor(float fFactor);
void SetBufferDistances(float fMinimum, float fMaximum);
