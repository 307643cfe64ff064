// The grid a cell sorts its triangles into changes no sweep: on every shipped stage's cells,
// random segments and segments at and along the floors, ramps and walls give the same answer,
// point, normal and hit marks through the grid as through the test of every triangle.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace cell_test
