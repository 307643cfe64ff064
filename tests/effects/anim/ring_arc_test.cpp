/*
 * Tests the arc and ring node lists, the Newton interpolation that curves the arcs, and the FADE
 * timeline. Each arc moves from its start x toward its end x by a fixed step and takes its y from
 * the polynomial through its three points. An arc is unlinked once it is within 32 of the end, or
 * at once when start and end share an x. Rings stay where they were placed. FADE rises and falls
 * in alpha steps of 10 and draws only through a loaded texture.
 */
#include "effects/ring_arc.h"

#include <cmath>

#include "tests/effects/anim/anim_test_support.h"
#include "tests/graphics/graphics_fixture.h"

namespace anim_test {
namespace {

// Walks a node list from the sentinel head's successor, so the head is not counted.
template <typename NODE>
int Count() {
    int n = 0;
    for (NODE* node = NODE::m_head.m_pNext; node; node = node->m_pNext) ++n;
    return n;
}

class ArcTest : public ::testing::Test {
protected:
    // Frees both global lists so nodes from one test never reach the next.
    void TearDown() override {
        g_arcs.FreeAll();
        g_rings.FreeAll();
    }
};

TEST_F(ArcTest, AStraightArcMovesSevenAndAHalfAndEndsWithinThirtyTwoOfItsEnd) {
    ASSERT_TRUE(g_arcs.Add(0, 0, 0, 0, 350, 0));
    ARC* arc = ARC::m_head.m_pNext;
    EXPECT_EQ(arc->m_byDirection, 1);
    EXPECT_FLOAT_EQ(arc->m_fStep, 7.5f);
    for (int i = 0; i < 42; ++i) g_arcs.UpdateAll();
    ASSERT_EQ(Count<ARC>(), 1);
    // Forty-two steps of 7.5 reach 315, which is 35 short of 350 and still outside the 32 limit.
    EXPECT_FLOAT_EQ(arc->m_fCurX, 315.0f);
    EXPECT_FLOAT_EQ(arc->m_fCurY, 0.0f);
    g_arcs.UpdateAll();  // x 322.5: within 32
    EXPECT_EQ(Count<ARC>(), 0);
    // Removing the last node moves the tail back to the head, so later Adds still link.
    EXPECT_EQ(ARC::m_pTail, &ARC::m_head);
}

TEST_F(ArcTest, ArcStepsFollowTheSpanAndTheCurvePassesTheMiddle) {
    ASSERT_TRUE(g_arcs.Add(100, 0, 0, 0, 90, 500));  // 10 apart in x, toward smaller x
    ASSERT_TRUE(g_arcs.Add(0, 0, 0, -100, 200, 0));
    ARC* narrow = ARC::m_head.m_pNext;
    ARC* raised = narrow->m_pNext;
    EXPECT_EQ(narrow->m_byDirection, 0);
    // A span of 10 toward smaller x gives direction 0 and a step of 0.1.
    EXPECT_FLOAT_EQ(narrow->m_fStep, 0.1f);
    EXPECT_FLOAT_EQ(raised->m_fStep, 4.5f);
    EXPECT_FLOAT_EQ(raised->m_fX[1], 100.0f);
    EXPECT_FLOAT_EQ(raised->m_fY[1], -100.0f);
    g_arcs.UpdateAll();
    EXPECT_FLOAT_EQ(narrow->m_fCurX, 99.9f);
    // The raised arc's middle point is (100, -100), so its first y must be the interpolation at x
    // 4.5 and lie below 0.
    EXPECT_NEAR(raised->m_fCurY, NewtonInterpolate(raised->m_fX, raised->m_fY, 3, 4.5f), 1e-4f);
    EXPECT_LT(raised->m_fCurY, 0.0f);
}

TEST_F(ArcTest, ALongArcWhoseStepsJumpPastTheEndStillEnds) {
    ASSERT_TRUE(g_arcs.Add(0, 0, 0, 0, 3000, 0));  // steps of 60.5
    for (int i = 0; i < 49; ++i) g_arcs.UpdateAll();
    // Forty-nine steps of 60.5 reach 2964.5, which is 35.5 short and still outside 32. The next
    // step lands past the end and must still remove the arc.
    ASSERT_EQ(Count<ARC>(), 1);  // at 2964.5, 35.5 short
    g_arcs.UpdateAll();
    EXPECT_EQ(Count<ARC>(), 0);
    // Start and end on one x: no curve to follow, over at once.
    ASSERT_TRUE(g_arcs.Add(50, 0, 0, 0, 50, 400));
    g_arcs.UpdateAll();
    EXPECT_EQ(Count<ARC>(), 0);
}

TEST(NewtonInterpolation, ThePolynomialThroughThePointsIsEvaluated) {
    const float lineX[2] = {0, 10}, lineY[2] = {1, 21};
    const float parX[3] = {-1, 0, 2}, parY[3] = {1, 0, 4};  // y = x * x
    const float cubicX[4] = {0, 1, 2, 3}, cubicY[4] = {0, 1, 8, 27};
    // Points that share one x would divide by zero in the differences; the case checks that the
    // result stays finite.
    const float sameX[3] = {5, 5, 5}, sameY[3] = {3, 9, 7};
    struct Case {
        const char* what;
        const float* xs;
        const float* ys;
        int n;
        float x, want;
    } cases[] = {
        {"a line", lineX, lineY, 2, 4, 9},
        {"a parabola between the points", parX, parY, 3, 1, 1},
        {"a parabola beyond them", parX, parY, 3, 3, 9},
        {"a cubic", cubicX, cubicY, 4, 1.5f, 3.375f},
        {"one point", lineX, lineY, 1, 100, 1},
        {"repeated x", sameX, sameY, 3, 8, 3},
        {"no points", lineX, lineY, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float got = NewtonInterpolate(c.xs, c.ys, c.n, c.x);
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_NEAR(got, c.want, 1e-4f);
    }
}

TEST_F(ArcTest, RingsKeepWhereTheyWerePlaced) {
    ASSERT_TRUE(g_rings.Add(10, 20, 0.5f, 3));
    ASSERT_TRUE(g_rings.Add(1, 2, 0, 0));
    g_rings.UpdateAll();
    RING* ring = RING::m_head.m_pNext;
    EXPECT_EQ(ring->m_fX, 10.0f);
    EXPECT_EQ(ring->m_fSpeed, 3.0f);
    // Updating leaves the position, speed and size that Add set.
    EXPECT_EQ(ring->m_fSize, 5.0f);
    EXPECT_EQ(Count<RING>(), 2);
    g_rings.FreeAll();
    EXPECT_EQ(Count<RING>(), 0);
    ASSERT_TRUE(g_rings.Add(0, 0, 0, 0));
    EXPECT_EQ(Count<RING>(), 1);
}

TEST(Fade, FadesInForTwentySixFramesHoldsTwoAndFadesOutInTwentyFive) {
    TEXTURE texture;  // not loaded: the draw does nothing, the timeline runs
    FADE fade{};
    ASSERT_TRUE(fade.Start(&texture));
    std::vector<int> drawn;
    for (int frame = 0; frame < 60; ++frame) {
        fade.Update();
        // m_pTexture stays set only while the fade runs, so only frames still fading are
        // collected.
        if (fade.m_pTexture) drawn.push_back(fade.m_sAlpha);
    }
    // The fade runs 26 frames up (10 to 250 in steps of 10, then 255), holds 255 for two, and runs
    // 25 frames down (245 to 5), after which it is done at alpha 0.
    ASSERT_EQ(drawn.size(), 26u + 2u + 25u);
    EXPECT_EQ(drawn[0], 10);
    EXPECT_EQ(drawn[24], 250);
    EXPECT_EQ(drawn[25], 255);
    EXPECT_EQ(drawn[27], 255);
    EXPECT_EQ(drawn[28], 245);
    EXPECT_EQ(drawn.back(), 5);
    EXPECT_EQ(fade.m_byState, FADE_DONE);
    EXPECT_EQ(fade.m_sAlpha, 0);
    // A restart mid-fade begins again from alpha 0.
    fade.Start(&texture);
    for (int frame = 0; frame < 30; ++frame) fade.Update();
    // A Start during the earlier fade resets the state and alpha, so one Update gives alpha 10
    // again.
    fade.Start(&texture);
    fade.Update();
    EXPECT_EQ(fade.m_byState, FADE_IN);
    EXPECT_EQ(fade.m_sAlpha, 10);
}

class FadeDrawTest : public graphics_test::GraphicsTest {
protected:
    void TearDown() override {
        ReleaseQuadIndexBuffer();
        GraphicsTest::TearDown();
    }
};

TEST_F(FadeDrawTest, TheFadeDrawsTheWholeTextureInGreyAtItsAlpha) {
    Start();
    // The fade draws through the shared quad index buffer, which TearDown releases.
    CreateQuadIndexBuffer();
    TEXTURE texture;
    ASSERT_TRUE(texture.CreateTexture(64, 64, D3DFMT_A8R8G8B8));
    texture.Fill32(0xFFFFFFFF);
    GetGraphicsDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    SetZEnable(false);
    SetAlphaBlend(false);
    FADE fade{};
    fade.Start(&texture);
    fade.Update();
    // One quad of four screen vertices is written.
    EXPECT_EQ(VertexCount(&texture, sizeof(SCREEN_VERTEX)), 4u);
    D3DCOLOR grey = BackPixel(10, 10);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((grey >> shift) & 0xFF), 0x80, 8) << shift;
    // The pixel at (10,10) is grey near 0x80 in each channel, while (100,100) stays black, so the
    // quad does not cover the whole screen.
    EXPECT_EQ(BackPixel(100, 100), 0xFF000000u);
}

}  // namespace
}  // namespace anim_test
