// The exact geometric tests of the collision code, reached through the small box that every
// placed object carries.
#pragma once

#include "core/math.h"

class MODEL_OBJECT;

class BOX {
public:
    // Zero-filled, as every owner's storage was; Setup fills the corners and the face table.
    BOX() : m_nReserved(0), m_fRadius(0.0f), m_faceA{}, m_faceB{}, m_faceC{} {}

    void TrianglePlane(const VECTOR* triangle, VECTOR* normal, float* constant);
    bool SegmentCrossesPlane(const VECTOR* segment, const VECTOR& normal, float constant);
    bool SegmentPlanePoint(VECTOR* point, const VECTOR* segment, const VECTOR& normal, float constant);
    // Floors: the segment crosses the triangle's plane inside the triangle.
    bool SegmentHitsTriangle(const VECTOR* segment, const VECTOR* triangle, int corners, VECTOR* point);
    // Walls: only a segment entering from the front hits; the point is one segment short of it.
    bool SegmentHitsTriangleEdges(const VECTOR* segment, const VECTOR* triangle, int corners, VECTOR* point);
    bool PolygonsIntersect(const VECTOR* a, int countA, const VECTOR* b, int countB, VECTOR* point);
    // Defined with the model object, whose transform it reads.
    bool HitsTriangle(MODEL_OBJECT* owner, const VECTOR* triangle, VECTOR* point);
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
bool SpheresTouch(VECTOR centreA, float radiusA, VECTOR centreB, float radiusB);
bool LinePlanePoint(VECTOR linePoint, VECTOR direction, VECTOR planePoint, VECTOR planeNormal, VECTOR* point);
bool PointNearSegment(VECTOR start, VECTOR end, VECTOR point);
