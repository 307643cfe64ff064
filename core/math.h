// The program's own value types for 3D math. Row vectors as on the device: A × B applies A first,
// and translation lives in the fourth row. Angles are radians.
#pragma once

#include "platform/d3dx8/math.h"

struct VECTOR;

// A D3DXMATRIX that starts as the identity; the composing operations post-multiply in place, so
// each new step comes after what the matrix already does.
class MATRIX : public D3DXMATRIX {
public:
    MATRIX();
    MATRIX(const D3DXMATRIX& mat) : D3DXMATRIX(mat) {}
    ~MATRIX() = default;

    void Identity();
    MATRIX& operator*=(MATRIX a);
    void Scale(float sx, float sy, float sz);
    void Translate(float x, float y, float z);
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);
    void Transpose();
    // (x, y, z, 1) × M for the first three columns; w of the result is 0; no division.
    VECTOR TransformPoint(VECTOR v) const;
    // (x, y, z, 1) × M for all four columns; the input w is ignored; no division.
    // Nothing in the game calls it.
    VECTOR TransformPoint4(VECTOR v) const;
};

// Sixteen bytes, passed by value; arithmetic, dot, cross, length and normalise use x, y, z only.
struct VECTOR {
    VECTOR() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    VECTOR(float fx, float fy, float fz) : x(fx), y(fy), z(fz), w(0.0f) {}

    VECTOR operator+(const VECTOR& v) const { return VECTOR(x + v.x, y + v.y, z + v.z); }
    VECTOR operator-(const VECTOR& v) const { return VECTOR(x - v.x, y - v.y, z - v.z); }
    VECTOR& operator-=(const VECTOR& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    VECTOR operator*(float f) const { return VECTOR(x * f, y * f, z * f); }
    VECTOR& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }

    float Dot(const VECTOR& v) const { return x * v.x + y * v.y + z * v.z; }
    VECTOR Cross(const VECTOR& v) const { return VECTOR(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    float LengthSq() const { return x * x + y * y + z * z; }
    float Length() const;
    // A zero vector is left as it is.
    void Normalize();

    float x, y, z, w;
};

// A D3DXVECTOR2 whose default constructor zeroes it.
struct VECTOR2 : public D3DXVECTOR2 {
    VECTOR2() : D3DXVECTOR2(0.0f, 0.0f) {}
    VECTOR2(const D3DXVECTOR2& v) : D3DXVECTOR2(v) {}
    using D3DXVECTOR2::D3DXVECTOR2;

    // x·x' − y·y'.
    // Nothing in the game calls it.
    float ProductDifference(const VECTOR2& v) const;
};

static_assert(sizeof(MATRIX) == 64);
static_assert(sizeof(VECTOR) == 16);
static_assert(sizeof(VECTOR2) == 8);

// A quarter turn about the X axis: (x, y, z) := (x, −z, y); w kept. Returns true.
// Nothing in the game calls it.
bool TurnVectorAboutX(VECTOR* v);
// (x, y, z) := (x, y, −z); w kept. Returns true.
// Nothing in the game calls it.
bool MirrorVectorZ(VECTOR* v);
