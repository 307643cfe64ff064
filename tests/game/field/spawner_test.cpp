/*
 * Tests the enemy spawner, SpawnEnemy, one call per step, with three character types whose model
 * files do not exist loaded as enemy templates. Each case sets the stage's enemy limit and spawn
 * interval. Run records the enemy count after each step. RemoveOne marks the first enemy dead, and
 * the CollideAll call that follows removes it from the count as a death does.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/chara_list.h"
#include "tests/game/field/field_fixture.h"

namespace {

using field_test::FieldTest;

class SpawnerTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        SetTypes(3);
        LoadTypes();
    }
    void Setup(int limit, int interval) {
        g_stageInit.m_nEnemyLimit = limit;
        g_stageInit.m_nSpawnInterval = interval;
    }
    // The enemy count after each of n spawner steps.
    std::vector<int> Run(int n) {
        std::vector<int> counts;
        for (int i = 0; i < n; ++i) {
            g_field.SpawnEnemy();
            counts.push_back(g_nEnemyCount);
        }
        return counts;
    }
    // The first live enemy goes, as a death does.
    void RemoveOne() {
        ASSERT_NE(g_charaListHead.m_pNext, nullptr);
        g_charaListHead.m_pNext->m_part.m_bAlive = 0;
        g_field.m_enemies.CollideAll(g_field.m_player);
    }
};

TEST_F(SpawnerTest, AnIntervalReadAsTheLargestIntNeverSpawnsAndNeverOverflowsTheTimer) {
    Setup(5, INT_MAX);
    // The timer starts at INT_MAX - 1. After three steps it rests at INT_MAX with no enemy, so it
    // stops at the largest int instead of wrapping.
    g_nSpawnTimer = INT_MAX - 1;
    EXPECT_EQ(Run(3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(g_nSpawnTimer, INT_MAX);
}

struct SpawnCase {
    int limit;
    int interval;
    std::vector<int> counts;
};

TEST_F(SpawnerTest, LimitAndIntervalDecideWhenEnemiesCome) {
    const SpawnCase cases[] = {
        {0, 0, {0, 0, 0, 0, 0}},              // no enemy ever
        {3, 0, {1, 2, 3, 3, 3}},              // one every frame up to the limit
        {5, 2, {0, 0, 1, 1, 1, 2, 2, 2, 3}},  // one after every interval
    };
    for (const SpawnCase& c : cases) {
        // The enemy list and the spawn timer are globals, so each case starts with both emptied.
        g_field.m_enemies.FreeAll();
        g_nSpawnTimer = 0;
        Setup(c.limit, c.interval);
        EXPECT_EQ(Run(static_cast<int>(c.counts.size())), c.counts)
            << "limit " << c.limit << ", interval " << c.interval;
    }
}

TEST_F(SpawnerTest, AtTheLimitTheNextEnemyComesOnTheFirstFrameOneIsGone) {
    Setup(1, 3);
    // With limit 1 and interval 3, four steps give one enemy. The ten steps that follow let the
    // timer run on while the limit holds, so after the removal the very next step spawns.
    Run(4);
    ASSERT_EQ(g_nEnemyCount, 1);
    Run(10);  // the interval passes while the limit holds
    EXPECT_EQ(g_nEnemyCount, 1);
    RemoveOne();
    ASSERT_EQ(g_nEnemyCount, 0);
    EXPECT_EQ(Run(1), std::vector<int>{1});
}

TEST_F(SpawnerTest, AnEnemyGoneSoonerStillWaitsForTheInterval) {
    Setup(1, 3);
    Run(4);
    // The removal comes right after the spawn, before the interval has passed again, so three
    // empty steps come before the fourth brings an enemy.
    RemoveOne();
    EXPECT_EQ(Run(4), (std::vector<int>{0, 0, 0, 1}));
}

TEST_F(SpawnerTest, EnemiesComeAtTheSixteenOffsetsAroundThePlayerInTurn) {
    Setup(40, 0);
    g_field.m_player.m_part.m_body.m_vPos = VECTOR(100.0f, 50.0f, -30.0f);
    // Starting at slot 14, the enemies take offsets 14, 15 and then 0, wrapping around the
    // sixteen. Each is placed 100 above the player's y, at 150, and the slot ends at 1.
    g_nSpawnSlot = 14;
    Run(3);
    std::vector<VECTOR> expected = {g_vSpawnOffsets[14], g_vSpawnOffsets[15], g_vSpawnOffsets[0]};
    int i = 0;
    for (CHARA_LIST* e = g_charaListHead.m_pNext; e; e = e->m_pNext, ++i) {
        ASSERT_LT(i, 3);
        VECTOR at = e->m_part.m_body.m_vPos;
        EXPECT_FLOAT_EQ(at.x, 100.0f + expected[i].x);
        EXPECT_FLOAT_EQ(at.y, 150.0f);
        EXPECT_FLOAT_EQ(at.z, -30.0f + expected[i].z);
    }
    EXPECT_EQ(i, 3);
    EXPECT_EQ(g_nSpawnSlot, 1);
}

TEST_F(SpawnerTest, WithNoCharacterTypesNothingSpawnsAndTheSlotStays) {
    g_field.m_enemies.DeleteAll();
    // With no character types, no enemy spawns and the spawn slot does not advance.
    g_charaTable.m_nCount = 0;
    Setup(5, 0);
    EXPECT_EQ(Run(3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(g_nSpawnSlot, 0);
}

}  // namespace
