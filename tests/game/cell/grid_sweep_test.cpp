// The grid a cell files its triangles into changes no sweep: on every shipped stage's cells, on
// slanted walls grazed by nearly parallel probes and on piles of stage-wide triangles, segments
// give the same answer, point, normal and hit marks through the grid as through the test of
// every triangle.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "game/cell_set.h"
#include "tests/game/cell/cell_test_support.h"

namespace cell_test {
namespace {

struct Outcome {
    bool hit = false;
    VECTOR point = VECTOR(-1.0f, -2.0f, -3.0f);
    VECTOR normal = VECTOR(-4.0f, -5.0f, -6.0f);
    std::vector<unsigned char> marks;
};

bool Same(const Outcome& a, const Outcome& b) {
    return a.hit == b.hit && std::memcmp(&a.point, &b.point, sizeof a.point) == 0 &&
           std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0 && a.marks == b.marks;
}

Outcome Sweep(CELL& cell, VECTOR a, VECTOR b, bool wall, bool grid) {
    cell.ClearHitFlags();
    Outcome o;
    if (grid)
        o.hit = wall ? cell.SweepWall(a, b, &o.point, &o.normal) : cell.SweepGround(a, b, &o.point, &o.normal);
    else
        o.hit = SweepEveryTriangle(&cell.m_collision, a, b, &o.point, &o.normal, wall);
    const COLLISION_MESH& mesh = cell.m_collision;
    o.marks.assign(mesh.m_pHits, mesh.m_pHits + mesh.m_nTriangles);
    return o;
}

// Segments in world units over one collision mesh, drawn from a fixed seed.
class SegmentMaker {
public:
    explicit SegmentMaker(const COLLISION_MESH& mesh) : mesh_(mesh), random_(20240611u) {
        lo_ = VECTOR(1e30f, 1e30f, 1e30f);
        hi_ = VECTOR(-1e30f, -1e30f, -1e30f);
        for (DWORD v = 0; v < mesh.m_nVertices; ++v) {
            const VECTOR p = World(v);
            lo_ = VECTOR(std::fmin(lo_.x, p.x), std::fmin(lo_.y, p.y), std::fmin(lo_.z, p.z));
            hi_ = VECTOR(std::fmax(hi_.x, p.x), std::fmax(hi_.y, p.y), std::fmax(hi_.z, p.z));
        }
        // A little past the mesh on every side, so the grid's edges are crossed too.
        const VECTOR pad(1200.0f, 400.0f, 1200.0f);
        lo_ = lo_ - pad;
        hi_ = hi_ + pad;
    }

    // Anywhere around the mesh: a floor probe, a wall probe or any short segment.
    void Random(VECTOR* a, VECTOR* b) {
        const VECTOR start(Uniform(lo_.x, hi_.x), Uniform(lo_.y, hi_.y), Uniform(lo_.z, hi_.z));
        switch (Pick(3)) {
        case 0:
            *a = start + VECTOR(0.0f, 128.0f, 0.0f);
            *b = start - VECTOR(0.0f, 16.0f, 0.0f);
            break;
        case 1: {
            const float heading = Uniform(0.0f, 6.2831853f), length = Uniform(16.0f, 400.0f);
            *a = start;
            *b = start + VECTOR(-length * std::sin(heading), 0.0f, -length * std::cos(heading));
            break;
        }
        default:
            *a = start;
            *b = start + VECTOR(Uniform(-1200.0f, 1200.0f), Uniform(-1200.0f, 1200.0f), Uniform(-1200.0f, 1200.0f));
            break;
        }
    }

    // At a point of a triangle (inside, on an edge or at a corner): through it upright, into it
    // along its normal from either side, ending on it, or along its face a little off it.
    void AtSurface(VECTOR* a, VECTOR* b) {
        const DWORD t = DWORD(Pick(int(mesh_.m_nTriangles)));
        const WORD* corner = &mesh_.m_pIndices[t * 3];
        const VECTOR p0 = World(corner[0]), p1 = World(corner[1]), p2 = World(corner[2]);
        float u = Uniform(0.0f, 1.0f), v = Uniform(0.0f, 1.0f);
        if (u + v > 1.0f) {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        switch (Pick(4)) {
        case 0: u = 0.0f; break;                   // on an edge
        case 1: u = float(Pick(2)), v = 0.0f; break;  // at a corner
        default: break;
        }
        const VECTOR p = p0 + (p1 - p0) * u + (p2 - p0) * v;
        VECTOR n = (p1 - p0).Cross(p2 - p0);
        n.Normalize();
        VECTOR along = (p1 - p0);
        along.Normalize();
        const float reach = Uniform(16.0f, 300.0f);
        switch (Pick(5)) {
        case 0:
            *a = p + VECTOR(0.0f, 128.0f, 0.0f);
            *b = p - VECTOR(0.0f, 16.0f, 0.0f);
            break;
        case 1: {
            const float side = Pick(2) ? 1.0f : -1.0f;
            *a = p + n * (side * Uniform(0.0f, reach));
            *b = *a - n * (side * reach);
            break;
        }
        case 2:
            *a = p + n * reach;
            *b = p;
            break;
        default: {
            // Along the face: a ramp or a wall walked beside, a hair to a hand off it.
            const float off = std::pow(10.0f, Uniform(-3.0f, 1.5f)) * (Pick(2) ? 1.0f : -1.0f);
            *a = p + n * off - along * (reach * 0.5f);
            *b = *a + along * reach + n * Uniform(-2.0f * std::fabs(off), 2.0f * std::fabs(off));
            break;
        }
        }
    }

private:
    VECTOR World(DWORD v) const {
        const MESH_VERTEX& m = mesh_.m_pVertices[v];
        return VECTOR(m.x * CELL_SCALE, m.y * CELL_SCALE, m.z * CELL_SCALE) + mesh_.m_vOffset;
    }
    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random_); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    const COLLISION_MESH& mesh_;
    std::mt19937 random_;
    VECTOR lo_, hi_;
};

class GridSweepTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        std::filesystem::current_path(VARNELD_GAME_DIR);
    }
    void TearDown() override {
        CELL_SET().Clear();
        std::filesystem::current_path(dir_->path());
        ScratchTest::TearDown();
    }
};

TEST_F(GridSweepTest, ShippedCellsSweepTheSameThroughTheGridAsThroughEveryTriangle) {
    constexpr int SWEEPS_PER_KIND = 4000;
    const std::vector<ScriptCell> cells = ScriptCells();
    ASSERT_GE(cells.size(), 4u);
    for (const ScriptCell& c : cells) {
        for (const char* suffix : {"_h.dec", "_w.dec"}) {
            SCOPED_TRACE(c.script + ": " + c.base + suffix);
            CELL& cell = g_heightCells[0];
            cell.Release();
            ASSERT_TRUE(cell.m_collision.ReadDec((c.base + suffix).c_str()));
            ASSERT_NE(cell.m_collision.m_pGrid, nullptr);
            SegmentMaker maker(cell.m_collision);
            int hits = 0, differences = 0;
            for (int i = 0; i < 2 * SWEEPS_PER_KIND; ++i) {
                VECTOR a, b;
                if (i < SWEEPS_PER_KIND)
                    maker.Random(&a, &b);
                else
                    maker.AtSurface(&a, &b);
                for (bool wall : {false, true}) {
                    const Outcome every = Sweep(cell, a, b, wall, false);
                    const Outcome grid = Sweep(cell, a, b, wall, true);
                    hits += every.hit;
                    if (!Same(every, grid) && ++differences <= 5)
                        ADD_FAILURE() << (wall ? "wall" : "floor") << " sweep (" << a.x << ", " << a.y << ", " << a.z
                                      << ") to (" << b.x << ", " << b.y << ", " << b.z << "): every triangle "
                                      << every.hit << ", grid " << grid.hit;
                }
            }
            EXPECT_EQ(differences, 0);
            // Enough of the sweeps find a triangle for the comparison to mean something.
            EXPECT_GT(hits, SWEEPS_PER_KIND / 4);
        }
    }
}

class GridSweepFileTest : public ScratchTest {};

// A mesh with a corner that is not a number keeps no grid and still sweeps as before.
TEST(GridSweep, MeshWithANonFiniteCornerIsSweptTriangleByTriangle) {
    auto cell = std::make_unique<CELL>();
    const float nan = std::nanf("");
    Fill(cell->m_collision, {VECTOR(nan, 0, 0), VECTOR(0, 0, 1), VECTOR(1, 0, 0), VECTOR(0, 0, 0)},
         {0, 1, 2, 3, 1, 2});
    EXPECT_EQ(cell->m_collision.m_pGrid, nullptr);
    VECTOR point, normal;
    ASSERT_TRUE(cell->SweepGround(VECTOR(600, 100, 600), VECTOR(600, -100, 600), &point, &normal));
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(cell->m_collision.m_pHits[1], 1);
}

// Overlapping triangles of every size and slant, many lying over several columns: long and short
// segments find the same first triangle through the grid.
TEST(GridSweep, TriangleSoupSweepsTheSameThroughTheGrid) {
    auto cell = std::make_unique<CELL>();
    std::mt19937 random(7u);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    std::vector<VECTOR> corners;
    std::vector<WORD> indices;
    for (int t = 0; t < 600; ++t) {
        const VECTOR centre(uniform(-4, 4), uniform(-1, 1), uniform(-4, 4));
        const float size = t % 10 == 0 ? 3.0f : 0.4f;
        for (int k = 0; k < 3; ++k) {
            indices.push_back(WORD(corners.size()));
            corners.push_back(centre + VECTOR(uniform(-size, size), uniform(-size, size), uniform(-size, size)));
        }
    }
    Fill(cell->m_collision, corners, indices, VECTOR(-9600.0f, 0.0f, 9600.0f));
    ASSERT_NE(cell->m_collision.m_pGrid, nullptr);
    int hits = 0, differences = 0;
    for (int i = 0; i < 8000; ++i) {
        const VECTOR a = VECTOR(uniform(-5, 5), uniform(-1.5f, 1.5f), uniform(-5, 5)) * CELL_SCALE +
                         cell->m_collision.m_vOffset;
        const float length = i % 2 ? 0.1f : 2.0f;
        const VECTOR b = a + VECTOR(uniform(-length, length), uniform(-length, length), uniform(-length, length)) * CELL_SCALE;
        for (bool wall : {false, true}) {
            const Outcome every = Sweep(*cell, a, b, wall, false);
            hits += every.hit;
            if (!Same(every, Sweep(*cell, a, b, wall, true))) ++differences;
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(hits, 400);
}

// A segment nearly parallel to a slanted wall, a hair beside it and past its end: rounding puts the
// plane point several segment lengths on, inside the triangle, so the full sweep reports a hit far
// from the segment. The grid offers that triangle too.
struct Grazing {
    VECTOR corners[3];  // cell units
    VECTOR a, b;        // world units
};

const Grazing GRAZING_PROBES[] = {
    {{{-0.0239634514f, 0, -0.0476962924f}, {0.549562156f, 0, 0.771491349f}, {-0.0239634514f, 1, -0.0476962924f}},
     {1580.73035f, 585.782166f, 2225.49072f}, {1652.82251f, 585.782166f, 2328.46265f}},
    {{{-0.761083961f, 0, 0.0437669754f}, {0.216789246f, 0, 0.252965569f}, {-0.761083961f, 1, 0.0437669754f}},
     {-2093.66333f, 190.726807f, 47.9076309f}, {-1970.74463f, 190.726807f, 74.2038956f}},
    {{{0.403632998f, 0, 0.550220013f}, {0.688675523f, 0, 1.50873494f}, {0.403632998f, 1, 0.550220013f}},
     {832.058655f, 879.095642f, 860.978394f}, {867.888489f, 879.095642f, 981.463745f}},
    {{{-0.630674481f, 0, -0.569375277f}, {0.00424230099f, 0, 0.203205287f}, {-0.630674481f, 1, -0.569375277f}},
     {-1668.49695f, 944.20575f, -1554.95984f}, {-1588.68787f, 944.20575f, -1457.84644f}},
    {{{-0.326642632f, 0, 0.282800436f}, {0.547948062f, 0, 0.767662406f}, {-0.326642632f, 1, 0.282800436f}},
     {1387.73987f, 530.852051f, 1882.67407f}, {1497.6759f, 530.852051f, 1943.62122f}},
    {{{0.400717974f, 0, 0.744233847f}, {1.13009655f, 0, 1.42834425f}, {0.400717974f, 1, 0.744233847f}},
     {756.276489f, 477.491547f, 1593.46545f}, {847.959351f, 477.491547f, 1679.45813f}},
    {{{0.291030169f, 0, 0.0237832069f}, {1.17966723f, 0, 0.482394367f}, {0.291030169f, 1, 0.0237832069f}},
     {252.810287f, 1055.40723f, -172.919296f}, {364.511963f, 1055.40723f, -115.271873f}},
    {{{0.670679808f, 0, 0.698214293f}, {1.48545384f, 0, 1.27799296f}, {0.670679808f, 1, 0.698214293f}},
     {1439.29785f, 866.329651f, 1554.50781f}, {1541.71497f, 866.329651f, 1627.38599f}},
};

TEST(GridSweep, SegmentGrazingASlantedWallHitsWhereTheFullSweepHitsFarBeyondIt) {
    auto cell = std::make_unique<CELL>();
    int walls = 0;
    for (const Grazing& probe : GRAZING_PROBES) {
        SCOPED_TRACE(::testing::Message() << "probe from (" << probe.a.x << ", " << probe.a.y << ", " << probe.a.z << ")");
        FillTriangle(cell->m_collision, probe.corners[0], probe.corners[1], probe.corners[2]);
        const Outcome floor = Sweep(*cell, probe.a, probe.b, false, false);
        ASSERT_TRUE(floor.hit);
        // The point lies well past the segment's end, where no box around the segment reaches.
        EXPECT_GT(Distance3D(floor.point, probe.a), 3.0f * Distance3D(probe.b, probe.a));
        EXPECT_TRUE(Same(floor, Sweep(*cell, probe.a, probe.b, false, true)));
        const Outcome wall = Sweep(*cell, probe.a, probe.b, true, false);
        walls += wall.hit;
        EXPECT_TRUE(Same(wall, Sweep(*cell, probe.a, probe.b, true, true)));
    }
    EXPECT_GE(walls, 3);
}

// Upright walls at many slants around a courtyard, walked along a hair to a hand beside them.
TEST(GridSweep, ProbesBesideSlantedWallsSweepTheSameThroughTheGrid) {
    auto cell = std::make_unique<CELL>();
    std::vector<VECTOR> corners;
    std::vector<WORD> indices;
    constexpr int WALLS = 48;
    for (int w = 0; w < WALLS; ++w) {
        const float yaw = 6.2831853f * float(w) / float(WALLS) + 0.1f;
        const VECTOR from(3.0f * std::cos(yaw), 0.0f, 3.0f * std::sin(yaw));
        const VECTOR to(3.0f * std::cos(yaw + 0.16f), 0.0f, 3.0f * std::sin(yaw + 0.16f));
        const WORD base = WORD(corners.size());
        for (const VECTOR& c : {from, to, to + VECTOR(0, 1, 0), from + VECTOR(0, 1, 0)}) corners.push_back(c);
        for (WORD k : {0, 1, 2, 0, 2, 3}) indices.push_back(WORD(base + k));
    }
    Fill(cell->m_collision, corners, indices, VECTOR(4800.0f, 0.0f, -2400.0f));
    ASSERT_NE(cell->m_collision.m_pGrid, nullptr);
    std::mt19937 random(11u);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    int hits = 0, differences = 0;
    for (int i = 0; i < 20000; ++i) {
        const int w = int(random() % WALLS);
        const VECTOR p0 = corners[size_t(w) * 4], p1 = corners[size_t(w) * 4 + 1];
        VECTOR along = p1 - p0, n = along.Cross(VECTOR(0, 1, 0));
        along.Normalize();
        n.Normalize();
        const float off = std::pow(10.0f, uniform(-10.0f, -3.0f)) * (random() % 2 ? 1.0f : -1.0f);
        const VECTOR start = p0 + (p1 - p0) * uniform(-0.5f, 1.5f) + VECTOR(0, uniform(0.0f, 1.0f), 0) + n * off;
        const float length = uniform(16.0f, 400.0f) / CELL_SCALE;
        const VECTOR end = start + along * length - n * (off * uniform(0.0f, 3.0f));
        const VECTOR a = start * CELL_SCALE + cell->m_collision.m_vOffset, b = end * CELL_SCALE + cell->m_collision.m_vOffset;
        for (bool wall : {false, true}) {
            const Outcome every = Sweep(*cell, a, b, wall, false);
            hits += every.hit;
            if (!Same(every, Sweep(*cell, a, b, wall, true)) && ++differences <= 5)
                ADD_FAILURE() << (wall ? "wall" : "floor") << " sweep (" << a.x << ", " << a.y << ", " << a.z << ") to ("
                              << b.x << ", " << b.y << ", " << b.z << ")";
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(hits, 1000);
}

// One row of columns: a floor each side, and between them a crowded column of triangles far above
// both, which a sweep near the floors measures and leaves out of its run. Each floor is still
// found, alone or first in index order, and sweeps anywhere answer as the full sweep does.
TEST(GridSweep, CrowdedColumnOutOfReachLeavesTheFloorsBesideItInTheSweep) {
    auto cell = std::make_unique<CELL>();
    std::vector<VECTOR> corners = {
        VECTOR(-1.8f, 0.0f, 0.0f), VECTOR(0.6f, 0.0f, 0.4f), VECTOR(0.6f, 0.0f, -0.4f),        // left floor
        VECTOR(1.8f, -0.01f, 0.0f), VECTOR(-0.6f, -0.01f, -0.4f), VECTOR(-0.6f, -0.01f, 0.4f),  // right floor
    };
    std::vector<WORD> indices = {0, 1, 2, 3, 4, 5};
    std::mt19937 random(13u);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    for (int t = 0; t < 80; ++t) {
        const WORD base = WORD(corners.size());
        corners.push_back(VECTOR(0.1f, 3.0f, 0.0f));
        corners.push_back(VECTOR(uniform(-1, 1), 3.0f + uniform(-0.5f, 0.5f), uniform(-1, 1)));
        corners.push_back(VECTOR(uniform(-1, 1), 3.0f + uniform(-0.5f, 0.5f), uniform(-1, 1)));
        for (WORD k : {0, 1, 2}) indices.push_back(WORD(base + k));
    }
    Fill(cell->m_collision, corners, indices);
    ASSERT_NE(cell->m_collision.m_pGrid, nullptr);
    struct Down {
        float from, to;  // world heights at x = z = 0
        int marked;      // the triangle the floor sweep marks, -1 for none
    };
    for (const Down& d : {Down{120.0f, -12.0f, 0}, Down{-12.0f, -48.0f, 1}, Down{120.0f, -48.0f, 0}, Down{-48.0f, -96.0f, -1}}) {
        const Outcome every = Sweep(*cell, VECTOR(0, d.from, 0), VECTOR(0, d.to, 0), false, false);
        EXPECT_TRUE(Same(every, Sweep(*cell, VECTOR(0, d.from, 0), VECTOR(0, d.to, 0), false, true)));
        EXPECT_EQ(every.hit, d.marked >= 0);
        for (int t = 0; t < 2; ++t) EXPECT_EQ(every.marks[size_t(t)], t == d.marked ? 1 : 0);
    }
    int hits = 0, differences = 0;
    for (int i = 0; i < 6000; ++i) {
        const VECTOR a = VECTOR(uniform(-2.5f, 2.5f), uniform(-0.5f, 3.6f), uniform(-1.2f, 1.2f)) * CELL_SCALE;
        const VECTOR b = a + VECTOR(uniform(-0.3f, 0.3f), uniform(-0.6f, 0.6f), uniform(-0.3f, 0.3f)) * CELL_SCALE;
        for (bool wall : {false, true}) {
            const Outcome every = Sweep(*cell, a, b, wall, false);
            hits += every.hit;
            if (!Same(every, Sweep(*cell, a, b, wall, true))) ++differences;
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(hits, 300);
}

// 140,000 copies of one stage-wide triangle: each is filed once, so the file reads in memory that
// grows with it, and sweeps through the pile find what the full sweep finds.
TEST_F(GridSweepFileTest, FileOfManyStageWideTrianglesReadsAndSweepsLikeTheFullSweep) {
    constexpr int TRIANGLES = 140000;
    std::string bytes = DecHeader(TRIANGLES, 3, VECTOR());
    const float positions[3][3] = {{-40, 0, -40}, {0, 0, 40}, {40, 0, -40}};
    for (const auto& p : positions)
        for (float f : {p[0], p[1], p[2], 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) PutFloat(bytes, f);
    for (int t = 0; t < TRIANGLES; ++t)
        for (char c : {0, 0, 1, 0, 2, 0}) bytes.push_back(c);
    bytes.append(size_t(TRIANGLES) * 4, '\0');
    Write("wide.dec", bytes);
    auto cell = std::make_unique<CELL>();
    ASSERT_TRUE(cell->m_collision.ReadDec("wide.dec"));
    ASSERT_EQ(cell->m_collision.m_nTriangles, DWORD(TRIANGLES));
    ASSERT_NE(cell->m_collision.m_pGrid, nullptr);
    // Near the first corner every copy is within reach; far from it none is.
    const VECTOR places[2] = {VECTOR(-39.0f * CELL_SCALE, 0.0f, -39.5f * CELL_SCALE), VECTOR(0.0f, 0.0f, 0.0f)};
    for (const VECTOR& at : places) {
        for (const VECTOR& down : {VECTOR(0, -100, 0), VECTOR(0, 100, 0)}) {
            const VECTOR a = at - down, b = at + down;
            for (bool wall : {false, true}) {
                const Outcome every = Sweep(*cell, a, b, wall, false);
                EXPECT_TRUE(Same(every, Sweep(*cell, a, b, wall, true)));
                // Floors are met from either side, walls only from the front (above).
                EXPECT_EQ(every.hit, &at == &places[0] && (!wall || down.y < 0));
            }
        }
    }
}

}  // namespace
}  // namespace cell_test
