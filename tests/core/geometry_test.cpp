/*
 * Checks the free geometry helpers. These are angle stepping and wrapping into one turn, distances
 * and planar angles, unnormalised triangle normals and plane distances, point-to-segment measures,
 * and a set of helpers the suite groups as uncalled. Several cases pin down edge behaviour such as
 * inclusive or exclusive boundaries, degenerate inputs giving 0 or −1 instead of not-a-number, and
 * values that are deliberately left unnormalised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/geometry.h"

namespace {

// Tolerance for results that pass through float rounding.
constexpr float kEps = 1e-5f;

TEST(TurnAngleToward, StepsTheShorterWayAndReportsArrival) {
    struct Case {
        const char* what;
        float angle, target, step;
        float expectedAngle, expectedTarget;
        bool reached;
    } cases[] = {
        {"across zero the short way", 0.1f, 6.2f, 0.05f, 0.05f, 6.2f, false},
        {"lands exactly on a near target", 1.0f, 1.02f, 0.05f, 1.02f, 1.02f, true},
        {"step 0 touches nothing", -1.0f, 10.0f, 0.0f, -1.0f, 10.0f, true},
        {"upward when the target is ahead", 1.0f, 2.0f, 0.25f, 1.25f, 2.0f, false},
        {"already there", 2.0f, 2.0f, 0.1f, 2.0f, 2.0f, true},
        {"negative angles are wrapped first", -0.1f, 0.2f, 0.05f, -0.1f + 6.2831855f + 0.05f, 0.2f, false},
        {"targets above a turn are wrapped", 0.5f, 0.6f + 6.2831855f, 1.0f, 0.6f, 0.6f, true},
    };
    // Across zero, from 0.1 to 6.2, the forward gap of 6.1 exceeds half a turn, so the angle steps
    // down to 0.05. A target of 0.6 + 2π wraps to 0.6, which is within the step of 1, so the angle
    // lands on it and reports arrival.
    for (const Case& c : cases) {
        float angle = c.angle, target = c.target;
        EXPECT_EQ(TurnAngleToward(&angle, &target, c.step), c.reached) << c.what;
        EXPECT_NEAR(angle, c.expectedAngle, kEps) << c.what;
        EXPECT_NEAR(target, c.expectedTarget, kEps) << c.what;
    }
    // Exactly, not just nearly.
    float angle = 1.0f, target = 1.02f;
    // The gap of 0.02 is smaller than the step of 0.05, so the angle is set to the target itself.
    // That is why exact equality holds here.
    TurnAngleToward(&angle, &target, 0.05f);
    EXPECT_EQ(angle, 1.02f);
}

TEST(TurnAngleToward, RunawayAnglesStillEnd) {
    float huge = 3.0e9f, target = 1.0f;
    // 3e9 is far outside one turn, yet after wrapping and one step the angle must lie within a
    // turn plus the step.
    TurnAngleToward(&huge, &target, 0.1f);
    EXPECT_GE(huge, -0.1f);
    EXPECT_LE(huge, 6.2831855f + 0.1f);
    float infinite = std::numeric_limits<float>::infinity();
    target = 0.5f;
    // An infinite angle wraps to 0, as negative infinity does below, then steps 0.1 toward 0.5
    // without arriving.
    EXPECT_FALSE(TurnAngleToward(&infinite, &target, 0.1f));
    EXPECT_NEAR(infinite, 0.1f, kEps);
    float wrapped = -std::numeric_limits<float>::infinity();
    WrapAngle(&wrapped);
    EXPECT_EQ(wrapped, 0.0f);
}

TEST(Distances, PointsPlanesAndDirections) {
    EXPECT_FLOAT_EQ(Distance3D(VECTOR(1, 2, 3), VECTOR(4, 6, 3)), 5.0f);
    EXPECT_FLOAT_EQ(Distance2D(0, 0, 3, 4), 5.0f);
    // Reading the arguments as x1, y1, x2, y2, each result is the angle of the step from the
    // second point to the first. (0,0) to (0,1) gives π/2, and (0,1) to (0,0) gives −π/2.
    EXPECT_FLOAT_EQ(AngleBetweenPoints(0, 1, 0, 0), 1.5707964f);
    EXPECT_FLOAT_EQ(AngleBetweenPoints(-1, 0, 0, 0), 3.1415927f);
    EXPECT_FLOAT_EQ(AngleBetweenPoints(0, 0, 0, 1), -1.5707964f);

    VECTOR triangle[3] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}};
    VECTOR n = TriangleNormal(triangle[0], triangle[1], triangle[2]);
    // Edges (0,0,2) and (2,0,0) cross to (0,4,0), whose length 4 is the product of the two edge
    // lengths.
    EXPECT_EQ(n.y, 4.0f);  // not normalised
    // Because the normal has length 4, a height of 3 above the plane measures 12 and a depth of 1
    // below it measures −4.
    EXPECT_FLOAT_EQ(PointPlaneDistance(VECTOR(5, 3, 5), triangle), 12.0f);
    EXPECT_FLOAT_EQ(PointPlaneDistance(VECTOR(5, -1, 5), triangle), -4.0f);
    VECTOR reversed;
    TriangleNormalReversed(&triangle[0], &triangle[1], &triangle[2], &reversed);
    EXPECT_EQ(reversed.y, -4.0f);
}

TEST(PointSegmentDistance, MeasuresOnlyWhereTheFootLiesOnTheSegment) {
    struct Case {
        const char* what;
        VECTOR p, a, b;
        float distance;
        bool setsClosest;
        VECTOR closest;
    } cases[] = {
        {"above the middle", {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, 1.0f, true, {0, 0, 0}},
        {"beyond the end", {2, 1, 0}, {-1, 0, 0}, {1, 0, 0}, -1.0f, false, {}},
        {"before the start", {-1.5f, 0, 0}, {-1, 0, 0}, {1, 0, 0}, -1.0f, false, {}},
        {"over an end point", {1, 0, 3}, {-1, 0, 0}, {1, 0, 0}, 3.0f, true, {1, 0, 0}},
        {"zero-length segment", {3, 4, 0}, {0, 0, 0}, {0, 0, 0}, -1.0f, false, {}},
        {"zero-length segment, point on it", {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, -1.0f, false, {}},
    };
    for (const Case& c : cases) {
        // The closest point starts at 99 so the cases that return −1 can prove it was left
        // untouched.
        VECTOR closest(99, 99, 99);
        EXPECT_FLOAT_EQ(PointSegmentDistance(c.p, c.a, c.b, &closest), c.distance) << c.what;
        if (c.setsClosest) {
            EXPECT_NEAR(closest.x, c.closest.x, kEps) << c.what;
            EXPECT_NEAR(closest.y, c.closest.y, kEps) << c.what;
            EXPECT_NEAR(closest.z, c.closest.z, kEps) << c.what;
        } else {
            EXPECT_EQ(closest.x, 99.0f) << c.what;
        }
    }
}

TEST(IsPointNearSegment, AlwaysUsesFourHundredWhateverTheRadius) {
    VECTOR segment[2] = {{0, 0, 0}, {1000, 0, 0}};
    VECTOR closest;
    // The radius argument has no effect: 450 away fails with radius 500, and 350 away passes with
    // radius 10.
    EXPECT_FALSE(IsPointNearSegment(segment, VECTOR(500, 450, 0), 500.0f, &closest));
    EXPECT_TRUE(IsPointNearSegment(segment, VECTOR(500, 350, 0), 10.0f, &closest));
    EXPECT_EQ(closest.x, 500.0f);
    // At x = 1100 the foot of the perpendicular falls past the segment's end, so the point is not
    // near it even though it is only 10 off the line.
    EXPECT_FALSE(IsPointNearSegment(segment, VECTOR(1100, 10, 0), 500.0f, &closest));
    // Two weapon bones at one place make no blade: nothing is near it.
    VECTOR bones[2] = {{10, 0, 0}, {10, 0, 0}};
    EXPECT_FALSE(IsPointNearSegment(bones, VECTOR(10, 300, 0), 0.0f, &closest));
    EXPECT_FALSE(IsPointNearSegment(bones, VECTOR(10, 0, 0), 0.0f, &closest));
}

TEST(UncalledHelpers, NewtonSquareRootConvergesOnTheRoot) {
    struct Case {
        const char* what;
        double x;
        float root;
    } cases[] = {
        {"an irrational root", 2.0, 1.4142135f},
        {"a whole root", 144.0, 12.0f},
        {"below one", 0.25, 0.5f},
        {"a large number", 1.0e20, 1.0e10f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(SqrtNewton(c.x), c.root) << c.what;
    // Not-a-number fails every convergence comparison and comes back unchanged.
    EXPECT_TRUE(std::isnan(SqrtNewton(std::nan("")))) << "not-a-number passes through";
}

TEST(UncalledHelpers, ToggleFlagFlipsTheFlagEachCall) {
    bool flag = false;
    ToggleFlag(&flag);
    EXPECT_TRUE(flag);
    ToggleFlag(&flag);
    EXPECT_FALSE(flag);
}

TEST(UncalledHelpers, WrapAngleBringsAnAngleIntoOneTurn) {
    struct Case {
        const char* what;
        float angle, wrapped;
    } cases[] = {
        {"below zero gains a turn", -1.0f, 5.2831855f},
        {"past a turn loses one", 7.0f, 7.0f - 6.2831855f},
    };
    for (const Case& c : cases) {
        float a = c.angle;
        WrapAngle(&a);
        EXPECT_NEAR(a, c.wrapped, kEps) << c.what;
    }
}

// Edges are inclusive, so rectangles that meet only at the corner (10,10) still overlap, while a
// gap of half a unit does not.
TEST(UncalledHelpers, RectsOverlapCountsTouchingCornersButNoGap) {
    struct Case {
        const char* what;
        float first[4], second[4];  // x, y, width, height
        bool overlap;
    } cases[] = {
        {"touching corners", {0, 0, 10, 10}, {10, 10, 5, 5}, true},
        {"half a unit apart side by side", {0, 0, 10, 10}, {10.5f, 0, 5, 5}, false},
        {"one wholly above the other", {0, 20, 10, 10}, {0, 0, 5, 5}, false},
    };
    for (const Case& c : cases) {
        const float* a = c.first;
        const float* b = c.second;
        EXPECT_EQ(RectsOverlap(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]), c.overlap) << c.what;
    }
}

TEST(UncalledHelpers, PointSide2DGivesTheSignOfXTimesXLessYTimesY) {
    struct Case {
        const char* what;
        VECTOR2 b, c;
        int side;
    } cases[] = {
        {"1·1 − 0·1", {1, 0}, {1, 1}, 1},
        {"0·1 − 1·1", {0, 1}, {1, 1}, -1},
        {"1·0 − 0·1", {1, 0}, {0, 1}, 0},
    };
    // With o at the origin, the result is the sign of b.x·c.x − b.y·c.y.
    for (Case c : cases) {
        VECTOR2 o(0, 0);
        EXPECT_EQ(PointSide2D(&o, &c.b, &c.c), c.side) << c.what;
    }
}

TEST(UncalledHelpers, AngleBetweenUnitVectorsAtRightAnglesIsAQuarterTurn) {
    EXPECT_NEAR(AngleBetweenVectors(VECTOR(1, 0, 0), VECTOR(0, 1, 0)), 1.5707964f, kEps);
}

TEST(UncalledHelpers, PlaneSideGivesTheSignOfTheStepAlongTheFirst) {
    struct Case {
        const char* what;
        VECTOR b;
        int side;
    } cases[] = {
        {"ahead", {0, 3, 0}, 1},
        {"across, at the same height", {5, 1, 0}, 0},
        {"behind", {0, -3, 0}, -1},
    };
    // The result is the sign of (b − a)·a. For (5,1,0), the step (5,0,0) is at right angles to
    // (0,1,0), giving 0.
    for (const Case& c : cases) EXPECT_EQ(PlaneSide(VECTOR(0, 1, 0), c.b), c.side) << c.what;
}

TEST(UncalledHelpers, PlaneDistanceIsTheHeightAboveThePointOnThePlane) {
    // The point is at height 5 and the plane passes through height 2 with an up normal, so the
    // distance is 3.
    EXPECT_FLOAT_EQ(PlaneDistance(VECTOR(1, 5, 1), VECTOR(0, 2, 0), VECTOR(0, 1, 0)), 3.0f);
}

TEST(UncalledHelpers, EdgeNormalLineDistanceAndPointInTriangle) {
    VECTOR a(0, 0, 0), b(4, 0, 0), c(1, 3, 0);
    // (4,0,0)×(1,3,0) is (0,0,12), and (4,0,0)×(0,0,12) is (0,−48,0). The result stays in the
    // triangle's plane and is not normalised.
    VECTOR n = EdgeNormalInPlane(&a, &b, &c);
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_EQ(n.x, 0.0f);   // at right angles to a–b
    EXPECT_LT(n.y, 0.0f);   // e1 × (e1 × e2) points away from c
    // c is 3 above the line through a and b along x. A point on that line measures exactly 0.
    EXPECT_FLOAT_EQ(LineDistance(&a, &b, &c), 3.0f);
    VECTOR same(2, 0, 0);
    EXPECT_EQ(LineDistance(&a, &b, &same), 0.0f);
    EXPECT_EQ(LineDistance(&a, &a, &c), 0.0f);  // a degenerate line gives 0, not not-a-number

    VECTOR triangle[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    VECTOR up(0, 0, 1);
    VECTOR inside(1, 1, 5), outside(3, 3, 0), onEdge(2, 0, 0);
    // The point (1,1,5) is off the plane yet counts as inside, so the test works along the normal.
    // A point on an edge is excluded, and flipping the normal rejects even the inside point.
    EXPECT_TRUE(PointInTriangleByNormal(&inside, triangle, up));
    EXPECT_FALSE(PointInTriangleByNormal(&outside, triangle, up));
    EXPECT_FALSE(PointInTriangleByNormal(&onEdge, triangle, up));
    EXPECT_FALSE(PointInTriangleByNormal(&inside, triangle, VECTOR(0, 0, -1)));
}

}  // namespace
