#include "game/cell_set.h"

#include <bit>
#include <cmath>

#include "core/box.h"
#include "core/geometry.h"
#include "game/field.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "platform/win32/win32.h"

CELL g_heightCells[CELL_SLOTS];
CELL g_wallCells[CELL_SLOTS];

namespace {

// Constructing the cells wrote zeros over every one of their collision shapes, which a stage
// never builds: those pages go back until something writes them.
[[maybe_unused]] const std::size_t g_cellPagesReleased =
    win32_ReleaseZeroPages(g_heightCells, sizeof g_heightCells) + win32_ReleaseZeroPages(g_wallCells, sizeof g_wallCells);

// A floor is looked for from this far above the body to this far below it.
constexpr float FLOOR_PROBE_TOP = 128.0f;
constexpr float FLOOR_PROBE_BOTTOM = 16.0f;
// Walls are probed at this height above the body's position.
constexpr float WALL_PROBE_HEIGHT = 160.0f;
constexpr float WALL_PUSH = 64.0f;
constexpr float DRAW_RANGE = 60000.0f;

}  // namespace

bool CELL_SET::Draw() {
    m_fAngleX = 0.0f;
    m_fScale = CELL_SCALE;
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return true;
    SetFogEnable(true);
    SetFog(1000.0f, 100000.0f, D3DCOLOR_ARGB(255, 200, 200, 200));
    // Fogged per pixel: the ground beyond the outer walls lies in quads tens of thousands deep,
    // whose corners' fog, spread across them, would leave it part clear where the fog is full,
    // and the moving camera's far plane, at the fog's end, cuts them there.
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, std::bit_cast<DWORD>(-1.0f));
    const VECTOR player = g_field.m_player.m_part.m_body.m_vPos;
    for (int i = 0; i < CELL_SLOTS; ++i) {
        CELL& wall = g_wallCells[i];
        CELL& floor = g_heightCells[i];
        if (!wall.m_mesh.m_bLoaded && !floor.m_mesh.m_bLoaded) continue;
        m_vPos = wall.m_collision.m_vOffset;
        if (!SpheresTouch(m_vPos, 100.0f, player, DRAW_RANGE)) continue;
        wall.m_mesh.Draw(GetWorldMatrix());
        floor.m_mesh.Draw(GetWorldMatrix());
    }
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, std::bit_cast<DWORD>(0.0f));
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    SetFogEnable(false);
    return true;
}

bool CELL_SET::Collide(MODEL_OBJECT* body) {
    const bool moving = body->m_bMoving != 0;
    const float r = body->m_fRadius;
    const float h = body->m_fMoveDir;
    body->m_bGround = 0;
    body->m_bWallHit = 0;
    const VECTOR probe(-r * std::sin(h), 0.0f, -r * std::cos(h));
    VECTOR& pos = body->m_vPos;
    VECTOR point, normal;

    for (int i = 0; i < CELL_SLOTS; ++i) {
        CELL& floor = g_heightCells[i];
        if (!floor.m_collision.m_pFlags) continue;
        const VECTOR& offset = floor.m_collision.m_vOffset;
        if (Distance2D(offset.z, offset.x, pos.z, pos.x) > CELL_COLLIDE_RANGE) continue;
        floor.ClearHitFlags();
        g_wallCells[i].ClearHitFlags();
        const VECTOR top(pos.x, pos.y + FLOOR_PROBE_TOP, pos.z);
        const VECTOR bottom(pos.x, pos.y - FLOOR_PROBE_BOTTOM, pos.z);
        if (!floor.SweepGround(top, bottom, &point, &normal)) continue;
        body->m_fFall = 0.0f;
        body->m_fJump = 0.0f;
        body->m_fLandCount += 1.0f;
        pos.y = point.y + FLOOR_PROBE_BOTTOM;
        normal.Normalize();
        body->m_vGroundNormal = normal;
        if (moving) {
            // Slopes take back part of the step, the steeper the more.
            pos.x = float(double(pos.x) - std::fabs(double(normal.x)) * double(body->m_vMove.x));
            pos.z = float(double(pos.z) - std::fabs(double(normal.z)) * double(body->m_vMove.z));
        }
        body->m_bGround = 1;
        break;
    }

    for (int i = 0; i < CELL_SLOTS; ++i) {
        CELL& wall = g_wallCells[i];
        if (!wall.m_collision.m_pFlags) continue;
        const VECTOR& offset = g_heightCells[i].m_collision.m_vOffset;
        if (Distance2D(offset.z, offset.x, pos.z, pos.x) > CELL_COLLIDE_RANGE) continue;
        const VECTOR start(pos.x, pos.y + WALL_PROBE_HEIGHT, pos.z);
        if (!wall.SweepWall(start, start + probe, &point, &normal)) continue;
        pos.x = point.x;
        pos.z = point.z;
        pos.x += WALL_PUSH * normal.x;
        pos.y += WALL_PUSH * normal.y;
        pos.z += WALL_PUSH * normal.z;
        body->m_bWallHit = 1;
    }

    body->m_vPrevPos = body->m_vPos;
    return true;
}

void CELL_SET::Clear() {
    for (int i = 0; i < CELL_SLOTS; ++i) {
        g_wallCells[i].Release();
        g_heightCells[i].Release();
        // Releasing a cell reads all its unbuilt shapes, which brings their pages back: they go
        // again slot by slot, so a clear never holds the whole table.
        win32_ReleaseZeroPages(&g_wallCells[i], sizeof g_wallCells[i]);
        win32_ReleaseZeroPages(&g_heightCells[i], sizeof g_heightCells[i]);
    }
}

bool CELL_SET::Nop(int) { return true; }

VECTOR DirectionBetween(VECTOR a, VECTOR b) {
    a.Normalize();
    b.Normalize();
    VECTOR d = b - a;
    d.Normalize();
    return d;
}
