// The transform and draw state of everything placed in the world, with the movement state the
// game world keeps on it. A plain value: embedded, copied whole and passed by value.
#pragma once

#include "core/math.h"
#include "core/box.h"

constexpr int MODEL_OBJECT_CAPTURES = 32;

class MODEL_OBJECT {
public:
    MODEL_OBJECT();
    ~MODEL_OBJECT() {}

    // Z-X-Y order: turned about Z, then X, then Y, then scaled, then moved.
    MATRIX GetWorldMatrix();
    // Nothing in the game calls it.
    MATRIX GetWorldMatrixYXZ();
    // Builds the Z-X-Y matrix into the object and makes it the device's world transform.
    static void SetWorld(MODEL_OBJECT* object);
    // The game world's movement tracking: movement delta, direction of movement and moving flag
    // from the position and the previous position.
    void UpdateMovement();

    float m_fJump;
    float m_fFall;
    float m_fLandCount;
    float m_fScale;
    float m_fRunSpeed;
    VECTOR m_vVelocity;
    unsigned char m_bGround;
    unsigned char m_bWallHit;
    MATRIX m_matWorld;
    VECTOR m_vPos;
    VECTOR m_vPrevPos;
    float m_fAngleZ;
    float m_fAngleX;
    float m_fAngleY;
    VECTOR m_vGroundNormal;
    BOX m_box;
    VECTOR m_vMove;
    float m_fMoveDir;
    float m_fRadius;
    unsigned char m_bMoving;
    MATRIX m_matLookAt;
    MATRIX m_matCaptured[MODEL_OBJECT_CAPTURES];
    int m_nCaptured;
    float m_fAlpha;
    unsigned char m_bEnvMap;
    unsigned char m_nShader;
};
