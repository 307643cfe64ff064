// The Direct3D object: one adapter (the GL renderer), its display modes from SDL, the caps of a
// vertex-shader 1.1 HAL device, device creation, and the test controls over all of these.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3d8/device_impl.h"
#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"

namespace d3d8 {
namespace {

// Reported texture memory when no test has set a size: 256 MiB, that is 268,435,456 bytes.
// CreateDevice passes it into the device setup.
constexpr UINT kTextureMemory = 256u * 1024u * 1024u;

// Test state for the whole process, read by the Direct3D object and set through the d3d8test
// functions. Every field is read or written under the mutex, and a zero, null or empty value means
// the built-in behaviour.
struct Controls {
    std::mutex mutex;
    void (*capsHook)(D3DCAPS8*, D3DDEVTYPE) = nullptr;
    // Each pair makes CreateDevice fail with D3DERR_NOTAVAILABLE for that device type when every
    // bit of the DWORD is present in the behaviour flags. Several pairs may be listed, and any
    // match fails the call.
    std::vector<std::pair<D3DDEVTYPE, DWORD>> failures;
    UINT textureMemory = 0;
    // When not empty, replaces the display-mode list SDL would report.
    std::vector<D3DDISPLAYMODE> modes;
    bool failDisplayMode = false;
    UINT readBackWaitMs = 0;
};

// A function-local static, so it is built on first use, its construction is thread-safe, and every
// caller shares one instance.
Controls& C() {
    static Controls controls;
    return controls;
}

// Only the bit depth is looked at: 15 gives X1R5G5B5, 16 gives R5G6B5, and any other depth, 24 and
// 32 included, gives X8R8G8B8.
D3DFORMAT FormatOfSdl(Uint32 format) {
    switch (SDL_BITSPERPIXEL(format)) {
    case 15: return D3DFMT_X1R5G5B5;
    case 16: return D3DFMT_R5G6B5;
    default: return D3DFMT_X8R8G8B8;
    }
}

// The renderer's name, read once from a throwaway context.
std::string RendererName() {
    // call_once runs the probe a single time, even with concurrent callers. If the window or
    // context cannot be made, the name stays "OpenGL".
    static std::string name;
    static std::once_flag once;
    std::call_once(once, [] {
        name = "OpenGL";
        // The calling thread's current context is saved here and made current again at the end,
        // because the probe's own MakeCurrent calls replace it.
        SDL_GLContext previous = SDL_GL_GetCurrentContext();
        SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
        // The probe asks SDL for a 3.3 core profile context.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
            testctl::NotifyGraphicsLoaded();
            SDL_GL_MakeCurrent(window, context);
            if (const GLubyte* renderer = glGetString(GL_RENDERER)) name = reinterpret_cast<const char*>(renderer);
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
        if (previous) SDL_GL_MakeCurrent(previousWindow, previous);
    });
    return name;
}

// The display modes are a test list when one is set, or else every mode SDL reports for display 0.
// The test list is copied under the lock, and SDL is queried outside it. The result is never
// empty, which GetAdapterDisplayMode and CreateDevice rely on when they take front().
std::vector<D3DDISPLAYMODE> Modes() {
    {
        std::lock_guard lock(C().mutex);
        if (!C().modes.empty()) return C().modes;
    }
    std::vector<D3DDISPLAYMODE> modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        // A mode SDL fails to read is skipped rather than treated as an error. A negative count
        // from SDL runs no iterations.
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        modes.push_back({static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                         FormatOfSdl(m.format)});
    }
    // Fallback when nothing was read: 640x480 at 60 Hz, X8R8G8B8.
    if (modes.empty()) modes.push_back({640, 480, 60, D3DFMT_X8R8G8B8});
    return modes;
}

// Fresh, zero-filled caps for each call: a hardware transform-and-lighting device with vertex
// shader 1.1 and pixel shader version 0.0. GetDeviceCaps then lets the test hook amend this copy,
// and any field not set here stays zero.
D3DCAPS8 BuiltInCaps(D3DDEVTYPE type) {
    D3DCAPS8 c{};
    c.DeviceType = type;
    c.AdapterOrdinal = 0;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                   D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE |
                   D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                  D3DPSHADECAPS_FOGGOURAUD;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                           D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -1e8f;
    c.GuardBandRight = c.GuardBandBottom = 1e8f;
    c.StencilCaps = 0xFF;
    // The low word of FVFCaps counts texture coordinate sets, here 8, and D3DFVFCAPS_PSIZE says
    // vertices may carry a point size.
    c.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    c.TextureOpCaps = 0x03FFFFFF;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 0;
    c.MaxVertexBlendMatrices = 0;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    // Matches the 96 vec4 constants UploadUniforms sends to a shader program.
    c.MaxVertexShaderConst = 96;
    // No pixel shaders are offered.
    c.PixelShaderVersion = D3DPS_VERSION(0, 0);
    c.MaxPixelShaderValue = 0.0f;
    return c;
}

// A single adapter with ordinal 0. Every method that takes an adapter rejects any other ordinal,
// with D3DERR_INVALIDCALL or, for GetAdapterModeCount, a count of 0. Matches answers only
// IID_IDirect3D8.
class Direct3D final : public RefCounted<IDirect3D8> {
public:
    HRESULT RegisterSoftwareDevice(void*) override { return D3DERR_INVALIDCALL; }
    UINT GetAdapterCount() override { return 1; }

    // snprintf truncates to each field's size and always ends the string with a NUL. The first
    // call may open a hidden window to read the renderer name.
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id) override {
        if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
        *id = {};
        std::snprintf(id->Driver, sizeof id->Driver, "%s", "OpenGL");
        std::snprintf(id->Description, sizeof id->Description, "%s", RendererName().c_str());
        id->WHQLLevel = 1;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter) override {
        return adapter == 0 ? static_cast<UINT>(Modes().size()) : 0;
    }

    // Modes() is rebuilt for each call, so indices follow the test list when one is set and SDL's
    // list otherwise. An index at or past the end is refused.
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override {
        if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
        auto modes = Modes();
        if (mode >= modes.size()) return D3DERR_INVALIDCALL;
        *displayMode = modes[mode];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
        if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
        {
            std::lock_guard lock(C().mutex);
            // A test can make this fail, which also sends CreateDevice to its fallback mode.
            if (C().failDisplayMode) return D3DERR_NOTAVAILABLE;
        }
        SDL_DisplayMode m;
        // If SDL fails, the first listed mode is returned and the call still succeeds.
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
            *displayMode = {static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                            FormatOfSdl(m.format)};
        } else {
            *displayMode = Modes().front();
        }
        return D3D_OK;
    }

    // Any device type and format pair is accepted on adapter 0.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override {
        return adapter == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT format) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        FormatInfo info = InfoOf(format);
        // The palette formats are accepted for any usage, before the known-format check that would
        // refuse them.
        if (format == D3DFMT_P8 || format == D3DFMT_A8P8) return D3D_OK;
        if (!info.known) return D3DERR_NOTAVAILABLE;
        // Depth-stencil usage needs a depth format, and render-target usage refuses depth and
        // compressed formats. Example: D3DFMT_D16 asked with D3DUSAGE_RENDERTARGET gets
        // D3DERR_NOTAVAILABLE.
        if ((usage & D3DUSAGE_DEPTHSTENCIL) && !info.depth) return D3DERR_NOTAVAILABLE;
        if ((usage & D3DUSAGE_RENDERTARGET) && (info.depth || info.compressed)) return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE type) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        // Only D3DMULTISAMPLE_NONE is offered.
        return type == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        // Only the depth format is checked; the adapter and render-target formats are not compared
        // with it.
        return InfoOf(depth).depth ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
        if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
        *caps = BuiltInCaps(type);
        // The hook is copied under the lock and called outside it. A hook may therefore call the
        // d3d8test setters, which take the same non-recursive mutex, without deadlocking.
        void (*hook)(D3DCAPS8*, D3DDEVTYPE);
        {
            std::lock_guard lock(C().mutex);
            hook = C().capsHook;
        }
        if (hook) hook(caps, type);
        return D3D_OK;
    }

    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** returned) override {
        // *returned is cleared first, so every later failure leaves the caller a null pointer.
        if (!returned) return D3DERR_INVALIDCALL;
        *returned = nullptr;
        if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
        DWORD vertexProcessing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                  D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
        // Exactly one vertex-processing flag must be set. x & (x - 1) clears the lowest set bit,
        // so it is nonzero only when two or more bits are set. Example: SOFTWARE | HARDWARE leaves
        // one bit and is refused, while no flag at all is refused by the first test.
        if (vertexProcessing == 0 || (vertexProcessing & (vertexProcessing - 1))) return D3DERR_INVALIDCALL;
        {
            std::lock_guard lock(C().mutex);
            // Returning inside the loop releases the lock through the guard.
            for (auto& [failType, bits] : C().failures)
                if (failType == type && (behaviorFlags & bits) == bits) return D3DERR_NOTAVAILABLE;
        }
        DeviceSetup setup;
        setup.d3d = this;
        setup.type = type;
        setup.focusWindow = focusWindow;
        setup.behaviorFlags = behaviorFlags;
        setup.params = *params;
        // The caps include the test hook's changes, so the device sees what GetDeviceCaps reports.
        GetDeviceCaps(0, type, &setup.caps);
        {
            std::lock_guard lock(C().mutex);
            setup.textureMemory = C().textureMemory ? C().textureMemory : kTextureMemory;
        }
        // When this fails, as a test can force, the device gets the first listed mode.
        if (FAILED(GetAdapterDisplayMode(0, &setup.displayMode))) setup.displayMode = Modes().front();
        auto* device = new Device(setup);
        // A device that fails to initialise is released rather than returned, and the call reports
        // D3DERR_NOTAVAILABLE.
        if (!device->Initialise()) {
            device->Release();
            return D3DERR_NOTAVAILABLE;
        }
        *returned = device;
        return D3D_OK;
    }

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3D8; }
};

}  // namespace

std::chrono::milliseconds ReadBackWait() {
    // Far beyond a frame or a load's step: a device thread that makes no device call for that
    // long is waiting for something itself, perhaps the locking thread.
    constexpr UINT kBuiltInMs = 2000;
    std::lock_guard lock(C().mutex);
    // Zero means the built-in 2000 ms.
    return std::chrono::milliseconds(C().readBackWaitMs ? C().readBackWaitMs : kBuiltInMs);
}

}  // namespace d3d8

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    // Returns null on a wrong SDK version, on a failure injected for "Direct3DCreate8", or when
    // EnsureVideo fails. The checks short-circuit in that order, and each successful call returns
    // a new object.
    if (sdkVersion != D3D_SDK_VERSION || testctl::ShouldFail("Direct3DCreate8") || !win32::EnsureVideo())
        return nullptr;
    return new d3d8::Direct3D();
}

namespace d3d8test {

// Each setter below takes the controls' mutex and affects only calls made after it returns.
void SetCapsHook(void (*hook)(D3DCAPS8* caps, D3DDEVTYPE type)) {
    std::lock_guard lock(d3d8::C().mutex);
    d3d8::C().capsHook = hook;
}

// Failures accumulate across calls until ResetControls clears them.
void FailCreateDevice(D3DDEVTYPE type, DWORD behaviorBits) {
    std::lock_guard lock(d3d8::C().mutex);
    d3d8::C().failures.emplace_back(type, behaviorBits);
}

void SetAvailableTextureMem(UINT bytes) {
    std::lock_guard lock(d3d8::C().mutex);
    d3d8::C().textureMemory = bytes;
}

// modes must point to count entries. A count of 0 clears the list, and Modes() goes back to SDL.
void SetDisplayModes(const D3DDISPLAYMODE* modes, UINT count) {
    std::lock_guard lock(d3d8::C().mutex);
    d3d8::C().modes.assign(modes, modes + count);
}

void FailAdapterDisplayMode(bool fail) {
    std::lock_guard lock(d3d8::C().mutex);
    d3d8::C().failDisplayMode = fail;
}

void SetReadBackWait(UINT milliseconds) {
    std::lock_guard lock(d3d8::C().mutex);
    d3d8::C().readBackWaitMs = milliseconds;
}

// Runs the bytes through TexelHash and returns its two words, a then b.
void ContentHashOf(const void* bytes, UINT size, unsigned long long hash[2]) {
    d3d8::TexelHash h;
    h.Add(static_cast<const std::uint8_t*>(bytes), size);
    hash[0] = h.a;
    hash[1] = h.b;
}

// Puts every control back to its zero or empty value, which restores the built-in behaviour.
void ResetControls() {
    std::lock_guard lock(d3d8::C().mutex);
    d3d8::C().capsHook = nullptr;
    d3d8::C().failures.clear();
    d3d8::C().textureMemory = 0;
    d3d8::C().modes.clear();
    d3d8::C().failDisplayMode = false;
    d3d8::C().readBackWaitMs = 0;
}

}  // namespace d3d8test
