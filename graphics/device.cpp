/*
 * Creates the process's Direct3D 8 object and a full-screen 640 x 480 device for a window, then
 * keeps the device's back buffer and depth surface beside it, plus one extra 1024 x 512 depth
 * surface. CreateGraphicsDevice fills the present parameters, picks how vertices are processed,
 * applies the default render states and writes the device's capabilities and every adapter's
 * display modes to the log. ReleaseGraphicsDevice drops each object and nulls its pointer. The
 * shader helpers assemble a file, create the shader on the device and hand back a handle that the
 * matching free function deletes.
 */
#include "graphics/device.h"

#include <cstring>

#include "core/log.h"
#include "graphics/render_state.h"
#include "platform/d3dx8/shader.h"
#include "platform/win32/win32.h"

// Declared ahead because CreateGraphicsDevice calls it before its body appears.
static void LogDeviceCaps();

IDirect3D8* g_pD3D = nullptr;
IDirect3DDevice8* g_pDevice = nullptr;
D3DPRESENT_PARAMETERS g_d3dpp;
IDirect3DSurface8* g_pBackBuffer = nullptr;
IDirect3DSurface8* g_pZBuffer = nullptr;
// Made by CreateGraphicsDevice with the device's depth format and multisample type;
// GetRenderTargetDepth hands it out.
IDirect3DSurface8* g_pRenderZBuffer = nullptr;

namespace {

// A null pointer is passed over, so a second call on the same global does nothing.
template <class T>
void ReleaseAndClear(T** object) {
    if (*object) {
        (*object)->Release();
        *object = nullptr;
    }
}

// Only the formats listed get a name; any other format is logged as "other".
const char* FormatName(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8: return "R8G8B8";
    case D3DFMT_A8R8G8B8: return "A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_X1R5G5B5: return "X1R5G5B5";
    case D3DFMT_A1R5G5B5: return "A1R5G5B5";
    case D3DFMT_A4R4G4B4: return "A4R4G4B4";
    case D3DFMT_R3G3B2: return "R3G3B2";
    case D3DFMT_A8: return "A8";
    case D3DFMT_A8R3G3B2: return "A8R3G3B2";
    case D3DFMT_X4R4G4B4: return "X4R4G4B4";
    case D3DFMT_A8P8: return "A8P8";
    case D3DFMT_P8: return "P8";
    default: return "other";
    }
}

}  // namespace

// Returns 0 on any failure up to device creation, with the Direct3D object released and both
// pointers null; later surface failures are only logged.
int CreateGraphicsDevice(HWND window) {
    g_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!g_pD3D) {
        LogPrintf("Direct3Dの作成に失敗");
        return 0;
    }
    D3DDISPLAYMODE mode;
    if (FAILED(g_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        LogPrintf("ディスプレイモードの取得に失敗しました\n");
        ReleaseAndClear(&g_pD3D);
        return 0;
    }

    // Zeroing first leaves every field that is not set below at 0.
    std::memset(&g_d3dpp, 0, sizeof g_d3dpp);
    g_d3dpp.BackBufferWidth = 640;
    g_d3dpp.BackBufferHeight = 480;
    g_d3dpp.BackBufferFormat = D3DFMT_R5G6B5;
    g_d3dpp.BackBufferCount = 1;
    g_d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;
    g_d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    g_d3dpp.hDeviceWindow = window;
    g_d3dpp.Windowed = FALSE;
    g_d3dpp.EnableAutoDepthStencil = TRUE;
    g_d3dpp.AutoDepthStencilFormat = D3DFMT_D16;
    // Allows the back buffer to be locked.
    g_d3dpp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // 0 asks for the adapter's default refresh rate in full-screen mode.
    g_d3dpp.FullScreen_RefreshRateInHz = 0;
    g_d3dpp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    // ShowCursor lowers a display counter by one each call, so looping until it drops below zero
    // hides the cursor however many times it was shown before.
    while (ShowCursor(FALSE) >= 0) {
    }
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_SYSMENU));

    D3DCAPS8 caps;
    std::memset(&caps, 0, sizeof caps);
    g_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    HRESULT hr;
    // Devices reporting vertex shader 1.0 or later get hardware vertex processing; any other
    // device tries software processing on the HAL, then the reference rasteriser.
    if (caps.VertexShaderVersion >= static_cast<DWORD>(D3DVS_VERSION(1, 0))) {
        hr = g_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &g_d3dpp, &g_pDevice);
    } else {
        hr = g_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &g_d3dpp, &g_pDevice);
        if (SUCCEEDED(hr)) {
            LogPrintf("CreateDevice -> HAL [SOFTWARE]");
        } else {
            hr = g_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, &g_d3dpp,
                                      &g_pDevice);
            if (SUCCEEDED(hr)) LogPrintf("CreateDevice -> REF [HARDWARE]");
        }
    }
    // Both the result and the pointer are checked before the device is used.
    if (FAILED(hr) || !g_pDevice) {
        // Nothing else of the device exists yet: only the Direct3D object goes.
        g_pDevice = nullptr;
        ReleaseAndClear(&g_pD3D);
        return 0;
    }

    if (FAILED(g_pDevice->GetRenderTarget(&g_pBackBuffer))) LogPrintf("バックバッファの取得に失敗");
    if (FAILED(g_pDevice->GetDepthStencilSurface(&g_pZBuffer))) LogPrintf("Ｚバッファの取得に失敗");
    // This surface's size is set here and does not follow the 640 x 480 back buffer.
    if (FAILED(g_pDevice->CreateDepthStencilSurface(1024, 512, g_d3dpp.AutoDepthStencilFormat,
                                                    g_d3dpp.MultiSampleType, &g_pRenderZBuffer)))
        LogPrintf("レンタリング用のバッファの生成に失敗");

    // Render states and caps need the device, and LogAdapters needs g_pD3D, so these run only
    // after creation succeeds.
    SetDefaultRenderStates();
    LogDeviceCaps();
    LogAdapters();
    // Clears colour to 0 and depth to 1.0, the far plane.
    g_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    return 1;
}

// Each pointer is nulled as it goes, so calling this again releases nothing twice; the result is
// always true.
bool ReleaseGraphicsDevice() {
    LogSection("Delete -> Direct3D Device");
    ReleaseAndClear(&g_pBackBuffer);
    ReleaseAndClear(&g_pZBuffer);
    ReleaseAndClear(&g_pDevice);
    ReleaseAndClear(&g_pD3D);
    ReleaseAndClear(&g_pRenderZBuffer);
    return true;
}

IDirect3DDevice8* GetGraphicsDevice() { return g_pDevice; }
IDirect3DSurface8* GetBackBufferSurface() { return g_pBackBuffer; }
IDirect3DSurface8* GetRenderTargetDepth() { return g_pRenderZBuffer; }
D3DPRESENT_PARAMETERS* GetPresentParams() { return &g_d3dpp; }

// Blend, culling and depth go through the render-state helpers; the rest are set on the device
// directly, with ambient at 0xffffffff so ambient light is full white.
bool SetDefaultRenderStates() {
    SetBlendMode(BLEND_ALPHA);
    SetAlphaBlend(true);
    SetCulling(true);
    SetZEnable(true);
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xffffffff);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    return true;
}

static void LogDeviceCaps() {
    D3DCAPS8 caps;
    std::memset(&caps, 0, sizeof caps);
    g_pDevice->GetDeviceCaps(&caps);
    // Bytes; the shift by 10 below turns them into KB, so 33554432 bytes log as 32768KB.
    UINT memory = g_pDevice->GetAvailableTextureMem();
    LogPrintf("\n\n");
    LogSeparator(false);
    LogPrintf("// <生成された DirectGraphicsDeviceの性能>\n// ");
    LogPrintf("// 最大プリミティブ= %d", static_cast<int>(caps.MaxPrimitiveCount));
    LogPrintf("// 最大ライト      = %d", static_cast<int>(caps.MaxActiveLights));
    LogPrintf("// 頂点フォグ      = %d", (caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX) ? 1 : 0);
    LogPrintf("// ピクセルフォグ  = %d", (caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) ? 1 : 0);
    LogPrintf("// フォグの最大範囲= %d", (caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE) ? 1 : 0);
    LogPrintf("// Texture最大     = %dKB", static_cast<int>(memory >> 10));
    LogPrintf("// 横幅            = %d", static_cast<int>(caps.MaxTextureWidth));
    LogPrintf("// 高さメモリ      = %d", static_cast<int>(caps.MaxTextureHeight));
    LogPrintf("// TextureStage    = %d", static_cast<int>(caps.MaxSimultaneousTextures));
    LogPrintf("// アルファ        = %d", (caps.TextureCaps & D3DPTEXTURECAPS_ALPHA) ? 1 : 0);
    LogPrintf("// ミップマップ    = %d", (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) ? 1 : 0);
    LogPrintf("// バンプマップ    = %d", (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) ? 1 : 0);
    LogSeparator(false);
    LogPrintf("\n\n");
}

// Logs each adapter's description as a section followed by its display modes, and returns the
// adapter count.
int LogAdapters() {
    UINT count = g_pD3D->GetAdapterCount();
    for (UINT i = 0; i < count; ++i) {
        D3DADAPTER_IDENTIFIER8 id;
        std::memset(&id, 0, sizeof id);
        g_pD3D->GetAdapterIdentifier(i, 0, &id);
        char line[MAX_DEVICE_IDENTIFIER_STRING];
        std::memcpy(line, id.Description, sizeof line);
        // Forces a terminator, so a description that fills the whole array still ends inside the
        // buffer.
        line[sizeof line - 1] = '\0';
        LogSection(line);
        LogDisplayModes(i);
    }
    return static_cast<int>(count);
}

void LogDisplayModes(UINT adapter) {
    UINT count = g_pD3D->GetAdapterModeCount(adapter);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode;
        // A mode that cannot be enumerated is skipped, not logged.
        if (FAILED(g_pD3D->EnumAdapterModes(adapter, i, &mode))) continue;
        LogPrintf("//\t%d x %d (%d Hz) - %s", static_cast<int>(mode.Width), static_cast<int>(mode.Height),
                  static_cast<int>(mode.RefreshRate), FormatName(mode.Format));
    }
}

// The assembled code buffer is released whether or not the device accepts it; assembly failures
// come back without a log line here.
HRESULT LoadVertexShader(const char* path, DWORD* handle, const DWORD* declaration) {
    ID3DXBuffer* code = nullptr;
    HRESULT hr = D3DXAssembleShaderFromFileA(path, 0, nullptr, &code, nullptr);
    if (FAILED(hr)) return hr;
    hr = GetGraphicsDevice()->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()),
                                                 handle, 0);
    code->Release();
    if (FAILED(hr)) LogPrintf("LoadVertexShader -> %s (the device refuses the shader)", LOG_QUOTE(path).m_szText);
    // Any success code other than S_OK is reported as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT LoadPixelShader(const char* path, DWORD* handle) {
    *handle = 0;
    ID3DXBuffer* code = nullptr;
    HRESULT hr = D3DXAssembleShaderFromFileA(path, 0, nullptr, &code, nullptr);
    if (FAILED(hr)) return hr;
    hr = GetGraphicsDevice()->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), handle);
    code->Release();
    if (FAILED(hr)) LogPrintf("LoadPixelShader -> %s (the device refuses the shader)", LOG_QUOTE(path).m_szText);
    return FAILED(hr) ? hr : S_OK;
}

// A zero handle means no shader; resetting to zero makes a repeat call do nothing.
void FreeVertexShader(DWORD* handle) {
    if (*handle) GetGraphicsDevice()->DeleteVertexShader(*handle);
    *handle = 0;
}

void FreePixelShader(DWORD* handle) {
    if (*handle) GetGraphicsDevice()->DeletePixelShader(*handle);
    *handle = 0;
}
