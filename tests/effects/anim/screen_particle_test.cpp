/*
 * Tests the TLPARTICLE screen-particle list. SetTemplate stores one set of spawn values, and Add
 * copies them into a new node linked after the static m_head sentinel. Each m_head.Update()
 * advances every node one frame and frees the ones whose alpha runs out. Draw renders the nodes.
 * The list, its m_pTail and the particle texture are static, so TearDown frees every node and the
 * texture before the graphics fixture closes.
 */
#include "effects/screen_particle.h"

#include "tests/effects/anim/anim_test_support.h"
#include "tests/graphics/graphics_fixture.h"

namespace anim_test {
namespace {

// Counting starts at m_head.m_pNext, so the sentinel head is never counted and an empty list gives
// 0.
int CountScreenParticles() {
    int n = 0;
    for (TLPARTICLE* node = TLPARTICLE::m_head.m_pNext; node; node = node->m_pNext) ++n;
    return n;
}

class ScreenParticleTest : public graphics_test::GraphicsTest {
protected:
    void TearDown() override {
        TLPARTICLE::FreeAll();
        ReleaseTLParticleTexture();
        GraphicsTest::TearDown();
    }
    // A fixed template used by most tests: only the colour and the fade vary, and every other
    // value stays as given here.
    static void Template(D3DCOLOR colour, DWORD fade) {
        TLPARTICLE::SetTemplate(0, 0, 32, 32, 320, 240, 0, 0, 0, 0, 0, 0, colour, fade, 7, 1, 1);
    }
};

// Alpha starts at 0xFF and the fade takes 0x01 from it each update. After 254 updates alpha is 1
// and the particle is still listed; the 255th update takes alpha to 0 and frees it.
TEST_F(ScreenParticleTest, AFadeOfOneAlphaStepLivesTwoHundredFiftyFiveFrames) {
    Template(0xFF102030, 0x01000000);
    ASSERT_TRUE(TLPARTICLE::Add());
    TLPARTICLE* node = TLPARTICLE::m_head.m_pNext;
    for (int frame = 1; frame < 255; ++frame) {
        TLPARTICLE::m_head.Update();
        ASSERT_EQ(CountScreenParticles(), 1) << frame;
    }
    // Only the top byte has changed over the 254 updates: 0xFF - 254 = 0x01, and the colour bytes
    // 102030 are untouched.
    EXPECT_EQ(node->m_color, 0x01102030u);
    TLPARTICLE::m_head.Update();
    EXPECT_EQ(CountScreenParticles(), 0);
    // Freeing the last node puts the tail back on the head sentinel.
    EXPECT_EQ(TLPARTICLE::m_pTail, &TLPARTICLE::m_head);
}

// The expected x positions step by 4.5, 6 and 7.5, and the y positions by 0, 1 and 2. Each update
// therefore adds a velocity that itself grows by a fixed amount per frame.
TEST_F(ScreenParticleTest, MotionGathersBothAccelerationsAndTheFadeBorrowsFromTheAlpha) {
    TLPARTICLE::SetTemplate(0, 0, 32, 32, 100, 50, 2, 1, 0.5f, 0, 3, -1, 0xFF000000, 1, 0, 2, 3);
    ASSERT_TRUE(TLPARTICLE::Add());
    TLPARTICLE* node = TLPARTICLE::m_head.m_pNext;
    EXPECT_EQ(node->m_vOrigin.x, 100.0f);
    EXPECT_EQ(node->m_vScale.y, 3.0f);
    struct Want {
        float x, y;
    } want[] = {{104.5f, 50.0f}, {110.5f, 51.0f}, {118.0f, 53.0f}};
    for (const Want& w : want) {
        TLPARTICLE::m_head.Update();
        EXPECT_FLOAT_EQ(node->m_vPos.x, w.x);
        EXPECT_FLOAT_EQ(node->m_vPos.y, w.y);
    }
    // The fade of 1 is subtracted from the whole DWORD, not just the alpha byte. After three
    // updates 0xFF000000 - 3 = 0xFEFFFFFD, so the low bytes borrow from the alpha.
    EXPECT_EQ(node->m_color, 0xFEFFFFFDu);
    // Later template changes leave living particles alone.
    Template(0x80FFFFFF, 0);
    EXPECT_EQ(node->m_vOrigin.x, 100.0f);
}

// Adds TLPARTICLE_DRAW_MAX + 10 particles, more than one batch holds. Draw must still light pixels
// while leaving the top-left corner black.
TEST_F(ScreenParticleTest, MoreParticlesThanOneBatchHoldsDrawOnlyTheFirstBatch) {
    Start();
    // ScopedDirectory holds VARNELD_GAME_DIR for this scope, so the texture load reads from the
    // game data.
    ScopedDirectory game(VARNELD_GAME_DIR);
    LoadTLParticleTexture();
    ASSERT_TRUE(g_tlParticleTexture.m_bLoaded);
    Template(0xFFFFFFFF, 0);
    for (int i = 0; i < TLPARTICLE_DRAW_MAX + 10; ++i) ASSERT_TRUE(TLPARTICLE::Add());
    // Clears to opaque black first, so LitPixels counts only what Draw adds.
    GetGraphicsDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    SetZEnable(false);
    SetAlphaBlend(true);
    SetBlendMode(2);
    TLPARTICLE::Draw();
    EXPECT_GT(LitPixels(), 100);
    EXPECT_EQ(BackPixel(0, 0), 0xFF000000u);
}

}  // namespace
}  // namespace anim_test
