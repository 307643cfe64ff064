/*
 * Keeps the stage props in a singly linked list behind the sentinel g_fieldObjectHead. Nodes are
 * appended at g_pFieldObjectTail and walked by UpdateAll, CollideAll and DrawAll. Per-type tables
 * indexed by m_nType give the mesh file, shader, hit-box extents, ground flag, and update and
 * contact handlers. Each frame, UpdateAll runs a node's update handler, then its movement step and
 * hit-box pose. CollideAll then pushes a character off each box, removes nodes whose contact
 * handler returns true or that fall below FIELD_OBJECT_FLOOR, and grounds the flagged types.
 * LoadMeshes loads the meshes once per field, and DeleteAll releases them along with every node.
 */
#include "game/field_object.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "core/geometry.h"
#include "core/log.h"
#include "game/cell_set.h"
#include "game/chara.h"
#include "game/field.h"

// Sentinel node: its m_pNext is the first object, and it is itself never updated or drawn.
FIELD_OBJECT g_fieldObjectHead;
// Points at the last node, or at the head when the list is empty, so Spawn appends without walking
// the list.
FIELD_OBJECT* g_pFieldObjectTail = &g_fieldObjectHead;
// Holds no list state; it only serves as the object the member operations are called on.
FIELD_OBJECT g_fieldObjects;
// Only the first FIELD_OBJECT_TYPES slots are loaded, and DrawAll skips any slot whose mesh is not
// loaded.
MESH g_fieldObjectMeshes[FIELD_OBJECT_TABLE];

const char* const g_szFieldObjectFile[FIELD_OBJECT_TYPES] = {
    "x\\object\\nsx.x", "x\\object\\plane.x", "x\\object\\box.x",
    "x\\object\\box2.x", "x\\object\\jump.x", "x\\object\\break.x",
};

const unsigned char g_nFieldObjectShader[FIELD_OBJECT_TABLE] = {3, 2, 7, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0};

// Each row is x0, y0, z0, x1, y1, z1 for HITBOX::Create, and rows past the sixth are zero. Type 1
// has zero height, which HITBOX::Collide treats as flat and gives no sides.
const float g_fieldObjectExtents[FIELD_OBJECT_TABLE][6] = {
    {-10.0f, 0.0f, -16.0f, 10.0f, 6.0f, 16.0f},
    {-1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f},
    {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f},
    {-1.0f, 0.0f, -1.0f, 1.0f, 2.0f, 1.0f},
    {-1.0f, 0.0f, -1.0f, 1.0f, 2.0f, 1.0f},
    {-1.0f, 0.0f, -1.0f, 1.0f, 2.0f, 1.0f},
};

// Only type 0 is grounded against the field's cells; every other type takes its current position
// as its previous one.
const unsigned char g_bFieldObjectGround[FIELD_OBJECT_TABLE] = {1};

// Types 0 to 3 drive, tilt, slide and lift; every other entry does nothing.
const FIELD_OBJECT_UPDATE g_pfnFieldObjectUpdate[FIELD_OBJECT_UPDATE_HANDLERS] = {
    &FIELD_OBJECT::UpdateDrive, &FIELD_OBJECT::UpdateTilt, &FIELD_OBJECT::UpdateSlide, &FIELD_OBJECT::UpdateLift,
    &FIELD_OBJECT::UpdateNone,  &FIELD_OBJECT::UpdateNone, &FIELD_OBJECT::UpdateNone,  &FIELD_OBJECT::UpdateNone,
    &FIELD_OBJECT::UpdateNone,  &FIELD_OBJECT::UpdateNone, &FIELD_OBJECT::UpdateNone,  &FIELD_OBJECT::UpdateNone,
    &FIELD_OBJECT::UpdateNone,  &FIELD_OBJECT::UpdateNone,
};

// No contact handler here returns true, so contact never removes an object.
const FIELD_OBJECT_CONTACT g_pfnFieldObjectContact[FIELD_OBJECT_CONTACT_HANDLERS] = {
    &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone,
    &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone,
    &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone, &FIELD_OBJECT::ContactNone,
    &FIELD_OBJECT::ContactNone,
};

namespace {

// 3.14 / 180: the periodic movements advance by one such degree a frame.
constexpr float kDegree = 0.017444445f;
constexpr DWORD kMeshFormat = 274;

}  // namespace

// A full walk, run by every Spawn, so spawning takes time in proportion to the list's length.
int CountFieldObjects() {
    int count = 0;
    for (FIELD_OBJECT* node = g_fieldObjectHead.m_pNext; node; node = node->m_pNext) ++count;
    return count;
}

void FIELD_OBJECT::LoadMeshes() {
    for (int i = 0; i < FIELD_OBJECT_TYPES; ++i) g_fieldObjectMeshes[i].Load(g_szFieldObjectFile[i], kMeshFormat);
}

// The meshes go first, then each node along with its hit-box buffers.
void FIELD_OBJECT::DeleteAll() {
    for (int i = 0; i < FIELD_OBJECT_TYPES; ++i) g_fieldObjectMeshes[i].Release();
    FreeAll();
}

bool FIELD_OBJECT::Spawn(unsigned char type, VECTOR position, float heading, float scale) {
    // Every type from here on would run past the handler tables.
    if (type >= FIELD_OBJECT_CONTACT_HANDLERS) {
        LogPrintf("FIELD_OBJECT -> type %d has no handlers", type);
        return false;
    }
    if (CountFieldObjects() >= FIELD_OBJECT_LIMIT) {
        LogPrintf("FIELD_OBJECT -> the list already holds %d objects", FIELD_OBJECT_LIMIT);
        return false;
    }
    // Value-initialised: every member Spawn does not set starts at zero, its parts constructed.
    auto* node = new (std::nothrow) FIELD_OBJECT();
    if (!node) return false;
    const float* e = g_fieldObjectExtents[type];
    node->m_hitBox.Create(e[0], e[1], e[2], e[3], e[4], e[5]);
    node->m_body.m_fScale = scale;
    node->m_body.m_fRadius = 256.0f;
    node->m_body.m_vPos = position;
    // Without it the first frame's movement would be the whole way from the origin, and a rider
    // would be carried that far.
    node->m_body.m_vPrevPos = position;
    node->m_body.m_fAngleY = heading;
    node->m_body.m_nShader = g_nFieldObjectShader[type];
    node->m_nType = type;
    // Appending at the tail keeps the update, collision and draw order equal to the spawn order.
    g_pFieldObjectTail->m_pNext = node;
    g_pFieldObjectTail = node;
    return true;
}

bool FIELD_OBJECT::UpdateAll() {
    for (FIELD_OBJECT* node = g_fieldObjectHead.m_pNext; node; node = node->m_pNext) {
        // Spawn keeps m_nType below FIELD_OBJECT_CONTACT_HANDLERS, so it also indexes this longer
        // table.
        const FIELD_OBJECT_UPDATE update = g_pfnFieldObjectUpdate[node->m_nType];
        (node->*update)();
        // The handler moves the body first, so the movement step and the hit-box pose follow that
        // frame's new position.
        node->m_body.UpdateMovement();
        node->m_hitBox.Update(node->m_body);
    }
    return true;
}

bool FIELD_OBJECT::CollideAll(CHARA_PART* part) {
    // previous trails node so a removal can splice the list. After a removal, previous stays put
    // and node becomes its new successor.
    FIELD_OBJECT* previous = &g_fieldObjectHead;
    FIELD_OBJECT* node = previous->m_pNext;
    while (node) {
        bool remove = false;
        // With a null part, only the floor test and the grounding run.
        if (part) {
            node->m_hitBox.Collide(&part->m_body);
            const FIELD_OBJECT_CONTACT contact = g_pfnFieldObjectContact[node->m_nType];
            remove = (node->*contact)(part);
        }
        if (remove || node->m_body.m_vPos.y < FIELD_OBJECT_FLOOR) {
            Unlink(previous, node);
            node = previous->m_pNext;
            continue;
        }
        if (g_bFieldObjectGround[node->m_nType])
            g_field.m_cellSet.Collide(&node->m_body);
        else
            node->m_body.m_vPrevPos = node->m_body.m_vPos;
        previous = node;
        node = node->m_pNext;
    }
    return true;
}

bool FIELD_OBJECT::DrawAll() {
    for (FIELD_OBJECT* node = g_fieldObjectHead.m_pNext; node; node = node->m_pNext) {
        node->m_hitBox.Draw();
        MESH& mesh = g_fieldObjectMeshes[node->m_nType];
        if (mesh.m_bLoaded) mesh.DrawWithShader(node->m_body.GetWorldMatrix(), node->m_body.m_nShader);
    }
    return true;
}

void FIELD_OBJECT::FreeAll() {
    FIELD_OBJECT* node = g_fieldObjectHead.m_pNext;
    while (node) {
        // next is read before the node is freed.
        FIELD_OBJECT* next = node->m_pNext;
        // The box's buffers belong to this node alone.
        node->m_hitBox.Delete();
        delete node;
        node = next;
    }
    // Head and tail return to the empty state, so Spawn can append again.
    g_pFieldObjectTail = &g_fieldObjectHead;
    g_fieldObjectHead.m_pNext = nullptr;
}

void FIELD_OBJECT::Unlink(FIELD_OBJECT* previous, FIELD_OBJECT* node) {
    // The caller must pass the node directly after previous; a null in either argument leaves the
    // list unchanged.
    if (!previous || !node) return;
    if (node == g_pFieldObjectTail) g_pFieldObjectTail = previous;
    previous->m_pNext = node->m_pNext;
    node->m_hitBox.Delete();
    delete node;
}

void FIELD_OBJECT::UpdateDrive() {
    // Each frame the fall speed grows by 0.98 and the body drops by the new speed.
    m_body.m_fFall += 0.98f;
    m_body.m_vPos.y -= m_body.m_fFall;
    float normalY = m_body.m_vGroundNormal.y;
    if (!(normalY >= -1.0f)) normalY = -1.0f;  // also NaN
    if (normalY > 1.0f) normalY = 1.0f;
    // The acos of the clamped normal's y is the slope's angle from vertical: 0 on level ground,
    // about 0.785 where y is 0.707. The pitch turns toward it by 0.01 a frame.
    float tilt = std::acos(normalY);
    TurnAngleToward(&m_body.m_fAngleX, &tilt, 0.01f);
    float h = m_body.m_fAngleY;
    // The body moves 30 units a frame along the heading; at heading 0 it goes toward -z.
    m_body.m_vPos.z -= 30.0f * std::cos(h);
    m_body.m_vPos.x -= 30.0f * std::sin(h);
    TurnAngleToward(&m_body.m_fAngleY, &m_fTargetHeading, 0.02f);
    ++m_nTimer;
    // Every 401 frames the target heading gains 0.785; eight such changes add 6.28, close to a
    // full turn.
    if (m_nTimer > 400) {
        m_fTargetHeading += 0.785f;
        m_nTimer = 0;
    }
}

void FIELD_OBJECT::UpdateTilt() {
    ++m_nTimer;
    // The pitch swings between +1/3 and -1/3 radian, with a full cycle taking about 360 frames.
    m_body.m_fAngleX = std::cos(static_cast<float>(m_nTimer) * kDegree) / 3.0f;
}

void FIELD_OBJECT::UpdateSlide() {
    ++m_nTimer;
    // The cosine sets a speed, not a position: the box travels up to about 120 / kDegree, some
    // 6880 units, toward +z and back each cycle.
    m_body.m_vPos.z += 120.0f * std::cos(static_cast<float>(m_nTimer) * kDegree);
}

void FIELD_OBJECT::UpdateLift() {
    ++m_nTimer;
    // The height is set outright, replacing the spawn height: about 2000 at the start, 1000 after
    // about 180 frames, and back at 2000 after about 360.
    m_body.m_vPos.y = 1000.0f + 1000.0f * (std::cos(static_cast<float>(m_nTimer) * kDegree) + 1.0f) / 2.0f;
}

void FIELD_OBJECT::UpdateNone() {}

bool FIELD_OBJECT::ContactNone(CHARA_PART* part) { return false; }
