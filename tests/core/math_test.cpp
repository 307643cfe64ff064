/*
 * Checks the MATRIX, VECTOR and VECTOR2 wrappers against the D3DX library they are used with.
 * MATRIX starts as the identity, keeps translation in its fourth row and applies each new
 * operation after those it already holds, so points act as row vectors multiplied on the left.
 * VECTOR sets w to zero and does its arithmetic on x, y and z alone. Numbered fills a matrix with
 * 1 to 16 row by row so products and transposes can be checked exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math.h"

namespace {

// Pi over two to float precision; rotated results are compared within kEps.
constexpr float kHalfPi = 1.5707963f;
constexpr float kEps = 1e-5f;

void ExpectNear(VECTOR v, float x, float y, float z, float eps = kEps) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

MATRIX Numbered() {
    MATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i + 1);
    return m;
}

TEST(Matrix, StartsAsTheIdentityAndTranslateFillsTheFourthRow) {
    MATRIX m;
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
    m.Translate(1, 2, 3);
    EXPECT_EQ(m._41, 1.0f);
    EXPECT_EQ(m._42, 2.0f);
    EXPECT_EQ(m._43, 3.0f);
    EXPECT_EQ(m._44, 1.0f);
    EXPECT_EQ(m._11, 1.0f);
    m.Identity();
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
}

// A quarter turn about Z takes x to y, about Y takes x to minus z, and about X takes y to z.
TEST(Matrix, RotationsTurnPointsAsTheDeviceDoes) {
    struct Case {
        void (MATRIX::*rotate)(float);
        VECTOR from;
        VECTOR to;
    } cases[] = {
        {&MATRIX::RotateZ, {1, 0, 0}, {0, 1, 0}},
        {&MATRIX::RotateY, {1, 0, 0}, {0, 0, -1}},
        {&MATRIX::RotateX, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        MATRIX m;
        (m.*c.rotate)(kHalfPi);
        ExpectNear(m.TransformPoint(c.from), c.to.x, c.to.y, c.to.z);
    }
}

// RotateX, then RotateY, then RotateZ must equal the library product x * y * z, so each later
// operation multiplies on the right.
TEST(Matrix, RotationsMatchTheLibrarysMatrices) {
    MATRIX mine;
    mine.RotateX(0.3f);
    mine.RotateY(-1.1f);
    mine.RotateZ(2.0f);
    D3DXMATRIX x, y, z;
    D3DXMatrixRotationX(&x, 0.3f);
    D3DXMatrixRotationY(&y, -1.1f);
    D3DXMatrixRotationZ(&z, 2.0f);
    D3DXMATRIX theirs = x * y * z;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(mine.m[i][j], theirs.m[i][j], kEps);
    }
}

// Scale then translate sends x = 1 to 1 * 2 + 10 = 12; translate then scale sends it to (1 + 10) *
// 2 = 22.
TEST(Matrix, EachOperationComesAfterWhatTheMatrixAlreadyDoes) {
    struct Case {
        bool scaleFirst;
        float expectedX;
    } cases[] = {{true, 12}, {false, 22}};
    for (const Case& c : cases) {
        MATRIX m;
        if (c.scaleFirst) {
            m.Scale(2, 2, 2);
            m.Translate(10, 0, 0);
        } else {
            m.Translate(10, 0, 0);
            m.Scale(2, 2, 2);
        }
        ExpectNear(m.TransformPoint(VECTOR(1, 0, 0)), c.expectedX, 0, 0);
    }
}

TEST(Matrix, InPlaceProductIsExact) {
    MATRIX a = Numbered();
    MATRIX b = a;
    b *= a;
    // Exact equality holds because these small integers multiply and add in float without
    // rounding.
    D3DXMATRIX expected = Numbered() * Numbered();
    EXPECT_EQ(static_cast<D3DXMATRIX>(b), expected);
    // The argument is a copy, so a matrix may be multiplied by itself.
    a *= a;
    EXPECT_EQ(static_cast<D3DXMATRIX>(a), expected);
}

TEST(Matrix, TransposeMirrorsAndTwiceGivesItBack) {
    MATRIX m = Numbered();
    m.Transpose();
    const float expected[4][4] = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], expected[i][j]);
    }
    m.Transpose();
    EXPECT_EQ(static_cast<D3DXMATRIX>(m), static_cast<D3DXMATRIX>(Numbered()));
}

// The input's w of 7 is ignored: both transforms use 1, so r4.w is 4 + 16 + 36 + 16 = 72 from the
// fourth column, while TransformPoint leaves w at 0.
TEST(Matrix, TransformPointDropsWAndTransformPoint4KeepsIt) {
    MATRIX m = Numbered();
    VECTOR p(1, 2, 3);
    p.w = 7;  // ignored
    VECTOR r = m.TransformPoint(p);
    EXPECT_EQ(r.x, 1 * 1 + 2 * 5 + 3 * 9 + 13);
    EXPECT_EQ(r.w, 0.0f);
    VECTOR r4 = m.TransformPoint4(p);
    EXPECT_EQ(r4.x, r.x);
    EXPECT_EQ(r4.w, 1 * 4 + 2 * 8 + 3 * 12 + 16);
    EXPECT_EQ(MATRIX().TransformPoint4(p).w, 1.0f);
}

TEST(Matrix, HandsStraightToTheLibrary) {
    MATRIX m;
    m.Translate(5, 0, 0);
    D3DXVECTOR3 in(1, 1, 1), out;
    D3DXVec3TransformCoord(&out, &in, &m);
    EXPECT_EQ(out, D3DXVECTOR3(6, 1, 1));
    // The product comes from the library's operator, and the two translations add to 10.
    MATRIX fromLibrary = m * m;
    EXPECT_EQ(fromLibrary._41, 10.0f);
}

TEST(Vector, ConstructorsSetAllFourWords) {
    VECTOR zero;
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
    VECTOR v(1, 2, 3);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.w, 0.0f);
    EXPECT_EQ((v + v).w, 0.0f);
}

TEST(Vector, ArithmeticUsesXYZ) {
    VECTOR a(1, 2, 3), b(4, 6, 8);
    ExpectNear(a + b, 5, 8, 11);
    ExpectNear(b - a, 3, 4, 5);
    ExpectNear(a * 2, 2, 4, 6);
    VECTOR c = b;
    c -= a;
    ExpectNear(c, 3, 4, 5);
    c *= 0.5f;
    ExpectNear(c, 1.5f, 2, 2.5f);
    EXPECT_EQ(a.Dot(b), 4 + 12 + 24);
    EXPECT_EQ(a.LengthSq(), 14.0f);
}

TEST(Vector, CrossFollowsTheRightHandRuleOnComponents) {
    struct Case {
        VECTOR a, b, expected;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        VECTOR r = c.a.Cross(c.b);
        ExpectNear(r, c.expected.x, c.expected.y, c.expected.z);
    }
}

// A zero vector stays zero instead of being divided by its zero length.
TEST(Vector, NormalizeMakesUnitLengthAndLeavesZeroAlone) {
    VECTOR v(3, 0, 4);
    EXPECT_EQ(v.Length(), 5.0f);
    v.Normalize();
    ExpectNear(v, 0.6f, 0, 0.8f);
    VECTOR zero;
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

TEST(Vector2, DefaultIsZeroAndTheRestIsTheLibrarys) {
    VECTOR2 v;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    VECTOR2 a(3, 4);
    VECTOR2 b = a + VECTOR2(1, 1);
    EXPECT_EQ(b.x, 4.0f);
    EXPECT_EQ(D3DXVec2Length(&a), 5.0f);
    // ProductDifference here gives x times x less y times y of the other: 3 * 2 - 4 * 5 = -14.
    EXPECT_EQ(a.ProductDifference(VECTOR2(2, 5)), 3 * 2 - 4 * 5);
}

TEST(Vector, QuarterTurnAndMirrorKeepW) {
    VECTOR v(1, 2, 3);
    v.w = 9;
    // Turning about X sends (x, y, z) to (x, -z, y), so (1, 2, 3) becomes (1, -3, 2); mirroring
    // then negates z alone, and both return true and keep w.
    EXPECT_TRUE(TurnVectorAboutX(&v));
    ExpectNear(v, 1, -3, 2);
    EXPECT_EQ(v.w, 9.0f);
    EXPECT_TRUE(MirrorVectorZ(&v));
    ExpectNear(v, 1, -3, -2);
    EXPECT_EQ(v.w, 9.0f);
}

}  // namespace
