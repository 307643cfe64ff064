// The shipped stages played at their edges: the hero jumping and gliding toward each outer wall,
// and pressed against it while enemies strike him, stays inside the stage; stage 00's car keeps
// to the ground past the ramp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "game/field_object.h"
#include "tests/game/field/shipped_field_fixture.h"

namespace {

// The field runs from -8 to 8 cells of 2400 on x and z.
constexpr float BORDER = 8.0f * 2400.0f;

struct Wall {
    const char* name;
    float x, z;  // outward, unit
};
constexpr Wall WALLS[] = {{"east", 1, 0}, {"west", -1, 0}, {"north", 0, 1}, {"south", 0, -1}};

class StageBoundsTest : public field_test::ShippedFieldTest {
protected:
    static bool Inside(const VECTOR& p) {
        return std::fabs(p.x) < BORDER && std::fabs(p.z) < BORDER && p.y > -1000.0f;
    }
};

TEST_F(StageBoundsTest, JumpingAndGlidingTowardAnOuterWallNeverClearsIt) {
    struct Pattern {
        const char* what;
        int period;         // frames between two jumps
        int glideFrom;      // from this frame of the period Z is held again: the glide
    } patterns[] = {{"jumps", 100, 1000}, {"jumps with the glide", 120, 45}};
    float highest = 0.0f;
    for (int stage = 0; stage < 3; ++stage) {
        Build(stage);
        for (const Wall& wall : WALLS)
            for (float along : {-0.3f, 0.45f})
                for (const Pattern& pattern : patterns) {
                    SCOPED_TRACE(testing::Message() << "stage " << stage << ", " << wall.name << " wall at " << along
                                                    << ", " << pattern.what);
                    // Run up from 1500 inside the wall.
                    const float inset = BORDER - 1500.0f;
                    PlaceHero(wall.x * inset + wall.z * along * BORDER, wall.z * inset + wall.x * along * BORDER);
                    const float ground = Hero().m_part.m_body.m_vPos.y;
                    bool stayed = true;
                    for (int f = 0; f < 360 && stayed; ++f) {
                        const int phase = f % pattern.period;
                        const bool z = phase < 3 || phase >= pattern.glideFrom;
                        if (z)
                            Frame(wall.x, wall.z, {VK_UP, 'Z'}, false);
                        else
                            Frame(wall.x, wall.z, {VK_UP}, false);
                        const VECTOR& p = Hero().m_part.m_body.m_vPos;
                        highest = std::max(highest, p.y - ground);
                        stayed = Inside(p);
                    }
                    EXPECT_TRUE(stayed) << "left the stage at " << Hero().m_part.m_body.m_vPos.x << ", "
                                        << Hero().m_part.m_body.m_vPos.z;
                    EXPECT_GT(Hero().m_part.m_fHealth, 0.0f);
                }
    }
    // A jump rises about 1576; the wall stands three cells (7200) above the ground, and a body is
    // stopped while its wall probe, 160 above its feet, stays below the top.
    EXPECT_GT(highest, 1400.0f) << "the hero jumped";
    EXPECT_LT(highest, 7200.0f - 160.0f - 1000.0f);
}

TEST_F(StageBoundsTest, PressedAgainstAnOuterWallAmongEnemiesTheHeroStaysInside) {
    float highest = 0.0f;
    int knocked = 0;
    for (int stage = 0; stage < 3; ++stage) {
        Build(stage);
        for (const Wall& wall : WALLS) {
            SCOPED_TRACE(testing::Message() << "stage " << stage << ", " << wall.name << " wall");
            g_field.m_enemies.FreeAll();
            const float inset = BORDER - 300.0f;
            PlaceHero(wall.x * inset + wall.z * 1200.0f, wall.z * inset + wall.x * 1200.0f);
            const VECTOR hero = Hero().m_part.m_body.m_vPos;
            const float ground = hero.y;
            // Six enemies in a half ring on the inner side, past their appearing.
            for (int i = 0; i < 6; ++i) {
                const float a = 3.14159265f * (float(i) + 0.5f) / 6.0f;
                const float across = std::cos(a) * 420.0f, in = std::sin(a) * 420.0f;
                const VECTOR at(hero.x - wall.x * in + wall.z * across, hero.y + 50.0f,
                                hero.z - wall.z * in + wall.x * across);
                ASSERT_TRUE(g_field.m_enemies.Spawn(1 + i % 2, at, 0.0f));
                g_pCharaListTail->m_part.m_nState = CHARA_STATE_CHASE;
                g_pCharaListTail->m_part.m_body.m_fAlpha = 1.0f;
            }
            bool stayed = true;
            for (int f = 0; f < 420 && stayed; ++f) {
                Hero().m_part.m_fHealth = 100.0f;  // he takes every blow and lives
                Frame(wall.x, wall.z, {VK_UP}, true);
                const VECTOR& p = Hero().m_part.m_body.m_vPos;
                highest = std::max(highest, p.y - ground);
                if (Hero().m_part.m_nState == CHARA_STATE_HIT) ++knocked;
                stayed = Inside(p);
            }
            EXPECT_TRUE(stayed) << "left the stage at " << Hero().m_part.m_body.m_vPos.x << ", "
                                << Hero().m_part.m_body.m_vPos.z;
        }
    }
    EXPECT_GT(knocked, 50) << "the enemies struck";
    EXPECT_LT(highest, 7200.0f - 160.0f - 1000.0f);
}

// Stage 00's car drives its rounds over the meadow and past the ramp, and stays on the ground.
TEST_F(StageBoundsTest, TheCarOfStageZeroDrivesOnTheGroundForAWhile) {
    Build(0);
    PlaceHero(-12000.0f, 12000.0f);
    FIELD_OBJECT* car = nullptr;
    for (FIELD_OBJECT* o = g_fieldObjectHead.m_pNext; o; o = o->m_pNext)
        if (o->m_nType == 0) car = o;
    ASSERT_NE(car, nullptr);
    for (int f = 0; f < 4000; ++f) {
        Frame(0, 1, {}, false);
        bool there = false;
        for (FIELD_OBJECT* o = g_fieldObjectHead.m_pNext; o; o = o->m_pNext) there = there || o == car;
        ASSERT_TRUE(there) << "the car fell out of the stage by frame " << f;
        ASSERT_GT(car->m_body.m_vPos.y, -400.0f) << "the car sank below the ground at frame " << f;
        ASSERT_TRUE(Inside(car->m_body.m_vPos)) << "frame " << f;
    }
}

}  // namespace
