/*
 * Exercises the lake water. CreateBumpMap fills a signed ripple texture. LAKE::Create makes that
 * bump map before it loads the lake picture and its vertex buffers. Animate advances the static
 * LAKE::s_fTime and turns m_matBump, and BeginStages and EndStages set up, then restore, the two
 * texture stages that bend the lake lookup. The g_bumpWaves list hangs BUMP_WAVE nodes off the
 * static s_head and s_pTail, and its DrawAll also advances s_fTime. The fixture zeroes s_fTime,
 * frees the waves and g_lakes[0], and tests needing the shipped data skip without it.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects/lake.h"
#include "graphics/buffer.h"
#include "tests/effects/scenery/scenery_fixture.h"

namespace scenery_test {
namespace {

using LakeTest = SceneryTest;

TEST_F(LakeTest, TheBumpMapIsARippleOfSignedOffsets) {
    IDirect3DTexture8* bump = CreateBumpMap(256, 256, D3DFMT_V8U8);
    ASSERT_NE(bump, nullptr);
    // V8U8 holds two signed bytes per texel, so a 256-wide row spans 512 bytes; that is why the
    // scan below runs x to 512 and steps rows by the pitch.
    EXPECT_EQ(bump->GetLevelCount(), 1u);
    D3DSURFACE_DESC desc{};
    bump->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_V8U8);
    EXPECT_EQ(desc.Width, 256u);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(bump->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const std::int8_t*>(lr.pBits);
    EXPECT_EQ(bytes[0], 112);  // 64 + 32 + 16 at the ring's centre
    EXPECT_EQ(bytes[1], 0);
    int widest = 0;
    bool varies = false;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            const int v = bytes[y * lr.Pitch + x];
            widest = std::max(widest, std::abs(v));
            // Each byte is compared with the same channel of the first texel, which x % 2 picks,
            // so varies turns true only if the map is not one flat value.
            varies = varies || v != bytes[x % 2];
        }
    bump->UnlockRect(0);
    bump->Release();
    EXPECT_LE(widest, 112);
    EXPECT_TRUE(varies);
}

TEST_F(LakeTest, ABumpMapThatCannotBeMadeIsLogged) {
    // A zero width makes texture creation fail; the function returns null and writes its failure
    // line to the log.
    EXPECT_EQ(CreateBumpMap(0, 256, D3DFMT_V8U8), nullptr);
    EXPECT_NE(Log().find("CreateBumpMap -> テクスチャの生成に失敗"), std::string::npos);
}

TEST_F(LakeTest, AOneByteFormatIsLeftUnfilledNotOverrun) {
    // With one byte per texel the texture is still made but not filled, so its first byte stays 0.
    IDirect3DTexture8* bump = CreateBumpMap(16, 16, D3DFMT_L8);
    ASSERT_NE(bump, nullptr);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(bump->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const BYTE*>(lr.pBits)[0], 0);
    bump->UnlockRect(0);
    bump->Release();
}

TEST_F(LakeTest, AMissingLakePictureFailsWithTheBumpMapAlreadyMade) {
    LAKE lake;
    // Create makes the bump map first and then stops at the missing picture, so the lake texture
    // and quad buffer stay null while the bump map exists; Release still frees it.
    EXPECT_FALSE(lake.Create("image\\Lake.bmp"));
    EXPECT_NE(lake.m_pBumpTexture, nullptr);
    EXPECT_EQ(lake.m_pLakeTexture, nullptr);
    EXPECT_EQ(lake.m_pQuadVB, nullptr);
    lake.Release();
    EXPECT_EQ(lake.m_pBumpTexture, nullptr);
    EXPECT_NE(Log().find("OpenError -> image\\Lake.bmp"), std::string::npos);
}

TEST_F(LakeTest, TheShippedLakeBuildsItsTexturesAndGrid) {
    if (!EnterGameDir()) GTEST_SKIP() << "no data set";
    CreateLake();
    LAKE& lake = g_lakes[0];
    ASSERT_NE(lake.m_pLakeTexture, nullptr);
    D3DSURFACE_DESC desc{};
    lake.m_pLakeTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_GT(lake.m_pLakeTexture->GetLevelCount(), 1u);
    EXPECT_NE(lake.m_pBumpTexture, nullptr);
    EXPECT_NE(lake.m_pQuadVB, nullptr);
    ASSERT_NE(lake.m_pGridVB, nullptr);
    // The grid's two triangles are read as six vertices. Each lies at height 10 with an upward
    // normal, x spans -5000 to 0 and v reaches 0.7.
    EXPECT_EQ(lake.m_nGridTriangles, 2);
    BYTE* data = nullptr;
    ASSERT_EQ(lake.m_pGridVB->Lock(0, 0, &data, 0), D3D_OK);
    const auto* v = reinterpret_cast<const MESH_VERTEX*>(data);
    float minX = 1e9f, maxX = -1e9f, maxV = 0.0f;
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].y, 10.0f);
        EXPECT_FLOAT_EQ(v[i].ny, 1.0f);
        minX = std::min(minX, v[i].x), maxX = std::max(maxX, v[i].x), maxV = std::max(maxV, v[i].v);
    }
    lake.m_pGridVB->Unlock();
    EXPECT_FLOAT_EQ(minX, -5000.0f);
    EXPECT_FLOAT_EQ(maxX, 0.0f);
    EXPECT_FLOAT_EQ(maxV, 0.7f);
    ReleaseLake();
    EXPECT_EQ(lake.m_pLakeTexture, nullptr);
    EXPECT_EQ(lake.m_pGridVB, nullptr);
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

TEST_F(LakeTest, ThirtyFiveStepsTurnTheBumpMatrixHalfRound) {
    LAKE lake;
    // Each Animate adds 0.01 to the time, so 35 calls give 0.35. s_fTime belongs to the class, not
    // to this lake, which is why the fixture resets it.
    for (int i = 0; i < 35; ++i) lake.Animate();
    EXPECT_NEAR(LAKE::s_fTime, 0.35f, 1e-5f);
    EXPECT_NEAR(lake.m_matBump._11, -0.04f, 1e-4f);
    EXPECT_NEAR(lake.m_matBump._22, -0.04f, 1e-4f);
    EXPECT_NEAR(lake.m_matBump._12, 0.0f, 1e-3f);
    EXPECT_NEAR(lake.m_matBump._21, 0.0f, 1e-3f);
    // At this time the diagonal is -0.04 and the off-diagonal terms vanish, a scaled rotation
    // turned half round; the off-diagonals stay opposite, as in a rotation.
    EXPECT_FLOAT_EQ(lake.m_matBump._12, -lake.m_matBump._21);
}

TEST_F(LakeTest, TheStagesBendTheLakeLookupAndArePutBack) {
    LAKE lake;
    lake.m_pBumpTexture = CreateBumpMap(16, 16, D3DFMT_V8U8);
    lake.Animate();
    IDirect3DDevice8* device = GetGraphicsDevice();
    D3DXMATRIX before;
    // Setting a known texture-1 transform before BeginStages lets the test check that EndStages
    // puts back exactly this matrix, seen as _22 = 3 afterwards.
    D3DXMatrixScaling(&before, 2.0f, 3.0f, 4.0f);
    device->SetTransform(D3DTS_TEXTURE1, &before);

    lake.BeginStages();
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_BUMPENVMAP));
    EXPECT_EQ(StageState(0, D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_FLOAT_EQ(StageFloat(0, D3DTSS_BUMPENVMAT00), lake.m_matBump._11);
    EXPECT_FLOAT_EQ(StageFloat(0, D3DTSS_BUMPENVMAT01), lake.m_matBump._12);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    // Stage 1 takes the camera-space position as three coordinates divided by the last one, and
    // these run through the texture-1 transform checked next.
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), static_cast<DWORD>(D3DTSS_TCI_CAMERASPACEPOSITION | 1));
    EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT3 | D3DTTFF_PROJECTED));
    D3DMATRIX m{};
    device->GetTransform(D3DTS_TEXTURE1, &m);
    EXPECT_FLOAT_EQ(m._11, 0.8f);
    EXPECT_FLOAT_EQ(m._31, 0.5f);
    EXPECT_FLOAT_EQ(m._32, -0.5f);
    EXPECT_FLOAT_EQ(m._44, 0.0f);

    lake.EndStages();
    device->GetTransform(D3DTS_TEXTURE1, &m);
    EXPECT_FLOAT_EQ(m._22, 3.0f);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    // Stage 1 is left with plain coordinates, not a projected camera-space lookup.
    EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(0, D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_FLOAT_EQ(StageFloat(0, D3DTSS_BUMPENVMAT11), 0.0f);
    EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(StageState(0, D3DTSS_MIPFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(StageState(0, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    // t starts as a non-null dummy, so the check passes only if GetTexture really writes null,
    // which shows EndStages unbound texture 1.
    IDirect3DBaseTexture8* t = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    device->GetTexture(1, &t);
    EXPECT_EQ(t, nullptr);
    lake.Release();
}

TEST_F(LakeTest, WavesKeepTheirNodesWhenTheMeshIsMissing) {
    g_bumpWaves.Add("x\\none.x", 3, VECTOR(1.0f, 2.0f, 3.0f), 50.0f);
    // A missing mesh does not stop Add. Each node is linked with m_bLoaded false and keeps its
    // position, scale and number, and 300 is kept as its low byte, 44.
    g_bumpWaves.Add("x\\none2.x", 300, VECTOR(), 1.0f);
    BUMP_WAVE* first = BUMP_WAVE::s_head.m_pNext;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->m_pNext, nullptr);
    EXPECT_EQ(BUMP_WAVE::s_pTail, first->m_pNext);
    EXPECT_FALSE(first->m_bLoaded);
    EXPECT_FLOAT_EQ(first->m_vPos.z, 3.0f);
    EXPECT_FLOAT_EQ(first->m_fScale, 50.0f);
    EXPECT_EQ(first->m_nNumber, 3);
    EXPECT_EQ(first->m_pNext->m_nNumber, 300 & 0xff);

    first->Unlink(first, first->m_pNext);  // the tail goes: the tail moves back
    EXPECT_EQ(BUMP_WAVE::s_pTail, first);
    EXPECT_EQ(first->m_pNext, nullptr);
    g_bumpWaves.FreeAll();
    EXPECT_EQ(BUMP_WAVE::s_head.m_pNext, nullptr);
    EXPECT_EQ(BUMP_WAVE::s_pTail, &BUMP_WAVE::s_head);
    EXPECT_NE(Log().find("OpenError -> x\\none.x"), std::string::npos);
}

TEST_F(LakeTest, WithoutWavesTheWaterStillTurnsAndRestoresTheStages) {
    // With no waves, each DrawAll still adds 0.01 to s_fTime, and afterwards the stage and render
    // states are back at the field's settings.
    g_bumpWaves.DrawAll();
    g_bumpWaves.DrawAll();
    EXPECT_NEAR(LAKE::s_fTime, 0.02f, 1e-6f);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(0, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
}

TEST_F(LakeTest, TheShippedWaterMeshLoadsIntoAWave) {
    if (!EnterGameDir()) GTEST_SKIP() << "no data set";
    g_bumpWaves.Add("x\\water.x", 0, VECTOR(9600.0f, -110.0f, 9600.0f), 8640.0f);
    BUMP_WAVE* wave = BUMP_WAVE::s_head.m_pNext;
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(wave->m_bLoaded);
    EXPECT_EQ(wave->m_dwFVF, MESH_VERTEX_FVF);
    // One bump-map repeat across the surface: the first stage clamps.
    BYTE* data = nullptr;
    ASSERT_EQ(wave->m_pVB->Lock(0, 0, &data, 0), D3D_OK);
    const auto* v = reinterpret_cast<const MESH_VERTEX*>(data);
    float maxU = 0.0f;
    for (DWORD i = 0; i < wave->m_pMesh->GetNumVertices(); ++i) maxU = std::max(maxU, std::max(v[i].u, v[i].v));
    wave->m_pVB->Unlock();
    EXPECT_FLOAT_EQ(maxU, 1.0f);
    g_bumpWaves.DrawAll();
    EXPECT_FLOAT_EQ(wave->m_pMaterials[0].Diffuse.a, 0.8f);
    g_bumpWaves.FreeAll();
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

}  // namespace
}  // namespace scenery_test
