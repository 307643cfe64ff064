/*
 * Checks MOTION_TABLE's reading of a 'name:count;' header followed by 'start,end,loop,hit;'
 * entries, from memory or from a file with either line end. It also checks playback: Set picks a
 * motion, Advance steps its frame, and AtEnd and IsHitActive report on it. Each ReadPath names a
 * source and a line end. Read either writes motion.txt into the fixture folder and calls Load, or
 * calls Parse on the text. ExpectEntries compares the count first and then every field. The
 * damaged-input cases therefore pass only if a failed read leaves the earlier table untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/motion_table.h"
#include "tests/game/table_test_support.h"

namespace {

using table_test::kReadPaths;
using table_test::LineEnd;
using table_test::ReadPath;
using table_test::Source;
using table_test::WithLineEnds;

// Expected values for one parsed entry. Loop is a bool because any nonzero loop value reads as
// looping.
struct Entry {
    int start;
    int end;
    bool loop;
    int hit;
};

class MotionTableTest : public table_test::TableTest {
protected:
    // Both routes read under the name motion.txt, so messages logged from either route name the
    // same file.
    bool Read(const std::string& text, const ReadPath& path) {
        if (path.source == Source::Memory) return table_.Parse(text.c_str(), "motion.txt");
        test_support::WriteFile(dir_.path() / "motion.txt", text);
        return table_.Load("motion.txt");
    }
    bool ReadLf(const std::string& text) { return Read(text, kReadPaths[0]); }

    // The count is asserted first, so entries are never indexed when the sizes differ.
    void ExpectEntries(const std::vector<Entry>& entries) {
        ASSERT_EQ(table_.m_nCount, static_cast<int>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(table_.m_entries[i].m_nStart, entries[i].start);
            EXPECT_EQ(table_.m_entries[i].m_nEnd, entries[i].end);
            EXPECT_EQ(table_.m_entries[i].m_bLoop, entries[i].loop);
            EXPECT_EQ(table_.m_entries[i].m_nHit, entries[i].hit);
        }
    }

    MOTION_TABLE table_{};
};

// Four entries, the first two looping and only the third with a hit. Several tests expect exactly
// these after a failed read.
const char kMotions[] =
    "motions:4;\n"
    "0,30,1,0; standing\n"
    "30,50,1,0; running\n"
    "50,70,0,1; attacking\n"
    "70,80,0,0; being hit\n";

// Writes a header claiming count entries followed by written entries. Entry i runs from i*10 to
// i*10+5, does not loop, and has hit i%2. For example, Motions(3,2) gives '0,5,0,0' and
// '10,15,0,1' under a count of 3. The first entry follows the header's ';' on the same line.
std::string Motions(int count, int written) {
    std::string text = "motions:" + std::to_string(count) + ";";
    for (int i = 0; i < written; ++i)
        text += std::to_string(i * 10) + "," + std::to_string(i * 10 + 5) + ",0," + std::to_string(i % 2) + "; m\n";
    return text;
}

}  // namespace

// Each path starts from a fresh table, so entries from an earlier path cannot satisfy the check.
TEST_F(MotionTableTest, ReadsEveryEntryWhicheverWayTheTextComes) {
    for (const ReadPath& path : kReadPaths) {
        SCOPED_TRACE(path.what);
        table_ = MOTION_TABLE{};
        ASSERT_TRUE(Read(WithLineEnds(kMotions, path.lineEnd), path));
        ExpectEntries({{0, 30, true, 0}, {30, 50, true, 0}, {50, 70, false, 1}, {70, 80, false, 0}});
    }
}

// An entry may follow the count on its line, and spaces around values are accepted. When nothing
// but the line end follows an entry's ';', the next line is skipped, which is why 9,9,9,9 never
// appears. In memory a CR counts as free text of its own, so CR LF text read there loses no line.
TEST_F(MotionTableTest, TheFreeTextAfterAnEntryMustHoldACharacterOrTheNextLineIsSkipped) {
    const struct {
        const char* what;
        std::string text;
        LineEnd lineEnd;
        Source source;
        std::vector<Entry> entries;
    } cases[] = {
        {"first entry on the count's line", "n:2;1,2,0,0; a\n3,4,1,1; b\n", LineEnd::Lf, Source::Memory,
         {{1, 2, false, 0}, {3, 4, true, 1}}},
        {"bare ';' in memory skips every second line", "n:2;\n1,2,0,0;\n9,9,9,9;\n3,4,1,1;\n", LineEnd::Lf,
         Source::Memory, {{1, 2, false, 0}, {3, 4, true, 1}}},
        {"bare ';' in a CR LF file skips the same lines", "n:2;\n1,2,0,0;\n9,9,9,9;\n3,4,1,1;\n", LineEnd::CrLf,
         Source::File, {{1, 2, false, 0}, {3, 4, true, 1}}},
        {"a CR kept in memory is free text of its own", "n:2;\n1,2,0,0;\n3,4,1,1;\n", LineEnd::CrLf,
         Source::Memory, {{1, 2, false, 0}, {3, 4, true, 1}}},
        {"loop values other than 0 loop", "n:1; 5 , 6 , 7 , 1 ;", LineEnd::Lf, Source::Memory, {{5, 6, true, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table_ = MOTION_TABLE{};
        ASSERT_TRUE(Read(WithLineEnds(c.text, c.lineEnd), {c.what, c.lineEnd, c.source}));
        ExpectEntries(c.entries);
    }
}

// A count of 70 is cut to MOTION_TABLE_SIZE, 64, with entry 63 running 630 to 635. A count too
// large for an int is still logged as written, but with no entries after it the read fails.
TEST_F(MotionTableTest, KeepsTheFirst64MotionsOfALongerTable) {
    ASSERT_TRUE(ReadLf(Motions(70, 70)));
    EXPECT_EQ(table_.m_nCount, MOTION_TABLE_SIZE);
    EXPECT_EQ(table_.m_entries[63].m_nStart, 630);
    EXPECT_EQ(table_.m_entries[63].m_nEnd, 635);
    EXPECT_TRUE(Logged("MOTION_TABLE::Load -> motion.txt: 70 motions, the first 64 kept"));
    ASSERT_FALSE(ReadLf("motions:99999999999;"));
    EXPECT_TRUE(Logged("MOTION_TABLE::Load -> motion.txt: 99999999999 motions, the first 64 kept"));
}

// Each damaged text is read over the four-entry table, must fail, and must leave that table whole.
// The cut inside the last entry keeps only its start and end values, since rfind finds the ',0,'
// after them.
TEST_F(MotionTableTest, ADamagedTableFailsAndLeavesTheOldOneAsItWas) {
    const std::string full = Motions(3, 3);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"fewer entries than the count", Motions(3, 2)},
        {"cut inside the last entry", full.substr(0, full.rfind(",0,"))},
        {"last entry without its ';'", full.substr(0, full.rfind(';'))},
        {"no ':'", "motions 3;"},
        {"no ';' after the count", "motions:3"},
        {"a negative count", "motions:-2;"},
        {"empty", ""},
    };
    ASSERT_TRUE(ReadLf(kMotions));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ReadLf(c.text));
        ExpectEntries({{0, 30, true, 0}, {30, 50, true, 0}, {50, 70, false, 1}, {70, 80, false, 0}});
    }
    EXPECT_TRUE(Logged("MOTION_TABLE::Load -> motion.txt: the text ends in motion 2 of 3"));
    EXPECT_TRUE(Logged("MOTION_TABLE::Load -> motion.txt: no motion count"));
}

// A value that is not a number reads as 0, as it always has, and is said once, naming the
// motion and the value.
TEST_F(MotionTableTest, AValueThatIsNotANumberReadsAsZeroAndIsSaidOnce) {
    // The same text is read twice, yet the message must appear only once: a second search starting
    // past the first hit must find nothing. The control byte inside the value is logged in escaped
    // form, and the end value reads as 0.
    for (int twice = 0; twice < 2; ++twice) {
        ASSERT_TRUE(ReadLf("motions:2;\n0,30,1,0; a\n30,\x1B[2J50,1,0; b\n"));
        ExpectEntries({{0, 30, true, 0}, {30, 0, true, 0}});
    }
    const std::string said = "MOTION_TABLE::Load -> motion.txt: motion 1, end: '\\x1B[2J50' is not a number (read as 0)\n";
    const std::string log = Log();
    ASSERT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << log;
}

// Neither a missing name nor a 300-character name opens. Each is logged in full, and the four
// entries stay.
TEST_F(MotionTableTest, AFileThatDoesNotOpenIsLoggedAndChangesNothing) {
    ASSERT_TRUE(ReadLf(kMotions));
    EXPECT_FALSE(table_.Load("missing_motion.txt"));
    EXPECT_TRUE(Logged("OpenError -> missing_motion.txt"));
    const std::string longName(300, 'n');
    EXPECT_FALSE(table_.Load(longName.c_str()));
    EXPECT_TRUE(Logged("OpenError -> " + longName));
    EXPECT_EQ(table_.m_nCount, 4);
}

// Motion 1 runs from 10 to 20 with a hit. Set puts the frame on 10 with the hit on, and nine
// Advances reach 19 with the hit still on. The tenth lands on 20, drops the hit and marks the
// motion finished. A further Advance returns false and stays on 20. Set again restarts at 10 with
// the hit on.
TEST_F(MotionTableTest, ANonLoopingMotionStopsOnItsEndFrameAndDropsItsHit) {
    ASSERT_TRUE(ReadLf("n:2;0,5,1,0; stand\n10,20,0,1; attack\n"));
    ASSERT_TRUE(table_.Set(1));
    EXPECT_EQ(table_.GetFrame(), 10);
    EXPECT_EQ(table_.IsHitActive(), 1);
    ASSERT_TRUE(table_.Advance());
    EXPECT_EQ(table_.GetFrame(), 11);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(table_.Advance());
    EXPECT_EQ(table_.GetFrame(), 19);
    EXPECT_FALSE(table_.AtEnd());
    EXPECT_EQ(table_.IsHitActive(), 1);
    ASSERT_TRUE(table_.Advance());  // the tenth since Set
    EXPECT_EQ(table_.GetFrame(), 20);
    EXPECT_EQ(table_.IsHitActive(), 0);
    EXPECT_TRUE(table_.m_bFinished);
    EXPECT_TRUE(table_.AtEnd());
    EXPECT_FALSE(table_.Advance());
    EXPECT_EQ(table_.GetFrame(), 20);
    EXPECT_TRUE(table_.Set(1));  // starts over
    EXPECT_EQ(table_.GetFrame(), 10);
    EXPECT_EQ(table_.IsHitActive(), 1);
    EXPECT_FALSE(table_.m_bFinished);
}

// For 4 to 8 looping, Advance shows 5, 6, 7 and then 4, never 8. The hit is off after the first
// wrap, and the motion never finishes.
TEST_F(MotionTableTest, ALoopingMotionShowsStartPlusOneToEndMinusOneThenStart) {
    ASSERT_TRUE(ReadLf("n:1;4,8,1,1;\n"));
    ASSERT_TRUE(table_.Set(0));
    std::vector<int> frames;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(table_.Advance());
        frames.push_back(table_.GetFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{5, 6, 7, 4, 5, 6, 7, 4}));
    EXPECT_EQ(table_.IsHitActive(), 0);  // dropped at the first end
    EXPECT_FALSE(table_.m_bFinished);
}

// After Set(2) and one Advance, at frame 51, every index outside 0 to 3 is refused. Motion, frame
// and hit stay as they were.
TEST_F(MotionTableTest, SetRefusesAMotionTheTableDoesNotHave) {
    ASSERT_TRUE(ReadLf(kMotions));
    ASSERT_TRUE(table_.Set(2));
    table_.Advance();
    for (int bad : {4, 64, -1, -100}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(table_.Set(bad));
        EXPECT_EQ(table_.GetMotion(), 2);
        EXPECT_EQ(table_.GetFrame(), 51);
        EXPECT_EQ(table_.IsHitActive(), 1);
    }
}

// With no entries Set fails, but Advance still counts the frame up from 0 and never reaches an
// end.
TEST_F(MotionTableTest, AnEmptyTableSetsNothingAndTheFrameCountsOn) {
    MOTION_TABLE empty{};
    EXPECT_FALSE(empty.Set(0));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(empty.Advance());
    EXPECT_EQ(empty.GetFrame(), 3);
    EXPECT_FALSE(empty.AtEnd());
    EXPECT_EQ(empty.GetCount(), 0);
}

// SetFrame(99) returns true, but the frame stays on 30, the start of motion 1. Release returns
// true and keeps all four entries.
TEST_F(MotionTableTest, TheUnusedOperationsChangeNothing) {
    ASSERT_TRUE(ReadLf(kMotions));
    ASSERT_TRUE(table_.Set(1));
    EXPECT_TRUE(table_.SetFrame(99));
    EXPECT_EQ(table_.GetFrame(), 30);
    EXPECT_EQ(table_.GetCount(), 4);
    EXPECT_TRUE(table_.Release());
    EXPECT_EQ(table_.GetCount(), 4);
}
