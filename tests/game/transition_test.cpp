// The screen transition: the preset table, the fade timeline, and Start refused while running.
#include "game/transition.h"

#include <vector>

#include "graphics/sprite.h"
#include "graphics/texture.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

class TransitionTest : public graphics_test::GraphicsTest {
protected:
    // Each test gets a fresh transition and a 64 by 64 black texture. TearDown releases them and
    // resets g_transition so no state carries into the next test.
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        CreateQuadIndexBuffer();
        g_transition = SCREEN_TRANSITION{};
        g_transitionTexture.CreateTexture(64, 64, D3DFMT_X8R8G8B8);
        g_transitionTexture.Fill32(0);
    }
    void TearDown() override {
        g_transitionTexture.Release();
        ReleaseQuadIndexBuffer();
        g_transition = SCREEN_TRANSITION{};
        GraphicsTest::TearDown();
    }
};

// Preset 0 goes 15, 30, … up to 240 and reaches 255 on its 17th update, one step past its target.
// Preset 14 steps by 5 and reaches 825 after 165 updates.
TEST_F(TransitionTest, EachPresetRunsFromItsStartPastItsTargetThenGoesIdle) {
    struct Case {
        int preset;
        int target;
        int firstValue;
        int updatesUntilStopped;
        int lastValue;
    } cases[] = {
        {0, 240, 15, 17, 255},   {1, 15, 240, 17, 0},    {2, 240, 15, 17, 255},  {3, 15, 240, 17, 0},
        {4, 31, 1, 32, 32},      {5, 1, 31, 32, 0},      {6, 63, 1, 64, 64},     {9, 1, 47, 48, 0},
        {10, 47, 1, 48, 48},     {12, 132, 2, 67, 134},  {13, 2, 132, 67, 0},    {14, 824, 5, 165, 825},
        {15, 1, 254, 255, 0},    {16, 240, 15, 17, 255}, {19, 15, 240, 17, 0},
    };
    for (const Case& c : cases) {
        g_transition = SCREEN_TRANSITION{};
        ASSERT_TRUE(g_transition.Start(c.preset));
        EXPECT_EQ(g_transition.m_nTarget, c.target) << c.preset;
        EXPECT_EQ(g_transition.m_nValue, TransitionPresets[c.preset].nStart);
        EXPECT_EQ(g_transition.m_nPreset, c.preset);
        // The first Update is counted, so updatesUntilStopped includes it.
        int updates = 1;
        bool going = g_transition.Update();
        EXPECT_EQ(g_transition.m_nValue, c.firstValue) << c.preset;
        // The cap of 1000 ends the loop if a preset never stops.
        while (going && updates < 1000) {
            going = g_transition.Update();
            ++updates;
        }
        EXPECT_EQ(updates, c.updatesUntilStopped) << c.preset;
        EXPECT_EQ(g_transition.m_nValue, c.lastValue) << c.preset;
        EXPECT_EQ(g_transition.m_nStep, 0);
        // IsActive stays true on the update that returns false; only the next Update clears it.
        EXPECT_TRUE(g_transition.IsActive()) << "still active on the frame the value reached its end";
        g_transition.Update();
        EXPECT_FALSE(g_transition.IsActive()) << c.preset;
        EXPECT_EQ(g_transition.m_nValue, c.lastValue) << "the effect keeps the last value";
    }
}

TEST_F(TransitionTest, StartIsRefusedWhileActiveAndDoesNotRestart) {
    ASSERT_TRUE(g_transition.Start(2));
    EXPECT_FALSE(g_transition.Start(2));
    EXPECT_FALSE(g_transition.Start(3));
    for (int i = 0; i < 5; ++i) g_transition.Update();
    EXPECT_FALSE(g_transition.Start(3));
    // 75 is five steps of 15, so the refused Starts neither restarted the fade nor switched it to
    // preset 3.
    EXPECT_EQ(g_transition.m_nValue, 75);
    EXPECT_EQ(g_transition.m_nPreset, 2);
}

TEST_F(TransitionTest, APresetOutsideTheTableIsRefused) {
    EXPECT_FALSE(g_transition.Start(-1));
    // Preset 19 is accepted in the first test, but 20 is not.
    EXPECT_FALSE(g_transition.Start(20));
    EXPECT_FALSE(g_transition.IsActive());
}

// Frame 0 brings the key: the scene starts preset 2 before that frame's Update.
TEST_F(TransitionTest, FadeOutSwitchesInFrameEighteenAndFadeInLastsSeventeenFrames) {
    // Frames 0 to 16 climb by 15 each, and frame 17 reaches 255 while still active. Frame 18 finds
    // the fade inactive and starts preset 3, which falls from 240 to reach 0 at frame 35.
    std::vector<int> values;
    int switchFrame = -1;
    bool leave = false;
    for (int frame = 0; frame < 40; ++frame) {
        if (frame == 0 && g_transition.Start(2)) leave = true;
        if (leave && !g_transition.IsActive()) {
            switchFrame = frame;
            ASSERT_TRUE(g_transition.Start(3));
            leave = false;
        }
        g_transition.Update();
        values.push_back(g_transition.m_nValue);
    }
    EXPECT_EQ(switchFrame, 18);
    for (int f = 0; f <= 16; ++f) EXPECT_EQ(values[f], 15 * (f + 1)) << f;
    EXPECT_EQ(values[17], 255);
    for (int f = 18; f <= 34; ++f) EXPECT_EQ(values[f], 240 - 15 * (f - 18)) << f;
    EXPECT_EQ(values[35], 0);
    EXPECT_FALSE(g_transition.IsActive());
}

TEST_F(TransitionTest, BeforeAnyStartTheInvisibleWhiteQuadIsDrawnAndNothingRuns) {
    // Value 0 never passes target 0, so each idle Update reports a step.
    EXPECT_TRUE(g_transition.Update());
    EXPECT_FALSE(g_transition.IsActive());
    EXPECT_EQ(g_transition.m_nValue, 0);
    // Alpha blending is left enabled, which shows the quad was drawn.
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
}

// The screen is cleared to white, then 30 updates run, well past preset 2's 17. The back buffer is
// read as 16-bit pixels, hence Pitch / 2 per row, at row 240, columns 320 and 639.
TEST_F(TransitionTest, AHeldFadeOutLeavesTheScreenBlack) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
    ASSERT_TRUE(g_transition.Start(2));
    for (int i = 0; i < 30; ++i) g_transition.Update();
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const WORD* row = static_cast<const WORD*>(locked.pBits) + 240 * (locked.Pitch / 2);
    EXPECT_EQ(row[320], 0u);
    EXPECT_EQ(row[639], 0u);
    back->UnlockRect();
    back->Release();
}

// Computes 3 × value + 64: for example 10 gives 94 and 63 gives 253, while 64 would give 256 and
// is held at 255.
TEST(TransitionAfterimageTest, AlphaIsThreeTimesTheValuePlusSixtyFourUpTo255) {
    EXPECT_EQ(TransitionAfterimageAlpha(0), 64);
    EXPECT_EQ(TransitionAfterimageAlpha(10), 94);
    EXPECT_EQ(TransitionAfterimageAlpha(63), 253);
    EXPECT_EQ(TransitionAfterimageAlpha(64), 255);
    EXPECT_EQ(TransitionAfterimageAlpha(134), 255);
}

}  // namespace
