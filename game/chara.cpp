// The characters; the behaviour states live in game/chara_state.cpp.
#include "game/chara.h"

#include <cmath>

#include "core/geometry.h"
#include "core/random.h"
#include "effects/particle.h"
#include "game/cell_set.h"
#include "game/chara_table.h"
#include "game/field.h"
#include "graphics/render_state.h"
#include "graphics/shadow.h"

namespace {

// Gravity per frame and the fall speed it stops growing at.
constexpr float CHARA_GRAVITY = 0.98f;
constexpr float CHARA_FALL_LIMIT = 125.44f;
// How fast the body leans into a slope, radians per frame.
constexpr float CHARA_TILT_STEP = 0.01f;
// Velocity components at or below this are ignored.
constexpr float CHARA_VELOCITY_DEAD = 1.0f;
// Faster than this on the ground kicks up dust.
constexpr float CHARA_DUST_SPEED = 8.0f;
constexpr int CHARA_DUST_PARTICLES = 8;

}  // namespace

CHARA::CHARA() : m_part() {}

bool CHARA::Create(int type) {
    // Only the table's records name a character; anything else leaves this one as it was.
    if (!IsCharaType(&g_charaTable, type)) return false;
    m_part.m_hitBox.Create(-2.0f, 0.0f, -2.0f, 2.0f, 8.0f, 2.0f);
    CHARA_DATA data = g_charaTable.m_records[type];
    m_model.LoadModel(data.m_szModel);
    m_part.m_motion.Load(data.m_szMotion);
    m_part.m_combo.Load(data.m_szCombo);
    m_part.m_body.m_vPos = VECTOR(0.0f, 0.0f, 0.0f);
    m_part.m_body.m_fScale = data.m_fScale;
    m_part.m_fHealth = m_part.m_fEnergy = 100.0f;
    m_part.m_fGaugeHealth = m_part.m_fHealth;
    m_part.m_fGaugeEnergy = m_part.m_fEnergy;
    m_part.m_nWeaponBoneA = data.m_nWeaponBoneA;
    m_part.m_nWeaponBoneB = data.m_nWeaponBoneB;
    return true;
}

bool CHARA::Delete() {
    m_part.m_hitBox.Delete();
    m_mesh.Release();
    m_model.DeleteSelectedElement();
    m_part.m_motion.Release();
    m_shape.Release();
    return true;
}

void CHARA::SetState(int state) {
    m_part.m_nState = state;
    m_part.m_nStateFrames = 0;
}

bool CHARA::Think() {
    // A state outside the table has no handler: the character stands still in it.
    const int state = m_part.m_nState;
    if (state < 0 || state >= CHARA_STATE_COUNT || !g_pfnCharaState[state]) return true;
    const CHARA_STATE_HANDLER handler = g_pfnCharaState[state];
    (this->*handler)();
    return true;
}

bool CHARA::Move() {
    MODEL_OBJECT& body = m_part.m_body;
    // Lean into the ground under the feet, or straighten up in the air.
    float tilt = 0.0f;
    if (body.m_fFall == 0.0f) {
        float y = body.m_vGroundNormal.y;
        tilt = std::acos(y < -1.0f ? -1.0f : y > 1.0f ? 1.0f : y);
    }
    TurnAngleToward(&body.m_fAngleX, &tilt, CHARA_TILT_STEP);

    if (std::fabs(body.m_vVelocity.z) > CHARA_VELOCITY_DEAD) body.m_vPos.z += body.m_vVelocity.z;
    if (std::fabs(body.m_vVelocity.x) > CHARA_VELOCITY_DEAD) body.m_vPos.x += body.m_vVelocity.x;
    if (std::fabs(body.m_vVelocity.x) + std::fabs(body.m_vVelocity.z) > CHARA_DUST_SPEED && body.m_fFall == 0.0f) {
        for (int i = 0; i < CHARA_DUST_PARTICLES; ++i) {
            float vx = float(RandomInt(-16, 16));
            float vy = float(RandomInt(1, 8));
            float vz = float(RandomInt(-16, 16));
            g_particles.Add(PARTICLE_LARGE, body.m_vPos, VECTOR(vx, vy, vz), 0.0f, VECTOR(), 0.0f, 255, 255, 255, 255,
                            15);
        }
    }

    if (body.m_fFall < CHARA_FALL_LIMIT) body.m_fFall += CHARA_GRAVITY;
    if (body.m_fJump > 0.0f) body.m_fJump -= 1.0f;
    body.m_vPos.y += body.m_fJump;
    body.m_vPos.y -= body.m_fFall;

    m_part.m_combo.Reset(m_part.m_motion);
    m_part.m_motion.Advance();
    body.UpdateMovement();
    return true;
}

bool CHARA::CollideGround() {
    g_field.m_cellSet.Collide(&m_part.m_body);
    return true;
}

bool CHARA::Draw() { return DrawPart(&m_part); }

bool CHARA::DrawPart(CHARA_PART* part) {
    MODEL_OBJECT& body = part->m_body;
    SetCulling(true);
    SetZEnable(true);
    if (body.m_fFall == 0.0f) DrawShadow(&body, body.m_vGroundNormal);
    part->m_hitBox.Update(body);
    m_model.SetModelTime(float(part->m_motion.GetFrame()));
    body.m_fAngleZ = 0.0f;
    body.m_fAngleX = 0.0f;
    m_model.DrawModel(&body);
    return true;
}

VECTOR CHARA::GetBonePosition(int bone) { return CapturedPosition(m_part.m_body, bone); }

VECTOR CapturedPosition(const MODEL_OBJECT& body, int bone) {
    if (bone < 0 || bone >= MODEL_OBJECT_CAPTURES) return VECTOR(0.0f, 0.0f, 0.0f);
    return body.m_matCaptured[bone].TransformPoint(VECTOR(0.0f, 0.0f, 0.0f));
}
