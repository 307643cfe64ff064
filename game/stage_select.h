// The stage select: one picture per stage file found, Left and Right with a cross-fade, 'Z'
// back to the title and 'X' into the field on the stage shown.
#pragma once

#include "core/sound.h"
#include "graphics/texture.h"

constexpr int STAGE_SELECT_MAX = 16;

class STAGE_SELECT {
public:
    bool Create();
    bool Delete();
    bool Frame();

    TEXTURE m_texStage[STAGE_SELECT_MAX];
    SOUND m_sound;  // never loaded; its release silences every sound
};

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern STAGE_SELECT g_stageSelect;

// Kept from one visit to the next.
extern int g_nStageCount;
extern int g_nSelectedStage;
extern int g_nPrevStage;
extern short g_nStageFade;
extern unsigned char g_bStageSelectLeave;
extern int g_nStageSelectNext;  // 1: the title, 2: the field
