#include "game/chara_list.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/geometry.h"
#include "core/random.h"
#include "core/se_bank.h"
#include "effects/anim_effect.h"
#include "effects/effect_particle.h"
#include "effects/emitter.h"
#include "core/box.h"
#include "game/field_object.h"
#include "graphics/camera.h"
#include "platform/win32/crt.h"
#include "platform/win32/win32.h"

// Constructed in this order: the sentinel, the type objects, the spawn templates.
CHARA_LIST g_charaListHead;
CHARA g_charaTypes[CHARA_TABLE_SIZE];
CHARA_PART g_charaParts[CHARA_TABLE_SIZE];

namespace {

// The table's slots past the types it names stay as constructed, zeros but for a few words:
// those pages go back until a type is made in them.
[[maybe_unused]] const std::size_t g_charaPagesReleased = win32_ReleaseZeroPages(g_charaTypes, sizeof g_charaTypes) +
                                                          win32_ReleaseZeroPages(g_charaParts, sizeof g_charaParts);

}  // namespace

CHARA_LIST* g_pCharaListTail = &g_charaListHead;
int g_nEnemyCount = 0;

namespace {

// Characters nearer than twice this push each other apart.
constexpr float CHARA_CONTACT_RADIUS = 180.0f;
// Where a push leaves the pushed one: just inside contact, so the two still touch.
constexpr float CHARA_PUSH_DISTANCE = 356.0f;
// The weapon aims at this height above the victim's feet.
constexpr float CHARA_TARGET_HEIGHT = 200.0f;
constexpr float CHARA_WEAPON_RADIUS = 500.0f;
constexpr int CHARA_HIT_FLASHES = 8;

// The see-through alpha of an enemy nearer the camera than the player, by its distance to the
// camera.
struct SEE_THROUGH {
    float fBelow;
    float fAlpha;
};
constexpr SEE_THROUGH CHARA_SEE_THROUGH[] = {
    {200.0f, 0.2f}, {400.0f, 0.3f}, {500.0f, 0.4f}, {600.0f, 0.5f}, {800.0f, 0.6f}, {1000.0f, 0.7f},
};

// The table's records that have a type object.
int TypeCount() {
    int count = g_charaTable.m_nCount;
    if (count > CHARA_TABLE_SIZE) count = CHARA_TABLE_SIZE;
    return count < 0 ? 0 : count;
}

// The red sparks of a landed blow.
void SetHitSparkParams() {
    ResetEffectParams();
    SetEffectParams({.nRed = 255, .nGreen = 128, .nBlue = 128, .nAlpha = 255, .nFade = 15, .fGravity = EFFECT_GRAVITY,
                     .fDrift = float(RandomInt(-1, 1)), .pRect = EFFECT_RECT_SPARK});
}

// A template may have been taken from a part in mid-life: whatever it was doing is dropped, so
// every enemy starts its life from the beginning.
void StartLife(CHARA_PART& part) {
    part.m_nStateFrames = 0;
    part.m_nLastHitter = 0;
    part.m_fHitAngle = 0.0f;
    part.m_fKnockSpeed = 0.0f;
    part.m_bSpecial = 0;
    MOTION_TABLE& motion = part.m_motion;
    if (!motion.Set(CHARA_MOTION_STAND)) {
        motion.m_nMotion = 0;
        motion.m_nFrame = 0;
        motion.m_nHit = 0;
        motion.m_bFinished = false;
    }
    part.m_combo.m_nPos = 0;
    MODEL_OBJECT& body = part.m_body;
    body.m_fJump = 0.0f;
    body.m_fFall = 0.0f;
    body.m_fLandCount = 0.0f;
    body.m_fRunSpeed = 0.0f;
    body.m_vVelocity = VECTOR(0.0f, 0.0f, 0.0f);
    body.m_vMove = VECTOR(0.0f, 0.0f, 0.0f);
    body.m_fAngleX = 0.0f;
    body.m_fAngleZ = 0.0f;
    body.m_bGround = 0;
    body.m_bWallHit = 0;
    body.m_bMoving = 0;
}

}  // namespace

CHARA_LIST::CHARA_LIST() : m_pNext(nullptr) {}

bool CHARA_LIST::LoadTypes() {
    const int count = TypeCount();
    for (int i = 0; i < count; ++i) {
        // The last field's draws left the type object holding an enemy's part; the template
        // comes from a fresh one. Its hit box's buffers were released with the last field.
        g_charaTypes[i].m_part = CHARA_PART();
        g_charaTypes[i].Create(i);
        g_charaParts[i] = g_charaTypes[i].m_part;
    }
    return true;
}

bool CHARA_LIST::DeleteAll() {
    const int count = TypeCount();
    for (int i = 0; i < count; ++i) g_charaTypes[i].Delete();
    FreeAll();
    return true;
}

bool CHARA_LIST::Spawn(int type, VECTOR position, float heading) {
    // A type beyond the templates would read past them.
    if (type < 0 || type >= CHARA_TABLE_SIZE) return false;
    CHARA_LIST* node = new (std::nothrow) CHARA_LIST();
    if (!node) return false;
    node->m_part = g_charaParts[type];
    node->m_part.m_nType = type;
    StartLife(node->m_part);
    MODEL_OBJECT& body = node->m_part.m_body;
    body.m_vPos = position;
    body.m_vPrevPos = position;
    body.m_fAngleY = heading;
    node->m_part.m_bAlive = 1;
    node->m_part.m_nState = CHARA_STATE_APPEAR;
    body.m_fAlpha = 0.0f;
    node->m_part.m_nId = NewId();
    body.m_nShader = (unsigned char)(win32_rand() % 8);
    body.m_bEnvMap = 0;
    if (win32_rand() % 8 == 0) body.m_bEnvMap = 2;
    g_pCharaListTail->m_pNext = node;
    g_pCharaListTail = node;
    ++g_nEnemyCount;
    return true;
}

int CHARA_LIST::NewId() {
    static unsigned char used[CHARA_ID_LIMIT];
    std::memset(used, 0, sizeof used);
    for (CHARA_LIST* node = g_charaListHead.m_pNext; node; node = node->m_pNext) {
        const int id = node->m_part.m_nId;
        if (id >= 0 && id < CHARA_ID_LIMIT) used[id] = 1;  // 10000 itself has no flag
    }
    for (int i = 1; i < CHARA_ID_LIMIT; ++i)
        if (!used[i]) return i;
    return CHARA_ID_LIMIT;
}

bool CHARA_LIST::UpdateAll() {
    for (CHARA_LIST* node = g_charaListHead.m_pNext; node; node = node->m_pNext) {
        node->Think();
        node->Move();
    }
    return true;
}

bool CHARA_LIST::CollideAll(CHARA& player) {
    CHARA_LIST* prev = &g_charaListHead;
    CHARA_LIST* e = prev->m_pNext;
    while (e) {
        g_fieldObjects.CollideAll(&e->m_part);
        e->CollideGround();
        MODEL_OBJECT& body = e->m_part.m_body;
        if (body.m_vPos.y < CHARA_FLOOR || !e->m_part.m_bAlive) {
            if (e == g_pCharaListTail) g_pCharaListTail = prev;
            --g_nEnemyCount;
            Unlink(prev, e);
            e = prev->m_pNext;
            continue;
        }
        // Appearing and dying enemies fade by themselves.
        if (e->m_part.m_nState != CHARA_STATE_APPEAR && e->m_part.m_nState != CHARA_STATE_DYING) {
            const VECTOR& eye = g_camera.m_vPos;
            const VECTOR& hero = player.m_part.m_body.m_vPos;
            float dE = Distance2D(eye.x, eye.z, body.m_vPos.x, body.m_vPos.z);
            float dP = Distance2D(eye.x, eye.z, hero.x, hero.z);
            if (dE < dP) {
                for (const SEE_THROUGH& line : CHARA_SEE_THROUGH) {
                    if (dE < line.fBelow) {
                        body.m_fAlpha = line.fAlpha;
                        break;
                    }
                }
            } else {
                body.m_fAlpha = 1.0f;
            }
        }
        e->Hit(player);
        HitOthers(*e);
        prev = e;
        e = e->m_pNext;
    }
    return true;
}

bool CHARA_LIST::HitOthers(CHARA& a) {
    for (CHARA_LIST* b = g_charaListHead.m_pNext; b; b = b->m_pNext)
        if (b->m_part.m_nId != a.m_part.m_nId) b->Hit(a);
    return true;
}

bool CHARA_LIST::Hit(CHARA& other) {
    CHARA_PART& x = m_part;
    CHARA_PART& y = other.m_part;
    AttackHit(y, x);
    AttackHit(x, y);
    if (x.m_nState == CHARA_STATE_HIT) {
        // A knocked-back character bowls over whoever it flies into, but not the one who hit it.
        if (x.m_nLastHitter != y.m_nId && y.m_nState != CHARA_STATE_HIT && PushApart(x, y)) {
            // Knocked out of a spin or spark, the special ends here, not when control returns.
            if (y.m_bSpecial) other.EndSpecial();
            y.m_nState = CHARA_STATE_HIT;
            y.m_body.m_fJump += 2.0f;
            x.m_body.m_fJump += 4.0f;
            x.m_fKnockSpeed -= 20.0f;
        }
    } else {
        PushApart(y, x);
    }
    return false;
}

bool CHARA_LIST::AttackHit(CHARA_PART& attacker, CHARA_PART& victim) {
    if (victim.m_bSpecial) return false;
    VECTOR weapon[2] = {CapturedPosition(attacker.m_body, attacker.m_nWeaponBoneB),
                        CapturedPosition(attacker.m_body, attacker.m_nWeaponBoneA)};
    if (attacker.m_motion.IsHitActive() != 1) return false;
    MODEL_OBJECT& body = victim.m_body;
    VECTOR target = body.m_vPos + VECTOR(0.0f, CHARA_TARGET_HEIGHT, 0.0f);
    VECTOR c;
    if (!IsPointNearSegment(weapon, target, CHARA_WEAPON_RADIUS, &c)) return false;

    if (victim.m_nState != CHARA_STATE_HIT) g_seBank.Play(SE_HIT);
    victim.m_fHitAngle = AngleBetweenPoints(c.z, c.x, body.m_vPos.z, body.m_vPos.x);
    victim.m_nStateFrames = 0;
    victim.m_nState = CHARA_STATE_HIT;
    body.m_fJump += 2.0f;
    victim.m_nLastHitter = attacker.m_nId;
    if (victim.m_fHealth > 0.0f) {
        victim.m_fHealth -= 1.0f;
        victim.m_nHealthFrames = 0;
    }
    static MODEL_OBJECT g_hitSpot;
    for (int i = 0; i < CHARA_HIT_FLASHES; ++i) {
        float sx = 10.0f * float(RandomInt(-8, 8));
        float sy = 10.0f * float(RandomInt(-8, 8));
        float sz = 10.0f * float(RandomInt(-8, 8));
        g_hitSpot.m_vPos = c + VECTOR(sx, sy, sz);
        g_animEffects.Add(0, &g_hitSpot, int(0xFF8080FFu), 10, 2);
        SetHitSparkParams();
        float vx = float(RandomInt(-8, 8));
        float vy = float(RandomInt(-8, 8));
        float vz = float(RandomInt(-8, 8));
        EmitEffect(0, c, VECTOR(vx, vy, vz), 0.0f, 0.0f);
    }
    // A capture count the draw has not left at 0 or above still picks a matrix it holds.
    int captured = body.m_nCaptured < 0 ? 0 : body.m_nCaptured;
    if (captured >= MODEL_OBJECT_CAPTURES) captured = MODEL_OBJECT_CAPTURES - 1;
    g_emitters.Add(EMITTER_RED_SPARKS, CapturedPosition(body, win32_rand() % (captured + 1)), VECTOR(0.0f, 0.0f, 0.0f));
    return true;
}

bool CHARA_LIST::PushApart(CHARA_PART& p, CHARA_PART& q) {
    VECTOR& pp = p.m_body.m_vPos;
    VECTOR& qp = q.m_body.m_vPos;
    if (!SpheresTouch(qp, CHARA_CONTACT_RADIUS, pp, CHARA_CONTACT_RADIUS)) return false;
    float a = AngleBetweenPoints(qp.z, qp.x, pp.z, pp.x);
    qp.x = pp.x + CHARA_PUSH_DISTANCE * std::sin(a);
    qp.z = pp.z + CHARA_PUSH_DISTANCE * std::cos(a);
    return true;
}

bool CHARA_LIST::AreaKnock(VECTOR centre, float radius, int state) {
    for (CHARA_LIST* node = g_charaListHead.m_pNext; node; node = node->m_pNext) {
        if (Distance3D(centre, node->m_part.m_body.m_vPos) < radius) {
            node->m_part.m_nStateFrames = 0;
            node->m_part.m_nState = state;
        }
    }
    return false;
}

bool CHARA_LIST::DrawAll() {
    // The draw poses the box and records the captured matrices in the node's own part.
    CHARA_LIST* last[CHARA_TABLE_SIZE] = {};
    for (CHARA_LIST* node = g_charaListHead.m_pNext; node; node = node->m_pNext) {
        const int type = node->m_part.m_nType;
        if (type < 0 || type >= CHARA_TABLE_SIZE) continue;
        g_charaTypes[type].DrawPart(&node->m_part);
        last[type] = node;
    }
    // Each type's drawer is left holding the last part it drew, as when parts were copied through it.
    for (int type = 0; type < CHARA_TABLE_SIZE; ++type)
        if (last[type]) g_charaTypes[type].m_part = last[type]->m_part;
    return true;
}

void CHARA_LIST::FreeAll() {
    CHARA_LIST* node = g_charaListHead.m_pNext;
    while (node) {
        CHARA_LIST* next = node->m_pNext;
        delete node;
        node = next;
    }
    g_pCharaListTail = &g_charaListHead;
    g_charaListHead.m_pNext = nullptr;
    g_nEnemyCount = 0;
}

void CHARA_LIST::Unlink(CHARA_LIST* prev, CHARA_LIST* node) {
    prev->m_pNext = node->m_pNext;
    delete node;
}

bool CHARA_LIST::FindById(int id) {
    if (id == 0) return true;
    for (CHARA_LIST* node = g_charaListHead.m_pNext; node; node = node->m_pNext)
        if (node->m_part.m_nId == id) return true;
    return false;
}
