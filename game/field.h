// The field scene. Until the stage, characters and effects exist, the field only clears the
// screen and shows the kill count, so every scene change runs through it.
#pragma once

extern int g_nKillCount;
extern unsigned char g_bStageEnd;

class FIELD {
public:
    bool Create();
    bool Delete();
    bool Frame();
};

extern FIELD g_field;

// Clears the screen and draws "%d匹斬り" with the kill count.
bool DrawKillCount();
