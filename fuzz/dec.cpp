// The collision-cell file: a read of arbitrary bytes, then segments swept against what was read.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "game/cell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzz::WriteScratchFile("cell.dec", data, size)) return 0;
    static CELL cell;
    if (cell.m_collision.ReadDec("cell.dec")) {
        VECTOR point;
        VECTOR normal;
        cell.SweepGround(VECTOR(0.0f, 10000.0f, 0.0f), VECTOR(0.0f, -10000.0f, 0.0f), &point, &normal);
        cell.SweepWall(VECTOR(-5000.0f, 100.0f, 0.0f), VECTOR(5000.0f, 100.0f, 0.0f), &point, &normal);
        // Down through the first vertex, so the sweep meets the file's own triangles wherever they lie.
        const COLLISION_MESH& mesh = cell.m_collision;
        if (mesh.m_nVertices > 0) {
            const MESH_VERTEX& v = mesh.m_pVertices[0];
            const VECTOR at = VECTOR(v.x * CELL_SCALE, v.y * CELL_SCALE, v.z * CELL_SCALE) + mesh.m_vOffset;
            cell.SweepGround(at + VECTOR(0.0f, 100.0f, 0.0f), at - VECTOR(0.0f, 100.0f, 0.0f), &point, &normal);
        }
        cell.ClearHitFlags();
    }
    cell.m_collision.Release();
    return 0;
}
