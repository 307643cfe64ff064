// The device object: state, resources and targets (device.cpp), drawing (draw.cpp).
#pragma once

#include <SDL.h>

#include <map>

#include "platform/d3d8/d3d8_local.h"
#include "platform/d3d8/vs_translate.h"

namespace d3d8 {

// What the Direct3D object hands each device it makes.
struct DeviceSetup {
    IDirect3D8* d3d = nullptr;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    HWND focusWindow = nullptr;
    DWORD behaviorFlags = 0;
    D3DPRESENT_PARAMETERS params{};
    D3DCAPS8 caps{};
    UINT textureMemory = 0;
    D3DDISPLAYMODE displayMode{};
};

// Direct3D 8 device implemented over an SDL window and a GL context. It keeps the Direct3D state
// in plain arrays and maps, and mirrors of what the GL context holds so that redundant GL calls
// can be skipped. Each inline device method shown here calls ServeLocks first, so texture locks
// waiting on other threads get served from any device call. Unsupported features fail with
// D3DERR_INVALIDCALL, or are accepted and ignored.
class Device final : public RefCounted<IDirect3DDevice8> {
public:
    explicit Device(const DeviceSetup& setup);
    ~Device() override;
    // Makes the GL context and the back buffer; false when GL 3.3 with clip control is missing.
    bool Initialise();

    // The device is never reported lost by this call, so callers never need to go through Reset to
    // recover.
    HRESULT TestCooperativeLevel() override {
        ServeLocks();
        return D3D_OK;
    }
    // Reports the amount fixed in the setup at creation; allocations made through this device do
    // not change what this call returns.
    UINT GetAvailableTextureMem() override {
        ServeLocks();
        return setup_.textureMemory;
    }
    // Nothing is managed that could be evicted, so the request is accepted and does nothing.
    HRESULT ResourceManagerDiscardBytes(DWORD) override {
        ServeLocks();
        return D3D_OK;
    }
    HRESULT GetDirect3D(IDirect3D8** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    // Cursor image and position are accepted and ignored.
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface8*) override {
        ServeLocks();
        return D3D_OK;
    }
    void SetCursorPosition(int, int, DWORD) override { ServeLocks(); }
    BOOL ShowCursor(BOOL show) override;
    // Additional swap chains are refused, so all presentation goes through the device's own back
    // buffer.
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain8**) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* status) override;
    // The ramp passed in is discarded; only the out-of-line GetGammaRamp produces a ramp.
    void SetGammaRamp(DWORD, const D3DGAMMARAMP*) override { ServeLocks(); }
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    // Volume textures are unsupported: the out pointer, when given, is cleared so the caller never
    // reads a stale interface, and the call fails.
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                IDirect3DVolumeTexture8** texture) override {
        ServeLocks();
        if (texture) *texture = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // Cube textures are unsupported and fail the same way as volume textures, clearing the out
    // pointer first.
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture8** texture) override {
        ServeLocks();
        if (texture) *texture = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, BOOL lockable,
                               IDirect3DSurface8** surface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                      IDirect3DSurface8* destination, const POINT* destPoints) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) override;
    // Reading the front buffer is refused.
    HRESULT GetFrontBuffer(IDirect3DSurface8*) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    // State blocks are unsupported: every state-block call fails, so callers must set each state
    // directly.
    HRESULT BeginStateBlock() override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT EndStateBlock(DWORD*) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT ApplyStateBlock(DWORD) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT CaptureStateBlock(DWORD) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT DeleteStateBlock(DWORD) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, DWORD*) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    // Clip status set by the caller is discarded.
    HRESULT SetClipStatus(const D3DCLIPSTATUS8*) override {
        ServeLocks();
        return D3D_OK;
    }
    HRESULT GetClipStatus(D3DCLIPSTATUS8* clipStatus) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    // S_FALSE tells the caller no information of the requested kind is available.
    HRESULT GetInfo(DWORD, void*, DWORD) override {
        ServeLocks();
        return S_FALSE;
    }
    HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override;
    HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override;
    HRESULT SetCurrentTexturePalette(UINT paletteNumber) override;
    HRESULT GetCurrentTexturePalette(UINT* paletteNumber) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertexIndices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT vertexStride) override;
    // Software vertex processing into a buffer is refused.
    HRESULT ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer8*, DWORD) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) override;
    HRESULT GetVertexShaderConstant(DWORD reg, void* constantData, DWORD constantCount) override;
    HRESULT GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) override;
    HRESULT GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) override;
    // Only pixel shader handle 0 (fixed function) exists. Creation clears the out handle and
    // fails, setting accepts only 0, and reading back always gives 0.
    HRESULT CreatePixelShader(const DWORD*, DWORD* handle) override {
        ServeLocks();
        if (handle) *handle = 0;
        return D3DERR_INVALIDCALL;
    }
    HRESULT SetPixelShader(DWORD handle) override {
        ServeLocks();
        return handle == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT GetPixelShader(DWORD* handle) override {
        ServeLocks();
        if (!handle) return D3DERR_INVALIDCALL;
        *handle = 0;
        return D3D_OK;
    }
    HRESULT DeletePixelShader(DWORD) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    // Constants are accepted and dropped, since no pixel shader can use them, but reading them
    // back fails.
    HRESULT SetPixelShaderConstant(DWORD, const void*, DWORD) override {
        ServeLocks();
        return D3D_OK;
    }
    HRESULT GetPixelShaderConstant(DWORD, void*, DWORD) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetPixelShaderFunction(DWORD, void*, DWORD*) override {
        ServeLocks();
        return D3DERR_INVALIDCALL;
    }

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3DDevice8; }

private:
    // Another thread's lock may wait for a texture only GL holds: every device call on the device
    // thread reads such textures back.
    void ServeLocks() {
        // The relaxed load keeps the common case to a single atomic read; the slower
        // ServeWaitingLocks runs only while a read-back is wanted.
        if (shared_->readBackWanted.load(std::memory_order_relaxed)) ServeWaitingLocks();
    }
    void ServeWaitingLocks();
    void MakeCurrent();
    void SetDefaultState();
    void BindTarget();
    void ApplyRasterState();
    // Forgets what the GL context holds, for when something else has changed it.
    void ForgetGlState();
    // Deletes the GL objects released since the last call, forgetting the GL state when any went.
    void DeleteReleased();
    // Each change takes a fresh value from the rising counter. For example, with stamp_ at 1, the
    // first Touch sets that group's stamp to 2, and a Touch of another group then gets 3. A
    // program that last had a group at a lower stamp needs that group again.
    void Touch(UniformGroup group) { groupStamps_[group] = ++stamp_; }
    // One entry per handle made by CreateVertexShader, holding the GL program and the token
    // streams it was built from.
    struct VertexShader {
        VertexShaderProgram program;
        std::string flatSource;  // the same with flat colours
        std::vector<DWORD> declaration, function;
    };
    // The vertex shader set by handle, or null while an FVF code is set.
    const VertexShader* CurrentShader() const;
    // The points flag goes on to SelectProgram, so point and non-point draws with the same layout
    // can get different programs.
    bool PrepareDraw(const FvfLayout& layout, bool points);
    const FfpProgram* SelectProgram(const FvfLayout& layout, bool points);
    // Each group of uniforms whose state changed since the program last had it; the steps below.
    void UploadUniforms(const FfpProgram& program);
    void UploadTransforms(const FfpProgram& program) const;
    void UploadMaterial(const FfpProgram& program) const;
    void UploadLights(const FfpProgram& program) const;
    void UploadRenderValues(const FfpProgram& program) const;
    void UploadViewport(const FfpProgram& program) const;
    void UploadBump(const FfpProgram& program) const;
    void UpdateSamplers();
    // Attributes for an FVF layout, at offsets from base within buffer, each stride bytes apart.
    void SetupAttributes(const FvfLayout& layout, GLuint buffer, UINT stride, std::uintptr_t base);
    // Points attribute index at the buffer unless it already does so in the same way.
    void Attribute(GLuint index, GLuint buffer, GLint size, GLenum type, GLboolean normalised, GLsizei stride,
                   std::uintptr_t offset);
    // Bit i of mask stands for attribute index i; a 32-bit mask covers all 16 attribute slots.
    void EnableAttributes(std::uint32_t mask);
    // Binds the declaration's attributes from the streams; userData replaces stream 0.
    bool SetupShaderAttributes(const VertexShader& shader, UINT baseVertex, const void* userData, UINT userStride);
    // Vertices every stream the shader reads can supply (beyond the base vertex).
    std::uint64_t ShaderVertexLimit(const VertexShader& shader) const;

    // Copy of what the Direct3D object passed in; GetAvailableTextureMem reads textureMemory from
    // it.
    DeviceSetup setup_;
    std::shared_ptr<Shared> shared_;
    HWND hwnd_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    // backBuffer_ and autoDepth_ are the surfaces that belong to the device. renderTarget_ and
    // depth_ are the ones SetRenderTarget currently selects, and may be either of these or others.
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* renderTarget_ = nullptr;
    Surface* depth_ = nullptr;
    // fbo_ renders to the current targets, while presentFbo_ is kept separate for presenting.
    // streamVbo_ and streamIbo_ are the device's own buffers beside those owned by resources.
    GLuint fbo_ = 0, presentFbo_ = 0, vao_ = 0, streamVbo_ = 0, streamIbo_ = 0;
    // One GL sampler object per texture stage, so filtering and wrap state live apart from the
    // textures themselves.
    GLuint samplers_[kStages] = {};

    // Indexed directly by state number, so render states must lie below 256 and texture stage
    // states below 32.
    DWORD rs_[256] = {};
    DWORD tss_[kStages][32] = {};
    std::vector<D3DMATRIX> transforms_;
    D3DVIEWPORT8 viewport_{};
    D3DMATERIAL8 material_{};
    struct LightSlot {
        D3DLIGHT8 light{};
        bool enabled = false;
    };
    // Keyed by light index, so sparse or large indices cost one entry each. Iterating the map runs
    // in index order, which is the order activeLights_ needs.
    std::map<DWORD, LightSlot> lights_;
    // Four plane coefficients for each user clip plane.
    float clipPlanes_[D3DMAXUSERCLIPPLANES][4] = {};
    Texture* textures_[kStages] = {};
    // Sixteen vertex streams, each with its own stride.
    VertexBuffer* streams_[16] = {};
    UINT strides_[16] = {};
    // These references name the same storage as streams_[0] and strides_[0], so writing through
    // either name changes both.
    VertexBuffer*& stream_ = streams_[0];
    UINT& streamStride_ = strides_[0];
    // Vertex shaders keyed by handle; nextShader_ starts at 1, so no handle from this counter is
    // 0.
    std::map<DWORD, VertexShader> shaders_;
    DWORD nextShader_ = 1;
    IndexBuffer* indices_ = nullptr;
    UINT baseVertex_ = 0;
    // Holds either an FVF code or a shader handle; CurrentShader tells which applies.
    DWORD vertexShader_ = 0;
    // 96 constant registers of four floats, the vertex shader 1.1 register file.
    float vsConstants_[96][4] = {};
    // Palettes keyed by number, each a full table of 256 entries.
    std::map<UINT, std::array<PALETTEENTRY, 256>> palettes_;
    UINT currentPalette_ = 0;
    // True between BeginScene and EndScene.
    bool inScene_ = false;
    ShaderCache cache_;

    // What the draws must bring up to date, marked by the calls that change it; a call setting
    // the value already held marks nothing.
    bool rasterStale_ = true;
    bool programStale_ = true;
    bool lightsStale_ = true;
    // Bit s stands for stage s. All kStages bits start set, so the first draw sets up every
    // sampler.
    std::uint32_t samplersStale_ = (1u << kStages) - 1;  // stages whose sampler parameters changed
    std::uint64_t stamp_ = 1;
    // The seven initialisers match stamp_'s starting value of 1, so no group has yet been touched
    // past the start.
    std::uint64_t groupStamps_[kUniformGroups] = {1, 1, 1, 1, 1, 1, 1};
    // The enabled lights in index order, at most kLights.
    const LightSlot* activeLights_[kLights] = {};
    // Valid entries are activeLights_[0] to activeLights_[activeLightCount_ - 1]. They point into
    // map nodes of lights_, which std::map keeps at fixed addresses until that entry is erased.
    int activeLightCount_ = 0;
    // The program the last draw chose and what it was chosen for.
    const FfpProgram* program_ = nullptr;
    DWORD programShader_ = 0;
    bool programPoints_ = false;

    // What the context holds, as the device last set it.
    struct RasterGl {
        GLint viewport[4];
        float depthRange[2];
        bool depthTest;
        GLenum depthFunc;
        GLboolean depthMask;
        bool polygonOffset;
        float offsetUnits;
        bool blend;
        GLenum blendSource, blendDest, blendEquation;
        bool cull;
        GLenum frontFace, cullFace;
        GLenum polygonMode;
        GLboolean colourMask[4];
        bool stencil;
        GLenum stencilFunc;
        GLint stencilRef;
        GLuint stencilMask;
        GLenum stencilOps[3];
        GLuint stencilWriteMask;
    };
    RasterGl raster_{};
    bool rasterKnown_ = false;
    struct SamplerGl {
        GLint minFilter, magFilter, wrapS, wrapT;
        float border[4];
        float lodBias, minLod;
    };
    // samplerGl_ holds the last parameters set on each stage's sampler object. samplersKnown_
    // marks the stages whose entry is valid, and samplersBound_ marks the stages whose sampler is
    // bound to its unit.
    SamplerGl samplerGl_[kStages] = {};
    std::uint32_t samplersKnown_ = 0;
    std::uint32_t samplersBound_ = 0;
    // Mirrors one attribute pointer as Attribute last set it. An equal entry whose bit is set in
    // attributesKnown_ lets Attribute skip the GL call.
    struct AttributeGl {
        GLuint buffer;
        GLint size;
        GLenum type;
        GLboolean normalised;
        GLsizei stride;
        std::uintptr_t offset;
    };
    AttributeGl attributes_[16] = {};
    std::uint32_t attributesKnown_ = 0;
    // Bit i is set when attribute i is enabled; this mask is trusted only while
    // attributesEnabledKnown_ is true.
    std::uint32_t attributesEnabled_ = 0;
    bool attributesEnabledKnown_ = false;
    // Name of the program last made current by the device.
    GLuint boundProgram_ = 0;
    bool framebufferBound_ = false;
    // GL names of the colour and depth objects last attached to fbo_, so an unchanged target needs
    // no re-attachment.
    GLuint attachedColour_ = 0, attachedDepth_ = 0;
    // Index of the texture unit last made active by the device.
    GLuint activeUnit_ = 0;
    // The texture each unit holds as the draws left it, for the units in unitsKnown_.
    GLuint unitTextures_[kStages] = {};
    std::uint32_t unitsKnown_ = 0;
    // Running 64-bit counts of texture binds and deletions that the device has already taken into
    // account.
    std::uint64_t seenTextureBinds_ = 0;
    std::uint64_t seenDeletions_ = 0;
};

}  // namespace d3d8
