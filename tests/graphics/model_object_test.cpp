/*
 * Checks MODEL_OBJECT's defaults and its two world matrices. GetWorldMatrix turns in Z, X, Y order
 * and GetWorldMatrixYXZ in Y, X, Z order, each then scaling and placing the object. GetWorldMatrix
 * also stores its result in m_matWorld. Copies carry the captured matrices, and the static
 * SetWorld hands the Z-X-Y matrix to the device as its world transform.
 */
#include <gtest/gtest.h>

#include "graphics/model_object.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

// Expected values are listed row by row, so elements 12 to 14 are the translation row.
void ExpectMatrix(const D3DXMATRIX& m, const float (&expected)[16]) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i / 4][i % 4], expected[i], 1e-6f) << "element " << i;
}

}  // namespace

TEST(ModelObject, DefaultObjectIsAtTheOriginUnscaledAndUnturned) {
    MODEL_OBJECT o;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrix(o.GetWorldMatrix(), identity);
    ExpectMatrix(o.GetWorldMatrixYXZ(), identity);
    EXPECT_FLOAT_EQ(o.m_fRadius, 256.0f);
    EXPECT_FLOAT_EQ(o.m_fAlpha, 1.0f);
    EXPECT_EQ(o.m_nCaptured, 0);
    EXPECT_FLOAT_EQ(o.m_fLandCount, 0.0f);
    EXPECT_EQ(o.m_box.m_faceA[11], 0);
}

TEST(ModelObject, UnturnedWorldIsScaleThenPosition) {
    MODEL_OBJECT o;
    o.m_fScale = 2.5f;
    o.m_vPos = VECTOR(10, -20, 30);
    // The scale fills the diagonal and the position fills the last row, so a point is scaled
    // before it is moved.
    const float expected[16] = {2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f, 0, 10, -20, 30, 1};
    ExpectMatrix(o.GetWorldMatrix(), expected);
    ExpectMatrix(o.m_matWorld, expected);
}

TEST(ModelObject, RotationOrderMatters) {
    MODEL_OBJECT o;
    // Two quarter turns are used because each order's first turn moves +x onto the axis its last
    // turn leaves alone, so the two results differ.
    o.m_fAngleZ = 3.14159265f / 2;
    o.m_fAngleY = 3.14159265f / 2;
    MATRIX zxy = o.GetWorldMatrix();
    MATRIX yxz = o.GetWorldMatrixYXZ();
    // Z-X-Y turns +x to +y; Y-X-Z turns it to -z.
    VECTOR xz = zxy.TransformPoint(VECTOR(1, 0, 0));
    VECTOR xy = yxz.TransformPoint(VECTOR(1, 0, 0));
    EXPECT_NEAR(xz.y, 1.0f, 1e-6f);
    EXPECT_NEAR(xy.z, -1.0f, 1e-6f);
    EXPECT_NE(zxy, yxz);
}

TEST(ModelObject, CopiesCarryTheirCapturedMatrices) {
    MODEL_OBJECT o;
    o.m_matCaptured[5].Translate(1, 2, 3);
    MODEL_OBJECT copy = o;
    VECTOR p = copy.m_matCaptured[5].TransformPoint(VECTOR(0, 0, 0));
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 3);
}

namespace {
class ModelObjectDeviceTest : public graphics_test::GraphicsTest {};
}  // namespace

TEST_F(ModelObjectDeviceTest, SetWorldMakesTheZxyMatrixTheDevicesWorldTransform) {
    Start();
    MODEL_OBJECT o;
    o.m_fAngleZ = 0.3f;
    o.m_fAngleX = -0.2f;
    o.m_fAngleY = 1.1f;
    o.m_fScale = 2.0f;
    o.m_vPos = VECTOR(5, 6, 7);
    // SetWorld is static and takes the object; the device world transform must match
    // GetWorldMatrix to within 1e-5.
    MODEL_OBJECT::SetWorld(&o);
    D3DMATRIX world{};
    ASSERT_EQ(GetGraphicsDevice()->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    MATRIX expected = o.GetWorldMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(world.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-5f) << i;
}
