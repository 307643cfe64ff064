// The key pad: the keyboard as 22 game buttons, polled once a frame, with held, triggered-once
// and repeating queries.
#pragma once

constexpr int KEY_PAD_BUTTONS = 22;

// The buttons, named for the keys that drive them (the bindings are in core/key_pad.cpp);
// buttons 8 and 14 to 21 have no key.
constexpr int BUTTON_RIGHT = 0;
constexpr int BUTTON_LEFT = 1;
constexpr int BUTTON_UP = 2;
constexpr int BUTTON_DOWN = 3;
constexpr int BUTTON_Z = 4;
constexpr int BUTTON_X = 5;
constexpr int BUTTON_A = 6;
constexpr int BUTTON_S = 7;
constexpr int BUTTON_SPACE = 9;
constexpr int BUTTON_Q = 10;
constexpr int BUTTON_W = 11;
constexpr int BUTTON_LEFT_SHIFT = 12;
constexpr int BUTTON_RIGHT_SHIFT = 13;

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

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern KEY_PAD g_keyPad;

// A key or mouse button read straight from the keyboard state, not through the pad: down now
// (the state's high bit). The field's debug keys, the camera keys and the player's keys other
// than the arrows are read this way, so rebinding a pad button does not move them.
bool IsKeyHeld(int virtualKey);
