/*
 * Tests reading a stage record, which holds the script name, player type, enemy limit and spawn
 * interval. It is read both from memory with ParseStageInit and from a file with LoadStageInit,
 * each with LF and CR LF line ends. Read picks the route from a ReadPath, and both routes use the
 * name init00.txt, so the messages match. Prefill and ExpectPrefilled show that a failed read
 * leaves the earlier record untouched. Further cases cover an overlong script name, missing files,
 * and player types checked against a character table, with the log read back to compare whole
 * lines.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "game/chara_table.h"
#include "game/stage_init.h"
#include "tests/game/table_test_support.h"

namespace {

using table_test::kReadPaths;
using table_test::ReadPath;
using table_test::Source;
using table_test::WithLineEnds;

class StageInitTest : public table_test::TableTest {
protected:
    // On the file route the text is first written to init00.txt in the scratch folder. characters
    // may be null, and then no type check is made.
    bool Read(const std::string& text, const ReadPath& path, const CHARA_TABLE* characters = nullptr) {
        if (path.source == Source::Memory) return ParseStageInit(&init_, text.c_str(), "init00.txt", characters);
        test_support::WriteFile(dir_.path() / "init00.txt", text);
        return LoadStageInit(&init_, "init00.txt", characters);
    }
    bool ReadLf(const std::string& text) { return Read(text, kReadPaths[0]); }

    // These values differ from any the test texts set, so an untouched record can be told apart
    // from a freshly read one.
    void Prefill() {
        std::strcpy(init_.m_szScript, "old.txt");
        init_.m_nPlayerType = 9;
        init_.m_nEnemyLimit = 8;
        init_.m_nSpawnInterval = 7;
    }
    void ExpectPrefilled() {
        EXPECT_STREQ(init_.m_szScript, "old.txt");
        EXPECT_EQ(init_.m_nPlayerType, 9);
        EXPECT_EQ(init_.m_nEnemyLimit, 8);
        EXPECT_EQ(init_.m_nSpawnInterval, 7);
    }

    STAGE_INIT init_{};
};

const char kStage[] =
    "; stage 00\n"
    "script:stage00.txt,\n"
    "player type:0,\n"
    "enemy limit:12,\n"
    "spawn interval:90,\n";

}  // namespace

TEST_F(StageInitTest, ReadsTheFourValuesWhicheverWayTheTextComes) {
    for (const ReadPath& path : kReadPaths) {
        SCOPED_TRACE(path.what);
        init_ = STAGE_INIT{};
        ASSERT_TRUE(Read(WithLineEnds(kStage, path.lineEnd), path));
        EXPECT_STREQ(init_.m_szScript, "stage00.txt");
        EXPECT_EQ(init_.m_nPlayerType, 0);
        EXPECT_EQ(init_.m_nEnemyLimit, 12);
        EXPECT_EQ(init_.m_nSpawnInterval, 90);
    }
}

TEST_F(StageInitTest, ARecordReadOverAnEarlierOneReplacesAllFourValues) {
    Prefill();
    // The labels differ from kStage's, yet each value is still read in order.
    ASSERT_TRUE(ReadLf("s:b.txt,p:1,e:2,i:3,"));
    EXPECT_STREQ(init_.m_szScript, "b.txt");
    EXPECT_EQ(init_.m_nPlayerType, 1);
    EXPECT_EQ(init_.m_nEnemyLimit, 2);
    EXPECT_EQ(init_.m_nSpawnInterval, 3);
}

TEST_F(StageInitTest, ATruncatedOrMissingRecordFailsAndLeavesTheOldOneAsItWas) {
    const std::string full = kStage;
    // The three cuts are: the last value without its closing comma and line end, the text ending
    // before the enemy limit, and an empty text.
    const std::string cuts[] = {full.substr(0, full.size() - 2), full.substr(0, full.find("enemy")), ""};
    for (const std::string& text : cuts) {
        SCOPED_TRACE(text);
        Prefill();
        EXPECT_FALSE(ReadLf(text));
        ExpectPrefilled();
    }
    EXPECT_TRUE(Logged("LoadStageInit -> init00.txt: the text ends before the four values"));

    // With the file gone, the read fails and the record stays as it was. A backslash path that
    // cannot be opened is reported on stderr with the system's reason.
    std::filesystem::remove(dir_.path() / "init00.txt");
    Prefill();
    EXPECT_FALSE(LoadStageInit(&init_, "init00.txt"));
    ExpectPrefilled();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadStageInit(&init_, "gone\\init00.txt"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "gone\\init00.txt: table not read: cannot be opened (No such file or directory)\n");
}

TEST_F(StageInitTest, AScriptNameLongerThanItsFieldIsCut) {
    const std::string longName(400, 's');
    // Only STAGE_SCRIPT_SIZE - 1 characters are kept, leaving room for the terminator. The rest of
    // the name up to its comma is skipped, so the later values are still read.
    ASSERT_TRUE(ReadLf("script:" + longName + ",p:2,e:3,i:4,"));
    EXPECT_EQ(std::string(init_.m_szScript), longName.substr(0, STAGE_SCRIPT_SIZE - 1));
    EXPECT_EQ(init_.m_nSpawnInterval, 4);
}

// The player is made from his type's record: a type the character table has none for is read as
// it is and said once beside the record's line; with no table to read it against, nothing is said.
TEST_F(StageInitTest, APlayerTypeThatNamesNoCharacterIsReadAsItIsAndSaidOnce) {
    // count sets how many records the table claims to hold. type is the text given, read is the
    // value expected, and said is the expected message.
    const struct {
        const char* what;
        int count;  // the character table's
        const char* type;
        int read;
        std::string said;  // beside the record's line; empty for none
    } cases[] = {
        {"the hero", 3, "0", 0, ""},
        {"the last type", 3, "2", 2, ""},
        {"one past the last", 3, "3", 3, "player type: 3 names no character (the character table holds types 0 to 2)"},
        {"below the first", 3, "-1", -1, "player type: -1 names no character (the character table holds types 0 to 2)"},
        {"beyond int, read as the nearest", 3, "4294967296", INT_MAX,
         "player type: 2147483647 names no character (the character table holds types 0 to 2)"},
        {"a table that holds none", 0, "0", 0, "player type: 0 names no character (the character table holds none)"},
        {"the last a count beyond the table's room keeps", 200, "127", 127, ""},
        {"past the records kept", 200, "128", 128,
         "player type: 128 names no character (the character table holds types 0 to 127)"},
    };
    auto characters = std::make_unique<CHARA_TABLE>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the count is set; the table's records stay default.
        characters->m_nCount = c.count;
        const std::string text = std::string("script:s.txt,\nplayer type:") + c.type + ",\ne:1,\ni:1,\n";
        // A snapshot taken before the reads, so added holds only this case's lines. Each path
        // reads once with the table and once without, yet the expected text allows a single line
        // in total.
        const std::string before = Log();
        for (const ReadPath& path : kReadPaths) {
            SCOPED_TRACE(path.what);
            init_ = STAGE_INIT{};
            ASSERT_TRUE(Read(WithLineEnds(text, path.lineEnd), path, characters.get()));
            EXPECT_EQ(init_.m_nPlayerType, c.read);
            ASSERT_TRUE(Read(WithLineEnds(text, path.lineEnd), path));
        }
        // "4294967296" does not fit an int. It is read as INT_MAX, and its range message comes
        // first and is cut off here. rfind at 0 tests whether added starts with that message.
        std::string added = Log().substr(before.size());
        // The type beyond int is also said for its size, as every value is.
        const std::string range = "LoadStageInit -> init00.txt: player type: '4294967296' is out of range";
        if (added.rfind(range, 0) == 0) added.erase(0, added.find('\n') + 1);
        if (c.said.empty()) {
            EXPECT_EQ(added, "");
        } else {
            EXPECT_EQ(added, "LoadStageInit -> init00.txt: " + c.said + "\n");
        }
    }
}
