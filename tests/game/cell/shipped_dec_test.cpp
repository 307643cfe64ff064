// The data set's collision files, as the stage scripts name them, read without an error line and
// match their display meshes; their floors cover each stage and its outer wall holds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

TEST_F(ShippedCellMeshTest, DecFilesHoldTheTrianglesTheirMeshesWouldBuild) {
    auto built = std::make_unique<CELL>();
    auto read = std::make_unique<COLLISION_MESH>();
    for (const ScriptCell& c : ScriptCells()) {
        for (const char* suffix : {"_h", "_w"}) {
            SCOPED_TRACE(c.base + suffix);
            built->LoadAndBuild((c.base + suffix + ".x").c_str());
            ASSERT_NE(built->m_collision.m_pFlags, nullptr);
            ASSERT_TRUE(read->ReadDec((c.base + suffix + ".dec").c_str()));
            EXPECT_EQ(read->m_nTriangles, built->m_collision.m_nTriangles);
            EXPECT_TRUE(Triangles(*read) == Triangles(built->m_collision));
            built->Release();
        }
    }
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

}  // namespace
}  // namespace cell_test
