#include "game/mesh_slots.h"

#include <cmath>
#include <cstring>

#include "core/geometry.h"
#include "graphics/buffer.h"

namespace {

// The table's corner: x = -640 is column 0, z = 640 is row 0.
constexpr float GROUND_ORIGIN = 640.0f;

}  // namespace

void MESH_SLOT::ApplyLinks() { ApplyLinks(MESH_SLOT_COUNT); }

// Links that run in a circle would follow one another for ever; no chain of the sixteen slots
// is longer than the slots themselves.
void MESH_SLOT::ApplyLinks(int depth) {
    if (!m_pLinkA || depth <= 0) return;
    MESH_SLOT* link = m_pLinkB ? m_pLinkB : m_pLinkA;
    m_matWorld *= link->m_matWorld;
    link->ApplyLinks(depth - 1);
}

void MESH_SLOTS::Reset() {
    for (MESH_SLOT& slot : m_slots) slot = MESH_SLOT();
    for (MESH& mesh : m_meshes) mesh.Release();
}

bool MESH_SLOTS::Set(unsigned char slot, VECTOR a, VECTOR b) {
    if (slot >= MESH_SLOT_COUNT) return false;
    m_slots[slot].m_vSetA = a;
    m_slots[slot].m_vSetB = b;
    return false;
}

void MESH_SLOTS::LoadMesh(unsigned char slot, const char* path) {
    if (slot >= MESH_SLOT_COUNT) return;
    m_slots[slot].m_bLoaded = m_meshes[slot].Load(path, MESH_VERTEX_FVF) == 0;
}

void MESH_SLOTS::Update() {
    for (MESH_SLOT& slot : m_slots) slot.m_matWorld = slot.m_object.GetWorldMatrix();
    for (MESH_SLOT& slot : m_slots) slot.ApplyLinks();
}

void MESH_SLOTS::Draw() {
    for (int i = 0; i < MESH_SLOT_COUNT; ++i)
        if (m_slots[i].m_bLoaded) m_meshes[i].Draw(m_slots[i].m_matWorld);
}

bool GroundUnder(MODEL_OBJECT* body) {
    const float px = body->m_vPos.x + GROUND_ORIGIN;
    const float pz = body->m_vPos.z - GROUND_ORIGIN;
    // Far and non-finite points are off the table before any conversion to int.
    if (!(std::fabs(px) < 1.0e6f) || !(std::fabs(pz) < 1.0e6f)) return false;
    const int cell = int(GROUND_CELL_SIZE);
    const int gx = int(std::trunc(px)) / cell;
    const int gz = int(std::trunc(pz)) / cell;
    if (gx >= GROUND_CELLS || gz >= GROUND_CELLS) return false;
    // Every row and column the triangle reads must lie in the table: the point must be over it.
    if (px < 0.0f || pz > 0.0f || gx + 1 >= GROUND_CELLS || 1 - gz >= GROUND_CELLS) return false;
    const float lx = std::trunc(px - GROUND_CELL_SIZE * float(gx));
    const float lz = std::trunc(pz - GROUND_CELL_SIZE * float(gz));
    auto height = [](int row, int column) { return GROUND_HEIGHTS[row][column]; };
    const float x0 = GROUND_CELL_SIZE * float(gx), x1 = GROUND_CELL_SIZE * float(gx + 1);
    const float z0 = GROUND_CELL_SIZE * float(gz), z1 = GROUND_CELL_SIZE * float(gz - 1);
    VECTOR corners[3];
    if (lz >= lx - GROUND_CELL_SIZE) {
        corners[0] = VECTOR(x0, height(-gz, gx), z0);
        corners[1] = VECTOR(x1, height(-gz, gx + 1), z0);
        corners[2] = VECTOR(x0, height(1 - gz, gx), z1);
    } else {
        corners[0] = VECTOR(x1, height(-gz, gx + 1), z0);
        corners[1] = VECTOR(x1, height(1 - gz, gx + 1), z1);
        corners[2] = VECTOR(x0, height(1 - gz, gx), z1);
    }
    VECTOR n = TriangleNormal(corners[0], corners[1], corners[2]);
    n.Normalize();
    const float d = -n.Dot(corners[0]);
    // Both triangles span a whole grid step across x and z, so n.y is never 0.
    const float y = -(n.x * px + n.z * pz + d) / n.y;
    body->m_vGroundNormal = n;
    body->m_vPos.y = y;
    return true;
}
