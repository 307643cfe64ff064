/*
 * Checks that HIT_PARTS copies a loaded mesh's vertices and triangle count into a numbered slot,
 * so the part outlives the source mesh, and that the radius methods work from that copy. The test
 * loads a one-triangle X file through the device fixture and fills slot 2. It then shows that
 * m_nParts counts the filled slot while ComputeRadius leaves m_fRadius at 0, and that Release
 * frees the copy and resets the count.
 */
#include "graphics/hit_part.h"

#include <string>

#include "graphics/buffer.h"
#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

class HitPartTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
};

TEST_F(HitPartTest, APartKeepsItsOwnCopyAndItsLargestCoordinate) {
    test_support::WriteFile(dir_->path() / "p.x",
                            "xof 0303txt 0032\nMesh { 3; 1;0;0;, 0;-3;0;, 0;0;2;; 1; 3;0,1,2;; }\n");
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromX("p.x", D3DXMESH_MANAGED, GetGraphicsDevice(), nullptr, nullptr, nullptr, &mesh), 0);
    HIT_PARTS parts;
    EXPECT_EQ(parts.m_nParts, 0);
    ASSERT_EQ(parts.AddPart(2, mesh), 0);
    mesh->Release();
    EXPECT_EQ(parts.m_parts[2].m_dwVertices, 3u);
    EXPECT_EQ(parts.m_parts[2].m_dwTriangles, 1u);
    // The source mesh is gone; the copy is still readable.
    EXPECT_FLOAT_EQ(parts.m_parts[2].m_pVertices[1].y, -3.0f);
    EXPECT_TRUE(parts.ComputePartRadius(2));
    // 3 is the largest magnitude among the coordinates of (1,0,0), (0,-3,0) and (0,0,2); the
    // vertex (0,-3,0) supplies it.
    EXPECT_FLOAT_EQ(parts.m_parts[2].m_fRadius, 3.0f);
    EXPECT_EQ(parts.m_nParts, 1);
    EXPECT_TRUE(parts.ComputeRadius());
    // Only part 0 counts: the filled part stands at index 2.
    EXPECT_FLOAT_EQ(parts.m_fRadius, 0.0f);
    // A slot index of 32 with no mesh is refused with E_INVALIDARG, and a negative index makes
    // ComputePartRadius return false.
    EXPECT_EQ(parts.AddPart(32, nullptr), E_INVALIDARG);
    EXPECT_FALSE(parts.ComputePartRadius(-1));
    parts.Release();
    EXPECT_EQ(parts.m_parts[2].m_pVertices, nullptr);
    EXPECT_EQ(parts.m_nParts, 0);
}

}  // namespace
}  // namespace graphics_test
