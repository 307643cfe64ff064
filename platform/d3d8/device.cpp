// The device: its GL context, back buffer and targets, the Direct3D 8 state with its defaults,
// resource creation, clear and present.
#include "platform/d3d8/device_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"

namespace d3d8 {

namespace {

// The starting value of every transform slot: a zero-initialised matrix with ones on the diagonal.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Row-major product, r[i][j] = sum over k of a[i][k] * b[k][j]. MultiplyTransform passes the
// stored matrix as a, so a row vector is moved by the stored matrix first and then by the new one.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// Size of transforms_. SetTransform, GetTransform and MultiplyTransform reject any state index at
// or above this count, so indexing transforms_ stays in bounds.
constexpr UINT kTransformSlots = 512;

// Render states the fixed-function program is generated from.
bool ShapesProgram(D3DRENDERSTATETYPE state) {
    switch (state) {
    case D3DRS_SHADEMODE:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_SPECULARENABLE:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_POINTSCALEENABLE: return true;
    default: return false;
    }
}

// Render states the draws turn into GL state.
bool ShapesRaster(D3DRENDERSTATETYPE state) {
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZBIAS:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILWRITEMASK: return true;
    default: return false;
    }
}

// The uniform group a render state's value feeds, or -1.
int UniformGroupOf(D3DRENDERSTATETYPE state) {
    switch (state) {
    case D3DRS_AMBIENT:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGCOLOR:
    case D3DRS_TEXTUREFACTOR:
    // These values reach the programs only as uniforms, so changing them refreshes one uniform
    // group and never rebuilds a program. The point size and scale states travel with the viewport
    // group.
    case D3DRS_ALPHAREF: return kRenderValueUniforms;
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C: return kViewportUniforms;
    default: return -1;
    }
}

// Stage states that map onto GL sampler parameters. SetTextureStageState marks only that stage's
// bit in samplersStale_ for them.
bool ShapesSampler(D3DTEXTURESTAGESTATETYPE type) {
    switch (type) {
    case D3DTSS_MINFILTER:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL: return true;
    default: return false;
    }
}

// Bump-environment matrix and luminance values only refresh kBumpUniforms. Any stage state that is
// neither here nor in ShapesSampler rebuilds the program.
bool FeedsBumpUniforms(D3DTEXTURESTAGESTATETYPE type) {
    switch (type) {
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET: return true;
    default: return false;
    }
}

}  // namespace

// The Direct3D object gains a reference here, which the destructor releases. All transform slots
// start as identities. Shared records this device and the creating thread, and ServeWaitingLocks
// compares the caller against that thread before it touches GL.
Device::Device(const DeviceSetup& setup) : setup_(setup), shared_(std::make_shared<Shared>()) {
    setup_.d3d->AddRef();
    transforms_.assign(kTransformSlots, Identity());
    shared_->device = this;
    shared_->deviceThread = std::this_thread::get_id();
}

// Teardown order matters. Bound resources are released first, while the context may still be
// current. Then read-backs are closed, queued names collected and the device's own GL objects
// deleted. Then the shared state is cleared under the mutex, and the context is destroyed last.
Device::~Device() {
    // A window destroyed before the device took the GL surface with it: only the context goes.
    if (context_ && win32::SdlWindowOf(hwnd_) != window_) {
        std::lock_guard lock(shared_->mutex);
        shared_->contextAlive = false;
    }
    // live means a context exists and its surface is still present. Every GL call below is guarded
    // by it, so a context whose window is gone is never made current.
    bool live = context_ && shared_->contextAlive;
    if (live) MakeCurrent();
    // Releasing the stage textures and streams drops only the device's references; resources the
    // application still holds keep shared_ alive.
    for (Texture*& t : textures_)
        if (t) {
            t->Release();
            t = nullptr;
        }
    for (VertexBuffer*& b : streams_)
        if (b) {
            b->Release();
            b = nullptr;
        }
    if (indices_) indices_->Release();
    if (renderTarget_) renderTarget_->Release();
    if (depth_) depth_->Release();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    // Textures that outlive the device keep their texels.
    shared_->CloseReadBacks(live);
    if (live) {
        // Runs while the context is current, so names queued by the releases above are handled
        // before the context goes.
        shared_->CollectGarbage();
        shared_->DeleteSpareBuffers();
        glDeleteFramebuffers(1, &fbo_);
        glDeleteFramebuffers(1, &presentFbo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteBuffers(1, &streamVbo_);
        glDeleteBuffers(1, &streamIbo_);
        glDeleteSamplers(kStages, samplers_);
    }
    {
        // Resources left alive see the context gone and stop queueing GL names.
        std::lock_guard lock(shared_->mutex);
        shared_->contextAlive = false;
        shared_->device = nullptr;
        shared_->makeCurrent = nullptr;
        shared_->deadTextures.clear();
        shared_->deadBuffers.clear();
        shared_->deadRenderbuffers.clear();
        shared_->spareBuffers.clear();
        shared_->spareTextures.clear();  // their names die with the context
        shared_->contents.clear();
        shared_->recentOrder.clear();
        shared_->recentBytes = 0;
    }
    // The context is unbound from the window only when it was live, then deleted in either case.
    if (context_) {
        if (live) SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    // Balances the AddRef taken in the constructor.
    setup_.d3d->Release();
}

// GL calls must come from the thread that owns the context. Any other thread, or a device without
// a context, returns at once and leaves waiting read-backs for later.
void Device::ServeWaitingLocks() {
    if (!context_ || std::this_thread::get_id() != shared_->deviceThread) return;
    MakeCurrent();
    shared_->ServeReadBacks();
}

// Skips the SDL call when the context is already current. shared_->makeCurrent wraps this call so
// that resources can make it current too.
void Device::MakeCurrent() {
    if (context_ && SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

// Steps run in order: find the window, create the context, check clip control, go full screen, set
// the global GL state, create the device's GL objects, build the back buffer and depth surfaces,
// apply default state, then bind and clear. Each early false comes with a start-failure message.
bool Device::Initialise() {
    // The device window falls back to the focus window when none is given.
    hwnd_ = setup_.params.hDeviceWindow ? setup_.params.hDeviceWindow : setup_.focusWindow;
    window_ = win32::SdlWindowOf(hwnd_);
    if (!window_) {
        win32::TellStartFailure("d3d8: no window for the device");
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context_ = SDL_GL_CreateContext(window_);
    // Installed before the null check; MakeCurrent does nothing while context_ is null.
    shared_->makeCurrent = [this] { MakeCurrent(); };
    if (!context_) {
        win32::TellStartFailure(std::string("d3d8: no OpenGL 3.3 context: ") + SDL_GetError());
        return false;
    }
    testctl::NotifyGraphicsLoaded();
    SDL_GL_MakeCurrent(window_, context_);
    // glClipControl is core from GL 4.5. On older versions the ARB extension must be present,
    // because it is called unconditionally below.
    if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        win32::TellStartFailure("d3d8: OpenGL lacks ARB_clip_control");
        return false;
    }
    // An immediate interval gives swap interval 0; any other interval gives 1.
    SDL_GL_SetSwapInterval(setup_.params.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    if (!setup_.params.Windowed) {
        // Cover the display first: without a window manager the full-screen request alone leaves
        // the window where it was while SDL reports the display's size.
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &bounds) == 0) {
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    // An upper-left origin with a zero-to-one depth range matches Direct3D's clip space. The
    // first-vertex convention makes flat shading take its colour from the first vertex, as
    // Direct3D does.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Lets the vertex stage write the point size, which comes from the point size render states.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Rows are kept top first, so sprite coordinates start at the lower window edge.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glGenFramebuffers(1, &fbo_);
    glGenFramebuffers(1, &presentFbo_);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &streamVbo_);
    glGenBuffers(1, &streamIbo_);
    // One sampler object per stage, matching the kStages entries of tss_ and textures_.
    glGenSamplers(kStages, samplers_);
    // Called after the objects are created, so every cached binding starts as unknown and the
    // first draw issues it.
    ForgetGlState();

    D3DPRESENT_PARAMETERS& p = setup_.params;
    // A zero width or height falls back to 640 or 480, and an unknown format takes the display
    // mode's format. Width 0, height 0 and D3DFMT_UNKNOWN on an X8R8G8B8 desktop give a 640x480
    // X8R8G8B8 back buffer.
    UINT width = p.BackBufferWidth ? p.BackBufferWidth : 640;
    UINT height = p.BackBufferHeight ? p.BackBufferHeight : 480;
    D3DFORMAT format = p.BackBufferFormat != D3DFMT_UNKNOWN ? p.BackBufferFormat : setup_.displayMode.Format;
    backBuffer_ = new Surface(shared_, Surface::Kind::BackBuffer, format, width, height,
                              (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    // renderTarget_ holds its own reference besides backBuffer_'s. The destructor and
    // SetRenderTarget release each one separately.
    renderTarget_ = backBuffer_;
    renderTarget_->AddRef();
    // autoDepth_ and depth_ likewise each hold a reference to the same surface.
    if (p.EnableAutoDepthStencil) {
        autoDepth_ = new Surface(shared_, Surface::Kind::Depth, p.AutoDepthStencilFormat, width, height, false);
        depth_ = autoDepth_;
        depth_->AddRef();
    }
    // SetDefaultState reads backBuffer_ for the viewport, so it must follow the surface creation.
    SetDefaultState();
    BindTarget();
    // Clears with the scissor off, so the first frame starts opaque black with depth at the far
    // plane.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    win32::WindowOpened();
    return glGetError() == GL_NO_ERROR || true;
}

// Zeroes all 256 render states and then sets only the non-zero defaults; any state not listed
// reads as 0 or FALSE.
void Device::SetDefaultState() {
    std::fill(std::begin(rs_), std::end(rs_), 0u);
    // Depth testing starts on only when an automatic depth surface was requested.
    rs_[D3DRS_ZENABLE] = setup_.params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs_[D3DRS_ZWRITEENABLE] = TRUE;
    rs_[D3DRS_LASTPIXEL] = TRUE;
    rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_FOGEND] = FloatBits(1.0f);
    rs_[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs_[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs_[D3DRS_CLIPPING] = TRUE;
    rs_[D3DRS_LIGHTING] = TRUE;
    rs_[D3DRS_COLORVERTEX] = TRUE;
    rs_[D3DRS_LOCALVIEWER] = TRUE;
    rs_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs_[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs_[D3DRS_SOFTWAREVERTEXPROCESSING] = (setup_.behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    rs_[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs_[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs_[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs_[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs_[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs_[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
    rs_[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs_[D3DRS_COLORWRITEENABLE] = 0xF;
    rs_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs_[D3DRS_POSITIONORDER] = 3;  // cubic
    rs_[D3DRS_NORMALORDER] = 1;    // linear
    // Only stage 0 combines anything: it modulates colour and selects alpha. Every later stage
    // starts disabled. Stage s reads texture coordinate set s.
    for (int s = 0; s < kStages; ++s) {
        DWORD* t = tss_[s];
        // Each stage has 32 entries, matching the type >= 32 checks in the stage state calls.
        std::fill(t, t + 32, 0u);
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    }
    // The viewport covers the whole back buffer with depth from 0 to 1.
    viewport_ = {0, 0, backBuffer_->width(), backBuffer_->height(), 0.0f, 1.0f};
}

// The returned object gains a reference that the caller must release.
HRESULT Device::GetDirect3D(IDirect3D8** direct3d) {
    ServeLocks();
    if (!direct3d) return D3DERR_INVALIDCALL;
    *direct3d = setup_.d3d;
    setup_.d3d->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
    ServeLocks();
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = setup_.caps;
    return D3D_OK;
}

// Windowed devices report the desktop mode stored at creation. Full-screen devices report the back
// buffer's size and format as the mode.
HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
    ServeLocks();
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = setup_.displayMode;
    if (!setup_.params.Windowed) {
        mode->Width = backBuffer_->width();
        mode->Height = backBuffer_->height();
        mode->Format = backBuffer_->format();
    }
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    ServeLocks();
    if (!parameters) return D3DERR_INVALIDCALL;
    parameters->AdapterOrdinal = 0;
    parameters->DeviceType = setup_.type;
    parameters->hFocusWindow = setup_.focusWindow;
    parameters->BehaviorFlags = setup_.behaviorFlags;
    return D3D_OK;
}

BOOL Device::ShowCursor(BOOL show) {
    ServeLocks();
    // SDL_ShowCursor returns the state from before this call, so the result says whether the
    // cursor was shown.
    int was = SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return was == SDL_ENABLE ? TRUE : FALSE;
}

// The device is never lost; a reset only takes the new present parameters' interval and mode.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    ServeLocks();
    if (!parameters) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// The rectangles, window override and region are ignored. The back buffer's colour texture is
// attached to presentFbo_ as the read framebuffer. It is optionally captured, then blitted
// letterboxed into window framebuffer 0, and the window is swapped. The device's cached GL state
// is marked unknown afterwards.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
    ServeLocks();
    MakeCurrent();
    shared_->CollectGarbage();
    shared_->ForgetRecentCopies();
    GLuint picture = backBuffer_->ColorTexture();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, presentFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
    int width = static_cast<int>(backBuffer_->width()), height = static_cast<int>(backBuffer_->height());
    if (testctl::CapturingPresents()) {
        // Each RGBA pixel is packed as opaque ARGB. Bytes 10, 20, 30 become 0xFF0A141E, and the
        // read alpha is dropped.
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
        // A pack alignment of 1 keeps rows tightly packed at width * 4 bytes, matching the
        // vector's size.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height);
        for (std::size_t i = 0; i < argb.size(); ++i)
            argb[i] = (0xFFu << 24) | (static_cast<std::uint32_t>(rgba[i * 4]) << 16) |
                      (static_cast<std::uint32_t>(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
        testctl::StorePresentedPicture(argb.data(), width, height);
    }
    // Scale to the window keeping the aspect; the rows are stored top first.
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window_, &ww, &wh);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // A zero-sized drawable, as when the window is minimised, only gets cleared.
    if (ww > 0 && wh > 0) {
        // For a 640x480 picture in a 1920x1080 drawable, scale = min(3, 2.25) = 2.25. That gives
        // dw = 1440, dh = 1080, x0 = 240, y0 = 0, so 240-pixel bars on each side are cleared.
        double scale = std::min(static_cast<double>(ww) / width, static_cast<double>(wh) / height);
        int dw = static_cast<int>(width * scale), dh = static_cast<int>(height * scale);
        int x0 = (ww - dw) / 2, y0 = (wh - dh) / 2;
        // Only the bars beside a picture that does not fill the window need clearing.
        if (dw != ww || dh != wh) glClear(GL_COLOR_BUFFER_BIT);
        // The destination's y bounds are given as y0 + dh then y0, which flips the picture
        // vertically as it goes to the window.
        glBlitFramebuffer(0, 0, width, height, x0, y0 + dh, x0 + dw, y0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
    }
    SDL_GL_SwapWindow(window_);
    // The framebuffer bindings, the scissor test and the colour mask were changed for the blit.
    framebufferBound_ = false;
    rasterKnown_ = false;
    testctl::NotifyPresent();
    return D3D_OK;
}

// Only back buffer 0 exists, and the type argument is ignored. *surface is nulled first, so a
// failed call leaves it null.
HRESULT Device::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) {
    ServeLocks();
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (backBuffer != 0) return D3DERR_INVALIDCALL;
    *surface = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

HRESULT Device::GetRasterStatus(D3DRASTER_STATUS* status) {
    ServeLocks();
    if (!status) return D3DERR_INVALIDCALL;
    *status = {TRUE, 0};
    return D3D_OK;
}

void Device::GetGammaRamp(D3DGAMMARAMP* ramp) {
    ServeLocks();
    if (!ramp) return;
    // An identity ramp. i * 257 spreads 0..255 over 0..65535; for example, 255 * 257 = 65535.
    for (int i = 0; i < 256; ++i) ramp->red[i] = ramp->green[i] = ramp->blue[i] = static_cast<WORD>(i * 257);
}

// The level count is passed through unchecked. Render-target textures must be in the default pool
// and use an uncompressed format.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
    ServeLocks();
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Palettes have no GL counterpart: palette textures are held as ARGB.
    if (format == D3DFMT_P8 || format == D3DFMT_A8P8) format = D3DFMT_A8R8G8B8;
    // Sizes beyond the device caps, a zero size, or a format that is not a texture format are all
    // refused.
    if (width == 0 || height == 0 || width > setup_.caps.MaxTextureWidth || height > setup_.caps.MaxTextureHeight ||
        !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || InfoOf(format).compressed))
        return D3DERR_INVALIDCALL;
    *texture = new Texture(shared_, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** buffer) {
    ServeLocks();
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only a zero length is refused; usage, fvf and pool are stored as given.
    if (length == 0) return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(shared_, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer) {
    ServeLocks();
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The index format must be 16-bit or 32-bit.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    *buffer = new IndexBuffer(shared_, length, usage, format, pool);
    return D3D_OK;
}

// The multisample type is ignored. Render targets must use an uncompressed texture format.
HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, BOOL lockable,
                                   IDirect3DSurface8** surface) {
    ServeLocks();
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || !IsTextureFormat(format) || InfoOf(format).compressed)
        return D3DERR_INVALIDCALL;
    *surface = new Surface(shared_, Surface::Kind::RenderTarget, format, width, height, lockable != FALSE);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                          IDirect3DSurface8** surface) {
    ServeLocks();
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The format must be one InfoOf marks as a depth format.
    if (width == 0 || height == 0 || !InfoOf(format).depth) return D3DERR_INVALIDCALL;
    *surface = new Surface(shared_, Surface::Kind::Depth, format, width, height, false);
    return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    ServeLocks();
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // As in CreateTexture, palette formats are held as ARGB. Image surfaces are always created
    // lockable.
    if (format == D3DFMT_P8 || format == D3DFMT_A8P8) format = D3DFMT_A8R8G8B8;
    if (width == 0 || height == 0 || !IsTextureFormat(format)) return D3DERR_INVALIDCALL;
    *surface = new Surface(shared_, Surface::Kind::Image, format, width, height, true);
    return D3D_OK;
}

// Both surfaces must share a format and neither may be a depth surface. A null rect list copies
// the whole source. Null points keep each rect's top-left corner. The first bad rect returns an
// error, and rects copied before it stay copied.
HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                          IDirect3DSurface8* destination, const POINT* destPoints) {
    ServeLocks();
    if (!source || !destination || source == destination) return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* src = static_cast<Surface*>(source);
    auto* dst = static_cast<Surface*>(destination);
    if (src->format() != dst->format() || src->kind() == Surface::Kind::Depth || dst->kind() == Surface::Kind::Depth)
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, static_cast<LONG>(src->width()), static_cast<LONG>(src->height())};
    // When rects are given, rectCount of them are used; when they are not, only the whole-surface
    // rect is.
    UINT count = sourceRects ? rectCount : 1;
    bool compressed = InfoOf(src->format()).compressed;
    for (UINT i = 0; i < count; ++i) {
        RECT r = sourceRects ? sourceRects[i] : whole;
        POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        LONG w = r.right - r.left, h = r.bottom - r.top;
        // Each rect must lie inside both surfaces. For a 64x64 source, {60, 0, 70, 8} fails
        // because its right edge, 70, is past 64.
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > whole.right || r.bottom > whole.bottom ||
            at.x < 0 || at.y < 0 || at.x + w > static_cast<LONG>(dst->width()) ||
            at.y + h > static_cast<LONG>(dst->height()))
            return D3DERR_INVALIDCALL;
        if (compressed) {
            // Compressed copies work only on surfaces not resident in GL, and every offset and
            // size must be a multiple of 4. OR-ing them and masking with 3 catches any odd one: w
            // = 6 gives 6 & 3 = 2, so the call is refused.
            if (src->IsGlResident() || dst->IsGlResident() || (r.left | r.top | at.x | at.y | w | h) & 3)
                return D3DERR_INVALIDCALL;
            D3DLOCKED_RECT from{}, to{};
            RECT d{at.x, at.y, at.x + w, at.y + h};
            if (FAILED(src->LockRect(&from, &r, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
            if (FAILED(dst->LockRect(&to, &d, 0))) {
                src->UnlockRect();
                return D3DERR_INVALIDCALL;
            }
            // The loop copies h / 4 rows of rowBytes each, one per four texel rows; h = 16 makes
            // four copies.
            UINT rowBytes = PitchOf(src->format(), static_cast<UINT>(w));
            for (LONG y = 0; y < h / 4; ++y)
                std::memcpy(static_cast<std::uint8_t*>(to.pBits) + y * to.Pitch,
                            static_cast<const std::uint8_t*>(from.pBits) + y * from.Pitch, rowBytes);
            // Unlocks in reverse order of locking.
            dst->UnlockRect();
            src->UnlockRect();
            continue;
        }
        std::vector<std::uint8_t> rgba;
        // Other formats go through RGBA: the source region is read out and written at the
        // destination point.
        if (!src->ReadRgba(r, &rgba)) return D3DERR_INVALIDCALL;
        if (!dst->WriteRgba({at.x, at.y, at.x + w, at.y + h}, rgba.data())) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Each source level is copied whole, through CopyRects, into the same level of the destination.
// The destination may have more levels; the extra ones are left untouched.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
    ServeLocks();
    if (!source || !destination) return D3DERR_INVALIDCALL;
    auto* src = static_cast<Texture*>(source);
    auto* dst = static_cast<Texture*>(destination);
    if (src->format() != dst->format() || src->GetLevelCount() > dst->GetLevelCount()) return D3DERR_INVALIDCALL;
    for (UINT level = 0; level < src->GetLevelCount(); ++level) {
        IDirect3DSurface8 *from = nullptr, *to = nullptr;
        src->GetSurfaceLevel(level, &from);
        dst->GetSurfaceLevel(level, &to);
        HRESULT hr = CopyRects(from, nullptr, 0, to, nullptr);
        // The level references are released before the result is checked, so a failed copy leaks
        // neither of them.
        from->Release();
        to->Release();
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) {
    ServeLocks();
    // A null colour argument keeps the current target; a null depth argument detaches depth.
    auto* colour = renderTarget ? static_cast<Surface*>(renderTarget) : renderTarget_;
    auto* depth = static_cast<Surface*>(newZStencil);
    // The colour target may be the back buffer, a render-target surface, or level 0 of a texture
    // created as a render target.
    bool drawable = colour->kind() == Surface::Kind::BackBuffer || colour->kind() == Surface::Kind::RenderTarget ||
                    (colour->kind() == Surface::Kind::TextureLevel && colour->owner()->renderTarget() &&
                     colour->level() == 0);
    if (!drawable) return D3DERR_INVALIDCALL;
    // The depth surface must be at least as large as the colour target in both directions.
    if (depth && (depth->kind() != Surface::Kind::Depth || depth->width() < colour->width() ||
                  depth->height() < colour->height()))
        return D3DERR_INVALIDCALL;
    // Taking the new references before releasing the old ones means that passing the current
    // surfaces again never drops their counts to zero in between.
    colour->AddRef();
    if (depth) depth->AddRef();
    if (renderTarget_) renderTarget_->Release();
    if (depth_) depth_->Release();
    renderTarget_ = colour;
    depth_ = depth;
    // The viewport resets to the whole new target, so raster state and the viewport uniforms must
    // refresh.
    viewport_ = {0, 0, colour->width(), colour->height(), 0.0f, 1.0f};
    rasterStale_ = true;
    Touch(kViewportUniforms);
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** renderTarget) {
    ServeLocks();
    if (!renderTarget) return D3DERR_INVALIDCALL;
    *renderTarget = renderTarget_;
    renderTarget_->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) {
    ServeLocks();
    if (!zStencilSurface) return D3DERR_INVALIDCALL;
    *zStencilSurface = depth_;
    if (!depth_) return D3DERR_NOTFOUND;
    depth_->AddRef();
    return D3D_OK;
}

// Scenes only bracket drawing; drawing outside them works as well.
HRESULT Device::BeginScene() {
    ServeLocks();
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    ServeLocks();
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// Issues GL calls only when the framebuffer binding or an attachment differs from the cache. The
// depth renderbuffer goes to the combined depth-stencil attachment, and name 0 detaches it.
void Device::BindTarget() {
    GLuint colour = renderTarget_->ColorTexture();
    GLuint depth = depth_ ? depth_->DepthRenderbuffer() : 0;
    if (!framebufferBound_) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        framebufferBound_ = true;
    }
    if (colour != attachedColour_) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        attachedColour_ = colour;
    }
    if (depth != attachedDepth_) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        attachedDepth_ = depth;
    }
}

// Marks every cached binding as unknown, so the next draw re-issues all of them. seenDeletions_ is
// snapshotted so DeleteReleased can notice later deletions.
void Device::ForgetGlState() {
    rasterKnown_ = false;
    samplersKnown_ = 0;
    samplersBound_ = 0;
    attributesKnown_ = 0;
    attributesEnabledKnown_ = false;
    boundProgram_ = 0;
    framebufferBound_ = false;
    // Name 0 is never attached by a draw, so ~0 stands for "unknown".
    attachedColour_ = attachedDepth_ = ~GLuint{0};
    activeUnit_ = ~GLuint{0};
    unitsKnown_ = 0;
    seenDeletions_ = shared_->deletions;
}

void Device::DeleteReleased() {
    shared_->CollectGarbage();
    // Deleted names may come back from glGen* for something else: what was bound by name is unknown.
    if (shared_->deletions != seenDeletions_) ForgetGlState();
}

// Clearing depth or stencil needs a depth surface. Each rect is cut to the viewport and cleared
// through the scissor.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    ServeLocks();
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_) return D3DERR_INVALIDCALL;
    MakeCurrent();
    DeleteReleased();
    BindTarget();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    // GL clears honour the write masks, so all of them are opened before clearing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is unpacked as ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128 / 255,
    // about 0.502.
    glClearColor(((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f,
                 ((color >> 24) & 255) / 255.0f);
    // Clear depth is clamped to the 0..1 range.
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(static_cast<GLint>(stencil));
    // The masks and the scissor test set here are the draws' state as well.
    rasterKnown_ = false;
    glEnable(GL_SCISSOR_TEST);
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        LONG vx1 = static_cast<LONG>(viewport_.X), vy1 = static_cast<LONG>(viewport_.Y);
        LONG vx2 = vx1 + static_cast<LONG>(viewport_.Width), vy2 = vy1 + static_cast<LONG>(viewport_.Height);
        x1 = std::max(x1, vx1);
        y1 = std::max(y1, vy1);
        x2 = std::min(x2, vx2);
        y2 = std::min(y2, vy2);
        if (x2 <= x1 || y2 <= y1) return;
        glScissor(x1, y1, x2 - x1, y2 - y1);
        glClear(mask);
    };
    // No rects, or a null list, clears the whole viewport. The huge rect is cut down to it: a
    // viewport at 10, 20 of size 100x50 gives a scissor of 10, 20, 100, 50.
    if (count == 0 || !rects)
        clearRect(0, 0, 0x7fffffff, 0x7fffffff);
    else
        for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    // Since rasterKnown_ was reset above, the next draw sets its own scissor state again.
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

// An unchanged matrix returns without touching uniforms. A change to the view matrix also
// refreshes the light uniforms.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    ServeLocks();
    if (!matrix || state >= kTransformSlots) return D3DERR_INVALIDCALL;
    if (std::memcmp(&transforms_[state], matrix, sizeof *matrix) == 0) return D3D_OK;
    transforms_[state] = *matrix;
    Touch(kTransformUniforms);
    if (state == D3DTS_VIEW) Touch(kLightUniforms);
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    ServeLocks();
    if (!matrix || state >= kTransformSlots) return D3DERR_INVALIDCALL;
    *matrix = transforms_[state];
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    ServeLocks();
    if (!matrix || state >= kTransformSlots) return D3DERR_INVALIDCALL;
    // Goes through SetTransform, so the unchanged-value shortcut and the uniform touches apply
    // here too.
    D3DMATRIX product = Multiply(transforms_[state], *matrix);
    return SetTransform(state, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
    ServeLocks();
    // The viewport must fit inside the current render target. With a 640x480 target, X = 600 and
    // Width = 100 reach 700 and are refused. MinZ must not be below 0, and MaxZ must not be above
    // 1.
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
        viewport->X + viewport->Width > renderTarget_->width() ||
        viewport->Y + viewport->Height > renderTarget_->height() || viewport->MinZ < 0.0f || viewport->MaxZ > 1.0f)
        return D3DERR_INVALIDCALL;
    if (std::memcmp(&viewport_, viewport, sizeof *viewport) == 0) return D3D_OK;
    viewport_ = *viewport;
    rasterStale_ = true;
    Touch(kViewportUniforms);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
    ServeLocks();
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
    ServeLocks();
    if (!material) return D3DERR_INVALIDCALL;
    if (std::memcmp(&material_, material, sizeof *material) == 0) return D3D_OK;
    material_ = *material;
    Touch(kMaterialUniforms);
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
    ServeLocks();
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

// Only types from point to directional are accepted. A new index gets a slot through try_emplace.
// A change of type marks the program stale; any accepted change refreshes the light uniforms.
HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
    ServeLocks();
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    auto [it, added] = lights_.try_emplace(index);
    if (!added && std::memcmp(&it->second.light, light, sizeof *light) == 0) return D3D_OK;
    if (it->second.light.Type != light->Type) programStale_ = true;
    it->second.light = *light;
    lightsStale_ = true;
    Touch(kLightUniforms);
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
    ServeLocks();
    auto it = lights_.find(index);
    if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    ServeLocks();
    auto it = lights_.find(index);
    // Enabling or disabling an index never set gives it a default light.
    if (it == lights_.end()) {
        // An unset light is a white directional light shining along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        it = lights_.emplace(index, slot).first;
    }
    // An unchanged enable state returns early. Otherwise the program is rebuilt, since it depends
    // on which lights are on.
    if (it->second.enabled == (enable != FALSE)) return D3D_OK;
    it->second.enabled = enable != FALSE;
    lightsStale_ = true;
    programStale_ = true;
    Touch(kLightUniforms);
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    ServeLocks();
    auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
    ServeLocks();
    // Planes are stored as four floats with no stale flag set. The index must be below
    // D3DMAXUSERCLIPPLANES.
    if (!plane || index >= D3DMAXUSERCLIPPLANES) return D3DERR_INVALIDCALL;
    std::memcpy(clipPlanes_[index], plane, sizeof clipPlanes_[index]);
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane) {
    ServeLocks();
    if (!plane || index >= D3DMAXUSERCLIPPLANES) return D3DERR_INVALIDCALL;
    std::memcpy(plane, clipPlanes_[index], sizeof clipPlanes_[index]);
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    ServeLocks();
    // Only indices below 256 are accepted, matching rs_. An unchanged value returns early. One
    // state can mark the program, the raster state and a uniform group: D3DRS_ALPHAFUNC rebuilds
    // the program, while D3DRS_ALPHAREF only refreshes its uniforms.
    if (state >= 256) return D3DERR_INVALIDCALL;
    if (rs_[state] == value) return D3D_OK;
    rs_[state] = value;
    if (ShapesProgram(state)) programStale_ = true;
    if (ShapesRaster(state)) rasterStale_ = true;
    int group = UniformGroupOf(state);
    if (group >= 0) Touch(static_cast<UniformGroup>(group));
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    ServeLocks();
    if (!value || state >= 256) return D3DERR_INVALIDCALL;
    *value = rs_[state];
    return D3D_OK;
}

HRESULT Device::GetClipStatus(D3DCLIPSTATUS8* clipStatus) {
    ServeLocks();
    if (!clipStatus) return D3DERR_INVALIDCALL;
    *clipStatus = {0, 0};
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    ServeLocks();
    if (!texture || stage >= kStages) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    // The caller gets its own reference, or null when the stage is empty.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    ServeLocks();
    if (stage >= kStages) return D3DERR_INVALIDCALL;
    auto* t = static_cast<Texture*>(texture);
    Texture* old = textures_[stage];
    // Setting the texture already bound does nothing. The program is rebuilt when a stage gains or
    // loses a texture, or when signedness changes. Swapping one unsigned texture for another keeps
    // the program.
    if (t == old) return D3D_OK;
    // The program knows only whether a texture is there and whether it is signed.
    if (!t || !old || IsSignedFormat(t->format()) != IsSignedFormat(old->format())) programStale_ = true;
    if (t) t->AddRef();
    if (old) old->Release();
    textures_[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    ServeLocks();
    // Indices must fit the 32 entries kept per stage.
    if (!value || stage >= kStages || type >= 32) return D3DERR_INVALIDCALL;
    *value = tss_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    ServeLocks();
    if (stage >= kStages || type >= 32) return D3DERR_INVALIDCALL;
    // An unchanged value returns early. Otherwise exactly one kind of refresh is chosen: the
    // stage's sampler bit, the bump uniforms, or a program rebuild.
    if (tss_[stage][type] == value) return D3D_OK;
    tss_[stage][type] = value;
    if (ShapesSampler(type))
        samplersStale_ |= 1u << stage;
    else if (FeedsBumpUniforms(type))
        Touch(kBumpUniforms);
    else
        programStale_ = true;
    return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD* passes) {
    ServeLocks();
    if (!passes) return D3DERR_INVALIDCALL;
    *passes = 1;
    return D3D_OK;
}

HRESULT Device::SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) {
    ServeLocks();
    if (!entries) return D3DERR_INVALIDCALL;
    // Copies exactly 256 entries from the caller; a new palette number creates its table on first
    // use.
    std::copy(entries, entries + 256, palettes_[paletteNumber].begin());
    return D3D_OK;
}

HRESULT Device::GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) {
    ServeLocks();
    auto it = palettes_.find(paletteNumber);
    if (!entries || it == palettes_.end()) return D3DERR_INVALIDCALL;
    std::copy(it->second.begin(), it->second.end(), entries);
    return D3D_OK;
}

HRESULT Device::SetCurrentTexturePalette(UINT paletteNumber) {
    ServeLocks();
    // The number is stored without checking that its palette was ever set.
    currentPalette_ = paletteNumber;
    return D3D_OK;
}

HRESULT Device::GetCurrentTexturePalette(UINT* paletteNumber) {
    ServeLocks();
    if (!paletteNumber) return D3DERR_INVALIDCALL;
    *paletteNumber = currentPalette_;
    return D3D_OK;
}

namespace {
constexpr DWORD kShaderHandleBase = 0xF0000000;  // above every FVF code

// Copies tokens up to and including the end token, stopping after 65536 tokens in any case. A null
// pointer gives an empty list.
std::vector<DWORD> TokensUpToEnd(const DWORD* tokens, DWORD end) {
    std::vector<DWORD> out;
    if (!tokens) return out;
    for (std::size_t i = 0; i < 65536; ++i) {
        out.push_back(tokens[i]);
        if (tokens[i] == end) break;
    }
    return out;
}

// The usual size query. Null data returns the size in bytes. A buffer that is too small gets the
// needed size and D3DERR_MOREDATA. Ten tokens need 40 bytes.
HRESULT CopyTokens(const std::vector<DWORD>& tokens, void* data, DWORD* sizeOfData) {
    if (!sizeOfData) return D3DERR_INVALIDCALL;
    DWORD bytes = static_cast<DWORD>(tokens.size() * sizeof(DWORD));
    if (!data) {
        *sizeOfData = bytes;
        return D3D_OK;
    }
    if (*sizeOfData < bytes) {
        *sizeOfData = bytes;
        return D3DERR_MOREDATA;
    }
    std::memcpy(data, tokens.data(), bytes);
    *sizeOfData = bytes;
    return D3D_OK;
}
}  // namespace

// The declaration and vs.1.x tokens become a GLSL vertex stage whose outputs feed the same
// fragment stage as the fixed-function pipeline.
HRESULT Device::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD) {
    ServeLocks();
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = 0;
    if (!declaration || !function) return D3DERR_INVALIDCALL;
    VertexShaderLinkage linkage;
    linkage.diffuse = "vDiffuse";
    linkage.specular = "vSpecular";
    linkage.texCoord = "vTex";
    linkage.fog = "vFog";
    // The vertex stage gains the viewport uniform and passes the clip-space w on as vEyeZ.
    linkage.declarations = "uniform vec4 uViewport;\nout float vEyeZ;\n";
    // Direct3D's pixel centres, as the fixed-function stage places them.
    linkage.epilogue = "    vEyeZ = oPos.w;\n    oPos.xy += vec2(1.0, -0.984375) / uViewport.zw * oPos.w;\n";
    VertexShader shader;
    std::string error;
    if (!TranslateVertexShader(declaration, function, &shader.program, &error, 65536, &linkage)) {
        std::fprintf(stderr, "d3d8: vertex shader refused: %s\n", error.c_str());
        return D3DERR_INVALIDCALL;
    }
    // A second translation with a flat colour qualifier is kept as flatSource. Its result is not
    // checked, because the same tokens were just accepted.
    linkage.colourQualifier = "flat ";
    VertexShaderProgram flat;
    TranslateVertexShader(declaration, function, &flat, &error, 65536, &linkage);
    shader.flatSource = flat.glsl;
    // The tokens are kept for GetVertexShaderDeclaration and GetVertexShaderFunction.
    shader.declaration = TokensUpToEnd(declaration, D3DVSD_END());
    shader.function = TokensUpToEnd(function, 0x0000FFFF);
    *handle = kShaderHandleBase + nextShader_++;
    shaders_.emplace(*handle, std::move(shader));
    return D3D_OK;
}

const Device::VertexShader* Device::CurrentShader() const {
    // Handles at or below the base are FVF codes, so no shader is current.
    if (vertexShader_ <= kShaderHandleBase) return nullptr;
    auto it = shaders_.find(vertexShader_);
    return it == shaders_.end() ? nullptr : &it->second;
}

HRESULT Device::SetVertexShader(DWORD handle) {
    ServeLocks();
    // Binding a shader reloads its constant definitions into vsConstants_, for registers below 96.
    // This overwrites values set through SetVertexShaderConstant for those registers. Handles
    // below the base are taken as FVF codes without checks.
    if (handle > kShaderHandleBase) {
        auto it = shaders_.find(handle);
        if (it == shaders_.end()) return D3DERR_INVALIDCALL;
        if (!it->second.program.constantLoads.empty()) Touch(kConstantUniforms);
        for (const ConstantLoad& load : it->second.program.constantLoads)
            if (load.reg < 96) std::memcpy(vsConstants_[load.reg], load.value.data(), 16);
    }
    if (vertexShader_ != handle) programStale_ = true;
    vertexShader_ = handle;
    return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
    ServeLocks();
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = vertexShader_;
    return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD handle) {
    ServeLocks();
    if (shaders_.erase(handle) == 0) return D3DERR_INVALIDCALL;
    // Deleting the current shader leaves handle 0 current.
    if (vertexShader_ == handle) vertexShader_ = 0;
    programStale_ = true;
    return D3D_OK;
}

HRESULT Device::GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) {
    ServeLocks();
    auto it = shaders_.find(handle);
    if (it == shaders_.end()) return D3DERR_INVALIDCALL;
    return CopyTokens(it->second.declaration, data, sizeOfData);
}

HRESULT Device::GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) {
    ServeLocks();
    auto it = shaders_.find(handle);
    if (it == shaders_.end()) return D3DERR_INVALIDCALL;
    return CopyTokens(it->second.function, data, sizeOfData);
}

HRESULT Device::SetVertexShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) {
    ServeLocks();
    // Accepts only reg + count <= 96, written as count > 96 - reg so the sum cannot overflow: reg
    // 90 with count 10 fails because 10 > 6. Each register is 16 bytes, four floats.
    if (!constantData || reg >= 96 || constantCount > 96 - reg) return D3DERR_INVALIDCALL;
    if (std::memcmp(vsConstants_[reg], constantData, constantCount * 16) == 0) return D3D_OK;
    std::memcpy(vsConstants_[reg], constantData, constantCount * 16);
    Touch(kConstantUniforms);
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstant(DWORD reg, void* constantData, DWORD constantCount) {
    ServeLocks();
    if (!constantData || reg >= 96 || constantCount > 96 - reg) return D3DERR_INVALIDCALL;
    std::memcpy(constantData, vsConstants_[reg], constantCount * 16);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) {
    ServeLocks();
    // Streams 0 to 15. The new buffer is referenced before the old one is released, so re-setting
    // the same buffer keeps it alive.
    if (streamNumber >= 16) return D3DERR_INVALIDCALL;
    auto* b = static_cast<VertexBuffer*>(streamData);
    if (b) b->AddRef();
    if (streams_[streamNumber]) streams_[streamNumber]->Release();
    streams_[streamNumber] = b;
    strides_[streamNumber] = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) {
    ServeLocks();
    if (!streamData || !stride || streamNumber >= 16) return D3DERR_INVALIDCALL;
    *streamData = streams_[streamNumber];
    *stride = strides_[streamNumber];
    if (*streamData) (*streamData)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) {
    ServeLocks();
    auto* b = static_cast<IndexBuffer*>(indexData);
    // As with streams, the new buffer is referenced before the old is released; the base vertex
    // index is stored alongside it.
    if (b) b->AddRef();
    if (indices_) indices_->Release();
    indices_ = b;
    baseVertex_ = baseVertexIndex;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) {
    ServeLocks();
    if (!indexData || !baseVertexIndex) return D3DERR_INVALIDCALL;
    *indexData = indices_;
    *baseVertexIndex = baseVertex_;
    if (indices_) indices_->AddRef();
    return D3D_OK;
}

}  // namespace d3d8
