/*
 * Tests the animated-effect definitions and the list of live effect nodes. ParseAnimEffectData
 * reads a text of a count and per-definition records of a name, frame count and
 * rectangle-plus-wait frames into g_animEffectData, and logs each refusal or repaired value.
 * g_animEffects.Add links a node for a definition and an owner at the list tail.
 * ANIM_EFFECT::Animate steps one node's frame by the waits, where -1 loops and -2 holds. DrawAll
 * ages, fades, prunes and batches the nodes per texture. TearDown releases nodes and definitions
 * between tests so each starts empty.
 */
#include "effects/anim_effect.h"


#include <climits>
#include <string>
#include <vector>

#include "graphics/camera.h"
#include "graphics/model_object.h"
#include "graphics/render_state.h"
#include "tests/effects/anim/anim_test_support.h"
#include "tests/graphics/graphics_fixture.h"

namespace anim_test {
namespace {

using graphics_test::GraphicsTest;

class AnimEffectTest : public GraphicsTest {
protected:
    // Releases the live nodes before the definition data they were built from.
    void TearDown() override {
        g_animEffects.Release();
        FreeAnimEffectData();
        GraphicsTest::TearDown();
    }
    // A node's frames as Animate walks them.
    static std::vector<int> Frames(int definition, int steps) {
        MODEL_OBJECT owner;
        EXPECT_TRUE(g_animEffects.Add(definition, &owner, -1, 0, 0));
        ANIM_EFFECT* node = ANIM_EFFECT::m_pTail;
        std::vector<int> frames;
        for (int i = 0; i < steps; ++i) {
            ANIM_EFFECT::Animate(node);
            frames.push_back(node->m_nFrame);
        }
        return frames;
    }
    // Counts nodes from the sentinel head's successor; the head itself is not a live effect.
    static int Live() {
        int n = 0;
        for (ANIM_EFFECT* node = ANIM_EFFECT::m_head.m_pNext; node; node = node->m_pNext) ++n;
        return n;
    }
};

TEST_F(AnimEffectTest, DefinitionTextsAreReadOrRefusedWithALine) {
    struct Case {
        const char* what;
        std::string text;
        // A refused text leaves the definition count at 0, which the loop below checks.
        int count;          // definitions kept, -1 when refused
        const char* line;   // what the refusal says
    } cases[] = {
        {"labels and comments are free text", "Flip books, two of them.\ncount:2,\n# a flash\nname:a.bmp,\nframes:1,\n"
                                               "{0,0,8,8} wait:-2,\n# smoke\nname:b.bmp,\nframes:2,\n{8,0,16,8} wait:1,"
                                               "{16,0,24,8} wait:-1,\n",
         2, nullptr},
        {"CR LF line ends", "count:1,\r\n#\r\nname:a.bmp,\r\nframes:1,\r\n{0,0,8,8}\r\nwait:-2,\r\n", 1, nullptr},
        {"no definitions", "count:0,", 0, nullptr},
        {"empty text", "", -1, "no definition count"},
        {"more than 64", "count:65,", -1, "65 definitions, at most 64"},
        {"a negative count", "count:-1,", -1, "-1 definitions"},
        {"fewer records than the count", "count:2,#name:a,frames:1,{0,0,8,8}wait:-2,", -1, "no '#' for definition 1"},
        {"no frames", "count:1,#name:a,frames:0,", -1, "definition 0 has 0 frames"},
        {"too many frames", "count:1,#name:a,frames:5000,", -1, "definition 0 has 5000 frames"},
        {"the text ends in a frame", "count:1,#name:a,frames:2,{0,0,8,8}wait:1,{0,0,8", -1, "definition 0 breaks off in frame 1"},
        {"a frame without its rectangle", "count:1,#name:a,frames:2,{0,0,8,8}wait:1,wait:-2,", -1,
         "definition 0 breaks off in frame 1"},
        {"the text ends before the frame count", "count:1,#name:a,", -1, "the text ends in definition 0"},
        // Read as 0, as it always was, and said.
        {"a rectangle value that is not a number", "count:1,#name:a,frames:1,{0,x8,8,8}wait:-2,", 1,
         "definition 0, frame 0, rectangle: 'x8' is not a number (read as 0)"},
        // Beyond int: counts said as the file has them, values read as the nearest int.
        {"a count beyond int", "count:4294967296,", -1, "4294967296 definitions, at most 64"},
        {"frames beyond int", "count:1,#name:a,frames:4294967297,", -1, "definition 0 has 4294967297 frames"},
        {"a wait beyond int", "count:1,#name:a,frames:1,{0,0,8,8}wait:-4294967296,", 1,
         "definition 0, frame 0, wait: '-4294967296' is out of range (read as -2147483648)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the previous result, and success is expected exactly when the case
        // gives a non-negative count.
        EXPECT_EQ(ParseAnimEffectData(c.text.c_str(), "test.txt"), c.count >= 0);
        EXPECT_EQ(g_animEffectDataCount, c.count >= 0 ? c.count : 0);
    }
    // All cases log into one buffer, so the refusal lines are searched for after the whole loop,
    // each with the loader's prefix and the file name given.
    std::string log = Log();
    for (const Case& c : cases) {
        if (c.line) {
            EXPECT_NE(log.find(std::string("ANIM_EFFECT::Load -> test.txt: ") + c.line), std::string::npos) << c.what;
        }
    }
}

TEST_F(AnimEffectTest, DefinitionsHoldTheirNamesRectanglesDurationsAndOrder) {
    // Field labels are free text, so "n" and "sheet" work as well as "count" and "name", and the
    // backslash in the name is kept as written.
    ASSERT_TRUE(ParseAnimEffectData("n:1,#sheet:image\\x.bmp,frames:2,{1,2,3,4} wait:5,{10,20,30,40} wait:-1,", "t"));
    const ANIM_EFFECT_DATA& d = g_animEffectData[0];
    EXPECT_STREQ(d.m_szName, "image\\x.bmp");
    ASSERT_EQ(d.m_nFrames, 2);
    EXPECT_EQ(d.m_pRect[1][0], 10.0f);
    EXPECT_EQ(d.m_pRect[1][3], 40.0f);
    EXPECT_EQ(d.m_pnWait[0], 5);
    EXPECT_EQ(d.m_pnWait[1], -1);
    // The second frame's order entry is its own index, 1.
    EXPECT_EQ(d.m_pnOrder[1], 1);
}

TEST_F(AnimEffectTest, TheShippedDefinitionsParseWholeAndEndInALoopOrAHold) {
    // Reads the game's real definition file from the configured game folder, not from the scratch
    // folder.
    std::string text = test_support::ReadFile(std::string(VARNELD_GAME_DIR) + "/Effect/EffectData.txt");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(ParseAnimEffectData(text.c_str(), "EffectData.txt"));
    ASSERT_GT(g_animEffectDataCount, 0);
    for (int i = 0; i < g_animEffectDataCount; ++i) {
        const ANIM_EFFECT_DATA& d = g_animEffectData[i];
        int last = d.m_pnWait[d.m_nFrames - 1];
        // Every shipped definition must end in a loop or hold marker; otherwise its animation
        // would stop on the last frame by falling off the end.
        EXPECT_TRUE(last == ANIM_EFFECT_WAIT_LOOP || last == ANIM_EFFECT_WAIT_HOLD) << i;
    }
    // A clean parse writes no loader line at all.
    EXPECT_EQ(Log().find("ANIM_EFFECT::Load"), std::string::npos);
}

TEST_F(AnimEffectTest, FramesStepByTheirDurationsLoopToFrameOneAndHold) {
    ASSERT_TRUE(ParseAnimEffectData("n:3,"
                                    "#a:,f:3,{0,0,1,1}:2,{1,0,2,1}:2,{2,0,3,1}:-1,"
                                    "#b:,f:2,{0,0,1,1}:1,{1,0,2,1}:-2,"
                                    "#c:,f:2,{0,0,1,1}:0,{1,0,2,1}:0,",
                                    "t"));
    // Waits 2, 2, -1 show frame 0 twice, frame 1 three times and frame 2 once. The -1 then loops
    // back to frame 1, not frame 0, and the pattern of 1, 1, 1, 2 repeats.
    EXPECT_EQ(Frames(0, 12), (std::vector<int>{0, 0, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1}));
    // The -2 on the last frame holds frame 1 for good after one step on frame 0.
    EXPECT_EQ(Frames(1, 6), (std::vector<int>{0, 1, 1, 1, 1, 1}));
    // No loop or hold at the end: the last frame stays.
    EXPECT_EQ(Frames(2, 5), (std::vector<int>{1, 1, 1, 1, 1}));
    // The held second frame's rectangle starts at x 1, so the node shows that frame's rectangle,
    // not the first.
    EXPECT_EQ(ANIM_EFFECT::m_pTail->m_fRect[0], 1.0f);
}

TEST_F(AnimEffectTest, AnAnimationWithFadeTenEndsAfterTwentySixStepsAndFadeZeroNeverDies) {
    ASSERT_TRUE(ParseAnimEffectData("n:1,#a:,f:1,{0,0,1,1}:-2,", "t"));
    MODEL_OBJECT owner;
    owner.m_vPos = VECTOR(1, 2, 3);
    // A fade of 10 lowers the life by 10 per DrawAll: 245 after the first step and 5 after the
    // twenty-fifth.
    ASSERT_TRUE(g_animEffects.Add(0, &owner, static_cast<int>(0xff8080ffu), 10, 2));
    // A fade of 0 keeps this node at full life, so it outlives the first.
    ASSERT_TRUE(g_animEffects.Add(0, &owner, 0, 0, 0));
    ANIM_EFFECT* first = ANIM_EFFECT::m_head.m_pNext;
    EXPECT_EQ(first->m_wRed, 0x80ff);
    EXPECT_EQ(first->m_vPos.z, 3.0f);
    std::vector<short> lives;
    for (int frame = 0; frame < 25; ++frame) {
        g_animEffects.DrawAll();
        ASSERT_EQ(Live(), 2);
        lives.push_back(ANIM_EFFECT::m_head.m_pNext->m_sLife);
    }
    EXPECT_EQ(lives.front(), 245);
    EXPECT_EQ(lives.back(), 5);
    // The 26th step takes it to 0: drawn once more, invisible, then dropped by the next count pass.
    g_animEffects.DrawAll();
    EXPECT_EQ(Live(), 1);
    for (int frame = 0; frame < 300; ++frame) g_animEffects.DrawAll();
    ASSERT_EQ(Live(), 1);
    // Three hundred more draws leave the fade-0 node alive with its life still 255.
    EXPECT_EQ(ANIM_EFFECT::m_head.m_pNext->m_sLife, 255);
    // The tail moved back when the first node went: new nodes still join the list.
    ASSERT_TRUE(g_animEffects.Add(0, &owner, 0, 0, 0));
    EXPECT_EQ(Live(), 2);
}

TEST_F(AnimEffectTest, AWaitReadAsTheLargestIntHoldsItsFrameAndNeverOverflowsTheTick) {
    ASSERT_TRUE(ParseAnimEffectData("n:1,#a:,f:2,{0,0,1,1}:99999999999,{1,0,2,1}:-2,", "t"));
    // The eleven-digit wait does not fit an int and is clamped to INT_MAX rather than wrapped.
    ASSERT_EQ(g_animEffectData[0].m_pnWait[0], INT_MAX);
    MODEL_OBJECT owner;
    ASSERT_TRUE(g_animEffects.Add(0, &owner, 0, 0, 0));
    ANIM_EFFECT* node = ANIM_EFFECT::m_pTail;
    // Starting one below the top shows that the tick saturates at INT_MAX instead of overflowing,
    // and frame 0 is never left.
    node->m_nTick = INT_MAX - 1;
    for (int i = 0; i < 3; ++i) {
        ANIM_EFFECT::Animate(node);
        EXPECT_EQ(node->m_nFrame, 0);
        EXPECT_EQ(node->m_nTick, INT_MAX);
    }
}

TEST_F(AnimEffectTest, DefinitionsTheFileDidNotGiveAreRefused) {
    MODEL_OBJECT owner;
    EXPECT_FALSE(g_animEffects.Add(0, &owner, 0, 10, 0));  // nothing read yet
    ASSERT_TRUE(ParseAnimEffectData("n:1,#a:,f:1,{0,0,1,1}:-2,", "t"));
    // Only definition 0 was read, so index 1 and a null owner are refused and add nothing.
    EXPECT_FALSE(g_animEffects.Add(1, &owner, 0, 10, 0));
    EXPECT_FALSE(g_animEffects.Add(0, nullptr, 0, 10, 0));
    EXPECT_TRUE(g_animEffects.Add(256, &owner, 0, 10, 0));  // the low 8 bits: definition 0
    EXPECT_EQ(Live(), 1);
}

TEST_F(AnimEffectTest, AMissingFileWritesOneOpenErrorLineAndKeepsWhatWasRead) {
    ASSERT_TRUE(ParseAnimEffectData("n:1,#a:,f:1,{0,0,1,1}:-2,", "t"));
    // The load is attempted from the scratch folder, fails to open, and leaves the definition read
    // just before in place.
    EXPECT_FALSE(g_animEffects.Load());  // the scratch folder has no Effect folder
    EXPECT_EQ(g_animEffectDataCount, 1);
    FreeAnimEffectData();
    g_animEffects.Release();
    std::string log = Log();
    const std::string line = "OpenError -> Effect\\EffectData.txt: cannot be opened (No such file or directory)\n";
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // The open failure is logged exactly once, and neither the loader nor Release adds lines of
    // its own.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "one line only";
    EXPECT_EQ(log.find("ANIM_EFFECT"), std::string::npos);
    EXPECT_EQ(log.find("Release"), std::string::npos);
}

TEST_F(AnimEffectTest, TheShippedSheetsLoadAndTwoDefinitionsDrawInTwoBatches) {
    Start();
    {
        // Loads from the game folder and restores the previous working directory when the block
        // ends.
        ScopedDirectory game(VARNELD_GAME_DIR);
        ASSERT_TRUE(g_animEffects.Load());
    }
    ASSERT_GE(g_animEffectDataCount, 4);
    for (int i = 0; i < g_animEffectDataCount; ++i) EXPECT_TRUE(g_animEffectTextures[i].m_bLoaded) << i;
    MODEL_OBJECT owner;
    ASSERT_TRUE(g_animEffects.Add(3, &owner, 0, 10, 0));
    ASSERT_TRUE(g_animEffects.Add(0, &owner, static_cast<int>(0xff8080ffu), 10, 2));
    ASSERT_TRUE(g_animEffects.Add(3, &owner, 0, 10, 0));
    // Dropping each texture's vertex buffer first makes the counts below show only what this
    // DrawAll wrote.
    for (TEXTURE& t : g_animEffectTextures)
        if (t.m_pVB) {
            t.m_pVB->Release();
            t.m_pVB = nullptr;
        }
    g_animEffects.DrawAll();
    // One node of definition 0 gives 4 vertices; two nodes of definition 3 share one batch of 8;
    // definition 1 has no node and no buffer.
    EXPECT_EQ(VertexCount(&g_animEffectTextures[0]), 4u);
    EXPECT_EQ(VertexCount(&g_animEffectTextures[3]), 8u);
    EXPECT_EQ(VertexCount(&g_animEffectTextures[1]), 0u);
    // The blow's flash is white at the alpha of its life.
    EXPECT_EQ(FirstVertexColour(&g_animEffectTextures[0]), 0xF5FFFFFFu);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(Log().find("open error"), std::string::npos);
}

TEST_F(AnimEffectTest, TheFlashOfALandedBlowShowsOnTheScreen) {
    Start();
    {
        ScopedDirectory game(VARNELD_GAME_DIR);
        ASSERT_TRUE(g_animEffects.Load());
    }
    LookAtOrigin();
    MODEL_OBJECT owner;
    ASSERT_TRUE(g_animEffects.Add(0, &owner, static_cast<int>(0xff8080ffu), 10, 2));
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    g_animEffects.DrawAll();
    device->EndScene();
    // The flash drawn at the origin in front of the camera must light more than 100 back-buffer
    // pixels.
    EXPECT_GT(LitPixels(), 100);
}

}  // namespace
}  // namespace anim_test
