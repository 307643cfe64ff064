// Orbs that fly from a defeated enemy to the player's weapon, and the spark trails that run along
// a weapon. Neither has a mesh: each frame they leave effect particles where they are.
#pragma once

#include "core/math.h"

class MODEL_OBJECT;

// Eases a point toward a moving target along a Hermite curve that first backs away, then
// reaches the target at t = 1; past 1 a new curve starts from where the point stands.
class MOTION {
public:
    MOTION();

    bool Init(VECTOR start, VECTOR* target);
    void SetTarget(VECTOR* target);
    VECTOR GetPosition();
    // True when the new position lies closer to the target than arrive; false with no target.
    bool Step(float arrive, float dt);

    VECTOR m_vPos;
    VECTOR m_vStart;
    VECTOR* m_pTarget;  // the caller's; may live for one step only
    float m_fT;
};

// The orb list: node and list at once, reached through the handle g_orbs.
class ORB {
public:
    // Flies from the source's position to the player's weapon bone B on target.
    bool Add(int unused, MODEL_OBJECT* source, MODEL_OBJECT* target);
    void UpdateAll();
    bool Create();
    void Delete();
    void Unlink(ORB* previous, ORB* node);
    void FreeAll();

    ORB* m_pNext;
    MODEL_OBJECT* m_pTarget;
    MOTION m_motion;

    static ORB s_head;  // sentinel: its next is the first orb
    static ORB* s_pTail;
};

extern ORB g_orbs;

// The player the orbs fly to: its weapon bones, and the energy an arrival refills. The field
// points these at its player; unset, an orb flies to the body's position and refills nothing.
struct ORB_PLAYER {
    const int* m_pWeaponBoneA;
    const int* m_pWeaponBoneB;
    float* m_pEnergy;
    int* m_pEnergyFrames;
};

extern ORB_PLAYER g_orbPlayer;

// Sparks thrown between two bones of a model until the head has reached bone B six times.
class SPARK_TRAIL {
public:
    // A period below 1 is taken as 1.
    bool Add(MODEL_OBJECT* model, int boneA, int boneB, int period, float unused);
    void UpdateAll();
    void Unlink(SPARK_TRAIL* previous, SPARK_TRAIL* node);
    void FreeAll();

    SPARK_TRAIL* m_pNext;
    MODEL_OBJECT* m_pModel;
    int m_nPeriod;
    int m_nBoneA;
    int m_nBoneB;
    MOTION m_motion;
    int m_nArrivals;
    int m_nFrames;

    static SPARK_TRAIL s_head;
    static SPARK_TRAIL* s_pTail;
};

extern SPARK_TRAIL g_sparkTrails;

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// World position of captured matrix bone of body at its last skinned draw; a bone outside the
// captured array gives the body's own position.
VECTOR BoneWorldPosition(const MODEL_OBJECT* body, int bone);
