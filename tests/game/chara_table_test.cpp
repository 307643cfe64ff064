/*
 * Tests loading the character type table, from a string through ParseCharaTable and from a file
 * through LoadCharaTable, each way with every line ending that kReadPaths lists. For the file way,
 * Read first writes the text to chara.txt in the fixture's directory, so both readers see the same
 * text. Prefill and ExpectPrefilled surround each failing read to show that the table keeps its
 * old record. Logged checks the messages a read leaves when records are cut short, when there are
 * more records than room, or when there is no count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/chara_table.h"
#include "tests/game/table_test_support.h"

namespace {

using table_test::kReadPaths;
using table_test::ReadPath;
using table_test::Source;
using table_test::WithLineEnds;

class CharaTableTest : public table_test::TableTest {
protected:
    bool Read(const std::string& text, const ReadPath& path) {
        // Memory paths parse the text as given; the file path writes it first, so its line endings
        // are the ones WithLineEnds made.
        if (path.source == Source::Memory) return ParseCharaTable(table_.get(), text.c_str(), "chara.txt");
        test_support::WriteFile(dir_.path() / "chara.txt", text);
        return LoadCharaTable(table_.get(), "chara.txt");
    }
    // The first of kReadPaths, used where the way the text comes does not matter.
    bool ReadLf(const std::string& text) { return Read(text, kReadPaths[0]); }

    // A table already holding one record, to see that a failed read leaves it alone.
    void Prefill() {
        // A record unlike any the tests read, so a failed read that wrote anything would show.
        table_->m_nCount = 1;
        std::strcpy(table_->m_records[0].m_szModel, "x\\old.x");
        table_->m_records[0].m_fScale = 7.0f;
    }
    void ExpectPrefilled() {
        EXPECT_EQ(table_->m_nCount, 1);
        EXPECT_STREQ(table_->m_records[0].m_szModel, "x\\old.x");
        EXPECT_EQ(table_->m_records[0].m_fScale, 7.0f);
    }

    std::unique_ptr<CHARA_TABLE> table_ = std::make_unique<CHARA_TABLE>();
};

// Record n gets boneA n + 3 and boneB n + 5, so record 127 has boneB 132.
std::string Record(int number, const std::string& model, int scale) {
    return "#number:" + std::to_string(number) + ",\nmodel:" + model + ",\nmotion:motion" + std::to_string(number) +
           ".txt,\ncombo:combo" + std::to_string(number) + ".txt,\nboneA:" + std::to_string(number + 3) +
           ",\nboneB:" + std::to_string(number + 5) + ",\nscale:" + std::to_string(scale) + ",\n";
}

// count may differ from records, which makes tables whose count and records disagree; every record
// has scale 1.
std::string Table(int count, int records) {
    std::string text = "count:" + std::to_string(count) + ",\n";
    for (int i = 0; i < records; ++i) text += Record(i, "x\\chara" + std::to_string(i) + ".x", 1);
    return text;
}

// The keys before each ':' differ from those Record writes, and comment and blank lines come in
// between, yet both texts fill the same fields.
const char kTwoTypes[] =
    "; character types\n"
    "count:2,\n"
    "\n"
    "; the player: a swordsman\n"
    "#\n"
    "no.:0,\n"
    "model:x\\hero.x,\n"
    "motion:hero_motion.txt,\n"
    "combo:hero_combo.txt,\n"
    "weapon bone A:12, weapon bone B:14,\n"
    "scale:2,\n"
    "\n"
    "; an enemy\n"
    "#\n"
    "no.:1, model: x\\goblin.x, motion:goblin_motion.txt, combo: goblin_combo.txt,\n"
    "boneA:3, boneB:4, scale:1,\n";

}  // namespace

TEST_F(CharaTableTest, ReadsEveryFieldOfEveryRecordWhicheverWayTheTextComes) {
    for (const ReadPath& path : kReadPaths) {
        SCOPED_TRACE(path.what);
        *table_ = CHARA_TABLE{};
        ASSERT_TRUE(Read(WithLineEnds(kTwoTypes, path.lineEnd), path));
        ASSERT_EQ(table_->m_nCount, 2);
        const CHARA_DATA& hero = table_->m_records[0];
        EXPECT_EQ(hero.m_nNumber, 0);
        EXPECT_STREQ(hero.m_szModel, "x\\hero.x");
        EXPECT_STREQ(hero.m_szMotion, "hero_motion.txt");
        EXPECT_STREQ(hero.m_szCombo, "hero_combo.txt");
        EXPECT_EQ(hero.m_nWeaponBoneA, 12);
        EXPECT_EQ(hero.m_nWeaponBoneB, 14);
        EXPECT_EQ(hero.m_fScale, 2.0f);
        const CHARA_DATA& goblin = table_->m_records[1];
        EXPECT_EQ(goblin.m_nNumber, 1);
        EXPECT_STREQ(goblin.m_szModel, " x\\goblin.x");  // a space after the ':' belongs to the value
        EXPECT_STREQ(goblin.m_szCombo, " goblin_combo.txt");
        EXPECT_EQ(goblin.m_nWeaponBoneA, 3);
        EXPECT_EQ(goblin.m_nWeaponBoneB, 4);
        EXPECT_EQ(goblin.m_fScale, 1.0f);
    }
}

TEST_F(CharaTableTest, KeepsTheFirst128RecordsOfALongerTable) {
    // 130 records against room for CHARA_TABLE_SIZE: the first 128 are kept, and the read still
    // succeeds.
    ASSERT_TRUE(ReadLf(Table(130, 130)));
    EXPECT_EQ(table_->m_nCount, CHARA_TABLE_SIZE);
    EXPECT_STREQ(table_->m_records[127].m_szModel, "x\\chara127.x");
    EXPECT_EQ(table_->m_records[127].m_nWeaponBoneB, 132);
    EXPECT_TRUE(Logged("LoadCharaTable -> chara.txt: 130 records, the first 128 kept"));
    // A count far too large is logged the same way, but the read fails because no records follow
    // it.
    ASSERT_FALSE(ReadLf("records:99999999999,"));
    EXPECT_TRUE(Logged("LoadCharaTable -> chara.txt: 99999999999 records, the first 128 kept"));
}

TEST_F(CharaTableTest, ADamagedTableFailsAndLeavesTheOldOneAsItWas) {
    // full ends in "scale:1," and a line end, so dropping its last two characters leaves the final
    // value without its ','.
    const std::string full = Table(2, 2);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"fewer records than the count", Table(3, 2)},
        {"cut inside the last record", full.substr(0, full.rfind("scale:"))},
        {"cut inside the last value", full.substr(0, full.size() - 2)},
        {"no count", "; nothing here\n"},
        {"a negative count", Table(-1, 0)},
        {"empty", ""},
    };
    // Every case starts from the prefilled table, so a read that wrote part of a record before
    // failing would show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prefill();
        EXPECT_FALSE(ReadLf(c.text));
        ExpectPrefilled();
    }
    // Table(3, 2) runs out in record 2 of 3, counted from 0, and the text cut before the last
    // scale runs out in record 1 of 2.
    EXPECT_TRUE(Logged("LoadCharaTable -> chara.txt: the text ends in record 2 of 3"));
    EXPECT_TRUE(Logged("LoadCharaTable -> chara.txt: the text ends in record 1 of 2"));
    EXPECT_TRUE(Logged("LoadCharaTable -> chara.txt: no record count"));
}

TEST_F(CharaTableTest, AMissingFileFailsAndLeavesTheTableAsItWas) {
    Prefill();
    // This test never writes chara.txt, so the file cannot be opened.
    EXPECT_FALSE(LoadCharaTable(table_.get(), "chara.txt"));
    ExpectPrefilled();
}

TEST_F(CharaTableTest, AMissingFileIsNamedOnceOnStderr) {
    ::testing::internal::CaptureStderr();
    // Two failing loads of the same name give only one line.
    EXPECT_FALSE(LoadCharaTable(table_.get(), "gone\\chara.txt"));
    EXPECT_FALSE(LoadCharaTable(table_.get(), "gone\\chara.txt"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "gone\\chara.txt: table not read: cannot be opened (No such file or directory)\n");
}

TEST_F(CharaTableTest, ACountOfZeroIsAnEmptyTable) {
    Prefill();
    // A count of 0 succeeds and replaces the prefilled count.
    ASSERT_TRUE(ReadLf("count:0,\n"));
    EXPECT_EQ(table_->m_nCount, 0);
}

TEST_F(CharaTableTest, ANameLongerThanItsFieldIsCutAndTheFieldsAfterItStillRead) {
    const std::string longName(300, 'm');
    // 300 characters against a field of CHARA_NAME_SIZE: the model keeps CHARA_NAME_SIZE - 1 of
    // them, and the motion and scale after it still read.
    ASSERT_TRUE(ReadLf("count:1,\n" + Record(4, longName, 3)));
    EXPECT_EQ(std::strlen(table_->m_records[0].m_szModel), static_cast<std::size_t>(CHARA_NAME_SIZE - 1));
    EXPECT_EQ(std::string(table_->m_records[0].m_szModel), longName.substr(0, CHARA_NAME_SIZE - 1));
    EXPECT_STREQ(table_->m_records[0].m_szMotion, "motion4.txt");
    EXPECT_EQ(table_->m_records[0].m_fScale, 3.0f);
}

TEST_F(CharaTableTest, TheWholeTextIsReadEvenWhenTheTextModeReadIsShorterThanTheFile) {
    // Many CR LF pairs shrink the text-mode read well below the file's length; the last record
    // must still be found and nothing behind the text read.
    std::string text = "count:1,\n" + std::string(5000, '\n') + Record(0, "x\\last.x", 1);
    // Written with CR LF, each of the 5000 blank lines is two bytes in the file but one in the
    // text-mode read.
    test_support::WriteFile(dir_.path() / "chara.txt", WithLineEnds(text, table_test::LineEnd::CrLf));
    ASSERT_TRUE(LoadCharaTable(table_.get(), "chara.txt"));
    EXPECT_STREQ(table_->m_records[0].m_szModel, "x\\last.x");
}
