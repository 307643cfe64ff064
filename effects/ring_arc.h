// Small screen-space effects of the effect test scene: rings, points that travel a parabola
// from a start to an end point, and a full-texture sprite that fades in, holds and fades out.
// Only that scene uses them, and no scene change enters it.
#pragma once

#include "graphics/texture.h"

// A self-linked list (the class is node and manager at once); nothing draws rings.
class RING {
public:
    bool Add(float x, float y, float angle, float speed);
    // Rings do not move.
    void UpdateAll();
    // Nothing in the game calls these.
    void Unlink(RING* previous, RING* node);
    void FreeAll();

    RING* m_pNext;
    float m_fX;
    float m_fY;
    float m_fAngle;
    float m_fSpeed;
    float m_fSize;

    static RING m_head;
    static RING* m_pTail;
};

// A self-linked list of points on the parabola through start, middle and end.
class ARC {
public:
    // middle := the midpoint moved by the offset.
    bool Add(float startX, float startY, float middleOffsetX, float middleOffsetY, float endX, float endY);
    // Steps every arc; an arc ends within 32 of its end point, or once it has passed the end's x.
    void UpdateAll();
    void Unlink(ARC* previous, ARC* node);
    // Nothing in the game calls it.
    void FreeAll();

    ARC* m_pNext;
    float m_fX[3];  // start, middle, end
    float m_fUnusedX;
    float m_fY[3];
    float m_fUnusedY;
    float m_fCurX;
    float m_fCurY;
    unsigned char m_byDirection;  // 1: toward larger x
    float m_fStep;

    static ARC m_head;
    static ARC* m_pTail;
};

// Both defined in the system globals module (app/globals.cpp), which constructs the singletons
// in order.
extern RING g_rings;
extern ARC g_arcs;

constexpr unsigned char FADE_IN = 0;
constexpr unsigned char FADE_HOLD = 1;
constexpr unsigned char FADE_OUT = 2;
constexpr unsigned char FADE_DONE = 3;

class FADE {
public:
    // Starts (or restarts) from alpha 0 with steps of 10.
    bool Start(TEXTURE* texture);
    // One frame of the fade with its draw; idle without a texture.
    void Update();

    TEXTURE* m_pTexture;
    unsigned char m_byState;
    unsigned short m_wFadeIn;
    unsigned short m_wFadeOut;
    short m_sAlpha;
    int m_nHold;
};

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// The polynomial of degree n - 1 through the n points at x (Newton's divided differences, nested
// evaluation). A point whose x repeats an earlier one adds nothing; at most 16 points are used.
float NewtonInterpolate(const float* xs, const float* ys, int n, float x);
