// Play on the shipped stages across the life of enemies and specials: a second field's enemies
// start their lives afresh, and a knock out of the spin ends the special at once.
#include <gtest/gtest.h>

#include "tests/game/field/shipped_field_fixture.h"

namespace {

using field_test::ShippedFieldTest;

// A blade from bone 0 to bone 1 of its captured matrices, laid across the point at the height the
// blows aim at above p, and active.
void LayBladeAcross(CHARA_PART& attacker, VECTOR p) {
    attacker.m_nWeaponBoneA = 0;
    attacker.m_nWeaponBoneB = 1;
    attacker.m_body.m_matCaptured[0].Identity();
    attacker.m_body.m_matCaptured[0].Translate(p.x - 150.0f, p.y + 200.0f, p.z);
    attacker.m_body.m_matCaptured[1].Identity();
    attacker.m_body.m_matCaptured[1].Translate(p.x + 150.0f, p.y + 200.0f, p.z);
    attacker.m_motion.m_nHit = 1;
}

TEST_F(ShippedFieldTest, TheEnemiesOfASecondFieldStartTheirLivesAfresh) {
    Build(0);
    PlaceHero(2400.0f, 2400.0f);
    const VECTOR hero = Hero().m_part.m_body.m_vPos;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(g_field.m_enemies.Spawn(1 + i % 2, hero + VECTOR(300.0f * float(i - 2), 50.0f, 500.0f), 0.0f));
    for (int f = 0; f < 240; ++f) Frame(0, 1, {}, true);
    // The last drawn enemy of each kind ends the field in mid-life: dying at full alpha, knocked,
    // in the air and swinging.
    for (CHARA_LIST* e = g_charaListHead.m_pNext; e; e = e->m_pNext) {
        CHARA_PART& part = e->m_part;
        part.m_nState = CHARA_STATE_DYING;
        part.m_nStateFrames = 95;
        part.m_body.m_fAlpha = 1.0f;
        part.m_fKnockSpeed = 25.0f;
        part.m_fHealth = 0.0f;
        part.m_body.m_fJump = 30.0f;
        part.m_body.m_fFall = 12.0f;
        part.m_motion.Set(CHARA_MOTION_ATTACK);
        part.m_combo.m_nPos = 2;
    }
    g_field.m_enemies.DrawAll();

    Build(1);
    g_stageInit.m_nEnemyLimit = 6;
    g_stageInit.m_nSpawnInterval = 0;
    for (int i = 0; i < 6; ++i) g_field.SpawnEnemy();
    ASSERT_EQ(g_nEnemyCount, 6);
    for (CHARA_LIST* e = g_charaListHead.m_pNext; e; e = e->m_pNext) {
        const CHARA_PART& part = e->m_part;
        SCOPED_TRACE(testing::Message() << "enemy " << part.m_nId << " of type " << part.m_nType);
        EXPECT_EQ(part.m_nState, CHARA_STATE_APPEAR);
        EXPECT_EQ(part.m_nStateFrames, 0);
        EXPECT_EQ(part.m_body.m_fAlpha, 0.0f);
        EXPECT_EQ(part.m_fHealth, 100.0f);
        EXPECT_EQ(part.m_fKnockSpeed, 0.0f);
        EXPECT_EQ(part.m_body.m_fJump, 0.0f);
        EXPECT_EQ(part.m_body.m_fFall, 0.0f);
        EXPECT_EQ(e->m_part.m_motion.GetMotion(), CHARA_MOTION_STAND);
        EXPECT_NE(e->m_part.m_motion.IsHitActive(), 1);
        EXPECT_EQ(part.m_combo.m_nPos, 0);
    }
    // They go through their whole appearance, fading in, not out.
    for (int f = 0; f < 40; ++f) Frame(0, 1, {}, true);
    for (CHARA_LIST* e = g_charaListHead.m_pNext; e; e = e->m_pNext) {
        EXPECT_EQ(e->m_part.m_nState, CHARA_STATE_APPEAR) << e->m_part.m_nId;
        EXPECT_EQ(e->m_part.m_body.m_fAlpha, 0.0f) << e->m_part.m_nId;
    }
    EXPECT_EQ(g_nEnemyCount, 6);
}

TEST_F(ShippedFieldTest, AKnockOutOfTheSpinEndsItThereAndTheHeroCanBeHitAgain) {
    Build(0);
    PlaceHero(2400.0f, 2400.0f);
    Frame(0, 1, {'A'}, false);
    ASSERT_EQ(Hero().m_part.m_nState, CHARA_STATE_SPIN);
    for (int f = 0; f < 5; ++f) Frame(0, 1, {}, false);
    ASSERT_TRUE(Hero().m_part.m_bSpecial);

    // An enemy thrown back by someone else flies into him.
    const VECTOR hero = Hero().m_part.m_body.m_vPos;
    ASSERT_TRUE(g_field.m_enemies.Spawn(1, hero + VECTOR(0.0f, 0.0f, 250.0f), 0.0f));
    CHARA_PART& flying = g_pCharaListTail->m_part;
    flying.m_nState = CHARA_STATE_HIT;
    flying.m_nLastHitter = 99;
    flying.m_body.m_fAlpha = 1.0f;
    Frame(0, 1, {}, false);
    ASSERT_EQ(Hero().m_part.m_nState, CHARA_STATE_HIT) << "knocked over";
    EXPECT_FALSE(Hero().m_part.m_bSpecial);
    EXPECT_EQ(g_fSpinRadius, 0.0f);
    EXPECT_EQ(g_vSpinRise.y, 0.0f);

    // Still thrown back, he takes the next blow that reaches him.
    CHARA_PART attacker = flying;
    LayBladeAcross(attacker, Hero().m_part.m_body.m_vPos);
    const float health = Hero().m_part.m_fHealth;
    EXPECT_TRUE(g_field.m_enemies.AttackHit(attacker, Hero().m_part));
    EXPECT_EQ(Hero().m_part.m_fHealth, health - 1.0f);

    // The next spin starts from nothing.
    for (int f = 0; f < 60 && Hero().m_part.m_nState != CHARA_STATE_PLAYER; ++f) Frame(0, 1, {}, false);
    ASSERT_EQ(Hero().m_part.m_nState, CHARA_STATE_PLAYER);
    Frame(0, 1, {'A'}, false);
    Frame(0, 1, {}, false);
    EXPECT_EQ(g_fSpinRadius, 15.0f);
}

}  // namespace
