/*
 * Holds the collision tests behind BOX and a few free helpers. Setup copies eight model-space
 * corners and the face table, and must run before HitsTriangle, which reads both. HitsTriangle
 * rejects by a sphere test, then transforms each face and hands it to PolygonsIntersect. Its edge
 * tests go through SegmentHitsTriangleEdges and SegmentHitsTriangle: the plane, a strict crossing
 * of it, the crossing point, then the point-in-triangle test.
 */
#include "core/box.h"

#include <cmath>

#include "core/geometry.h"

namespace {

// The box's twelve face triangles, by corner.
constexpr unsigned short BOX_FACES[12][3] = {
    {0, 1, 2}, {0, 2, 3}, {6, 5, 4}, {7, 6, 4}, {4, 5, 0}, {5, 1, 0},
    {2, 6, 7}, {3, 2, 7}, {1, 5, 6}, {1, 6, 2}, {7, 4, 0}, {3, 7, 0},
};

}  // namespace

// For (0,0,0), (1,0,0), (0,1,0): n = (0,0,1) and constant = 0, so n · p + constant is zero on the
// plane and signed off it.
void BOX::TrianglePlane(const VECTOR* triangle, VECTOR* normal, float* constant) {
    VECTOR n = (triangle[1] - triangle[0]).Cross(triangle[2] - triangle[0]);
    n.Normalize();  // a zero-area triangle keeps the zero normal, so nothing crosses its plane
    *normal = n;
    *constant = -n.Dot(triangle[0]);
}

bool BOX::SegmentPlanePoint(VECTOR* point, const VECTOR* segment, const VECTOR& normal, float constant) {
    return PlanePointAlong(point, segment[0], SegmentDirection(segment), normal, constant);
}

VECTOR SegmentDirection(const VECTOR* segment) {
    VECTOR u = segment[1] - segment[0];
    u.Normalize();
    return u;
}

// The corner count is ignored. Segment (0.2,0.2,1) to (0.2,0.2,−1) against that triangle gives
// sides 1 and −1, then t = 1 and the point (0.2,0.2,0), which lies inside. An endpoint exactly on
// the plane gives a product of 0 and no hit.
bool BOX::SegmentHitsTriangle(const VECTOR* segment, const VECTOR* triangle, int, VECTOR* point) {
    VECTOR n;
    float d;
    TrianglePlane(triangle, &n, &d);
    if (!SegmentCrossesPlane(segment, n, d)) return false;
    if (!SegmentPlanePoint(point, segment, n, d)) return false;
    return PointInTriangle(*point, triangle);
}

bool BOX::SegmentHitsTriangleEdges(const VECTOR* segment, const VECTOR* triangle, int corners, VECTOR* point) {
    // On a hit the point is moved back by the whole segment: in that example (0.2,0.2,0) −
    // (0,0,−2) = (0.2,0.2,2).
    if (!SegmentHitsTriangle(segment, triangle, corners, point)) return false;
    *point = *point - (segment[1] - segment[0]);
    VECTOR n;
    float d;
    TrianglePlane(triangle, &n, &d);
    // The strict crossing is already known, so these tests only reject segments going from the
    // back of the plane to the front.
    if ((segment[0] - triangle[0]).Dot(n) < 0.0f) return false;
    return (segment[1] - triangle[0]).Dot(n) <= 0.0f;
}

// Only the other polygon's first three points are read, as a triangle; the first edge that hits
// ends the search and leaves its point.
bool BOX::PolygonsIntersect(const VECTOR* a, int countA, const VECTOR* b, int countB, VECTOR* point) {
    for (int i = 0; i < countA; ++i) {
        VECTOR edge[2] = {a[i], a[(i + 1) % countA]};
        if (SegmentHitsTriangleEdges(edge, b, countB, point)) return true;
    }
    for (int i = 0; i < countB; ++i) {
        VECTOR edge[2] = {b[i], b[(i + 1) % countB]};
        if (SegmentHitsTriangleEdges(edge, a, countA, point)) return true;
    }
    return false;
}

void BOX::Setup(const VECTOR* corners) {
    for (int i = 0; i < 8; ++i) {
        m_corners[i] = corners[i];
        const float coords[3] = {corners[i].x, corners[i].y, corners[i].z};
        for (float c : coords)
            if (std::fabs(c) < m_fRadius) m_fRadius = std::fabs(c);
    }
    for (int f = 0; f < 12; ++f) {
        m_faceA[f] = BOX_FACES[f][0];
        m_faceB[f] = BOX_FACES[f][1];
        m_faceC[f] = BOX_FACES[f][2];
    }
}

// Sums the angles each edge subtends at the point: at a square's centre four right angles give
// about 6.283, above the threshold, while a far point's sum stays near 0.
bool BOX::PointInPolygon(const VECTOR& point, const VECTOR* polygon, int count) {
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        VECTOR u = polygon[i] - point;
        VECTOR v = polygon[(i + 1) % count] - point;
        float lu = u.Length(), lv = v.Length();
        // A point on a corner is inside, as for triangles; no NaN reaches the sum.
        if (lu == 0.0f || lv == 0.0f) return true;
        // The angle between u and v; dividing by |v| twice would make far points count as inside.
        float c = u.Dot(v) / (lu * lv);
        // Rounding can push c just outside −1 … 1, where acos gives not-a-number.
        sum += std::acos(c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c);
    }
    return sum >= 4.7544866f;
}

bool BOX::HitsTriangle(const MATRIX& ownerWorld, const VECTOR& ownerPos, const VECTOR* triangle, VECTOR* point) {
    // The first world corner may lie up to 20 + 20 = 40 from ownerPos.
    if (!SpheresTouch(ownerWorld.TransformPoint(m_corners[0]), 20.0f, ownerPos, 20.0f)) return false;
    for (int f = 0; f < 12; ++f) {
        VECTOR face[3] = {ownerWorld.TransformPoint(m_corners[m_faceA[f]]),
                          ownerWorld.TransformPoint(m_corners[m_faceB[f]]),
                          ownerWorld.TransformPoint(m_corners[m_faceC[f]])};
        if (PolygonsIntersect(face, 3, triangle, 3, point)) return true;
    }
    return false;
}

bool BOX::HitsBox(BOX) { return true; }

// For (0,0,0), (1,0,0), (0,1,0): n = (0,0,1), and edge ab's inward normal is (−1,0,0) × n =
// (0,1,0); points exactly on an edge pass.
void TriangleEdges(const VECTOR* triangle, TRIANGLE_EDGES* edges) {
    const VECTOR& a = triangle[0];
    const VECTOR& b = triangle[1];
    const VECTOR& c = triangle[2];
    VECTOR ab = a - b, bc = b - c, ca = c - a;
    VECTOR n = ab.Cross(bc);
    edges->m_bArea = n.LengthSq() != 0.0f;  // zero area: no point lies inside
    const VECTOR* sides[3] = {&ab, &bc, &ca};
    for (int k = 0; k < 3; ++k) {
        edges->m_inward[k] = sides[k]->Cross(n);
        edges->m_inward[k].Normalize();
    }
}

bool PointInTriangle(const VECTOR& point, const VECTOR* triangle) {
    TRIANGLE_EDGES edges;
    TriangleEdges(triangle, &edges);
    return PointInsideEdges(point, triangle, edges);
}

bool SpheresTouch(VECTOR centreA, float radiusA, VECTOR centreB, float radiusB) {
    return radiusA + radiusB >= (centreA - centreB).Length();
}

bool LinePlanePoint(VECTOR linePoint, VECTOR direction, VECTOR planePoint, VECTOR planeNormal, VECTOR* point) {
    float den = direction.Dot(planeNormal);
    if (den == 0.0f) return false;
    float t = (planePoint - linePoint).Dot(planeNormal) / den;
    VECTOR p = linePoint + direction * t;
    point->x = p.x;
    point->y = p.y;
    point->z = p.z;
    return true;
}

// Measured against the plane through start, end and the origin, scaled by that cross product's
// length.
bool PointNearSegment(VECTOR start, VECTOR end, VECTOR point) {
    VECTOR triangle[3] = {start, end, VECTOR(0.0f, 0.0f, 0.0f)};
    return std::fabs(PointPlaneDistance(point, triangle)) < 1.7f;
}

