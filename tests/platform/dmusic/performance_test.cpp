/*
 * Exercises the performance object through the AudioTest fixture. Segments are loaded with Effect
 * or LoadFile, started with PlaySecondary or PlaySegmentEx, and judged by
 * dmusic_test::PlayingVoiceCount, IsPlaying and the HRESULTs returned. The tests cover how plays
 * overlap, how one primary play replaces another, the voice limit and which voice gives way, and
 * stopping by performance, by segment state or by Unload. They also cover global parameters,
 * automatic download, CloseDown and a second performance on the same device. Tests outside the
 * fixture build their own performance and loader to check CoCreateInstance refusals, running
 * without a sound device, and what reaches stderr.
 */
#include <gtest/gtest.h>

#include "platform/dmusic/dmusic.h"
#include "tests/platform/dmusic/audio_fixture.h"

using audio_test::AudioTest;

namespace {

class PerformanceTest : public AudioTest {};

}  // namespace

// Under the fixture's driver Silent must be false, the opposite of the SilentAudioTest cases,
// which name a driver that does not exist.
TEST_F(PerformanceTest, DummyDriverCountsAsASoundDevice) { EXPECT_FALSE(dmusic_test::Silent()); }

TEST_F(PerformanceTest, TwoPlaysOfOneSegmentSoundAsTwoVoices) {
    IDirectMusicSegment8* segment = Effect();
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(PlaySecondary(segment), S_OK);
    EXPECT_EQ(PlaySecondary(segment), S_OK);
    // The second PlaySecondary adds a voice rather than restarting the first, so this one segment
    // counts 2.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(segment), 2);
    EXPECT_EQ(performance_->IsPlaying(segment, nullptr), S_OK);
}

TEST_F(PerformanceTest, SecondarySegmentsOverlapAndStopWithNothingNamedStopsAll) {
    IDirectMusicSegment8* a = Effect("a.wav");
    IDirectMusicSegment8* b = Effect("b.wav");
    ASSERT_TRUE(a && b);
    PlaySecondary(a);
    PlaySecondary(b);
    PlaySecondary(a);
    // Three plays of two segments give three voices: two of a and one of b.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 3);
    // Stop with neither segment nor state ends every play on the performance, so the count falls
    // to 0 and IsPlaying on a turns S_FALSE.
    EXPECT_EQ(performance_->Stop(nullptr, nullptr, 0, 0), S_OK);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
    EXPECT_EQ(performance_->IsPlaying(a, nullptr), S_FALSE);
}

// Endless plays, so that none ends by itself while the voices are counted.
TEST_F(PerformanceTest, VoicesGrowToTwoHundredFiftySixAndOnlyThenTheNextTakesTheOldest) {
    IDirectMusicSegment8* first = Effect("first.wav");
    IDirectMusicSegment8* rest = Effect("rest.wav");
    ASSERT_TRUE(first && rest);
    // Infinite repeats keep each voice alive, so only the voice limit, and not a play reaching its
    // end, can remove one.
    first->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
    rest->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
    PlaySecondary(first);
    for (int i = 0; i < 64; ++i) PlaySecondary(rest);
    // 1 + 64 plays make 65 voices, and first's voice is still among them.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 65);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(first), 1);
    // i runs from 65 to 255, so 191 more plays bring the total to exactly 256 without dropping any
    // voice.
    for (int i = 65; i < 256; ++i) PlaySecondary(rest);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 256);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(first), 1);
    // The 257th play finds all 256 voices taken; the total stays 256, and first, the oldest, is
    // the voice that gives way.
    PlaySecondary(rest);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 256);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(first), 0);
}

TEST_F(PerformanceTest, APrimarySegmentReplacesTheOneBeforeButNotSecondaries) {
    IDirectMusicSegment8* music = Effect("music.wav");
    IDirectMusicSegment8* next = Effect("next.wav");
    IDirectMusicSegment8* effect = Effect("effect.wav");
    ASSERT_TRUE(music && next && effect);
    // A play without DMUS_SEGF_SECONDARY is primary.
    performance_->PlaySegmentEx(music, nullptr, nullptr, DMUS_SEGF_BEAT, 0, nullptr, nullptr, nullptr);
    PlaySecondary(effect);
    // Starting next as primary ends music's voice, while effect, played as a secondary, keeps its
    // own.
    performance_->PlaySegmentEx(next, nullptr, nullptr, DMUS_SEGF_BEAT, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(music), 0);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(next), 1);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(effect), 1);
}

TEST_F(PerformanceTest, StopExOfASegmentStateStopsOnlyThatPlay) {
    IDirectMusicSegment8* segment = Effect();
    ASSERT_NE(segment, nullptr);
    IDirectMusicSegmentState* state = nullptr;
    // The returned state names this one play; the PlaySecondary after it starts a second play of
    // the same segment without a state.
    ASSERT_EQ(performance_->PlaySegmentEx(segment, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, &state, nullptr, nullptr),
              S_OK);
    ASSERT_NE(state, nullptr);
    Keep(state);
    PlaySecondary(segment);
    EXPECT_EQ(performance_->IsPlaying(nullptr, state), S_OK);
    // StopEx on the state ends just this play: IsPlaying on the state turns S_FALSE while the
    // other play's voice remains.
    EXPECT_EQ(performance_->StopEx(state, 0, 0), S_OK);
    EXPECT_EQ(performance_->IsPlaying(nullptr, state), S_FALSE);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(segment), 1);
    IDirectMusicSegment* back = nullptr;
    // GetSegment hands back the segment this play was started from as a COM reference, hence the
    // Release.
    ASSERT_EQ(state->GetSegment(&back), S_OK);
    EXPECT_EQ(back, static_cast<IDirectMusicSegment*>(segment));
    back->Release();
}

TEST_F(PerformanceTest, ASegmentNeverDownloadedPlaysButNothingSounds) {
    // A segment from LoadFile that is never downloaded is accepted by the play call with S_OK, yet
    // no voice starts.
    IDirectMusicSegment8* segment = LoadFile("quiet.wav", wave_files::MakeEffect());
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(PlaySecondary(segment), S_OK);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
}

TEST_F(PerformanceTest, UnloadStopsTheSegmentWhereverItPlays) {
    IDirectMusicSegment8* segment = Effect();
    ASSERT_NE(segment, nullptr);
    PlaySecondary(segment);
    PlaySecondary(segment);
    // Unload from the performance stops both plays; a later play is accepted but starts no voice,
    // as for a segment never downloaded.
    EXPECT_EQ(segment->Unload(performance_), S_OK);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
    PlaySecondary(segment);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
}

TEST_F(PerformanceTest, MasterVolumeAndTempoReadBackAsSet) {
    LONG volume = -1200;
    // Master volume is a LONG and reads back unchanged, as -1200.
    ASSERT_EQ(performance_->SetGlobalParam(GUID_PerfMasterVolume, &volume, sizeof volume), S_OK);
    LONG readVolume = 0;
    ASSERT_EQ(performance_->GetGlobalParam(GUID_PerfMasterVolume, &readVolume, sizeof readVolume), S_OK);
    EXPECT_EQ(readVolume, -1200);

    float tempo = 1.5f;
    ASSERT_EQ(performance_->SetGlobalParam(GUID_PerfMasterTempo, &tempo, sizeof tempo), S_OK);
    float badTempo = 0.0f;
    // A tempo of 0 is refused with E_INVALIDARG and leaves 1.5 in place, as the read after it
    // shows.
    EXPECT_EQ(performance_->SetGlobalParam(GUID_PerfMasterTempo, &badTempo, sizeof badTempo), E_INVALIDARG);
    float readTempo = 0.0f;
    ASSERT_EQ(performance_->GetGlobalParam(GUID_PerfMasterTempo, &readTempo, sizeof readTempo), S_OK);
    EXPECT_EQ(readTempo, 1.5f);

    LONG small = 0;
    // A buffer of 2 bytes is smaller than the LONG the volume needs, so the read is refused;
    // GUID_Download cannot be read as a global parameter at all.
    EXPECT_EQ(performance_->GetGlobalParam(GUID_PerfMasterVolume, &small, 2), E_INVALIDARG);
    EXPECT_EQ(performance_->GetGlobalParam(GUID_Download, &small, sizeof small), DMUS_E_GET_UNSUPPORTED);
}

TEST_F(PerformanceTest, AutoDownloadLetsAFreshSegmentSound) {
    BOOL on = TRUE;
    // With auto-download on, a segment fresh from LoadFile sounds on its first play, unlike in
    // ASegmentNeverDownloadedPlaysButNothingSounds.
    ASSERT_EQ(performance_->SetGlobalParam(GUID_PerfAutoDownload, &on, sizeof on), S_OK);
    IDirectMusicSegment8* segment = LoadFile("auto.wav", wave_files::MakeEffect());
    ASSERT_NE(segment, nullptr);
    PlaySecondary(segment);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(segment), 1);
}

TEST_F(PerformanceTest, CloseDownStopsEverythingAndLeavesPathsInactive) {
    IDirectMusicSegment8* segment = Effect();
    ASSERT_NE(segment, nullptr);
    IDirectMusicAudioPath* path = nullptr;
    // A dynamic 3D path with 64 channels, activated as it is created.
    ASSERT_EQ(performance_->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &path), S_OK);
    Keep(path);
    PlaySecondary(segment, path);
    // CloseDown ends every voice and deactivates the path; afterwards plays and default-path
    // lookups fail with DMUS_E_NOT_INIT.
    EXPECT_EQ(performance_->CloseDown(), S_OK);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
    EXPECT_EQ(path->Activate(TRUE), DMUS_E_AUDIOPATH_INACTIVE);
    EXPECT_EQ(PlaySecondary(segment, path), DMUS_E_NOT_INIT);
    IDirectMusicAudioPath* none = nullptr;
    EXPECT_EQ(performance_->GetDefaultAudioPath(&none), DMUS_E_NOT_INIT);
}

TEST_F(PerformanceTest, ASecondPerformanceCannotTakeTheDevice) {
    IDirectMusicPerformance8* second = nullptr;
    // Creating a second performance object succeeds; it is the InitAudio call, made while the
    // fixture's performance holds the device, that must fail.
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_TRUE(FAILED(second->InitAudio(nullptr, nullptr, nullptr, 0, 64, DMUS_AUDIOF_ALL, nullptr)));
    second->Release();
    // The failed second init leaves the first performance with its device, so it is not silent.
    EXPECT_FALSE(dmusic_test::Silent());
}

TEST(CoCreateInstanceTest, UnknownClassesAndInterfacesAreRefused) {
    // object starts non-null so the test can see each failed call write nullptr into it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_INPROC, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // The loader class exists but does not supply the performance interface.
    EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(SilentAudioTest, WithoutASoundDeviceTheAudioRunsSilentAndStillCountsVoices) {
    test_support::ScopedTempDir dir;
    // The driver named does not exist, so InitAudio finds no device; it must still succeed and
    // report Silent.
    audio_test::ScopedAudioDriver driver("no-such-driver");
    IDirectMusicPerformance8* performance = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                               reinterpret_cast<void**>(&performance)),
              S_OK);
    ASSERT_EQ(performance->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64, DMUS_AUDIOF_ALL,
                                     nullptr),
              S_OK);
    EXPECT_TRUE(dmusic_test::Silent());

    IDirectMusicLoader8* loader = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                               reinterpret_cast<void**>(&loader)),
              S_OK);
    test_support::WriteFile("quiet.wav", wave_files::MakeEffect());
    IDirectMusicSegment8* segment = nullptr;
    ASSERT_EQ(loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, L"quiet.wav",
                                         reinterpret_cast<void**>(&segment)),
              S_OK);
    // Download to a silent performance still succeeds, and both plays are counted as voices
    // although nothing reaches a card.
    EXPECT_EQ(segment->Download(performance), S_OK);
    performance->PlaySegmentEx(segment, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, nullptr);
    performance->PlaySegmentEx(segment, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(segment), 2);
    performance->Stop(nullptr, nullptr, 0, 0);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);

    // Segment and loader are released before CloseDown and the final Release of the performance.
    segment->Release();
    loader->Release();
    performance->CloseDown();
    performance->Release();
}

// With SDL choosing the driver as it does for the game, the sound library's search for a card
// that is not there writes nothing on stderr: the audio's own line says it runs silent, once.
TEST(SilentAudioTest, TheSoundLibraryWritesNothingOnStderrWhileItLooksForACard) {
    // The threadsafe style runs the child by re-executing the test binary, so the child starts
    // fresh instead of inheriting this process's audio state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child clears both environment variables so that SDL picks its driver on its own. Exit
    // code 2 means the performance could not be created, 3 that InitAudio failed, and 0 success.
    // The pattern accepts an empty stderr or exactly one line that begins with dmusic: no sound
    // device.
    EXPECT_EXIT(
        {
            unsetenv("SDL_AUDIODRIVER");
            unsetenv("VARNELD_DEBUG");
            IDirectMusicPerformance8* performance = nullptr;
            if (FAILED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC,
                                        IID_IDirectMusicPerformance8, reinterpret_cast<void**>(&performance))))
                std::exit(2);
            const HRESULT hr = performance->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB,
                                                      64, DMUS_AUDIOF_ALL, nullptr);
            performance->CloseDown();
            performance->Release();
            std::exit(SUCCEEDED(hr) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "^(dmusic: no sound device [^\n]*\n)?$");
}
