// The sound-effect bank: sixteen effects, each with eight voices used in turn so that quick
// repeats overlap instead of cutting each other off.
#pragma once

#include "core/sound.h"

constexpr int SE_VOICE_COUNT = 8;
constexpr int SE_COUNT = 16;

// The effects the game plays; the others are loaded and never played.
constexpr int SE_HIT = 0;     // a blow lands on a character not already hit
constexpr int SE_ATTACK = 1;  // the player starts an attack
constexpr int SE_JUMP = 3;    // the player jumps
constexpr int SE_DEATH = 7;   // the player's health has run out

class SE {
public:
    SE();

    bool Load(const char* pszFileName);
    bool Play();
    bool Release();

    int m_nNextVoice;
    char m_reserved[32];
    // Voice 0 is loaded; the others are copies of it and share its segment.
    SOUND m_voice[SE_VOICE_COUNT];
};

class SE_BANK {
public:
    bool LoadAll();
    bool ReleaseAll();
    // Effects 0 to 15 (the number's low 8 bits); any other number plays nothing and gives false.
    bool Play(int nNumber);

    SE m_se[SE_COUNT];
};

extern SE_BANK g_seBank;
