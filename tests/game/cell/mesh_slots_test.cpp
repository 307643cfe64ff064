// Mesh slots and the prototype ground's height table.
#include "game/mesh_slots.h"

#include <cmath>
#include <memory>

#include "graphics/shape.h"
#include "tests/game/cell/cell_test_support.h"
#include "tests/graphics/graphics_fixture.h"

namespace cell_test {
namespace {

// Checks a fixed array of mesh slots and the prototype ground's height table. Positions set on a
// slot's object become a world matrix only when Update runs, composed through the slot's links.
// Draw then hands each loaded slot's matrix to the graphics device's world transform. Each test
// builds its own slots, and the draw tests also need the device from Start() and a one-triangle
// mesh file written into the scratch directory. The ground tests read GROUND_HEIGHTS directly and
// through GroundUnder.
const char* kTriangleMesh = "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,2,1;;\n}\n";

MATRIX Translation(float x, float y, float z) {
    MATRIX m;
    m.Translate(x, y, z);
    return m;
}

TEST(MeshSlotsTest, UpdateFollowsTheSecondLinkWhenBothAreSetAndNoneWithoutTheFirst) {
    auto slots = std::make_unique<MESH_SLOTS>();
    for (int i = 0; i < 4; ++i) slots->m_slots[i].m_object.m_vPos = VECTOR(float(i), 0, 0);
    slots->m_slots[1].m_pLinkA = &slots->m_slots[0];
    slots->m_slots[2].m_pLinkA = &slots->m_slots[0];
    slots->m_slots[2].m_pLinkB = &slots->m_slots[3];
    slots->m_slots[3].m_pLinkB = &slots->m_slots[0];  // ignored without a first link
    slots->Update();
    EXPECT_EQ(slots->m_slots[0].m_matWorld._41, 0.0f);
    EXPECT_EQ(slots->m_slots[1].m_matWorld._41, 1.0f);
    // Slot 2 sits at x 2 and slot 3 at x 3, so 5 shows the second link was followed; the first
    // link, slot 0 at x 0, would have given 2.
    EXPECT_EQ(slots->m_slots[2].m_matWorld._41, 5.0f);
    EXPECT_EQ(slots->m_slots[3].m_matWorld._41, 3.0f);
}

TEST(MeshSlotsTest, LinksInACircleEndInsteadOfRecursingForEver) {
    // (see below)

    auto slots = std::make_unique<MESH_SLOTS>();
    slots->m_slots[0].m_object.m_vPos = VECTOR(1, 0, 0);
    slots->m_slots[1].m_object.m_vPos = VECTOR(0, 1, 0);
    slots->m_slots[0].m_pLinkA = &slots->m_slots[1];
    slots->m_slots[1].m_pLinkA = &slots->m_slots[0];
    // The chain 0 to 1 to 0 has no end, so this call returns only if Update stops following links
    // by itself.
    slots->Update();
    EXPECT_TRUE(std::isfinite(slots->m_slots[0].m_matWorld._41));
    EXPECT_GT(slots->m_slots[0].m_matWorld._41, 1.0f);
}

// A reset gives every slot a newly constructed record, not zero bytes over a constructed one.
TEST(MeshSlotsTest, ResetLeavesFreshlyConstructedSlots) {
    auto slots = std::make_unique<MESH_SLOTS>();
    slots->m_slots[4].m_object.m_fScale = 3.0f;
    slots->m_slots[4].m_pLinkA = &slots->m_slots[0];
    slots->m_slots[4].m_matWorld.Translate(5, 6, 7);
    slots->Reset();
    for (const MESH_SLOT& slot : slots->m_slots) {
        EXPECT_EQ(slot.m_object.m_fScale, 1.0f);
        EXPECT_EQ(slot.m_matWorld._11, 1.0f);
        EXPECT_EQ(slot.m_matWorld._41, 0.0f);
        EXPECT_EQ(slot.m_pLinkA, nullptr);
        EXPECT_FALSE(slot.m_bLoaded);
    }
}

TEST(MeshSlotsTest, SetStoresItsVectorsAndReturnsFalseAndSlotsPastTheLastAreIgnored) {
    auto slots = std::make_unique<MESH_SLOTS>();
    EXPECT_FALSE(slots->Set(15, VECTOR(1, 2, 3), VECTOR(4, 5, 6)));
    EXPECT_EQ(slots->m_slots[15].m_vSetA.y, 2.0f);
    EXPECT_EQ(slots->m_slots[15].m_vSetB.z, 6.0f);
    // Index 16 is past the last slot, so this call writes nothing and is expected only to return
    // false.
    EXPECT_FALSE(slots->Set(16, VECTOR(1, 2, 3), VECTOR(4, 5, 6)));
    // Slot 200 is far past the end; the test passes if the call simply returns.
    slots->LoadMesh(200, "x\\object\\ball.x");
}

class MeshSlotsDrawTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        test_support::WriteFile(dir_->path() / "x" / "tri.x", kTriangleMesh);
    }
    void TearDown() override {
        // Reset runs before the base teardown, so any mesh a test loaded is let go while the
        // graphics fixture is still up.
        slots_->Reset();
        GraphicsTest::TearDown();
    }
    D3DMATRIX World() {
        D3DMATRIX m{};
        GetGraphicsDevice()->GetTransform(D3DTS_WORLD, &m);
        return m;
    }
    std::unique_ptr<MESH_SLOTS> slots_ = std::make_unique<MESH_SLOTS>();
};

TEST_F(MeshSlotsDrawTest, LoadedSlotsDrawWithTheirMatrixAndNothingDrawsAfterReset) {
    slots_->LoadMesh(2, "x\\tri.x");
    slots_->LoadMesh(3, "x\\none.x");
    EXPECT_TRUE(slots_->m_slots[2].m_bLoaded);
    EXPECT_FALSE(slots_->m_slots[3].m_bLoaded);
    slots_->m_slots[2].m_object.m_vPos = VECTOR(7, 8, 9);
    slots_->Update();
    // A translation of -1 is stored first so that a Draw which sets no world matrix leaves _42 at
    // -1.
    MATRIX sentinel = Translation(-1, -1, -1);
    GetGraphicsDevice()->SetTransform(D3DTS_WORLD, &sentinel);
    slots_->Draw();
    // 8 is the y that Update put into slot 2's matrix, so the loaded slot's matrix reached the
    // device.
    EXPECT_EQ(World()._42, 8.0f);

    slots_->m_slots[2].m_pLinkA = &slots_->m_slots[0];
    slots_->Reset();
    EXPECT_FALSE(slots_->m_slots[2].m_bLoaded);
    EXPECT_EQ(slots_->m_slots[2].m_pLinkA, nullptr);
    EXPECT_FALSE(slots_->m_meshes[2].m_bLoaded);
    GetGraphicsDevice()->SetTransform(D3DTS_WORLD, &sentinel);
    slots_->Draw();
    // After Reset no slot is loaded, so Draw sets no transform and the sentinel's -1 survives.
    EXPECT_EQ(World()._42, -1.0f);
}

TEST_F(MeshSlotsDrawTest, HeightGridShapeIsBuiltFromTheGroundTable) {
    SHAPE shape;
    ASSERT_TRUE(shape.MakeHeightGrid(32, GROUND_CELLS, 0));
    BYTE* data = nullptr;
    ASSERT_TRUE(SUCCEEDED(shape.m_pVB->Lock(0, 0, &data, 0)));
    const MESH_VERTEX* v = reinterpret_cast<const MESH_VERTEX*>(data);
    // Vertices hold the negated table height: row 17, column 17 is 80 and gives -80; row 8, column
    // 16 is 8 and gives -8.
    EXPECT_EQ(v[17 * GROUND_CELLS + 17].z, -80.0f);
    EXPECT_EQ(v[8 * GROUND_CELLS + 16].z, -8.0f);
    EXPECT_EQ(v[0].z, 0.0f);
    shape.m_pVB->Unlock();
    shape.Release();
}

// The height the table gives under (x, z), or NAN when the body is off the table.
float HeightAt(float x, float z, VECTOR* normal = nullptr) {
    MODEL_OBJECT body;
    // Starting at -999 lets a refused lookup be told apart, since GroundUnder must then leave y
    // unchanged.
    body.m_vPos = VECTOR(x, -999, z);
    if (!GroundUnder(&body)) {
        EXPECT_EQ(body.m_vPos.y, -999.0f);
        return NAN;
    }
    if (normal) *normal = body.m_vGroundNormal;
    return body.m_vPos.y;
}

TEST(GroundHeightsTest, TableHoldsTheBlockRowsAndZeroElsewhere) {
    const float row8[12] = {0, 0, 0, 0, 0, 0, 0, 8, 80, 80, 40, 40};
    const float row17[12] = {1, 2, 3, 4, 5, 4, 4, 6, 80, 80, 40, 40};
    const float row24[12] = {1, 2, 3, 4, 5, 4, 4, 6, 0, 0, 0, 0};
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(GROUND_HEIGHTS[8][9 + c], row8[c]);
        EXPECT_EQ(GROUND_HEIGHTS[17][9 + c], row17[c]);
        EXPECT_EQ(GROUND_HEIGHTS[24][9 + c], row24[c]);
    }
    // Outside rows 8 to 24 and columns 9 to 20 every entry must be zero.
    for (int r = 0; r < GROUND_CELLS; ++r)
        for (int c = 0; c < GROUND_CELLS; ++c) {
            if (r >= 8 && r <= 24 && c >= 9 && c <= 20) continue;
            EXPECT_EQ(GROUND_HEIGHTS[r][c], 0.0f) << r << "," << c;
        }
}

TEST(GroundHeightsTest, GroundUnderPutsTheBodyOnTheTable) {
    VECTOR normal;
    EXPECT_FLOAT_EQ(HeightAt(-600, 600, &normal), 0.0f);
    EXPECT_FLOAT_EQ(normal.y, 1.0f);
    // Row 17 (z 96 to 64), columns 17 and 18: the ridge of 80.
    EXPECT_FLOAT_EQ(HeightAt(-80, 80), 80.0f);
    // Row 17, between columns 9 (height 1) and 10 (height 2).
    EXPECT_NEAR(HeightAt(-336, 80, &normal), 1.5f, 1e-4f);
    // Height rises from 1 to 2 as x grows here, so the slope's normal leans toward negative x.
    EXPECT_LT(normal.x, 0.0f);
    EXPECT_NEAR(normal.Length(), 1.0f, 1e-6f);
}

TEST(GroundHeightsTest, GroundUnderRefusesEveryPointOffTheTable) {
    struct Case {
        float x, z;
    } cases[] = {
        {640, 0},    {1000, 0},  {0, 1920},  {0, 5000},     // grid numbers of 40 or more
        {608, 0},    {-641, 0},  {-700, 0},              // the column or the one after it leaves the table
        {0, 641},    {0, 1000},  {0, -620},  {0, -2000},  // so does the row or the one below it
        {1e30f, 0},  {0, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        EXPECT_TRUE(std::isnan(HeightAt(c.x, c.z)));
    }
    // These two points lie just inside the table's edges, bounding from the other side the refused
    // points above.
    EXPECT_FALSE(std::isnan(HeightAt(-640, 640)));
    EXPECT_FALSE(std::isnan(HeightAt(607, -607)));
}

}  // namespace
}  // namespace cell_test
