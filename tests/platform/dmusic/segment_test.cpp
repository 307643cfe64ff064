/*
 * Checks segment properties and how plays follow them, using SegmentTest's fixture. Length,
 * repeats, start point and loop points are set and read back, and loop points are checked against
 * the segment's bounds. RenderPlay output of a ramp file, whose every sample names its frame,
 * shows the order in which a repeated play visits its frames. The tests also check which SetParam
 * parameters a wave segment accepts and what Download takes. The lengths used show 1536 ticks a
 * second, whether the file runs at 22050 or 44100 Hz.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dmusic/dmusic.h"
#include "tests/platform/dmusic/audio_fixture.h"

using audio_test::AudioTest;

namespace {

class SegmentTest : public AudioTest {
protected:
    // Two seconds at 22050 Hz: 3072 ticks.
    IDirectMusicSegment8* TwoSeconds() { return LoadFile("two.wav", wave_files::MakeEffect(44100)); }
};

}  // namespace

TEST_F(SegmentTest, RepeatsAndLengthReadBackAsSet) {
    IDirectMusicSegment8* segment = TwoSeconds();
    ASSERT_NE(segment, nullptr);
    MUSIC_TIME length = 0;
    segment->GetLength(&length);
    EXPECT_EQ(length, 3072);
    EXPECT_EQ(segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE), S_OK);
    DWORD repeats = 0;
    segment->GetRepeats(&repeats);
    EXPECT_EQ(repeats, DMUS_SEG_REPEAT_INFINITE);
    EXPECT_EQ(segment->SetLength(1536), S_OK);
    segment->GetLength(&length);
    EXPECT_EQ(length, 1536);
    // A length of 0 is refused, while 1536, half the file, is accepted.
    EXPECT_EQ(segment->SetLength(0), E_INVALIDARG);
}

TEST_F(SegmentTest, LoopPointsMustLieInsideTheSegment) {
    IDirectMusicSegment8* segment = TwoSeconds();
    ASSERT_NE(segment, nullptr);
    // An end of 0 is accepted with each start tried here. Otherwise the end must lie after the
    // start and be at most 3072, the segment's length, and the start must not be negative.
    const struct {
        MUSIC_TIME start, end;
        HRESULT result;
    } cases[] = {
        {0, 0, S_OK}, {768, 1536, S_OK}, {768, 0, S_OK}, {0, 3072, S_OK},
        {1536, 768, E_INVALIDARG}, {768, 768, E_INVALIDARG}, {0, 3073, E_INVALIDARG}, {-1, 0, E_INVALIDARG},
    };
    // Streaming the pair makes a failing case name itself.
    for (const auto& c : cases) EXPECT_EQ(segment->SetLoopPoints(c.start, c.end), c.result) << c.start << "," << c.end;
    segment->SetLoopPoints(768, 1536);
    MUSIC_TIME start = 0, end = 0;
    segment->GetLoopPoints(&start, &end);
    EXPECT_EQ(start, 768);
    EXPECT_EQ(end, 1536);
}

TEST_F(SegmentTest, AnInfiniteLoopOverALoopRegionStillSounds) {
    IDirectMusicSegment8* segment = TwoSeconds();
    ASSERT_NE(segment, nullptr);
    segment->Download(performance_);
    segment->SetLoopPoints(768, 1536);
    // A loop region with infinite repeats must still leave the play sounding just after it starts.
    segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
    PlaySecondary(segment);
    EXPECT_EQ(performance_->IsPlaying(segment, nullptr), S_OK);
}

TEST_F(SegmentTest, RepeatsPlayTheLoopRegionThenTheRestOfTheSegment) {
    IDirectMusicSegment8* segment = LoadFile("ramp.wav", wave_files::MakeRamp(88200));  // 3072 ticks
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->Download(performance_), S_OK);
    ASSERT_EQ(segment->SetLoopPoints(768, 1536), S_OK);  // frames 22050 to 44100
    segment->SetRepeats(2);
    std::vector<std::int16_t> out;
    // 88200 frames of the file, plus two extra passes of the 22050-frame loop region, plus 100
    // frames past the end that must be silent.
    ASSERT_TRUE(dmusic_test::RenderPlay(segment, 88200 + 2 * 22050 + 100, &out));
    std::vector<std::int16_t> expected;
    // Frames 0 to 44099 come first, up to the loop end; then the region 22050 to 44099 once for
    // each repeat; then 44100 to the end; then zeros.
    for (int f = 0; f < 44100; ++f) expected.push_back(static_cast<std::int16_t>(f % 20000));
    for (int r = 0; r < 2; ++r)
        for (int f = 22050; f < 44100; ++f) expected.push_back(static_cast<std::int16_t>(f % 20000));
    for (int f = 44100; f < 88200; ++f) expected.push_back(static_cast<std::int16_t>(f % 20000));
    expected.resize(expected.size() + 100, 0);
    EXPECT_EQ(out, expected);
}

TEST_F(SegmentTest, WithoutLoopPointsARepeatPlaysTheWholeSegmentAgainFromItsStartPoint) {
    IDirectMusicSegment8* segment = LoadFile("ramp.wav", wave_files::MakeRamp(44100));  // 1536 ticks
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->Download(performance_), S_OK);
    // 768 ticks is frame 22050 of this 44100 Hz file, so the first pass runs from frame 22050 to
    // frame 44099.
    ASSERT_EQ(segment->SetStartPoint(768), S_OK);
    segment->SetRepeats(1);
    std::vector<std::int16_t> out;
    ASSERT_TRUE(dmusic_test::RenderPlay(segment, 22050 + 44100, &out));
    EXPECT_EQ(out[0], 22050 % 20000);
    EXPECT_EQ(out[22049], 44099 % 20000);
    // The repeat begins at frame 0, whose sample is 0, and runs the whole file to frame 44099.
    EXPECT_EQ(out[22050], 0);
    EXPECT_EQ(out[22050 + 44099], 44099 % 20000);
}

TEST_F(SegmentTest, TheStandardMidiParameterIsForMidiSegmentsOnly) {
    IDirectMusicSegment8* wave = TwoSeconds();
    ASSERT_NE(wave, nullptr);
    // Both parameters are refused on a wave segment. GUID_Download, with the performance as the
    // object, is accepted and downloads, so the play then sounds.
    EXPECT_EQ(wave->SetParam(GUID_StandardMIDIFile, 0xFFFFFFFF, 0, 0, nullptr), DMUS_E_SET_UNSUPPORTED);
    EXPECT_EQ(wave->SetParam(GUID_PerfMasterTempo, 0xFFFFFFFF, 0, 0, nullptr), DMUS_E_SET_UNSUPPORTED);
    EXPECT_EQ(wave->SetParam(GUID_Download, 0xFFFFFFFF, 0, 0, performance_), S_OK);
    PlaySecondary(wave);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(wave), 1);
}

TEST_F(SegmentTest, DownloadWantsAnOpenPerformanceOrPath) {
    IDirectMusicSegment8* segment = TwoSeconds();
    ASSERT_NE(segment, nullptr);
    // Null gives E_POINTER, and the loader, which is neither a performance nor an audio path,
    // gives E_INVALIDARG; the default audio path is accepted.
    EXPECT_EQ(segment->Download(nullptr), E_POINTER);
    EXPECT_EQ(segment->Download(loader_), E_INVALIDARG);
    IDirectMusicAudioPath* path = nullptr;
    ASSERT_EQ(performance_->GetDefaultAudioPath(&path), S_OK);
    Keep(path);
    EXPECT_EQ(segment->Download(path), S_OK);
}
