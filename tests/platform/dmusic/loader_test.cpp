#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/dmusic/dmusic.h"
#include "platform/win32/win32.h"
#include "tests/platform/dmusic/audio_fixture.h"
#include "tests/platform/dmusic/sdl_blocks.h"

using audio_test::AudioTest;
using wave_files::Layout;

namespace {

using wave_files::Encoding;

class LoaderTest : public AudioTest {
protected:
    // Loads `bytes` expecting a refusal; the reason it leaves for the caller's line, nothing being
    // written itself.
    std::string Refusal(const std::string& bytes) {
        HRESULT hr = S_OK;
        const std::string name = "bad" + std::to_string(++refusals_) + ".wav";
        ::testing::internal::CaptureStderr();
        IDirectMusicSegment8* segment = LoadFile(name, bytes, &hr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(segment, nullptr);
        EXPECT_EQ(hr, DMUS_E_LOADER_FORMATNOTSUPPORTED);
        loader_->ClearCache(GUID_DirectMusicAllTypes);
        return win32_LoadProblem(name.c_str());
    }

    int refusals_ = 0;
};

struct LayoutCase {
    const char* name;
    Layout layout;
};

class WaveLayoutTest : public AudioTest, public ::testing::WithParamInterface<LayoutCase> {};

const LayoutCase kLayouts[] = {
    {"U8Mono8000", {1, 8000, 8}},
    {"U8Mono", {1, 11025, 8}},
    {"U8SixChannels", {6, 22050, 8}},
    {"S16Mono16000", {1, 16000, 16}},
    {"S16Mono22050", {1, 22050, 16}},
    {"S16MonoOddRate", {1, 12345, 16}},
    {"S16Stereo", {2, 44100, 16}},
    {"S16ThreeChannels", {3, 22050, 16}},
    {"S16FourChannels", {4, 44100, 16}},
    {"S16FiveChannels", {5, 32000, 16}},
    {"S24Mono", {1, 48000, 24}},
    {"S24Stereo96000", {2, 96000, 24}},
    {"S32Stereo", {2, 32000, 32}},
    {"S32Mono192000", {1, 192000, 32}},
    {"S16Mono384000", {1, 384000, 16}},
    {"F32Mono", {1, 22050, 32, Encoding::Float}},
    {"F32Stereo8000", {2, 8000, 32, Encoding::Float}},
    {"MuLawMono", {1, 8000, 8, Encoding::MuLaw}},
    {"MuLawStereo", {2, 22050, 8, Encoding::MuLaw}},
    {"ALawMono", {1, 8000, 8, Encoding::ALaw}},
    {"ALawStereo", {2, 44100, 8, Encoding::ALaw}},
    {"ImaAdpcmMono", {1, 22050, 4, Encoding::ImaAdpcm}},
    {"ImaAdpcmMono8000", {1, 8000, 4, Encoding::ImaAdpcm}},
    {"ImaAdpcmStereo", {2, 11025, 4, Encoding::ImaAdpcm}},
    {"MsAdpcmMono", {1, 22050, 4, Encoding::MsAdpcm}},
    {"MsAdpcmMono48000", {1, 48000, 4, Encoding::MsAdpcm}},
    {"MsAdpcmStereo", {2, 44100, 4, Encoding::MsAdpcm}},
    {"ExtensibleS16SixChannels", {6, 48000, 16, Encoding::Pcm, true}},
    {"ExtensibleS24Stereo", {2, 44100, 24, Encoding::Pcm, true}},
    {"ExtensibleF32Stereo", {2, 96000, 32, Encoding::Float, true}},
};

// A valid file with one part of it broken.
std::string Damaged(std::size_t offset, const std::string& bytes) {
    std::string file = wave_files::MakeEffect(100);
    return file.replace(offset, bytes.size(), bytes);
}

int PeakOf(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
}

// A header that says `frames` of 8-bit mono at `rate`, data after it to be written or not.
std::string EightBitHeader(int rate, std::uint32_t frames) {
    std::string file = wave_files::MakeWave(Layout{1, rate, 8}, 0);
    std::string length;
    wave_files::Put32(&length, frames);
    file.replace(file.size() - 4, 4, length);
    return file;
}

}  // namespace

// The device runs at 44100 Hz; every layout plays every frame, its tail included.
TEST_P(WaveLayoutTest, PlaysItsWholeLengthAndGetLengthAgreesWithWhatPlays) {
    const Layout& layout = GetParam().layout;
    const int frames = wave_files::WaveFrames(layout, layout.rate / 4);
    IDirectMusicSegment8* segment = LoadFile("layout.wav", wave_files::MakeWave(layout, layout.rate / 4));
    ASSERT_NE(segment, nullptr);
    MUSIC_TIME length = 0;
    ASSERT_EQ(segment->GetLength(&length), S_OK);
    ASSERT_EQ(segment->Download(performance_), S_OK);

    const double exact = static_cast<double>(frames) * 44100 / layout.rate;
    const auto whole = static_cast<std::size_t>(std::ceil(exact));
    std::vector<std::int16_t> out;
    std::uint64_t sounded = 0;
    ASSERT_TRUE(dmusic_test::RenderPlay(segment, whole + 4096, &out, &sounded));
    EXPECT_LT(std::abs(static_cast<double>(sounded) - exact), 1.0) << "within one device frame";
    EXPECT_EQ(length, static_cast<MUSIC_TIME>(sounded * 1536 / 44100));
    EXPECT_LE(std::abs(length - static_cast<MUSIC_TIME>(static_cast<long long>(frames) * 1536 / layout.rate)), 1);

    // The sine keeps its level to the end: the last 8 ms are as loud as the middle.
    const int middle = PeakOf(out, whole / 4, whole / 2);
    const int tail = PeakOf(out, whole - 353, whole);
    EXPECT_GT(middle, 2000);
    EXPECT_GT(tail, middle * 7 / 10) << "middle " << middle;
    EXPECT_EQ(PeakOf(out, whole, out.size()), 0) << "silence after the end";

    PlaySecondary(segment);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(segment), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WaveLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// At the device's own rate nothing is resampled: what plays is the sine, each encoding's error aside.
TEST_F(LoaderTest, EveryEncodingDecodesToTheSoundItHolds) {
    const struct {
        const char* what;
        Layout layout;
        int tolerance;
    } cases[] = {
        {"8-bit", {1, 44100, 8}, 400},
        {"24-bit", {1, 44100, 24}, 2},
        {"float", {1, 44100, 32, Encoding::Float}, 2},
        {"u-law", {1, 44100, 8, Encoding::MuLaw}, 300},
        {"a-law", {1, 44100, 8, Encoding::ALaw}, 300},
        {"IMA ADPCM", {1, 44100, 4, Encoding::ImaAdpcm}, 150},
        {"MS ADPCM", {1, 44100, 4, Encoding::MsAdpcm}, 500},
    };
    for (const auto& c : cases) {
        const int frames = wave_files::WaveFrames(c.layout, 4000);
        IDirectMusicSegment8* segment = LoadFile(std::string(c.what) + ".wav", wave_files::MakeWave(c.layout, 4000));
        ASSERT_NE(segment, nullptr) << c.what;
        ASSERT_EQ(segment->Download(performance_), S_OK) << c.what;
        std::vector<std::int16_t> out;
        ASSERT_TRUE(dmusic_test::RenderPlay(segment, static_cast<std::size_t>(frames), &out)) << c.what;
        int worst = 0;
        for (int f = 0; f < frames; ++f) worst = std::max(worst, std::abs(out[f] - wave_files::Sine16At(f)));
        EXPECT_LE(worst, c.tolerance) << c.what;
    }
}

TEST_F(LoaderTest, SoundsTooLargeToHoldOrToConvertAreRefusedWithAReason) {
    // A legal 100 MB file of 8000 Hz, mostly a hole in the file system.
    test_support::WriteFile(dir_.path() / "big.wav", EightBitHeader(8000, 100u << 20));
    std::filesystem::resize_file(dir_.path() / "big.wav", std::filesystem::file_size(dir_.path() / "big.wav") + (100u << 20));
    HRESULT hr = S_OK;
    EXPECT_EQ(Load("big.wav", &hr), nullptr);
    std::string written = win32_LoadProblem("big.wav");
    EXPECT_EQ(hr, DMUS_E_LOADER_FORMATNOTSUPPORTED);
    EXPECT_NE(written.find("more than 256 MB"), std::string::npos) << written;

    const struct {
        const char* what;
        int rate;
        std::uint32_t frames;
        const char* reason;
    } cases[] = {
        {"25 KB at 1 Hz", 1, 25000, "more than 256 MB"},
        {"2 KB at 1 Hz", 1, 2000, "more than 256 MB"},
        {"a rate SDL does not convert", 5000000, 1000, "SDL cannot convert"},
        {"no rate", 0, 1000, "unsupported sample rate"},
    };
    for (const auto& c : cases) {
        std::string file = EightBitHeader(c.rate, c.frames) + std::string(c.frames, '\x80');
        written = Refusal(file);
        EXPECT_NE(written.find(c.reason), std::string::npos) << c.what << ": " << written;
    }
}

TEST_F(LoaderTest, DamagedOrForeignFilesFailCleanly) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the header", wave_files::MakeEffect(100).substr(0, 10)},
        {"format chunk longer than the file", wave_files::MakeEffect(100).substr(0, 30)},
        {"no data chunk", wave_files::MakeEffect(100).substr(0, 36)},
        {"ADPCM without its fields", Damaged(20, std::string("\x02\x00", 2))},
        {"64-bit floats, which SDL does not read", wave_files::MakeWave(Layout{2, 22050, 64, Encoding::Float}, 100)},
        {"no channels", Damaged(22, std::string("\x00\x00", 2))},
        {"odd bit depth", Damaged(34, std::string("\x0C\x00", 2))},
        {"block alignment that lies", Damaged(32, std::string("\x07\x00", 2))},
        {"neither WAVE nor MIDI", "OggS and some more bytes"},
        {"MIDI header only", std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14)},
        {"MIDI track cut short", wave_files::MakeMidi().substr(0, 30)},
    };
    for (const auto& c : cases) EXPECT_NE(Refusal(c.bytes), "") << c.what;
}

namespace {

// An effect of 16-bit mono at the device's rate with `chunks` put in before its data chunk.
std::string WithChunksBeforeTheData(const std::string& chunks) {
    std::string file = wave_files::MakeWave(Layout{1, 44100, 16}, 4000);
    return file.insert(36, chunks);
}

}  // namespace

// The walk before SDL and SDL take one file alike: what the walk refuses it names, and what it
// takes is what SDL decodes.
TEST_F(LoaderTest, TheChunkWalkAndSdlReadAFileAlike) {
    const std::string plain = wave_files::MakeWave(Layout{1, 44100, 16}, 4000);
    const std::string pcmFormat = plain.substr(12, 24);
    const struct {
        const char* reason;
        std::string bytes;
    } refused[] = {
        {"sound: two format chunks, the second at byte 36", WithChunksBeforeTheData(wave_files::MpegFormatChunk())},
        {"sound: two format chunks, the second at byte 36", WithChunksBeforeTheData(pcmFormat)},
        {"sound: the 'LIST' chunk at byte 36 runs past the end of the file",
         WithChunksBeforeTheData(wave_files::ChunkHeader("LIST", 0xFFFFFFFFu))},
        {"sound: the 'LIST' chunk at byte 12 runs past the end of the file",
         std::string(plain).insert(12, wave_files::ChunkHeader("LIST", 0xFFFFFFFFu))},
        {"sound: the '\\x1B[2J' chunk at byte 36 runs past the end of the file",
         WithChunksBeforeTheData(wave_files::ChunkHeader("\x1B[2J", 9000))},
        {"sound: the 'fmt ' chunk at byte 12 runs past the end of the file", plain.substr(0, 30)},
        // An odd length without its pad byte: the walk, a byte on, would land inside the next header.
        {"sound: the 'JUNK' chunk at byte 12 has an odd length and no pad byte after it",
         std::string(plain).insert(12, wave_files::ChunkHeader("JUNK", 3) + "abc")},
        {"sound: the 'JUNK' chunk at byte 36 has an odd length and no pad byte after it",
         WithChunksBeforeTheData(wave_files::ChunkHeader("JUNK", 3) + "abc")},
    };
    for (const auto& c : refused) EXPECT_EQ(Refusal(c.bytes), c.reason);

    // SDL stops at the RIFF size; the walk does not, and what it checked is what SDL decodes.
    std::string riffTooSmall = plain;
    riffTooSmall.replace(4, 4, std::string("\x04\x00\x00\x00", 4));
    IDirectMusicSegment8* segment = LoadFile("small.wav", riffTooSmall);
    EXPECT_STREQ(win32_LoadProblem("small.wav"), "");
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->Download(performance_), S_OK);
    std::vector<std::int16_t> out;
    ASSERT_TRUE(dmusic_test::RenderPlay(segment, 4000, &out));
    int worst = 0;
    for (int f = 0; f < 4000; ++f) worst = std::max(worst, std::abs(out[f] - wave_files::Sine16At(f)));
    EXPECT_LE(worst, 2);
}

// Files too short to hold the header they begin are told as cut short; an empty one as empty.
TEST_F(LoaderTest, ShortFilesSayHowShortTheyAre) {
    const struct {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"", "sound: empty"},
        {"RIFF\x24", "sound: cut short at byte 5 (the RIFF header runs to byte 12)"},
        {"RI", "sound: cut short at byte 2 (the RIFF header runs to byte 12)"},
        {std::string("MThd\x00\x00", 6), "sound: cut short at byte 6 (the MIDI header runs to byte 14)"},
        {"OggS", "sound: neither a WAVE nor a MIDI file"},
    };
    for (const auto& c : cases) EXPECT_EQ(Refusal(c.bytes), c.reason) << c.bytes;
}

TEST_F(LoaderTest, AMissingOrUnopenableFileLeavesTheSystemsReason) {
    HRESULT hr = S_OK;
    EXPECT_EQ(Load("wav\\nothing-here.wav", &hr), nullptr);
    EXPECT_STREQ(win32_LoadProblem("wav\\nothing-here.wav"), "sound: cannot be opened (No such file or directory)");
    EXPECT_EQ(hr, DMUS_E_LOADER_FAILEDOPEN);
    std::filesystem::create_directories(dir_.path() / "folder.wav");
    EXPECT_EQ(Load("folder.wav", &hr), nullptr);
    EXPECT_STREQ(win32_LoadProblem("folder.wav"), "sound: cannot be opened (Is a directory)");
    if (geteuid() != 0) {  // root reads a file whatever its permissions
        test_support::WriteFile(dir_.path() / "locked.wav", wave_files::MakeEffect(100));
        std::filesystem::permissions(dir_.path() / "locked.wav", std::filesystem::perms::none);
        EXPECT_EQ(Load("locked.wav", &hr), nullptr);
        EXPECT_STREQ(win32_LoadProblem("locked.wav"), "sound: cannot be opened (Permission denied)");
    }
}

TEST_F(LoaderTest, ADataChunkCutShortKeepsItsWholeFramesAndSaysSo) {
    std::string file = wave_files::MakeEffect(1000);
    file.resize(file.size() - 1001);  // 499 whole frames and a half
    IDirectMusicSegment8* segment = LoadFile("cut.wav", file);
    EXPECT_STREQ(win32_LoadProblem("cut.wav"), "sound: the data is cut short, 999 of its 2000 bytes are there");
    ASSERT_NE(segment, nullptr);
    MUSIC_TIME length = 0;
    segment->GetLength(&length);
    EXPECT_EQ(length, 499 * 1536 / 22050);
}

// SDL is asked for no more than the file holds, whatever its data chunk says, so the reason is the
// true one whatever the system's memory policy.
TEST_F(LoaderTest, ADataChunkClaimingGigabytesIsReadOnlyAsFarAsTheFileGoes) {
    const std::string file = wave_files::MakeTinyWaveClaimingGigabytes();
    ASSERT_EQ(file.size(), 52u);
    sdl_blocks::Watch watch;
    EXPECT_NE(LoadFile("tiny.wav", file), nullptr);
    EXPECT_STREQ(win32_LoadProblem("tiny.wav"), "sound: the data is cut short, 8 of its 2147483600 bytes are there");
    EXPECT_LT(watch.Largest(), 64u << 10) << "bytes SDL was asked for at once";
}

// Another program makes the sound 64 KB and 1 GB by turns while it is loaded: the file is read
// once, within the bound its open checked, so each load either refuses it as too large or holds no
// more than its first 64 KB.
TEST_F(LoaderTest, ASoundThatGrowsAfterItsOpenIsReadNoFurther) {
    std::string file = wave_files::MakeWave(Layout{}, ((64 << 10) - 44) / 2);
    ASSERT_EQ(file.size(), 64u << 10);
    std::string claim;
    wave_files::Put32(&claim, 2147483600u);  // as much as 1 GB can hold, and more
    file.replace(40, 4, claim);
    test_support::WriteFile(dir_.path() / "grows.wav", file);
    const test_support::SizeFlipper flipper(dir_.path() / "grows.wav", 64u << 10, 1u << 30);
    const std::string cut =
        "sound: the data is cut short, " + std::to_string(file.size() - 44) + " of its 2147483600 bytes are there";
    int loaded = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < end; ++i) {
        IDirectMusicSegment8* segment = nullptr;
        loader_->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, L"grows.wav",
                                    reinterpret_cast<void**>(&segment));
        const std::string why = win32_LoadProblem("grows.wav");
        loader_->ClearCache(GUID_DirectMusicAllTypes);
        if (!segment) {
            ASSERT_EQ(why, "sound: too large (more than 256 MB)") << "after " << loaded << " loads";
            continue;
        }
        segment->Release();
        ++loaded;
        ASSERT_EQ(why, cut) << "after " << loaded << " loads";
    }
    EXPECT_GT(loaded, 0);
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
