/*
 * Tests for graphics device start-up, release and shader loading, each run on the fixture's hidden
 * window with the log read back from the scratch folder. Start-up is expected to try a HAL with
 * hardware vertex processing, then a HAL with software vertex processing when the vertex shader
 * caps are below version one, then a pure reference device, and to end with no device, and g_pD3D
 * released, when none can be made. The remaining tests pin the present parameters, the three
 * surfaces, the default render states, the capability and display-mode lines in the log, and the
 * way release empties every global.
 */
#include "graphics/device.h"

#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

using DeviceTest = GraphicsTest;

// Caps hook that reports vertex shader version 0.0 for every device type, so start-up takes its
// path for hardware below vertex shader one.
void OldVertexShaders(D3DCAPS8* caps, D3DDEVTYPE) { caps->VertexShaderVersion = D3DVS_VERSION(0, 0); }

// Queries the live device on each call; the struct starts zeroed, so its fields read 0 if the call
// fills nothing.
D3DDEVICE_CREATION_PARAMETERS Creation() {
    D3DDEVICE_CREATION_PARAMETERS p{};
    GetGraphicsDevice()->GetCreationParameters(&p);
    return p;
}

TEST_F(DeviceTest, VertexShaderHalGetsHardwareProcessingWithoutACreateLine) {
    Start();
    EXPECT_EQ(Creation().DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(Creation().BehaviorFlags, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
    // Only a fallback writes a "CreateDevice ->" line, so the first-choice device leaves none.
    EXPECT_EQ(Log().find("CreateDevice ->"), std::string::npos);
}

TEST_F(DeviceTest, HalBelowVertexShaderOneFallsBackToSoftwareProcessing) {
    d3d8test::SetCapsHook(OldVertexShaders);
    Start();
    EXPECT_EQ(Creation().DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(Creation().BehaviorFlags, static_cast<DWORD>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    EXPECT_NE(Log().find("CreateDevice -> HAL [SOFTWARE]\n"), std::string::npos);
}

TEST_F(DeviceTest, SoftwareHalThatCannotBeMadeFallsBackToAPureReferenceDevice) {
    d3d8test::SetCapsHook(OldVertexShaders);
    // Only the HAL with software processing is made to fail, so start-up must step on to the
    // reference device with hardware processing and the pure flag.
    d3d8test::FailCreateDevice(D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    Start();
    EXPECT_EQ(Creation().DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(Creation().BehaviorFlags,
              static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE));
    std::string log = Log();
    EXPECT_NE(log.find("CreateDevice -> REF [HARDWARE]\n"), std::string::npos);
    // The failed HAL attempt must not be logged as if it had been made.
    EXPECT_EQ(log.find("HAL [SOFTWARE]"), std::string::npos);
}

TEST_F(DeviceTest, NoDeviceAtAllEndsStartUpAndReleasesTheDirect3DObject) {
    d3d8test::SetCapsHook(OldVertexShaders);
    // With both device types set to fail, start-up returns 0 and must release the Direct3D object
    // as well as leave no device.
    d3d8test::FailCreateDevice(D3DDEVTYPE_HAL, 0);
    d3d8test::FailCreateDevice(D3DDEVTYPE_REF, 0);
    EXPECT_EQ(CreateGraphicsDevice(window_), 0);
    EXPECT_EQ(GetGraphicsDevice(), nullptr);
    EXPECT_EQ(g_pD3D, nullptr);
    EXPECT_EQ(Log().find("CreateDevice ->"), std::string::npos);
}

TEST_F(DeviceTest, MissingDirect3DIsLogged) {
    // Direct3DCreate8 fails, so start-up stops at its first step and logs it.
    testctl::InjectFailure("Direct3DCreate8");
    EXPECT_EQ(CreateGraphicsDevice(window_), 0);
    EXPECT_NE(Log().find("Direct3Dの作成に失敗\n"), std::string::npos);
}

TEST_F(DeviceTest, UnreadableDisplayModeIsLoggedAndReleasesTheDirect3DObject) {
    // The display mode can only be queried after the Direct3D object exists, so this failure must
    // also release that object.
    d3d8test::FailAdapterDisplayMode(true);
    EXPECT_EQ(CreateGraphicsDevice(window_), 0);
    EXPECT_EQ(g_pD3D, nullptr);
    EXPECT_NE(Log().find("ディスプレイモードの取得に失敗しました\n\n"), std::string::npos);
}

TEST_F(DeviceTest, PresentParametersAskForAFullScreen16BitDevice) {
    Start();
    const D3DPRESENT_PARAMETERS* p = GetPresentParams();
    EXPECT_EQ(p->BackBufferWidth, 640u);
    EXPECT_EQ(p->BackBufferHeight, 480u);
    EXPECT_EQ(p->BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(p->BackBufferCount, 1u);
    EXPECT_EQ(p->SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p->hDeviceWindow, window_);
    EXPECT_FALSE(p->Windowed);
    EXPECT_TRUE(p->EnableAutoDepthStencil);
    EXPECT_EQ(p->AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(p->Flags, static_cast<DWORD>(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
    // A full-screen device needs the window restyled from the fixture's overlapped style to a
    // popup.
    EXPECT_EQ(GetWindowLongA(window_, GWL_STYLE), static_cast<LONG>(WS_POPUP | WS_SYSMENU));
}

// The render-target depth surface is 1024x512, not the 640x480 of the back buffer; the glyph
// texture test relies on the same 1024x512 size.
TEST_F(DeviceTest, SurfacesAreTheBackBufferTheDeviceDepthAndA1024By512Depth) {
    Start();
    D3DSURFACE_DESC desc{};
    ASSERT_NE(GetBackBufferSurface(), nullptr);
    GetBackBufferSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 640u);
    EXPECT_EQ(desc.Height, 480u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    ASSERT_NE(g_pZBuffer, nullptr);
    g_pZBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 640u);
    ASSERT_NE(GetRenderTargetDepth(), nullptr);
    GetRenderTargetDepth()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 512u);
    EXPECT_EQ(desc.Format, D3DFMT_D16);
}

TEST_F(DeviceTest, DefaultRenderStatesAreSetAtCreation) {
    Start();
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_SPECULARENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_LOCALVIEWER), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_COLORVERTEX), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0xffffffffu);
}

// Four states are changed away from their defaults first, so a passing test shows
// SetDefaultRenderStates rewrites each one and returns true.
TEST_F(DeviceTest, SetDefaultRenderStatesRestoresChangedStates) {
    Start();
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    EXPECT_TRUE(SetDefaultRenderStates());
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0xffffffffu);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
}

TEST_F(DeviceTest, CapabilityBlockReportsTextureMemoryInKilobytes) {
    // 1048576 bytes divided by 1024 gives the "1024KB" the log line must show.
    d3d8test::SetAvailableTextureMem(1048576);
    Start();
    std::string log = Log();
    EXPECT_NE(log.find("// <生成された DirectGraphicsDeviceの性能>\n// \n"), std::string::npos);
    EXPECT_NE(log.find("// Texture最大     = 1024KB\n"), std::string::npos);
    EXPECT_NE(log.find("// 最大ライト      = 8\n"), std::string::npos);
    EXPECT_NE(log.find("// バンプマップ    = 1\n"), std::string::npos);
}

TEST_F(DeviceTest, DisplayModesAreLoggedWithTheirFormatNames) {
    // A2B10G10R10 is expected as "other", a format with no name in the log, and a 0 Hz refresh is
    // logged as it stands.
    D3DDISPLAYMODE modes[] = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_A2B10G10R10},
                              {1024, 768, 0, D3DFMT_R5G6B5}};
    d3d8test::SetDisplayModes(modes, 3);
    Start();
    std::string log = Log();
    EXPECT_NE(log.find("//\t640 x 480 (60 Hz) - X8R8G8B8\n"), std::string::npos);
    EXPECT_NE(log.find("//\t800 x 600 (75 Hz) - other\n"), std::string::npos);
    EXPECT_NE(log.find("//\t1024 x 768 (0 Hz) - R5G6B5\n"), std::string::npos);
}

TEST_F(DeviceTest, AdapterSectionIsNamedByTheRenderer) {
    Start();
    D3DADAPTER_IDENTIFIER8 id{};
    // The description is read back from the adapter itself, so the check holds on any renderer.
    g_pD3D->GetAdapterIdentifier(0, 0, &id);
    EXPECT_NE(Log().find(std::string("//   desc:  ") + id.Description + "\n"), std::string::npos);
}

// Release must null all five globals; its log entry carries the same "//   desc:  " prefix as the
// adapter description.
TEST_F(DeviceTest, ReleaseLogsItsSectionAndEmptiesEveryGlobal) {
    Start();
    EXPECT_TRUE(ReleaseGraphicsDevice());
    EXPECT_EQ(g_pDevice, nullptr);
    EXPECT_EQ(g_pD3D, nullptr);
    EXPECT_EQ(g_pBackBuffer, nullptr);
    EXPECT_EQ(g_pZBuffer, nullptr);
    EXPECT_EQ(g_pRenderZBuffer, nullptr);
    EXPECT_NE(Log().find("//   desc:  Delete -> Direct3D Device\n"), std::string::npos);
}

// Freeing a zero handle must be a no-op that leaves the handle at zero.
TEST_F(DeviceTest, FreeingAZeroShaderHandleLeavesItZero) {
    Start();
    DWORD vs = 0, ps = 0;
    FreeVertexShader(&vs);
    FreePixelShader(&ps);
    EXPECT_EQ(vs, 0u);
    EXPECT_EQ(ps, 0u);
}

}  // namespace
}  // namespace graphics_test

namespace graphics_test {
namespace {

TEST_F(DeviceTest, LoadedVertexShaderGetsAHandleAndAFaultyFileReturnsItsFailure) {
    Start();
    // Files are written with forward slashes and loaded through backslash paths; Windows accepts
    // either separator.
    test_support::WriteFile("vsh/pass.vsh", "vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, v5\n");
    test_support::WriteFile("vsh/bad.vsh", "vs.1.1\nfrobnicate r0\n");
    // Stream 0 feeds v0 as a float3 position and v5 as a colour, the two registers the passing
    // shader reads.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                 D3DVSD_END()};
    DWORD handle = 0;
    EXPECT_EQ(LoadVertexShader("vsh\\pass.vsh", &handle, declaration), S_OK);
    EXPECT_NE(handle, 0u);
    FreeVertexShader(&handle);
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(FAILED(LoadVertexShader("vsh\\bad.vsh", &handle, declaration)));
    EXPECT_TRUE(FAILED(LoadVertexShader("vsh\\missing.vsh", &handle, declaration)));
    // Starting at 5 shows that a failed LoadPixelShader writes 0 to the handle rather than leaving
    // it.
    DWORD pixel = 5;
    EXPECT_TRUE(FAILED(LoadPixelShader("vsh\\bad.vsh", &pixel)));
    EXPECT_EQ(pixel, 0u);
}

}  // namespace
}  // namespace graphics_test
