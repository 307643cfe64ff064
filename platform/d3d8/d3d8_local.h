// The device's own declarations: resources, formats, the fixed-function shader cache.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/d3d8/d3d8.h"

struct SDL_Window;

namespace d3d8 {

class Device;
class Texture;

// What outlives the device for its resources: GL names to free on the device's thread, and
// whether the GL context still exists.
struct Shared {
    std::mutex mutex;
    bool contextAlive = true;
    std::thread::id deviceThread;
    std::vector<GLuint> deadTextures;
    std::vector<GLuint> deadBuffers;
    std::vector<GLuint> deadRenderbuffers;
    // Buffers released with their storage, kept for new buffers of the same size: the sprite
    // draws make and release a few every frame.
    struct SpareBuffer {
        GLuint name;
        UINT size;
    };
    std::vector<SpareBuffer> spareBuffers;
    // Bumped whenever GL names are deleted, so the device forgets which names it left bound.
    std::uint64_t deletions = 0;
    // Bumped by every Texture::Bind (device thread): a bind outside the draws changes what some
    // unit holds without the device's knowing.
    std::uint64_t textureBinds = 0;
    IDirect3DDevice8* device = nullptr;  // cleared when the device goes
    // Makes the device's context current on its thread, for texture work outside the draws.
    std::function<void()> makeCurrent;
    // GL textures of released textures, storage and all, for a new texture of the same shape:
    // filling them again costs no allocation in GL.
    struct SpareTexture {
        GLuint name;
        UINT width, height, levels;
        GLenum internalFormat;
    };
    std::vector<SpareTexture> spareTextures;  // oldest first

    // GL textures of filled textures, by their content: a texture filled with the same texels as
    // one already in GL draws from that one's storage (meshes that load the same picture). The
    // hash only finds the candidate; the texels are compared byte for byte before any sharing.
    struct Content {
        UINT format, width, height, levels;
        std::uint64_t hash[2];
        bool operator==(const Content& other) const;
    };
    struct ContentHash {
        std::size_t operator()(const Content& content) const { return content.hash[0]; }
    };
    // The texels of a content as last sent to GL, kept for a short while after its upload: the
    // twins that follow it in one load compare with them in memory rather than reading GL back.
    using TexelCopy = std::vector<std::unique_ptr<std::uint8_t[]>>;  // one block per level
    struct SharedName {
        GLuint name;
        int users;
        TexelCopy recent;
        std::size_t recentBytes = 0;
    };
    std::unordered_map<Content, SharedName, ContentHash> contents;
    std::vector<Content> recentOrder;  // contents with a kept copy, oldest first
    std::size_t recentBytes = 0;
    // The name of the texture holding the content, when `same` finds its texels equal to the
    // caller's (device thread): it is given the kept copy, or null when GL must be read; 0 otherwise.
    GLuint JoinContent(const Content& content, const std::function<bool(GLuint name, const TexelCopy* copy)>& same);
    // False when another texture's texels already stand under the content. The copy of the texels
    // sent is kept until the next present, within a bound.
    bool OfferContent(const Content& content, GLuint name, TexelCopy copy, std::size_t bytes);
    void ForgetRecentCopies();  // at every present: copies serve only the load that made them
    // True while other textures still draw from the name.
    bool LeaveContent(const Content& content);

    // Textures whose texels only GL holds (their CPU copy was dropped after the upload), and those
    // that another thread waits to lock: their texels are read back on the device thread at its
    // next device call. Taken before a texture's own mutex, never while holding it, except by
    // the device thread.
    std::mutex readBackMutex;
    std::condition_variable readBackDone;
    std::vector<Texture*> heldByGl;
    std::vector<Texture*> readBackRequests;
    std::atomic<bool> readBackWanted = false;
    bool readBackClosed = false;  // the context is going or gone
    enum class ReadBack {
        Served,
        Gone,  // the context went before the texture was served: its texels are lost
        Late,  // the device thread made no device call in time; the texels stay in GL
    };
    // Any thread but the device's.
    ReadBack AwaitReadBack(Texture* texture);
    void ServeReadBacks();  // device thread only
    // Device thread only, as the device goes: every texture held only by GL is read back (when
    // the context can still be reached) and waiting threads are let go.
    void CloseReadBacks(bool readBack);

    void DropTexture(GLuint name);
    void KeepTexture(const SpareTexture& spare);
    GLuint TakeTexture(UINT width, UINT height, UINT levels, GLenum internalFormat);  // device thread only
    void DropBuffer(GLuint name, UINT size);
    void DropRenderbuffer(GLuint name);
    GLuint TakeSpareBuffer(UINT size);  // 0 when none fits
    void CollectGarbage();              // device thread only
    void DeleteSpareBuffers();          // device thread only
};

// How long a lock on another thread waits for the device thread to read a texture back.
std::chrono::milliseconds ReadBackWait();

// The content hash of filled textures, fed level by level.
struct TexelHash {
    std::uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
    void Add(const std::uint8_t* bytes, std::size_t size);
};

// ---- Formats ----
struct FormatInfo {
    bool known = false;
    bool compressed = false;  // 4x4 blocks
    UINT bytesPerPixel = 0;   // uncompressed
    UINT blockBytes = 0;      // compressed
    bool depth = false;
};
FormatInfo InfoOf(D3DFORMAT format);
bool IsTextureFormat(D3DFORMAT format);
UINT PitchOf(D3DFORMAT format, UINT width);
UINT RowsOf(D3DFORMAT format, UINT height);  // rows of the pitch (block rows for DXT)
// Decodes a level into RGBA8 (bytes R, G, B, A); formats without alpha read opaque.
void DecodeToRgba(D3DFORMAT format, const std::uint8_t* src, UINT pitch, UINT width, UINT height,
                  std::uint8_t* rgba);
// Encodes RGBA8 into an uncompressed format; false for formats that cannot be written so.
bool EncodeFromRgba(D3DFORMAT format, const std::uint8_t* rgba, UINT width, UINT height, std::uint8_t* dst,
                    UINT pitch);
bool IsSignedFormat(D3DFORMAT format);  // bump formats: uploaded as signed normalised

// ---- Common COM plumbing ----
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || Matches(riid)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    virtual ~RefCounted() = default;

protected:
    virtual bool Matches(REFIID) const { return false; }
    std::atomic<ULONG> refs_{1};
};

class Texture;

// A surface: a texture level, the back buffer, a render target, a depth buffer or an image.
class Surface final : public RefCounted<IDirect3DSurface8> {
public:
    enum class Kind { TextureLevel, BackBuffer, RenderTarget, Depth, Image };

    // A free-standing surface (not a texture level).
    Surface(std::shared_ptr<Shared> shared, Kind kind, D3DFORMAT format, UINT width, UINT height, bool lockable);
    // A texture level: references go to the texture.
    Surface(Texture* owner, UINT level);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return S_OK; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return S_OK; }
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind kind() const { return kind_; }
    D3DFORMAT format() const { return format_; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    Texture* owner() const { return owner_; }
    UINT level() const { return level_; }

    // GL side, device thread only. Colour surfaces that can be drawn into give their texture;
    // depth surfaces their renderbuffer.
    GLuint ColorTexture();
    GLuint DepthRenderbuffer();
    bool IsGlResident() const;
    // The backing GL texture of a back buffer (set by the device).
    void AdoptTexture(GLuint name) { glTexture_ = name; }

    // Reads a rectangle as RGBA8 (device thread for GL-resident surfaces).
    bool ReadRgba(const RECT& rect, std::vector<std::uint8_t>* rgba);
    // Writes a rectangle from RGBA8.
    bool WriteRgba(const RECT& rect, const std::uint8_t* rgba);

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3DSurface8; }

private:
    std::shared_ptr<Shared> shared_;
    Kind kind_;
    D3DFORMAT format_;
    UINT width_ = 0, height_ = 0;
    bool lockable_ = true;
    Texture* owner_ = nullptr;
    UINT level_ = 0;
    GLuint glTexture_ = 0;
    GLuint glRenderbuffer_ = 0;
    bool ownsTexture_ = false;
    std::vector<std::uint8_t> bytes_;  // images, and GL-resident surfaces while locked
    bool locked_ = false;
    bool lockReadOnly_ = false;
    std::mutex mutex_;
};

class Texture final : public RefCounted<IDirect3DTexture8> {
public:
    Texture(std::shared_ptr<Shared> shared, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    ~Texture() override;

    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return S_OK; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return S_OK; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override;

    D3DFORMAT format() const { return format_; }
    bool renderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    UINT Width(UINT level) const { return levels_[level].width; }
    UINT Height(UINT level) const { return levels_[level].height; }
    std::shared_ptr<Shared> shared() const { return shared_; }
    // Device thread: the GL texture with the CPU copy uploaded, left bound on the active unit.
    GLuint Bind();
    // Device thread: the GL texture while it holds the CPU copy as it is, else 0 (Bind is due).
    GLuint UploadedName() const { return dirty_ ? 0 : gl_; }
    // For render-target levels read and written through GL.
    bool ReadLevelRgba(UINT level, const RECT& rect, std::vector<std::uint8_t>* rgba);
    bool WriteLevelRgba(UINT level, const RECT& rect, const std::uint8_t* rgba);
    void MarkDirty();
    void MarkFilled();

protected:
    bool Matches(REFIID riid) const override {
        return riid == IID_IDirect3DTexture8 || riid == IID_IDirect3DBaseTexture8 || riid == IID_IDirect3DResource8;
    }

private:
    friend class Surface;
    struct Level {
        UINT width, height, pitch;
        // Zeroed when first read or partly written; a lock that discards the whole level first
        // spares that, as its caller writes every byte.
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        bool blank = true;
        bool locked = false;
        bool writing = false;  // locked for writing
        bool dirty = true;     // the CPU copy holds texels GL has not been sent
        bool inGlOnly = false;  // the CPU copy was dropped: GL holds the texels
        std::unique_ptr<Surface> surface;
    };
    friend struct Shared;
    static std::uint8_t* Texels(Level& level);
    void MarkLevelDirty(Level& level);
    // Under mutex_: brings a level held only by GL back into its CPU copy; another thread than
    // the device's waits for the device thread to do it (lock is let go meanwhile), for a while:
    // false when it did not come in time.
    bool TakeBack(std::unique_lock<std::recursive_mutex>& lock, UINT index);
    void ListHeldByGl();
    void ReadBackLevels();  // device thread, under mutex_ or from Shared
    bool ReadsBackExactly(const Level& level, const std::uint8_t* rgba) const;
    std::shared_ptr<Shared> shared_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::vector<Level> levels_;
    DWORD lod_ = 0;
    GLuint gl_ = 0;
    bool storage_ = false;  // every level of gl_ has been given its size and format
    // Filled for good (MarkTextureFilled) and not locked again after its upload: the CPU copy
    // goes once GL holds it. A lock after that keeps the copy from then on.
    bool filled_ = false;
    bool heldByGl_ = false;  // listed in Shared::heldByGl
    bool contentShared_ = false;  // gl_ is listed in Shared::contents under content_
    Shared::Content content_{};
    bool ContentOf(Shared::Content* content);  // false when the texture cannot share its storage
    bool GlHoldsTexels(GLuint name);            // device thread: the name's levels equal the copy
    void DropCopies();
    void LeaveSharedContent();
    // Set under the mutex by any thread that writes texels; read without it by the draws.
    std::atomic<bool> dirty_ = true;
    std::recursive_mutex mutex_;
};

template <class Interface, class Desc>
class Buffer : public RefCounted<Interface> {
public:
    Buffer(std::shared_ptr<Shared> shared, UINT length, DWORD usage, D3DPOOL pool)
        : shared_(std::move(shared)), bytes_(length), usage_(usage), pool_(pool) {}
    ~Buffer() override {
        if (gl_) shared_->DropBuffer(gl_, static_cast<UINT>(bytes_.size()));
    }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return S_OK; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return D3DERR_NOTFOUND; }
    HRESULT FreePrivateData(REFGUID) override { return S_OK; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;

    // Device thread: the GL buffer holding the current bytes, bound to the target.
    GLuint Bind(GLenum target);
    UINT size() const { return static_cast<UINT>(bytes_.size()); }
    const std::uint8_t* bytes() const { return bytes_.data(); }

protected:
    std::shared_ptr<Shared> shared_;
    std::vector<std::uint8_t> bytes_;
    DWORD usage_;
    D3DPOOL pool_;
    GLuint gl_ = 0;
    bool dirty_ = true;
    int locks_ = 0;
    std::uint64_t content_ = 0;  // bumped by every lock that may write and by every unlock
    std::mutex mutex_;
};

class VertexBuffer final : public Buffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC> {
public:
    VertexBuffer(std::shared_ptr<Shared> shared, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : Buffer(std::move(shared), length, usage, pool), fvf_(fvf) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

protected:
    bool Matches(REFIID riid) const override {
        return riid == IID_IDirect3DVertexBuffer8 || riid == IID_IDirect3DResource8;
    }

private:
    DWORD fvf_;
};

class IndexBuffer final : public Buffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC> {
public:
    IndexBuffer(std::shared_ptr<Shared> shared, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : Buffer(std::move(shared), length, usage, pool), format_(format) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT format() const { return format_; }
    UINT indexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }
    // The lowest and highest index of [start, start + count), found once per content for each
    // range asked about; false when the range runs past the buffer.
    struct Bounds {
        std::uint32_t lowest, highest;
    };
    bool BoundsOf(UINT start, UINT count, Bounds* bounds);

protected:
    bool Matches(REFIID riid) const override {
        return riid == IID_IDirect3DIndexBuffer8 || riid == IID_IDirect3DResource8;
    }

private:
    Bounds Scan(UINT start, UINT count) const;
    D3DFORMAT format_;
    struct Range {
        UINT start, count;
        Bounds bounds;
    };
    std::uint64_t scannedContent_ = ~std::uint64_t{0};
    std::vector<Range> ranges_;
};

// ---- Vertex layout of a flexible vertex format ----
struct FvfLayout {
    bool valid = false;
    bool rhw = false;
    bool normal = false;
    bool psize = false;
    bool diffuse = false;
    bool specular = false;
    int weights = 0;
    int texCount = 0;
    int texSize[8] = {};
    UINT offPosition = 0, offNormal = 0, offPSize = 0, offDiffuse = 0, offSpecular = 0;
    UINT offTex[8] = {};
    UINT stride = 0;
};
FvfLayout LayoutOf(DWORD fvf);

// ---- Fixed-function state the shaders are generated from ----
constexpr int kStages = 8;
constexpr int kLights = 8;
// Uniforms fed by the same device state, uploaded together when that state changes.
enum UniformGroup : int {
    kTransformUniforms,  // world-view, projection, normal and texture matrices
    kLightUniforms,      // the enabled lights in view space
    kMaterialUniforms,
    kRenderValueUniforms,  // ambient, fog, texture factor, alpha reference
    kViewportUniforms,     // viewport and point sizes
    kBumpUniforms,
    kConstantUniforms,  // a vertex shader's c[]
    kUniformGroups
};

struct FfpKey {
    std::uint32_t words[40] = {};
    bool operator==(const FfpKey& other) const;
};
struct FfpKeyHash {
    std::size_t operator()(const FfpKey& key) const;
};

struct FfpProgram {
    GLuint program = 0;
    GLint uWorldView = -1, uProj = -1, uNormalMat = -1, uTexMat = -1;
    GLint uMatDiffuse = -1, uMatAmbient = -1, uMatSpecular = -1, uMatEmissive = -1, uMatPower = -1;
    GLint uGlobalAmbient = -1;
    GLint uLightDiffuse = -1, uLightSpecular = -1, uLightAmbient = -1, uLightPos = -1, uLightDir = -1;
    GLint uLightAtt = -1, uLightSpot = -1;
    GLint uFog = -1, uFogColor = -1, uViewport = -1, uPoint = -1, uPointScale = -1;
    GLint uTFactor = -1, uBump = -1, uBumpL = -1, uAlphaRef = -1;
    GLint uSampler[kStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
    GLint uConstants = -1;  // c[] of a programmable vertex shader
    // For each group of uniforms, the device's stamp of the values the program holds.
    mutable std::uint64_t uploaded[kUniformGroups] = {};
};

// Everything the generator reads, decoded from the device state.
struct FfpState {
    FvfLayout layout;
    bool points = false;
    const DWORD* rs = nullptr;                   // render states by number
    const DWORD (*tss)[32] = nullptr;            // texture-stage states [stage][type]
    bool textureBound[kStages] = {};
    bool textureSigned[kStages] = {};
    int lightType[kLights] = {};  // 0 off, else D3DLIGHTTYPE of the enabled lights in order
    int lightCount = 0;
    bool specularWritten = true;  // false for a vertex shader that never writes oD1
};

FfpKey MakeFfpKey(const FfpState& state);
constexpr int kKeyShaderWord = 39;  // the vertex-shader handle, 0 for fixed function
std::string GenerateVertexShader(const FfpKey& key);
std::string GenerateFragmentShader(const FfpKey& key);

class ShaderCache {
public:
    ~ShaderCache();
    // The vertex stage is generated from the key unless a translated shader's source is given;
    // such keys carry the shader's handle so each shader has programs of its own.
    const FfpProgram* Get(const FfpKey& key, const std::string* vertexSource = nullptr);
    std::size_t size() const { return linked_.size(); }  // programs linked

private:
    std::unordered_map<FfpKey, const FfpProgram*, FfpKeyHash> programs_;
    std::unordered_map<std::string, FfpProgram> linked_;  // by their vertex and fragment sources
};

inline float AsFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace d3d8
