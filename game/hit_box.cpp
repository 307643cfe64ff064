/*
 * Models a prop's solid as an axis-aligned box in model space, posed each frame into world corners
 * by the owner's world matrix. A character's body is resolved against it with line segments tested
 * on its twelve triangles. Create records the extents and corners and, when a device exists,
 * builds vertex and index buffers. Update needs those buffers; it stores the posed corners, a copy
 * of the owner and its centre, which Collide then uses to probe the top, the underside and the
 * sides through Probe. Delete releases the buffers and unreadies the box.
 */
#include "game/hit_box.h"

#include <cmath>

#include "core/geometry.h"
#include "core/box.h"
#include "graphics/buffer.h"
#include "graphics/device.h"

namespace {

constexpr int HITBOX_FACES = 12;

// Top, underside, then the z0, z1, x1 and x0 sides.
constexpr unsigned short HITBOX_FACE_TABLE[HITBOX_FACES * 3] = {
    4, 5, 0, 5, 1, 0,  // top (y1)
    2, 6, 7, 3, 2, 7,  // underside (y0)
    0, 1, 2, 0, 2, 3,  // z0
    6, 5, 4, 7, 6, 4,  // z1
    1, 5, 6, 1, 6, 2,  // x1
    7, 4, 0, 3, 7, 0,  // x0
};

// The side probes: straight ahead and 45 degrees to either side.
constexpr float HITBOX_SIDE_OFFSETS[3] = {0.0f, 0.785f, 5.495f};

}  // namespace

HITBOX::HITBOX()
    : m_pVB(nullptr),
      m_pIB(nullptr),
      m_vertices{},
      m_fExtents{},
      m_localCorners{},
      m_wIndices{},
      m_bReady(0) {}

bool HITBOX::Create(float x0, float y0, float z0, float x1, float y1, float z1) {
    m_fExtents[0] = x0;
    m_fExtents[1] = y0;
    m_fExtents[2] = z0;
    m_fExtents[3] = x1;
    m_fExtents[4] = y1;
    m_fExtents[5] = z1;
    // Corners 0 to 3 lie at z0 and 4 to 7 at z1. In each group the first two are at y1, which
    // makes faces 0 and 1 the top.
    const float corners[8][3] = {
        {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0},
        {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1},
    };
    for (int i = 0; i < 8; ++i) {
        m_vertices[i] = {corners[i][0], corners[i][1], corners[i][2], 0xFFFFFFFF};
        // The local copy survives Update, which overwrites m_vertices with world positions.
        m_localCorners[i] = m_vertices[i];
    }
    for (int i = 0; i < HITBOX_FACES * 3; ++i) m_wIndices[i] = HITBOX_FACE_TABLE[i];
    // Without a device there are no buffers: the box stays unposed, as after a failed creation.
    if (GetGraphicsDevice()) {
        CreateVertexBufferFVF(&m_pVB, sizeof m_vertices, HITBOX_FVF);
        FillVertexBuffer(m_vertices, &m_pVB, sizeof m_vertices);
        CreateIndexBuffer16(&m_pIB, sizeof m_wIndices);
        FillIndexBuffer(m_wIndices, &m_pIB, sizeof m_wIndices);
    }
    // The box is marked ready even without buffers, but Update also requires the vertex buffer.
    m_bReady = 1;
    return true;
}

bool HITBOX::Delete() {
    if (m_pIB) m_pIB->Release();
    m_pIB = nullptr;
    if (m_pVB) m_pVB->Release();
    m_pVB = nullptr;
    m_bReady = 0;
    return true;
}

// The owner arrives by value. The stored copy gives Collide the owner's position and this frame's
// m_vMove.
bool HITBOX::Update(MODEL_OBJECT owner) {
    if (!m_bReady || !m_pVB) return false;
    MATRIX world = owner.GetWorldMatrix();
    for (int i = 0; i < 8; ++i) {
        const HITBOX_VERTEX& local = m_localCorners[i];
        VECTOR w = world.TransformPoint(VECTOR(local.x, local.y, local.z));
        m_vWorldCorners[i] = w;
        m_vertices[i].x = w.x;
        m_vertices[i].y = w.y;
        m_vertices[i].z = w.z;
    }
    m_owner = owner;
    // The model origin in world space; Probe measures its range from this point.
    m_vCentre = world.TransformPoint(VECTOR(0.0f, 0.0f, 0.0f));
    return true;
}

bool HITBOX::Draw() { return true; }

int HITBOX::Probe(int mode, int first, int last, VECTOR a, VECTOR b, VECTOR* hit, VECTOR* normal) {
    // When both ends lie beyond HITBOX_PROBE_RANGE of the centre, the faces are skipped entirely.
    if (Distance3D(a, m_vCentre) > HITBOX_PROBE_RANGE && Distance3D(b, m_vCentre) > HITBOX_PROBE_RANGE) return -1;
    // The box has twelve faces; a range beyond them is cut to them.
    if (first < 0) first = 0;
    if (last > HITBOX_FACES) last = HITBOX_FACES;
    VECTOR segment[2] = {a, b};
    // Faces are tested in table order and the first crossed face wins; its index is returned along
    // with the hit point and unit normal. Mode 1 uses SegmentHitsTriangle, and every other mode
    // uses SegmentHitsTriangleEdges.
    for (int f = first; f < last; ++f) {
        VECTOR triangle[3] = {m_vWorldCorners[m_wIndices[f * 3]], m_vWorldCorners[m_wIndices[f * 3 + 1]],
                              m_vWorldCorners[m_wIndices[f * 3 + 2]]};
        BOX box;
        bool crossed = mode == 1 ? box.SegmentHitsTriangle(segment, triangle, 3, hit)
                                 : box.SegmentHitsTriangleEdges(segment, triangle, 3, hit);
        if (crossed) {
            VECTOR n = TriangleNormal(triangle[0], triangle[1], triangle[2]);
            n.Normalize();
            *normal = n;
            return f;
        }
    }
    return -1;
}

bool HITBOX::Collide(MODEL_OBJECT* body) {
    const float r = body->m_fRadius;
    // A moving body probes along its move direction. A standing one uses the angle
    // AngleBetweenPoints gives from its x and z to the owner's.
    float h = body->m_bMoving ? body->m_fMoveDir
                              : AngleBetweenPoints(body->m_vPos.z, body->m_vPos.x, m_owner.m_vPos.z, m_owner.m_vPos.x);
    VECTOR hit, normal;
    VECTOR p = body->m_vPos;
    // The down probe runs from 128 above the feet to 16 below, against faces 0 and 1, the top.
    if (Probe(1, 0, 2, p + VECTOR(0.0f, 128.0f, 0.0f), p + VECTOR(0.0f, -16.0f, 0.0f), &hit, &normal) != -1) {
        body->m_fFall = 0.0f;
        body->m_fJump = 0.0f;
        body->m_fLandCount += 1.0f;
        // The body is set 16 above the top and carried by the owner's movement, so a rider moves
        // with a lift or a car.
        body->m_vPos.y = hit.y + 16.0f;
        body->m_vPos.x += m_owner.m_vMove.x;
        body->m_vPos.y += m_owner.m_vMove.y;
        body->m_vPos.z += m_owner.m_vMove.z;
        body->m_vGroundNormal = normal;
        if (body->m_bMoving) {
            // A sloping top holds the body back.
            body->m_vPos.x -= std::fabs(normal.x) * body->m_vMove.x;
            body->m_vPos.z -= std::fabs(normal.z) * body->m_vMove.z;
        }
        body->m_bGround = 1;
    } else if (Probe(0, 2, 4, p + VECTOR(0.0f, 16.0f, 0.0f), p + VECTOR(0.0f, 2.0f * r, 0.0f), &hit, &normal) != -1) {
        body->m_vPos.y = hit.y;
    }
    if (m_fExtents[1] == 0.0f && m_fExtents[4] == 0.0f) return true;  // a flat box has no sides
    // All three probes start 64 above p, the position before any change above, and reach out by
    // the radius; at h 0 the straight probe points toward -z. The first side face hit places the
    // body there and stops the remaining probes.
    for (float offset : HITBOX_SIDE_OFFSETS) {
        VECTOR from = p + VECTOR(0.0f, 64.0f, 0.0f);
        VECTOR to = p + VECTOR(-r * std::sin(h + offset), 64.0f, -r * std::cos(h + offset));
        if (Probe(0, 4, 12, from, to, &hit, &normal) != -1) {
            body->m_vPos.x = hit.x;
            body->m_vPos.z = hit.z;
            body->m_bWallHit = 1;
            break;
        }
    }
    return true;
}
