// The screen transition: the full-screen fade over every scene change, driven by a table of
// presets (start, step, end) and an effect per pair of presets.
#pragma once

constexpr int TRANSITION_PRESETS = 20;
constexpr int TRANSITION_EFFECTS = 10;

// The two presets the game starts: a scene leaves under the fade to black and the next one comes
// in under the fade from black. No other preset is ever started.
constexpr int TRANSITION_FADE_OUT = 2;
constexpr int TRANSITION_FADE_IN = 3;

struct TRANSITION_PRESET {
    int nStart;
    int nStep;
    int nEnd;
};

class SCREEN_TRANSITION {
public:
    // False, changing nothing, while a transition is active or for a preset outside the table.
    bool Start(int preset);
    // Once a frame: steps the value, draws the preset's effect; false on the step that ends it.
    bool Update();
    bool IsActive();

    static bool DrawWhite(SCREEN_TRANSITION* transition);
    static bool DrawBlack(SCREEN_TRANSITION* transition);
    static bool LayOutColumns(SCREEN_TRANSITION* transition);
    static bool LayOutNarrowingColumns(SCREEN_TRANSITION* transition);
    static bool LayOutRows(SCREEN_TRANSITION* transition);
    static bool LayOutNarrowingRows(SCREEN_TRANSITION* transition);
    static bool SetAfterimageAlpha(SCREEN_TRANSITION* transition);
    static bool SetBlend(SCREEN_TRANSITION* transition);
    static bool DrawNothing(SCREEN_TRANSITION* transition);

    int m_nTarget;
    int m_nValue;
    int m_nPreset;
    int m_nStep;
    unsigned char m_byActive;
};

// Each effect is called with the transition it draws.
using TRANSITION_EFFECT = bool (*)(SCREEN_TRANSITION* transition);

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern SCREEN_TRANSITION g_transition;

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern const TRANSITION_PRESET TransitionPresets[TRANSITION_PRESETS];
extern const TRANSITION_EFFECT TransitionEffects[TRANSITION_EFFECTS];
// The afterimage alpha effect 6 asks for: min(3 * value + 64, 255), in 16 bits.
int TransitionAfterimageAlpha(int value);
