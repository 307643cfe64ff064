// Effect animations: camera-facing flip books played at a point of the world while they fade,
// the flash where a blow lands. The flip books come from "Effect\EffectData.txt"; definition n
// draws with the sheet g_animEffectTextures[n].
#pragma once

#include "core/math.h"
#include "graphics/texture.h"

class MODEL_OBJECT;

constexpr int ANIM_EFFECT_DATA_MAX = 64;
constexpr int ANIM_EFFECT_NAME_SIZE = 260;
// A definition holds at most this many frames; a larger count is taken for a damaged file.
constexpr int ANIM_EFFECT_FRAME_MAX = 1024;
// Durations with a meaning of their own.
constexpr int ANIM_EFFECT_WAIT_LOOP = -1;  // on to frame 1 at the next tick
constexpr int ANIM_EFFECT_WAIT_HOLD = -2;  // stay on this frame

struct ANIM_EFFECT_DATA {
    float (*m_pRect)[4];  // left, top, right, bottom in texels, one per frame
    int* m_pnWait;
    int* m_pnOrder;  // entry j is j
    int m_nFrames;
    char m_szName[ANIM_EFFECT_NAME_SIZE];
};

// A self-linked list: the class is node and manager at once; heap nodes are zero-filled blocks
// on which no constructor runs. Reached through g_animEffects.
class ANIM_EFFECT {
public:
    // Reads "Effect\EffectData.txt" and loads each definition's sheet by its name. False when the
    // file does not open (no line) or is damaged (a line names the fault; no definitions then).
    bool Load();
    // The sheets of the definitions read, then every node.
    void Release();
    // Definitions the file did not give are refused (false), as is a failed allocation.
    bool Add(int definition, MODEL_OBJECT* owner, int colour, unsigned char fade, int extra);
    // Once a frame: drop the dead, step and draw the living, one batch per definition.
    void DrawAll();
    // One tick of one node.
    static void Animate(ANIM_EFFECT* node);
    void Unlink(ANIM_EFFECT* previous, ANIM_EFFECT* node);
    void FreeAll();

    int m_nTick;
    int m_nFrame;
    int m_nDefinition;
    MODEL_OBJECT* m_pOwner;
    float m_fRect[4];
    unsigned short m_wRed;
    unsigned short m_wGreen;
    unsigned short m_wBlue;
    VECTOR m_vPos;
    unsigned char m_byFade;
    int m_nExtra;
    short m_sLife;
    ANIM_EFFECT* m_pNext;

    static ANIM_EFFECT m_head;
    static ANIM_EFFECT* m_pTail;
};

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern ANIM_EFFECT g_animEffects;

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern ANIM_EFFECT_DATA g_animEffectData[ANIM_EFFECT_DATA_MAX];
extern int g_animEffectDataCount;
extern TEXTURE g_animEffectTextures[ANIM_EFFECT_DATA_MAX];
// The definitions from a text already in memory (NUL-terminated); name is for the log. On
// success the old definitions are replaced; a damaged text leaves none and logs why.
bool ParseAnimEffectData(const char* text, const char* name);
// Frees the definitions' arrays; the count becomes 0.
void FreeAnimEffectData();
