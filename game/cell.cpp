#include "game/cell.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/geometry.h"
#include "core/log.h"
#include "core/box.h"
#include "graphics/device.h"
#include "graphics/projection.h"
#include "graphics/render_state.h"
#include "platform/win32/win32.h"

static_assert(std::endian::native == std::endian::little, "the .dec file is read and written as it lies in memory");

namespace {

constexpr long DEC_HEADER_BYTES = 24;
// 16-bit indices address no more vertices than this.
constexpr std::uint32_t DEC_MAX_VERTICES = 65536;
// Only triangles whose first corner lies this close (cell units) to the segment's start are tested.
constexpr float SWEEP_REACH = 2.0f;

// Never null for a count of zero, so an empty mesh still counts as loaded.
void* ZeroBlock(size_t count, size_t size) { return std::calloc(count ? count : 1, size); }

template <typename T>
void FreeBlock(T*& block) {
    std::free(block);
    block = nullptr;
}

// Placement objects for projecting the corners of one triangle while picking.
MODEL_OBJECT s_pickCorners[3];

// The corners of triangle i, placed by the cell's offset (cell units); false for an index past
// the vertices, a triangle no sweep tests.
bool PlacedCorners(const COLLISION_MESH& mesh, DWORD i, const VECTOR& offset, VECTOR* triangle) {
    const WORD* corner = &mesh.m_pIndices[size_t(i) * 3];
    if (corner[0] >= mesh.m_nVertices || corner[1] >= mesh.m_nVertices || corner[2] >= mesh.m_nVertices) return false;
    for (int k = 0; k < 3; ++k) {
        const MESH_VERTEX& v = mesh.m_pVertices[corner[k]];
        triangle[k] = VECTOR(v.x, v.y, v.z) + offset;
    }
    return true;
}

bool WithinReach(const VECTOR& firstCorner, const VECTOR& start) {
    return !(Distance3D(firstCorner, start) > SWEEP_REACH);
}

// Triangle i against the segment (cell units), as both sweeps test it; a hit marks the triangle
// (floors only) and gives the point and normal.
bool SweepTriangle(COLLISION_MESH& mesh, BOX& box, DWORD i, const VECTOR* segment, const VECTOR& offset, bool wall,
                   VECTOR* point, VECTOR* normal) {
    VECTOR triangle[3];
    if (!PlacedCorners(mesh, i, offset, triangle) || !WithinReach(triangle[0], segment[0])) return false;
    VECTOR hit;
    const bool crossed = wall ? box.SegmentHitsTriangleEdges(segment, triangle, 3, &hit)
                              : box.SegmentHitsTriangle(segment, triangle, 3, &hit);
    if (!crossed) return false;
    if (!wall) mesh.m_pHits[i] = 1;
    *normal = TriangleNormal(triangle[0], triangle[1], triangle[2]);
    *point = VECTOR(hit.x * CELL_SCALE, hit.y * CELL_SCALE, hit.z * CELL_SCALE);
    return true;
}

void ToCellUnits(const COLLISION_MESH& mesh, VECTOR a, VECTOR b, VECTOR* segment, VECTOR* offset) {
    segment[0] = VECTOR(a.x / CELL_SCALE, a.y / CELL_SCALE, a.z / CELL_SCALE);
    segment[1] = VECTOR(b.x / CELL_SCALE, b.y / CELL_SCALE, b.z / CELL_SCALE);
    *offset = VECTOR(mesh.m_vOffset.x / CELL_SCALE, mesh.m_vOffset.y / CELL_SCALE, mesh.m_vOffset.z / CELL_SCALE);
}

bool SweepAll(COLLISION_MESH& mesh, const VECTOR* segment, const VECTOR& offset, bool wall, VECTOR* point,
              VECTOR* normal) {
    BOX box;
    for (DWORD i = 0; i < mesh.m_nTriangles; ++i)
        if (SweepTriangle(mesh, box, i, segment, offset, wall, point, normal)) return true;
    return false;
}

bool Finite(const VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// About this many triangles to a column, no more columns than this along an axis, and none much
// narrower than the reach, which would only add columns to look through.
constexpr float GRID_TRIANGLES_PER_COLUMN = 4.0f;
constexpr int GRID_MAX_COLUMNS = 256;
constexpr float GRID_MIN_COLUMN_WIDTH = SWEEP_REACH / 8.0f;
// How far past the reach (cell units, and as a share of the coordinates' size, for rounding)
// the columns a sweep looks through extend; their extents then decide exactly.
constexpr float GRID_SLACK = 1.0f / 64.0f;
constexpr float GRID_RELATIVE_SLACK = 1.0f / (1 << 20);
// A column of more entries than this is first measured by its extents: walking a few entries
// costs less than the measure, walking a pile of them far more.
constexpr DWORD GRID_MEASURED_COLUMN = 16;

// Four floats worked on at once, element by element as the plain arithmetic is (the compiler's
// vector extension: SSE here, plain code where there is none), and the masks their comparisons give.
typedef float LANES __attribute__((vector_size(16)));
typedef std::int32_t LANE_MASK __attribute__((vector_size(16)));
constexpr DWORD LANE_COUNT = 4;

}  // namespace

// Each triangle is filed once, under the column of its first corner: the reach test looks at that
// corner alone, so the columns within reach of a segment's start hold every triangle a sweep can
// accept, however long or slanted the segment.
struct COLLISION_GRID {
    float m_fMinX, m_fMinZ;
    float m_fScaleX, m_fScaleZ;  // columns per cell unit
    int m_nColumnsX, m_nColumnsZ;
    DWORD* m_pFirst;        // where each column's entries start, and the end: at most one per triangle
    DWORD* m_pEntries;      // triangle numbers, ascending within a column
    float* m_pExtents;      // per column: least x, y, z of its first corners, then greatest (mesh units)
    bool* m_pCrowdedRows;   // per row of columns along x: whether one of them is measured before it is walked
    DWORD* m_pCandidates;   // one sweep's triangles that may be hit
    // Per entry, what the segment test derives from its triangle alone, placed by the offset it
    // was made for; made again when the offset moves. The planes, which every entry a sweep
    // walks is tested against, lie apart from the rest, which only the few that cross need, four
    // entries to a block, so that four are tested at once.
    struct PLANES {
        LANES m_x, m_y, m_z;  // the normals
        LANES m_constant;
    };
    struct PLACED {
        VECTOR m_corners[2];  // the first, which the reach test measures, and the second
        TRIANGLE_EDGES m_edges;
    };
    PLANES* m_pPlanes;  // aligned as malloc aligns, which the vectors need
    PLACED* m_pPlaced;
    float m_fPlacedAt[3];
    bool m_bPlaced;

    static int Column(float v, float least, float scale, int columns) {
        const float f = (v - least) * scale;
        if (!(f > 0.0f)) return 0;
        if (f >= float(columns)) return columns - 1;
        return int(f);
    }
    size_t ColumnOf(float x, float z) const {
        return size_t(Column(z, m_fMinZ, m_fScaleZ, m_nColumnsZ)) * size_t(m_nColumnsX) +
               size_t(Column(x, m_fMinX, m_fScaleX, m_nColumnsX));
    }
};

static_assert(alignof(COLLISION_GRID::PLANES) <= alignof(std::max_align_t), "the planes are allocated with malloc");

namespace {

void FreeGrid(COLLISION_GRID*& grid) {
    if (!grid) return;
    FreeBlock(grid->m_pFirst);
    FreeBlock(grid->m_pEntries);
    FreeBlock(grid->m_pExtents);
    FreeBlock(grid->m_pCrowdedRows);
    FreeBlock(grid->m_pCandidates);
    FreeBlock(grid->m_pPlanes);
    FreeBlock(grid->m_pPlaced);
    FreeBlock(grid);
}

// The least |(v + o) - a| over v from least to greatest, rounded as the reach test rounds it:
// rounded addition keeps order, so no corner in the range comes nearer. At most one of the two
// differences is above zero, so their sum is that one, found without a branch.
float NearestOffset(float least, float greatest, float o, float a) {
    const float below = (least + o) - a, above = a - (greatest + o);
    return (below > 0.0f ? below : 0.0f) + (above > 0.0f ? above : 0.0f);
}

void PlaceTriangles(COLLISION_MESH& mesh, const VECTOR& offset) {
    COLLISION_GRID& grid = *mesh.m_pGrid;
    BOX box;
    const size_t columns = size_t(grid.m_nColumnsX) * size_t(grid.m_nColumnsZ);
    for (DWORD entry = 0; entry < grid.m_pFirst[columns]; ++entry) {
        VECTOR triangle[3];
        PlacedCorners(mesh, grid.m_pEntries[entry], offset, triangle);
        COLLISION_GRID::PLACED& placed = grid.m_pPlaced[entry];
        placed.m_corners[0] = triangle[0];
        placed.m_corners[1] = triangle[1];
        VECTOR n;
        float d;
        box.TrianglePlane(triangle, &n, &d);
        COLLISION_GRID::PLANES& planes = grid.m_pPlanes[entry / LANE_COUNT];
        const int lane = int(entry % LANE_COUNT);
        planes.m_x[lane] = n.x;
        planes.m_y[lane] = n.y;
        planes.m_z[lane] = n.z;
        planes.m_constant[lane] = d;
        TriangleEdges(triangle, &placed.m_edges);
    }
    grid.m_fPlacedAt[0] = offset.x;
    grid.m_fPlacedAt[1] = offset.y;
    grid.m_fPlacedAt[2] = offset.z;
    grid.m_bPlaced = true;
}

// Squared distances clearly past or inside the reach; rounding moves them far less than this.
constexpr float REACH_OUTSIDE = SWEEP_REACH * SWEEP_REACH * (1.0f + 1.0f / 1024.0f);
constexpr float REACH_INSIDE = SWEEP_REACH * SWEEP_REACH * (1.0f - 1.0f / 1024.0f);

bool PlacedAt(const COLLISION_GRID& grid, const VECTOR& offset) {
    return grid.m_bPlaced && std::bit_cast<std::uint32_t>(grid.m_fPlacedAt[0]) == std::bit_cast<std::uint32_t>(offset.x) &&
           std::bit_cast<std::uint32_t>(grid.m_fPlacedAt[1]) == std::bit_cast<std::uint32_t>(offset.y) &&
           std::bit_cast<std::uint32_t>(grid.m_fPlacedAt[2]) == std::bit_cast<std::uint32_t>(offset.z);
}

// The entries of the columns near the segment's start whose plane the segment crosses, into the
// grid's candidates in entry order; their count. The plane test turns down nearly every entry, so
// it runs four entries at a time, over each row's columns as one run of entries.
DWORD GatherCrossing(const COLLISION_GRID& grid, const VECTOR* segment, const VECTOR& offset) {
    const VECTOR& start = segment[0];
    const float x = start.x - offset.x, z = start.z - offset.z;
    const float spanX = SWEEP_REACH + GRID_SLACK + (std::fabs(start.x) + std::fabs(offset.x)) * GRID_RELATIVE_SLACK;
    const float spanZ = SWEEP_REACH + GRID_SLACK + (std::fabs(start.z) + std::fabs(offset.z)) * GRID_RELATIVE_SLACK;
    const int x0 = grid.Column(x - spanX, grid.m_fMinX, grid.m_fScaleX, grid.m_nColumnsX);
    const int x1 = grid.Column(x + spanX, grid.m_fMinX, grid.m_fScaleX, grid.m_nColumnsX);
    const int z0 = grid.Column(z - spanZ, grid.m_fMinZ, grid.m_fScaleZ, grid.m_nColumnsZ);
    const int z1 = grid.Column(z + spanZ, grid.m_fMinZ, grid.m_fScaleZ, grid.m_nColumnsZ);
    const COLLISION_GRID::PLANES* planes = grid.m_pPlanes;
    const DWORD* first = grid.m_pFirst;
    DWORD* candidates = grid.m_pCandidates;
    // A large column none of whose first corners comes within reach is left out of its row's run.
    auto outOfReach = [&](size_t column) {
        const float* e = &grid.m_pExtents[column * 6];
        const VECTOR nearest(NearestOffset(e[0], e[3], offset.x, start.x), NearestOffset(e[1], e[4], offset.y, start.y),
                             NearestOffset(e[2], e[5], offset.z, start.z));
        const float gap = nearest.x * nearest.x + nearest.y * nearest.y + nearest.z * nearest.z;
        return gap > REACH_OUTSIDE || (gap >= REACH_INSIDE && !WithinReach(nearest, VECTOR(0.0f, 0.0f, 0.0f)));
    };
    // BOX::SegmentCrossesPlane on four entries at once, operation for operation; the lanes of
    // the block outside the run are masked off.
    const VECTOR& end = segment[1];
    const LANE_MASK lanes = {0, 1, 2, 3};
    const LANES zero = {};
    DWORD count = 0;
    auto test = [&](DWORD block, LANE_MASK inside) {
        const COLLISION_GRID::PLANES& p = planes[block];
        const LANES sa = p.m_x * start.x + p.m_y * start.y + p.m_z * start.z + p.m_constant;
        const LANES sb = p.m_x * end.x + p.m_y * end.y + p.m_z * end.z + p.m_constant;
        const LANE_MASK crossing = (sa * sb < zero) & inside;
        std::uint64_t halves[2];
        std::memcpy(halves, &crossing, sizeof halves);
        if ((halves[0] | halves[1]) == 0) return;
        for (DWORD lane = 0; lane < LANE_COUNT; ++lane)
            if (crossing[lane]) candidates[count++] = block * LANE_COUNT + lane;
    };
    auto walk = [&](DWORD from, DWORD to) {
        if (from >= to) return;
        const DWORD head = from / LANE_COUNT, tail = (to - 1) / LANE_COUNT;
        auto within = [&](DWORD block) {
            const LANE_MASK entry = lanes + std::int32_t(block * LANE_COUNT);
            return (entry >= std::int32_t(from)) & (entry < std::int32_t(to));
        };
        test(head, within(head));
        if (tail == head) return;
        const LANE_MASK all = lanes >= 0;
        for (DWORD block = head + 1; block < tail; ++block) test(block, all);
        test(tail, within(tail));
    };
    for (int cz = z0; cz <= z1; ++cz) {
        const size_t row = size_t(cz) * size_t(grid.m_nColumnsX);
        DWORD from = first[row + size_t(x0)];
        if (grid.m_pCrowdedRows[cz]) {
            for (size_t column = row + size_t(x0); column <= row + size_t(x1); ++column) {
                if (first[column + 1] - first[column] <= GRID_MEASURED_COLUMN || !outOfReach(column)) continue;
                walk(from, first[column]);
                from = first[column + 1];
            }
        }
        walk(from, first[row + size_t(x1) + 1]);
    }
    return count;
}

// The first count candidates that pass the reach test, kept in order at the front; their count. The
// reach test's answers follow no pattern, so every candidate is written and only those that pass
// are counted.
DWORD KeepWithinReach(const COLLISION_GRID& grid, const VECTOR& start, DWORD count) {
    const COLLISION_GRID::PLACED* placed = grid.m_pPlaced;
    DWORD* candidates = grid.m_pCandidates;
    auto squared = [&](const VECTOR& corner) {
        const float dx = corner.x - start.x, dy = corner.y - start.y, dz = corner.z - start.z;
        return dx * dx + dy * dy + dz * dz;
    };
    DWORD crossed = 0;
    for (DWORD c = 0; c < count; ++c) {
        const DWORD entry = candidates[c];
        const VECTOR& corner = placed[entry].m_corners[0];
        const float d = squared(corner);
        candidates[crossed] = entry;
        crossed += !(d > REACH_OUTSIDE) && (d < REACH_INSIDE || WithinReach(corner, start));
    }
    return crossed;
}

// The triangle indices of the first crossed candidates that the floor test's remaining steps
// accept from their kept parts, at the front of the candidates; their count. *ascending tells
// whether they came in index order.
DWORD KeepInsideEdges(const COLLISION_GRID& grid, const VECTOR* segment, DWORD crossed, bool* ascending) {
    const COLLISION_GRID::PLANES* planes = grid.m_pPlanes;
    const COLLISION_GRID::PLACED* placed = grid.m_pPlaced;
    DWORD* candidates = grid.m_pCandidates;
    const VECTOR& start = segment[0];
    const VECTOR direction = SegmentDirection(segment);
    DWORD kept = 0;
    *ascending = true;
    for (DWORD c = 0; c < crossed; ++c) {
        const COLLISION_GRID::PLANES& block = planes[candidates[c] / LANE_COUNT];
        const int lane = int(candidates[c] % LANE_COUNT);
        const COLLISION_GRID::PLACED& p = placed[candidates[c]];
        VECTOR hit;
        if (!PlanePointAlong(&hit, start, direction, VECTOR(block.m_x[lane], block.m_y[lane], block.m_z[lane]),
                             block.m_constant[lane]) ||
            !PointInsideEdges(hit, p.m_corners, p.m_edges))
            continue;
        const DWORD i = grid.m_pEntries[candidates[c]];
        if (kept > 0 && candidates[kept - 1] > i) *ascending = false;
        candidates[kept++] = i;
    }
    return kept;
}

// The triangles of the columns near the segment's start whose plane the segment crosses and that
// pass the reach test, then the floor test's remaining steps from their kept parts (a triangle
// these turn down, neither sweep can accept), in index order, each then tested as SweepAll tests
// it.
bool SweepGrid(COLLISION_MESH& mesh, const VECTOR* segment, const VECTOR& offset, bool wall, VECTOR* point,
               VECTOR* normal) {
    COLLISION_GRID& grid = *mesh.m_pGrid;
    if (!PlacedAt(grid, offset)) PlaceTriangles(mesh, offset);
    const DWORD count = GatherCrossing(grid, segment, offset);
    BOX box;
    const DWORD crossed = KeepWithinReach(grid, segment[0], count);
    if (crossed == 0) return false;
    bool ascending;
    const DWORD kept = KeepInsideEdges(grid, segment, crossed, &ascending);
    DWORD* candidates = grid.m_pCandidates;
    // The full sweep's first hit in index order is the one reported.
    if (!ascending) std::sort(candidates, candidates + kept);
    for (DWORD c = 0; c < kept; ++c)
        if (SweepTriangle(mesh, box, candidates[c], segment, offset, wall, point, normal)) return true;
    return false;
}

// The stage's triangles are swept from one path that only differs in the test and the marking.
bool Sweep(COLLISION_MESH& mesh, VECTOR a, VECTOR b, VECTOR* point, VECTOR* normal, bool wall) {
    if (!mesh.m_pFlags) return false;
    VECTOR segment[2], offset;
    ToCellUnits(mesh, a, b, segment, &offset);
    // A segment of no finite place meets nothing, but it is left to the full test to say so.
    if (!mesh.m_pGrid || !Finite(segment[0]) || !Finite(segment[1]) || !Finite(offset))
        return SweepAll(mesh, segment, offset, wall, point, normal);
    return SweepGrid(mesh, segment, offset, wall, point, normal);
}

// A damaged file is refused whole: its counts must fit the file and its indices its vertices.
// Otherwise *why says which it broke.
bool DecFits(std::int32_t triangles, std::int32_t vertices, long fileSize, char (&why)[128]) {
    if (triangles < 0 || vertices < 0) {
        std::snprintf(why, sizeof why, "bad counts (%d triangles, %d vertices)", int(triangles), int(vertices));
        return false;
    }
    if (std::uint32_t(vertices) > DEC_MAX_VERTICES) {
        std::snprintf(why, sizeof why, "%d vertices, more than 16-bit indices reach", int(vertices));
        return false;
    }
    const long long needed = DEC_HEADER_BYTES + 32LL * vertices + 10LL * triangles;
    if (needed > fileSize)
        std::snprintf(why, sizeof why, "cut short at byte %ld (%d triangles and %d vertices run to byte %lld)",
                      fileSize, int(triangles), int(vertices), needed);
    return needed <= fileSize;
}

void LogDecFailure(const char* path, const char* why) {
    char line[LOG_QUOTE_SIZE + 64];
    std::snprintf(line, sizeof line, "ReadDec -> %s", LOG_QUOTE(path).m_szText);
    LogFailure(line, why);
}

}  // namespace

COLLISION_MESH::COLLISION_MESH()
    : m_nVertices(0),
      m_nTriangles(0),
      m_pVertices(nullptr),
      m_pIndices(nullptr),
      m_pFlags(nullptr),
      m_vSpare(0.0f, 0.0f, 0.0f),
      m_pHits(nullptr),
      m_bOwnsArrays(false),
      m_pGrid(nullptr) {}

COLLISION_MESH::~COLLISION_MESH() { Release(); }

void COLLISION_MESH::Release() {
    for (SHAPE& shape : m_shapes) shape.Release();
    FreeGrid(m_pGrid);
    FreeBlock(m_pHits);
    FreeBlock(m_pFlags);
    if (m_bOwnsArrays) {
        std::free(m_pVertices);
        std::free(m_pIndices);
    }
    m_pVertices = nullptr;
    m_pIndices = nullptr;
    m_bOwnsArrays = false;
}

bool COLLISION_MESH::BuildFromMesh(ID3DXMesh* mesh) {
    if (!mesh) return false;
    Release();
    ID3DXMesh* clone = nullptr;
    ID3DXMesh* sorted = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    auto done = [&](bool result) {
        if (vb) vb->Release();
        if (ib) ib->Release();
        if (sorted) sorted->Release();
        if (clone) clone->Release();
        if (!result) LogPrintf("COLLISION_MESH::BuildFromMesh -> failed");
        return result;
    };
    if (FAILED(mesh->CloneMeshFVF(0, MESH_VERTEX_FVF, GetGraphicsDevice(), &clone)) || !clone) return done(false);
    if (FAILED(clone->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr, &sorted)) || !sorted)
        return done(false);
    if (FAILED(sorted->GetVertexBuffer(&vb)) || !vb || FAILED(sorted->GetIndexBuffer(&ib)) || !ib) return done(false);
    D3DVERTEXBUFFER_DESC vbDesc{};
    D3DINDEXBUFFER_DESC ibDesc{};
    if (FAILED(vb->GetDesc(&vbDesc)) || FAILED(ib->GetDesc(&ibDesc))) return done(false);
    const DWORD vertices = vbDesc.Size / sizeof(MESH_VERTEX);
    const DWORD triangles = ibDesc.Size / 6;

    BYTE* source = nullptr;
    if (FAILED(vb->Lock(0, 0, &source, 0)) || !source) return done(false);
    MESH_VERTEX* copiedVertices = static_cast<MESH_VERTEX*>(ZeroBlock(vertices, sizeof(MESH_VERTEX)));
    if (copiedVertices) std::memcpy(copiedVertices, source, size_t(vertices) * sizeof(MESH_VERTEX));
    vb->Unlock();
    source = nullptr;
    if (FAILED(ib->Lock(0, 0, &source, 0)) || !source) {
        std::free(copiedVertices);
        return done(false);
    }
    WORD* copiedIndices = static_cast<WORD*>(ZeroBlock(size_t(triangles) * 3, sizeof(WORD)));
    if (copiedIndices) std::memcpy(copiedIndices, source, size_t(triangles) * 6);
    ib->Unlock();

    m_pHits = static_cast<unsigned char*>(ZeroBlock(triangles, 1));
    m_pFlags = static_cast<int*>(ZeroBlock(triangles, sizeof(int)));
    m_pVertices = copiedVertices;
    m_pIndices = copiedIndices;
    m_bOwnsArrays = true;
    if (!m_pHits || !m_pFlags || !m_pVertices || !m_pIndices) {
        Release();
        return done(false);
    }
    m_nVertices = vertices;
    m_nTriangles = triangles;
    if (!BuildGrid()) {
        Release();
        return done(false);
    }
    return done(true);
}

bool COLLISION_MESH::BuildGrid() {
    FreeGrid(m_pGrid);
    if (!m_pFlags || m_nTriangles == 0) return true;
    const float none = std::numeric_limits<float>::infinity();
    float lo[2] = {none, none}, hi[2] = {-none, -none};
    DWORD placed = 0;
    for (DWORD i = 0; i < m_nTriangles; ++i) {
        const WORD* corner = &m_pIndices[size_t(i) * 3];
        // The sweep skips such a triangle; no column lists it.
        if (corner[0] >= m_nVertices || corner[1] >= m_nVertices || corner[2] >= m_nVertices) continue;
        const MESH_VERTEX& v = m_pVertices[corner[0]];
        // A first corner that is not a number passes every reach test; such a mesh is swept whole.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return true;
        lo[0] = std::fmin(lo[0], v.x);
        lo[1] = std::fmin(lo[1], v.z);
        hi[0] = std::fmax(hi[0], v.x);
        hi[1] = std::fmax(hi[1], v.z);
        ++placed;
    }
    if (placed == 0) return true;

    COLLISION_GRID* grid = static_cast<COLLISION_GRID*>(ZeroBlock(1, sizeof(COLLISION_GRID)));
    if (!grid) return false;
    const float wanted = std::ceil(std::sqrt(float(placed) / GRID_TRIANGLES_PER_COLUMN));
    auto columns = [&](float extent) {
        // Compared as floats first: a wide extent would not fit an int.
        const float widest = std::ceil(extent / GRID_MIN_COLUMN_WIDTH);
        return std::clamp(int(std::fmin(std::fmin(wanted, widest), float(GRID_MAX_COLUMNS))), 1, GRID_MAX_COLUMNS);
    };
    grid->m_nColumnsX = columns(hi[0] - lo[0]);
    grid->m_nColumnsZ = columns(hi[1] - lo[1]);
    grid->m_fMinX = lo[0];
    grid->m_fMinZ = lo[1];
    grid->m_fScaleX = hi[0] > lo[0] ? float(grid->m_nColumnsX) / (hi[0] - lo[0]) : 0.0f;
    grid->m_fScaleZ = hi[1] > lo[1] ? float(grid->m_nColumnsZ) / (hi[1] - lo[1]) : 0.0f;
    // A wide extent of few columns can overflow the scale; such a grid is one column along the axis.
    if (!std::isfinite(grid->m_fScaleX)) grid->m_fScaleX = 0.0f;
    if (!std::isfinite(grid->m_fScaleZ)) grid->m_fScaleZ = 0.0f;

    // Counted first, then filled in index order, so each column lists its triangles ascending.
    const size_t columnCount = size_t(grid->m_nColumnsX) * size_t(grid->m_nColumnsZ);
    grid->m_pFirst = static_cast<DWORD*>(ZeroBlock(columnCount + 1, sizeof(DWORD)));
    grid->m_pEntries = static_cast<DWORD*>(ZeroBlock(placed, sizeof(DWORD)));
    grid->m_pExtents = static_cast<float*>(ZeroBlock(columnCount * 6, sizeof(float)));
    grid->m_pCrowdedRows = static_cast<bool*>(ZeroBlock(size_t(grid->m_nColumnsZ), sizeof(bool)));
    grid->m_pCandidates = static_cast<DWORD*>(ZeroBlock(placed, sizeof(DWORD)));
    // The lanes past the last entry keep a zero plane, which no segment crosses.
    grid->m_pPlanes = static_cast<COLLISION_GRID::PLANES*>(
        ZeroBlock((size_t(placed) + LANE_COUNT - 1) / LANE_COUNT, sizeof(COLLISION_GRID::PLANES)));
    grid->m_pPlaced = static_cast<COLLISION_GRID::PLACED*>(ZeroBlock(placed, sizeof(COLLISION_GRID::PLACED)));
    DWORD* fill = static_cast<DWORD*>(ZeroBlock(columnCount, sizeof(DWORD)));
    if (!grid->m_pFirst || !grid->m_pEntries || !grid->m_pExtents || !grid->m_pCrowdedRows || !grid->m_pCandidates ||
        !grid->m_pPlanes || !grid->m_pPlaced || !fill) {
        std::free(fill);
        FreeGrid(grid);
        return false;
    }
    auto each = [&](auto&& visit) {
        for (DWORD i = 0; i < m_nTriangles; ++i) {
            const WORD* corner = &m_pIndices[size_t(i) * 3];
            if (corner[0] >= m_nVertices || corner[1] >= m_nVertices || corner[2] >= m_nVertices) continue;
            const MESH_VERTEX& v = m_pVertices[corner[0]];
            visit(grid->ColumnOf(v.x, v.z), i, v);
        }
    };
    for (size_t c = 0; c < columnCount; ++c) {
        float* e = &grid->m_pExtents[c * 6];
        e[0] = e[1] = e[2] = none;
        e[3] = e[4] = e[5] = -none;
    }
    each([&](size_t column, DWORD, const MESH_VERTEX& v) {
        ++grid->m_pFirst[column + 1];
        float* e = &grid->m_pExtents[column * 6];
        const float c[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            e[axis] = std::fmin(e[axis], c[axis]);
            e[axis + 3] = std::fmax(e[axis + 3], c[axis]);
        }
    });
    for (size_t c = 0; c < columnCount; ++c) {
        if (grid->m_pFirst[c + 1] > GRID_MEASURED_COLUMN) grid->m_pCrowdedRows[c / size_t(grid->m_nColumnsX)] = true;
        grid->m_pFirst[c + 1] += grid->m_pFirst[c];
    }
    std::memcpy(fill, grid->m_pFirst, columnCount * sizeof(DWORD));
    each([&](size_t column, DWORD i, const MESH_VERTEX&) { grid->m_pEntries[fill[column]++] = i; });
    std::free(fill);
    m_pGrid = grid;
    return true;
}

bool COLLISION_MESH::ReadDec(const char* path) {
    if (!path || !path[0]) return false;
    // Whatever the mesh held goes, so a failed read leaves it unloaded, not stale.
    Release();
    std::FILE* file = win32_fopen(path, "rb");
    char why[128] = "cannot be read";
    if (!file) {
        char line[LOG_QUOTE_SIZE + 64];
        std::snprintf(line, sizeof line, "open error -> %s", LOG_QUOTE(path).m_szText);
        LogLoadFailure(line, path);
        return false;
    }
    m_nTriangles = 0;
    m_nVertices = 0;
    long fileSize = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
    std::rewind(file);
    if (fileSize == 0) std::snprintf(why, sizeof why, "empty");
    if (fileSize > 0 && fileSize < DEC_HEADER_BYTES)
        std::snprintf(why, sizeof why, "cut short at byte %ld (the counts and offset run to byte %ld)", fileSize,
                      DEC_HEADER_BYTES);

    std::int32_t counts[2] = {0, 0};
    if (fileSize < DEC_HEADER_BYTES || std::fread(counts, 4, 2, file) != 2 ||
        !DecFits(counts[0], counts[1], fileSize, why)) {
        std::fclose(file);
        LogDecFailure(path, why);
        return false;
    }
    const DWORD triangles = DWORD(counts[0]);
    const DWORD vertices = DWORD(counts[1]);
    m_pHits = static_cast<unsigned char*>(ZeroBlock(triangles, 1));
    m_pFlags = static_cast<int*>(ZeroBlock(triangles, sizeof(int)));
    m_pVertices = static_cast<MESH_VERTEX*>(ZeroBlock(vertices, sizeof(MESH_VERTEX)));
    m_pIndices = static_cast<WORD*>(ZeroBlock(size_t(triangles) * 3, sizeof(WORD)));
    m_bOwnsArrays = true;
    bool ok = m_pHits && m_pFlags && m_pVertices && m_pIndices;
    if (!ok) std::snprintf(why, sizeof why, "no memory");
    ok = ok && std::fread(&m_vOffset, 16, 1, file) == 1;
    ok = ok && std::fread(m_pVertices, sizeof(MESH_VERTEX), vertices, file) == vertices;
    ok = ok && std::fread(m_pIndices, 6, triangles, file) == triangles;
    ok = ok && std::fread(m_pFlags, 4, triangles, file) == triangles;
    std::fclose(file);
    for (DWORD i = 0; ok && i < triangles * 3; ++i) {
        ok = m_pIndices[i] < vertices;
        if (!ok)
            std::snprintf(why, sizeof why, "triangle %lu names vertex %u of %lu", static_cast<unsigned long>(i / 3),
                          unsigned(m_pIndices[i]), static_cast<unsigned long>(vertices));
    }
    if (!ok) {
        Release();
        LogDecFailure(path, why);
        return false;
    }
    m_nTriangles = triangles;
    m_nVertices = vertices;
    // Memory for the grid is the last thing such a file can lack.
    if (!BuildGrid()) {
        Release();
        m_nTriangles = 0;
        m_nVertices = 0;
        LogDecFailure(path, "no memory for the collision grid");
        return false;
    }
    return true;
}

bool COLLISION_MESH::WriteDec(const char* path) {
    if (!m_pFlags || !path || !path[0]) return false;
    std::FILE* file = win32_fopen(path, "wb");
    if (!file) return false;
    const std::int32_t counts[2] = {std::int32_t(m_nTriangles), std::int32_t(m_nVertices)};
    bool ok = std::fwrite(counts, 4, 2, file) == 2;
    ok = ok && std::fwrite(&m_vOffset, 16, 1, file) == 1;
    ok = ok && (m_nVertices == 0 || std::fwrite(m_pVertices, sizeof(MESH_VERTEX), m_nVertices, file) == m_nVertices);
    ok = ok && (m_nTriangles == 0 || std::fwrite(m_pIndices, 6, m_nTriangles, file) == m_nTriangles);
    ok = ok && (m_nTriangles == 0 || std::fwrite(m_pFlags, 4, m_nTriangles, file) == m_nTriangles);
    // A file that could not be written whole is not reported as written.
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

void COLLISION_MESH::Copy(COLLISION_MESH* dst, COLLISION_MESH* src) {
    if (dst == src) return;
    dst->Release();
    dst->m_nTriangles = 0;
    dst->m_nVertices = 0;
    if (!src->m_pFlags) return;
    const DWORD triangles = src->m_nTriangles;
    const DWORD vertices = src->m_nVertices;
    dst->m_pHits = static_cast<unsigned char*>(ZeroBlock(triangles, 1));
    dst->m_pFlags = static_cast<int*>(ZeroBlock(triangles, sizeof(int)));
    dst->m_pVertices = static_cast<MESH_VERTEX*>(ZeroBlock(vertices, sizeof(MESH_VERTEX)));
    dst->m_pIndices = static_cast<WORD*>(ZeroBlock(size_t(triangles) * 3, sizeof(WORD)));
    dst->m_bOwnsArrays = true;
    if (!dst->m_pHits || !dst->m_pFlags || !dst->m_pVertices || !dst->m_pIndices) {
        dst->Release();
        return;
    }
    dst->m_nTriangles = triangles;
    dst->m_nVertices = vertices;
    if (vertices) std::memcpy(dst->m_pVertices, src->m_pVertices, size_t(vertices) * sizeof(MESH_VERTEX));
    if (triangles) {
        std::memcpy(dst->m_pIndices, src->m_pIndices, size_t(triangles) * 6);
        std::memcpy(dst->m_pHits, src->m_pHits, triangles);
        std::memcpy(dst->m_pFlags, src->m_pFlags, size_t(triangles) * sizeof(int));
    }
    dst->m_vOffset = src->m_vOffset;
    if (!dst->BuildGrid()) dst->Release();
}

bool COLLISION_MESH::Merge(COLLISION_MESH* dst, COLLISION_MESH* b) {
    if (!dst->m_pFlags || !b->m_pFlags) return false;
    // The second mesh's indices would no longer fit in 16 bits.
    if (dst->m_nVertices + b->m_nVertices > DEC_MAX_VERTICES) return false;
    COLLISION_MESH* first = new COLLISION_MESH;
    COLLISION_MESH* second = new COLLISION_MESH;
    Copy(first, dst);
    Copy(second, b);
    bool ok = first->m_pFlags && second->m_pFlags;
    if (ok) {
        const DWORD ta = first->m_nTriangles, va = first->m_nVertices;
        const DWORD triangles = ta + second->m_nTriangles, vertices = va + second->m_nVertices;
        dst->Release();
        dst->m_nTriangles = 0;
        dst->m_nVertices = 0;
        dst->m_pHits = static_cast<unsigned char*>(ZeroBlock(triangles, 1));
        dst->m_pFlags = static_cast<int*>(ZeroBlock(triangles, sizeof(int)));
        dst->m_pVertices = static_cast<MESH_VERTEX*>(ZeroBlock(vertices, sizeof(MESH_VERTEX)));
        dst->m_pIndices = static_cast<WORD*>(ZeroBlock(size_t(triangles) * 3, sizeof(WORD)));
        dst->m_bOwnsArrays = true;
        ok = dst->m_pHits && dst->m_pFlags && dst->m_pVertices && dst->m_pIndices;
        if (!ok) dst->Release();
        for (const COLLISION_MESH* part : {first, second}) {
            if (!ok) break;
            const DWORD vBase = part == first ? 0 : va, tBase = part == first ? 0 : ta;
            for (DWORD v = 0; v < part->m_nVertices; ++v) {
                dst->m_pVertices[vBase + v].x = part->m_pVertices[v].x;
                dst->m_pVertices[vBase + v].y = part->m_pVertices[v].y;
                dst->m_pVertices[vBase + v].z = part->m_pVertices[v].z;
            }
            for (DWORD t = 0; t < part->m_nTriangles; ++t) {
                for (int k = 0; k < 3; ++k)
                    dst->m_pIndices[(tBase + t) * 3 + k] = WORD(part->m_pIndices[t * 3 + k] + vBase);
                dst->m_pHits[tBase + t] = part->m_pHits[t];
                dst->m_pFlags[tBase + t] = part->m_pFlags[t];
            }
        }
        if (ok) {
            dst->m_nTriangles = triangles;
            dst->m_nVertices = vertices;
            ok = dst->BuildGrid();
            if (!ok) dst->Release();
        }
    }
    first->Release();
    second->Release();
    delete first;
    delete second;
    return ok;
}

bool MergeDecFiles(const char* outPath, const char* pathA, const char* pathB) {
    COLLISION_MESH* a = new COLLISION_MESH;
    COLLISION_MESH* b = new COLLISION_MESH;
    // Any step that fails fails the whole join: no half-written file is reported as made.
    bool ok = a->ReadDec(pathA);
    ok = b->ReadDec(pathB) && ok;
    ok = ok && COLLISION_MESH::Merge(a, b);
    ok = ok && a->WriteDec(outPath);
    a->Release();
    b->Release();
    delete a;
    delete b;
    return ok;
}

CELL::CELL() : m_szName{}, m_pCollisionMesh(nullptr), m_pAdjacency(nullptr), m_nReserved(0), m_nSelected(-1) {}

bool CELL::Load(const char* meshPath, const char* decPath) {
    m_mesh.Load(meshPath, MESH_VERTEX_FVF);
    m_collision.ReadDec(decPath);
    return true;
}

bool CELL::LoadAndBuild(const char* meshPath) {
    m_mesh.Load(meshPath, MESH_VERTEX_FVF);
    m_collision.BuildFromMesh(m_mesh.m_pMesh);
    return true;
}

void CELL::ReleaseCollisionMesh() {
    if (m_pAdjacency) {
        m_pAdjacency->Release();
        m_pAdjacency = nullptr;
    }
    if (m_pCollisionMesh) {
        m_pCollisionMesh->Release();
        m_pCollisionMesh = nullptr;
    }
}

void CELL::Release() {
    ReleaseCollisionMesh();
    m_mesh.Release();
    m_collision.Release();
}

void CELL::ClearHitFlags() {
    if (m_collision.m_pHits) std::memset(m_collision.m_pHits, 0, m_collision.m_nTriangles);
}

bool CELL::SweepGround(VECTOR a, VECTOR b, VECTOR* point, VECTOR* normal) {
    return Sweep(m_collision, a, b, point, normal, false);
}

bool CELL::SweepWall(VECTOR a, VECTOR b, VECTOR* point, VECTOR* normal) {
    return Sweep(m_collision, a, b, point, normal, true);
}

bool SweepEveryTriangle(COLLISION_MESH* mesh, VECTOR a, VECTOR b, VECTOR* point, VECTOR* normal, bool wall) {
    if (!mesh || !mesh->m_pFlags) return false;
    VECTOR segment[2], offset;
    ToCellUnits(*mesh, a, b, segment, &offset);
    return SweepAll(*mesh, segment, offset, wall, point, normal);
}

bool CELL::LoadWithCollisionMesh(const char* path) {
    // Room for "_coli.x" and for the name in m_szName; a shorter path cannot end so.
    const int length = path ? lstrlenA(path) : 0;
    if (length < 7 || length >= int(sizeof m_szName) || path[length - 6] != 'c' || path[length - 5] != 'o' ||
        path[length - 4] != 'l' || path[length - 3] != 'i') {
        LogPrintf("open error -> %s", LOG_QUOTE(path).m_szText);
        return false;
    }
    char display[sizeof m_szName];
    std::memcpy(display, path, size_t(length - 7));
    std::strcpy(display + (length - 7), ".x");
    std::strcpy(m_szName, path);
    ReleaseCollisionMesh();
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device || FAILED(D3DXLoadMeshFromX(path, D3DXMESH_MANAGED, device, &m_pAdjacency, nullptr, nullptr,
                                            &m_pCollisionMesh))) {
        if (m_pAdjacency) m_pAdjacency->Release();
        if (m_pCollisionMesh) m_pCollisionMesh->Release();
        m_pAdjacency = nullptr;
        m_pCollisionMesh = nullptr;
        char line[LOG_QUOTE_SIZE + 64];
        std::snprintf(line, sizeof line, "open error -> %s", LOG_QUOTE(path).m_szText);
        LogLoadFailure(line, path);
        return false;
    }
    m_mesh.Load(display, MESH_VERTEX_FVF);
    return true;
}

VECTOR CELL::FindNearest(VECTOR point, float* scale) {
    const VECTOR none(0.0f, 0.0f, 0.0f);
    COLLISION_MESH& mesh = m_collision;
    if (!mesh.m_pHits) return none;
    *scale = CELL_SCALE;
    const VECTOR eye = ScreenToWorld(point.x, point.y, 1.0f);
    float distances[CELL_PICK_CANDIDATES];
    DWORD indices[CELL_PICK_CANDIDATES];
    int candidates = 0;
    for (DWORD i = 0; i < mesh.m_nTriangles && candidates < CELL_PICK_CANDIDATES; ++i) {
        const WORD* corner = &mesh.m_pIndices[i * 3];
        if (corner[0] >= mesh.m_nVertices || corner[1] >= mesh.m_nVertices || corner[2] >= mesh.m_nVertices) continue;
        VECTOR projected[3];
        for (int k = 0; k < 3; ++k) {
            const MESH_VERTEX& v = mesh.m_pVertices[corner[k]];
            s_pickCorners[k].m_vPos = VECTOR(v.x * CELL_SCALE, v.z * CELL_SCALE, -v.y * CELL_SCALE);
            projected[k] = WorldToScreen(&s_pickCorners[k]);
        }
        if (!PointInTriangle(point, projected)) continue;
        VECTOR back[3];
        for (int k = 0; k < 3; ++k) back[k] = ScreenToWorld(projected[k].x, projected[k].y, 1.0f);
        distances[candidates] = std::fabs(PointPlaneDistance(eye, back));
        indices[candidates] = i;
        ++candidates;
    }
    m_nSelected = -1;
    float best = 999999.0f;
    for (int c = 0; c < candidates; ++c) {
        if (distances[c] < best) {
            best = distances[c];
            m_nSelected = int(indices[c]);
        }
    }
    if (m_nSelected >= 0) mesh.m_pHits[m_nSelected] = 1;
    return none;
}

void CELL::DebugDraw(MODEL_OBJECT* object, int mode) {
    COLLISION_MESH& mesh = m_collision;
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!mesh.m_pHits || !device) return;
    object->m_vPos = mesh.m_vOffset;
    MATRIX world = object->GetWorldMatrix();
    device->SetTransform(D3DTS_WORLD, &world);
    SetLighting(false);
    if (mode == 0 || mode == 1) {
        const DWORD shapes = mesh.m_nTriangles < DWORD(COLLISION_SHAPES) ? mesh.m_nTriangles : DWORD(COLLISION_SHAPES);
        for (DWORD i = 0; i < shapes; ++i) {
            const bool solid = mode == 0 ? mesh.m_pFlags[i] != 0 : mesh.m_pHits[i] == 1;
            SetFillMode(solid ? D3DFILL_SOLID : D3DFILL_WIREFRAME);
            // An ungenerated shape has nothing to draw.
            if (mesh.m_shapes[i].m_pVB && mesh.m_shapes[i].m_pIB) mesh.m_shapes[i].Draw();
        }
    }
    SetFillMode(D3DFILL_SOLID);
    SetLighting(true);
}

bool CELL::Nop(int) { return true; }

bool CELL::NopVector(VECTOR) { return true; }
