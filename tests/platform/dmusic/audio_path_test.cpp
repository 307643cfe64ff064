/*
 * Tests the audio paths a performance makes: activation, volume, and finding objects by stage, as
 * well as effects on a path's buffer. The fixture adds NewPath and Find, which hand each object
 * they return to Keep so that the base fixture's Finish releases it. Voice counts and mix levels
 * are read through dmusic_test helpers rather than by rendering.
 */
#include <gtest/gtest.h>

#include "platform/dmusic/dmusic.h"
#include "tests/platform/dmusic/audio_fixture.h"

using audio_test::AudioTest;

namespace {

class AudioPathTest : public AudioTest {
protected:
    // Uses EXPECT rather than ASSERT, so a failed creation returns null and the test decides
    // whether to stop; each path has 64 pchannels.
    IDirectMusicAudioPath* NewPath(DWORD type = DMUS_APATH_DYNAMIC_3D, BOOL active = TRUE) {
        IDirectMusicAudioPath* path = nullptr;
        EXPECT_EQ(performance_->CreateStandardAudioPath(type, 64, active, &path), S_OK);
        return Keep(path);
    }
    template <class T>
    HRESULT Find(IDirectMusicAudioPath* path, DWORD stage, REFIID iid, T** out) {
        HRESULT hr = path->GetObjectInPath(stage == DMUS_PATH_PRIMARY_BUFFER ? 0 : DMUS_PCHANNEL_ALL, stage, 0,
                                           GUID_NULL, 0, iid, reinterpret_cast<void**>(out));
        if (*out) Keep(*out);
        return hr;
    }
};

}  // namespace

// The inactive path refuses to play with DMUS_E_AUDIOPATH_INACTIVE. Once it is active, one voice
// plays on it and one on the default path, giving 2. Deactivating the path stops only its own
// voice, leaving 1.
TEST_F(AudioPathTest, AnInactivePathPlaysNothingAndDeactivatingStopsIt) {
    IDirectMusicSegment8* segment = Effect();
    IDirectMusicAudioPath* path = NewPath(DMUS_APATH_DYNAMIC_3D, FALSE);
    ASSERT_TRUE(segment && path);
    EXPECT_EQ(PlaySecondary(segment, path), DMUS_E_AUDIOPATH_INACTIVE);
    ASSERT_EQ(path->Activate(TRUE), S_OK);
    PlaySecondary(segment, path);
    PlaySecondary(segment);  // on the default path
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 2);
    path->Activate(FALSE);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 1);
}

// Volume is in hundredths of a decibel, and full mix is 128. -600 is -6 dB, about half the
// amplitude, so 128 becomes 64. DMUS_VOLUME_MIN gives 0. Anything above 0 or below -9600 is
// refused.
TEST_F(AudioPathTest, VolumeInHundredthsOfADecibelScalesTheMix) {
    IDirectMusicAudioPath* path = NewPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(dmusic_test::PathMixVolume(path), 128);
    EXPECT_EQ(path->SetVolume(-600, 0), S_OK);
    EXPECT_EQ(dmusic_test::PathMixVolume(path), 64);
    EXPECT_EQ(path->SetVolume(DMUS_VOLUME_MIN, 0), S_OK);
    EXPECT_EQ(dmusic_test::PathMixVolume(path), 0);
    EXPECT_EQ(path->SetVolume(100, 0), E_INVALIDARG);
    EXPECT_EQ(path->SetVolume(-9601, 0), E_INVALIDARG);
}

// Two separate 3D paths return the same listener pointer, and the performance stage returns the
// performance that created the path.
TEST_F(AudioPathTest, AThreeDPathHoldsItsBufferAndThreeDBufferAndReachesTheOneListener) {
    IDirectMusicAudioPath* first = NewPath();
    IDirectMusicAudioPath* second = NewPath();
    IDirectSoundBuffer8* buffer = nullptr;
    IDirectSound3DBuffer* buffer3D = nullptr;
    IDirectSound3DListener* listener1 = nullptr;
    IDirectSound3DListener* listener2 = nullptr;
    EXPECT_EQ(Find(first, DMUS_PATH_BUFFER, IID_IDirectSoundBuffer8, &buffer), S_OK);
    EXPECT_EQ(Find(first, DMUS_PATH_BUFFER, IID_IDirectSound3DBuffer, &buffer3D), S_OK);
    EXPECT_EQ(Find(first, DMUS_PATH_PRIMARY_BUFFER, IID_IDirectSound3DListener, &listener1), S_OK);
    EXPECT_EQ(Find(second, DMUS_PATH_PRIMARY_BUFFER, IID_IDirectSound3DListener, &listener2), S_OK);
    EXPECT_TRUE(buffer && buffer3D && listener1);
    EXPECT_EQ(listener1, listener2);
    IDirectMusicPerformance8* owner = nullptr;
    EXPECT_EQ(Find(first, DMUS_PATH_PERFORMANCE, IID_IDirectMusicPerformance8, &owner), S_OK);
    EXPECT_EQ(owner, performance_);
}

// The default path from InitAudio is stereo, so asking for a 3D buffer gives E_NOINTERFACE and
// leaves out null. Buffer index 1 does not exist, only index 0 does, and the path has no port
// stage. Pchannel 64 is out of range because the path was made with 64 pchannels, numbered 0 to
// 63.
TEST_F(AudioPathTest, AStereoPathHasNoThreeDBufferAndUnknownStagesAreNotFound) {
    IDirectMusicAudioPath* path = nullptr;
    ASSERT_EQ(performance_->GetDefaultAudioPath(&path), S_OK);
    Keep(path);
    IDirectSound3DBuffer* buffer3D = nullptr;
    EXPECT_EQ(Find(path, DMUS_PATH_BUFFER, IID_IDirectSound3DBuffer, &buffer3D), E_NOINTERFACE);
    EXPECT_EQ(buffer3D, nullptr);
    void* object = nullptr;
    EXPECT_EQ(path->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 1, GUID_NULL, 0, IID_IDirectSoundBuffer8,
                                    &object),
              DMUS_E_NOT_FOUND);
    EXPECT_EQ(path->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_PORT, 0, GUID_NULL, 0, IID_IUnknown, &object),
              DMUS_E_NOT_FOUND);
    EXPECT_EQ(path->GetObjectInPath(64, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSoundBuffer8, &object),
              DMUS_E_NOT_FOUND);
}

// results starts at 99 so the test can see that SetFX writes each entry. An unknown class fails
// with REGDB_E_CLASSNOTREG, marks its entry DSFXR_UNKNOWN and leaves the two effects set before it
// in place. A count of 0 removes them all.
TEST_F(AudioPathTest, SetFxAcceptsTheStandardEffectsAndRefusesUnknownOnes) {
    IDirectMusicAudioPath* path = NewPath();
    IDirectSoundBuffer8* buffer = nullptr;
    ASSERT_EQ(Find(path, DMUS_PATH_BUFFER, IID_IDirectSoundBuffer8, &buffer), S_OK);
    DSEFFECTDESC effects[2] = {};
    effects[0].dwSize = sizeof effects[0];
    effects[0].guidDSFXClass = GUID_DSFX_STANDARD_ECHO;
    effects[1].dwSize = sizeof effects[1];
    effects[1].guidDSFXClass = GUID_DSFX_STANDARD_I3DL2REVERB;
    DWORD results[2] = {99, 99};
    EXPECT_EQ(buffer->SetFX(2, effects, results), S_OK);
    EXPECT_EQ(results[0], DSFXR_LOCSOFTWARE);
    EXPECT_EQ(dmusic_test::EffectCount(buffer), 2);

    effects[1].guidDSFXClass = GUID_PerfMasterTempo;
    EXPECT_EQ(buffer->SetFX(2, effects, results), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(results[1], DSFXR_UNKNOWN);
    EXPECT_EQ(dmusic_test::EffectCount(buffer), 2);

    EXPECT_EQ(buffer->SetFX(0, nullptr, nullptr), S_OK);
    EXPECT_EQ(dmusic_test::EffectCount(buffer), 0);
}

// The path is not passed to Keep and is released before the buffer. The buffer's own reference
// keeps it usable for SetFX, and it is released by hand, so owned_ stays empty.
TEST_F(AudioPathTest, ABufferOutlivingItsPathStillTakesEffects) {
    IDirectMusicAudioPath* path = nullptr;
    ASSERT_EQ(performance_->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &path), S_OK);
    IDirectSoundBuffer8* buffer = nullptr;
    ASSERT_EQ(path->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSoundBuffer8,
                                    reinterpret_cast<void**>(&buffer)),
              S_OK);
    path->Release();
    DSEFFECTDESC echo = {sizeof(DSEFFECTDESC), 0, GUID_DSFX_STANDARD_ECHO, 0, 0};
    EXPECT_EQ(buffer->SetFX(1, &echo, nullptr), S_OK);
    buffer->Release();
}
