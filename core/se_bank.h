// The sound-effect bank: sixteen effects, each with eight voices used in turn so that quick
// repeats overlap instead of cutting each other off.
#pragma once

#include "core/sound.h"

constexpr int SE_VOICE_COUNT = 8;
constexpr int SE_COUNT = 16;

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
