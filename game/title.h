// The title scene: the title picture in three cut-outs, the middle one pulsing; 'X' fades to
// the stage select.
#pragma once

#include "core/sound.h"
#include "graphics/texture.h"

class TITLE {
public:
    bool Create();
    bool Delete();
    bool Frame();

    TEXTURE m_texTitle;
    SOUND m_sound;  // never loaded; its release silences every sound
};

// The pulsing strip's alpha at a time: (cos t + 1) / 2 * 200 + 55, cut to an integer.
int TitlePulseAlpha(float time);

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern TITLE g_title;

// Kept across visits: the pulse's clock and the pending leave.
extern float g_fTitleTime;
extern unsigned char g_bTitleLeave;
