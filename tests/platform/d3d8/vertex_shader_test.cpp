// Programmable vertex shaders on the device: declarations bind streams, constants reach c[],
// and the outputs feed the fixed-function fragment stage.
#include "tests/platform/d3d8/device_fixture.h"

namespace d3d8_test {
namespace {

using VertexShaderTest = DeviceTest;

// m4x4 oPos, v0, c0 / mov oD0, v5
const DWORD kFunction[] = {0xFFFE0101, 0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,
                           0x00000001, 0xD00F0000, 0x90E40005, 0x0000FFFF};
const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                              D3DVSD_END()};

struct V {
    float x, y, z;
    D3DCOLOR c;
};

TEST_F(VertexShaderTest, ShaderPlacesVerticesByItsConstantsAndPassesTheColour) {
    DWORD handle = 0;
    ASSERT_EQ(device_->CreateVertexShader(kDeclaration, kFunction, &handle, 0), D3D_OK);
    EXPECT_NE(handle, 0u);
    ASSERT_EQ(device_->SetVertexShader(handle), D3D_OK);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device_->SetVertexShaderConstant(0, identity, 4);
    V v[4] = {{-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}, {0, -1, 0.5f, 0xFFFF0000}};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
    EXPECT_EQ(Pixel(8, 16), 0xFFFF0000u);
    EXPECT_EQ(Pixel(24, 16), 0u);

    // Halving x through c0 leaves the outer half of the left half empty.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    identity[0] = 0.5f;
    device_->SetVertexShaderConstant(0, identity, 4);
    IDirect3DVertexBuffer8* vb = nullptr;
    device_->CreateVertexBuffer(sizeof v, 0, 0, D3DPOOL_DEFAULT, &vb);
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    device_->SetStreamSource(0, vb, sizeof(V));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(10, 16), 0xFFFF0000u);
    EXPECT_EQ(Pixel(4, 16), 0u);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);  // past the buffer
    device_->SetStreamSource(0, nullptr, 0);
    vb->Release();

    DWORD size = 0;
    EXPECT_EQ(device_->GetVertexShaderFunction(handle, nullptr, &size), D3D_OK);
    EXPECT_EQ(size, sizeof kFunction);
    EXPECT_EQ(device_->DeleteVertexShader(handle), D3D_OK);
    EXPECT_EQ(device_->SetVertexShader(handle), D3DERR_INVALIDCALL);
}

// m4x4 oPos, v0, c0 / mul oD0, v5, c4 / mov oD1, c5
const DWORD kScaledColours[] = {0xFFFE0101, 0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,
                                0x00000005, 0xD00F0000, 0x90E40005, 0xA0E40004,
                                0x00000001, 0xD00F0001, 0xA0E40005, 0x0000FFFF};

TEST_F(VertexShaderTest, ColoursPastOneOrBelowZeroReachTheStagesClamped) {
    DWORD handle = 0;
    ASSERT_EQ(device_->CreateVertexShader(kDeclaration, kScaledColours, &handle, 0), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(handle), D3D_OK);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device_->SetVertexShaderConstant(0, identity, 4);
    // Half grey modulated by the diffuse, the specular added after the stages.
    IDirect3DTexture8* grey = MakeTexture(2, 2, [](UINT, UINT) -> D3DCOLOR { return 0xFF808080; });
    device_->SetTexture(0, grey);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    struct Case {
        const char* name;
        float diffuse[4], specular[4];
        D3DCOLOR expected;
    };
    const Case cases[] = {
        {"diffuse of two", {2, 2, 2, 1}, {0, 0, 0, 0}, 0xFF808080},
        {"diffuse two, half, none", {2, 0.5f, 0, 1}, {0, 0, 0, 0}, 0xFF804000},
        {"negative specular", {1, 1, 1, 1}, {-1, -1, -1, 0}, 0xFF808080},
    };
    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    const V quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF},
                       {1, -1, 0.5f, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        device_->SetVertexShaderConstant(4, c.diffuse, 1);
        device_->SetVertexShaderConstant(5, c.specular, 1);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        EXPECT_TRUE(Near(Pixel(16, 16), c.expected)) << c.name;
    }
    device_->SetTexture(0, nullptr);
    grey->Release();
    device_->DeleteVertexShader(handle);
}

TEST_F(VertexShaderTest, SpecularIsAddedOnlyWhereTheShaderWritesIt) {
    // kFunction writes oD0 alone; kScaledColours also writes oD1 from c5.
    DWORD diffuseOnly = 0, withSpecular = 0;
    ASSERT_EQ(device_->CreateVertexShader(kDeclaration, kFunction, &diffuseOnly, 0), D3D_OK);
    ASSERT_EQ(device_->CreateVertexShader(kDeclaration, kScaledColours, &withSpecular, 0), D3D_OK);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float one[4] = {1, 1, 1, 1}, blueSpecular[4] = {0, 0, 1, 0};
    device_->SetVertexShaderConstant(0, identity, 4);
    device_->SetVertexShaderConstant(4, one, 1);
    device_->SetVertexShaderConstant(5, blueSpecular, 1);
    const V quad[4] = {{-1, 1, 0.5f, 0xFF804020}, {1, 1, 0.5f, 0xFF804020}, {-1, -1, 0.5f, 0xFF804020},
                       {1, -1, 0.5f, 0xFF804020}};
    struct Case {
        const char* name;
        DWORD shader;
        BOOL specular;
        D3DCOLOR expected;
    } const cases[] = {
        {"no oD1, specular on", diffuseOnly, TRUE, 0xFF804020},
        {"no oD1, specular off", diffuseOnly, FALSE, 0xFF804020},
        {"oD1, specular on", withSpecular, TRUE, 0xFF8040FF},
        {"oD1, specular off", withSpecular, FALSE, 0xFF804020},
        {"no oD1 again, specular on", diffuseOnly, TRUE, 0xFF804020},
    };
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device_->SetVertexShader(c.shader);
        device_->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        EXPECT_EQ(Pixel(16, 16), c.expected) << c.name;
    }
    device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device_->DeleteVertexShader(diffuseOnly);
    device_->DeleteVertexShader(withSpecular);
}

TEST_F(VertexShaderTest, MalformedTokensAreRefused) {
    const DWORD broken[] = {0xFFFE0101, 0x00000063, 0x0000FFFF};  // no such opcode
    DWORD handle = 7;
    EXPECT_EQ(device_->CreateVertexShader(kDeclaration, broken, &handle, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(handle, 0u);
}

}  // namespace
}  // namespace d3d8_test
