/*
 * Tests COMBO_TABLE in two ways: reading combo lists from text or a file in each way kReadPaths
 * lists, and stepping through those lists against a MOTION_TABLE of five motions. The reading
 * tests check the caps on list count and length, values that are out of range or not numbers, and
 * that a damaged text fails with the old lists kept. The stepping tests check that Step advances
 * m_nPos and sets the next motion only while the combo's own motion plays, and that it refuses at
 * the list's end. They also check that Reset goes back to position 0 once another motion has taken
 * over.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/combo_table.h"
#include "game/motion_table.h"
#include "tests/game/table_test_support.h"

namespace {

using table_test::kReadPaths;
using table_test::ReadPath;
using table_test::Source;
using table_test::WithLineEnds;

// Five motions, each long enough never to end during a test.
const char kFiveMotions[] = "n:5;0,100,1,0; 0\n0,100,1,0; 1\n0,100,0,1; 2\n0,100,0,1; 3\n0,100,0,1; 4\n";

class ComboTableTest : public table_test::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        // Every combo test steps against these five motions, starting in motion 0.
        ASSERT_TRUE(motion_.Parse(kFiveMotions, "motion.txt"));
        ASSERT_TRUE(motion_.Set(0));
    }
    bool Read(const std::string& text, const ReadPath& path) {
        // File paths write combo.txt in the fixture's directory, so Load and Parse read the same
        // text.
        if (path.source == Source::Memory) return combo_.Parse(text.c_str(), "combo.txt");
        test_support::WriteFile(dir_.path() / "combo.txt", text);
        return combo_.Load("combo.txt");
    }
    bool ReadLf(const std::string& text) { return Read(text, kReadPaths[0]); }

    // Only the first m_nLength entries, so room past the length is never compared.
    std::vector<int> List(int i) const {
        const COMBO_LIST& list = combo_.m_lists[i];
        return std::vector<int>(list.m_nMotions, list.m_nMotions + list.m_nLength);
    }

    MOTION_TABLE motion_{};
    COMBO_TABLE combo_{};
};

// List 1 puts each entry on its own indented line and still reads as 12, 1, 3, -1.
const char kCombos[] =
    "; the player's combos\n"
    "lists:2,\n"
    "list 0:5,0,2,3,4,-1,\n"
    "list 1:4,\n"
    "  12,\n"
    "  1,\n"
    "  3,\n"
    "  -1,\n";

// ListText(3) gives "len:3,0,1,2,", so entry i of every list is i.
std::string ListText(int length) {
    std::string text = "len:" + std::to_string(length) + ",";
    for (int i = 0; i < length; ++i) text += std::to_string(i) + ",";
    return text + "\n";
}

}  // namespace

TEST_F(ComboTableTest, ReadsEveryListWhicheverWayTheTextComes) {
    for (const ReadPath& path : kReadPaths) {
        SCOPED_TRACE(path.what);
        combo_ = COMBO_TABLE{};
        ASSERT_TRUE(Read(WithLineEnds(kCombos, path.lineEnd), path));
        ASSERT_EQ(combo_.m_nCount, 2);
        EXPECT_EQ(List(0), (std::vector<int>{0, 2, 3, 4, -1}));
        EXPECT_EQ(List(1), (std::vector<int>{12, 1, 3, -1}));
        EXPECT_EQ(combo_.m_nPos, 0);
    }
}

TEST_F(ComboTableTest, CountsAndLengthsAboveTheirRoomKeepTheFirstListsAndEntries) {
    // 130 lists: the first is 70 long, then one of length 3 and 128 of length 1.
    std::string text = "lists:130,\n" + ListText(70) + ListText(3);
    for (int i = 2; i < 130; ++i) text += ListText(1);
    ASSERT_TRUE(ReadLf(text));
    EXPECT_EQ(combo_.m_nCount, COMBO_LIST_COUNT);
    ASSERT_EQ(combo_.m_lists[0].m_nLength, COMBO_LIST_LENGTH);
    // Entry 64, the last kept, is 64. List 1 reading 0, 1, 2 shows that the five entries cut from
    // list 0 were passed over rather than read into list 1.
    EXPECT_EQ(combo_.m_lists[0].m_nMotions[64], 64);
    EXPECT_EQ(List(1), (std::vector<int>{0, 1, 2}));  // still in step after the long list
    EXPECT_EQ(List(127), (std::vector<int>{0}));
    EXPECT_TRUE(Logged("COMBO_TABLE::Load -> combo.txt: 130 lists, the first 128 kept"));
    EXPECT_TRUE(Logged("COMBO_TABLE::Load -> combo.txt: list 0 has 70 motions, the first 65 kept"));
    // A huge length is logged as cut and then fails, since only one motion follows it.
    ASSERT_FALSE(ReadLf("lists:1,\nlen:99999999999,1,"));
    EXPECT_TRUE(Logged("COMBO_TABLE::Load -> combo.txt: list 0 has 99999999999 motions, the first 65 kept"));
    // 4294967296 does not fit an int, so it is read as INT_MAX and the entry is named in the log.
    ASSERT_TRUE(ReadLf("lists:1,\nlen:2,\n4294967296,\n-1,\n"));
    EXPECT_EQ(List(0), (std::vector<int>{INT_MAX, -1}));
    EXPECT_TRUE(
        Logged("COMBO_TABLE::Load -> combo.txt: list 0, entry 0: '4294967296' is out of range (read as 2147483647)"));
}

TEST_F(ComboTableTest, ADamagedTableFailsAndLeavesTheOldOneAsItWas) {
    const std::string full = kCombos;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"fewer lists than the count", "lists:3,\n" + ListText(2) + ListText(2)},
        {"fewer motions than the length", "lists:1,\nlen:4,1,2,3,"},
        {"last motion without its ','", full.substr(0, full.size() - 2)},
        {"no list count", "; nothing\n"},
        {"a negative count", "lists:-1,"},
        {"a negative length", "lists:1,len:-3,"},
        {"empty", ""},
    };
    // A good table is read first, so each failing read has lists it must leave alone.
    ASSERT_TRUE(ReadLf(kCombos));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ReadLf(c.text));
        EXPECT_EQ(combo_.m_nCount, 2);
        EXPECT_EQ(List(0), (std::vector<int>{0, 2, 3, 4, -1}));
        EXPECT_EQ(List(1), (std::vector<int>{12, 1, 3, -1}));
    }
    // Three lists counted but two given runs out in list 2 of 3, counted from 0.
    EXPECT_TRUE(Logged("COMBO_TABLE::Load -> combo.txt: the text ends in list 2 of 3"));
    EXPECT_TRUE(Logged("COMBO_TABLE::Load -> combo.txt: no list count"));
}

// A damaged end mark reads as 0, as it always has, so the combo no longer ends there; it is said
// once a log, naming the file, the list and the entry, however often the table is read.
TEST_F(ComboTableTest, AMotionThatIsNotANumberReadsAsZeroAndIsSaidOnce) {
    const std::string text = "lists:2,\nlist 0:2,\n0,\n-1,\nlist 1:5,\n0,\n2,\n4,\n5,\n\x97-1,\n";
    for (const ReadPath& path : kReadPaths) {
        SCOPED_TRACE(path.what);
        // The text is read once per path, so the message would repeat if every read logged it.
        ASSERT_TRUE(Read(WithLineEnds(text, path.lineEnd), path));
        EXPECT_EQ(List(0), (std::vector<int>{0, -1}));
        EXPECT_EQ(List(1), (std::vector<int>{0, 2, 4, 5, 0}));
    }
    const std::string said = "COMBO_TABLE::Load -> combo.txt: list 1, entry 4: '\\x97-1' is not a number (read as 0)\n";
    const std::string log = Log();
    const std::size_t first = log.find(said);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(said, first + 1), std::string::npos) << log;
    // Every message carries its detail; no line names the file alone.
    EXPECT_EQ(log.find("COMBO_TABLE::Load -> combo.txt\n"), std::string::npos) << "no bare line: " << log;
}

TEST_F(ComboTableTest, AFileThatDoesNotOpenChangesNothingAndLogsNothingButIsNamedOnStderr) {
    ASSERT_TRUE(ReadLf(kCombos));
    const std::string before = Log();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(combo_.Load("chara\\missing_combo.txt"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "chara\\missing_combo.txt: table not read: cannot be opened (No such file or directory)\n");
    EXPECT_EQ(combo_.m_nCount, 2);
    EXPECT_EQ(Log(), before);
}

TEST_F(ComboTableTest, EachPressPlaysTheNextMotionUntilTheLastStep) {
    // All on one line: position 0 stands at motion 0, and each Step moves to the next entry.
    ASSERT_TRUE(ReadLf("lists:1,list:5,0,2,3,4,-1,"));
    const struct {
        int pos;
        int motion;
    } steps[] = {{1, 2}, {2, 3}, {3, 4}};
    for (const auto& s : steps) {
        EXPECT_TRUE(combo_.Step(motion_));
        EXPECT_EQ(combo_.m_nPos, s.pos);
        EXPECT_EQ(motion_.GetMotion(), s.motion);
        EXPECT_FALSE(combo_.Reset(motion_));  // the motion the combo stands at still plays
    }
    // At position 3 the next entry is -1, so Step refuses and motion 4 keeps playing.
    EXPECT_FALSE(combo_.Step(motion_));
    EXPECT_EQ(combo_.m_nPos, 3);
    EXPECT_EQ(motion_.GetMotion(), 4);

    ASSERT_TRUE(motion_.Set(1));  // the state runs once the attack is over
    // With motion 1 playing instead of the combo's motion 4, Reset takes the combo back to
    // position 0.
    EXPECT_TRUE(combo_.Reset(motion_));
    EXPECT_EQ(combo_.m_nPos, 0);
    EXPECT_TRUE(combo_.Step(motion_));  // a fresh combo
    EXPECT_EQ(motion_.GetMotion(), 2);
}

TEST_F(ComboTableTest, APressWhileAnotherMotionPlaysDoesNothingUntilTheReset) {
    ASSERT_TRUE(ReadLf("lists:1,list:5,0,2,3,4,-1,"));
    ASSERT_TRUE(combo_.Step(motion_));
    // Motion 3 is not the combo's motion 2.
    ASSERT_TRUE(motion_.Set(3));
    // Step still returns true, but it neither advances nor sets a motion while another motion
    // plays.
    EXPECT_TRUE(combo_.Step(motion_));
    EXPECT_EQ(combo_.m_nPos, 1);
    EXPECT_EQ(motion_.GetMotion(), 3);
    EXPECT_TRUE(combo_.Reset(motion_));
    EXPECT_EQ(combo_.m_nPos, 0);
    EXPECT_TRUE(combo_.Reset(motion_));  // not in a combo
}

TEST_F(ComboTableTest, AListWithoutItsEndMarkStopsAtItsLength) {
    // Three entries and no -1: two steps reach motion 3 at position 2, and a third step finds no
    // entry past the length.
    ASSERT_TRUE(ReadLf("lists:1,list:3,0,2,3,"));
    EXPECT_TRUE(combo_.Step(motion_));
    EXPECT_TRUE(combo_.Step(motion_));
    EXPECT_EQ(motion_.GetMotion(), 3);
    EXPECT_FALSE(combo_.Step(motion_));
    EXPECT_EQ(combo_.m_nPos, 2);
    EXPECT_EQ(motion_.GetMotion(), 3);
}

TEST_F(ComboTableTest, ANegativeOrMissingMotionInAListIsRefusedAndTheComboLeft) {
    // -5 is negative, and 9 lies past the five motions.
    for (const char* text : {"lists:1,list:4,0,-5,2,-1,", "lists:1,list:4,0,9,2,-1,"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(ReadLf(text));
        combo_.m_nPos = 0;
        ASSERT_TRUE(motion_.Set(1));
        // Step moves to position 1 and reports success even though its entry cannot be set.
        EXPECT_TRUE(combo_.Step(motion_));
        EXPECT_EQ(combo_.m_nPos, 1);
        EXPECT_EQ(motion_.GetMotion(), 1);  // Set refused the entry
        EXPECT_TRUE(combo_.Reset(motion_));
        EXPECT_EQ(combo_.m_nPos, 0);
    }
}

TEST_F(ComboTableTest, AnEmptyTableNeverSteps) {
    // With no lists at all, Step fails, and Reset succeeds because no combo is running.
    EXPECT_FALSE(combo_.Step(motion_));
    EXPECT_EQ(combo_.m_nPos, 0);
    EXPECT_EQ(motion_.GetMotion(), 0);
    EXPECT_TRUE(combo_.Reset(motion_));
    // A list of length 0 reads and still never steps.
    ASSERT_TRUE(ReadLf("lists:1,list:0,"));
    EXPECT_FALSE(combo_.Step(motion_));
}
