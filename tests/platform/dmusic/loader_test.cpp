#include <gtest/gtest.h>

#include "platform/dmusic/dmusic.h"
#include "tests/platform/dmusic/audio_fixture.h"

using audio_test::AudioTest;
using wave_files::Layout;

namespace {

class LoaderTest : public AudioTest {};

struct LayoutCase {
    const char* name;
    Layout layout;
};

class WaveLayoutTest : public AudioTest, public ::testing::WithParamInterface<LayoutCase> {};

const LayoutCase kLayouts[] = {
    {"U8Mono", {1, 11025, 8, false, false}},
    {"S16Stereo", {2, 44100, 16, false, false}},
    {"S24Mono", {1, 48000, 24, false, false}},
    {"S32Stereo", {2, 32000, 32, false, false}},
    {"F32Mono", {1, 22050, 32, true, false}},
    {"F64Stereo", {2, 22050, 64, true, false}},
    {"ExtensibleS16SixChannels", {6, 48000, 16, false, true}},
    {"ExtensibleF32Stereo", {2, 96000, 32, true, true}},
};

// A valid file with one part of it broken.
std::string Damaged(std::size_t offset, const std::string& bytes) {
    std::string file = wave_files::MakeEffect(100);
    return file.replace(offset, bytes.size(), bytes);
}

}  // namespace

TEST_P(WaveLayoutTest, LoadsWithItsLengthInMusicTimeAndSounds) {
    const Layout& layout = GetParam().layout;
    const int frames = layout.rate / 2;  // half a second: about 768 ticks at 120 beats a minute
    IDirectMusicSegment8* segment = LoadFile("layout.wav", wave_files::MakeWave(layout, frames));
    ASSERT_NE(segment, nullptr);
    MUSIC_TIME length = 0;
    ASSERT_EQ(segment->GetLength(&length), S_OK);
    EXPECT_EQ(length, static_cast<MUSIC_TIME>(static_cast<long long>(frames) * 1536 / layout.rate));
    ASSERT_EQ(segment->Download(performance_), S_OK);
    PlaySecondary(segment);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(segment), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WaveLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, DamagedOrForeignFilesFailCleanly) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the header", wave_files::MakeEffect(100).substr(0, 10)},
        {"format chunk longer than the file", wave_files::MakeEffect(100).substr(0, 30)},
        {"no data chunk", wave_files::MakeEffect(100).substr(0, 36)},
        {"ADPCM", Damaged(20, std::string("\x02\x00", 2))},
        {"no channels", Damaged(22, std::string("\x00\x00", 2))},
        {"odd bit depth", Damaged(34, std::string("\x0C\x00", 2))},
        {"block alignment that lies", Damaged(32, std::string("\x07\x00", 2))},
        {"neither WAVE nor MIDI", "OggS and some more bytes"},
        {"MIDI header only", std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14)},
        {"MIDI track cut short", wave_files::MakeMidi().substr(0, 30)},
    };
    for (const auto& c : cases) {
        HRESULT hr = S_OK;
        EXPECT_EQ(LoadFile("bad.wav", c.bytes, &hr), nullptr) << c.what;
        EXPECT_EQ(hr, DMUS_E_LOADER_FORMATNOTSUPPORTED) << c.what;
        loader_->ClearCache(GUID_DirectMusicAllTypes);
    }
}

TEST_F(LoaderTest, AMissingFileFailsToOpen) {
    HRESULT hr = S_OK;
    EXPECT_EQ(Load("nothing-here.wav", &hr), nullptr);
    EXPECT_EQ(hr, DMUS_E_LOADER_FAILEDOPEN);
}

TEST_F(LoaderTest, ADataChunkCutShortKeepsItsWholeFrames) {
    std::string file = wave_files::MakeEffect(1000);
    file.resize(file.size() - 1001);  // 499 whole frames and a half
    IDirectMusicSegment8* segment = LoadFile("cut.wav", file);
    ASSERT_NE(segment, nullptr);
    MUSIC_TIME length = 0;
    segment->GetLength(&length);
    EXPECT_EQ(length, 499 * 1536 / 22050);
}

TEST_F(LoaderTest, NamesFollowTheWindowsFileRules) {
    test_support::WriteFile(dir_.path() / "Wav" / "Se00.WAV", wave_files::MakeEffect(100));
    EXPECT_NE(Load("wav\\SE00.wav"), nullptr);
}

TEST_F(LoaderTest, ALoadedFileComesBackFromTheCacheUntilCleared) {
    IDirectMusicSegment8* first = LoadFile("same.wav", wave_files::MakeEffect(100));
    IDirectMusicSegment8* again = Load("same.wav");
    EXPECT_EQ(first, again);
    loader_->ClearCache(GUID_DirectMusicAllTypes);
    IDirectMusicSegment8* fresh = Load("same.wav");
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, first);
}

TEST_F(LoaderTest, OnlySegmentsAreMadeAndTheSearchFolderMustExist) {
    test_support::WriteFile(dir_.path() / "x.wav", wave_files::MakeEffect(100));
    void* object = nullptr;
    EXPECT_EQ(loader_->LoadObjectFromFile(CLSID_DirectMusicPerformance, IID_IUnknown, L"x.wav", &object),
              DMUS_E_LOADER_FAILEDCREATE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(loader_->SetSearchDirectory(GUID_DirectMusicAllTypes, L"/no/such/folder", FALSE), E_INVALIDARG);
}

TEST_F(LoaderTest, AMidiFileLoadsWithItsLengthAndSoundsOnlyWhereASynthesiserRenders) {
    IDirectMusicSegment8* segment = LoadFile("tune.mid", wave_files::MakeMidi(192));
    ASSERT_NE(segment, nullptr);
    MUSIC_TIME length = 0;
    segment->GetLength(&length);
    EXPECT_EQ(length, 2 * 768);
    EXPECT_EQ(segment->SetParam(GUID_StandardMIDIFile, 0xFFFFFFFF, 0, 0, nullptr), S_OK);
    HRESULT hr = segment->Download(performance_);
    PlaySecondary(segment);
    // With no synthesiser the download fails and the segment stays silent; either way, no crash.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(segment), SUCCEEDED(hr) ? 1 : 0);
}

namespace {

// The mixer's MIDI synthesisers switched off before it starts, in a process of its own.
class MidiWithoutSynthesiserTest : public AudioTest {
protected:
    void SetUp() override {}
};

}  // namespace

// The child's leak checker (in the sanitizer build) sees what a failed render left behind.
TEST_F(MidiWithoutSynthesiserTest, AMidiDownloadNoSynthesiserRendersFailsAndLeavesNothingBehind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const char* name :
                 {"SDL_MIXER_DISABLE_FLUIDSYNTH", "SDL_MIXER_DISABLE_TIMIDITY", "SDL_MIXER_DISABLE_NATIVEMIDI"})
                setenv(name, "1", 1);
            Start();
            IDirectMusicSegment8* segment = LoadFile("tune.mid", wave_files::MakeMidi(96));
            const bool failed = segment && FAILED(segment->Download(performance_));
            Finish();
            std::exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
