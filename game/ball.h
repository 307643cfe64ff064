// Debug balls: spawned above the player while the left button is held, they bounce on the floor
// cells, slide down slopes, are pushed out of walls and vanish after 500 frames.
#pragma once

#include "core/math.h"
#include "graphics/mesh.h"
#include "graphics/model_object.h"

// A ball is removed on the collision pass that brings its age to this.
constexpr int BALL_LIFETIME = 501;

// Node and list in one; nodes are value-initialised on the heap.
class BALL {
public:
    BALL() : m_pNext(nullptr), m_nAge(0) {}

    static void Load();
    static void Release();
    static bool Spawn(VECTOR position, VECTOR drift);
    static bool UpdateAll();
    static bool CollideAll();
    static bool DrawAll();
    static void Unlink(BALL* previous, BALL* ball);
    // Nothing in the game calls it.
    static void FreeAll();

    BALL* m_pNext;
    MODEL_OBJECT m_body;
    VECTOR m_vDrift;
    VECTOR m_vSpareA;
    VECTOR m_vSpareB;
    int m_nAge;
};

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern BALL g_ballHead;
extern BALL g_balls;
extern MESH g_ballMesh;
