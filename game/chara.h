// The one class for the player and every enemy: a skinned model with the per-instance state the
// game plays with (body, hit box, behaviour state, motions and combo, health, energy, weapon
// bones). Live enemies carry only the per-instance part, copied from their type at spawn.
#pragma once

#include <array>

#include "core/math.h"
#include "game/combo_table.h"
#include "game/hit_box.h"
#include "game/motion_table.h"
#include "graphics/mesh.h"
#include "graphics/model_object.h"
#include "graphics/shape.h"
#include "graphics/skin_model.h"

// Behaviour states (indices of g_pfnCharaState).
constexpr int CHARA_STATE_PLAYER = 0;
constexpr int CHARA_STATE_IDLE = 1;
constexpr int CHARA_STATE_HIT = 2;
constexpr int CHARA_STATE_DYING = 3;
// States 4, 5 and 12 run CHARA::StateEmpty, which does nothing; the game never enters them.
constexpr int CHARA_STATE_EMPTY_4 = 4;
constexpr int CHARA_STATE_EMPTY_5 = 5;
constexpr int CHARA_STATE_ATTACK = 6;
constexpr int CHARA_STATE_CHASE = 7;
constexpr int CHARA_STATE_APPEAR = 8;
constexpr int CHARA_STATE_DASH = 9;
constexpr int CHARA_STATE_SPIN = 10;
constexpr int CHARA_STATE_SPARK = 11;
constexpr int CHARA_STATE_EMPTY_12 = 12;
constexpr int CHARA_STATE_COUNT = 13;

// Motion numbers the states use.
constexpr int CHARA_MOTION_STAND = 0;
constexpr int CHARA_MOTION_RUN = 1;
constexpr int CHARA_MOTION_ATTACK = 2;
constexpr int CHARA_MOTION_HIT = 3;

// Everything that differs between instances. A flat record copied whole between the type
// objects, the spawn templates and the live enemies; the hit box's buffers are the type
// object's, shared by every copy. Starts zeroed, as the storage it lives in does.
struct CHARA_PART {
    HITBOX m_hitBox;
    int m_nType = 0;
    MODEL_OBJECT m_body;
    int m_nId = 0;
    int m_nLastHitter = 0;
    int m_nState = 0;
    int m_nStateFrames = 0;
    unsigned char m_bAlive = 0;
    MOTION_TABLE m_motion{};
    float m_fHitAngle = 0.0f;
    float m_fKnockSpeed = 0.0f;
    unsigned char m_bSpecial = 0;
    float m_fHealth = 0.0f;
    float m_fGaugeHealth = 0.0f;
    int m_nHealthFrames = 0;
    float m_fEnergy = 0.0f;
    float m_fGaugeEnergy = 0.0f;
    int m_nEnergyFrames = 0;
    int m_nWeaponBoneA = 0;
    int m_nWeaponBoneB = 0;
    COMBO_TABLE m_combo{};
};

class CHARA {
public:
    CHARA();
    virtual ~CHARA() {}

    // From record type of g_charaTable; false, with nothing changed, when the table has no such
    // record.
    virtual bool Create(int type);
    virtual bool Delete();

    void SetState(int state);
    // A spin or spark cut short by a knock: the character can be hit again at once, and the
    // next spin starts from nothing (game/chara_state.cpp).
    void EndSpecial();
    // Runs the handler of the current behaviour state.
    bool Think();
    bool Move();
    // The stage's cells against the body.
    bool CollideGround();
    bool Draw();
    // Draws part with this type's model, as Draw does with m_part: the part's box and captured
    // matrices are posed in place.
    bool DrawPart(CHARA_PART* part);

    // The world position of one of the body's captured matrices (the origin transformed by it),
    // as the weapon bones name them; the origin for an index outside the captured matrices.
    VECTOR GetBonePosition(int bone);

    // The behaviour states (game/chara_state.cpp); each returns a bool that nobody reads.
    bool StatePlayer();
    bool StateIdle();
    bool StateHit();
    bool StateDying();
    bool StateEmpty();
    bool StateAttack();
    bool StateChase();
    bool StateAppear();
    bool StateDash();
    bool StateSpin();
    bool StateSpark();

    CHARA_PART m_part;
    SKIN_MODEL m_model;
    MESH m_mesh;
    SHAPE m_shape;
};

typedef bool (CHARA::*CHARA_STATE_HANDLER)();

// The handlers by behaviour state (rows checked against the states at compile time).
extern const std::array<CHARA_STATE_HANDLER, CHARA_STATE_COUNT> g_pfnCharaState;

// The world position of captured matrix bone of body (the origin transformed by it); the origin
// for an index outside the matrices the body holds.
VECTOR CapturedPosition(const MODEL_OBJECT& body, int bone);
