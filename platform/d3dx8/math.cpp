/*
 * Vector, matrix, quaternion, plane and colour arithmetic in single-precision floats, using the
 * row-vector convention: a point is a row (x, y, z, w) multiplied on the left of a matrix, so
 * translations sit in the fourth row and Product(a, b) applies a first, then b. The out-pointer
 * functions build each result in full before storing it through pOut and then return pOut, so pOut
 * may also be one of the inputs. The matrix operators route through Product or the element-wise
 * compound operators, and the quaternion operators through D3DXQuaternionMultiply, which swaps its
 * operands before HamiltonProduct. The normalizers return zeros for a zero-length input instead of
 * dividing.
 */
#include "platform/d3dx8/math.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The library computes in single precision throughout; so do we.
float Dot3(float ax, float ay, float az, float bx, float by, float bz) { return ax * bx + ay * by + az * bz; }

// Entry (i, j) is row i of a dotted with column j of b, written into a fresh r, so a, b and the
// destination may all be the same matrix.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

// Writes every entry, so the builders below can start from it and overwrite only the entries they
// need.
void SetIdentity(D3DXMATRIX* out) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) out->m[i][j] = (i == j) ? 1.0f : 0.0f;
    }
}

// Row vector (x, y, z, w) times the matrix.
D3DXVECTOR4 RowTimes(float x, float y, float z, float w, const D3DXMATRIX& m) {
    // Each component is the row dotted with one column; w = 1 picks up the translation in the
    // fourth row, w = 0 leaves it out.
    return {x * m._11 + y * m._21 + z * m._31 + w * m._41, x * m._12 + y * m._22 + z * m._32 + w * m._42,
            x * m._13 + y * m._23 + z * m._33 + w * m._43, x * m._14 + y * m._24 + z * m._34 + w * m._44};
}

// The Hermite basis at s: weights of V1, T1, V2, T2.
std::array<float, 4> HermiteWeights(float s) {
    // At s = 0 the weights are (1, 0, 0, 0) and at s = 1 they are (0, 0, 1, 0), so the curve
    // starts at V1 and ends at V2; at s = 0.5 they are (0.5, 0.125, 0.5, -0.125).
    float s2 = s * s;
    float s3 = s2 * s;
    return {2.0f * s3 - 3.0f * s2 + 1.0f, s3 - 2.0f * s2 + s, -2.0f * s3 + 3.0f * s2, s3 - s2};
}

// The 2x2 minors of the top two rows and of the bottom two, from which both the determinant and
// the adjugate are built.
struct Minors {
    // Rows 0 and 1, indexed by column pair: s0 (0,1), s1 (0,2), s2 (0,3), s3 (1,2), s4 (1,3), s5
    // (2,3).
    float s0, s1, s2, s3, s4, s5;
    // Rows 2 and 3, in reverse: c5 (2,3), c4 (1,3), c3 (1,2), c2 (0,3), c1 (0,2), c0 (0,1); sK and
    // c(5-K) cover complementary columns.
    float c0, c1, c2, c3, c4, c5;
    // Laplace expansion along the top two rows: each top minor times its complementary bottom
    // minor, signed + - + + - +. For the identity only s0 and c5 are nonzero, giving 1.
    float Determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

Minors MinorsOf(const D3DXMATRIX& a) {
    const auto& m = a.m;
    Minors r;
    r.s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    r.s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    r.s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    r.s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    r.s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    r.s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    r.c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    r.c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    r.c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    r.c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    r.c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    r.c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    return r;
}

// Quaternion product a times b with w as the scalar part, returned as (x, y, z, w); it does not
// commute, so operand order matters.
D3DXQUATERNION HamiltonProduct(const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

// ---- Types ----

D3DXMATRIX::D3DXMATRIX(const FLOAT* p) {
    // Reads 16 floats row by row: p[0..3] form the first row and p[12..14] the translation.
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = p[i];
}

D3DXMATRIX::D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
                       FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44) {
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
}

// Computes this times mat, so for row vectors mat's transform acts after the current one;
// Product's temporary lets mat be *this.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) {
    *this = Product(*this, mat);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m[i][j] += mat.m[i][j];
    }
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m[i][j] -= mat.m[i][j];
    }
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(FLOAT f) {
    for (auto& row : m) {
        for (float& e : row) e *= f;
    }
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator/=(FLOAT f) {
    for (auto& row : m) {
        for (float& e : row) e /= f;
    }
    return *this;
}

// Negation is multiplication by -1, so each entry flips sign, zeros included.
D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const { return Product(*this, mat); }

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const {
    D3DXMATRIX r = *this;
    return r += mat;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const {
    D3DXMATRIX r = *this;
    return r -= mat;
}

D3DXMATRIX D3DXMATRIX::operator*(FLOAT f) const {
    D3DXMATRIX r = *this;
    return r *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(FLOAT f) const {
    D3DXMATRIX r = *this;
    return r /= f;
}

// Exact float comparison per entry: -0.0 equals 0.0, and a NaN entry makes the matrices unequal,
// even to themselves.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (m[i][j] != mat.m[i][j]) return false;
        }
    }
    return true;
}

// Through D3DXQuaternionMultiply, so q *= r yields the rotation of q followed by r.
D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const {
    D3DXQUATERNION r;
    D3DXQuaternionMultiply(&r, this, &q);
    return r;
}

// Unpacks 0xAARRGGBB into 0..1 floats: 0x80FF0000 gives a = 128/255 (about 0.502), r = 1 and g = b
// = 0.
D3DXCOLOR::D3DXCOLOR(DWORD argb)
    : r(static_cast<float>((argb >> 16) & 0xff) / 255.0f),
      g(static_cast<float>((argb >> 8) & 0xff) / 255.0f),
      b(static_cast<float>(argb & 0xff) / 255.0f),
      a(static_cast<float>((argb >> 24) & 0xff) / 255.0f) {}

// Each channel is clamped to [0, 1], then scaled and rounded: a = 0.502 gives 128.01 + 0.5, which
// truncates to 128, so the unpacking above round-trips.
D3DXCOLOR::operator DWORD() const {
    auto channel = [](float v) -> DWORD {
        if (!(v > 0.0f)) return 0;  // also not-a-number
        if (v >= 1.0f) return 0xff;
        return static_cast<DWORD>(v * 255.0f + 0.5f);
    };
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// ---- 2D vectors ----

FLOAT D3DXVec2Length(const D3DXVECTOR2* pV) { return std::sqrt(pV->x * pV->x + pV->y * pV->y); }
FLOAT D3DXVec2LengthSq(const D3DXVECTOR2* pV) { return pV->x * pV->x + pV->y * pV->y; }
FLOAT D3DXVec2Dot(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) { return pV1->x * pV2->x + pV1->y * pV2->y; }
// The signed area of the parallelogram the two vectors span: (1, 0) with (0, 1) gives 1, the
// reverse order gives -1.
FLOAT D3DXVec2CCW(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) { return pV1->x * pV2->y - pV1->y * pV2->x; }

D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    *pOut = *pV1 + *pV2;
    return pOut;
}

D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    *pOut = *pV1 - *pV2;
    return pOut;
}

// Component-wise, so the result may be neither input: (1, 5) and (3, 2) give (1, 2).
D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    *pOut = {std::min(pV1->x, pV2->x), std::min(pV1->y, pV2->y)};
    return pOut;
}

D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
    *pOut = {std::max(pV1->x, pV2->x), std::max(pV1->y, pV2->y)};
    return pOut;
}

D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, FLOAT s) {
    *pOut = *pV * s;
    return pOut;
}

// s is not clamped: s = 2 extrapolates as far beyond pV2 as pV1 lies before it.
D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2, FLOAT s) {
    *pOut = {pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y)};
    return pOut;
}

// A zero-length vector yields (0, 0) instead of a division by zero.
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV) {
    float length = D3DXVec2Length(pV);
    *pOut = length > 0.0f ? *pV / length : D3DXVECTOR2(0.0f, 0.0f);
    return pOut;
}

D3DXVECTOR2* D3DXVec2Hermite(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pT1,
                             const D3DXVECTOR2* pV2, const D3DXVECTOR2* pT2, FLOAT s) {
    auto h = HermiteWeights(s);
    *pOut = {h[0] * pV1->x + h[1] * pT1->x + h[2] * pV2->x + h[3] * pT2->x,
             h[0] * pV1->y + h[1] * pT1->y + h[2] * pV2->y + h[3] * pT2->y};
    return pOut;
}

// Treats pV as a point (z = 0, w = 1) and keeps the whole 4D result, w included, without dividing.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
    *pOut = RowTimes(pV->x, pV->y, 0.0f, 1.0f, *pM);
    return pOut;
}

// Divides by w, so a projection's perspective takes effect; for matrices whose fourth column is
// (0, 0, 0, 1), w stays 1.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
    D3DXVECTOR4 r = RowTimes(pV->x, pV->y, 0.0f, 1.0f, *pM);
    *pOut = {r.x / r.w, r.y / r.w};
    return pOut;
}

// w = 0 drops the translation row, so only the upper-left 2 x 2 block acts.
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
    D3DXVECTOR4 r = RowTimes(pV->x, pV->y, 0.0f, 0.0f, *pM);
    *pOut = {r.x, r.y};
    return pOut;
}

// ---- 3D vectors ----

FLOAT D3DXVec3Length(const D3DXVECTOR3* pV) { return std::sqrt(D3DXVec3LengthSq(pV)); }
FLOAT D3DXVec3LengthSq(const D3DXVECTOR3* pV) { return Dot3(pV->x, pV->y, pV->z, pV->x, pV->y, pV->z); }
FLOAT D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    return Dot3(pV1->x, pV1->y, pV1->z, pV2->x, pV2->y, pV2->z);
}

// (1, 0, 0) x (0, 1, 0) gives (0, 0, 1); the braced value is built in full before it is stored, so
// pOut may alias an input.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = {pV1->y * pV2->z - pV1->z * pV2->y, pV1->z * pV2->x - pV1->x * pV2->z, pV1->x * pV2->y - pV1->y * pV2->x};
    return pOut;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = *pV1 + *pV2;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = *pV1 - *pV2;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = {std::min(pV1->x, pV2->x), std::min(pV1->y, pV2->y), std::min(pV1->z, pV2->z)};
    return pOut;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = {std::max(pV1->x, pV2->x), std::max(pV1->y, pV2->y), std::max(pV1->z, pV2->z)};
    return pOut;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, FLOAT s) {
    *pOut = *pV * s;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, FLOAT s) {
    *pOut = {pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y), pV1->z + s * (pV2->z - pV1->z)};
    return pOut;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
    float length = D3DXVec3Length(pV);
    *pOut = length > 0.0f ? *pV / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return pOut;
}

D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pT1,
                             const D3DXVECTOR3* pV2, const D3DXVECTOR3* pT2, FLOAT s) {
    auto h = HermiteWeights(s);
    *pOut = {h[0] * pV1->x + h[1] * pT1->x + h[2] * pV2->x + h[3] * pT2->x,
             h[0] * pV1->y + h[1] * pT1->y + h[2] * pV2->y + h[3] * pT2->y,
             h[0] * pV1->z + h[1] * pT1->z + h[2] * pV2->z + h[3] * pT2->z};
    return pOut;
}

// Passes through pV1 at s = 0 and pV2 at s = 1; at those ends the tangents are (pV2 - pV0)/2 and
// (pV3 - pV1)/2, so pV0 and pV3 only shape the curve.
D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV0, const D3DXVECTOR3* pV1,
                                const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3, FLOAT s) {
    float s2 = s * s;
    float s3 = s2 * s;
    auto one = [&](float p0, float p1, float p2, float p3) {
        return 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                       (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * s3);
    };
    *pOut = {one(pV0->x, pV1->x, pV2->x, pV3->x), one(pV0->y, pV1->y, pV2->y, pV3->y),
             one(pV0->z, pV1->z, pV2->z, pV3->z)};
    return pOut;
}

// pV1 + f(pV2 - pV1) + g(pV3 - pV1): f = g = 0 gives pV1, f = 1 gives pV2, g = 1 gives pV3, and f,
// g >= 0 with f + g <= 1 stays inside the triangle.
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                                 const D3DXVECTOR3* pV3, FLOAT f, FLOAT g) {
    *pOut = {pV1->x + f * (pV2->x - pV1->x) + g * (pV3->x - pV1->x),
             pV1->y + f * (pV2->y - pV1->y) + g * (pV3->y - pV1->y),
             pV1->z + f * (pV2->z - pV1->z) + g * (pV3->z - pV1->z)};
    return pOut;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    *pOut = RowTimes(pV->x, pV->y, pV->z, 1.0f, *pM);
    return pOut;
}

// Point transform followed by division by w, as in the 2D form.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    D3DXVECTOR4 r = RowTimes(pV->x, pV->y, pV->z, 1.0f, *pM);
    *pOut = {r.x / r.w, r.y / r.w, r.z / r.w};
    return pOut;
}

// w = 0: the translation is left out and only the upper 3 x 3 block applies.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    D3DXVECTOR4 r = RowTimes(pV->x, pV->y, pV->z, 0.0f, *pM);
    *pOut = {r.x, r.y, r.z};
    return pOut;
}

// ---- 4D vectors ----

FLOAT D3DXVec4Length(const D3DXVECTOR4* pV) { return std::sqrt(D3DXVec4LengthSq(pV)); }
FLOAT D3DXVec4LengthSq(const D3DXVECTOR4* pV) { return D3DXVec4Dot(pV, pV); }
FLOAT D3DXVec4Dot(const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z + pV1->w * pV2->w;
}

D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    *pOut = *pV1 + *pV2;
    return pOut;
}

D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    *pOut = *pV1 - *pV2;
    return pOut;
}

D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    *pOut = {std::min(pV1->x, pV2->x), std::min(pV1->y, pV2->y), std::min(pV1->z, pV2->z), std::min(pV1->w, pV2->w)};
    return pOut;
}

D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
    *pOut = {std::max(pV1->x, pV2->x), std::max(pV1->y, pV2->y), std::max(pV1->z, pV2->z), std::max(pV1->w, pV2->w)};
    return pOut;
}

D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, FLOAT s) {
    *pOut = *pV * s;
    return pOut;
}

D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2, FLOAT s) {
    *pOut = {pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y), pV1->z + s * (pV2->z - pV1->z),
             pV1->w + s * (pV2->w - pV1->w)};
    return pOut;
}

// Each component is a signed 3 x 3 determinant of the three inputs, with one column left out,
// built from the 2 x 2 minors a..f of pV2 and pV3. The result dotted with any input expands a 4 x
// 4 determinant with a repeated row, so it is orthogonal to all three.
D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2,
                           const D3DXVECTOR4* pV3) {
    float a = pV2->x * pV3->y - pV2->y * pV3->x;
    float b = pV2->x * pV3->z - pV2->z * pV3->x;
    float c = pV2->x * pV3->w - pV2->w * pV3->x;
    float d = pV2->y * pV3->z - pV2->z * pV3->y;
    float e = pV2->y * pV3->w - pV2->w * pV3->y;
    float f = pV2->z * pV3->w - pV2->w * pV3->z;
    *pOut = {pV1->y * f - pV1->z * e + pV1->w * d, -(pV1->x * f - pV1->z * c + pV1->w * b),
             pV1->x * e - pV1->y * c + pV1->w * a, -(pV1->x * d - pV1->y * b + pV1->z * a)};
    return pOut;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV) {
    float length = D3DXVec4Length(pV);
    *pOut = length > 0.0f ? *pV / length : D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    return pOut;
}

D3DXVECTOR4* D3DXVec4Hermite(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pT1,
                             const D3DXVECTOR4* pV2, const D3DXVECTOR4* pT2, FLOAT s) {
    // Same Hermite weights as the 2D and 3D forms, applied through the vector operators.
    auto h = HermiteWeights(s);
    *pOut = *pV1 * h[0] + *pT1 * h[1] + *pV2 * h[2] + *pT2 * h[3];
    return pOut;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
    *pOut = RowTimes(pV->x, pV->y, pV->z, pV->w, *pM);
    return pOut;
}

// ---- Matrices ----

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut) {
    SetIdentity(pOut);
    return pOut;
}

// Exact comparison, so a matrix off by rounding error is not reported as identity.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* pM) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (pM->m[i][j] != ((i == j) ? 1.0f : 0.0f)) return FALSE;
        }
    }
    return TRUE;
}

FLOAT D3DXMatrixDeterminant(const D3DXMATRIX* pM) { return MinorsOf(*pM).Determinant(); }

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
    *pOut = Product(*pM1, *pM2);  // through a temporary, so pOut may be either input
    return pOut;
}

// Built in r first, because transposing in place (pOut == pM) would otherwise read entries that
// were already swapped.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r.m[i][j] = pM->m[j][i];
    }
    *pOut = r;
    return pOut;
}

// Adjugate times 1/det: b[i][j] is the cofactor of a[j][i], taken from the same minors as the
// determinant. *pDeterminant is written even when the matrix is singular.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
    const auto& a = pM->m;
    Minors n = MinorsOf(*pM);
    float det = n.Determinant();
    if (pDeterminant) *pDeterminant = det;
    // Only an exact zero counts as singular, and pOut is then left untouched.
    if (det == 0.0f) return nullptr;
    float k = 1.0f / det;
    D3DXMATRIX b;
    b.m[0][0] = (a[1][1] * n.c5 - a[1][2] * n.c4 + a[1][3] * n.c3) * k;
    b.m[0][1] = (-a[0][1] * n.c5 + a[0][2] * n.c4 - a[0][3] * n.c3) * k;
    b.m[0][2] = (a[3][1] * n.s5 - a[3][2] * n.s4 + a[3][3] * n.s3) * k;
    b.m[0][3] = (-a[2][1] * n.s5 + a[2][2] * n.s4 - a[2][3] * n.s3) * k;
    b.m[1][0] = (-a[1][0] * n.c5 + a[1][2] * n.c2 - a[1][3] * n.c1) * k;
    b.m[1][1] = (a[0][0] * n.c5 - a[0][2] * n.c2 + a[0][3] * n.c1) * k;
    b.m[1][2] = (-a[3][0] * n.s5 + a[3][2] * n.s2 - a[3][3] * n.s1) * k;
    b.m[1][3] = (a[2][0] * n.s5 - a[2][2] * n.s2 + a[2][3] * n.s1) * k;
    b.m[2][0] = (a[1][0] * n.c4 - a[1][1] * n.c2 + a[1][3] * n.c0) * k;
    b.m[2][1] = (-a[0][0] * n.c4 + a[0][1] * n.c2 - a[0][3] * n.c0) * k;
    b.m[2][2] = (a[3][0] * n.s4 - a[3][1] * n.s2 + a[3][3] * n.s0) * k;
    b.m[2][3] = (-a[2][0] * n.s4 + a[2][1] * n.s2 - a[2][3] * n.s0) * k;
    b.m[3][0] = (-a[1][0] * n.c3 + a[1][1] * n.c1 - a[1][2] * n.c0) * k;
    b.m[3][1] = (a[0][0] * n.c3 - a[0][1] * n.c1 + a[0][2] * n.c0) * k;
    b.m[3][2] = (-a[3][0] * n.s3 + a[3][1] * n.s1 - a[3][2] * n.s0) * k;
    b.m[3][3] = (a[2][0] * n.s3 - a[2][1] * n.s1 + a[2][2] * n.s0) * k;
    *pOut = b;
    return pOut;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
    SetIdentity(pOut);
    pOut->_11 = sx;
    pOut->_22 = sy;
    pOut->_33 = sz;
    return pOut;
}

// The offsets go in the fourth row, where a row vector with w = 1 picks them up.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
    SetIdentity(pOut);
    pOut->_41 = x;
    pOut->_42 = y;
    pOut->_43 = z;
    return pOut;
}

// For row vectors, (0, 1, 0) maps to (0, c, s): a positive angle turns y toward z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    SetIdentity(pOut);
    pOut->_22 = c;
    pOut->_23 = s;
    pOut->_32 = -s;
    pOut->_33 = c;
    return pOut;
}

// (0, 0, 1) maps to (s, 0, c) and (1, 0, 0) to (c, 0, -s): a positive angle turns z toward x.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    SetIdentity(pOut);
    pOut->_11 = c;
    pOut->_13 = -s;
    pOut->_31 = s;
    pOut->_33 = c;
    return pOut;
}

// (1, 0, 0) maps to (c, s, 0): a positive angle turns x toward y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    SetIdentity(pOut);
    pOut->_11 = c;
    pOut->_12 = s;
    pOut->_21 = -s;
    pOut->_22 = c;
    return pOut;
}

// The axis is normalized first, so its length does not matter; a zero axis leaves n at zero,
// giving cos(angle) on the diagonal and zeros elsewhere in the block.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, pV);
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1.0f - c;
    SetIdentity(pOut);
    pOut->_11 = t * n.x * n.x + c;
    pOut->_12 = t * n.x * n.y + s * n.z;
    pOut->_13 = t * n.x * n.z - s * n.y;
    pOut->_21 = t * n.x * n.y - s * n.z;
    pOut->_22 = t * n.y * n.y + c;
    pOut->_23 = t * n.y * n.z + s * n.x;
    pOut->_31 = t * n.x * n.z + s * n.y;
    pOut->_32 = t * n.y * n.z - s * n.x;
    pOut->_33 = t * n.z * n.z + c;
    return pOut;
}

// The formula assumes a unit quaternion and does not normalize it; (0, 0, 0, 1) gives the
// identity.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ) {
    float x = pQ->x, y = pQ->y, z = pQ->z, w = pQ->w;
    SetIdentity(pOut);
    pOut->_11 = 1.0f - 2.0f * (y * y + z * z);
    pOut->_12 = 2.0f * (x * y + z * w);
    pOut->_13 = 2.0f * (x * z - y * w);
    pOut->_21 = 2.0f * (x * y - z * w);
    pOut->_22 = 1.0f - 2.0f * (x * x + z * z);
    pOut->_23 = 2.0f * (y * z + x * w);
    pOut->_31 = 2.0f * (x * z + y * w);
    pOut->_32 = 2.0f * (y * z - x * w);
    pOut->_33 = 1.0f - 2.0f * (x * x + y * y);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *pOut = Product(Product(z, x), y);
    return pOut;
}

namespace {

// zaxis points forward, xaxis = up x forward, and yaxis = zaxis x xaxis is already unit length.
// The axes fill the columns, and the fourth row's -dot(axis, eye) moves the eye to the origin. An
// up vector parallel to forward gives a zero side vector and a zero xaxis.
D3DXMATRIX* LookAt(D3DXMATRIX* pOut, const D3DXVECTOR3& eye, const D3DXVECTOR3& forward, const D3DXVECTOR3& up) {
    D3DXVECTOR3 zaxis, xaxis, yaxis, side;
    D3DXVec3Normalize(&zaxis, &forward);
    D3DXVec3Cross(&side, &up, &zaxis);
    D3DXVec3Normalize(&xaxis, &side);
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *pOut = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0.0f, xaxis.y, yaxis.y, zaxis.y, 0.0f, xaxis.z, yaxis.z, zaxis.z,
                       0.0f, -D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye), 1.0f);
    return pOut;
}

}  // namespace

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp) {
    // Forward is at - eye, so the view looks down +z.
    return LookAt(pOut, *pEye, *pAt - *pEye, *pUp);
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp) {
    // Forward is eye - at, so the scene in front of the eye ends up at negative z.
    return LookAt(pOut, *pEye, *pEye - *pAt, *pUp);
}

// yScale is cot(fovy/2): fovy = pi/2 gives 1, and aspect 2 then gives xScale 0.5. With w' = z
// after the divide, depth zn maps to 0 and zf to 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
    float yScale = 1.0f / std::tan(fovy / 2.0f);
    float xScale = yScale / aspect;
    *pOut = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return pOut;
}

// w' = -z, so visible points have negative z; z = -zn maps to depth 0 and z = -zf to 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
    float yScale = 1.0f / std::tan(fovy / 2.0f);
    float xScale = yScale / aspect;
    *pOut = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    return pOut;
}

// w and h are the view volume's size at the near plane: x = w/2 at z = zn maps to 1 after the
// divide. Depth maps as in the field-of-view form.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    *pOut = D3DXMATRIX(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
    return pOut;
}

// z' = (z - zn)/(zf - zn) with w kept at 1: for zn = 1, zf = 11, z = 6 maps to 0.5.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    *pOut = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return pOut;
}

// z' = (z + zn)/(zn - zf): z = -zn maps to 0 and z = -zf to 1.
D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    *pOut = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zn - zf), 0, 0, 0, zn / (zn - zf), 1);
    return pOut;
}

// x = l maps to -1 and x = r to 1, y = b to -1 and y = t to 1; depth as in OrthoLH.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn, FLOAT zf) {
    *pOut = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                       (t + b) / (b - t), zn / (zn - zf), 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* pOut, const D3DXVECTOR4* pLight, const D3DXPLANE* pPlane) {
    // Projective: dot(P, L)·I − Pᵀ·L keeps w positive when the light is on the plane's front side.
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, pPlane);
    const float plane[4] = {p.a, p.b, p.c, p.d};
    const float light[4] = {pLight->x, pLight->y, pLight->z, pLight->w};
    // After normalization, d is the light's distance term; every output row is then built from it.
    float d = plane[0] * light[0] + plane[1] * light[1] + plane[2] * light[2] + plane[3] * light[3];
    for (int i = 0; i < 4; ++i) {
        // A row point P maps to d*P - (P . plane)*L, whose dot with the plane is zero, so after
        // the divide by w each point lies on the plane, on its line to the light.
        for (int j = 0; j < 4; ++j) pOut->m[i][j] = (i == j ? d : 0.0f) - plane[i] * light[j];
    }
    return pOut;
}

// Upper block I - 2nn^T and fourth row -2dn with a normalized plane: a point on the plane maps to
// itself, and (0, 1, 0, 0) flips y.
D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, pPlane);
    const float n[3] = {p.a, p.b, p.c};
    SetIdentity(pOut);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) pOut->m[i][j] -= 2.0f * n[i] * n[j];
        // Set for each i inside the loop: the three translation entries of the fourth row.
        pOut->m[3][i] = -2.0f * p.d * n[i];
    }
    return pOut;
}

// ---- Quaternions ----

FLOAT D3DXQuaternionLength(const D3DXQUATERNION* pQ) { return std::sqrt(D3DXQuaternionLengthSq(pQ)); }
FLOAT D3DXQuaternionLengthSq(const D3DXQUATERNION* pQ) { return D3DXQuaternionDot(pQ, pQ); }
FLOAT D3DXQuaternionDot(const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2) {
    return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* pOut) {
    *pOut = {0.0f, 0.0f, 0.0f, 1.0f};
    return pOut;
}

BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* pQ) {
    // Exact comparison: a normalized quaternion off by rounding is not identity.
    return (pQ->x == 0.0f && pQ->y == 0.0f && pQ->z == 0.0f && pQ->w == 1.0f) ? TRUE : FALSE;
}

// For a unit quaternion this is also its inverse.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    *pOut = {-pQ->x, -pQ->y, -pQ->z, pQ->w};
    return pOut;
}

// The axis is the raw (x, y, z), of length sin(angle/2) for a unit quaternion, not a unit vector;
// clamping w keeps acos away from NaN when rounding pushes w past 1.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, FLOAT* pAngle) {
    if (pAxis) *pAxis = {pQ->x, pQ->y, pQ->z};
    if (pAngle) *pAngle = 2.0f * std::acos(std::clamp(pQ->w, -1.0f, 1.0f));
}

// Works out the largest of w, x, y and z first, so s is the largest divisor available; the
// identity has trace 3, giving s = 4 and w = 1.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM) {
    const D3DXMATRIX& m = *pM;
    float trace = m._11 + m._22 + m._33;
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        float s = 2.0f * std::sqrt(trace + 1.0f);  // 4w
        q = {(m._23 - m._32) / s, (m._31 - m._13) / s, (m._12 - m._21) / s, 0.25f * s};
    } else if (m._11 >= m._22 && m._11 >= m._33) {
        float s = 2.0f * std::sqrt(1.0f + m._11 - m._22 - m._33);  // 4x
        q = {0.25f * s, (m._12 + m._21) / s, (m._13 + m._31) / s, (m._23 - m._32) / s};
    } else if (m._22 >= m._33) {
        float s = 2.0f * std::sqrt(1.0f + m._22 - m._11 - m._33);  // 4y
        q = {(m._12 + m._21) / s, 0.25f * s, (m._23 + m._32) / s, (m._31 - m._13) / s};
    } else {
        float s = 2.0f * std::sqrt(1.0f + m._33 - m._11 - m._22);  // 4z
        q = {(m._13 + m._31) / s, (m._23 + m._32) / s, 0.25f * s, (m._12 - m._21) / s};
    }
    *pOut = q;
    return pOut;
}

// Half angles: angle pi about (0, 0, 2) gives (0, 0, 1, cos(pi/2)), w near zero after rounding.
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, pV);
    float s = std::sin(angle / 2.0f);
    *pOut = {n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f)};
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    // Roll, then pitch, then yaw, as D3DXMatrixRotationYawPitchRoll.
    D3DXQUATERNION qz(0.0f, 0.0f, std::sin(roll / 2.0f), std::cos(roll / 2.0f));
    D3DXQUATERNION qx(std::sin(pitch / 2.0f), 0.0f, 0.0f, std::cos(pitch / 2.0f));
    D3DXQUATERNION qy(0.0f, std::sin(yaw / 2.0f), 0.0f, std::cos(yaw / 2.0f));
    *pOut = HamiltonProduct(qy, HamiltonProduct(qx, qz));
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2) {
    *pOut = HamiltonProduct(*pQ2, *pQ1);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    float length = D3DXQuaternionLength(pQ);
    *pOut = length > 0.0f ? *pQ / length : D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    float lengthSq = D3DXQuaternionLengthSq(pQ);
    // A zero or NaN squared length gives an all-zero quaternion.
    if (!(lengthSq > 0.0f)) {
        *pOut = {0.0f, 0.0f, 0.0f, 0.0f};
        return pOut;
    }
    *pOut = D3DXQUATERNION(-pQ->x, -pQ->y, -pQ->z, pQ->w) / lengthSq;
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2,
                                    FLOAT t) {
    float cosom = D3DXQuaternionDot(pQ1, pQ2);
    float sign = 1.0f;
    if (cosom < 0.0f) {  // q and −q are the same rotation: take the nearer one
        cosom = -cosom;
        sign = -1.0f;
    }
    float scale0 = 1.0f - t;
    float scale1 = t;
    // Close together the sines vanish; a straight blend is then as good.
    if (1.0f - cosom > 1e-6f) {
        float omega = std::acos(std::min(cosom, 1.0f));
        float sinom = std::sin(omega);
        scale0 = std::sin((1.0f - t) * omega) / sinom;
        scale1 = std::sin(t * omega) / sinom;
    }
    // Only pQ2's weight takes the sign, so the blend heads for -pQ2 when the dot product was
    // negative.
    scale1 *= sign;
    *pOut = {scale0 * pQ1->x + scale1 * pQ2->x, scale0 * pQ1->y + scale1 * pQ2->y, scale0 * pQ1->z + scale1 * pQ2->z,
             scale0 * pQ1->w + scale1 * pQ2->w};
    return pOut;
}

// ---- Planes ----

FLOAT D3DXPlaneDot(const D3DXPLANE* pP, const D3DXVECTOR4* pV) {
    // Full 4D dot: a point passed with w = 1 matches PlaneDotCoord.
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d * pV->w;
}

FLOAT D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
    // Fixes w at 1: for a normalized plane this is the signed distance of the point from the
    // plane.
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}

FLOAT D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
    // Fixes w at 0, so d drops out: only the normal's direction counts.
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP) {
    // d is divided too, so the plane keeps the same points; a zero normal yields an all-zero
    // plane.
    float length = std::sqrt(pP->a * pP->a + pP->b * pP->b + pP->c * pP->c);
    if (length > 0.0f) {
        *pOut = {pP->a / length, pP->b / length, pP->c / length, pP->d / length};
    } else {
        *pOut = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    return pOut;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP, const D3DXVECTOR3* pV1,
                                    const D3DXVECTOR3* pV2) {
    // The line through the two points is unbounded, so t may fall outside [0, 1]; a parallel line
    // returns nullptr and leaves pOut unset. For the plane (0, 1, 0, 0), pV1 = (0, 2, 0) and pV2 =
    // (0, 1, 0): along = -1, t = 2, and the point is the origin.
    D3DXVECTOR3 direction = *pV2 - *pV1;
    float along = D3DXPlaneDotNormal(pP, &direction);
    if (along == 0.0f) return nullptr;
    float t = -D3DXPlaneDotCoord(pP, pV1) / along;
    *pOut = *pV1 + direction * t;
    return pOut;
}

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint, const D3DXVECTOR3* pNormal) {
    *pOut = {pNormal->x, pNormal->y, pNormal->z, -D3DXVec3Dot(pPoint, pNormal)};
    return pOut;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                               const D3DXVECTOR3* pV3) {
    // The normal is the normalized cross product of the two edges from pV1; collinear points give
    // a zero normal and an all-zero plane.
    D3DXVECTOR3 e1 = *pV2 - *pV1;
    D3DXVECTOR3 e2 = *pV3 - *pV1;
    D3DXVECTOR3 cross, normal;
    D3DXVec3Cross(&cross, &e1, &e2);
    D3DXVec3Normalize(&normal, &cross);
    return D3DXPlaneFromPointNormal(pOut, pV1, &normal);
}

D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM) {
    // The plane is multiplied as a row, as a point is; to carry a plane along with a point
    // transform, pass that transform's inverse transpose.
    D3DXVECTOR4 r = RowTimes(pP->a, pP->b, pP->c, pP->d, *pM);
    *pOut = {r.x, r.y, r.z, r.w};
    return pOut;
}

// ---- Colours ----

D3DXCOLOR* D3DXColorNegative(D3DXCOLOR* pOut, const D3DXCOLOR* pC) {
    *pOut = {1.0f - pC->r, 1.0f - pC->g, 1.0f - pC->b, pC->a};
    return pOut;
}

D3DXCOLOR* D3DXColorAdd(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
    *pOut = *pC1 + *pC2;
    return pOut;
}

D3DXCOLOR* D3DXColorSubtract(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
    *pOut = *pC1 - *pC2;
    return pOut;
}

D3DXCOLOR* D3DXColorScale(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s) {
    *pOut = *pC * s;
    return pOut;
}

D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
    *pOut = {pC1->r * pC2->r, pC1->g * pC2->g, pC1->b * pC2->b, pC1->a * pC2->a};
    return pOut;
}

D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2, FLOAT s) {
    *pOut = {pC1->r + s * (pC2->r - pC1->r), pC1->g + s * (pC2->g - pC1->g), pC1->b + s * (pC2->b - pC1->b),
             pC1->a + s * (pC2->a - pC1->a)};
    return pOut;
}

D3DXCOLOR* D3DXColorAdjustSaturation(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s) {
    // Rec. 709 luminance: s = 0 gives grey, 1 the input, above 1 more saturated; no clamping. Pure
    // red has grey 0.2125.
    float grey = pC->r * 0.2125f + pC->g * 0.7154f + pC->b * 0.0721f;
    *pOut = {grey + s * (pC->r - grey), grey + s * (pC->g - grey), grey + s * (pC->b - grey), pC->a};
    return pOut;
}

D3DXCOLOR* D3DXColorAdjustContrast(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT c) {
    *pOut = {0.5f + c * (pC->r - 0.5f), 0.5f + c * (pC->g - 0.5f), 0.5f + c * (pC->b - 0.5f), pC->a};
    return pOut;
}
