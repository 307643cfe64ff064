// Effect particles: short-lived camera-facing sprites cut from one atlas ("image\effect2.bmp"),
// all drawn in one billboard batch per frame. The front end prepares the emission settings and
// spawns; EFFECT is node, list and settings in one, reached through g_effects.
#pragma once

#include "core/math.h"
#include "graphics/sprite.h"
#include "graphics/texture.h"

// Atlas cells the game cuts its particles from, in texels: left, top, right, bottom.
constexpr float EFFECT_RECT_SPARK[4] = {128.0f, 32.0f, 160.0f, 64.0f};
constexpr float EFFECT_RECT_BURST[4] = {128.0f, 0.0f, 160.0f, 32.0f};
constexpr float EFFECT_RECT_GLOW[4] = {0.0f, 512.0f, 64.0f, 576.0f};  // 8 cells side by side

// The pull the game's sparks and glows fall with.
constexpr float EFFECT_GRAVITY = -0.078f;

class EFFECT {
public:
    // One node with the current settings; false only when no memory can be had.
    bool Spawn(VECTOR position, VECTOR velocity, float phaseBSpeed, float phaseASpeed);
    // Once a frame: update every particle, batch, draw with g_effectTexture.
    void DrawAll();
    void Unlink(EFFECT* previous, EFFECT* node);
    void FreeAll();
    void Clear();
    void ResetCount();
    void ResetParams();
    void SetRect(const float* rect);
    void SetTexture(TEXTURE* texture);
    void SetFade(int fade);
    void SetGravity(float gravity);
    void SetScaleStep(float step);
    void SetColor(int red, int green, int blue, int alpha);
    void SetPhases(float phaseA, float phaseB);
    void SetDrift(float drift);
    void SetAccel(VECTOR accel);
    // Nothing in the game calls it.
    void SetSpin(float x, float y, float z, float w);
    void SetAnimation(int frameCount, int delay);
    void SetAnimate(int animate);

    // One frame of one particle: moves it, steps its cell and fills the sprite it shows. True while
    // it lives on.
    static bool Update(EFFECT* node, SPRITE* sprite);

    VECTOR m_vAngle;
    VECTOR m_vSpin;
    TEXTURE* m_pTexture;
    float m_fRect[4];
    VECTOR m_vPos;
    VECTOR m_vVelocity;
    VECTOR m_vOffset;
    VECTOR m_vAccel;
    VECTOR m_vAccelSum;
    VECTOR m_vOrigin;
    float m_fPhaseA;
    float m_fPhaseB;
    float m_fPhaseBSpeed;
    float m_fPhaseASpeed;
    float m_fVSpeed;
    float m_fGravity;
    float m_fDrift;
    short m_sRed;
    short m_sGreen;
    short m_sBlue;
    short m_sAlpha;
    float m_fScale;
    float m_fScaleStep;
    unsigned short m_wFade;
    unsigned char m_byAnimate;
    int m_nDelay;
    int m_nFrame;
    int m_nFrameCount;
    int m_nTick;
    EFFECT* m_pNext;

    static EFFECT m_head;
    static EFFECT* m_pTail;
    static int m_nCount;

    // The emission settings every spawn copies.
    static float m_fSetRect[4];
    static float m_fSetDrift;
    static short m_sSetRed;
    static short m_sSetGreen;
    static short m_sSetBlue;
    static short m_sSetAlpha;
    static unsigned char m_bySetFade;
    static float m_fSetGravity;
    static VECTOR m_vSetSpin;
    static float m_fSetScaleStep;
    static VECTOR m_vSetAccel;
    static TEXTURE* m_pSetTexture;
    static float m_fSetPhaseA;
    static float m_fSetPhaseB;
    static int m_nSetDelay;
    static int m_nSetFrameCount;
    static unsigned char m_bySetAnimate;
};

bool InitEffects();
bool ExitEffects();
void ResetEffectParams();

// The settings the next emitted particles take, by name, for designated initialisers: what a
// caller leaves out is zero, and no rectangle keeps the one set before.
struct EFFECT_PARAMS {
    int nRed = 0;
    int nGreen = 0;
    int nBlue = 0;
    int nAlpha = 0;
    int nFade = 0;
    float fGravity = 0.0f;
    float fScaleStep = 0.0f;
    float fPhaseA = 0.0f;
    float fPhaseB = 0.0f;
    VECTOR vAccel = VECTOR();
    float fDrift = 0.0f;
    const float* pRect = nullptr;
};
void SetEffectParams(const EFFECT_PARAMS& params);
// The delay is truncated toward zero; turns the cell animation on.
void SetEffectAnimation(int frameCount, float delay);
bool EmitEffect(int unused, VECTOR position, VECTOR velocity, float phaseBSpeed, float phaseASpeed);
// Additive blending around the batch, then back to the usual blend.
void DrawEffects();

// Pattern emitters with the current settings; angles in degrees. A count of 0 spawns nothing.
// Nothing in the game calls these.
bool EmitEffectCircle(float x, float y, float speed, float phaseSpeed, unsigned int count);
bool EmitEffectRing(float cx, float cy, float speed, float unused, unsigned int count, float radius, float startAngle,
                    float jitterMin, float jitterMax);
bool EmitEffectSpread(VECTOR position, VECTOR unused, int count);
bool EmitEffectScatter(VECTOR position, float min, float max, int count);
bool EmitEffectToward(VECTOR from, VECTOR to, float speed);
// Empty entry points.
// Nothing in the game calls these.
void EmitEffectReserved1();
void EmitEffectReserved2();

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern EFFECT g_effects;
extern TEXTURE g_effectTexture;
