/*
 * Checks the data files in the source tree's data folder against what the game's states rely on.
 * Each record of chara.txt must name a motion table whose first four motions loop, end and hit as
 * the states play them, and a combo table whose first list ends in -1 and names only existing
 * motions. Each stage init file from init00.txt on must load and name an existing script and a
 * player type inside the character table. Both tests also fail on any parse complaint the loads
 * leave in the log.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game/chara_table.h"
#include "game/combo_table.h"
#include "game/motion_table.h"
#include "game/stage_init.h"
#include "platform/win32/win32.h"
#include "tests/game/table_test_support.h"

namespace {

// The tables name their files relative to the data folder, with '\' between folders.
std::string DataPath(const std::string& name) { return std::string(VARNELD_SOURCE_DIR "/data/") + name; }

// Opens the file for reading and closes it at once; any failure to open counts as the file being
// absent.
bool DataFileExists(const std::string& name) {
    FILE* file = win32_fopen(DataPath(name).c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

class ShippedTablesTest : public table_test::TableTest {};

}  // namespace

TEST_F(ShippedTablesTest, EveryCharacterTypeHasTheMotionsAndTheComboTheStatesPlay) {
    auto table = std::make_unique<CHARA_TABLE>();
    ASSERT_TRUE(LoadCharaTable(table.get(), DataPath("chara.txt").c_str()));
    ASSERT_GT(table->m_nCount, 0);
    for (int i = 0; i < table->m_nCount; ++i) {
        const CHARA_DATA& data = table->m_records[i];
        SCOPED_TRACE(data.m_szModel);
        EXPECT_GT(data.m_fScale, 0.0f);
        MOTION_TABLE motion{};
        ASSERT_TRUE(motion.Load(DataPath(data.m_szMotion).c_str()));
        ASSERT_GE(motion.GetCount(), 4);  // standing, running, attacking, being hit
        EXPECT_TRUE(motion.m_entries[0].m_bLoop);
        EXPECT_TRUE(motion.m_entries[1].m_bLoop);
        EXPECT_FALSE(motion.m_entries[2].m_bLoop);  // an attack must end, or the attack state never does
        EXPECT_EQ(motion.m_entries[2].m_nHit, 1);
        // Every motion, not only the first four, must span at least one frame, its start below its
        // end.
        for (int m = 0; m < motion.GetCount(); ++m) EXPECT_LT(motion.m_entries[m].m_nStart, motion.m_entries[m].m_nEnd);

        COMBO_TABLE combo{};
        ASSERT_TRUE(combo.Load(DataPath(data.m_szCombo).c_str()));
        ASSERT_GE(combo.m_nCount, 1);
        const COMBO_LIST& list = combo.m_lists[0];
        ASSERT_GE(list.m_nLength, 2);
        // The first list must end in -1, and entries 1 to length - 2 must be motion indexes of
        // this character. A list of length 4 checks entries 1 and 2 against GetCount() and entry 3
        // against -1; entry 0 is not checked.
        EXPECT_EQ(list.m_nMotions[list.m_nLength - 1], -1);
        for (int k = 1; k < list.m_nLength - 1; ++k) {
            EXPECT_GE(list.m_nMotions[k], 0);
            EXPECT_LT(list.m_nMotions[k], motion.GetCount());
        }
    }
    // A complaint logged by any load above fails the test even where that load returned true.
    EXPECT_FALSE(Logged("OpenError"));
    EXPECT_FALSE(Logged("is not a number"));
    EXPECT_FALSE(Logged("holds more than a number"));
}

TEST_F(ShippedTablesTest, EveryStageRecordNamesAScriptAndAPlayerType) {
    auto table = std::make_unique<CHARA_TABLE>();
    ASSERT_TRUE(LoadCharaTable(table.get(), DataPath("chara.txt").c_str()));
    int stages = 0;
    for (int n = 0; n < 16; ++n) {
        char name[32];
        // n / 10 and n % 10 give the two digits, so n = 12 names init12.txt; the first missing
        // number ends the search.
        std::snprintf(name, sizeof name, "init%d%d.txt", n / 10, n % 10);
        if (!DataFileExists(name)) break;
        SCOPED_TRACE(name);
        STAGE_INIT init{};
        ASSERT_TRUE(LoadStageInit(&init, DataPath(name).c_str(), table.get()));
        EXPECT_TRUE(DataFileExists(init.m_szScript)) << init.m_szScript;
        EXPECT_GE(init.m_nPlayerType, 0);
        EXPECT_LT(init.m_nPlayerType, table->m_nCount);
        EXPECT_GT(init.m_nEnemyLimit, 0);
        EXPECT_GT(init.m_nSpawnInterval, 0);
        ++stages;
    }
    EXPECT_GE(stages, 1);  // stage 00 is where the game starts
    EXPECT_FALSE(Logged("is not a number"));
    EXPECT_FALSE(Logged("holds more than a number"));
    EXPECT_FALSE(Logged("names no character"));
}
