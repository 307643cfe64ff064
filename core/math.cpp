/*
 * Row-vector 4×4 matrix operations and small vector helpers. Scale, Translate and the three
 * rotations each build a fresh identity matrix, set a few cells and post-multiply through
 * operator*=, so steps apply in call order. For example, Scale(2,2,2) then Translate(1,0,0) sends
 * (1,0,0) to (3,0,0).
 */
#include "core/math.h"

#include <cmath>

MATRIX::MATRIX() { Identity(); }

void MATRIX::Identity() {
    _11 = 1.0f; _12 = 0.0f; _13 = 0.0f; _14 = 0.0f;
    _21 = 0.0f; _22 = 1.0f; _23 = 0.0f; _24 = 0.0f;
    _31 = 0.0f; _32 = 0.0f; _33 = 1.0f; _34 = 0.0f;
    _41 = 0.0f; _42 = 0.0f; _43 = 0.0f; _44 = 1.0f;
}

// Taking a by value means m *= m still reads the original right-hand side while rows of m are
// overwritten.
MATRIX& MATRIX::operator*=(MATRIX a) {
    // Each row is read whole before it is overwritten, so the product is exact in place.
    for (int i = 0; i < 4; ++i) {
        float r0 = m[i][0], r1 = m[i][1], r2 = m[i][2], r3 = m[i][3];
        m[i][0] = r0 * a._11 + r1 * a._21 + r2 * a._31 + r3 * a._41;
        m[i][1] = r0 * a._12 + r1 * a._22 + r2 * a._32 + r3 * a._42;
        m[i][2] = r0 * a._13 + r1 * a._23 + r2 * a._33 + r3 * a._43;
        m[i][3] = r0 * a._14 + r1 * a._24 + r2 * a._34 + r3 * a._44;
    }
    return *this;
}

void MATRIX::Scale(float sx, float sy, float sz) {
    MATRIX s;
    s._11 = sx;
    s._22 = sy;
    s._33 = sz;
    *this *= s;
}

void MATRIX::Translate(float x, float y, float z) {
    MATRIX t;
    t._41 = x;
    t._42 = y;
    t._43 = z;
    *this *= t;
}

// Turns y toward z: at a quarter turn (0,1,0) becomes (0,0,1).
void MATRIX::RotateX(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    MATRIX r;
    r._22 = c;
    r._23 = s;
    r._32 = -s;
    r._33 = c;
    *this *= r;
}

// Turns x toward −z: at a quarter turn (1,0,0) becomes (0,0,−1).
void MATRIX::RotateY(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    MATRIX r;
    r._11 = c;
    r._13 = -s;
    r._31 = s;
    r._33 = c;
    *this *= r;
}

// Turns x toward y: at a quarter turn (1,0,0) becomes (0,1,0).
void MATRIX::RotateZ(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    MATRIX r;
    r._11 = c;
    r._12 = s;
    r._21 = -s;
    r._22 = c;
    *this *= r;
}

// Swaps only the six cells above the diagonal with their mirrors, so the diagonal stays as it is.
void MATRIX::Transpose() {
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            float t = m[i][j];
            m[i][j] = m[j][i];
            m[j][i] = t;
        }
    }
}

VECTOR MATRIX::TransformPoint(VECTOR v) const {
    return VECTOR(v.x * _11 + v.y * _21 + v.z * _31 + _41, v.x * _12 + v.y * _22 + v.z * _32 + _42,
                  v.x * _13 + v.y * _23 + v.z * _33 + _43);
}

VECTOR MATRIX::TransformPoint4(VECTOR v) const {
    VECTOR r = TransformPoint(v);
    r.w = v.x * _14 + v.y * _24 + v.z * _34 + _44;
    return r;
}

float VECTOR::Length() const { return std::sqrt(LengthSq()); }

// For example, (3,4,0) has length 5 and becomes (0.6,0.8,0), with w untouched. The negated test
// also stops on a not-a-number length.
void VECTOR::Normalize() {
    float length = Length();
    // Dividing a zero vector would make every component not-a-number.
    if (!(length > 0.0f)) return;
    x /= length;
    y /= length;
    z /= length;
}

bool TurnVectorAboutX(VECTOR* v) {
    float y = v->y;
    v->y = -v->z;
    v->z = y;
    return true;
}

bool MirrorVectorZ(VECTOR* v) {
    v->z = -v->z;
    return true;
}
