// Small geometric questions asked every frame: distances, directions, turning an angle toward a
// target, triangle normals, distances from planes and segments. Angles are radians.
#pragma once

#include "core/math.h"

// √((a − b)²) over x, y, z.
float Distance3D(VECTOR a, VECTOR b);
float Distance2D(float x1, float y1, float x2, float y2);
// The direction of the first point as seen from the second, −π to π.
float AngleBetweenPoints(float x1, float y1, float x2, float y2);
// Moves *angle toward *target by at most step the shorter way round; both are wrapped into
// 0 … 6.2831855 first (unless step is 0). True when the target is reached.
bool TurnAngleToward(float* angle, float* target, float step);
// (b − a) × (c − a), not normalised.
VECTOR TriangleNormal(VECTOR a, VECTOR b, VECTOR c);
// (p − t0) · TriangleNormal(t0, t1, t2): signed and scaled by the normal's length.
// Nothing in the game calls it.
float PointPlaneDistance(VECTOR p, VECTOR* triangle);
// The weapon test: true when p lies within 400 of the segment (two consecutive VECTORs). The
// radius is not used; the limit is always 400.
bool IsPointNearSegment(VECTOR* segment, VECTOR p, float radius, VECTOR* closest);

// Helpers; nothing in the game calls them.
float SqrtNewton(double x);
void ToggleFlag(bool* flag);
// Into 0 … 6.2831855.
// Nothing in the game calls it.
void WrapAngle(float* angle);
// (p2 − p0) × (p1 − p0), the negative of TriangleNormal.
// Nothing in the game calls it.
void TriangleNormalReversed(VECTOR* p0, VECTOR* p1, VECTOR* p2, VECTOR* out);
// Touching edges overlap.
// Nothing in the game calls it.
bool RectsOverlap(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2);
// The sign of (b − a).ProductDifference(c − a).
// Nothing in the game calls it.
int PointSide2D(VECTOR2* a, VECTOR2* b, VECTOR2* c);
// acos(a · b), meant for unit vectors.
// Nothing in the game calls it.
float AngleBetweenVectors(VECTOR a, VECTOR b);
// The sign of a · (b − a).
// Nothing in the game calls it.
int PlaneSide(VECTOR a, VECTOR b);
// (p − q) · n.
// Nothing in the game calls it.
float PlaneDistance(VECTOR p, VECTOR q, VECTOR n);
// e1 × (e1 × e2), e1 = b − a, e2 = c − a: in the triangle's plane, at right angles to edge a–b.
// Nothing in the game calls it.
VECTOR EdgeNormalInPlane(VECTOR* a, VECTOR* b, VECTOR* c);
// The distance of c from the line through a and b.
// Nothing in the game calls it.
float LineDistance(VECTOR* a, VECTOR* b, VECTOR* c);
// True when p lies strictly inside the triangle, seen along n.
// Nothing in the game calls it.
bool PointInTriangleByNormal(VECTOR* p, VECTOR* triangle, VECTOR n);

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// The distance from p to the segment a–b when p's foot lies on it (closest := the foot), else −1
// with closest untouched. A segment of zero length gives the distance to a.
float PointSegmentDistance(VECTOR p, VECTOR a, VECTOR b, VECTOR* closest);
