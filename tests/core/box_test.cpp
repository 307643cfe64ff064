/*
 * Exercises BOX collision geometry, mostly against one floor triangle in the y = 0 plane, taken in
 * both windings. It covers plane normals, segment crossings from either side and degenerate
 * triangles. It also covers containment on edges, contact at exact distances, the corner and face
 * table that Setup fills, and owned-box hits placed through a world matrix.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/box.h"

namespace {

// With this winding TrianglePlane yields the up normal (0,1,0) and d 0. The reversed copy swaps
// the first and last corners, which turns the normal down.
const VECTOR kFloor[3] = {VECTOR(-1, 0, -1), VECTOR(0, 0, 1), VECTOR(1, 0, -1)};
const VECTOR kFloorReversed[3] = {VECTOR(1, 0, -1), VECTOR(0, 0, 1), VECTOR(-1, 0, -1)};

// Components are compared within 1e-5 so rounding in normalisation or intersection arithmetic does
// not fail an otherwise exact result.
void ExpectVector(const VECTOR& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

}  // namespace

TEST(Box, TrianglePlaneFollowsTheWinding) {
    BOX box;
    VECTOR n;
    // d starts at 5, so seeing 0 afterwards proves TrianglePlane wrote it for a plane through the
    // origin.
    float d = 5;
    box.TrianglePlane(kFloor, &n, &d);
    ExpectVector(n, 0, 1, 0);
    EXPECT_FLOAT_EQ(d, 0);
    box.TrianglePlane(kFloorReversed, &n, &d);
    ExpectVector(n, 0, -1, 0);
}

TEST(Box, FloorAndWallTestsFromBothSides) {
    struct Case {
        VECTOR a, b;
        bool floorHit;
        bool wallHit;
        VECTOR floorPoint;
        VECTOR wallPoint;
    } cases[] = {
        // From the front: both hit; the wall point is one segment length short of the wall.
        {VECTOR(0, 1, 0), VECTOR(0, -1, 0), true, true, VECTOR(0, 0, 0), VECTOR(0, 2, 0)},
        // From behind: the floor test hits, the wall test does not.
        {VECTOR(0, -1, 0), VECTOR(0, 1, 0), true, false, VECTOR(0, 0, 0), VECTOR()},
        // An end on the plane does not cross it.
        {VECTOR(0, 1, 0), VECTOR(0, 0, 0), false, false, VECTOR(), VECTOR()},
        {VECTOR(0.2f, 0, 0.1f), VECTOR(0, -3, 0), false, false, VECTOR(), VECTOR()},
        // Crossing the plane outside the triangle.
        {VECTOR(5, 1, 5), VECTOR(5, -1, 5), false, false, VECTOR(), VECTOR()},
        // A zero-length segment never crosses.
        {VECTOR(0, 0, 0), VECTOR(0, 0, 0), false, false, VECTOR(), VECTOR()},
        // Slanted through the centre.
        {VECTOR(-1, 1, 0), VECTOR(1, -1, 0), true, true, VECTOR(0, 0, 0), VECTOR(-2, 2, 0)},
    };
    BOX box;
    for (const auto& c : cases) {
        VECTOR segment[2] = {c.a, c.b};
        // The point starts at (9,9,9), so a reported hit that never wrote the point cannot match
        // an expected crossing.
        VECTOR point(9, 9, 9);
        EXPECT_EQ(box.SegmentHitsTriangle(segment, kFloor, 3, &point), c.floorHit) << c.a.y << " " << c.b.y;
        if (c.floorHit) ExpectVector(point, c.floorPoint.x, c.floorPoint.y, c.floorPoint.z);
        // The same point variable is reused, so the wall result overwrites the floor result. The
        // wall point is the crossing point moved back by the whole segment vector b − a. For the
        // slanted case, (0,0,0) − (2,−2,0) gives (−2,2,0).
        EXPECT_EQ(box.SegmentHitsTriangleEdges(segment, kFloor, 3, &point), c.wallHit);
        if (c.wallHit) ExpectVector(point, c.wallPoint.x, c.wallPoint.y, c.wallPoint.z);
    }
}

TEST(Box, DegenerateTrianglesAreNeverHitAndLeaveNoNaN) {
    const VECTOR line[3] = {VECTOR(0, 0, 0), VECTOR(1, 0, 0), VECTOR(2, 0, 0)};
    const VECTOR point[3] = {VECTOR(1, 1, 1), VECTOR(1, 1, 1), VECTOR(1, 1, 1)};
    BOX box;
    for (const VECTOR* triangle : {line, point}) {
        VECTOR n;
        float d;
        box.TrianglePlane(triangle, &n, &d);
        // The corners are collinear or coincident, so their cross product is zero. The plane must
        // still come out free of not-a-number.
        EXPECT_FALSE(std::isnan(n.x) || std::isnan(d));
        VECTOR segment[2] = {VECTOR(1, 1, 0), VECTOR(1, -1, 0)};
        VECTOR hit;
        EXPECT_FALSE(box.SegmentHitsTriangle(segment, triangle, 3, &hit));
        EXPECT_FALSE(box.SegmentHitsTriangleEdges(segment, triangle, 3, &hit));
        // (1,0,0) lies on the collinear triangle's own line, yet it still counts as outside.
        EXPECT_FALSE(PointInTriangle(VECTOR(1, 0, 0), triangle));
    }
}

TEST(Box, PointsOnEdgesAndCornersAreInsideForBothWindings) {
    // The centre, two corners, the midpoint (0,0,−1) of the lower edge and the midpoint (−0.5,0,0)
    // of the left edge must all count as inside for either winding.
    const VECTOR inside[] = {VECTOR(0, 0, 0), VECTOR(-1, 0, -1), VECTOR(0, 0, 1), VECTOR(0, 0, -1),
                             VECTOR(-0.5f, 0, 0)};
    // Just past the lower edge by 0.01, right of the right corner, and beyond the apex at z = 1.
    const VECTOR outside[] = {VECTOR(0, 0, -1.01f), VECTOR(2, 0, 0), VECTOR(0, 0, 1.5f)};
    for (const VECTOR* triangle : {kFloor, kFloorReversed}) {
        for (const VECTOR& p : inside) EXPECT_TRUE(PointInTriangle(p, triangle)) << p.x << "," << p.z;
        for (const VECTOR& p : outside) EXPECT_FALSE(PointInTriangle(p, triangle)) << p.x << "," << p.z;
    }
}

TEST(Box, SpheresTouchAtEquality) {
    // The centre distance 3 equals the radius sum 1 + 2, so equality counts as touching. Two
    // zero-radius spheres at one point also touch.
    EXPECT_TRUE(SpheresTouch(VECTOR(0, 0, 0), 1, VECTOR(3, 0, 0), 2));
    EXPECT_FALSE(SpheresTouch(VECTOR(0, 0, 0), 1, VECTOR(3.001f, 0, 0), 2));
    EXPECT_TRUE(SpheresTouch(VECTOR(0, 0, 0), 0, VECTOR(0, 0, 0), 0));
}

TEST(Box, LineAgainstPlane) {
    VECTOR p;
    // The zero vector can only be the plane point here, so the arguments read as line point, line
    // direction, plane point, plane normal. A line running along x at height 1 never meets the
    // plane y = 0.
    EXPECT_FALSE(LinePlanePoint(VECTOR(0, 1, 0), VECTOR(1, 0, 0), VECTOR(0, 0, 0), VECTOR(0, 1, 0), &p));
    // Starting at (0,4,0) and stepping along (0,−2,0), the line meets the plane y = 1 at (0,1,0).
    ASSERT_TRUE(LinePlanePoint(VECTOR(0, 4, 0), VECTOR(0, -2, 0), VECTOR(0, 1, 0), VECTOR(0, 1, 0), &p));
    ExpectVector(p, 0, 1, 0);
}

TEST(Box, PolygonsCrossingEdgeOnAndApart) {
    BOX box;
    // A vertical triangle whose lower edge pierces the floor triangle from its front side.
    const VECTOR piercing[3] = {VECTOR(0, 1, 0), VECTOR(0.2f, -1, 0), VECTOR(-0.2f, -1, 0)};
    // Far from the floor triangle, around x 5 to 6, so no edge of either polygon can reach the
    // other.
    const VECTOR apart[3] = {VECTOR(5, 1, 5), VECTOR(5, 2, 5), VECTOR(6, 1, 5)};
    VECTOR point;
    EXPECT_TRUE(box.PolygonsIntersect(piercing, 3, kFloor, 3, &point));
    EXPECT_FALSE(box.PolygonsIntersect(apart, 3, kFloor, 3, &point));
}

TEST(Box, SetupWritesTheFaceTableAndTheSmallestCoordinate) {
    BOX box;
    // The preset 1000 shows that Setup overwrites the radius. These corners give 3, matching the x
    // half-width, which is the least of the half-widths 3, 4 and 5.5.
    box.m_fRadius = 1000.0f;
    VECTOR corners[8] = {VECTOR(-3, 5, -4), VECTOR(3, 5, -4), VECTOR(3, 5, 4), VECTOR(-3, 5, 4),
                         VECTOR(-3, -6, -4), VECTOR(3, -6, -4), VECTOR(3, -6, 4), VECTOR(-3, -6, 4)};
    box.Setup(corners);
    EXPECT_FLOAT_EQ(box.m_fRadius, 3.0f);
    // Each face row names three corner indices. Row 2 is corners 6, 5 and 4, which all lie on the
    // bottom face y = −6.
    EXPECT_EQ(box.m_faceA[2], 6);
    EXPECT_EQ(box.m_faceB[2], 5);
    EXPECT_EQ(box.m_faceC[2], 4);
    EXPECT_EQ(box.m_faceA[11], 3);
    EXPECT_EQ(box.m_faceC[11], 0);
    // The corners are stored in the order given.
    ExpectVector(box.m_corners[6], 3, -6, 4);
    EXPECT_TRUE(box.HitsBox(box));
}

TEST(Box, AngleSumAndNearPlaneTests) {
    BOX box;
    const VECTOR square[4] = {VECTOR(-1, 0, -1), VECTOR(1, 0, -1), VECTOR(1, 0, 1), VECTOR(-1, 0, 1)};
    EXPECT_TRUE(box.PointInPolygon(VECTOR(0, 0, 0), square, 4));
    EXPECT_TRUE(box.PointInPolygon(VECTOR(0.9f, 0, -0.5f), square, 4));
    EXPECT_TRUE(box.PointInPolygon(VECTOR(-1, 0, -1), square, 4)) << "a corner is inside, not NaN";
    EXPECT_FALSE(box.PointInPolygon(VECTOR(10, 0, 10), square, 4)) << "far points are outside";
    EXPECT_FALSE(box.PointInPolygon(VECTOR(3, 0, 0), square, 4));
    EXPECT_TRUE(PointNearSegment(VECTOR(1, 0, 0), VECTOR(0, 1, 0), VECTOR(5, 5, 1.0f)));
    EXPECT_FALSE(PointNearSegment(VECTOR(1, 0, 0), VECTOR(0, 1, 0), VECTOR(5, 5, 2.0f)));
}

TEST(Box, OwnedBoxHitsATriangleThroughItsFaces) {
    // The owner at (100, 0, 0), unturned and unscaled.
    const VECTOR ownerPos(100, 0, 0);
    MATRIX world;
    // A pure translation, so the box corners land at their local offsets plus (100,0,0).
    world.Translate(ownerPos.x, ownerPos.y, ownerPos.z);
    BOX box;
    // A 10-unit cube around the owner's origin, so corner 0 passes the 20-unit pre-test.
    VECTOR corners[8] = {VECTOR(-5, 5, -5), VECTOR(5, 5, -5), VECTOR(5, 5, 5), VECTOR(-5, 5, 5),
                         VECTOR(-5, -5, -5), VECTOR(5, -5, -5), VECTOR(5, -5, 5), VECTOR(-5, -5, 5)};
    box.Setup(corners);
    // The through triangle lies in y = 0 around the owner's origin and spans x 90 to 110. The away
    // triangle has the same shape, raised to y = 50, well above the box top at y = 5.
    const VECTOR through[3] = {VECTOR(90, 0, -20), VECTOR(100, 0, 20), VECTOR(110, 0, -20)};
    const VECTOR away[3] = {VECTOR(90, 50, -20), VECTOR(100, 50, 20), VECTOR(110, 50, -20)};
    VECTOR point;
    EXPECT_TRUE(box.HitsTriangle(world, ownerPos, through, &point));
    EXPECT_FALSE(box.HitsTriangle(world, ownerPos, away, &point));
    // Far corners fail the pre-test however the triangle lies.
    VECTOR big[8];
    // Scaling by 10 puts corner 0 at (−50,50,−50), about 86.6 from the owner. That fails the
    // 20-unit pre-test even though the same triangle hit before.
    for (int i = 0; i < 8; ++i) big[i] = corners[i] * 10.0f;
    box.Setup(big);
    EXPECT_FALSE(box.HitsTriangle(world, ownerPos, through, &point));
}
