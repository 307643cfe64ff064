/*
 * Drives the global key pad through scripted key states, with one Update per simulated frame. It
 * checks the bindings of keys to buttons, that unbound and out-of-range buttons are ignored, and
 * the one-shot trigger latch. It also checks the auto-repeat timing, the counting of hold frames,
 * and the flags that Press, Release and Reset set. SetUp scripts the keys and resets the pad so
 * that hold counts, latches and released flags never carry over between tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/key_pad.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"

namespace {

constexpr int RIGHT = 0;
constexpr int Z = 4;

class KeyPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::Reset();
        testctl::ScriptKeys(true);
        g_keyPad.Reset();
    }
    void TearDown() override {
        g_keyPad.Reset();
        testctl::Reset();
    }
    // One frame's poll with the given key down or up.
    static void Frame(int virtualKey, bool down) {
        testctl::SetKey(virtualKey, down);
        g_keyPad.Update(0);
    }
};

}  // namespace

// By number, as the bindings were first written, and by the name the scenes read.
TEST_F(KeyPadTest, EveryKeyDrivesItsOwnButtonOnly) {
    struct Binding {
        int virtualKey;
        int button;
        int name;
    } bindings[] = {
        {VK_RIGHT, 0, BUTTON_RIGHT}, {VK_LEFT, 1, BUTTON_LEFT},   {VK_UP, 2, BUTTON_UP},
        {VK_DOWN, 3, BUTTON_DOWN},   {'Z', 4, BUTTON_Z},          {'X', 5, BUTTON_X},
        {'A', 6, BUTTON_A},          {'S', 7, BUTTON_S},          {VK_SPACE, 9, BUTTON_SPACE},
        {'Q', 10, BUTTON_Q},         {'W', 11, BUTTON_W},         {VK_LSHIFT, 12, BUTTON_LEFT_SHIFT},
        {VK_RSHIFT, 13, BUTTON_RIGHT_SHIFT},
    };
    // Each key is released after its frame so the next binding starts with nothing held.
    for (const Binding& b : bindings) {
        SCOPED_TRACE(b.button);
        Frame(b.virtualKey, true);
        // No key maps to button 8, so the numbers skip from 7 to 9.
        for (int button = 0; button < KEY_PAD_BUTTONS; ++button) EXPECT_EQ(g_keyPad.IsHeld(button), button == b.button);
        EXPECT_TRUE(g_keyPad.IsHeld(b.name));
        Frame(b.virtualKey, false);
    }
}

TEST_F(KeyPadTest, UnboundButtonsAreNeverHeld) {
    // Every virtual key is held down at once, so any button with a binding would show as held.
    for (int vk = 1; vk < 256; ++vk) testctl::SetKey(vk, true);
    g_keyPad.Update(0);
    for (int button : {8, 14, 15, 16, 17, 18, 19, 20, 21}) {
        EXPECT_FALSE(g_keyPad.IsHeld(button)) << button;
        EXPECT_FALSE(g_keyPad.IsTriggered(button)) << button;
    }
    for (int outside : {-1, 22, 1000}) {
        EXPECT_FALSE(g_keyPad.IsHeld(outside));
        EXPECT_FALSE(g_keyPad.IsTriggered(outside));
        EXPECT_FALSE(g_keyPad.IsRepeated(outside));
        // Press and Release still return true for numbers outside the table.
        EXPECT_TRUE(g_keyPad.Press(outside));
        EXPECT_TRUE(g_keyPad.Release(outside));
    }
}

TEST_F(KeyPadTest, ThirtyFrameHoldTriggersOnceAndRepeatsNineFramesOnThenEveryThird) {
    std::vector<int> triggered, repeated;
    for (int frame = 1; frame <= 30; ++frame) {
        // Z is set directly while Frame sets the right arrow and polls, so both are held together
        // every frame.
        testctl::SetKey('Z', true);
        Frame(VK_RIGHT, true);
        EXPECT_TRUE(g_keyPad.IsHeld(RIGHT)) << frame;
        EXPECT_TRUE(g_keyPad.IsHeld(Z)) << frame;
        if (g_keyPad.IsTriggered(Z)) triggered.push_back(frame);
        if (g_keyPad.IsRepeated(RIGHT)) repeated.push_back(frame);
    }
    EXPECT_EQ(triggered, std::vector<int>({1}));
    // Repeats fire when the hold count of earlier frames is 0, or is at least 9 and a multiple of
    // 3 past 9. Frame 13 has a count of 12, which is 3 past 9.
    EXPECT_EQ(repeated, std::vector<int>({1, 10, 13, 16, 19, 22, 25, 28}));
}

TEST_F(KeyPadTest, SecondTriggerQueryInTheSameFrameIsFalse) {
    Frame('X', true);
    EXPECT_TRUE(g_keyPad.IsTriggered(5));
    EXPECT_FALSE(g_keyPad.IsTriggered(5));
    EXPECT_FALSE(g_keyPad.IsRepeated(5)) << "the latch is shared by both queries";
}

TEST_F(KeyPadTest, KeyReleasedAndPressedAgainTriggersAgain) {
    Frame('S', true);
    EXPECT_TRUE(g_keyPad.IsTriggered(7));
    Frame('S', true);
    EXPECT_FALSE(g_keyPad.IsTriggered(7));
    Frame('S', false);
    EXPECT_FALSE(g_keyPad.IsTriggered(7));
    Frame('S', true);
    EXPECT_TRUE(g_keyPad.IsTriggered(7));
}

TEST_F(KeyPadTest, RepeatIsReportedInTheReleaseFrameOfANineFrameHold) {
    for (int frame = 0; frame < 9; ++frame) {
        Frame(VK_LEFT, true);
        // Repeat is queried each held frame, consuming the frame-1 report, so the later check sees
        // only the release-frame result.
        g_keyPad.IsRepeated(1);
    }
    Frame(VK_LEFT, false);
    EXPECT_FALSE(g_keyPad.IsHeld(1));
    // In the release frame the count still holds 9 from the earlier frames, which is the first
    // repeat slot. The next poll clears it.
    EXPECT_EQ(g_keyPad.m_dwHoldFrames[1], 9u);
    EXPECT_TRUE(g_keyPad.IsRepeated(1));
    Frame(VK_LEFT, false);
    EXPECT_EQ(g_keyPad.m_dwHoldFrames[1], 0u);
    EXPECT_FALSE(g_keyPad.IsRepeated(1));
}

TEST_F(KeyPadTest, HoldFramesCountTheFramesBeforeThisOne) {
    Frame(VK_UP, true);
    EXPECT_EQ(g_keyPad.m_dwHoldFrames[2], 0u);
    Frame(VK_UP, true);
    EXPECT_EQ(g_keyPad.m_dwHoldFrames[2], 1u);
    Frame(VK_UP, true);
    EXPECT_EQ(g_keyPad.m_dwHoldFrames[2], 2u);
}

TEST_F(KeyPadTest, PressReleaseAndResetSetTheirFlags) {
    EXPECT_TRUE(g_keyPad.Press(9));
    EXPECT_TRUE(g_keyPad.IsHeld(9));
    // Counting without polling the keys raises the count of the pressed button from 0 to 1.
    g_keyPad.CountHoldFrames();
    EXPECT_EQ(g_keyPad.m_dwHoldFrames[9], 1u);
    EXPECT_TRUE(g_keyPad.Release(9));
    EXPECT_FALSE(g_keyPad.IsHeld(9));
    EXPECT_EQ(g_keyPad.m_dwHoldFrames[9], 0u);
    EXPECT_EQ(g_keyPad.m_byReleased[9], 1);

    Frame(VK_DOWN, true);
    EXPECT_TRUE(g_keyPad.IsTriggered(3));
    EXPECT_EQ(g_keyPad.m_byReleased[9], 1) << "the poll leaves the released flags alone";
    EXPECT_TRUE(g_keyPad.Reset());
    EXPECT_FALSE(g_keyPad.IsHeld(3));
    EXPECT_EQ(g_keyPad.m_byReleased[9], 0);
    // After Reset, pressing again yields a fresh trigger.
    g_keyPad.Press(3);
    EXPECT_TRUE(g_keyPad.IsTriggered(3)) << "Reset clears the latches too";
}
