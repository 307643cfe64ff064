// The model object: its world matrices and the movement the game world tracks on it.
#include "graphics/model_object.h"

#include "core/geometry.h"
#include "graphics/device.h"

namespace {

// The flag only chooses the order of the three rotations; the uniform scale by m_fScale and the
// move to m_vPos follow in both orders, so the two matrices always share their scale and
// translation.
MATRIX BuildWorld(const MODEL_OBJECT& o, bool yxz) {
    MATRIX world;
    if (yxz) {
        world.RotateY(o.m_fAngleY);
        world.RotateX(o.m_fAngleX);
        world.RotateZ(o.m_fAngleZ);
    } else {
        world.RotateZ(o.m_fAngleZ);
        world.RotateX(o.m_fAngleX);
        world.RotateY(o.m_fAngleY);
    }
    world.Scale(o.m_fScale, o.m_fScale, o.m_fScale);
    world.Translate(o.m_vPos.x, o.m_vPos.y, o.m_vPos.z);
    return world;
}

}  // namespace

// Every member starts defined, also those the owners' zero-filled storage used to cover.
MODEL_OBJECT::MODEL_OBJECT()
    : m_fJump(0.0f),
      m_fFall(0.0f),
      m_fLandCount(0.0f),
      m_fScale(1.0f),
      m_fRunSpeed(0.0f),
      m_bGround(0),
      m_bWallHit(0),
      m_fAngleZ(0.0f),
      m_fAngleX(0.0f),
      m_fAngleY(0.0f),
      m_fMoveDir(0.0f),
      m_fRadius(256.0f),
      m_bMoving(0),
      m_nCaptured(0),
      m_fAlpha(1.0f),
      m_bEnvMap(0),
      m_nShader(0) {}

// Stores the matrix in m_matWorld as well as returning it, so each call replaces whatever matrix
// was kept there before.
MATRIX MODEL_OBJECT::GetWorldMatrix() {
    m_matWorld = BuildWorld(*this, false);
    return m_matWorld;
}

MATRIX MODEL_OBJECT::GetWorldMatrixYXZ() {
    m_matWorld = BuildWorld(*this, true);
    return m_matWorld;
}

void MODEL_OBJECT::UpdateMovement() {
    // Only x and z decide direction and the moving flag: with the previous position (0, 5, 0) and
    // the position (0, 3, 0), m_vMove is (0, -2, 0), m_fMoveDir takes the facing m_fAngleY and
    // m_bMoving ends 0. AngleBetweenPoints gets z before x for both points.
    m_vMove = VECTOR(m_vPos.x - m_vPrevPos.x, m_vPos.y - m_vPrevPos.y, m_vPos.z - m_vPrevPos.z);
    if (m_vPos.x == m_vPrevPos.x && m_vPos.z == m_vPrevPos.z)
        m_fMoveDir = m_fAngleY;
    else
        m_fMoveDir = AngleBetweenPoints(m_vPrevPos.z, m_vPrevPos.x, m_vPos.z, m_vPos.x);
    m_bMoving = 1;
    if (m_vMove.z == 0.0f && m_vMove.x == 0.0f) m_bMoving = 0;
}

// The matrix reaches the object even when there is no device; only the SetTransform call waits for
// one.
void MODEL_OBJECT::SetWorld(MODEL_OBJECT* object) {
    MATRIX rotation;
    rotation.RotateZ(object->m_fAngleZ);
    rotation.RotateX(object->m_fAngleX);
    rotation.RotateY(object->m_fAngleY);
    MATRIX world = rotation;
    world.Scale(object->m_fScale, object->m_fScale, object->m_fScale);
    world.Translate(object->m_vPos.x, object->m_vPos.y, object->m_vPos.z);
    object->m_matWorld = world;
    if (IDirect3DDevice8* device = GetGraphicsDevice()) device->SetTransform(D3DTS_WORLD, &object->m_matWorld);
}

