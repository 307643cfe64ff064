// The loading scene and the effect test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/thread.h"
#include "effects/ring_arc.h"
#include "game/effect_test.h"
#include "game/loading.h"
#include "game/scene.h"
#include "tests/game/field/field_fixture.h"

namespace {

using field_test::FieldTest;

TEST_F(FieldTest, TheLoadingSceneHandsTheBuiltFieldOverWithItsRenderTarget) {
    testctl::UseVirtualClock(0);  // the worker's rest passes at once
    g_nScene = SCENE_LOADING;
    // Create starts the loader thread that builds the field, and Wait blocks until the build is
    // done. The render target is still not made at that point.
    g_loading.Create();
    g_loaderThread.Wait();
    EXPECT_EQ(g_field.m_texTarget.m_bLoaded, 0) << "not on the worker";
    // The first Frame after the build hands over: the scene becomes the field, the thread has
    // stopped and the render target is made.
    EXPECT_TRUE(g_loading.Frame());
    EXPECT_EQ(g_nScene, SCENE_FIELD);
    EXPECT_FALSE(g_loaderThread.IsRunning());
    EXPECT_EQ(g_field.m_texTarget.m_bLoaded, 1) << "made on the game thread at the hand-over";
    std::string log = Log();
    EXPECT_NE(log.find("FIELD::Create"), std::string::npos);
    EXPECT_EQ(log.find("FIELD::Delete"), std::string::npos) << "the hand-over keeps the field";
}

TEST_F(FieldTest, LeavingTheLoadingSceneBeforeTheHandOverUndoesTheBuild) {
    g_nScene = SCENE_LOADING;
    g_loading.Create();
    // Delete comes straight after Create, with no wait. The search for the Delete entry starts at
    // the Create entry, so only a Delete that follows the build counts.
    EXPECT_TRUE(g_loading.Delete());
    EXPECT_FALSE(g_loaderThread.IsRunning());
    std::string log = Log();
    size_t created = log.find("FIELD::Create");
    ASSERT_NE(created, std::string::npos);
    EXPECT_NE(log.find("FIELD::Delete", created), std::string::npos);
}

class EffectTestTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        // The ring timer, both angles and the click latch are globals that outlive a test, so they
        // start from zero here. The mouse is scripted to rest at (100, 100).
        g_nRingTimer = 0;
        g_fRingAngle = 0.0f;
        g_fClickRingAngle = 0.0f;
        g_bClickLatch = 0;
        testctl::ScriptMouse(true);
        testctl::SetMouse(100, 100);
        g_effectTest.Create();
    }
    void TearDown() override {
        g_effectTest.Delete();
        g_rings.FreeAll();
        g_arcs.FreeAll();
        FieldTest::TearDown();
    }
    static std::vector<float> RingAngles() {
        std::vector<float> angles;
        for (RING* r = RING::m_head.m_pNext; r; r = r->m_pNext) angles.push_back(r->m_fAngle);
        return angles;
    }
    static int Arcs() {
        int n = 0;
        for (ARC* a = ARC::m_head.m_pNext; a; a = a->m_pNext) ++n;
        return n;
    }
};

TEST_F(EffectTestTest, ARingComesEveryNinthFrameTurnedFurtherEachTime) {
    // Rings come on frames 9, 18 and 27, each turned 0.785 further than the last: 0.785, 1.57 and
    // 2.355.
    for (int i = 0; i < 8; ++i) g_effectTest.Frame();
    EXPECT_TRUE(RingAngles().empty());
    for (int i = 0; i < 19; ++i) g_effectTest.Frame();
    std::vector<float> angles = RingAngles();
    ASSERT_EQ(angles.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(angles[i], 0.785f * (i + 1), 1e-5);
}

TEST_F(EffectTestTest, HoldingTheLeftButtonThrowsOneArcUntilItIsReleased) {
    // Five held frames throw one arc and turn the click angle by 0.785 once. One released frame
    // followed by a new press turns it again, to 1.57.
    testctl::SetKey(VK_LBUTTON, true);
    for (int i = 0; i < 5; ++i) g_effectTest.Frame();
    EXPECT_EQ(Arcs(), 1);
    EXPECT_NEAR(g_fClickRingAngle, 0.785f, 1e-5);
    EXPECT_EQ(g_fade.m_pTexture, &g_texEffectTest) << "the picture flashes";
    testctl::SetKey(VK_LBUTTON, false);
    g_effectTest.Frame();
    testctl::SetKey(VK_LBUTTON, true);
    g_effectTest.Frame();
    EXPECT_NEAR(g_fClickRingAngle, 2 * 0.785f, 1e-5);
    EXPECT_EQ(RingAngles().size(), 2u) << "one ring per click, none timed yet";
}

}  // namespace
