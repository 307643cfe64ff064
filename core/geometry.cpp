#include "core/geometry.h"

#include <cmath>

namespace {

// One full turn as the game writes it; the turning helper folds differences with the shorter
// 3.14 and 6.28.
constexpr float FULL_TURN = 6.2831855f;

// The wrapping loops step by a whole turn, which stops making progress on an infinite angle or
// one so large that a turn is lost in its rounding; such angles are folded first. Angles within
// a thousand turns are left to the loops, so ordinary results are unchanged.
void FoldRunawayAngle(float* angle) {
    if (std::isinf(*angle)) {
        *angle = 0.0f;
    } else if (std::fabs(*angle) > 1024.0f * FULL_TURN) {
        *angle = std::fmod(*angle, FULL_TURN);
    }
}

void WrapUp(float* angle) {
    while (*angle < 0.0f) *angle += FULL_TURN;
}

void WrapDown(float* angle) {
    while (*angle > FULL_TURN) *angle -= FULL_TURN;
}

int SignOf(float v) {
    if (v > 0.0f) return 1;
    if (v < 0.0f) return -1;
    return 0;
}

}  // namespace

float Distance3D(VECTOR a, VECTOR b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Distance2D(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

float AngleBetweenPoints(float x1, float y1, float x2, float y2) { return std::atan2(y1 - y2, x1 - x2); }

bool TurnAngleToward(float* angle, float* target, float step) {
    if (step == 0.0f) return true;
    FoldRunawayAngle(angle);
    FoldRunawayAngle(target);
    WrapUp(angle);
    WrapUp(target);
    WrapDown(angle);
    WrapDown(target);

    float d = *angle - *target;
    if (d > 3.14f) d -= 6.28f;
    if (d < -3.14f) d += 6.28f;

    bool reached = false;
    if (step >= std::fabs(d)) {
        step = std::fabs(d);
        reached = true;
    }
    if (d > 0.0f) {
        *angle -= step;
    } else if (d < 0.0f) {
        *angle += step;
    } else {
        return true;
    }
    // Not wrapped again: the next call does that.
    return reached;
}

VECTOR TriangleNormal(VECTOR a, VECTOR b, VECTOR c) { return (b - a).Cross(c - a); }

float PointPlaneDistance(VECTOR p, VECTOR* triangle) {
    return (p - triangle[0]).Dot(TriangleNormal(triangle[0], triangle[1], triangle[2]));
}

float PointSegmentDistance(VECTOR p, VECTOR a, VECTOR b, VECTOR* closest) {
    VECTOR ab = b - a;
    VECTOR ap = p - a;
    // A segment of zero length gives 0/0 here; the not-a-number fails the range test, so such a
    // weapon touches nothing.
    float t = ab.Dot(ap) / ab.Dot(ab);
    if (!(t >= 0.0f && t <= 1.0f)) return -1.0f;
    VECTOR proj = ab * t;
    if (closest) *closest = a + proj;
    return static_cast<float>(std::sqrt(static_cast<double>((proj - ap).LengthSq())));
}

bool IsPointNearSegment(VECTOR* segment, VECTOR p, float radius, VECTOR* closest) {
    float d = PointSegmentDistance(p, segment[0], segment[1], closest);
    return d != -1.0f && d < 400.0f;
}

float SqrtNewton(double x) {
    // Counting up to the root would never end for not-a-number or infinity, and would take
    // billions of steps for huge values; those start from a power of two above the root instead.
    if (std::isnan(x) || std::isinf(x)) return static_cast<float>(x > 0.0 ? x : std::nan(""));
    double a = 0.0;
    if (x > 4294967296.0) {
        a = std::ldexp(1.0, std::ilogb(x) / 2 + 1);
    } else {
        do {
            a += 1.0;
        } while (a * a < x);
    }
    for (int i = 0; i < 10; ++i) a = (x / a + a) / 2.0;
    return static_cast<float>(a);
}

void ToggleFlag(bool* flag) { *flag = !*flag; }

void WrapAngle(float* angle) {
    FoldRunawayAngle(angle);
    WrapUp(angle);
    WrapDown(angle);
}

void TriangleNormalReversed(VECTOR* p0, VECTOR* p1, VECTOR* p2, VECTOR* out) {
    *out = (*p2 - *p0).Cross(*p1 - *p0);
}

bool RectsOverlap(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2) {
    if (x1 + w1 < x2) return false;
    if (x2 + w2 < x1) return false;
    if (y1 + h1 < y2) return false;
    if (y2 + h2 < y1) return false;
    return true;
}

float VECTOR2::ProductDifference(const VECTOR2& v) const { return x * v.x - y * v.y; }

int PointSide2D(VECTOR2* a, VECTOR2* b, VECTOR2* c) {
    VECTOR2 ab = *b - *a;
    VECTOR2 ac = *c - *a;
    return SignOf(ab.ProductDifference(ac));
}

float AngleBetweenVectors(VECTOR a, VECTOR b) { return std::acos(a.Dot(b)); }

int PlaneSide(VECTOR a, VECTOR b) { return SignOf(a.Dot(b - a)); }

float PlaneDistance(VECTOR p, VECTOR q, VECTOR n) { return (p - q).Dot(n); }

VECTOR EdgeNormalInPlane(VECTOR* a, VECTOR* b, VECTOR* c) {
    VECTOR e1 = *b - *a;
    VECTOR e2 = *c - *a;
    return e1.Cross(e1.Cross(e2));
}

float LineDistance(VECTOR* a, VECTOR* b, VECTOR* c) {
    VECTOR n = EdgeNormalInPlane(a, b, c);
    n.Normalize();
    return n.Dot(*a - *c);
}

bool PointInTriangleByNormal(VECTOR* p, VECTOR* triangle, VECTOR n) {
    for (int i = 0; i < 3; ++i) {
        const VECTOR& from = triangle[i];
        const VECTOR& to = triangle[(i + 1) % 3];
        if (!((to - from).Cross(*p - from).Dot(n) > 0.0f)) return false;
    }
    return true;
}
