/*
 * Tests the STAR list behind g_stars. Add and Emit append nodes after the static STAR::m_head.
 * UpdateAll moves each star, counts its life down, and frees it when the life ends or when it
 * falls below the ground. AddWind feeds the static STAR::m_vWind, which UpdateAll also eases back
 * toward zero. DrawAll draws only after LoadTexture has filled STAR::m_sprite. Because the list
 * and the wind are static, StarTest clears both after each test, and StarDrawTest also releases
 * the texture.
 */
#include "effects/star.h"

#include <cmath>
#include <vector>

#include "tests/effects/anim/anim_test_support.h"
#include "tests/graphics/graphics_fixture.h"

namespace anim_test {
namespace {

// Counting starts at the first real node, never at the head sentinel.
int CountStars() {
    int n = 0;
    for (STAR* node = STAR::m_head.m_pNext; node; node = node->m_pNext) ++n;
    return n;
}

class StarTest : public ::testing::Test {
protected:
    void TearDown() override {
        g_stars.FreeAll();
        // AddWind adds onto whatever wind is already there, so it is zeroed between tests.
        STAR::m_vWind = VECTOR();
    }
};

// Life starts at 255 and a decay of 5 removes 5 per update, so 255 / 5 = 51 updates bring it to
// exactly 0 and the next update frees the star. The height of 100000 keeps the ground from ending
// it first.
TEST_F(StarTest, AStarWithDecayFiveGoesInItsFiftySecondUpdate) {
    ASSERT_TRUE(g_stars.Add(VECTOR(0, 100000, 0), VECTOR(), 5, 0));
    STAR* star = STAR::m_head.m_pNext;
    for (int update = 1; update <= 51; ++update) {
        g_stars.UpdateAll();
        ASSERT_EQ(CountStars(), 1) << update;
    }
    EXPECT_EQ(star->m_sLife, 0);
    g_stars.UpdateAll();
    EXPECT_EQ(CountStars(), 0);
    EXPECT_EQ(STAR::m_pTail, &STAR::m_head);
}

// The fall grows by 0.098 each update on top of a fixed 3 here, giving 3.098 in the first update
// and 3.196 in the second. Meanwhile x moves by the velocity's 1.
TEST_F(StarTest, StarsFallFasterDriftAndDropBelowTheGround) {
    ASSERT_TRUE(g_stars.Add(VECTOR(0, 0, 0), VECTOR(1, 0, -2), 0, 2));
    STAR* star = STAR::m_head.m_pNext;
    g_stars.UpdateAll();
    EXPECT_FLOAT_EQ(star->m_vPos.y, -(0.098f + 1.0f + 2.0f));
    EXPECT_FLOAT_EQ(star->m_vPos.x, 1.0f);
    g_stars.UpdateAll();
    EXPECT_FLOAT_EQ(star->m_vPos.y, -(0.098f + 3.0f) - (0.196f + 3.0f));
    // After n updates the drop is 3n + 0.098 × n(n+1)/2. That is 96.05 at n = 23 and 101.4 at n =
    // 24, so the 24th update passes -100 and frees the star.
    int updates = 2;
    while (CountStars() == 1 && updates < 100) {
        g_stars.UpdateAll();
        ++updates;
    }
    EXPECT_EQ(updates, 24);  // the first update below -100
}

// Each update moves the wind 0.1 toward zero. From 0.25 it goes to 0.15 and then 0.05; the next
// step overshoots to -0.05, and from then on the value swings between -0.05 and 0.05 instead of
// settling.
TEST_F(StarTest, TheWindDiesDownButSwingsAcrossZero) {
    g_stars.AddWind(VECTOR(0.25f, 0, -0.1f));
    std::vector<float> xs;
    for (int i = 0; i < 5; ++i) {
        g_stars.UpdateAll();
        xs.push_back(STAR::m_vWind.x);
    }
    const float want[] = {0.15f, 0.05f, -0.05f, 0.05f, -0.05f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(xs[i], want[i], 1e-5f) << i;
    EXPECT_EQ(STAR::m_vWind.z, 0.0f);  // a component that reaches 0 stays there
}

// A count of 3.5 makes four stars. Their y is the 20 given plus the 100, their x and z offsets are
// equal, and all four share the first star's x position and x velocity.
TEST_F(StarTest, AnEmitOfThreeAndAHalfAddsFourAlikeStars) {
    g_stars.Emit(VECTOR(10, 20, 30), 3.5f, 100, 1, 5, 1);
    ASSERT_EQ(CountStars(), 4);
    STAR* first = STAR::m_head.m_pNext;
    EXPECT_FLOAT_EQ(first->m_vPos.y, 120.0f);
    EXPECT_FLOAT_EQ(first->m_vPos.x - 10.0f, first->m_vPos.z - 30.0f);
    EXPECT_EQ(first->m_vVelocity.y, 0.0f);
    for (STAR* s = first->m_pNext; s; s = s->m_pNext) {
        EXPECT_EQ(s->m_vPos.x, first->m_vPos.x);
        EXPECT_EQ(s->m_vVelocity.x, first->m_vVelocity.x);
        EXPECT_EQ(s->m_sLife, 255);
        EXPECT_EQ(s->m_fExtraFall, 1.0f);
    }
    g_stars.Emit(VECTOR(), 0, 0, 0, 1, 0);  // nothing to add, and one-in 0 counts as 1
    // An infinite count adds nothing either.
    g_stars.Emit(VECTOR(), INFINITY, 0, 1, 1, 0);
    EXPECT_EQ(CountStars(), 4);
    g_stars.FreeAll();
    EXPECT_EQ(CountStars(), 0);
}

class StarDrawTest : public graphics_test::GraphicsTest {
protected:
    void TearDown() override {
        g_stars.FreeAll();
        g_stars.ReleaseTexture();
        GraphicsTest::TearDown();
    }
};

// With no texture loaded, DrawAll draws nothing. Once LoadTexture has set the sprite, with point
// size 16, the star at the origin lights pixels.
TEST_F(StarDrawTest, StarsDrawAsWhitePointsOnlyOnceTheTextureIsLoaded) {
    Start();
    LookAtOrigin();
    ASSERT_TRUE(g_stars.Add(VECTOR(0, 0, 0), VECTOR(), 0, 0));
    GetGraphicsDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    g_stars.DrawAll();  // no texture yet: nothing drawn
    EXPECT_EQ(LitPixels(), 0);
    {
        ScopedDirectory game(VARNELD_GAME_DIR);
        g_stars.LoadTexture();
    }
    ASSERT_NE(STAR::m_sprite.m_pTexture, nullptr);
    EXPECT_EQ(STAR::m_sprite.m_fPointSize, 16.0f);
    SetAlphaBlend(true);
    SetBlendMode(2);
    g_stars.DrawAll();
    EXPECT_GT(LitPixels(), 0);
}

}  // namespace
}  // namespace anim_test
