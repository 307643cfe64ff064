// Segments swept against a cell's triangles: floors with the plain test, walls only from the front.
#include <cmath>
#include <memory>

#include "tests/game/cell/cell_test_support.h"

namespace cell_test {
namespace {

// One cell unit in world units: collision vertices are stored in cell units and scaled by this, so
// 0.25 of a cell is 600.
constexpr float kCell = 2400.0f;

// point_ and normal_ start at -1 so a test can tell whether a sweep wrote them at all.
class SweepTest : public ScratchTest {
protected:
    // A floor of cell units (0,0,0), (0,0,1), (1,0,0): its normal points up.
    void Floor(float y = 0.0f, VECTOR offset = VECTOR()) {
        // Corners are in cell units and offset is added in world units, so Floor(0, (2400, 240,
        // 0)) covers world x 2400..4800 at height 240.
        FillTriangle(cell_->m_collision, VECTOR(0, y, 0), VECTOR(0, y, 1), VECTOR(1, y, 0), offset);
    }
    std::unique_ptr<CELL> cell_ = std::make_unique<CELL>();
    VECTOR point_{-1, -1, -1}, normal_{-1, -1, -1};
};

// Worked example: world (3000, 600) minus the offset (2400, 0) is (600, 600), that is cell (0.25,
// 0.25), inside the triangle since 0.25 + 0.25 < 1. The segment runs from y 400 to 100, so it
// crosses the plane at 240.
TEST_F(SweepTest, FloorHitGivesTheCrossingInWorldUnitsAndMarksTheTriangle) {
    Floor(0.0f, VECTOR(2400, 240, 0));
    ASSERT_TRUE(cell_->SweepGround(VECTOR(3000, 400, 600), VECTOR(3000, 100, 600), &point_, &normal_));
    EXPECT_NEAR(point_.x, 3000.0f, 0.01f);
    EXPECT_NEAR(point_.y, 240.0f, 0.01f);
    EXPECT_NEAR(point_.z, 600.0f, 0.01f);
    EXPECT_FLOAT_EQ(normal_.y, 1.0f);
    EXPECT_EQ(cell_->m_collision.m_pHits[0], 1);
    cell_->ClearHitFlags();
    EXPECT_EQ(cell_->m_collision.m_pHits[0], 0);
}

// The normal is not normalised. The corners (0,0,0), (0,0,2), (1,0,0) span area 1, so their cross
// product has length 2.
TEST_F(SweepTest, NormalIsTwiceTheAreaLongInCellUnits) {
    FillTriangle(cell_->m_collision, VECTOR(0, 0, 0), VECTOR(0, 0, 2), VECTOR(1, 0, 0));
    ASSERT_TRUE(cell_->SweepGround(VECTOR(600, 100, 600), VECTOR(600, -100, 600), &point_, &normal_));
    EXPECT_FLOAT_EQ(normal_.Length(), 2.0f);
}

// A segment that only touches the plane or misses the triangle leaves the point, the normal and
// the hit flags untouched.
TEST_F(SweepTest, SegmentsThatOnlyTouchThePlaneOrMissTheTriangleDoNotHit) {
    Floor();
    struct Case {
        const char* what;
        VECTOR a, b;
    } cases[] = {
        {"ends on the plane", VECTOR(600, 100, 600), VECTOR(600, 0, 600)},
        {"starts on the plane", VECTOR(600, 0, 600), VECTOR(600, -100, 600)},
        {"stays above", VECTOR(600, 300, 600), VECTOR(600, 100, 600)},
        {"passes beside", VECTOR(2000, 100, 2000), VECTOR(2000, -100, 2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(cell_->SweepGround(c.a, c.b, &point_, &normal_));
        EXPECT_EQ(cell_->m_collision.m_pHits[0], 0);
    }
    EXPECT_EQ(point_.x, -1.0f);
}

TEST_F(SweepTest, TriangleWhoseFirstCornerIsFartherThanTwoCellsIsNeverHit) {
    // The segment crosses the triangle near its far edge.
    FillTriangle(cell_->m_collision, VECTOR(-3, 0, -3), VECTOR(-3, 0, 3), VECTOR(3, 0, -3));
    EXPECT_FALSE(cell_->SweepGround(VECTOR(0, 10, -1), VECTOR(0, -10, -1), &point_, &normal_));
    FillTriangle(cell_->m_collision, VECTOR(-1, 0, -1), VECTOR(-1, 0, 3), VECTOR(3, 0, -1));
    EXPECT_TRUE(cell_->SweepGround(VECTOR(0, 10, -1), VECTOR(0, -10, -1), &point_, &normal_));
}

// Triangle 0 lies at -0.1 cells (-240), below triangle 1 at 0. The downward segment meets triangle
// 1 first, yet the result and the only hit flag come from triangle 0: the first hit in index order
// is kept.
TEST_F(SweepTest, LowerIndexWinsOverANearerTriangle) {
    Fill(cell_->m_collision,
         {VECTOR(0, -0.1f, 0), VECTOR(0, -0.1f, 1), VECTOR(1, -0.1f, 0), VECTOR(0, 0, 0), VECTOR(0, 0, 1),
          VECTOR(1, 0, 0)},
         {0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(cell_->SweepGround(VECTOR(600, 100, 600), VECTOR(600, -400, 600), &point_, &normal_));
    EXPECT_NEAR(point_.y, -240.0f, 0.01f);
    EXPECT_EQ(cell_->m_collision.m_pHits[0], 1);
    EXPECT_EQ(cell_->m_collision.m_pHits[1], 0);
}

// The segment crosses z = 0 from the front, travelling 240 units. The reported point is z = -240:
// the crossing moved back by the segment's full length.
TEST_F(SweepTest, WallStopsFromTheFrontOnlyOneSegmentShortAndMarksNothing) {
    // Normal (0,0,-1): the front looks toward negative z.
    FillTriangle(cell_->m_collision, VECTOR(0, 0, 0), VECTOR(0, 1, 0), VECTOR(1, 0, 0));
    ASSERT_TRUE(cell_->SweepWall(VECTOR(600, 600, -100), VECTOR(600, 600, 140), &point_, &normal_));
    EXPECT_NEAR(point_.x, 600.0f, 0.01f);
    EXPECT_NEAR(point_.y, 600.0f, 0.01f);
    EXPECT_NEAR(point_.z, -240.0f, 0.01f);
    EXPECT_FLOAT_EQ(normal_.z, -1.0f);
    EXPECT_EQ(cell_->m_collision.m_pHits[0], 0);
    EXPECT_FALSE(cell_->SweepWall(VECTOR(600, 600, 140), VECTOR(600, 600, -100), &point_, &normal_));
    // The same crossing from behind is a floor-style hit, though.
    EXPECT_TRUE(cell_->SweepGround(VECTOR(600, 600, 140), VECTOR(600, 600, -100), &point_, &normal_));
}

// No mesh is loaded here, so there are no hit flags. ClearHitFlags is still called to show it
// copes with that state.
TEST_F(SweepTest, UnloadedCellNeverHitsAndWritesNothing) {
    EXPECT_FALSE(cell_->SweepGround(VECTOR(600, 100, 600), VECTOR(600, -100, 600), &point_, &normal_));
    EXPECT_FALSE(cell_->SweepWall(VECTOR(600, 100, 600), VECTOR(600, -100, 600), &point_, &normal_));
    EXPECT_EQ(point_.x, -1.0f);
    EXPECT_EQ(normal_.x, -1.0f);
    cell_->ClearHitFlags();
}

// Index 9 points past the three vertices, so triangle 0 is skipped and only triangle 1 is marked.
TEST_F(SweepTest, IndexPastTheVerticesIsSkippedNotRead) {
    Fill(cell_->m_collision, {VECTOR(0, 0, 0), VECTOR(0, 0, 1), VECTOR(1, 0, 0)}, {0, 1, 9, 0, 1, 2});
    ASSERT_TRUE(cell_->SweepGround(VECTOR(600, 100, 600), VECTOR(600, -100, 600), &point_, &normal_));
    EXPECT_EQ(cell_->m_collision.m_pHits[0], 0);
    EXPECT_EQ(cell_->m_collision.m_pHits[1], 1);
}

// Load still returns true when both files are missing. The .dec failure and the .x failure are
// logged with different spellings.
TEST_F(SweepTest, CellWithAMissingDecFileStillReportsLoadedButNeverCollides) {
    EXPECT_TRUE(cell_->Load("x\\none_h.x", "x\\none_h.dec"));
    EXPECT_EQ(cell_->m_collision.m_pFlags, nullptr);
    EXPECT_FALSE(cell_->SweepGround(VECTOR(600, 100, 600), VECTOR(600, -100, 600), &point_, &normal_));
    const std::string log = Log();
    EXPECT_EQ(Count(log, "open error -> x\\none_h.dec"), 1);
    EXPECT_EQ(Count(log, "OpenError -> x\\none_h.x"), 1);
    cell_->Release();
}

// OneTriangleDec's floor sits at cell height 0 plus the file's y offset of 2, so the crossing is
// at y = 2.
TEST_F(SweepTest, CellLoadsItsDecFileWithoutAMesh) {
    Write("x/a_h.dec", OneTriangleDec());
    EXPECT_TRUE(cell_->Load("x\\a_h.x", "x\\a_h.dec"));
    EXPECT_FALSE(cell_->m_mesh.m_bLoaded);
    // The file's offset (1, 2, 3) is where the cell stands until the script moves it.
    EXPECT_TRUE(cell_->SweepGround(VECTOR(600, 100, 600), VECTOR(600, -100, 600), &point_, &normal_));
    EXPECT_NEAR(point_.y, 2.0f, 0.01f);
    cell_->Release();
    EXPECT_EQ(cell_->m_collision.m_pFlags, nullptr);
}

TEST_F(SweepTest, LoadWithCollisionMeshWantsAColiPath) {
    for (const char* path : {"", "x.x", "coli.x", "x\\stage\\st00a_h.x", "x\\stage\\st00a_cola.x"}) {
        SCOPED_TRACE(path);
        // The log is read before each call, so the count below sees only that call's line.
        Log();
        EXPECT_FALSE(cell_->LoadWithCollisionMesh(path));
        EXPECT_EQ(Count(Log(), std::string("open error -> ") + path), 1);
        EXPECT_EQ(cell_->m_pCollisionMesh, nullptr);
    }
    // A name ending in "_coli.x" is still rejected when the path is 300 characters long.
    const std::string tooLong = std::string(300, 'a') + "_coli.x";
    EXPECT_FALSE(cell_->LoadWithCollisionMesh(tooLong.c_str()));
}

// With no triangle marked as hit, FindNearest returns a zero vector and scale 0 and leaves nothing
// selected.
TEST_F(SweepTest, NothingIsPickedOrDrawnWithoutHitMarks) {
    float scale = 0.0f;
    const VECTOR r = cell_->FindNearest(VECTOR(320, 240, 0), &scale);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(scale, 0.0f);
    EXPECT_EQ(cell_->m_nSelected, -1);
    MODEL_OBJECT object;
    cell_->DebugDraw(&object, 0);
    EXPECT_TRUE(cell_->Nop(3));
    EXPECT_TRUE(cell_->NopVector(VECTOR()));
}

}  // namespace
}  // namespace cell_test
