// Cells with their display meshes on a device: drawing around the player, building triangles
// from a mesh, the separate collision mesh, the debug draw and picking.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/window_globals.h"
#include "game/ball.h"
#include "game/cell_set.h"
#include "game/field.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "platform/d3dx8/math.h"
#include "tests/game/cell/cell_test_support.h"
#include "tests/graphics/graphics_fixture.h"
#include "tests/test_window.h"

namespace cell_test {
namespace {

// Two triangles of a unit quad in the x-z plane at height 0, wound to face up.
const char* kQuadMesh =
    "xof 0303txt 0032\nMesh {\n 4;\n 0;0;0;, 0;0;1;, 1;0;1;, 1;0;0;;\n 2;\n 3;0,1,2;, 3;0,2,3;;\n}\n";

class CellDeviceTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        test_support::WriteFile(dir_->path() / "x" / "quad.x", kQuadMesh);
        savedPlayer_ = g_field.m_player.m_part.m_body.m_vPos;
    }
    void TearDown() override {
        cell_->Release();
        set_.Clear();
        g_field.m_player.m_part.m_body.m_vPos = savedPlayer_;
        GraphicsTest::TearDown();
    }
    D3DMATRIX World() {
        D3DMATRIX m{};
        GetGraphicsDevice()->GetTransform(D3DTS_WORLD, &m);
        return m;
    }
    void SetWorld(float x) {
        MATRIX m;
        m.Translate(x, 0, 0);
        GetGraphicsDevice()->SetTransform(D3DTS_WORLD, &m);
    }

    std::unique_ptr<CELL> cell_ = std::make_unique<CELL>();
    CELL_SET set_;
    VECTOR savedPlayer_;
};

TEST_F(CellDeviceTest, DrawSetsFogAndLeavesPointFilteringWithoutBias) {
    GetGraphicsDevice()->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    GetGraphicsDevice()->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, std::bit_cast<DWORD>(2.0f));
    EXPECT_TRUE(set_.Draw());
    EXPECT_EQ(StageState(0, D3DTSS_MAGFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(StageState(0, D3DTSS_MIPFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(StageState(0, D3DTSS_MIPMAPLODBIAS), std::bit_cast<DWORD>(0.0f));
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), DWORD(FALSE));
    EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), DWORD(0xFFC8C8C8));
    EXPECT_EQ(RenderState(D3DRS_FOGVERTEXMODE), DWORD(D3DFOG_LINEAR));
    EXPECT_EQ(RenderState(D3DRS_FOGTABLEMODE), DWORD(D3DFOG_NONE));
    EXPECT_EQ(RenderState(D3DRS_FOGSTART), std::bit_cast<DWORD>(1000.0f));
    EXPECT_EQ(RenderState(D3DRS_FOGEND), std::bit_cast<DWORD>(100000.0f));
    EXPECT_EQ(set_.m_fScale, 2400.0f);
}

// The ground beyond the outer walls runs in quads tens of thousands deep past the fog's end,
// where the moving camera's far plane cuts them: fogged per pixel, they are the fog's colour
// there, as the sky is.
TEST_F(CellDeviceTest, FloorsAreFoggedPerPixelSoTheyReachTheFogColourWhereTheFarPlaneCutsThem) {
    // A floor from half a cell to sixty cells ahead of the eye, forty cells wide.
    test_support::WriteFile(dir_->path() / "x" / "long.x",
                            "xof 0303txt 0032\nMesh {\n 4;\n -20;0;0.5;, -20;0;60;, 20;0;60;, 20;0;0.5;;\n 2;\n"
                            " 3;0,1,2;, 3;0,2,3;;\n}\n");
    g_heightCells[5].m_mesh.Load("x\\long.x", MESH_VERTEX_FVF);
    g_wallCells[5].m_collision.m_vOffset = VECTOR(0, 0, 0);
    g_field.m_player.m_part.m_body.m_vPos = VECTOR(0, 0, 0);
    IDirect3DDevice8* device = GetGraphicsDevice();
    D3DXMATRIX view, projection;
    D3DXMatrixTranslation(&view, 0.0f, -1000.0f, 0.0f);
    D3DXMatrixPerspectiveFovLH(&projection, 0.785398f, 1.333333f, 100.0f, 100000.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    SetLighting(false);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    EXPECT_TRUE(set_.Draw());
    auto pixel = graphics_test::BackBufferPixel565;
    // The first row of floor under the black above the cut, against the fog colour (200, 200,
    // 200) in the picture's five and six bits.
    int first = 0;
    while (first < 479 && pixel(320, first) == 0) ++first;
    ASSERT_GT(first, 240);
    ASSERT_LT(first, 260);
    const unsigned p = pixel(320, first);
    EXPECT_LE(std::abs(int(p >> 11) - 24), 1) << std::hex << p;
    EXPECT_LE(std::abs(int(p >> 5 & 63) - 49), 2) << std::hex << p;
    EXPECT_LE(std::abs(int(p & 31) - 24), 1) << std::hex << p;
    // Nearer, the floor shows through.
    EXPECT_GT(pixel(320, 470) >> 11, 26u);
    g_heightCells[5].m_mesh.Release();
}

TEST_F(CellDeviceTest, DrawShowsOnlySlotsWithinSixtyThousandOneHundredOfThePlayer) {
    g_field.m_player.m_part.m_body.m_vPos = VECTOR(1000, 0, 0);
    struct Case {
        float slotX;
        bool drawn;
    } cases[] = {{61100.0f, true}, {61101.0f, false}, {-59100.0f, true}, {-59101.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slotX);
        // Only the floor's mesh is loaded; the wall cell gives the position.
        g_heightCells[5].m_mesh.Load("x\\quad.x", MESH_VERTEX_FVF);
        g_wallCells[5].m_collision.m_vOffset = VECTOR(c.slotX, 0, 0);
        SetWorld(-1);
        set_.Draw();
        const D3DMATRIX world = World();
        EXPECT_EQ(world._41, c.drawn ? c.slotX : -1.0f);
        EXPECT_EQ(world._11, c.drawn ? 2400.0f : 1.0f);
    }
}

TEST_F(CellDeviceTest, LoadAndBuildTakesTheTrianglesFromTheDisplayMesh) {
    EXPECT_TRUE(cell_->LoadAndBuild("x\\quad.x"));
    ASSERT_TRUE(cell_->m_mesh.m_bLoaded);
    COLLISION_MESH& mesh = cell_->m_collision;
    ASSERT_NE(mesh.m_pFlags, nullptr);
    EXPECT_TRUE(mesh.m_bOwnsArrays);
    EXPECT_EQ(mesh.m_nTriangles, 2u);
    EXPECT_GE(mesh.m_nVertices, 4u);
    EXPECT_EQ(mesh.m_pFlags[0] | mesh.m_pFlags[1], 0);
    mesh.m_vOffset = VECTOR(2400, 0, 0);
    VECTOR point, normal;
    EXPECT_TRUE(cell_->SweepGround(VECTOR(3000, 100, 1800), VECTOR(3000, -100, 1800), &point, &normal));
    EXPECT_NEAR(point.y, 0.0f, 1e-3f);
    // Written and read back, the triangles are the same.
    ASSERT_TRUE(mesh.WriteDec("x\\quad.dec"));
    auto copy = std::make_unique<COLLISION_MESH>();
    ASSERT_TRUE(copy->ReadDec("x\\quad.dec"));
    EXPECT_EQ(copy->m_nTriangles, 2u);
    EXPECT_EQ(std::memcmp(copy->m_pVertices, mesh.m_pVertices, mesh.m_nVertices * sizeof(MESH_VERTEX)), 0);
    EXPECT_EQ(copy->m_vOffset.x, 2400.0f);
}

TEST_F(CellDeviceTest, BuildingFromNoMeshFails) {
    EXPECT_FALSE(cell_->m_collision.BuildFromMesh(nullptr));
    EXPECT_TRUE(cell_->LoadAndBuild("x\\none.x"));
    EXPECT_EQ(cell_->m_collision.m_pFlags, nullptr);
}

TEST_F(CellDeviceTest, ColiPathLoadsTheCollisionMeshAndTheDisplayMeshWithoutColi) {
    test_support::WriteFile(dir_->path() / "x" / "quad_coli.x", kQuadMesh);
    ASSERT_TRUE(cell_->LoadWithCollisionMesh("x\\quad_coli.x"));
    EXPECT_STREQ(cell_->m_szName, "x\\quad_coli.x");
    EXPECT_NE(cell_->m_pCollisionMesh, nullptr);
    EXPECT_NE(cell_->m_pAdjacency, nullptr);
    EXPECT_TRUE(cell_->m_mesh.m_bLoaded);
    EXPECT_STREQ(cell_->m_mesh.m_szName, "x\\quad.x");
    EXPECT_EQ(cell_->m_collision.m_pFlags, nullptr);  // no triangles are built from it
    cell_->Release();
    EXPECT_EQ(cell_->m_pCollisionMesh, nullptr);
    EXPECT_EQ(cell_->m_pAdjacency, nullptr);
    EXPECT_FALSE(cell_->m_mesh.m_bLoaded);
    EXPECT_FALSE(cell_->LoadWithCollisionMesh("x\\missing_coli.x"));
    EXPECT_NE(Log().find("open error -> x\\missing_coli.x"), std::string::npos);
}

TEST_F(CellDeviceTest, DebugDrawPlacesTheCellAndEndsSolidAndLit) {
    FillTriangle(cell_->m_collision, VECTOR(0, 0, 0), VECTOR(0, 0, 1), VECTOR(1, 0, 0), VECTOR(10, 20, 30));
    MODEL_OBJECT object;
    SetFillMode(D3DFILL_WIREFRAME);
    SetLighting(false);
    for (int mode : {0, 1, 2}) {
        cell_->DebugDraw(&object, mode);
        EXPECT_EQ(object.m_vPos.y, 20.0f);
        EXPECT_EQ(World()._43, 30.0f);
        EXPECT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
        EXPECT_EQ(RenderState(D3DRS_LIGHTING), DWORD(TRUE));
    }
}

TEST_F(CellDeviceTest, BallMeshLoadsOnceAndAMissingOneOnlyLeavesItsLogLine) {
    BALL::Load();
    EXPECT_FALSE(g_ballMesh.m_bLoaded);
    EXPECT_NE(Log().find("OpenError -> x\\object\\ball.x"), std::string::npos);
    test_support::WriteFile(dir_->path() / "x" / "object" / "ball.x", kQuadMesh);
    BALL::Load();
    EXPECT_TRUE(g_ballMesh.m_bLoaded);
    BALL::Release();
    EXPECT_FALSE(g_ballMesh.m_bLoaded);
}

// Picking projects the corners (x, z, -y) x 2400 through the camera: with no view and a
// projection of 1 / 2400, cell point (x, ., z) lands on pixel (320 + 320 x, 240 - 240 z).
class CellPickTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        window_ = std::make_unique<test_support::ScopedTestWindow>("CellPickTest");
        g_hWnd = window_->get();
        savedView_ = g_matView;
        savedProj_ = g_matProj;
        g_matView = MATRIX();
        g_matProj = MATRIX();
        g_matProj.Scale(1.0f / 2400.0f, 1.0f / 2400.0f, 1.0f / 2400.0f);
    }
    void TearDown() override {
        g_matView = savedView_;
        g_matProj = savedProj_;
        window_.reset();
        g_hWnd = nullptr;
        ScratchTest::TearDown();
    }
    std::unique_ptr<test_support::ScopedTestWindow> window_;
    MATRIX savedView_, savedProj_;
    std::unique_ptr<CELL> cell_ = std::make_unique<CELL>();
};

TEST_F(CellPickTest, PointPicksTheFirstTriangleUnderIt) {
    // Triangle 0 lies beside the centre; 1 and 2 both cover it.
    Fill(cell_->m_collision,
         {VECTOR(0.5f, 0, 0.5f), VECTOR(0.5f, 0, 0.9f), VECTOR(0.9f, 0, 0.5f), VECTOR(-0.5f, 0, -0.5f),
          VECTOR(-0.5f, 0, 0.5f), VECTOR(0.5f, 0, -0.5f), VECTOR(-0.6f, 1, -0.6f), VECTOR(-0.6f, 1, 0.6f),
          VECTOR(0.6f, 1, -0.6f)},
         {0, 1, 2, 3, 4, 5, 6, 7, 8});
    float scale = 0.0f;
    const VECTOR r = cell_->FindNearest(VECTOR(320, 240, 0), &scale);
    EXPECT_EQ(scale, 2400.0f);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(cell_->m_nSelected, 1);
    EXPECT_EQ(cell_->m_collision.m_pHits[1], 1);
    EXPECT_EQ(cell_->m_collision.m_pHits[2], 0);
    cell_->FindNearest(VECTOR(5, 5, 0), &scale);
    EXPECT_EQ(cell_->m_nSelected, -1);
}

}  // namespace
}  // namespace cell_test
