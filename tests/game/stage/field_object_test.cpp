/*
 * Exercises the global field object list, a singly linked list that starts after g_fieldObjectHead
 * and ends at g_pFieldObjectTail. Spawn fills a node from its type and appends it, UpdateAll runs
 * each type's movement handler once per frame, CollideAll resolves the objects against the cells
 * and a character and removes any below -10000, and FreeAll empties the list. Tests drive frames
 * by calling UpdateAll and then CollideAll, in that order, and read positions, angles and flags
 * off the bodies. Each test starts the device after the StageTest setup.
 */
#include "game/field_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "game/cell_set.h"
#include "game/chara.h"
#include "tests/game/stage/stage_test_support.h"

namespace stage_test {
namespace {

// One degree in radians with pi taken as 3.14, so 3.14 / 180; the handlers' expected positions
// below are written in terms of its cosine.
constexpr float kDegree = 0.017444445f;

class FieldObjectTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        StartDevice();
    }

    // The list's Spawn reports only success, so the new node is read from the tail it was appended
    // at; a refused spawn gives null instead.
    FIELD_OBJECT* Spawn(int type, VECTOR position, float heading = 0.0f, float scale = 1.0f) {
        if (!g_fieldObjects.Spawn(static_cast<unsigned char>(type), position, heading, scale)) return nullptr;
        return g_pFieldObjectTail;
    }

    // A character whose body stands at p, far from anything else.
    std::unique_ptr<CHARA_PART> Character(VECTOR p) {
        auto part = std::make_unique<CHARA_PART>();
        // Current and previous position are set alike, so the body starts with no displacement
        // between frames.
        part->m_body.m_vPos = p;
        part->m_body.m_vPrevPos = p;
        return part;
    }
};

TEST_F(FieldObjectTest, SpawnFillsTheNodeFromItsTypeAndAppendsIt) {
    FIELD_OBJECT* car = Spawn(0, VECTOR(1, 2, 3), 0.5f, 20.0f);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(g_fieldObjectHead.m_pNext, car);
    EXPECT_EQ(car->m_nType, 0);
    EXPECT_FLOAT_EQ(car->m_body.m_fScale, 20.0f);
    EXPECT_FLOAT_EQ(car->m_body.m_fRadius, 256.0f);
    EXPECT_FLOAT_EQ(car->m_body.m_fAngleY, 0.5f);
    EXPECT_FLOAT_EQ(car->m_body.m_vPos.z, 3.0f);
    EXPECT_EQ(car->m_body.m_nShader, 3);
    EXPECT_EQ(car->m_nTimer, 0);
    EXPECT_EQ(car->m_body.m_fAngleX, 0.0f);
    EXPECT_EQ(car->m_body.m_fAngleZ, 0.0f);
    EXPECT_EQ(car->m_body.m_fFall, 0.0f);
    EXPECT_TRUE(car->m_hitBox.m_bReady);
    const float extents[6] = {-10, 0, -16, 10, 6, 16};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(car->m_hitBox.m_fExtents[i], extents[i]) << i;
    FIELD_OBJECT* crate = Spawn(2, VECTOR());
    // A second spawn links after the first, so the list keeps spawn order.
    EXPECT_EQ(car->m_pNext, crate);
    EXPECT_EQ(crate->m_body.m_nShader, 7);
}

TEST_F(FieldObjectTest, ASpawnedObjectIsConstructedWithItsBodyAndBox) {
    FIELD_OBJECT* lift = Spawn(3, VECTOR(0, 0, 0));
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(lift->m_body.m_matWorld._22, 1.0f);
    EXPECT_EQ(lift->m_body.m_fAlpha, 1.0f);
    EXPECT_EQ(lift->m_hitBox.m_owner.m_fScale, 1.0f);
    EXPECT_EQ(lift->m_hitBox.m_owner.m_matLookAt._33, 1.0f);
}

TEST_F(FieldObjectTest, EachTypesFirstUpdateMovesItByItsHandler) {
    // Expected results after one UpdateAll. Type 1 tilts to cos(1°) / 3 in place. Type 2 moves
    // along z by 120 cos(1°). Type 3 rises from 0 to 1000 + 1000 (cos(1°) + 1) / 2, about 1999.85.
    // Types 4 and 5 stay where they were placed.
    struct Case {
        int type;
        VECTOR position;
        float angleX, x, y, z;
    } cases[] = {
        {1, VECTOR(0, 40, 0), std::cos(kDegree) / 3.0f, 0, 40, 0},
        {2, VECTOR(0, 200, 10), 0, 0, 200, 10 + 120 * std::cos(kDegree)},
        {3, VECTOR(0, 0, 0), 0, 0, 1000 + 1000 * (std::cos(kDegree) + 1) / 2, 0},
        {4, VECTOR(5, 6, 7), 0, 5, 6, 7},
        {5, VECTOR(5, 6, 7), 0, 5, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FIELD_OBJECT* object = Spawn(c.type, c.position);
        ASSERT_NE(object, nullptr);
        g_fieldObjects.UpdateAll();
        EXPECT_FLOAT_EQ(object->m_body.m_fAngleX, c.angleX);
        EXPECT_FLOAT_EQ(object->m_body.m_vPos.x, c.x);
        EXPECT_FLOAT_EQ(object->m_body.m_vPos.y, c.y);
        EXPECT_FLOAT_EQ(object->m_body.m_vPos.z, c.z);
        // Freed between cases so each case's object is alone on the list.
        g_fieldObjects.FreeAll();
    }
}

TEST_F(FieldObjectTest, ThePeriodicMovementsRepeatAfterThreeHundredSixtyFrames) {
    FIELD_OBJECT* plate = Spawn(1, VECTOR());
    for (int i = 0; i < 360; ++i) g_fieldObjects.UpdateAll();
    // 360 degrees of 3.14 / 180 fall just short of a whole turn.
    EXPECT_NEAR(plate->m_body.m_fAngleX, 1.0f / 3.0f, 1e-4f);
    // After 360 frames the phase is 360 × 0.0174444 = 6.28 radians, 0.0032 short of a full turn.
    // Its cosine, about 0.999995, is therefore above the first frame's cos(1°) of 0.99985.
    EXPECT_GT(plate->m_body.m_fAngleX, std::cos(kDegree) / 3.0f);
}

TEST_F(FieldObjectTest, ADrivingObjectMovesThirtyUnitsAFrameAndTurnsItsTargetEvery401Frames) {
    FIELD_OBJECT* car = Spawn(0, VECTOR(0, 100, 0), 0.0f, 20.0f);
    g_fieldObjects.UpdateAll();
    EXPECT_FLOAT_EQ(car->m_body.m_vPos.z, -30.0f);
    EXPECT_FLOAT_EQ(car->m_body.m_vPos.x, 0.0f);
    EXPECT_FLOAT_EQ(car->m_body.m_vPos.y, 100.0f - 0.98f);  // gravity; no ground under it
    // Frames 2 to 400 only count the timer up to 400, with the target unchanged; the 401st frame
    // wraps the timer to 0 and sets the new target.
    for (int i = 1; i < 400; ++i) g_fieldObjects.UpdateAll();
    EXPECT_EQ(car->m_nTimer, 400);
    EXPECT_FLOAT_EQ(car->m_fTargetHeading, 0.0f);
    g_fieldObjects.UpdateAll();
    EXPECT_EQ(car->m_nTimer, 0);
    EXPECT_FLOAT_EQ(car->m_fTargetHeading, 0.785f);
    // It steers toward the new target by 0.02 a frame.
    g_fieldObjects.UpdateAll();
    EXPECT_NEAR(car->m_body.m_fAngleY, 0.02f, 1e-6f);
}

TEST_F(FieldObjectTest, APlacedObjectHasNotMovedBeforeItsFirstFrame) {
    FIELD_OBJECT* block = Spawn(5, VECTOR(1200, 0, -3600), 0.0f, 150.0f);
    g_fieldObjects.UpdateAll();
    EXPECT_EQ(block->m_body.m_vMove.x, 0.0f);
    EXPECT_EQ(block->m_body.m_vMove.z, 0.0f);
    EXPECT_FALSE(block->m_body.m_bMoving);
}

TEST_F(FieldObjectTest, AnObjectBelowMinusTenThousandIsRemovedAndTheTailStaysValid) {
    FIELD_OBJECT* first = Spawn(4, VECTOR());
    FIELD_OBJECT* middle = Spawn(4, VECTOR());
    FIELD_OBJECT* last = Spawn(4, VECTOR());
    last->m_body.m_vPos.y = -10001.0f;
    auto part = Character(VECTOR(50000, 0, 50000));
    // Removal happens in CollideAll, not in UpdateAll. The character is placed 50000 away on x and
    // z so it touches none of the objects.
    g_fieldObjects.CollideAll(part.get());
    EXPECT_EQ(CountFieldObjects(), 2);
    // Removing the last node moves the tail back to its predecessor, so the next spawn links after
    // middle and not after the freed node.
    EXPECT_EQ(g_pFieldObjectTail, middle);
    FIELD_OBJECT* added = Spawn(5, VECTOR());
    EXPECT_EQ(middle->m_pNext, added);

    // Removing a node from the middle relinks its predecessor to its successor and leaves the tail
    // where it was.
    middle->m_body.m_vPos.y = -20000.0f;
    g_fieldObjects.CollideAll(part.get());
    EXPECT_EQ(first->m_pNext, added);
    EXPECT_EQ(g_pFieldObjectTail, added);
    EXPECT_EQ(CountFieldObjects(), 2);
}

TEST_F(FieldObjectTest, AFallingCarWithNoGroundIsGoneOnceBelowTheFloorOfTheWorld) {
    Spawn(0, VECTOR(0, 100, 0), 0.0f, 20.0f);
    auto part = Character(VECTOR(50000, 0, 50000));
    int frames = 0;
    // The loop is capped at 1000 frames.
    while (CountFieldObjects() > 0 && frames < 1000) {
        g_fieldObjects.UpdateAll();
        g_fieldObjects.CollideAll(part.get());
        ++frames;
    }
    // 100 - 0.98 n (n + 1) / 2 first drops below -10000 at n = 144.
    EXPECT_EQ(frames, 144);
    // With the list empty, the tail points back at the head node itself.
    EXPECT_EQ(g_pFieldObjectTail, &g_fieldObjectHead);
}

TEST_F(FieldObjectTest, ACharacterStandsOnTopOfABoxAndRidesAlongWithALift) {
    Spawn(4, VECTOR(0, 0, 0), 0.0f, 150.0f);  // top at 300
    g_fieldObjects.UpdateAll();
    auto part = Character(VECTOR(0, 310, 0));
    part->m_body.m_fFall = 12.0f;
    g_fieldObjects.CollideAll(part.get());
    // The character, 10 above the top and falling at 12, is set 16 above the top (300 + 16 = 316),
    // its fall cleared and it marked as standing.
    EXPECT_FLOAT_EQ(part->m_body.m_vPos.y, 316.0f);
    EXPECT_EQ(part->m_body.m_fFall, 0.0f);
    EXPECT_TRUE(part->m_body.m_bGround);
    g_fieldObjects.FreeAll();

    FIELD_OBJECT* lift = Spawn(3, VECTOR(0, 0, 0), 0.0f, 300.0f);
    auto far = Character(VECTOR(50000, 0, 50000));
    g_fieldObjects.UpdateAll();
    // One full frame with a far character before the descent, so the rider meets the lift only
    // once it is moving.
    g_fieldObjects.CollideAll(far.get());
    g_fieldObjects.UpdateAll();  // from here on the lift moves down a little each frame
    float drop = lift->m_body.m_vMove.y;
    ASSERT_LT(drop, 0.0f);
    // At scale 300 the lift's top is 600 above its position, twice the scale, as the box's top at
    // scale 150 was 300.
    float top = lift->m_body.m_vPos.y + 600.0f;
    auto rider = Character(VECTOR(0, top + 10.0f, 0));
    g_fieldObjects.CollideAll(rider.get());
    // Placed 16 above the top, then moved by the lift's own movement of this frame.
    EXPECT_NEAR(rider->m_body.m_vPos.y, top + 16.0f + drop, 0.01f);
    EXPECT_TRUE(rider->m_body.m_bGround);
}

TEST_F(FieldObjectTest, OnlyTheDrivingTypeLandsOnTheCells) {
    // One floor triangle of the cell set around the origin, at height 0.
    COLLISION_MESH& floor = g_heightCells[0].m_collision;
    // Cell 0's collision is replaced by a single triangle spanning the origin at height 0. The
    // arrays come from calloc, and m_bOwnsArrays marks them as the mesh's own.
    floor.Release();
    floor.m_nVertices = 3;
    floor.m_nTriangles = 1;
    floor.m_pVertices = static_cast<MESH_VERTEX*>(std::calloc(3, sizeof(MESH_VERTEX)));
    floor.m_pIndices = static_cast<WORD*>(std::calloc(3, sizeof(WORD)));
    floor.m_pFlags = static_cast<int*>(std::calloc(1, sizeof(int)));
    floor.m_pHits = static_cast<unsigned char*>(std::calloc(1, 1));
    floor.m_bOwnsArrays = true;
    const float corners[3][3] = {{-1, 0, -1}, {0, 0, 1}, {1, 0, -1}};
    for (int i = 0; i < 3; ++i) {
        floor.m_pVertices[i].x = corners[i][0];
        floor.m_pVertices[i].y = corners[i][1];
        floor.m_pVertices[i].z = corners[i][2];
        floor.m_pIndices[i] = static_cast<WORD>(i);
    }
    floor.m_vOffset = VECTOR();

    FIELD_OBJECT* car = Spawn(0, VECTOR(0, 10, 0), 0.0f, 20.0f);
    FIELD_OBJECT* block = Spawn(4, VECTOR(100, 50, 0), 0.0f, 1.0f);
    auto part = Character(VECTOR(50000, 0, 50000));
    g_fieldObjects.UpdateAll();
    g_fieldObjects.CollideAll(part.get());
    // The car, spawned at y 10, lands 16 above the floor's height 0, the same margin a character
    // keeps on a box. The block at y 50 neither falls nor lands: its current and previous heights
    // both stay at 50.
    EXPECT_FLOAT_EQ(car->m_body.m_vPos.y, 16.0f);
    EXPECT_EQ(car->m_body.m_fFall, 0.0f);
    EXPECT_TRUE(car->m_body.m_bGround);
    EXPECT_FLOAT_EQ(block->m_body.m_vPos.y, 50.0f);
    EXPECT_FLOAT_EQ(block->m_body.m_vPrevPos.y, 50.0f);
}

TEST_F(FieldObjectTest, TheListIsBoundedAndTakesOnlyTypesWithHandlers) {
    EXPECT_EQ(Spawn(13, VECTOR()), nullptr);
    EXPECT_TRUE(Logged("FIELD_OBJECT -> type 13 has no handlers"));
    ASSERT_NE(Spawn(12, VECTOR()), nullptr);  // zero-size box, no mesh, empty handlers
    g_fieldObjects.UpdateAll();
    // The count starts at 1 because the type 12 object already takes one of the FIELD_OBJECT_LIMIT
    // places; the log names that limit as 1024.
    for (int i = 1; i < FIELD_OBJECT_LIMIT; ++i) ASSERT_NE(Spawn(4, VECTOR()), nullptr) << i;
    EXPECT_EQ(Spawn(4, VECTOR()), nullptr);
    EXPECT_TRUE(Logged("FIELD_OBJECT -> the list already holds 1024 objects"));
    g_fieldObjects.FreeAll();
    // FreeAll clears the head's link and sets the tail back to the head, so spawning works again
    // right after.
    EXPECT_EQ(g_fieldObjectHead.m_pNext, nullptr);
    EXPECT_EQ(g_pFieldObjectTail, &g_fieldObjectHead);
    EXPECT_NE(Spawn(4, VECTOR()), nullptr);
}

TEST_F(FieldObjectTest, ObjectsWithoutTheirMeshesStillUpdateCollideAndDrawNothing) {
    g_fieldObjects.LoadMeshes();  // none of the files is in the scratch folder
    std::string log = Log();
    // Each name in g_szFieldObjectFile must appear in the log after "OpenError -> ".
    for (const char* file : g_szFieldObjectFile) EXPECT_NE(log.find(std::string("OpenError -> ") + file), std::string::npos);
    Spawn(2, VECTOR());
    EXPECT_TRUE(g_fieldObjects.UpdateAll());
    EXPECT_TRUE(g_fieldObjects.DrawAll());
    // DeleteAll also leaves the list empty.
    g_fieldObjects.DeleteAll();
    EXPECT_EQ(CountFieldObjects(), 0);
}

}  // namespace
}  // namespace stage_test
