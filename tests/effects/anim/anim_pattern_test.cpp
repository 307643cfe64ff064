/*
 * Tests PATTERN, a set of sequences loaded from text, where each entry is a value and a wait.
 * SetSequence and Play choose a sequence and a start entry, and each Step returns the current
 * value while advancing by the waits. An entry value of -1 acts as a marker that holds the
 * previous entry, and -2 rewinds to the start. Out-of-range sequences or entries step as 0. A
 * refused load leaves the last good pattern in place.
 */
#include "effects/anim_pattern.h"

#include <climits>
#include <string>
#include <vector>

#include "tests/graphics/graphics_fixture.h"

namespace anim_test {
namespace {

using graphics_test::GraphicsTest;

class PatternTest : public GraphicsTest {
protected:
    // A pattern file in the scratch folder, loaded.
    bool LoadText(PATTERN* pattern, const std::string& text) {
        // Writes the text into the fixture's scratch folder, and Load is then given only the bare
        // file name.
        test_support::WriteFile(dir_->path() / "pattern.txt", text);
        return pattern->Load("pattern.txt");
    }
    static std::vector<int> Steps(PATTERN* pattern, int n) {
        std::vector<int> values;
        for (int i = 0; i < n; ++i) values.push_back(pattern->Step());
        return values;
    }
};

TEST_F(PatternTest, ASequenceHoldsOnItsEndMarkerOrRewinds) {
    PATTERN pattern;
    // "hold, 3 entries" is a free-text label before its count; the CR LF ends are read the same as
    // spaces.
    ASSERT_TRUE(LoadText(&pattern, "sequences:2,\r\n"
                                   "hold, 3 entries:3, {5,2} {6,0} {-1,0}\r\n"
                                   "rewind:3, {5,2} {6,0} {-2,0}\r\n"));
    EXPECT_EQ(pattern.m_nSequences, 2);
    ASSERT_TRUE(pattern.SetSequence(0));
    ASSERT_TRUE(pattern.Play(0));
    EXPECT_FALSE(pattern.IsStopped());
    // Entry {5,2} shows 5 twice and {6,0} shows 6 once; the -1 marker then holds 6 and stops on
    // position 1.
    EXPECT_EQ(Steps(&pattern, 6), (std::vector<int>{5, 5, 6, 6, 6, 6}));
    EXPECT_TRUE(pattern.IsStopped());
    EXPECT_EQ(pattern.GetPosition(), 1);
    EXPECT_EQ(pattern.GetValue(), 6);

    pattern.SetSequence(1);
    pattern.Play(0);
    EXPECT_EQ(pattern.GetSequence(), 1);
    // The -2 marker goes back to entry 0, so 5 appears again before 6.
    EXPECT_EQ(Steps(&pattern, 7), (std::vector<int>{5, 5, 6, 5, 5, 5, 6}));
    EXPECT_TRUE(pattern.IsStopped());
}

TEST_F(PatternTest, StepsOutsideTheLoadedSequencesAndEntriesGiveZero) {
    PATTERN pattern;
    // The trailing sequence has zero entries, which the load accepts.
    ASSERT_TRUE(LoadText(&pattern, "n:2, a:2, {7,0} {8,0}, empty:0,"));
    pattern.SetSequence(-1);
    // Sequence -1 is below range and sequence 2 is past the last index, 1; both step as 0.
    EXPECT_EQ(Steps(&pattern, 3), (std::vector<int>{0, 0, 0}));
    pattern.SetSequence(2);
    EXPECT_EQ(pattern.Step(), 0);
    EXPECT_EQ(pattern.GetValue(), 0);
    pattern.SetSequence(1);  // no entries
    pattern.Play(0);
    EXPECT_EQ(pattern.Step(), 0);
    pattern.SetSequence(0);
    // Entry 5 is past the two entries of sequence 0.
    pattern.Play(5);  // past the entries
    EXPECT_EQ(pattern.Step(), 0);
    // A sequence without an end marker stops on its last entry instead of running off it.
    pattern.Play(0);
    EXPECT_EQ(Steps(&pattern, 4), (std::vector<int>{8, 8, 8, 8}));
    EXPECT_TRUE(pattern.IsStopped());
    EXPECT_TRUE(pattern.Init());
}

TEST_F(PatternTest, AWaitReadAsTheLargestIntHoldsItsEntryAndNeverOverflowsTheTick) {
    PATTERN pattern;
    ASSERT_TRUE(LoadText(&pattern, "n:1, a:2, {7,99999999999} {8,0},"));
    // The wait written as 99999999999 is clamped to INT_MAX.
    ASSERT_EQ(pattern.m_pSequences[0].m_pEntries[0].m_nWait, INT_MAX);
    pattern.SetSequence(0);
    pattern.Play(0);
    // Starting the tick one below the top shows it saturates at INT_MAX while entry 7 stays
    // current.
    pattern.m_nTick = INT_MAX - 1;
    EXPECT_EQ(Steps(&pattern, 3), (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(pattern.m_nTick, INT_MAX);
    // A sequence out of range still counts its steps, and stops at the top as well.
    pattern.SetSequence(-1);
    EXPECT_EQ(Steps(&pattern, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(pattern.m_nTick, INT_MAX);
}

TEST_F(PatternTest, DamagedFilesAreRefusedAndKeepWhatWasLoaded) {
    PATTERN pattern;
    // A good one-sequence load is made first, so each failed load below can be checked for leaving
    // it intact.
    ASSERT_TRUE(LoadText(&pattern, "n:1, a:1, {9,0}"));
    struct Case {
        const char* what;
        const char* text;
        const char* line;
    } cases[] = {
        {"no fields at all", "a pattern file", "no sequence count"},
        {"a count without its comma", "n:1", "no sequence count"},
        {"too many sequences", "n:5000,", "no sequence count"},
        {"a negative entry count", "n:1, a:-3,", "no entry count for sequence 0"},
        {"the entries end early", "n:1, a:2, {1,0}", "the file ends in entry 1 of sequence 0"},
        {"an entry without its brace", "n:1, a:1, {1,0", "the file ends in entry 0 of sequence 0"},
        {"fewer sequences than the count", "n:2, a:1, {1,0}", "no entry count for sequence 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(LoadText(&pattern, c.text));
        EXPECT_EQ(pattern.m_nSequences, 1);
    }
    // A missing file returns false without a logged line naming it, and the earlier pattern still
    // plays its value 9.
    EXPECT_FALSE(pattern.Load("missing.txt"));
    pattern.Play(0);
    EXPECT_EQ(pattern.Step(), 9);
    std::string log = Log();
    for (const Case& c : cases)
        EXPECT_NE(log.find(std::string("PATTERN::Load -> pattern.txt (") + c.line), std::string::npos) << c.what;
    EXPECT_EQ(log.find("missing.txt"), std::string::npos);
}

}  // namespace
}  // namespace anim_test
