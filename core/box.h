// The exact geometric tests of the collision code, reached through the small box that every
// placed object carries.
#pragma once

#include <cmath>

#include "core/math.h"

class BOX {
public:
    // Zero-filled, as every owner's storage was; Setup fills the corners and the face table.
    BOX() : m_nReserved(0), m_fRadius(0.0f), m_faceA{}, m_faceB{}, m_faceC{} {}

    void TrianglePlane(const VECTOR* triangle, VECTOR* normal, float* constant);
    bool SegmentCrossesPlane(const VECTOR* segment, const VECTOR& normal, float constant) {
        float sa = normal.Dot(segment[0]) + constant;
        float sb = normal.Dot(segment[1]) + constant;
        return sa * sb < 0.0f;
    }
    bool SegmentPlanePoint(VECTOR* point, const VECTOR* segment, const VECTOR& normal, float constant);
    // Floors: the segment crosses the triangle's plane inside the triangle.
    bool SegmentHitsTriangle(const VECTOR* segment, const VECTOR* triangle, int corners, VECTOR* point);
    // Walls: only a segment entering from the front hits; the point is one segment short of it.
    bool SegmentHitsTriangleEdges(const VECTOR* segment, const VECTOR* triangle, int corners, VECTOR* point);
    // Nothing in the game calls it.
    bool PolygonsIntersect(const VECTOR* a, int countA, const VECTOR* b, int countB, VECTOR* point);
    // The box placed by its owner's world matrix against a triangle; only a box whose first corner
    // lies near the owner's position is tested.
    // Nothing in the game calls these.
    bool HitsTriangle(const MATRIX& ownerWorld, const VECTOR& ownerPos, const VECTOR* triangle, VECTOR* point);
    void Setup(const VECTOR* corners);
    bool PointInPolygon(const VECTOR& point, const VECTOR* polygon, int count);
    bool HitsBox(BOX other);

    int m_nReserved;
    VECTOR m_corners[8];
    float m_fRadius;
    unsigned short m_faceA[12];
    unsigned short m_faceB[12];
    unsigned short m_faceC[12];
};

bool PointInTriangle(const VECTOR& point, const VECTOR* triangle);
// PointInTriangle in two steps, so that many points can be tested against one triangle's edges:
// the inward normal of each edge, then the point against them. Same arithmetic, same answers.
struct TRIANGLE_EDGES {
    VECTOR m_inward[3];
    bool m_bArea;  // false for a triangle of zero area, which holds no point
};
void TriangleEdges(const VECTOR* triangle, TRIANGLE_EDGES* edges);
inline bool PointInsideEdges(const VECTOR& point, const VECTOR* triangle, const TRIANGLE_EDGES& edges) {
    if (!edges.m_bArea) return false;
    if ((point - triangle[0]).Dot(edges.m_inward[0]) < 0.0f) return false;
    if ((point - triangle[1]).Dot(edges.m_inward[1]) < 0.0f) return false;
    return !((point - triangle[0]).Dot(edges.m_inward[2]) < 0.0f);
}
// BOX::SegmentPlanePoint in two steps: the segment's unit direction, then the plane's point along
// it from the start.
VECTOR SegmentDirection(const VECTOR* segment);
inline bool PlanePointAlong(VECTOR* point, const VECTOR& start, const VECTOR& direction, const VECTOR& normal,
                            float constant) {
    float den = normal.Dot(direction);
    if (den == 0.0f) return false;
    float t = -(normal.Dot(start) + constant) / den;
    if (!std::isfinite(t)) return false;
    *point = start + direction * t;
    return true;
}
bool SpheresTouch(VECTOR centreA, float radiusA, VECTOR centreB, float radiusB);
// Nothing in the game calls these.
bool LinePlanePoint(VECTOR linePoint, VECTOR direction, VECTOR planePoint, VECTOR planeNormal, VECTOR* point);
bool PointNearSegment(VECTOR start, VECTOR end, VECTOR point);
