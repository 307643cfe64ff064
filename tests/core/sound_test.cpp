/*
 * Tests the audio layer: start-up and shut-down of the shared performance, audio path, listener,
 * buffer, loader and composer globals, the 3D parameter setters, master volume and tempo, and
 * SOUND objects that load a wave or MIDI file chosen by extension, play as primary or secondary
 * segments, and release. The fixture opens the log, starts audio in a temporary folder and shuts
 * both down afterwards; the start-up failure tests build each run by hand instead. Failures are
 * forced by naming a call to testctl::InjectFailure and confirmed by the line each writes to
 * profile.txt, while dmusic_test counters report what is playing.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/window_globals.h"
#include "core/log.h"
#include "core/sound.h"
#include "platform/dmusic/dmusic.h"
#include "platform/testing/testing.h"
#include "tests/platform/dmusic/audio_fixture.h"
#include "tests/platform/dmusic/wave_files.h"
#include "tests/test_support.h"

namespace {

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::Reset();
        LogOpen();
        ASSERT_TRUE(InitDAudio());
    }
    void TearDown() override {
        ExitDAudio();
        LogClose();
        testctl::Reset();
    }
    // Rereads the whole log on each call, so tests compare a snapshot taken before a step with one
    // taken after it.
    std::string Log() { return test_support::ReadFile("profile.txt"); }

    test_support::ScopedTempDir dir_;
};

}  // namespace

TEST(SoundKindTest, TheExtensionOfTheLastNameDecidesTheKind) {
    const struct {
        const char* name;
        SOUND_KIND kind;
    } cases[] = {
        {"wav\\SE00.wav", SOUND_KIND_WAVE},  {"SE00.WAV", SOUND_KIND_WAVE},     {"music.MiD", SOUND_KIND_MIDI},
        {"music.ogg", SOUND_KIND_NONE},      {"noextension", SOUND_KIND_NONE},  {"wav.d\\SE00.wav", SOUND_KIND_WAVE},
        {"wav.d\\SE00", SOUND_KIND_NONE},    {"my.sounds/a.mid", SOUND_KIND_MIDI}, {"a.b.wav", SOUND_KIND_WAVE},
        {"short.wa", SOUND_KIND_NONE},       {"dot.", SOUND_KIND_NONE},         {"", SOUND_KIND_NONE},
    };
    // Only the text after the last dot of the last path part counts, compared without case:
    // "wav.d\\SE00" has none, "my.sounds/a.mid" shows a forward slash also ends a folder, and
    // "short.wa", "dot." and "" match nothing.
    for (const auto& c : cases) EXPECT_EQ(GetSoundKind(c.name), c.kind) << c.name;
    EXPECT_EQ(GetSoundKind(nullptr), SOUND_KIND_NONE);
}

TEST_F(SoundTest, StartUpAndShutDownWriteTheirSections) {
    // Shutting down here puts both sections in the log before it is read; TearDown then calls
    // ExitDAudio and LogClose a second time.
    ExitDAudio();
    LogClose();
    std::string log = Log();
    std::size_t init = log.find("//   desc:  InitDAudio");
    std::size_t exit = log.find("//   desc:  ExitDAudio");
    ASSERT_NE(init, std::string::npos);
    ASSERT_NE(exit, std::string::npos);
    EXPECT_LT(init, exit);
    // Every failure line these tests look for contains this text, so its absence means neither
    // start-up nor shut-down logged a failure.
    EXPECT_EQ(log.find("失敗"), std::string::npos);
    EXPECT_EQ(g_pPerformance, nullptr);
    EXPECT_EQ(g_pAudioPath, nullptr);
    EXPECT_EQ(g_pListener, nullptr);
    EXPECT_EQ(g_p3DBuffer, nullptr);
}

TEST_F(SoundTest, StartUpLeavesTheListenerAndBufferAsSet) {
    ASSERT_TRUE(g_pListener && g_p3DBuffer && g_pDSBuffer && g_pLoader && g_pComposer);
    D3DVALUE doppler = 1.0f;
    g_pListener->GetDopplerFactor(&doppler);
    EXPECT_EQ(doppler, 0.0f);
    DS3DBUFFER b = {};
    b.dwSize = sizeof b;
    g_p3DBuffer->GetAllParameters(&b);
    EXPECT_EQ(b.dwInsideConeAngle, 90u);
    EXPECT_EQ(b.dwOutsideConeAngle, 180u);
    EXPECT_EQ(b.dwMode, DS3DMODE_HEADRELATIVE);
    EXPECT_EQ(b.flMaxDistance, 1.0e9f);

    // These three setters reach the buffer and listener at once, unlike position and velocity
    // below.
    SetBufferDistances(2.0f, 300.0f);
    SetBufferConeAngles(45, 90);
    SetListenerRolloffFactor(2.5f);
    g_p3DBuffer->GetAllParameters(&b);
    EXPECT_EQ(b.flMinDistance, 2.0f);
    EXPECT_EQ(b.flMaxDistance, 300.0f);
    EXPECT_EQ(b.dwInsideConeAngle, 45u);
    D3DVALUE rolloff = 0.0f;
    g_pListener->GetRolloffFactor(&rolloff);
    EXPECT_EQ(rolloff, 2.5f);
}

TEST_F(SoundTest, BufferSettersStoreUntilAppliedWithTheConeTowardTheListener) {
    SetBufferPosition(1.0f, 2.0f, 3.0f);
    SetBufferVelocity(4.0f, 5.0f, 6.0f);
    D3DVECTOR position{};
    g_p3DBuffer->GetPosition(&position);
    EXPECT_EQ(position.x, 0.0f);
    // Position and velocity are only stored until ApplyBufferParams, which is why x still read 0
    // before this call.
    ApplyBufferParams();
    g_p3DBuffer->GetPosition(&position);
    EXPECT_EQ(position.z, 3.0f);
    D3DVECTOR cone{};
    g_p3DBuffer->GetConeOrientation(&cone);
    EXPECT_EQ(cone.x, -1.0f);
    EXPECT_EQ(cone.y, -2.0f);
    // The cone points along the negated position, from (1, 2, 3) back toward the origin.
    EXPECT_EQ(cone.z, -3.0f);
}

TEST_F(SoundTest, MasterVolumeAndTempoReadBack) {
    SetMasterVolume(-500);
    EXPECT_EQ(GetMasterVolume(), -500);
    SetMasterTempo(0.5f);
    EXPECT_EQ(GetMasterTempo(), 0.5f);
}

TEST_F(SoundTest, AWaveLoadsWithItsLengthAndPlaysTwiceAsTwoVoices) {
    test_support::WriteFile("wav/hit.wav", wave_files::MakeEffect(22050));
    SOUND sound;
    ASSERT_TRUE(sound.Load("wav\\hit.wav"));
    EXPECT_STREQ(sound.m_szName, "wav\\hit.wav");
    EXPECT_EQ(sound.m_mtLength, 1536);
    EXPECT_TRUE(sound.PlaySecondary(false));
    EXPECT_TRUE(sound.PlaySecondary(false));
    // Two secondary plays of one segment run as two voices; StopSegment ends both, and Release
    // clears the segment pointer.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(sound.m_pSegment), 2);
    EXPECT_TRUE(sound.StopSegment());
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
    sound.Release();
    EXPECT_EQ(sound.m_pSegment, nullptr);
}

TEST_F(SoundTest, AMissingFileLogsTheLoadFailure) {
    SOUND sound;
    EXPECT_FALSE(sound.Load("wav\\missing.wav"));
    EXPECT_EQ(sound.m_pSegment, nullptr);
    EXPECT_NE(Log().find("ファイルからのセグメントのロードに失敗"), std::string::npos);
    // A failed load leaves no segment, yet PlaySecondary still returns true and starts nothing.
    EXPECT_TRUE(sound.PlaySecondary(false));  // plays nothing
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
}

TEST_F(SoundTest, AnUnknownKindReturnsFalseWithoutALogLine) {
    test_support::WriteFile("music.ogg", wave_files::MakeEffect(100));
    SOUND sound;
    std::string before = Log();
    // An unknown or missing extension fails before the loader is asked, so nothing is logged even
    // though music.ogg exists.
    EXPECT_FALSE(sound.Load("music.ogg"));
    EXPECT_FALSE(sound.Load("music"));
    EXPECT_EQ(Log(), before);
    EXPECT_EQ(sound.m_pSegment, nullptr);
}

TEST_F(SoundTest, AFolderWithADotDoesNotSpoilTheKind) {
    test_support::WriteFile("se.v2/hit.wav", wave_files::MakeEffect(100));
    SOUND sound;
    EXPECT_TRUE(sound.Load("se.v2\\hit.wav"));
    sound.Release();
}

TEST_F(SoundTest, AMidiFileLoadsWhereASynthesiserRendersItAndFailsCleanlyElsewhere) {
    test_support::WriteFile("tune.MiD", wave_files::MakeMidi());
    SOUND sound;
    // Where no synthesiser renders MIDI, only the band download fails: the segment and its length
    // are kept either way, and the failure writes the same line the Download case below expects.
    bool loaded = sound.Load("tune.MiD");
    EXPECT_NE(sound.m_pSegment, nullptr);
    EXPECT_EQ(sound.m_mtLength, 768);
    if (!loaded) {
        EXPECT_NE(Log().find("セグメントのバンドのダウンロードに失敗"), std::string::npos);
    }
    sound.Release();
}

TEST_F(SoundTest, EachFailingLoadStepLogsItsOwnLine) {
    test_support::WriteFile("hit.wav", wave_files::MakeEffect(100));
    test_support::WriteFile("tune.mid", wave_files::MakeMidi());
    const struct {
        const char* point;
        const char* file;
        const char* line;
    } cases[] = {
        {"IDirectMusicSegment8::GetLength", "hit.wav", "セグメントの長さの取得に失敗"},
        {"IDirectMusicSegment8::SetParam", "tune.mid", "MIDIセグメントのパラメータ設定に失敗"},
        {"IDirectMusicSegment8::Download", "hit.wav", "セグメントのバンドのダウンロードに失敗"},
    };
    for (const auto& c : cases) {
        SOUND sound;
        // The failure is forced only around Load and switched off before the log check and
        // Release, so the next case starts clean.
        testctl::InjectFailure(c.point);
        EXPECT_FALSE(sound.Load(c.file)) << c.point;
        testctl::InjectFailure(c.point, false);
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.point;
        sound.Release();
    }
}

TEST_F(SoundTest, ReleaseOfANeverLoadedSoundStopsEverythingThatPlays) {
    test_support::WriteFile("a.wav", wave_files::MakeEffect());
    test_support::WriteFile("b.wav", wave_files::MakeEffect());
    SOUND a, b, music;
    ASSERT_TRUE(a.Load("a.wav"));
    ASSERT_TRUE(b.Load("b.wav"));
    a.PlaySecondary(false);
    b.PlaySecondary(true);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 2);
    // Release on a sound that never loaded still stops every playing voice, primary and secondary
    // alike, whatever segment it belongs to.
    EXPECT_TRUE(music.Release());
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
    a.Release();
    b.Release();
}

TEST_F(SoundTest, EffectsGoToTheFirstPathsBufferAndCanBeRemoved) {
    SOUND sound;
    sound.SetEchoEffect();
    // Effects go onto the shared buffer g_pDSBuffer; setting gargle after echo still leaves one
    // effect, so a new effect replaces the last.
    EXPECT_EQ(dmusic_test::EffectCount(g_pDSBuffer), 1);
    sound.SetGargleEffect();
    EXPECT_EQ(dmusic_test::EffectCount(g_pDSBuffer), 1);
    sound.RemoveEffects();
    EXPECT_EQ(dmusic_test::EffectCount(g_pDSBuffer), 0);
}

TEST_F(SoundTest, PathVolumeIsKeptAndSetOnTheSharedPath) {
    SOUND sound;
    sound.SetPathVolume(-600);
    EXPECT_EQ(sound.m_lVolume, -600);
    // The volume is kept on the sound and also set on g_pAudioPath, the path every sound here
    // plays through.
    EXPECT_EQ(dmusic_test::PathMixVolume(g_pAudioPath), 64);
}

TEST_F(SoundTest, PlayMusicEndingEndsThePrimarySegmentOnly) {
    test_support::WriteFile("music.wav", wave_files::MakeEffect());
    test_support::WriteFile("hit.wav", wave_files::MakeEffect());
    SOUND music, hit;
    ASSERT_TRUE(music.Load("music.wav"));
    ASSERT_TRUE(hit.Load("hit.wav"));
    music.PlayPrimary(true);
    hit.PlaySecondary(false);
    PlayMusicEnding();
    // PlayMusicEnding stops only the primary segment; the secondary hit keeps its voice.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(music.m_pSegment), 0);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(hit.m_pSegment), 1);
    music.Release();
    hit.Release();
}

TEST(SoundStartUpFailureTest, EachTestedStepLogsItsOwnLineAndEndsStartUp) {
    const struct {
        const char* point;
        const char* line;
    } cases[] = {
        {"CoCreateInstance:DirectMusicPerformance", "DirectMusicPerformance8オブジェクトの作成に失敗"},
        {"IDirectMusicPerformance8::InitAudio", "DirectMusicPerformance8の初期化に失敗"},
        {"IDirectMusicPerformance8::GetDefaultAudioPath", "デフォルト・オーディオパスの取得に失敗"},
        {"IDirectMusicPerformance8::CreateStandardAudioPath", "オーディオ・パスの作成に失敗"},
        {"CoCreateInstance:DirectMusicLoader", "DirectMusicLoader8オブジェクトの作成に失敗"},
        {"IDirectMusicLoader8::SetSearchDirectory", "検索パスの設定に失敗"},
        {"IDirectMusicAudioPath8::GetObjectInPath", "オーディオパスのDirectSoundBufferの取得に失敗"},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder and is bracketed by Reset calls, so an injected failure
        // never carries into the next case.
        test_support::ScopedTempDir dir;
        testctl::Reset();
        testctl::InjectFailure(c.point);
        LogOpen();
        EXPECT_FALSE(InitDAudio()) << c.point;
        ExitDAudio();
        LogClose();
        testctl::Reset();
        std::string log = test_support::ReadFile("profile.txt");
        EXPECT_NE(log.find(c.line), std::string::npos) << c.point;
        // Each forced step comes before the listener is fetched, and start-up ends at that step,
        // so the listener's line never appears.
        EXPECT_EQ(log.find("リスナーの取得に失敗"), std::string::npos) << c.point;
        // After a failed start, ExitDAudio still leaves these globals null.
        EXPECT_EQ(g_pPerformance, nullptr);
        EXPECT_EQ(g_pLoader, nullptr);
        EXPECT_EQ(g_pAudioPath, nullptr);
    }
}

TEST(SoundStartUpFailureTest, TheComposerIsNotNeededToStart) {
    test_support::ScopedTempDir dir;
    testctl::Reset();
    testctl::InjectFailure("CoCreateInstance:DirectMusicComposer");
    LogOpen();
    EXPECT_TRUE(InitDAudio());
    // A composer that cannot be created stays null while start-up still succeeds; PlayMusicEnding
    // then runs with it null.
    EXPECT_EQ(g_pComposer, nullptr);
    PlayMusicEnding();
    ExitDAudio();
    LogClose();
    testctl::Reset();
}

TEST(SoundStartUpFailureTest, APerformanceThatCannotOpenTheAudioLogsItsLineAndEndsStartUp) {
    test_support::ScopedTempDir dir;
    testctl::Reset();
    // Another performance holds the sound device.
    IDirectMusicPerformance8* holder = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                               reinterpret_cast<void**>(&holder)),
              S_OK);
    // The holder's open audio makes InitDAudio's own InitAudio call fail.
    ASSERT_EQ(holder->InitAudio(nullptr, nullptr, nullptr, 0, 64, DMUS_AUDIOF_ALL, nullptr), S_OK);
    LogOpen();
    EXPECT_FALSE(InitDAudio());
    // The performance was created before the failing step, so it stays set until ExitDAudio clears
    // it; no audio path was made.
    EXPECT_NE(g_pPerformance, nullptr);
    EXPECT_EQ(g_pAudioPath, nullptr);
    ExitDAudio();
    LogClose();
    // The holder is closed only after ExitDAudio, so the device stays held through the whole
    // failed run.
    holder->CloseDown();
    holder->Release();
    std::string log = test_support::ReadFile("profile.txt");
    EXPECT_NE(log.find("DirectMusicPerformance8の初期化に失敗"), std::string::npos);
    // Start-up stopped at InitAudio and never tried the default path, yet shut-down still wrote
    // its section.
    EXPECT_EQ(log.find("デフォルト・オーディオパスの取得に失敗"), std::string::npos);
    EXPECT_NE(log.find("desc:  ExitDAudio"), std::string::npos);
    EXPECT_EQ(g_pPerformance, nullptr);
}

TEST(SoundWithoutDeviceTest, StartUpSucceedsSilentlyWithoutASoundDevice) {
    test_support::ScopedTempDir dir;
    // A driver name that matches nothing leaves no sound device; start-up still succeeds and
    // reports silence.
    audio_test::ScopedAudioDriver driver("no-such-driver");
    testctl::Reset();
    LogOpen();
    EXPECT_TRUE(InitDAudio());
    EXPECT_TRUE(dmusic_test::Silent());
    test_support::WriteFile("hit.wav", wave_files::MakeEffect());
    SOUND sound;
    EXPECT_TRUE(sound.Load("hit.wav"));
    sound.PlaySecondary(false);
    // Without a device, loading and playing still work as far as the voice count shows.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 1);
    sound.Release();
    ExitDAudio();
    LogClose();
}
