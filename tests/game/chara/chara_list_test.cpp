/*
 * Tests the enemy list that hangs off the sentinel g_charaListHead, with g_pCharaListTail and
 * g_nEnemyCount kept alongside it. Spawn copies a template from g_charaParts into a new tail node
 * and draws a free id from a used-flag table. CollideAll unlinks dead or fallen enemies, pushes
 * bodies apart and fades enemies that stand between the camera and the player. AttackHit, Hit and
 * AreaKnock land blows and make emitters. CharaListTest runs without a device: it fills two
 * templates by hand and restores the table, camera and effect pools afterwards. CharaListDrawTest
 * loads the shipped data on a device and is skipped when no data set is present.
 */
#include "game/chara_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "core/geometry.h"
#include "effects/anim_effect.h"
#include "effects/effect_particle.h"
#include "effects/emitter.h"
#include "graphics/camera.h"
#include "tests/game/chara/chara_fixture.h"

namespace chara_test {
namespace {

// Starts after the sentinel head, so the head itself is never in the result.
std::vector<CHARA_LIST*> Enemies() {
    std::vector<CHARA_LIST*> nodes;
    for (CHARA_LIST* n = g_charaListHead.m_pNext; n; n = n->m_pNext) nodes.push_back(n);
    return nodes;
}

// Hits add emitters to this static list, so a count here shows how many blows made sparks.
int CountEmitters() {
    int count = 0;
    for (EMITTER* e = EMITTER::m_head.m_pNext; e; e = e->m_pNext) ++count;
    return count;
}

// The list without a device: templates filled by hand, no type objects created.
class CharaListTest : public ::testing::Test {
protected:
    // Templates 0 and 1 differ only in health (100 and 77), so a spawned copy shows which template
    // it came from.
    void SetUp() override {
        saved_ = std::make_unique<CHARA_TABLE>(g_charaTable);
        savedCamera_ = g_camera;
        g_charaTable.m_nCount = 2;
        for (int i = 0; i < 2; ++i) {
            g_charaParts[i] = CHARA_PART();
            g_charaParts[i].m_fHealth = 100.0f;
            g_charaParts[i].m_nState = CHARA_STATE_EMPTY_4;
        }
        g_charaParts[1].m_fHealth = 77.0f;
        player_ = std::make_unique<CHARA>();
        player_->m_part.m_nState = CHARA_STATE_EMPTY_4;
    }
    // Hits leave emitters in the effect pools and spawns leave nodes in the list. Both are freed
    // here so nothing carries into the next test.
    void TearDown() override {
        g_charaListHead.FreeAll();
        g_emitters.FreeAll();
        g_animEffects.FreeAll();
        g_effects.FreeAll();
        for (CHARA_PART& part : g_charaParts) part = CHARA_PART();
        g_camera = savedCamera_;
        g_charaTable = *saved_;
    }
    // After a successful spawn the tail is the new node.
    CHARA_LIST* Spawn(VECTOR at, int type = 0) {
        EXPECT_TRUE(g_charaListHead.Spawn(type, at, 0.0f));
        return g_pCharaListTail;
    }
    // Done appearing, standing still.
    static void Settle(CHARA_LIST* e) {
        e->m_part.m_nState = CHARA_STATE_EMPTY_4;
        e->m_part.m_body.m_fAlpha = 1.0f;
    }
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (CHARA_LIST* n : Enemies()) ids.push_back(n->m_part.m_nId);
        return ids;
    }

    std::unique_ptr<CHARA_TABLE> saved_;
    MODEL_OBJECT savedCamera_;
    std::unique_ptr<CHARA> player_;
};

// Type 1 gives health 77 from its template. The first id handed out is 1, and the node becomes the
// tail with no successor.
TEST_F(CharaListTest, ASpawnCopiesItsTemplateAndAppearsUnseen) {
    CHARA_LIST* e = Spawn(VECTOR(100.0f, 50.0f, -20.0f), 1);
    ASSERT_NE(e, &g_charaListHead);
    EXPECT_EQ(g_charaListHead.m_pNext, e);
    EXPECT_EQ(g_nEnemyCount, 1);
    const CHARA_PART& part = e->m_part;
    EXPECT_EQ(part.m_fHealth, 77.0f);
    EXPECT_EQ(part.m_nType, 1);
    EXPECT_EQ(part.m_nId, 1);
    EXPECT_TRUE(part.m_bAlive);
    EXPECT_EQ(part.m_nState, CHARA_STATE_APPEAR);
    EXPECT_EQ(part.m_body.m_fAlpha, 0.0f);
    EXPECT_EQ(part.m_body.m_vPos.y, 50.0f);
    EXPECT_LT(part.m_body.m_nShader, 8);
    EXPECT_TRUE(part.m_body.m_bEnvMap == 0 || part.m_body.m_bEnvMap == 2);
    EXPECT_EQ(e->m_pNext, nullptr);
}

// A rejected type leaves both the enemy count and the tail as they were.
TEST_F(CharaListTest, ATypeBeyondTheTemplatesSpawnsNothing) {
    for (int type : {-1, CHARA_TABLE_SIZE, 100000}) EXPECT_FALSE(g_charaListHead.Spawn(type, VECTOR(), 0.0f)) << type;
    EXPECT_EQ(g_nEnemyCount, 0);
    EXPECT_EQ(g_pCharaListTail, &g_charaListHead);
}

// Types alternate 0 and 1, yet the ids still run 1 to 200 in list order. FreeAll puts the count,
// the head's link and the tail back to empty.
TEST_F(CharaListTest, ManySpawnsGetDistinctIdsInListOrder) {
    const int count = 200;
    for (int i = 0; i < count; ++i) Spawn(VECTOR(float(i) * 1000.0f, 0.0f, 0.0f), i % 2);
    EXPECT_EQ(g_nEnemyCount, count);
    std::vector<int> ids = Ids();
    ASSERT_EQ(int(ids.size()), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(ids[size_t(i)], i + 1);
    EXPECT_EQ(g_pCharaListTail, Enemies().back());
    g_charaListHead.FreeAll();
    EXPECT_EQ(g_nEnemyCount, 0);
    EXPECT_EQ(g_charaListHead.m_pNext, nullptr);
    EXPECT_EQ(g_pCharaListTail, &g_charaListHead);
}

// Clearing m_bAlive makes CollideAll unlink the enemy with id 2. The next spawn takes 2, the
// lowest free id, rather than 4.
TEST_F(CharaListTest, TheLowestFreeIdIsReusedAndIdsOutsideTheTableAreIgnored) {
    Spawn(VECTOR(0, 0, 0));
    CHARA_LIST* second = Spawn(VECTOR(5000, 0, 0));
    Spawn(VECTOR(10000, 0, 0));
    for (CHARA_LIST* e : Enemies()) Settle(e);
    second->m_part.m_bAlive = 0;
    g_charaListHead.CollideAll(*player_);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
    EXPECT_EQ(g_nEnemyCount, 2);
    EXPECT_EQ(Spawn(VECTOR(0, 0, 5000))->m_part.m_nId, 2);
    // Ids the used-flag table has no room for take no flag and overrun nothing.
    std::vector<CHARA_LIST*> nodes = Enemies();
    nodes[0]->m_part.m_nId = CHARA_ID_LIMIT;
    nodes[1]->m_part.m_nId = -3;
    nodes[2]->m_part.m_nId = 1 << 30;
    // None of the three ids has a slot in the used-flag table, so id 1 counts as free again.
    EXPECT_EQ(g_charaListHead.NewId(), 1);
    EXPECT_TRUE(g_charaListHead.FindById(0));
    EXPECT_TRUE(g_charaListHead.FindById(-3));
    EXPECT_FALSE(g_charaListHead.FindById(2));
}

// A body below -10000 counts as fallen out. Unlinking the last node moves the tail back to the
// first, so the next spawn links after it and reuses id 2.
TEST_F(CharaListTest, RemovingTheLastEnemyMovesTheTailBack) {
    CHARA_LIST* first = Spawn(VECTOR(0, 0, 0));
    CHARA_LIST* last = Spawn(VECTOR(5000, 0, 0));
    Settle(first);
    Settle(last);
    last->m_part.m_body.m_vPos.y = -10001.0f;  // fell out of the stage
    g_charaListHead.CollideAll(*player_);
    EXPECT_EQ(g_pCharaListTail, first);
    EXPECT_EQ(g_nEnemyCount, 1);
    CHARA_LIST* next = Spawn(VECTOR(0, 0, 5000));
    EXPECT_EQ(first->m_pNext, next);
    EXPECT_EQ(next->m_part.m_nId, 2);
}

// Each case spawns a single enemy with id 1 and frees it afterwards. Alpha falls to 0.2, 0.4 and
// 0.7 at 150, 450 and 999; it is kept at 1050 and made opaque at 1200, beyond the player's 1100.
// An appearing or dying enemy keeps its alpha.
TEST_F(CharaListTest, AnEnemyNearerTheCameraThanThePlayerIsSeenThrough) {
    g_camera.m_vPos = VECTOR(0.0f, 500.0f, 0.0f);
    player_->m_part.m_body.m_vPos = VECTOR(0.0f, 0.0f, 1100.0f);
    struct Case {
        float dz;
        int state;
        float before, after;
    };
    const Case cases[] = {
        {150.0f, 4, 1.0f, 0.2f},  {450.0f, 4, 1.0f, 0.4f},  {999.0f, 4, 1.0f, 0.7f},
        {1050.0f, 4, 0.3f, 0.3f},  // 1000 or more: kept
        {1200.0f, 4, 0.3f, 1.0f},  // farther than the player: opaque
        {450.0f, CHARA_STATE_APPEAR, 0.0f, 0.0f}, {450.0f, CHARA_STATE_DYING, 0.6f, 0.6f},
    };
    for (const Case& c : cases) {
        CHARA_LIST* e = Spawn(VECTOR(0.0f, 0.0f, c.dz));
        player_->m_part.m_body.m_vPos.y = 3000.0f;  // out of touch
        e->m_part.m_nState = c.state;
        e->m_part.m_nStateFrames = 0;
        e->m_part.m_body.m_fAlpha = c.before;
        g_charaListHead.CollideAll(*player_);
        EXPECT_FLOAT_EQ(e->m_part.m_body.m_fAlpha, c.after) << c.dz << " state " << c.state;
        g_charaListHead.FreeAll();
    }
}

// q is 300 away in 3D but only 180 horizontally. It is moved out to 356 along x; its y and p stay
// put. At 361 nothing moves and the result is false.
TEST_F(CharaListTest, TwoCharactersThreeHundredApartArePushedTo356Horizontally) {
    CHARA_PART p{}, q{};
    p.m_body.m_vPos = VECTOR(0.0f, 0.0f, 0.0f);
    q.m_body.m_vPos = VECTOR(180.0f, 240.0f, 0.0f);  // 300 in 3D
    EXPECT_TRUE(g_charaListHead.PushApart(p, q));
    EXPECT_NEAR(q.m_body.m_vPos.x, 356.0f, 1e-3);
    EXPECT_NEAR(q.m_body.m_vPos.z, 0.0f, 1e-3);
    EXPECT_EQ(q.m_body.m_vPos.y, 240.0f);
    EXPECT_EQ(p.m_body.m_vPos.x, 0.0f);
    q.m_body.m_vPos = VECTOR(361.0f, 0.0f, 0.0f);
    EXPECT_FALSE(g_charaListHead.PushApart(p, q));
    EXPECT_EQ(q.m_body.m_vPos.x, 361.0f);
}

// x is in the hit state, so it knocks y over: y jumps 2 and is pushed 356 away along z. x bounces
// with a jump of 4 and a knock speed of -20.
TEST_F(CharaListTest, AKnockedCharacterBowlsOverWhoeverItFliesIntoButItsHitter) {
    CHARA_LIST* x = Spawn(VECTOR(0, 0, 0));
    CHARA_LIST* y = Spawn(VECTOR(0, 0, 200));
    x->m_part.m_nState = CHARA_STATE_HIT;
    y->m_part.m_nState = CHARA_STATE_EMPTY_4;
    y->m_part.m_nStateFrames = 7;
    x->Hit(*y);
    EXPECT_EQ(y->m_part.m_nState, CHARA_STATE_HIT);
    EXPECT_EQ(y->m_part.m_nStateFrames, 7) << "knocked over, its counter kept";
    EXPECT_EQ(y->m_part.m_body.m_fJump, 2.0f);
    EXPECT_EQ(x->m_part.m_body.m_fJump, 4.0f);
    EXPECT_EQ(x->m_part.m_fKnockSpeed, -20.0f);
    EXPECT_NEAR(y->m_part.m_body.m_vPos.z, 356.0f, 1e-3);

    // Its hitter is passed through.
    y->m_part.m_nState = CHARA_STATE_EMPTY_4;
    y->m_part.m_body.m_vPos = VECTOR(0, 0, 200);
    // Once y is x's last hitter, x passes through y and nothing changes.
    x->m_part.m_nLastHitter = y->m_part.m_nId;
    x->Hit(*y);
    EXPECT_EQ(y->m_part.m_nState, CHARA_STATE_EMPTY_4);
    EXPECT_EQ(y->m_part.m_body.m_vPos.z, 200.0f);

    // Not knocked back: x is the one pushed.
    x->m_part.m_nState = CHARA_STATE_EMPTY_4;
    // Outside the hit state x gives way instead, moving from 0 to 200 - 356 = -156.
    x->Hit(*y);
    EXPECT_NEAR(x->m_part.m_body.m_vPos.z, 200.0f - 356.0f, 1e-3);
    EXPECT_EQ(y->m_part.m_body.m_vPos.z, 200.0f);
}

// The player is never moved: a gives way from 100 to 356. b and c start 100 apart and end 356
// apart, both staying on the z line.
TEST_F(CharaListTest, TheCollisionPhasePushesEnemiesOutOfEachOtherAndOutOfThePlayer) {
    player_->m_part.m_body.m_vPos = VECTOR(0.0f, 0.0f, 0.0f);
    CHARA_LIST* a = Spawn(VECTOR(0.0f, 0.0f, 100.0f));
    CHARA_LIST* b = Spawn(VECTOR(0.0f, 0.0f, 3000.0f));
    CHARA_LIST* c = Spawn(VECTOR(0.0f, 0.0f, 3100.0f));
    for (CHARA_LIST* e : {a, b, c}) Settle(e);
    g_charaListHead.CollideAll(*player_);
    const VECTOR& pa = a->m_part.m_body.m_vPos;
    const VECTOR& pb = b->m_part.m_body.m_vPos;
    const VECTOR& pc = c->m_part.m_body.m_vPos;
    EXPECT_NEAR(pa.z, 356.0f, 1e-2) << "the enemy gives way, not the player";
    EXPECT_EQ(player_->m_part.m_body.m_vPos.z, 0.0f);
    EXPECT_NEAR(Distance2D(pb.x, pb.z, pc.x, pc.z), 356.0f, 1e-2);
    EXPECT_NEAR(pb.x, 0.0f, 1e-3);
    EXPECT_NEAR(pc.x, 0.0f, 1e-3);
}

// The blade runs from bone 2 at (300, 200, 0) to bone 3 at (-300, 200, 0), 600 long across x at
// height 200. The victim stands at (0, 0, 50) with state 7, frame count 9 and health 10, so every
// change a blow makes shows.
class WeaponHitTest : public CharaListTest {
protected:
    void SetUp() override {
        CharaListTest::SetUp();
        attacker_.m_nId = 5;
        attacker_.m_nWeaponBoneA = 2;
        attacker_.m_nWeaponBoneB = 3;
        attacker_.m_body.m_matCaptured[2] = At(VECTOR(300.0f, 200.0f, 0.0f));
        attacker_.m_body.m_matCaptured[3] = At(VECTOR(-300.0f, 200.0f, 0.0f));
        attacker_.m_motion.m_nHit = 1;
        victim_.m_body.m_vPos = VECTOR(0.0f, 0.0f, 50.0f);
        victim_.m_fHealth = 10.0f;
        victim_.m_nHealthFrames = 30;
        victim_.m_nState = 7;
        victim_.m_nStateFrames = 9;
    }
    CHARA_PART attacker_{}, victim_{};
};

// A landed blow sets the hit state, resets both frame counters, records attacker id 5, costs 1
// health and makes one emitter.
TEST_F(WeaponHitTest, ABladeAcrossTheVictimLandsAndThrowsItBack) {
    EXPECT_TRUE(g_charaListHead.AttackHit(attacker_, victim_));
    EXPECT_EQ(victim_.m_nState, CHARA_STATE_HIT);
    EXPECT_EQ(victim_.m_nStateFrames, 0);
    EXPECT_EQ(victim_.m_nLastHitter, 5);
    EXPECT_EQ(victim_.m_body.m_fJump, 2.0f);
    EXPECT_EQ(victim_.m_fHealth, 9.0f);
    EXPECT_EQ(victim_.m_nHealthFrames, 0);
    // The blade struck at (0, 200, 0): from the victim that is toward -z.
    EXPECT_NEAR(std::fabs(victim_.m_fHitAngle), 3.1415927f, 1e-5);
    EXPECT_EQ(CountEmitters(), 1);
    // A spent victim loses no more health.
    victim_.m_fHealth = 0.0f;
    victim_.m_nHealthFrames = 4;
    EXPECT_TRUE(g_charaListHead.AttackHit(attacker_, victim_));
    EXPECT_EQ(victim_.m_fHealth, 0.0f);
    EXPECT_EQ(victim_.m_nHealthFrames, 4);
}

// Each case changes one thing at a time. A special victim, a hit value other than 1, or a victim
// at x 900 past the blade's end at 300 leaves the victim unchanged and makes no sparks.
TEST_F(WeaponHitTest, NoBlowLandsOnASpecialOrFromAnInactiveOrDistantBlade) {
    struct Case {
        const char* what;
        unsigned char special;
        int hit;
        float victimX;
    };
    const Case cases[] = {
        {"special", 1, 1, 0.0f}, {"hit value 0", 0, 0, 0.0f}, {"hit value 2", 0, 2, 0.0f},
        {"beyond the blade's end", 0, 1, 900.0f},
    };
    for (const Case& c : cases) {
        CHARA_PART victim = victim_;
        victim.m_bSpecial = c.special;
        victim.m_body.m_vPos.x = c.victimX;
        attacker_.m_motion.m_nHit = c.hit;
        EXPECT_FALSE(g_charaListHead.AttackHit(attacker_, victim)) << c.what;
        EXPECT_EQ(victim.m_nState, 7) << c.what;
        EXPECT_EQ(victim.m_fHealth, 10.0f) << c.what;
    }
    EXPECT_EQ(CountEmitters(), 0);
}

// Both weapon bones at one place make a blade of no length: it strikes nothing, however close.
TEST_F(WeaponHitTest, ABladeOfNoLengthStrikesNothing) {
    for (int bone : {2, 3}) {
        attacker_.m_nWeaponBoneA = bone;
        attacker_.m_nWeaponBoneB = bone;
        for (float x : {0.0f, 150.0f, 300.0f}) {
            CHARA_PART victim = victim_;
            // Places the victim 0, 150 or 300 to the side of the bone's point and 200 below it:
            // right at the zero-length blade or along where it would reach.
            const VECTOR blade = attacker_.m_body.m_matCaptured[bone].TransformPoint(VECTOR());
            victim.m_body.m_vPos = blade - VECTOR(x, 200.0f, 0.0f);
            EXPECT_FALSE(g_charaListHead.AttackHit(attacker_, victim)) << bone << " " << x;
            EXPECT_EQ(victim.m_fHealth, 10.0f);
        }
    }
    EXPECT_EQ(CountEmitters(), 0);
}

// Five calls, five emitters: whatever the capture count, each blow still makes its sparks.
TEST_F(WeaponHitTest, AVictimWithAnOddCaptureCountStillGetsItsSparks) {
    for (int captured : {-1, -1000, 0, 31, 5000}) {
        victim_.m_body.m_nCaptured = captured;
        EXPECT_TRUE(g_charaListHead.AttackHit(attacker_, victim_)) << captured;
    }
    EXPECT_EQ(CountEmitters(), 5);
}

// The reach is strict: at 199 the enemy is knocked and its counter reset to 0, while at exactly
// 200 it stays appearing with its counter at 5.
TEST_F(CharaListTest, TheSpinKnocksOnlyEnemiesStrictlyWithinReach) {
    CHARA_LIST* near = Spawn(VECTOR(0, 0, 199));
    CHARA_LIST* edge = Spawn(VECTOR(0, 0, 200));
    near->m_part.m_nStateFrames = 5;
    edge->m_part.m_nStateFrames = 5;
    EXPECT_FALSE(g_charaListHead.AreaKnock(VECTOR(0, 0, 0), 200.0f, CHARA_STATE_HIT));
    EXPECT_EQ(near->m_part.m_nState, CHARA_STATE_HIT);
    EXPECT_EQ(near->m_part.m_nStateFrames, 0);
    EXPECT_EQ(edge->m_part.m_nState, CHARA_STATE_APPEAR);
    EXPECT_EQ(edge->m_part.m_nStateFrames, 5);
}

// With no jump, one update adds 0.98 of fall, so y drops from 0 to -0.98, and each motion advances
// to frame 1.
TEST_F(CharaListTest, EveryEnemyThinksThenMovesEachUpdate) {
    CHARA_LIST* a = Spawn(VECTOR(0, 0, 0));
    CHARA_LIST* b = Spawn(VECTOR(5000, 0, 0));
    Settle(a);
    Settle(b);
    EXPECT_TRUE(g_charaListHead.UpdateAll());
    for (CHARA_LIST* e : {a, b}) {
        EXPECT_FLOAT_EQ(e->m_part.m_body.m_fFall, 0.98f);
        EXPECT_FLOAT_EQ(e->m_part.m_body.m_vPos.y, -0.98f);
        EXPECT_EQ(e->m_part.m_motion.GetFrame(), 1);
    }
}

// Unlike CharaListTest, this one has a device, so types can be loaded and drawn.
class CharaListDrawTest : public CharaTest {};

TEST_F(CharaListDrawTest, EnemiesAreDrawnThroughTheirTypeAndKeepWhatTheDrawChanged) {
    if (!UseShippedData()) GTEST_SKIP() << "no data set in " << VARNELD_GAME_DIR;
    ASSERT_GE(g_charaTable.m_nCount, 2);
    g_charaListHead.LoadTypes();
    EXPECT_NE(g_charaTypes[1].m_model.m_pdeHead, nullptr);
    EXPECT_EQ(g_charaParts[1].m_fHealth, 100.0f);
    // Spawned copies and their type point at one vertex buffer, so DeleteAll's release of the
    // type's buffer covers them too.
    EXPECT_EQ(g_charaParts[1].m_hitBox.m_pVB, g_charaTypes[1].m_part.m_hitBox.m_pVB) << "copies share the box";
    ASSERT_TRUE(g_charaListHead.Spawn(1, VECTOR(500.0f, 0.0f, 0.0f), 0.0f));
    CHARA_LIST* e = g_pCharaListTail;
    e->m_part.m_body.m_fAlpha = 1.0f;
    e->m_part.m_body.m_fAngleX = 0.01f;
    ASSERT_TRUE(e->m_part.m_motion.Set(CHARA_MOTION_ATTACK));
    // Drawing zeroes m_fAngleX, centres the hit box on the enemy's x of 500 and captures the bone
    // matrices that CapturedPosition reads.
    g_charaListHead.DrawAll();
    EXPECT_EQ(e->m_part.m_body.m_fAngleX, 0.0f);
    EXPECT_FLOAT_EQ(e->m_part.m_hitBox.m_vCentre.x, 500.0f);
    VECTOR tip = CapturedPosition(e->m_part.m_body, e->m_part.m_nWeaponBoneB);
    EXPECT_LT(Distance2D(tip.x, tip.z, 500.0f, 0.0f), 1500.0f) << "the blade is drawn where the enemy stands";
    EXPECT_GT(Distance3D(tip, VECTOR(0, 0, 0)), 100.0f);
    g_charaListHead.DeleteAll();
    EXPECT_EQ(g_nEnemyCount, 0);
    EXPECT_EQ(g_charaListHead.m_pNext, nullptr);
    EXPECT_EQ(g_charaTypes[1].m_model.m_pdeHead, nullptr);
    EXPECT_EQ(g_charaTypes[1].m_part.m_hitBox.m_pVB, nullptr);
    const std::vector<std::string> errors = ErrorLines();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace chara_test

namespace chara_test {
namespace {

// Each type's attack, drawn frame by frame, reaches a character standing at contact distance in
// front of it (where pushing apart leaves two characters).
TEST_F(CharaListDrawTest, EveryShippedAttackReachesACharacterAtContactDistance) {
    // Combo entries are tried from index 1 until the length or a negative entry ends them.
    if (!UseShippedData()) GTEST_SKIP() << "no data set in " << VARNELD_GAME_DIR;
    for (int type = 0; type < g_charaTable.m_nCount; ++type) {
        auto attacker = std::make_unique<CHARA>();
        ASSERT_TRUE(attacker->Create(type));
        const COMBO_LIST& combo = attacker->m_part.m_combo.m_lists[0];
        for (int k = 1; k < combo.m_nLength && combo.m_nMotions[k] >= 0; ++k) {
            const int motion = combo.m_nMotions[k];
            ASSERT_TRUE(attacker->m_part.m_motion.Set(motion));
            int landed = 0;
            for (int frame = 0; frame < 64; ++frame) {
                // The attacker is put back at the origin each frame so only its motion, not any
                // drift, moves the blade.
                attacker->m_part.m_body.m_fFall = 0.0f;
                attacker->m_part.m_body.m_vPos = VECTOR(0, 0, 0);
                // Draw captures the bone matrices that AttackHit reads, so it must come before the
                // hit test in each frame. Move then advances the motion.
                attacker->Draw();
                CHARA_PART victim{};
                // 356 is where pushing apart leaves two characters, so this is the nearest a
                // victim can stand.
                victim.m_body.m_vPos = VECTOR(0.0f, 0.0f, -356.0f);  // a heading of 0 faces -z
                if (g_charaListHead.AttackHit(attacker->m_part, victim)) ++landed;
                attacker->Move();
            }
            EXPECT_GT(landed, 0) << "type " << type << " motion " << motion;
        }
        attacker->Delete();
    }
    // CharaTest's TearDown does not free the effect pools, so the emitters made by these hits are
    // freed here.
    g_emitters.FreeAll();
    g_animEffects.FreeAll();
    g_effects.FreeAll();
}

}  // namespace
}  // namespace chara_test
