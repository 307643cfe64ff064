// The key pad: the keyboard as 22 game buttons, polled once a frame, with held, triggered-once
// and repeating queries.
#pragma once

constexpr int KEY_PAD_BUTTONS = 22;

// No constructor: the one pad lives in the globals and starts zero-filled.
class KEY_PAD {
public:
    void Update(int unused);
    bool IsHeld(int button);
    bool IsTriggered(int button);
    bool IsRepeated(int button);
    // Nothing in the game calls it.
    bool Reset();
    // Nothing in the game calls it.
    bool Press(int button);
    // Nothing in the game calls it.
    bool Release(int button);
    void CountHoldFrames();

    unsigned char m_byHeld[KEY_PAD_BUTTONS];
    unsigned char m_byReleased[KEY_PAD_BUTTONS];
    unsigned int m_dwHoldFrames[KEY_PAD_BUTTONS];
};

extern KEY_PAD g_keyPad;
