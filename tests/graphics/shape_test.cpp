/*
 * Tests of SHAPE's generators and buffer helpers: each Make call builds vertex and index arrays,
 * uploads them into a vertex buffer of 32-byte vertices and a 16-bit index buffer, and leaves the
 * CPU arrays and face normals freed. The lower path is also run by hand, with Alloc filling arrays
 * that MakeDoubleSided, ComputeNormals and Upload then use in that order. The fixture reads
 * buffers back through read-only locks and releases the shape after each test, and generating
 * again into the same shape replaces its buffers.
 */
#include "graphics/shape.h"

#include <vector>

#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

class ShapeTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
    void TearDown() override {
        shape_.Release();
        GraphicsTest::TearDown();
    }

    // Sized from the shape's own vertex count; if there is no buffer or the lock fails, the
    // entries stay value-initialised, so checks fail on zeros rather than on stray memory.
    std::vector<MESH_VERTEX> Vertices() {
        std::vector<MESH_VERTEX> v(shape_.m_dwVertices);
        BYTE* data = nullptr;
        if (shape_.m_pVB && SUCCEEDED(shape_.m_pVB->Lock(0, 0, &data, D3DLOCK_READONLY))) {
            std::memcpy(v.data(), data, v.size() * sizeof(MESH_VERTEX));
            shape_.m_pVB->Unlock();
        }
        return v;
    }

    std::vector<WORD> Indices() {
        // Three 16-bit indices per triangle.
        std::vector<WORD> i(shape_.m_dwTriangles * 3);
        BYTE* data = nullptr;
        if (shape_.m_pIB && SUCCEEDED(shape_.m_pIB->Lock(0, 0, &data, D3DLOCK_READONLY))) {
            std::memcpy(i.data(), data, i.size() * sizeof(WORD));
            shape_.m_pIB->Unlock();
        }
        return i;
    }

    UINT VertexBytes() {
        D3DVERTEXBUFFER_DESC d{};
        shape_.m_pVB->GetDesc(&d);
        return d.Size;
    }

    UINT IndexBytes() {
        D3DINDEXBUFFER_DESC d{};
        shape_.m_pIB->GetDesc(&d);
        return d.Size;
    }

    SHAPE shape_;
};

TEST_F(ShapeTest, GeneratorsMakeTheirVertexAndTriangleCounts) {
    // Triangle corners at the origin, (1,0,0) and (0,1,0).
    MESH_VERTEX a{}, b{}, c{};
    b.x = 1;
    c.y = 1;
    VECTOR corners[8];
    struct Case {
        const char* name;
        // One signature for every generator lets one table drive them all; the triangle vertices
        // and the corner array reach only the generators that take them.
        bool (*make)(SHAPE&, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*);
        DWORD vertices, triangles;
    } cases[] = {
        {"cube", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) { return s.MakeCube(1, 0); }, 8, 12},
        {"box", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) {
             return s.MakeBox(VECTOR(0, 0, 0), VECTOR(1, 2, 3));
         }, 8, 12},
        {"corners", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR* k) { return s.MakeBoxFromCorners(k); },
         8, 12},
        {"triangle", [](SHAPE& s, MESH_VERTEX x, MESH_VERTEX y, MESH_VERTEX z, VECTOR*) {
             return s.MakeTriangle(x, y, z);
         }, 3, 1},
        {"upright", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) { return s.MakeUprightTriangle(2); },
         3, 1},
        {"sphere 1", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) {
             // A sphere of n rings has 2 + 2n(n+1) vertices and 4n(n+1) triangles: n = 4 gives 42
             // and 80, n = 8 gives 146 and 288.
             return s.MakeSphere(VECTOR(0, 0, 0), 1, 1, 0);
         }, 6, 8},
        {"sphere 4", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) {
             return s.MakeSphere(VECTOR(0, 0, 0), 1, 4, 0);
         }, 42, 80},
        {"sphere 8", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) {
             return s.MakeSphere(VECTOR(0, 0, 0), 1, 8, 0);
         }, 146, 288},
        {"grid 0", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) { return s.MakeGrid(1, 0, 0); }, 4, 2},
        {"grid 3", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) { return s.MakeGrid(1, 3, 0); }, 25,
         32},
        {"octahedron", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) { return s.MakeOctahedron(1, 0); },
         6, 8},
        {"height grid 40", [](SHAPE& s, MESH_VERTEX, MESH_VERTEX, MESH_VERTEX, VECTOR*) {
             // A square of 40 by 40 vertices, two triangles for each of the 39 by 39 cells.
             return s.MakeHeightGrid(10, 40, 0);
         }, 1600, 2 * 39 * 39},
    };
    // Every case reuses one shape, so each generator also replaces the previous case's buffers. A
    // grid of d divisions has (d+2) squared vertices and 2(d+1) squared triangles: d = 3 gives 25
    // and 32.
    for (const Case& k : cases) {
        ASSERT_TRUE(k.make(shape_, a, b, c, corners)) << k.name;
        EXPECT_EQ(shape_.m_dwVertices, k.vertices) << k.name;
        EXPECT_EQ(shape_.m_dwTriangles, k.triangles) << k.name;
        // Buffer sizes must match exactly: 32 bytes per vertex and 6 per triangle, three 16-bit
        // indices.
        EXPECT_EQ(VertexBytes(), k.vertices * 32) << k.name;
        EXPECT_EQ(IndexBytes(), k.triangles * 6) << k.name;
        // After upload the CPU-side arrays and all three per-face normal arrays are freed.
        EXPECT_EQ(shape_.m_pVertices, nullptr) << k.name;
        EXPECT_EQ(shape_.m_pIndices, nullptr) << k.name;
        EXPECT_EQ(shape_.m_pFaceNormalX, nullptr) << k.name;
        EXPECT_EQ(shape_.m_pFaceNormalY, nullptr) << k.name;
        EXPECT_EQ(shape_.m_pFaceNormalZ, nullptr) << k.name;
    }
}

TEST_F(ShapeTest, OneRingSphereHasItsEquatorStartingOnPlusX) {
    // Radius 2 about (10,20,30), with tag 7, which the shape keeps.
    ASSERT_TRUE(shape_.MakeSphere(VECTOR(10, 20, 30), 2, 1, 7));
    EXPECT_EQ(shape_.m_nTag, 7);
    std::vector<MESH_VERTEX> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    // Poles come first, top then bottom, then the single equator ring, starting at +x and turning
    // through -z, -x and +z.
    const float expected[6][3] = {{10, 22, 30}, {10, 18, 30}, {12, 20, 30}, {10, 20, 28}, {8, 20, 30}, {10, 20, 32}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-3) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-3) << i;
        EXPECT_NEAR(v[i].z, expected[i][2], 1e-3) << i;
    }
    std::vector<WORD> idx = Indices();
    // The top fan joins pole 0 to each equator pair, wrapping from 5 back to 2, before the first
    // bottom triangle 2, 1, 3.
    const WORD firstCaps[] = {0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 2, 2, 1, 3};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(idx[i], firstCaps[i]) << i;
}

TEST_F(ShapeTest, ZeroDivisionGridCoversTheUpperLeftQuarterSteps) {
    // Size 4 with no divisions makes one cell of side 4 covering x from -4 to 0 and y from 0 to 4
    // in the z = 0 plane, listed row by row from the top.
    ASSERT_TRUE(shape_.MakeGrid(4, 0, 0));
    std::vector<MESH_VERTEX> v = Vertices();
    const float expected[4][2] = {{-4, 4}, {0, 4}, {-4, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, 0.0f);
    }
    std::vector<WORD> idx = Indices();
    // The cell splits along the diagonal from vertex 0 to vertex 3.
    EXPECT_EQ(idx, (std::vector<WORD>{0, 1, 3, 0, 3, 2}));
}

TEST_F(ShapeTest, CubeNormalsSumTheUnnormalisedFaceNormalsAroundEachCorner) {
    const float h = 2.0f;
    ASSERT_TRUE(shape_.MakeCube(h, 3));
    std::vector<MESH_VERTEX> v = Vertices();
    // Each triangle adds its unnormalised edge cross product to its corners; edges of 2h = 4 give
    // a length of 16. Corner 0 gets two triangles' worth on each axis and corner 3 one, hence 2s
    // against s.
    float s = 4 * h * h;
    EXPECT_FLOAT_EQ(v[0].nx, -2 * s);
    EXPECT_FLOAT_EQ(v[0].ny, 2 * s);
    EXPECT_FLOAT_EQ(v[0].nz, -2 * s);
    EXPECT_FLOAT_EQ(v[3].nx, -s);
    EXPECT_FLOAT_EQ(v[3].ny, -s);
    EXPECT_FLOAT_EQ(v[3].nz, -s);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
}

TEST_F(ShapeTest, OctahedronAndUprightTriangleHaveTheirFixedPositions) {
    // Height 3 puts the apex at y = 3 and the ends of the base at x = 3 and x = -3.
    ASSERT_TRUE(shape_.MakeUprightTriangle(3));
    std::vector<MESH_VERTEX> v = Vertices();
    EXPECT_FLOAT_EQ(v[0].y, 3);
    EXPECT_FLOAT_EQ(v[1].x, 3);
    EXPECT_FLOAT_EQ(v[2].x, -3);
    ASSERT_TRUE(shape_.MakeOctahedron(5, 1));
    v = Vertices();
    EXPECT_FLOAT_EQ(v[2].x, 5);
    EXPECT_FLOAT_EQ(v[5].z, -5);
    // The octahedron's eight faces use this fixed index order.
    EXPECT_EQ(Indices(), (std::vector<WORD>{4, 0, 3, 4, 2, 0, 1, 3, 4, 1, 4, 2, 5, 3, 0, 0, 2, 5, 5, 2, 1, 3, 5, 1}));
}

TEST_F(ShapeTest, CountsThatWouldOverflowSixteenBitIndicesAreRefused) {
    // 180 rings give 65162 vertices, within the 65536 a 16-bit index can reach; 181 would need
    // 65886, and 0 rings are refused as well.
    EXPECT_TRUE(shape_.MakeSphere(VECTOR(0, 0, 0), 1, 180, 0));
    EXPECT_EQ(shape_.m_dwVertices, 2u + 2u * 180u * 181u);
    EXPECT_FALSE(shape_.MakeSphere(VECTOR(0, 0, 0), 1, 181, 0));
    EXPECT_FALSE(shape_.MakeSphere(VECTOR(0, 0, 0), 1, 0, 0));
    // 254 divisions give 256 squared = 65536 vertices, exactly the limit; 255 would give 66049.
    EXPECT_TRUE(shape_.MakeGrid(1, 254, 0));
    EXPECT_FALSE(shape_.MakeGrid(1, 255, 0));
    EXPECT_FALSE(shape_.MakeGrid(1, -1, 0));
    // A height grid of 41 is refused although its 1681 vertices would fit, so 40 is its own cap.
    EXPECT_FALSE(shape_.MakeHeightGrid(1, 41, 0));
}

TEST_F(ShapeTest, DoubleSidedAppendsEachTriangleReversed) {
    // Alloc makes arrays for three vertices and one triangle but no buffers, so the indices are
    // written by hand before the later steps.
    shape_.Alloc(3, 1);
    shape_.m_pIndices[0] = 0;
    shape_.m_pIndices[1] = 1;
    shape_.m_pIndices[2] = 2;
    EXPECT_TRUE(shape_.MakeDoubleSided());
    EXPECT_EQ(shape_.m_dwTriangles, 2u);
    EXPECT_EQ(shape_.m_pIndices[3], 2);
    EXPECT_EQ(shape_.m_pIndices[4], 1);
    EXPECT_EQ(shape_.m_pIndices[5], 0);
    // Normals and upload run after doubling, so the buffer holds both windings: 12 bytes for two
    // triangles.
    EXPECT_TRUE(shape_.ComputeNormals());
    EXPECT_TRUE(shape_.Upload());
    EXPECT_EQ(IndexBytes(), 12u);
}

TEST_F(ShapeTest, ReleaseOfAnUnbuiltShapeDoesNothing) {
    // Release of a shape with no buffers still succeeds, and Release after building leaves both
    // pointers null.
    EXPECT_TRUE(shape_.Release());
    EXPECT_EQ(shape_.m_pVB, nullptr);
    EXPECT_EQ(shape_.m_pIB, nullptr);
    ASSERT_TRUE(shape_.MakeCube(1, 0));
    EXPECT_TRUE(shape_.Release());
    EXPECT_EQ(shape_.m_pVB, nullptr);
    EXPECT_EQ(shape_.m_pIB, nullptr);
}

TEST_F(ShapeTest, GeneratingAgainReplacesTheBuffers) {
    ASSERT_TRUE(shape_.MakeCube(1, 0));
    ASSERT_TRUE(shape_.MakeOctahedron(1, 0));
    // 6 vertices of 32 bytes is the octahedron's size, not the cube's 8, so the cube's buffer was
    // replaced, and the new one still draws.
    EXPECT_EQ(VertexBytes(), 6u * 32u);
    EXPECT_TRUE(shape_.Draw());
}

TEST_F(ShapeTest, BufferHelpersCreateExactSizesAndRefuseOversizedFills) {
    IDirect3DVertexBuffer8* vb = nullptr;
    // The buffer is exactly the requested 128 bytes, in the default pool with no usage flags, and
    // keeps the FVF given.
    ASSERT_EQ(CreateVertexBufferFVF(&vb, 128, 0x42), D3D_OK);
    D3DVERTEXBUFFER_DESC d{};
    vb->GetDesc(&d);
    EXPECT_EQ(d.Size, 128u);
    EXPECT_EQ(d.FVF, 0x42u);
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(d.Usage, 0u);
    BYTE bytes[256] = {1, 2, 3};
    EXPECT_EQ(FillVertexBuffer(bytes, &vb, 128), D3D_OK);
    // Filling 256 bytes into a 128-byte buffer fails instead of writing past its end.
    EXPECT_TRUE(FAILED(FillVertexBuffer(bytes, &vb, 256)));
    ASSERT_EQ(CreateVertexBufferFVF(&vb, 64, 274), D3D_OK);
    vb->GetDesc(&d);
    EXPECT_EQ(d.Size, 64u);
    vb->Release();

    IDirect3DIndexBuffer8* ib = nullptr;
    // 72 bytes of 16-bit indices, enough for twelve triangles.
    ASSERT_EQ(CreateIndexBuffer16(&ib, 72), D3D_OK);
    D3DINDEXBUFFER_DESC id{};
    ib->GetDesc(&id);
    EXPECT_EQ(id.Size, 72u);
    EXPECT_EQ(id.Format, D3DFMT_INDEX16);
    EXPECT_EQ(FillIndexBuffer(bytes, &ib, 72), D3D_OK);
    ib->Release();
}

}  // namespace
}  // namespace graphics_test
