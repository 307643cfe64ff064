/*
 * Tests the field's frame, creation and deletion through the shared fixture. The frame timer's
 * done flag chooses a drawn frame (true) or an undrawn one (false). The back buffer is read back
 * as 640×480 packed pixels to see what a frame put on screen. The scene, kill count, camera frame
 * count and ball list are read as globals after each call. FieldFrameTest adds the system font and
 * starts in the field scene; its teardown also cleans up the stage select and balls that some
 * tests leave behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/random.h"
#include "game/ball.h"
#include "game/scene.h"
#include "game/stage_select.h"
#include "graphics/render_state.h"
#include "graphics/system_font.h"
#include "tests/game/back_buffer_pixels.h"
#include "tests/game/field/field_fixture.h"

namespace {

using field_test::FieldTest;

std::vector<std::uint32_t> Screen() { return game_test::BackBufferPixels(); }

// All three 8-bit channels of the packed pixel must be above 0xE0: red in bits 16–23, green in
// 8–15, blue in 0–7. So 0x00F0F0F0 counts as bright and 0x00F0F0D0 does not.
bool Bright(std::uint32_t p) { return (p >> 16 & 0xFF) > 0xE0 && (p >> 8 & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0; }
// Red and blue must be exactly zero and green above 0xE0, so the 0x0000FF00 clear colour used
// below passes.
bool Green(std::uint32_t p) { return (p >> 16 & 0xFF) == 0 && (p >> 8 & 0xFF) > 0xE0 && (p & 0xFF) == 0; }

class FieldFrameTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        ASSERT_TRUE(CreateSystemFont(GetGraphicsDevice(), 16, 16));
        g_nScene = SCENE_FIELD;
    }
    void TearDown() override {
        // The stage select exists only after a test has ended the stage, so it is deleted just in
        // that case.
        if (g_nScene == SCENE_STAGE_SELECT) g_stageSelect.Delete();
        BALL::FreeAll();
        ReleaseSystemFont();
        FieldTest::TearDown();
    }
};

TEST_F(FieldFrameTest, TheFirstFrameIsNotDrawnButItsKillCountIs) {
    g_field.Create();
    g_nKillCount = 12;
    // The screen is filled with pure green first, so a pixel still green after the frame shows
    // that nothing cleared it.
    GetGraphicsDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0);
    g_frameTimer.m_bFrameDone = false;
    g_field.Frame();
    std::vector<std::uint32_t> first = Screen();
    ASSERT_EQ(first.size(), 640u * 480u);
    // Pixel (600, 400) is read as row 400 times the 640 width plus column 600.
    EXPECT_TRUE(Green(first[400 * 640 + 600])) << "nothing cleared the screen";
    int ink = 0;
    // Rows 80–95 and columns 0–127 are scanned for bright pixels. More than 20 shows the kill
    // count text reached the screen although the frame was undrawn.
    for (int y = 80; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            if (Bright(first[y * 640 + x])) ++ink;
    EXPECT_GT(ink, 20) << "the kill count";
    // The camera frame counter stays at 0 on the undrawn frame and reaches 1 only on the drawn
    // frame that follows.
    EXPECT_EQ(g_nCameraFrames, 0);

    g_frameTimer.m_bFrameDone = true;
    g_field.Frame();
    EXPECT_FALSE(Green(Screen()[400 * 640 + 600])) << "a drawn frame clears first";
    EXPECT_EQ(g_nCameraFrames, 1);
}

TEST_F(FieldFrameTest, CreateStartsTheStageAfreshAndDeleteLogsIt) {
    g_nKillCount = 9;
    g_bStageEnd = 1;
    g_nSpawnSlot = 5;
    // Create zeroes the kill count and the stage-end flag but leaves the spawn slot at 5.
    g_field.Create();
    EXPECT_EQ(g_nKillCount, 0);
    EXPECT_EQ(g_bStageEnd, 0);
    EXPECT_EQ(g_nSpawnSlot, 5) << "the spawner carries on";
    EXPECT_EQ(g_field.m_nPhase, 0);
    EXPECT_TRUE(g_field.Delete());
    std::string log = Log();
    EXPECT_NE(log.find("FIELD::Create"), std::string::npos);
    EXPECT_NE(log.find("FIELD::Delete"), std::string::npos);
}

// The hero outlives each field, so his look must be rolled again for every field: a chrome hero
// kept from an earlier roll is the pale hero of a second field once blamed on texture sharing.
// The random source is steered by the still clock: a roll taken at the same reading and counter
// is the field's own.
TEST_F(FieldFrameTest, EachFieldRollsTheHerosLookAfresh) {
    MODEL_OBJECT& body = g_field.m_player.m_part.m_body;
    int chromeFields = 0, plainAfterChrome = 0;
    bool lastChrome = false;
    for (int field = 0; field < 40; ++field) {
        // Each field gets its own still clock reading, 5000 plus 37 per field, so the forty fields
        // see different random sequences.
        testctl::UseVirtualClock(5000u + 37u * unsigned(field));
        // Resetting, taking the same RandomInt(0, 4) and resetting again predicts Create's roll,
        // because Create then draws from the same start. A 2 means chrome, which shows as an
        // environment map of 2.
        ResetRandom();
        const bool chrome = RandomInt(0, 4) == 2;
        ResetRandom();
        // 0xFF is out of range, so a shader index below 8 afterwards shows that Create picked a
        // new one.
        body.m_nShader = 0xFF;
        g_field.Create();
        EXPECT_EQ(body.m_bEnvMap, chrome ? 2 : 0) << "field " << field;
        EXPECT_LT(body.m_nShader, 8) << "field " << field << ": the shader index is picked anew too";
        g_field.Delete();
        chromeFields += chrome;
        // This counts a plain field that directly follows a chrome one.
        plainAfterChrome += lastChrome && !chrome;
        lastChrome = chrome;
    }
    // The clock readings give both looks, and the plain one on a field after a chrome one.
    EXPECT_GT(chromeFields, 2);
    EXPECT_LT(chromeFields, 20);
    EXPECT_GT(plainAfterChrome, 0);
}

TEST_F(FieldFrameTest, DeletingAFieldThatWasNeverBuiltDoesNoHarm) {
    EXPECT_TRUE(g_field.Delete());
    EXPECT_TRUE(g_field.Delete());
    EXPECT_EQ(g_nEnemyCount, 0);
}

TEST_F(FieldFrameTest, TheStageEndsOnTheFirstDrawnFrameWithNoTransitionRunning) {
    g_field.Create();
    // The death's frame: the fade-out starts and takes its first step.
    ASSERT_TRUE(g_transition.Start(2));
    g_transition.Update();
    g_bStageEnd = 1;
    int frames = 0;
    // The 100-frame cap makes a stage that never ends fail the test instead of hanging it. Each
    // pass runs one field frame and then one transition step.
    while (g_nScene == SCENE_FIELD && frames < 100) {
        g_field.Frame();
        g_transition.Update();
        ++frames;
    }
    EXPECT_EQ(g_nScene, SCENE_STAGE_SELECT);
    EXPECT_EQ(frames, 18) << "18 frames after the death, once the fade-out is over";
    EXPECT_EQ(g_bStageEnd, 0);
    EXPECT_TRUE(g_transition.IsActive()) << "the stage select fades in";
}

TEST_F(FieldFrameTest, AnUndrawnFrameDoesNotEndTheStage) {
    g_field.Create();
    g_bStageEnd = 1;
    // With the stage-end flag set, the undrawn frame leaves the scene alone, and the drawn frame
    // after it switches to the stage select.
    g_frameTimer.m_bFrameDone = false;
    g_field.Frame();
    EXPECT_EQ(g_nScene, SCENE_FIELD);
    g_frameTimer.m_bFrameDone = true;
    g_field.Frame();
    EXPECT_EQ(g_nScene, SCENE_STAGE_SELECT);
}

TEST_F(FieldFrameTest, HoldingTheLeftButtonDropsOneBallPerDrawnFrame) {
    g_field.Create();
    g_field.m_player.m_part.m_body.m_vPos = VECTOR(10.0f, 20.0f, 30.0f);
    auto count = [] {
        int n = 0;
        // The balls are counted from the list head's next link, so the head itself is not counted.
        for (BALL* b = g_ballHead.m_pNext; b; b = b->m_pNext) ++n;
        return n;
    };
    int before = count();
    // Two Draw calls with the button held add two balls. The undrawn Frame and the Draw after the
    // release add none, so the difference is 2.
    testctl::SetKey(VK_LBUTTON, true);
    g_field.Draw();
    g_field.Draw();
    g_frameTimer.m_bFrameDone = false;
    g_field.Frame();
    testctl::SetKey(VK_LBUTTON, false);
    g_field.Draw();
    EXPECT_EQ(count() - before, 2);
}

}  // namespace
