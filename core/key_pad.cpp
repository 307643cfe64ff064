#include "core/key_pad.h"

#include "platform/win32/win32.h"

namespace {

// One latch per button, shared by every caller: the first to ask about a press takes it.
unsigned char s_byTriggerLatch[KEY_PAD_BUTTONS];

struct KEY_BINDING {
    int nVirtualKey;
    int nButton;
};

// In the order the keys are polled.
constexpr KEY_BINDING KEY_BINDINGS[] = {
    {'Z', BUTTON_Z}, {'X', BUTTON_X}, {'A', BUTTON_A}, {'S', BUTTON_S}, {'Q', BUTTON_Q}, {'W', BUTTON_W},
    {VK_LSHIFT, BUTTON_LEFT_SHIFT}, {VK_RSHIFT, BUTTON_RIGHT_SHIFT},
    {VK_RIGHT, BUTTON_RIGHT}, {VK_LEFT, BUTTON_LEFT}, {VK_UP, BUTTON_UP}, {VK_DOWN, BUTTON_DOWN},
    {VK_SPACE, BUTTON_SPACE},
};

// Buttons come from game code as plain ints; anything outside the pad is never down.
bool IsButton(int button) { return button >= 0 && button < KEY_PAD_BUTTONS; }

}  // namespace

bool IsKeyHeld(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void KEY_PAD::Update(int) {
    CountHoldFrames();
    for (unsigned char& held : m_byHeld) held = 0;
    for (const KEY_BINDING& binding : KEY_BINDINGS) {
        if (IsKeyHeld(binding.nVirtualKey)) m_byHeld[binding.nButton] = 1;
    }
    for (int i = 0; i < KEY_PAD_BUTTONS; ++i) {
        if (!m_byHeld[i]) s_byTriggerLatch[i] = 0;
    }
}

bool KEY_PAD::IsHeld(int button) { return IsButton(button) && m_byHeld[button]; }

bool KEY_PAD::IsTriggered(int button) {
    if (!IsButton(button)) return false;
    if (m_byHeld[button] && !s_byTriggerLatch[button]) {
        s_byTriggerLatch[button] = 1;
        return true;
    }
    return false;
}

// The first repeat comes 9 frames after the press, then one every 3. The hold count is not
// checked against the held flag, so the frame of the release can report one more.
bool KEY_PAD::IsRepeated(int button) {
    if (!IsButton(button)) return false;
    if (IsTriggered(button)) return true;
    unsigned int frames = m_dwHoldFrames[button];
    if (frames >= 7 && frames % 3 == 0) {
        s_byTriggerLatch[button] = 1;
        return true;
    }
    return false;
}

bool KEY_PAD::Reset() {
    for (int i = 0; i < KEY_PAD_BUTTONS; ++i) {
        m_byHeld[i] = 0;
        m_byReleased[i] = 0;
        m_dwHoldFrames[i] = 0;
        s_byTriggerLatch[i] = 0;
    }
    return true;
}

bool KEY_PAD::Press(int button) {
    if (IsButton(button)) m_byHeld[button] = 1;
    return true;
}

bool KEY_PAD::Release(int button) {
    if (IsButton(button)) {
        m_byHeld[button] = 0;
        m_dwHoldFrames[button] = 0;
        m_byReleased[button] = 1;
    }
    return true;
}

void KEY_PAD::CountHoldFrames() {
    for (int i = 0; i < KEY_PAD_BUTTONS; ++i) m_dwHoldFrames[i] = m_byHeld[i] ? m_dwHoldFrames[i] + 1 : 0;
}
