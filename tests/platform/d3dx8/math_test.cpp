/*
 * Checks a D3DX8-style math library with GoogleTest: matrices, 2-, 3- and 4-component vectors,
 * quaternions, planes and colours. The tests pin a row-major layout used with row vectors, so in a
 * product the left matrix is applied first. They also pin left-handed rotations, a projection
 * depth range of 0 at near and 1 at far, and out-parameters that may alias inputs. For degenerate
 * input they check the results: singular matrices fail without touching the output, and zero
 * vectors normalise to zero. Small helpers compare within a tolerance and turn the pointer-based
 * transform into a call that returns a value; no test depends on another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx8/math.h"

namespace {

// Pi over two rounded to float; after a rotation by it, unit axes land on other axes to within
// kEps.
constexpr float kHalfPi = 1.5707963f;
constexpr float kEps = 1e-5f;

// Reports indices 1-based so a failure reads like the _rc member names; for example, m.m[0][1] is
// reported as (1, 2), the _12 element.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float eps = kEps) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], eps) << "element (" << i + 1 << ", " << j + 1 << ")";
        }
    }
}

// Each component is checked on its own, so a failure names the axis that is off.
void ExpectVec3Near(const D3DXVECTOR3& actual, float x, float y, float z, float eps = kEps) {
    EXPECT_NEAR(actual.x, x, eps);
    EXPECT_NEAR(actual.y, y, eps);
    EXPECT_NEAR(actual.z, z, eps);
}

// Treats v as the row vector (x, y, z, 1), multiplies by m and divides by the resulting w, as the
// w = 2 case in TransformsDivideByWOrDropTheTranslation shows.
D3DXVECTOR3 TransformCoord(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

// Elements run 1 to 16 in reading order, so _rc holds 4(r − 1) + c; for example, _34 is 12, which
// makes any misplaced element recognisable.
D3DXMATRIX Numbered() {
    return D3DXMATRIX(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

TEST(D3DXMatrix, ElementsAreRowMajorAndReachableThreeWays) {
    D3DXMATRIX m = Numbered();
    EXPECT_EQ(m._12, 2.0f);
    EXPECT_EQ(m._41, 13.0f);
    // m[][] and operator() are zero-based: m[2][3] is _34 = 12 and m(3, 2) is _43 = 15.
    EXPECT_EQ(m.m[2][3], 12.0f);
    EXPECT_EQ(m(3, 2), 15.0f);
    m(0, 0) = 100.0f;
    EXPECT_EQ(m._11, 100.0f);
    // The FLOAT* conversion exposes the 16 elements contiguously in row order, so p[4] is _21 = 5.
    const FLOAT* p = m;
    EXPECT_EQ(p[4], 5.0f);
    EXPECT_EQ(D3DXMATRIX(p), m);
    // Confirms that the write through m(0, 0) really changed m, so operator== compares that
    // element.
    EXPECT_NE(Numbered(), m);
}

TEST(D3DXMatrix, ProductAppliesTheLeftMatrixFirst) {
    D3DXMATRIX scale, move;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    D3DXMatrixTranslation(&move, 10, 0, 0);
    // Scale then move: (1,0,0) becomes (2,0,0), then (12,0,0). In the other order, (11,0,0) is
    // scaled to (22,0,0).
    ExpectVec3Near(TransformCoord({1, 0, 0}, scale * move), 12, 0, 0);
    ExpectVec3Near(TransformCoord({1, 0, 0}, move * scale), 22, 0, 0);

    D3DXMATRIX numbered = Numbered();
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &numbered, &numbered);
    // Row 1 of the square: (1, 2, 3, 4) times each column.
    EXPECT_EQ(product._11, 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);
    // (1, 2, 3, 4) against column 4 gives 4 + 16 + 36 + 64 = 120.
    EXPECT_EQ(product._14, 1 * 4 + 2 * 8 + 3 * 12 + 4 * 16);
    // The last row against the last column gives 52 + 112 + 180 + 256 = 600.
    EXPECT_EQ(product._44, 13 * 4 + 14 * 8 + 15 * 12 + 16 * 16);

    // The output may be one of the inputs.
    D3DXMATRIX inPlace = numbered;
    // Output aliases the first input; the result must match a separate output, so every input
    // element has to be read before it is overwritten.
    D3DXMatrixMultiply(&inPlace, &inPlace, &numbered);
    EXPECT_EQ(inPlace, product);
    inPlace = numbered;
    // operator*= must give the same result as D3DXMatrixMultiply with the same operands.
    inPlace *= numbered;
    EXPECT_EQ(inPlace, product);
}

TEST(D3DXMatrix, IdentityAndTranspose) {
    D3DXMATRIX m = Numbered();
    // Every element is overwritten, including the old Numbered values.
    D3DXMatrixIdentity(&m);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
    EXPECT_EQ(m * Numbered(), Numbered());

    D3DXMATRIX numbered = Numbered();
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &numbered);
    EXPECT_EQ(t, D3DXMATRIX(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
    // Transposing in place must swap element pairs rather than copy one triangle over the other;
    // transposing twice restores the original.
    D3DXMatrixTranspose(&t, &t);
    EXPECT_EQ(t, numbered);
    EXPECT_FALSE(D3DXMatrixIsIdentity(&t));
}

TEST(D3DXMatrix, InverseOfScaleAndMoveWithItsDeterminant) {
    // Diagonal scale (2, 4, 8) with translation (1, 2, 3) in row 4. The last column is (0,0,0,1),
    // so det = 2·4·8 = 64.
    D3DXMATRIX m(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1);
    D3DXMATRIX inverse;
    FLOAT det = 0;
    // On success the returned pointer is the output pointer.
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &det, &m), &inverse);
    EXPECT_FLOAT_EQ(det, 64.0f);
    // The inverse scales by the reciprocals and moves by −(1/2, 2/4, 3/8) = (−0.5, −0.5, −0.375).
    ExpectMatrixNear(inverse, D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1));
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&m), 64.0f);
}

TEST(D3DXMatrix, InverseTimesMatrixIsIdentity) {
    D3DXMATRIX m(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3);
    D3DXMATRIX inverse;
    // A null determinant pointer is accepted when the caller does not need it.
    ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &m), nullptr);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectMatrixNear(m * inverse, identity, 1e-5f);
    // Both orders are checked because a true inverse works from either side.
    ExpectMatrixNear(inverse * m, identity, 1e-5f);
    // In place as well.
    D3DXMATRIX same = m;
    D3DXMatrixInverse(&same, nullptr, &same);
    // A tolerance of 0 requires the in-place result to match the separate-output result exactly.
    ExpectMatrixNear(same, inverse, 0);
}

TEST(D3DXMatrix, SingularMatrixHasNoInverseAndLeavesTheOutputAlone) {
    // Integers this small keep float arithmetic exact, so the determinant must come out exactly 0,
    // not merely near it.
    D3DXMATRIX singular = Numbered();  // rows in arithmetic progression
    D3DXMATRIX out = Numbered();
    // Marks out so that any write by a failed inverse would show.
    out._11 = 42;
    // det starts at 1, so reading 0 proves it is written even when the inverse fails.
    FLOAT det = 1;
    D3DXMATRIX zero{};
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &zero), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out._11, 42.0f);
    EXPECT_EQ(D3DXMatrixDeterminant(&singular), 0.0f);
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &singular), nullptr);
}

TEST(D3DXMatrix, RotationsTurnLeftHandedAboutEachAxis) {
    D3DXMATRIX r;
    struct Case {
        // One function-pointer type fits all three axis rotations, so one table drives them.
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, FLOAT);
        D3DXVECTOR3 from;
        D3DXVECTOR3 to;
    } cases[] = {
        {D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
        {D3DXMatrixRotationX, {0, 0, 1}, {0, -1, 0}},
        {D3DXMatrixRotationY, {1, 0, 0}, {0, 0, -1}},
        {D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
        {D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
        {D3DXMatrixRotationZ, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        c.rotate(&r, kHalfPi);
        ExpectVec3Near(TransformCoord(c.from, r), c.to.x, c.to.y, c.to.z);
        // Rotations leave the last row and column as they are in the identity.
        EXPECT_EQ(r._44, 1.0f);
    }
}

TEST(D3DXMatrix, RotationAxisNormalisesTheAxisAndMatchesTheAxisRotations) {
    D3DXMATRIX axis, expected;
    D3DXVECTOR3 longZ(0, 0, 5);
    // An axis of length 5 must give the same matrix as the unit z axis, so the axis is normalised
    // before use.
    D3DXMatrixRotationAxis(&axis, &longZ, 0.7f);
    D3DXMatrixRotationZ(&expected, 0.7f);
    ExpectMatrixNear(axis, expected);
    D3DXVECTOR3 x(2, 0, 0);
    D3DXMatrixRotationAxis(&axis, &x, -1.2f);
    D3DXMatrixRotationX(&expected, -1.2f);
    ExpectMatrixNear(axis, expected);
    D3DXVECTOR3 diagonal(1, 1, 1);
    // A turn of 2π/3 about (1,1,1) carries x to y, y to z and z to x.
    D3DXMatrixRotationAxis(&axis, &diagonal, 2.0943951f);  // a third of a turn cycles the axes
    ExpectVec3Near(TransformCoord({1, 0, 0}, axis), 0, 1, 0);
}

TEST(D3DXMatrix, YawPitchRollRollsThenPitchesThenYaws) {
    D3DXMATRIX r;
    D3DXMatrixRotationYawPitchRoll(&r, kHalfPi, kHalfPi, 0);
    // Pitch takes +y to +z, then yaw takes +z to +x.
    ExpectVec3Near(TransformCoord({0, 1, 0}, r), 1, 0, 0);
    D3DXMatrixRotationYawPitchRoll(&r, 0, kHalfPi, kHalfPi);
    // Roll takes +x to +y, then pitch takes +y to +z.
    ExpectVec3Near(TransformCoord({1, 0, 0}, r), 0, 0, 1);

    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, 0.3f);
    D3DXMatrixRotationX(&x, -0.4f);
    D3DXMatrixRotationY(&y, 1.1f);
    D3DXMatrixRotationYawPitchRoll(&r, 1.1f, -0.4f, 0.3f);
    // With angles that are not special, only the order roll (Z), pitch (X), yaw (Y) gives a
    // matching matrix.
    ExpectMatrixNear(r, z * x * y);
}

TEST(D3DXMatrix, QuaternionRotationMatchesTheAxisRotation) {
    float s = std::sin(kHalfPi / 2);
    // Unit quaternion for a quarter turn about z: (0, 0, sin(π/4), cos(π/4)).
    D3DXQUATERNION q(0, 0, s, std::cos(kHalfPi / 2));
    D3DXMATRIX r;
    D3DXMatrixRotationQuaternion(&r, &q);
    // Expected is RotationZ(π/2); row 1, (0, 1, 0), sends +x to +y.
    ExpectMatrixNear(r, D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));

    // A non-unit axis checks that the quaternion path and the matrix path normalise it the same
    // way.
    D3DXVECTOR3 axis(1, -2, 3);
    D3DXQUATERNION qa;
    D3DXQuaternionRotationAxis(&qa, &axis, 0.9f);
    D3DXMATRIX fromQuaternion, fromAxis;
    D3DXMatrixRotationQuaternion(&fromQuaternion, &qa);
    D3DXMatrixRotationAxis(&fromAxis, &axis, 0.9f);
    ExpectMatrixNear(fromQuaternion, fromAxis);
}

TEST(D3DXMatrix, LookAtLHPutsTheEyeAtTheOriginLookingDownZ) {
    D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // Already looking down +z, the view is only a translation that puts the eye, 10 behind the
    // origin, at 0.
    ExpectMatrixNear(view, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1));

    // From +x towards the origin: world +z is to the right, world −x is ahead.
    eye = {10, 0, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The origin sits 10 ahead; world +z maps to view +x (right) and world +y stays up.
    ExpectVec3Near(TransformCoord({0, 0, 0}, view), 0, 0, 10);
    ExpectVec3Near(TransformCoord({0, 0, 1}, view), 1, 0, 10);
    ExpectVec3Near(TransformCoord({0, 1, 0}, view), 0, 1, 10);

    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    // The right-handed view looks down −z, so the same origin lands at z = −10.
    ExpectVec3Near(TransformCoord({0, 0, 0}, view), 0, 0, -10);
}

TEST(D3DXMatrix, PerspectiveFovLHMapsNearToZeroAndFarToOne) {
    D3DXMATRIX p;
    // For fov π/2 and aspect 1, the y and x scales are 1/tan(π/4) = 1; Q = far/(far − near) =
    // 101/100 = 1.01 and _43 = −near·Q = −1.01.
    D3DXMatrixPerspectiveFovLH(&p, kHalfPi, 1.0f, 1.0f, 101.0f);
    ExpectMatrixNear(p, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));
    // At z = 1: (1.01 − 1.01)/1 = 0. At z = 101: (101·1.01 − 1.01)/101 = 1. _34 = 1 copies view z
    // into w, so the divide is by depth.
    EXPECT_NEAR(TransformCoord({0, 0, 1}, p).z, 0.0f, kEps);
    EXPECT_NEAR(TransformCoord({0, 0, 101}, p).z, 1.0f, kEps);
    // The edge of the field of view lands on the edge of the screen.
    ExpectVec3Near(TransformCoord({50, 50, 50}, p), 1, 1, TransformCoord({0, 0, 50}, p).z);

    // The camera's projection: π/4, 4:3.
    D3DXMatrixPerspectiveFovLH(&p, 0.785398f, 1.333333f, 100, 600000);
    // The y scale is 1/tan(fov/2) and the x scale is that divided by the aspect ratio.
    float yScale = 1.0f / std::tan(0.785398f / 2);
    EXPECT_NEAR(p._22, yScale, kEps);
    EXPECT_NEAR(p._11, yScale / 1.333333f, kEps);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._44, 0.0f);

    // A near plane at 0, as the loading scene asks.
    D3DXMatrixPerspectiveFovLH(&p, 0.785398f, 1.333333f, 0, 10000);
    // With near 0, Q = 10000/10000 = 1 and _43 = 0, so z/w comes out as 1 at every depth.
    EXPECT_EQ(p._33, 1.0f);
    EXPECT_EQ(p._43, 0.0f);
}

TEST(D3DXMatrix, OrthoLHScalesTheBoxToTheUnitCube) {
    D3DXMATRIX o;
    D3DXMatrixOrthoLH(&o, 640, 480, 10, 110);
    // The x and y scales are 2/width and 2/height. The z scale is 1/(far − near) = 0.01, and _43 =
    // −near/(far − near) = −0.1.
    ExpectMatrixNear(o, D3DXMATRIX(2.0f / 640, 0, 0, 0, 0, 2.0f / 480, 0, 0, 0, 0, 0.01f, 0, 0, 0, -0.1f, 1));
    ExpectVec3Near(TransformCoord({320, -240, 110}, o), 1, -1, 1);
    // Bottom 480 and top 0 flip y, so pixel (0, 0) maps to the top-left corner (−1, 1).
    D3DXMatrixOrthoOffCenterLH(&o, 0, 640, 480, 0, 0, 1);
    ExpectVec3Near(TransformCoord({0, 0, 0}, o), -1, 1, 0);
    ExpectVec3Near(TransformCoord({640, 480, 1}, o), 1, -1, 1);
}

TEST(D3DXMatrix, ShadowFlattensAlongTheLightOntoThePlane) {
    D3DXVECTOR4 light(0, 1, 0, 0);
    D3DXPLANE ground(0, 1, 0, 0);
    D3DXMATRIX s;
    D3DXMatrixShadow(&s, &light, &ground);
    // A light straight down (w = 0) onto y = 0 zeroes the y column, flattening each point onto the
    // ground.
    ExpectMatrixNear(s, D3DXMATRIX(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));

    // The slope x + y = 0 (not normalised): points drop straight down onto it, w stays positive.
    D3DXPLANE slope(1, 1, 0, 0);
    D3DXMatrixShadow(&s, &light, &slope);
    D3DXVECTOR4 flat;
    D3DXVECTOR3 point(1, 5, 0);
    // The full 4-component result is inspected because TransformCoord would hide the sign of w.
    D3DXVec3Transform(&flat, &point, &s);
    EXPECT_GT(flat.w, 0.0f);
    // (1, 5, 0) gives x + y = 6 for the plane, so it drops 6 in y to (1, −1, 0). (−2, 7, 3) gives
    // 5 and drops to y = 2.
    ExpectVec3Near(TransformCoord(point, s), 1, -1, 0);
    ExpectVec3Near(TransformCoord({-2, 7, 3}, s), -2, 2, 3);

    // A point light flattens along the ray from the light.
    D3DXVECTOR4 lamp(0, 10, 0, 1);
    D3DXMatrixShadow(&s, &lamp, &ground);
    // The ray from (0, 10, 0) through (1, 5, 0) falls 5 for each 1 in x, so it meets y = 0 at x =
    // 2.
    ExpectVec3Near(TransformCoord({1, 5, 0}, s), 2, 0, 0);
}

TEST(D3DXVector3, TransformsDivideByWOrDropTheTranslation) {
    // Translation (10, 20, 30) with _44 = 2. (2, 4, 6, 1) becomes (12, 24, 36, 2); Coord then
    // divides by 2, and Normal ignores row 4.
    D3DXMATRIX m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 2);
    D3DXVECTOR3 v(2, 4, 6);
    ExpectVec3Near(TransformCoord(v, m), 6, 12, 18);
    D3DXVECTOR3 n;
    D3DXVec3TransformNormal(&n, &v, &m);
    ExpectVec3Near(n, 2, 4, 6);
    D3DXVECTOR4 full;
    D3DXVec3Transform(&full, &v, &m);
    EXPECT_EQ(full, D3DXVECTOR4(12, 24, 36, 2));
    // In place.
    D3DXVec3TransformCoord(&v, &v, &m);
    ExpectVec3Near(v, 6, 12, 18);
}

TEST(D3DXVector3, LengthDotCrossAndNormalize) {
    D3DXVECTOR3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5.0f);
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&v), 25.0f);
    D3DXVECTOR3 w(1, 2, 3);
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&v, &w), 15.0f);
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), c;
    D3DXVec3Cross(&c, &x, &y);
    // Cross product order matters: x × y is +z and y × x is −z.
    EXPECT_EQ(c, D3DXVECTOR3(0, 0, 1));
    D3DXVec3Cross(&c, &y, &x);
    EXPECT_EQ(c, D3DXVECTOR3(0, 0, -1));
    D3DXVec3Normalize(&v, &v);
    ExpectVec3Near(v, 0.6f, 0, 0.8f);
    D3DXVECTOR3 zero(0, 0, 0);
    D3DXVec3Normalize(&v, &zero);
    // A zero vector normalises to zero rather than to a non-number.
    EXPECT_EQ(v, zero);
}

TEST(D3DXVector3, OperatorsWorkComponentwise) {
    D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, D3DXVECTOR3(5, 7, 9));
    EXPECT_EQ(b - a, D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(a * 2, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(2 * a, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(b / 2, D3DXVECTOR3(2, 2.5f, 3));
    EXPECT_EQ(-a, D3DXVECTOR3(-1, -2, -3));
    a += b;
    a -= D3DXVECTOR3(1, 1, 1);
    a *= 2;
    // (5,7,9) minus (1,1,1) is (4,6,8), and doubling gives (8,12,16).
    EXPECT_EQ(a, D3DXVECTOR3(8, 12, 16));
    // The vector converts implicitly to its plain base type.
    D3DVECTOR plain = a;  // the device's type underneath
    EXPECT_EQ(plain.y, 12.0f);
}

TEST(D3DXVector3, LerpAndHermiteFollowTheirCurves) {
    D3DXVECTOR3 a(0, 0, 0), b(10, 20, 30), out;
    D3DXVec3Lerp(&out, &a, &b, 0.25f);
    ExpectVec3Near(out, 2.5f, 5, 7.5f);

    // Position p1 with tangent p1 − p2 and p2 with tangent p2 − p1: p1 + (p2 − p1)(−2s³ + 4s² − s).
    D3DXVECTOR3 p1(0, 0, 0), p2(4, 0, 8);
    D3DXVECTOR3 t1 = p1 - p2, t2 = p2 - p1;
    struct Case {
        float s;
        float factor;
    } cases[] = {{0, 0}, {0.25f, -0.03125f}, {0.5f, 0.25f}, {1, 1}};
    for (const Case& c : cases) {
        D3DXVec3Hermite(&out, &p1, &t1, &p2, &t2, c.s);
        ExpectVec3Near(out, 4 * c.factor, 0, 8 * c.factor);
    }
    // Plain tangents of zero give the smooth step.
    D3DXVECTOR3 none(0, 0, 0);
    D3DXVec3Hermite(&out, &p1, &none, &p2, &none, 0.5f);
    // With zero tangents only the p2 weight −2s³ + 3s² remains, which is 0.5 at s = 0.5, giving
    // (2, 0, 4).
    ExpectVec3Near(out, 2, 0, 4);
}

TEST(D3DXVector3, MinimizeMaximizeAndBaryCentric) {
    D3DXVECTOR3 a(1, 5, -3), b(2, -1, 0), out;
    D3DXVec3Minimize(&out, &a, &b);
    EXPECT_EQ(out, D3DXVECTOR3(1, -1, -3));
    D3DXVec3Maximize(&out, &a, &b);
    EXPECT_EQ(out, D3DXVECTOR3(2, 5, 0));
    D3DXVECTOR3 o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    // The result is o + f(x − o) + g(y − o) with f = 0.25 and g = 0.5.
    D3DXVec3BaryCentric(&out, &o, &x, &y, 0.25f, 0.5f);
    ExpectVec3Near(out, 0.25f, 0.5f, 0);
    D3DXVECTOR3 p0(-1, 0, 0), p3(2, 0, 0);
    // Evenly spaced control points on the x axis put the midpoint of the middle segment at 0.5.
    D3DXVec3CatmullRom(&out, &p0, &o, &x, &p3, 0.5f);
    ExpectVec3Near(out, 0.5f, 0, 0);
}

TEST(D3DXVector4, TransformAndNormalizeUseAllFourComponents) {
    D3DXMATRIX m = Numbered();
    D3DXVECTOR4 v(1, 0, 0, 1), out;
    D3DXVec4Transform(&out, &v, &m);
    // (1,0,0,1) picks row 1 plus row 4: (1+13, 2+14, 3+15, 4+16).
    EXPECT_EQ(out, D3DXVECTOR4(14, 16, 18, 20));
    D3DXVECTOR4 light(-0.1f, 1.0f, -0.1f, 0);
    D3DXVec4Normalize(&out, &light);
    // |(−0.1, 1, −0.1, 0)|² = 0.01 + 1 + 0.01 = 1.02.
    float length = std::sqrt(1.02f);
    EXPECT_NEAR(out.x, -0.1f / length, kEps);
    EXPECT_NEAR(out.y, 1.0f / length, kEps);
    EXPECT_EQ(out.w, 0.0f);
    D3DXVECTOR4 w(0, 0, 0, 2);
    D3DXVec4Normalize(&out, &w);
    // w counts in the length, so a vector with only w normalises to w = 1.
    EXPECT_EQ(out, D3DXVECTOR4(0, 0, 0, 1));
    D3DXVECTOR4 zero(0, 0, 0, 0);
    D3DXVec4Normalize(&out, &zero);
    EXPECT_EQ(out, zero);
    EXPECT_FLOAT_EQ(D3DXVec4Length(&w), 2.0f);
    EXPECT_FLOAT_EQ(D3DXVec4Dot(&light, &light), 1.02f);
}

TEST(D3DXVector4, CrossIsAtRightAnglesToAllThree) {
    D3DXVECTOR4 a(1, 2, 0, 1), b(0, 1, 3, -1), c(2, 0, 1, 1), out;
    D3DXVec4Cross(&out, &a, &b, &c);
    EXPECT_NEAR(D3DXVec4Dot(&out, &a), 0, kEps);
    EXPECT_NEAR(D3DXVec4Dot(&out, &b), 0, kEps);
    EXPECT_NEAR(D3DXVec4Dot(&out, &c), 0, kEps);
    // A length above 1 shows the result is not the trivial zero vector, which would also pass the
    // dot checks.
    EXPECT_GT(D3DXVec4Length(&out), 1.0f);
}

TEST(D3DXVector2, LengthNormalizeAndTransform) {
    D3DXVECTOR2 v(3, 4), out;
    EXPECT_FLOAT_EQ(D3DXVec2Length(&v), 5.0f);
    D3DXVec2Normalize(&out, &v);
    EXPECT_NEAR(out.x, 0.6f, kEps);
    EXPECT_NEAR(out.y, 0.8f, kEps);
    D3DXVECTOR2 x(1, 0), y(0, 1);
    // CCW is x1·y2 − y1·x2, the z component of the 3D cross product: 1 for x then y.
    EXPECT_EQ(D3DXVec2CCW(&x, &y), 1.0f);
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, kHalfPi);
    D3DXVec2TransformCoord(&out, &x, &r);
    EXPECT_NEAR(out.x, 0, kEps);
    EXPECT_NEAR(out.y, 1, kEps);
    EXPECT_EQ(v + x, D3DXVECTOR2(4, 4));
    EXPECT_EQ(v * 2, D3DXVECTOR2(6, 8));
}

TEST(D3DXQuaternion, SlerpTakesTheShorterArcAtConstantSpeed) {
    D3DXQUATERNION identity, quarter, out;
    D3DXQuaternionIdentity(&identity);
    D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&quarter, &z, kHalfPi);
    D3DXQuaternionSlerp(&out, &identity, &quarter, 0.5f);
    // The halfway point of a quarter turn is an eighth turn: (0, 0, sin(π/8), cos(π/8)).
    float s = std::sin(kHalfPi / 4), c = std::cos(kHalfPi / 4);
    EXPECT_NEAR(out.x, 0, kEps);
    EXPECT_NEAR(out.z, s, kEps);
    EXPECT_NEAR(out.w, c, kEps);

    // −q is the same turn: the result is the same eighth turn.
    D3DXQUATERNION negated = -quarter;
    // −quarter has a negative dot with identity, so slerp must flip it to keep the shorter arc;
    // the result matches the earlier one, not its negation.
    D3DXQuaternionSlerp(&out, &identity, &negated, 0.5f);
    EXPECT_NEAR(out.z, s, kEps);
    EXPECT_NEAR(out.w, c, kEps);

    D3DXQuaternionSlerp(&out, &identity, &quarter, 0.0f);
    EXPECT_NEAR(out.w, 1, kEps);
    D3DXQuaternionSlerp(&out, &identity, &quarter, 1.0f);
    EXPECT_NEAR(out.z, quarter.z, kEps);
    EXPECT_NEAR(out.w, quarter.w, kEps);

    // Equal quaternions stay put rather than dividing by a zero sine.
    D3DXQuaternionSlerp(&out, &quarter, &quarter, 0.3f);
    EXPECT_NEAR(out.z, quarter.z, kEps);
    EXPECT_NEAR(out.w, quarter.w, kEps);
}

TEST(D3DXQuaternion, RotationMatrixRecoversTheQuaternionOnEveryBranch) {
    struct Case {
        D3DXVECTOR3 axis;
        // The matrix-to-quaternion conversion picks a formula by trace or by the largest diagonal
        // element; half turns make the trace −1, so w is near zero and each axis case reaches a
        // different branch.
        float angle;
    } cases[] = {
        {{0, 0, 1}, 0.5f},          // positive trace
        {{1, 0, 0}, 3.14159265f},   // half turns: each diagonal element largest in turn
        {{0, 1, 0}, 3.14159265f},
        {{0, 0, 1}, 3.14159265f},
        {{1, 2, -2}, 2.5f},
    };
    for (const Case& c : cases) {
        D3DXQUATERNION q, back;
        D3DXQuaternionRotationAxis(&q, &c.axis, c.angle);
        D3DXMATRIX m, again;
        D3DXMatrixRotationQuaternion(&m, &q);
        D3DXQuaternionRotationMatrix(&back, &m);
        D3DXMatrixRotationQuaternion(&again, &back);
        ExpectMatrixNear(again, m);
        // q and −q are the same rotation, so only |dot| = 1 is required.
        EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&q, &back)), 1.0f, kEps);
    }
}

TEST(D3DXQuaternion, MultiplyComposesLikeTheMatrices) {
    D3DXQUATERNION a, b, ab;
    D3DXVECTOR3 axisA(1, 0, 0), axisB(0, 1, 1);
    D3DXQuaternionRotationAxis(&a, &axisA, 0.8f);
    D3DXQuaternionRotationAxis(&b, &axisB, -1.3f);
    D3DXQuaternionMultiply(&ab, &a, &b);
    D3DXMATRIX ma, mb, mab;
    D3DXMatrixRotationQuaternion(&ma, &a);
    D3DXMatrixRotationQuaternion(&mb, &b);
    D3DXMatrixRotationQuaternion(&mab, &ab);
    // The quaternion product a·b matches the matrix product ma·mb, so a is applied first, just as
    // with matrices.
    ExpectMatrixNear(mab, ma * mb);
    D3DXQUATERNION op = a;
    op *= b;
    EXPECT_EQ(op, ab);
    EXPECT_EQ(a * b, ab);

    D3DXQUATERNION ypr;
    D3DXQuaternionRotationYawPitchRoll(&ypr, 1.1f, -0.4f, 0.3f);
    D3DXMATRIX fromQuaternion, fromAngles;
    D3DXMatrixRotationQuaternion(&fromQuaternion, &ypr);
    D3DXMatrixRotationYawPitchRoll(&fromAngles, 1.1f, -0.4f, 0.3f);
    ExpectMatrixNear(fromQuaternion, fromAngles);
}

TEST(D3DXQuaternion, NormalizeInverseAndConjugate) {
    // |(0, 3, 0, 4)| = 5, so normalising gives (0, 0.6, 0, 0.8).
    D3DXQUATERNION q(0, 3, 0, 4), out;
    EXPECT_FLOAT_EQ(D3DXQuaternionLength(&q), 5.0f);
    D3DXQuaternionNormalize(&out, &q);
    EXPECT_NEAR(out.y, 0.6f, kEps);
    EXPECT_NEAR(out.w, 0.8f, kEps);
    D3DXQuaternionConjugate(&out, &q);
    EXPECT_EQ(out, D3DXQUATERNION(0, -3, 0, 4));
    D3DXQUATERNION inverse, product;
    D3DXQuaternionInverse(&inverse, &q);
    // The inverse is the conjugate divided by the squared length, so q·q⁻¹ is the identity even
    // for a quaternion that is not unit length.
    D3DXQuaternionMultiply(&product, &q, &inverse);
    EXPECT_NEAR(product.w, 1, kEps);
    EXPECT_NEAR(product.y, 0, kEps);
    D3DXQUATERNION zero(0, 0, 0, 0);
    D3DXQuaternionNormalize(&out, &zero);
    EXPECT_EQ(out, zero);
    D3DXQuaternionIdentity(&out);
    EXPECT_TRUE(D3DXQuaternionIsIdentity(&out));
    D3DXVECTOR3 axis;
    float angle = 0;
    // The identity quaternion gives an angle of 0.
    D3DXQuaternionToAxisAngle(&out, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
}

TEST(D3DXPlane, FromPointsDotAndIntersect) {
    D3DXVECTOR3 a(0, 5, 0), b(0, 5, 1), c(1, 5, 0);
    D3DXPLANE p;
    D3DXPlaneFromPoints(&p, &a, &b, &c);
    // (b − a) × (c − a) = (0,0,1) × (1,0,0) = (0,1,0), and d = −n·a = −5.
    EXPECT_EQ(p, D3DXPLANE(0, 1, 0, -5));
    D3DXVECTOR3 above(3, 7, 3);
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&p, &above), 2.0f);
    EXPECT_FLOAT_EQ(D3DXPlaneDotNormal(&p, &above), 7.0f);
    D3DXVECTOR4 h(3, 7, 3, 2);
    // DotCoord adds d once (7 − 5 = 2) and DotNormal leaves it out (7); Dot uses w as the weight
    // of d: 7 + 2·(−5) = −3.
    EXPECT_FLOAT_EQ(D3DXPlaneDot(&p, &h), -3.0f);

    D3DXVECTOR3 hit, below(3, 3, 3);
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &p, &above, &below), nullptr);
    ExpectVec3Near(hit, 3, 5, 3);
    D3DXVECTOR3 along(9, 7, 3);
    // A segment parallel to the plane has no intersection, so the call returns null.
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &p, &above, &along), nullptr);

    D3DXPLANE big(0, 0, 2, 4), unit;
    // All four values are divided by the normal length 2, d included.
    D3DXPlaneNormalize(&unit, &big);
    EXPECT_EQ(unit, D3DXPLANE(0, 0, 1, 2));
    D3DXPLANE none(0, 0, 0, 1);
    D3DXPlaneNormalize(&unit, &none);
    // A zero normal yields an all-zero plane instead of dividing by zero.
    EXPECT_EQ(unit, D3DXPLANE(0, 0, 0, 0));
}

TEST(D3DXColor, ConvertsToAndFromPackedColours) {
    // The assertions fix the channel order: alpha in the top byte, then red, green and blue.
    D3DXCOLOR c(0x80ff4000u);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_EQ(static_cast<DWORD>(c), 0x80ff4000u);
    // Out-of-range channels clamp.
    EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(1.5f, -1.0f, 0.5f, 1.0f)), 0xffff0080u);
    D3DCOLORVALUE value = D3DXCOLOR(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(value.b, 0.3f);
    D3DXCOLOR lerp, a(0, 0, 0, 0), b(1, 1, 1, 1);
    D3DXColorLerp(&lerp, &a, &b, 0.25f);
    EXPECT_EQ(lerp, D3DXCOLOR(0.25f, 0.25f, 0.25f, 0.25f));
    // Modulate multiplies each channel, alpha included (0.25² = 0.0625), and works in place.
    D3DXColorModulate(&lerp, &lerp, &lerp);
    EXPECT_EQ(lerp, D3DXCOLOR(0.0625f, 0.0625f, 0.0625f, 0.0625f));
}

}  // namespace
