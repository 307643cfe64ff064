// The data set's collision files, as the stage scripts name them, read without an error line and
// match their display meshes, the outer walls carried higher; their floors cover each stage and
// its outer wall holds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "game/cell_set.h"
#include "tests/game/cell/cell_test_support.h"
#include "tests/graphics/graphics_fixture.h"

namespace cell_test {
namespace {

// The log in a scratch folder, the game's folder as the current one.
class ShippedDecTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        std::filesystem::current_path(VARNELD_GAME_DIR);
        cells_ = ScriptCells();
    }
    void TearDown() override {
        CELL_SET().Clear();
        std::filesystem::current_path(dir_->path());
        ScratchTest::TearDown();
    }
    // Loads one script's cells as "AddCell" does, without the display meshes.
    void LoadStage(const std::string& script) {
        CELL_SET().Clear();
        for (const ScriptCell& c : cells_) {
            if (c.script != script) continue;
            const VECTOR offset(float(24 * c.x), float(24 * c.y), float(24 * c.z));
            g_wallCells[c.slot].m_collision.ReadDec((c.base + "_w.dec").c_str());
            g_heightCells[c.slot].m_collision.ReadDec((c.base + "_h.dec").c_str());
            g_wallCells[c.slot].m_collision.m_vOffset = offset;
            g_heightCells[c.slot].m_collision.m_vOffset = offset;
        }
    }
    std::vector<std::string> Scripts() const {
        std::vector<std::string> names;
        for (const ScriptCell& c : cells_)
            if (std::find(names.begin(), names.end(), c.script) == names.end()) names.push_back(c.script);
        return names;
    }
    std::vector<ScriptCell> cells_;
};

TEST_F(ShippedDecTest, EveryNamedDecFileReadsWithoutAnErrorAndCarriesItsScriptOffset) {
    ASSERT_GE(cells_.size(), 4u);
    auto mesh = std::make_unique<COLLISION_MESH>();
    for (const ScriptCell& c : cells_) {
        for (const char* suffix : {"_h.dec", "_w.dec"}) {
            const std::string path = c.base + suffix;
            SCOPED_TRACE(c.script + ": " + path);
            ASSERT_TRUE(mesh->ReadDec(path.c_str()));
            EXPECT_GT(mesh->m_nTriangles, 0u);
            EXPECT_EQ(mesh->m_vOffset.x, float(24 * c.x));
            EXPECT_EQ(mesh->m_vOffset.y, float(24 * c.y));
            EXPECT_EQ(mesh->m_vOffset.z, float(24 * c.z));
        }
    }
    const std::string log = Log();
    EXPECT_EQ(Count(log, "open error"), 0);
    EXPECT_EQ(Count(log, "ReadDec"), 0);
}

TEST_F(ShippedDecTest, FloorsCoverEveryStageAndTheOuterWallStopsABodyWalkingOut) {
    for (const std::string& script : Scripts()) {
        SCOPED_TRACE(script);
        LoadStage(script);
        CELL_SET set;
        int missing = 0, downward = 0;
        // The field runs from -8 to 8 cells; points off the grid lines avoid shared edges.
        for (float cx = -7.83f; cx < 7.9f; cx += 0.61f)
            for (float cz = -7.87f; cz < 7.9f; cz += 0.59f) {
                MODEL_OBJECT body;
                bool landed = false;
                // The probe reaches 128 up and 16 down: heights from -400 to 800 in steps of 100.
                for (float y = -400.0f; y <= 800.0f && !landed; y += 100.0f) {
                    body.m_vPos = VECTOR(cx * 2400.0f, y, cz * 2400.0f);
                    set.Collide(&body);
                    landed = landed || body.m_bGround;
                }
                if (!landed) ++missing;
                if (landed && body.m_vGroundNormal.y < 0.5f) ++downward;
            }
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(downward, 0);  // floors face up, so the tilt and the balls' slope drift are right

        // Walking west at the west border, from the ground just inside.
        MODEL_OBJECT body;
        body.m_vPos = VECTOR(-7.95f * 2400.0f, 10.0f, 0.3f * 2400.0f);
        set.Collide(&body);
        ASSERT_TRUE(body.m_bGround);
        body.m_fRadius = 200.0f;
        body.m_fMoveDir = 3.14159265f / 2.0f;  // faces (-1, 0, 0)
        set.Collide(&body);
        EXPECT_TRUE(body.m_bWallHit);
        EXPECT_GT(body.m_vPos.x, -8.0f * 2400.0f);
    }
}

// One frame of a walking body as the characters move: the step, gravity, then the cells.
void WalkFrame(CELL_SET& set, MODEL_OBJECT& body, VECTOR step) {
    body.m_vPos.x += step.x;
    body.m_vPos.z += step.z;
    if (body.m_fFall < 125.44f) body.m_fFall += 0.98f;
    if (body.m_fJump > 0.0f) body.m_fJump -= 1.0f;
    body.m_vPos.y += body.m_fJump - body.m_fFall;
    body.UpdateMovement();
    set.Collide(&body);
}

// Set down on the highest floor at (x, z); false when there is none.
bool StandAt(CELL_SET& set, MODEL_OBJECT& body, float x, float z) {
    // The floor probe reaches 128 up and 16 down: from the terraces' height down to the basins.
    for (float y = 800.0f; y >= -400.0f; y -= 100.0f) {
        body = MODEL_OBJECT();
        body.m_vPos = VECTOR(x, y, z);
        body.m_vPrevPos = body.m_vPos;
        set.Collide(&body);
        if (body.m_bGround) break;
    }
    for (int i = 0; i < 2 && body.m_bGround; ++i) WalkFrame(set, body, VECTOR());
    return body.m_bGround != 0;
}

struct Box2 {
    float x0, z0, x1, z1;
};

// Every triangle of the loaded cells of one kind, in world units.
std::vector<std::array<VECTOR, 3>> Triangles(const CELL (&cells)[CELL_SLOTS]) {
    std::vector<std::array<VECTOR, 3>> out;
    for (const CELL& cell : cells) {
        const COLLISION_MESH& mesh = cell.m_collision;
        if (!mesh.m_pFlags) continue;
        for (DWORD t = 0; t < mesh.m_nTriangles; ++t) {
            std::array<VECTOR, 3> tri;
            for (int k = 0; k < 3; ++k) {
                const MESH_VERTEX& v = mesh.m_pVertices[mesh.m_pIndices[t * 3 + k]];
                tri[size_t(k)] = VECTOR(v.x * 2400.0f, v.y * 2400.0f, v.z * 2400.0f) + mesh.m_vOffset;
            }
            out.push_back(tri);
        }
    }
    return out;
}

// Bodies walked straight across every wall's foot, from both sides, at a walk and at the player's
// top speed: each ends standing on a floor. Ramp sides are crossed every 80 units along
// them, so no height of the ramp's surface is missed.
TEST_F(ShippedDecTest, BodiesWalkedAcrossEveryWallAndRampEdgeStayOnAFloor) {
    const float speeds[] = {12.0f, 60.0f};
    for (const std::string& script : Scripts()) {
        SCOPED_TRACE(script);
        LoadStage(script);
        CELL_SET set;
        // Where the floor slopes, the walls beside it are crossed closely.
        std::vector<Box2> ramps;
        for (const std::array<VECTOR, 3>& tri : Triangles(g_heightCells)) {
            VECTOR up = TriangleNormal(tri[0], tri[1], tri[2]);
            up.Normalize();
            if (up.y > 0.9999f) continue;
            Box2 box{1e9f, 1e9f, -1e9f, -1e9f};
            for (const VECTOR& p : tri) {
                box.x0 = std::min(box.x0, p.x);
                box.z0 = std::min(box.z0, p.z);
                box.x1 = std::max(box.x1, p.x);
                box.z1 = std::max(box.z1, p.z);
            }
            ramps.push_back(box);
        }
        int crossings = 0, fell = 0;
        std::string firstFall;
        std::set<std::array<long, 5>> crossed;
        for (const std::array<VECTOR, 3>& tri : Triangles(g_wallCells)) {
            VECTOR n = TriangleNormal(tri[0], tri[1], tri[2]);
            n.y = 0.0f;
            if (n.Length() == 0.0f) continue;
            n.Normalize();
            const VECTOR along(-n.z, 0.0f, n.x);
            float lo = 1e9f, hi = -1e9f;
            for (const VECTOR& p : tri) {
                lo = std::min(lo, p.Dot(along));
                hi = std::max(hi, p.Dot(along));
            }
            const float base = tri[0].Dot(n);
            const VECTOR middle = along * ((lo + hi) / 2.0f) + n * base;
            bool rampSide = false;
            for (const Box2& ramp : ramps)
                rampSide = rampSide || (middle.x > ramp.x0 - 10.0f && middle.x < ramp.x1 + 10.0f &&
                                        middle.z > ramp.z0 - 10.0f && middle.z < ramp.z1 + 10.0f);
            // A quad's two triangles, a wall's bands and a parapet's two faces share one foot line,
            // crossed once from either side.
            const float sign = (n.x > 0.001f || (std::fabs(n.x) <= 0.001f && n.z > 0.0f)) ? 1.0f : -1.0f;
            const float ends[2] = {lo * sign, hi * sign};
            const std::array<long, 5> line = {std::lround(n.x * sign * 100.0f), std::lround(n.z * sign * 100.0f),
                                              std::lround(base * sign), std::lround(std::min(ends[0], ends[1])),
                                              std::lround(std::max(ends[0], ends[1]))};
            if (!crossed.insert(line).second) continue;
            const float spacing = rampSide ? 80.0f : 600.0f;
            for (float a = lo + 30.0f; a < hi - 29.0f; a += spacing) {
                const VECTOR foot = along * a + n * base;
                for (float side : {1.0f, -1.0f})
                    for (float speed : speeds) {
                        MODEL_OBJECT body;
                        const VECTOR start = foot + n * (600.0f * side);
                        if (!StandAt(set, body, start.x, start.z)) continue;  // off the stage
                        ++crossings;
                        const VECTOR step = n * (-side * speed);
                        const int frames = int(1300.0f / speed);
                        for (int f = 0; f < frames; ++f) WalkFrame(set, body, step);
                        // Long enough to come down from the highest terrace.
                        for (int f = 0; f < 60 && !(body.m_bGround && f > 2); ++f) WalkFrame(set, body, VECTOR());
                        if (body.m_bGround && body.m_vPos.y > -1000.0f) continue;
                        if (fell++ == 0) {
                            char where[160];
                            std::snprintf(where, sizeof where, "first at (%.0f, %.0f) walking (%.2f, %.2f) at %.0f",
                                          start.x, start.z, step.x / speed, step.z / speed, speed);
                            firstFall = where;
                        }
                    }
            }
        }
        EXPECT_GT(crossings, 300);
        EXPECT_EQ(fell, 0) << fell << " of " << crossings << " crossings fell through, " << firstFall;
    }
}

class ShippedCellMeshTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        std::filesystem::current_path(VARNELD_GAME_DIR);
    }
    void TearDown() override {
        std::filesystem::current_path(dir_->path());
        GraphicsTest::TearDown();
    }
    // Corners to a ten-thousandth of a cell: the model file keeps fewer digits than the floats.
    using Triangle = std::array<long, 9>;
    static std::vector<Triangle> Triangles(const COLLISION_MESH& mesh) {
        std::vector<Triangle> out;
        for (DWORD t = 0; t < mesh.m_nTriangles; ++t) {
            Triangle tri;
            for (int k = 0; k < 3; ++k) {
                const MESH_VERTEX& v = mesh.m_pVertices[mesh.m_pIndices[t * 3 + k]];
                tri[size_t(k * 3)] = std::lround(v.x * 10000.0f);
                tri[size_t(k * 3 + 1)] = std::lround(v.y * 10000.0f);
                tri[size_t(k * 3 + 2)] = std::lround(v.z * 10000.0f);
            }
            out.push_back(tri);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A floor collides as it is drawn within the field; the flat ground it draws beyond the outer
// walls, whose edge along them lies a tenth of a cell below their foot, the skirt that closes that
// edge up to the floor and the wall it carries on below the foot are never walked on and are left
// out. A wall cell collides with every triangle it draws,
// and its outer walls go on up above their drawn top: low to look at, high to hold.
TEST_F(ShippedCellMeshTest, DecFilesHoldTheTrianglesTheirMeshesWouldBuildWithTheOuterWallsCarriedHigher) {
    auto built = std::make_unique<CELL>();
    auto read = std::make_unique<COLLISION_MESH>();
    // The field's border, 8 cells out, in the units of Triangles.
    constexpr long kBorder = 8 * 10000;
    for (const ScriptCell& c : ScriptCells()) {
        // The script's offset (24 units a step) in ten-thousandths of a cell.
        const long ox = std::lround(24.0 * c.x / 2400.0 * 10000.0), oz = std::lround(24.0 * c.z / 2400.0 * 10000.0);
        auto onBorder = [&](const Triangle& t) {
            bool x = true, z = true;
            for (size_t k = 0; k < 3; ++k) {
                x = x && std::labs(t[k * 3] + ox) == kBorder;
                z = z && std::labs(t[k * 3 + 2] + oz) == kBorder;
            }
            return x || z;
        };
        auto beyondBorder = [&](const Triangle& t) {
            return std::labs(t[0] + t[3] + t[6] + 3 * ox) > 3 * kBorder ||
                   std::labs(t[2] + t[5] + t[8] + 3 * oz) > 3 * kBorder ||
                   (onBorder(t) && std::min({t[1], t[4], t[7]}) < 0);
        };
        // The ground's sunk edge, in the units of Triangles.
        constexpr long kSunk = 1000, kWallDrawn = 5000;
        auto atBorder = [&](const Triangle& t, size_t k) {
            const long x = std::labs(t[k * 3] + ox), z = std::labs(t[k * 3 + 2] + oz);
            return std::max(x, z) == kBorder;
        };
        for (const char* suffix : {"_h", "_w"}) {
            SCOPED_TRACE(c.base + suffix);
            built->LoadAndBuild((c.base + suffix + ".x").c_str());
            ASSERT_NE(built->m_collision.m_pFlags, nullptr);
            ASSERT_TRUE(read->ReadDec((c.base + suffix + ".dec").c_str()));
            const std::vector<Triangle> drawn = Triangles(built->m_collision), held = Triangles(*read);
            built->Release();
            if (suffix[1] == 'h') {
                std::vector<Triangle> inside, beyond;
                for (const Triangle& t : drawn) (beyondBorder(t) ? beyond : inside).push_back(t);
                EXPECT_TRUE(held == inside);
                EXPECT_FALSE(beyond.empty()) << "the ground goes on past the outer walls";
                for (const Triangle& t : beyond)
                    for (size_t k = 0; k < 3; ++k) {
                        const long y = t[k * 3 + 1];
                        if (atBorder(t, k))
                            EXPECT_TRUE(y == 0 || y == -kSunk || y == kWallDrawn) << y;
                        else
                            EXPECT_EQ(y, 0);
                    }
                continue;
            }
            EXPECT_TRUE(std::includes(held.begin(), held.end(), drawn.begin(), drawn.end()));
            std::vector<Triangle> higher;
            std::set_difference(held.begin(), held.end(), drawn.begin(), drawn.end(), std::back_inserter(higher));
            ASSERT_FALSE(higher.empty());
            long drawnTop = 0;
            for (const Triangle& t : drawn)
                if (onBorder(t)) drawnTop = std::max({drawnTop, t[1], t[4], t[7]});
            EXPECT_GT(drawnTop, 0) << "the outer walls are drawn";
            for (const Triangle& t : higher) {
                EXPECT_TRUE(onBorder(t));
                EXPECT_GE(std::min({t[1], t[4], t[7]}), drawnTop);
            }
        }
    }
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

}  // namespace
}  // namespace cell_test
