// Textures, surfaces and buffers: CPU copies behind a lock, GL objects made and filled on the
// device's thread when a draw needs them.
#include <algorithm>
#include <cstring>

#include "platform/d3d8/d3d8_local.h"

namespace d3d8 {

// The name is only queued here, and CollectGarbage deletes it later on the device thread. With no
// live context nothing is queued.
void Shared::DropTexture(GLuint name) {
    std::lock_guard lock(mutex);
    if (contextAlive) deadTextures.push_back(name);
}

namespace {
// Spares kept at most: enough for a set of textures released and made again at a stage change,
// bounded in memory.
constexpr std::size_t kMaxSpareTextures = 16;
// 16 << 20 is 16,777,216 texels, summed over all spares' base levels.
constexpr std::uint64_t kMaxSpareTexels = std::uint64_t{16} << 20;
}  // namespace

// The new spare goes to the back, the texel total is recounted over every spare, and the oldest
// spares move to the dead list until both limits hold. A 17th spare evicts the front one. A single
// spare above the texel limit empties the whole list, itself included.
void Shared::KeepTexture(const SpareTexture& spare) {
    std::lock_guard lock(mutex);
    if (!contextAlive) return;
    spareTextures.push_back(spare);
    std::uint64_t texels = 0;
    for (const SpareTexture& s : spareTextures) texels += std::uint64_t{s.width} * s.height;
    while (spareTextures.size() > kMaxSpareTextures || texels > kMaxSpareTexels) {
        texels -= std::uint64_t{spareTextures.front().width} * spareTextures.front().height;
        deadTextures.push_back(spareTextures.front().name);
        spareTextures.erase(spareTextures.begin());
    }
}

// Searches from the newest spare backwards and hands over the first exact match on size, level
// count and internal format, removing it from the list. 0 means none matched and the caller must
// make its own name.
GLuint Shared::TakeTexture(UINT width, UINT height, UINT levels, GLenum internalFormat) {
    std::lock_guard lock(mutex);
    for (auto it = spareTextures.end(); it != spareTextures.begin();) {
        --it;
        if (it->width == width && it->height == height && it->levels == levels && it->internalFormat == internalFormat) {
            const GLuint name = it->name;
            spareTextures.erase(it);
            return name;
        }
    }
    return 0;
}

// Used off the device thread. It queues the texture for ServeReadBacks and sleeps until the
// request is served, read-back is closed, or ReadBackWait() elapses. Served means the request left
// the queue, which a closing read-back can also cause. Late is a timeout with the request still
// queued. Gone is closure with it still queued.
Shared::ReadBack Shared::AwaitReadBack(Texture* texture) {
    std::unique_lock lock(readBackMutex);
    // After CloseReadBacks no one serves requests, so this one is refused before it is queued.
    if (readBackClosed) return ReadBack::Gone;
    readBackRequests.push_back(texture);
    readBackWanted = true;
    auto pending = [&] { return std::find(readBackRequests.begin(), readBackRequests.end(), texture); };
    const bool answered =
        readBackDone.wait_for(lock, ReadBackWait(), [&] { return readBackClosed || pending() == readBackRequests.end(); });
    if (const auto it = pending(); it != readBackRequests.end()) {
        // Not served: the request goes, so the device thread does not read it back later for nobody.
        readBackRequests.erase(it);
        if (readBackRequests.empty()) readBackWanted = false;
        // A satisfied predicate with the request still queued can only be closure, hence Gone. An
        // unmet one is a timeout, hence Late.
        return answered ? ReadBack::Gone : ReadBack::Late;
    }
    return ReadBack::Served;
}

void Shared::ServeReadBacks() {
    // readBackWanted is tested before the mutex is taken, so a call with nothing queued takes no
    // lock.
    if (!readBackWanted) return;
    {
        std::lock_guard lock(readBackMutex);
        for (Texture* texture : readBackRequests) texture->ReadBackLevels();
        readBackRequests.clear();
        readBackWanted = false;
    }
    // Notified after the lock is released, so woken waiters can take readBackMutex at once.
    readBackDone.notify_all();
}

// With readBack true, every texture in heldByGl gets its GL-only levels copied back first, and
// waiting requests are cleared so their waiters see Served. With false, queued waiters wake to
// find the request still there and return Gone.
void Shared::CloseReadBacks(bool readBack) {
    {
        std::lock_guard lock(readBackMutex);
        if (readBack) {
            for (Texture* texture : heldByGl) texture->ReadBackLevels();
            readBackRequests.clear();
        }
        readBackClosed = true;
        readBackWanted = false;
    }
    readBackDone.notify_all();
}

// Matching keys do not prove matching texels, which is why JoinContent also takes a comparison.
bool Shared::Content::operator==(const Content& other) const {
    return format == other.format && width == other.width && height == other.height && levels == other.levels &&
           hash[0] == other.hash[0] && hash[1] == other.hash[1];
}

// Finds a registered texture with the same key and lets same confirm the texels. It passes the
// kept recent copy, or null when there is none so the caller must read GL. same runs under the
// mutex. On success the user count rises and the name is returned; otherwise 0.
GLuint Shared::JoinContent(const Content& content,
                           const std::function<bool(GLuint name, const TexelCopy* copy)>& same) {
    std::lock_guard lock(mutex);
    auto it = contents.find(content);
    if (it == contents.end()) return 0;
    SharedName& entry = it->second;
    if (!same(entry.name, entry.recent.empty() ? nullptr : &entry.recent)) return 0;
    ++entry.users;
    return entry.name;
}

// Registers name as the storage for content with one user. It returns false when the context is
// gone or the key is already taken, and the caller then keeps its name private. Level copies are
// kept as the recent copy within a 4 MiB total, evicting the oldest first.
bool Shared::OfferContent(const Content& content, GLuint name, TexelCopy copy, std::size_t bytes) {
    // A picture loaded by several meshes comes again within a few uploads; more would only hold memory.
    constexpr std::size_t kRecentBytes = 4u << 20;
    std::lock_guard lock(mutex);
    if (!contextAlive) return false;
    auto [it, added] = contents.emplace(content, SharedName{name, 1, {}, 0});
    // A duplicate leaves the existing entry as it is, and copy is discarded when this call
    // returns.
    if (!added) return false;
    // Too large to keep, so it is registered without a copy and later joins compare against GL.
    if (bytes > kRecentBytes) return true;
    // Evicts the oldest copies until the new one fits. With 3 MiB kept, a 2 MiB offer frees the
    // oldest first.
    while (recentBytes + bytes > kRecentBytes && !recentOrder.empty()) {
        // The entry may already have been removed by LeaveContent, which subtracted its bytes
        // there. Then only the order entry goes.
        if (auto old = contents.find(recentOrder.front()); old != contents.end()) {
            recentBytes -= old->second.recentBytes;
            old->second.recent.clear();
            old->second.recentBytes = 0;
        }
        recentOrder.erase(recentOrder.begin());
    }
    it->second.recent = std::move(copy);
    it->second.recentBytes = bytes;
    recentBytes += bytes;
    recentOrder.push_back(content);
    return true;
}

// Frees every kept copy and leaves the shared names registered. Later joins then fall back to
// reading GL.
void Shared::ForgetRecentCopies() {
    std::lock_guard lock(mutex);
    for (const Content& content : recentOrder)
        if (auto it = contents.find(content); it != contents.end()) {
            it->second.recent.clear();
            it->second.recentBytes = 0;
        }
    recentOrder.clear();
    recentBytes = 0;
}

// Returns true while other users remain, so the caller must not release the name. It returns false
// for an unknown key or the last user. For the last user the entry is erased and its copy's bytes
// uncounted, leaving the GL name to the caller.
bool Shared::LeaveContent(const Content& content) {
    std::lock_guard lock(mutex);
    auto it = contents.find(content);
    if (it == contents.end()) return false;
    if (--it->second.users > 0) return true;
    recentBytes -= it->second.recentBytes;
    contents.erase(it);
    return false;
}

// Two 64-bit mixes run over 8-byte words: a xors then multiplies, b adds then multiplies, and each
// folds its high bits down after every step. A trailing partial word is zero-padded, so 3 bytes
// and the same 3 bytes followed by five zeros hash alike.
void TexelHash::Add(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, std::min<std::size_t>(8, size - i));
        a = (a ^ word) * 0x100000001B3ull;
        a ^= a >> 29;
        b = (b + word) * 0xFF51AFD7ED558CCDull;
        b ^= b >> 32;
    }
}

// Buffers of at most 64 KiB are kept as spares, up to 32, for TakeSpareBuffer to reuse by exact
// size. Others are queued for deletion, and with no live context nothing is kept.
void Shared::DropBuffer(GLuint name, UINT size) {
    constexpr std::size_t kSpares = 32;
    constexpr UINT kLargestSpare = 64 * 1024;
    std::lock_guard lock(mutex);
    if (!contextAlive) return;
    if (spareBuffers.size() < kSpares && size <= kLargestSpare)
        spareBuffers.push_back({name, size});
    else
        deadBuffers.push_back(name);
}

// Newest-first search for an exact byte size, using i-- > 0 so the unsigned index never wraps
// inside the body. 0 means no match.
GLuint Shared::TakeSpareBuffer(UINT size) {
    std::lock_guard lock(mutex);
    for (std::size_t i = spareBuffers.size(); i-- > 0;)
        if (spareBuffers[i].size == size) {
            GLuint name = spareBuffers[i].name;
            spareBuffers.erase(spareBuffers.begin() + static_cast<std::ptrdiff_t>(i));
            return name;
        }
    return 0;
}

// Needs the context current. The list is swapped out under the mutex and deleted outside it, and
// deletions counts calls that freed something, not names.
void Shared::DeleteSpareBuffers() {
    std::vector<SpareBuffer> spares;
    {
        std::lock_guard lock(mutex);
        spares.swap(spareBuffers);
    }
    for (const SpareBuffer& spare : spares) glDeleteBuffers(1, &spare.name);
    if (!spares.empty()) ++deletions;
}

void Shared::DropRenderbuffer(GLuint name) {
    std::lock_guard lock(mutex);
    if (contextAlive) deadRenderbuffers.push_back(name);
}

// The device-thread step that frees everything queued by the Drop and Keep calls. Swapping the
// lists out under the mutex keeps the GL calls outside the lock, so other threads can go on
// queueing.
void Shared::CollectGarbage() {
    std::vector<GLuint> textures, buffers, renderbuffers;
    {
        std::lock_guard lock(mutex);
        textures.swap(deadTextures);
        buffers.swap(deadBuffers);
        renderbuffers.swap(deadRenderbuffers);
    }
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    if (!buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    if (!renderbuffers.empty())
        glDeleteRenderbuffers(static_cast<GLsizei>(renderbuffers.size()), renderbuffers.data());
    if (!textures.empty() || !buffers.empty() || !renderbuffers.empty()) ++deletions;
}

namespace {

// True only while the context lives and the caller is the recorded device thread.
bool OnDeviceThread(const Shared& shared) { return shared.contextAlive && std::this_thread::get_id() == shared.deviceThread; }

// On the device thread with its context made current; false elsewhere.
bool ReachGl(Shared& shared) {
    // makeCurrent may be empty, and then GL is out of reach even on the device thread.
    if (!OnDeviceThread(shared) || !shared.makeCurrent) return false;
    shared.makeCurrent();
    return true;
}

// Hands out the device with a reference added, which the caller must Release. It fails once the
// device pointer is cleared.
HRESULT DeviceOf(Shared& shared, IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    std::lock_guard lock(shared.mutex);
    *device = shared.device;
    if (!*device) return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

// Signed formats map to two signed channels, and formats without alpha map to RGB8 so sampling
// returns alpha 1. Everything else maps to RGBA8.
GLenum InternalFormatOf(D3DFORMAT format) {
    if (IsSignedFormat(format)) return GL_RG8_SNORM;
    switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R8G8B8: return GL_RGB8;
    default: return GL_RGBA8;
    }
}

// Reads or writes a rectangle of a GL texture's level through a scratch framebuffer.
bool ReadTextureRgba(GLuint texture, GLint level, const RECT& r, std::vector<std::uint8_t>* rgba) {
    // The caller's read framebuffer is saved and rebound afterwards, so the draw path's bindings
    // survive.
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    // Pixels are read only from a complete attachment. Otherwise rgba is left as it was and false
    // is returned.
    bool ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        // Rows are packed tightly: a 3x2 rect needs 24 bytes. Alignment 1 keeps GL from padding
        // rows.
        rgba->resize(static_cast<std::size_t>(r.right - r.left) * (r.bottom - r.top) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
    return ok;
}

// Needs the device thread with the context current, and r inside the level. The caller's 2D
// binding is restored.
void WriteTextureRgba(GLuint texture, GLint level, const RECT& r, const std::uint8_t* rgba) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, r.right - r.left, r.bottom - r.top, GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

// A null rect means the whole surface. Otherwise it must be non-empty and lie inside width by
// height, with right and bottom exclusive: {0,0,4,4} on a 4x4 surface passes, {2,0,2,4} fails as
// empty.
bool ValidRect(const RECT* rect, UINT width, UINT height, RECT* out) {
    if (!rect) {
        *out = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        return true;
    }
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width) ||
        rect->bottom > static_cast<LONG>(height) || rect->left >= rect->right || rect->top >= rect->bottom)
        return false;
    *out = *rect;
    return true;
}

}  // namespace

// ---- Surface ----

Surface::Surface(std::shared_ptr<Shared> shared, Kind kind, D3DFORMAT format, UINT width, UINT height, bool lockable)
    : shared_(std::move(shared)), kind_(kind), format_(format), width_(width), height_(height), lockable_(lockable) {
    // Only image surfaces keep a standing CPU copy. The other kinds hold bytes_ only while locked.
    if (kind_ == Kind::Image) bytes_.assign(static_cast<std::size_t>(PitchOf(format, width)) * RowsOf(format, height), 0);
}

// A level surface takes its texture's shared state, format and level size, and keeps owner_ for
// every call it forwards.
Surface::Surface(Texture* owner, UINT level)
    : shared_(owner->shared_), kind_(Kind::TextureLevel), format_(owner->format_), width_(owner->Width(level)),
      height_(owner->Height(level)), owner_(owner), level_(level) {}

// The colour texture is dropped only when this surface created it, as ColorTexture records in
// ownsTexture_.
Surface::~Surface() {
    if (glTexture_ && ownsTexture_) shared_->DropTexture(glTexture_);
    if (glRenderbuffer_) shared_->DropRenderbuffer(glRenderbuffer_);
}

// Level surfaces use their texture's count, so a held level keeps the whole texture alive.
ULONG Surface::AddRef() { return owner_ ? owner_->AddRef() : RefCounted::AddRef(); }
ULONG Surface::Release() { return owner_ ? owner_->Release() : RefCounted::Release(); }

HRESULT Surface::GetDevice(IDirect3DDevice8** device) { return DeviceOf(*shared_, device); }

// A level's container is its texture. A standalone surface reports the device.
HRESULT Surface::GetContainer(REFIID riid, void** container) {
    if (!container) return D3DERR_INVALIDCALL;
    if (owner_) return owner_->QueryInterface(riid, container);
    IDirect3DDevice8* device = nullptr;
    if (FAILED(DeviceOf(*shared_, &device))) return D3DERR_INVALIDCALL;
    HRESULT hr = device->QueryInterface(riid, container);
    device->Release();
    return hr;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    if (owner_) return owner_->GetLevelDesc(level_, desc);
    *desc = {};
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    // Depth surfaces report depth usage, images none, and the other kinds render target. Only
    // images are in system memory.
    desc->Usage = kind_ == Kind::Depth ? D3DUSAGE_DEPTHSTENCIL
                  : (kind_ == Kind::Image ? 0 : D3DUSAGE_RENDERTARGET);
    desc->Pool = kind_ == Kind::Image ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
    desc->Size = PitchOf(format_, width_) * RowsOf(format_, height_);
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

// Whether the pixels live in GL rather than a CPU copy: render-target texture levels, and
// back-buffer, render-target and depth surfaces.
bool Surface::IsGlResident() const {
    if (owner_) return owner_->renderTarget();
    return kind_ == Kind::BackBuffer || kind_ == Kind::RenderTarget || kind_ == Kind::Depth;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (owner_) return owner_->LockRect(level_, lockedRect, rect, flags);
    if (!lockedRect) return D3DERR_INVALIDCALL;
    std::lock_guard lock(mutex_);
    RECT r;
    if (locked_ || !ValidRect(rect, width_, height_, &r)) return D3DERR_INVALIDCALL;
    UINT pitch = PitchOf(format_, width_);
    // Depth surfaces and unlockable GL surfaces cannot be locked. Images hand out bytes_ directly.
    if (kind_ == Kind::Depth || (kind_ != Kind::Image && !lockable_)) return D3DERR_INVALIDCALL;
    if (kind_ != Kind::Image) {
        // A GL-resident colour surface is read back whole into its own format.
        if (!OnDeviceThread(*shared_)) return D3DERR_INVALIDCALL;
        std::vector<std::uint8_t> rgba;
        RECT whole{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
        if (!ReadTextureRgba(ColorTexture(), 0, whole, &rgba)) return D3DERR_INVALIDCALL;
        bytes_.assign(static_cast<std::size_t>(pitch) * height_, 0);
        if (!EncodeFromRgba(format_, rgba.data(), width_, height_, bytes_.data(), pitch)) return D3DERR_INVALIDCALL;
    }
    FormatInfo info = InfoOf(format_);
    // For block-compressed formats the offset counts 4x4 blocks: top 8 and left 12 with 16-byte
    // blocks gives 2 pitches plus 48 bytes.
    std::size_t offset = info.compressed
                             ? static_cast<std::size_t>(r.top / 4) * pitch + static_cast<std::size_t>(r.left / 4) * info.blockBytes
                             : static_cast<std::size_t>(r.top) * pitch + static_cast<std::size_t>(r.left) * info.bytesPerPixel;
    lockedRect->Pitch = static_cast<INT>(pitch);
    lockedRect->pBits = bytes_.data() + offset;
    locked_ = true;
    // Kept so UnlockRect skips the upload after a read-only lock.
    lockReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
}

// A GL surface's copy is decoded and written back whole only after a writing lock released on the
// device thread. Otherwise the changes are not uploaded. The copy is freed in every case.
HRESULT Surface::UnlockRect() {
    if (owner_) return owner_->UnlockRect(level_);
    std::lock_guard lock(mutex_);
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    if (kind_ != Kind::Image) {
        if (!lockReadOnly_ && OnDeviceThread(*shared_)) {
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * height_ * 4);
            DecodeToRgba(format_, bytes_.data(), PitchOf(format_, width_), width_, height_, rgba.data());
            WriteTextureRgba(ColorTexture(), 0, {0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)},
                             rgba.data());
        }
        bytes_.clear();
        bytes_.shrink_to_fit();
    }
    return D3D_OK;
}

// Made on first use with storage but no texels, and max level 0, so the single level is complete.
// The previous binding is restored. A level surface uses its texture's name only when that texture
// is a render target.
GLuint Surface::ColorTexture() {
    if (owner_) return owner_->renderTarget() ? owner_->Bind() : 0;
    if (kind_ != Kind::BackBuffer && kind_ != Kind::RenderTarget) return 0;
    if (!glTexture_) {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGenTextures(1, &glTexture_);
        ownsTexture_ = true;
        glBindTexture(GL_TEXTURE_2D, glTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, InternalFormatOf(format_), static_cast<GLsizei>(width_),
                     static_cast<GLsizei>(height_), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    }
    return glTexture_;
}

// Made on first use as a 24-bit depth, 8-bit stencil renderbuffer, whatever format_ says.
GLuint Surface::DepthRenderbuffer() {
    if (kind_ != Kind::Depth) return 0;
    if (!glRenderbuffer_) {
        glGenRenderbuffers(1, &glRenderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, glRenderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width_),
                              static_cast<GLsizei>(height_));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    return glRenderbuffer_;
}

// rect is not checked here. For images the whole surface is decoded and rows are copied out: rect
// {1,1,3,2} at width 4 copies 8 bytes from offset (1*4+1)*4 = 20.
bool Surface::ReadRgba(const RECT& rect, std::vector<std::uint8_t>* rgba) {
    if (owner_) return owner_->ReadLevelRgba(level_, rect, rgba);
    if (kind_ == Kind::Depth) return false;
    if (kind_ == Kind::Image) {
        std::lock_guard lock(mutex_);
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(width_) * height_ * 4);
        DecodeToRgba(format_, bytes_.data(), PitchOf(format_, width_), width_, height_, whole.data());
        UINT w = static_cast<UINT>(rect.right - rect.left), h = static_cast<UINT>(rect.bottom - rect.top);
        rgba->resize(static_cast<std::size_t>(w) * h * 4);
        for (UINT y = 0; y < h; ++y)
            std::memcpy(rgba->data() + static_cast<std::size_t>(y) * w * 4,
                        whole.data() + (static_cast<std::size_t>(rect.top + y) * width_ + rect.left) * 4, w * 4);
        return true;
    }
    return ReadTextureRgba(ColorTexture(), 0, rect, rgba);
}

// Images are encoded straight into bytes_ at rect, with the offset computed per pixel rather than
// per block.
bool Surface::WriteRgba(const RECT& rect, const std::uint8_t* rgba) {
    if (owner_) return owner_->WriteLevelRgba(level_, rect, rgba);
    if (kind_ == Kind::Depth) return false;
    if (kind_ == Kind::Image) {
        std::lock_guard lock(mutex_);
        UINT w = static_cast<UINT>(rect.right - rect.left), h = static_cast<UINT>(rect.bottom - rect.top);
        UINT pitch = PitchOf(format_, width_), bpp = InfoOf(format_).bytesPerPixel;
        return EncodeFromRgba(format_, rgba, w, h, bytes_.data() + rect.top * pitch + rect.left * bpp, pitch);
    }
    WriteTextureRgba(ColorTexture(), 0, rect, rgba);
    return true;
}

// ---- Texture ----

namespace {

// 32-bit ARGB levels go to GL as they are held, as BGRA bytes, into an unsized format: the GL then
// picks a layout that matches those bytes (Mesa copies them), where a sized RGBA8 costs it a
// conversion of its own or us a red/blue swap. X8R8G8B8's unused byte is dropped by RGB.
bool SentAsBgra(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

// Also the key spares are matched by, so Bind and the destructor compute it the same way.
GLenum SampledFormatOf(D3DFORMAT format) {
    if (SentAsBgra(format)) return format == D3DFMT_A8R8G8B8 ? GL_RGBA : GL_RGB;
    return InternalFormatOf(format);
}

}  // namespace

// The full chain has most = 1 + floor(log2(larger side)) levels: 256x64 gives 9, with the height
// held at 1 once it gets there. A count of 0, or one too large, means the full chain. Render
// targets get one level and no CPU copies.
Texture::Texture(std::shared_ptr<Shared> shared, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool)
    : shared_(std::move(shared)), usage_(usage), format_(format), pool_(pool) {
    UINT w = width, h = height;
    UINT most = 1;
    for (UINT ww = width, hh = height; ww > 1 || hh > 1; ww = std::max(1u, ww / 2), hh = std::max(1u, hh / 2)) ++most;
    if (levels == 0 || levels > most) levels = most;
    if (renderTarget()) levels = 1;
    levels_.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
        Level& level = levels_[i];
        level.width = w;
        level.height = h;
        level.pitch = PitchOf(format, w);
        if (!renderTarget()) {
            level.size = static_cast<std::size_t>(level.pitch) * RowsOf(format, h);
            // Left uninitialised here. Texels zeroes a level whose blank mark is set before
            // handing it out.
            level.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(level.size);
        }
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // Each level gets a Surface pointing back at this texture.
    for (UINT i = 0; i < levels; ++i) levels_[i].surface = std::make_unique<Surface>(this, i);
}

// First leaves the read-back list, so that list never holds a destroyed texture. If others still
// share the content, they keep the name. Otherwise a name with storage for a sampled texture
// becomes a spare for TakeTexture, and any other name is dropped.
Texture::~Texture() {
    if (heldByGl_) {
        std::lock_guard lock(shared_->readBackMutex);
        auto& held = shared_->heldByGl;
        held.erase(std::find(held.begin(), held.end(), this));
    }
    // When this was the last user, LeaveContent returns false and the name is kept or dropped
    // below.
    if (contentShared_ && shared_->LeaveContent(content_)) return;
    if (!gl_) return;
    if (storage_ && !renderTarget())
        shared_->KeepTexture({gl_, levels_[0].width, levels_[0].height, static_cast<UINT>(levels_.size()),
                              SampledFormatOf(format_)});
    else
        shared_->DropTexture(gl_);
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device) { return DeviceOf(*shared_, device); }

// Clamped to the last level: 5 on a 3-level texture stores 2. The previous value is returned.
DWORD Texture::SetLOD(DWORD lod) {
    DWORD old = lod_;
    lod_ = std::min<DWORD>(lod, static_cast<DWORD>(levels_.size() - 1));
    return old;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = levels_[level].pitch * RowsOf(format_, levels_[level].height);
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = levels_[level].width;
    desc->Height = levels_[level].height;
    return D3D_OK;
}

// The reference goes on the texture, which is also the level's count.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (!surface || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *surface = levels_[level].surface.get();
    AddRef();
    return D3D_OK;
}

// Zeroes a blank level on first use, so new texels read as zero. A whole-level DISCARD lock clears
// blank first and skips the memset.
std::uint8_t* Texture::Texels(Level& level) {
    if (level.blank) {
        std::memset(level.bytes.get(), 0, level.size);
        level.blank = false;
    }
    return level.bytes.get();
}

HRESULT Texture::LockRect(UINT levelIndex, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    // Render-target levels cannot be locked.
    if (!lockedRect || levelIndex >= levels_.size() || renderTarget()) return D3DERR_INVALIDCALL;
    std::unique_lock lock(mutex_);
    Level& level = levels_[levelIndex];
    RECT r;
    if (level.locked || !ValidRect(rect, level.width, level.height, &r)) return D3DERR_INVALIDCALL;
    // TakeBack may release mutex_ while it waits for the device thread. A timeout with the level
    // still in GL is reported as still drawing.
    if (!TakeBack(lock, levelIndex)) return D3DERR_WASSTILLDRAWING;
    if (level.locked) return D3DERR_INVALIDCALL;  // by another thread while this one waited
    FormatInfo info = InfoOf(format_);
    std::size_t offset =
        info.compressed ? static_cast<std::size_t>(r.top / 4) * level.pitch + static_cast<std::size_t>(r.left / 4) * info.blockBytes
                        : static_cast<std::size_t>(r.top) * level.pitch + static_cast<std::size_t>(r.left) * info.bytesPerPixel;
    const bool whole = r.left == 0 && r.top == 0 && static_cast<UINT>(r.right) == level.width &&
                       static_cast<UINT>(r.bottom) == level.height;
    // A writing DISCARD of the whole level will overwrite every byte, so zero-filling is skipped.
    if (whole && (flags & D3DLOCK_DISCARD) && !(flags & D3DLOCK_READONLY)) level.blank = false;
    lockedRect->Pitch = static_cast<INT>(level.pitch);
    lockedRect->pBits = Texels(level) + offset;
    level.locked = true;
    // Decides whether UnlockRect marks the level for upload.
    level.writing = !(flags & D3DLOCK_READONLY);
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT levelIndex) {
    if (levelIndex >= levels_.size()) return D3DERR_INVALIDCALL;
    std::lock_guard lock(mutex_);
    Level& level = levels_[levelIndex];
    if (!level.locked) return D3DERR_INVALIDCALL;
    level.locked = false;
    // Marked here, not at the lock: a draw between the two would upload and clear the mark
    // before the texels were written.
    if (level.writing) MarkLevelDirty(level);
    return D3D_OK;
}

// The rect is ignored, and every level not held only by GL is marked for upload.
HRESULT Texture::AddDirtyRect(const RECT*) {
    MarkDirty();
    return D3D_OK;
}

// dirty_ is the texture-wide flag Bind tests before it looks at any level.
void Texture::MarkLevelDirty(Level& level) {
    level.dirty = true;
    dirty_ = true;
}

// Levels held only by GL have nothing newer to send.
void Texture::MarkDirty() {
    std::lock_guard lock(mutex_);
    for (Level& level : levels_)
        if (!level.inGlOnly) MarkLevelDirty(level);
}

void Texture::MarkFilled() {
    std::lock_guard lock(mutex_);
    // filled_ lets Bind drop CPU copies and share content after upload. Render targets never count
    // as filled.
    filled_ = !renderTarget();
    // On the device thread the texels go to GL at once, so that a load does not hold the copies
    // of all its pictures at the same time.
    if (filled_ && ReachGl(*shared_)) Bind();
}

void MarkTextureFilled(IDirect3DTexture8* texture) {
    // Null is accepted and ignored.
    if (texture) static_cast<Texture*>(texture)->MarkFilled();
}

// Loops until the level has a CPU copy. On the device thread it reads back directly; elsewhere it
// releases mutex_ while waiting for ServeReadBacks and rechecks after relocking. Clearing filled_
// keeps Bind from dropping the copies again straight away. It returns false only on a timeout with
// the level still in GL.
bool Texture::TakeBack(std::unique_lock<std::recursive_mutex>& lock, UINT index) {
    while (levels_[index].inGlOnly) {
        filled_ = false;
        if (ReachGl(*shared_)) {
            ReadBackLevels();
            break;
        }
        lock.unlock();
        const Shared::ReadBack answer = shared_->AwaitReadBack(this);
        lock.lock();
        // On Late the level may still have come back just before the timeout.
        if (answer == Shared::ReadBack::Late) return !levels_[index].inGlOnly;
        if (answer == Shared::ReadBack::Gone) {
            // GL went with its device before the texels could be read back: they are lost.
            for (Level& level : levels_)
                if (level.inGlOnly) {
                    // Value-initialised, so the lost levels read as zeros.
                    level.bytes = std::make_unique<std::uint8_t[]>(level.size);
                    level.inGlOnly = false;
                    level.blank = false;
                }
        }
    }
    return true;
}

// Reads every level held only by GL back into a CPU copy in the texture's own layout.
void Texture::ReadBackLevels() {
    // Called from TakeBack while mutex_ is held, and from the read-back calls under readBackMutex.
    // mutex_ is recursive, so the nested lock does not block.
    std::lock_guard lock(mutex_);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, gl_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        Level& level = levels_[i];
        if (!level.inGlOnly) continue;
        level.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(level.size);
        // BGRA-sent formats come back byte for byte. Others are read as RGBA and re-encoded into
        // the format's layout.
        if (SentAsBgra(format_)) {
            glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(i), GL_BGRA, GL_UNSIGNED_BYTE, level.bytes.get());
        } else {
            rgba.resize(static_cast<std::size_t>(level.width) * level.height * 4);
            glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            EncodeFromRgba(format_, rgba.data(), level.width, level.height, level.bytes.get(), level.pitch);
        }
        level.inGlOnly = false;
        level.blank = false;
        level.dirty = false;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // With private copies again, the texture leaves any shared name, so later writes reach storage
    // of its own.
    LeaveSharedContent();
}

// A texture written again draws from storage of its own; the last of a content keeps the name.
void Texture::LeaveSharedContent() {
    // While others still share the name, this texture forgets it and marks every level, so the
    // next Bind uploads into fresh storage.
    if (!contentShared_) return;
    contentShared_ = false;
    if (!shared_->LeaveContent(content_)) return;
    gl_ = 0;
    storage_ = false;
    for (Level& level : levels_) level.dirty = true;
    dirty_ = true;
}

bool Texture::ContentOf(Shared::Content* content) {
    // Only the two BGRA-sent formats are hashed, and only when every level is unlocked, has a CPU
    // copy and reads back exactly. The key joins format, base size, level count and both hash
    // words.
    if (!SentAsBgra(format_)) return false;
    TexelHash hash;
    for (Level& level : levels_) {
        if (level.locked || level.inGlOnly) return false;
        const std::uint8_t* bytes = Texels(level);
        if (!ReadsBackExactly(level, nullptr)) return false;
        hash.Add(bytes, level.size);
    }
    *content = {static_cast<UINT>(format_), levels_[0].width, levels_[0].height, static_cast<UINT>(levels_.size()),
                {hash.a, hash.b}};
    return true;
}

// Equal hashes do not make equal pictures: GL's texels are read back and compared with the copy.
bool Texture::GlHoldsTexels(GLuint name) {
    // Compares level by level and stops at the first difference. The caller's binding is restored.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> held;
    bool same = true;
    for (std::size_t i = 0; i < levels_.size() && same; ++i) {
        Level& level = levels_[i];
        held.resize(level.size);
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(i), GL_BGRA, GL_UNSIGNED_BYTE, held.data());
        same = std::memcmp(held.data(), Texels(level), level.size) == 0;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return same;
}

void Texture::DropCopies() {
    // After a join all levels live only in GL. Listing in heldByGl lets CloseReadBacks recover
    // them.
    for (Level& level : levels_) {
        level.bytes.reset();
        level.inGlOnly = true;
        level.dirty = false;
    }
    ListHeldByGl();
}

void Texture::ListHeldByGl() {
    // heldByGl_ keeps the texture listed once, and the destructor removes it by that flag.
    if (heldByGl_) return;
    std::lock_guard held(shared_->readBackMutex);
    shared_->heldByGl.push_back(this);
    heldByGl_ = true;
}

// Whether GL hands the level back byte for byte: its texels as sent (rgba, or the copy itself
// for the layouts sent as they are) must encode back into the copy.
bool Texture::ReadsBackExactly(const Level& level, const std::uint8_t* rgba) const {
    // Signed and compressed formats never count as exact, so their copies are kept.
    if (IsSignedFormat(format_) || InfoOf(format_).compressed) return false;
    const std::size_t texels = static_cast<std::size_t>(level.width) * level.height;
    // Sent as its own bytes and handed back unchanged.
    if (format_ == D3DFMT_A8R8G8B8) return true;
    if (format_ == D3DFMT_X8R8G8B8) {
        // The unused byte comes back as 0xFF.
        for (std::size_t i = 0; i < texels; ++i)
            if (level.bytes[4 * i + 3] != 0xFF) return false;
        return true;
    }
    // Other formats must re-encode from rgba to the same bytes. ContentOf passes null but never
    // gets here, since it accepts only the two BGRA-sent formats.
    std::vector<std::uint8_t> again(level.size);
    return EncodeFromRgba(format_, rgba, level.width, level.height, again.data(), level.pitch) &&
           std::memcmp(again.data(), level.bytes.get(), level.size) == 0;
}

// Leaves the texture bound on the active unit.
GLuint Texture::Bind() {
    // Device thread only. It first tries to join an identical shared texture, then reuses a spare
    // of the same shape, then makes a name. Then it uploads dirty levels, drops the copies GL
    // returns exactly, and offers the result as shared content.
    std::lock_guard lock(mutex_);
    ++shared_->textureBinds;
    // A filled texture whose texels GL already holds for another draws from that one's storage.
    Shared::Content content{};
    // Only a filled sampled texture with no name yet, whose whole content can be keyed, may join
    // or offer.
    const bool shareable = !gl_ && filled_ && !renderTarget() && ContentOf(&content);
    if (shareable) {
        const auto sameTexels = [&](GLuint name, const Shared::TexelCopy* copy) {
            // With a kept copy the comparison stays on the CPU. Without one, GL is read back.
            if (!copy) return GlHoldsTexels(name);
            for (std::size_t i = 0; i < levels_.size(); ++i)
                if (std::memcmp((*copy)[i].get(), Texels(levels_[i]), levels_[i].size) != 0) return false;
            return true;
        };
        if (const GLuint same = shared_->JoinContent(content, sameTexels)) {
            // Joined: the copies are freed and the texture draws from the shared name without
            // uploading.
            gl_ = same;
            content_ = content;
            contentShared_ = true;
            storage_ = true;
            dirty_ = false;
            DropCopies();
            glBindTexture(GL_TEXTURE_2D, gl_);
            return gl_;
        }
    }
    if (!gl_ && !renderTarget()) {
        // A spare already has storage for every level, so storage_ makes the uploads use
        // glTexSubImage2D.
        gl_ = shared_->TakeTexture(levels_[0].width, levels_[0].height, static_cast<UINT>(levels_.size()),
                                   SampledFormatOf(format_));
        storage_ = gl_ != 0;
        if (gl_) glBindTexture(GL_TEXTURE_2D, gl_);
    }
    if (!gl_) {
        glGenTextures(1, &gl_);
        glBindTexture(GL_TEXTURE_2D, gl_);
        // Keeps sampling within the levels this texture has: 3 levels gives 2.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size() - 1));
        if (renderTarget()) {
            glTexImage2D(GL_TEXTURE_2D, 0, InternalFormatOf(format_), static_cast<GLsizei>(levels_[0].width),
                         static_cast<GLsizei>(levels_[0].height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // A render target has nothing to upload.
            dirty_ = false;
        }
    } else {
        glBindTexture(GL_TEXTURE_2D, gl_);
    }
    if (dirty_ && !renderTarget()) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<std::uint8_t> rgba;
        GLenum type = IsSignedFormat(format_) ? GL_BYTE : GL_UNSIGNED_BYTE;
        bool dropped = false;
        Shared::TexelCopy sent;  // the dropped copies, for the twins of a shared content
        std::size_t sentBytes = 0;
        for (std::size_t i = 0; i < levels_.size(); ++i) {
            Level& level = levels_[i];
            // With storage in place only dirty levels are sent. New storage needs every level
            // defined.
            if (storage_ && !level.dirty) continue;
            const auto w = static_cast<GLsizei>(level.width), h = static_cast<GLsizei>(level.height);
            const std::uint8_t* texels = Texels(level);
            GLenum layout = GL_BGRA;
            if (!SentAsBgra(format_)) {
                rgba.resize(static_cast<std::size_t>(level.width) * level.height * 4);
                DecodeToRgba(format_, texels, level.pitch, level.width, level.height, rgba.data());
                texels = rgba.data();
                layout = GL_RGBA;
            } else {
                // The row length is in pixels, so GL steps by pitch: a pitch of 1024 gives 256. It
                // is reset after the upload so later uploads are not affected.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(level.pitch / 4));
            }
            if (storage_)
                glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, 0, w, h, layout, type, texels);
            else
                glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(SampledFormatOf(format_)), w, h,
                             0, layout, type, texels);
            if (SentAsBgra(format_)) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            level.dirty = false;
            // Once in GL the copy is not needed until the level is locked again: its memory goes,
            // unless GL could not give the same bytes back.
            if (filled_ && !level.locked && ReadsBackExactly(level, texels)) {
                // When shareable, the copies move into sent for OfferContent instead of being
                // freed.
                if (shareable) {
                    sentBytes += level.size;
                    sent.push_back(std::move(level.bytes));
                }
                level.bytes.reset();
                level.inGlOnly = true;
                dropped = true;
            }
        }
        storage_ = true;
        dirty_ = false;
        if (dropped) ListHeldByGl();
        bool allDropped = true;
        for (const Level& level : levels_) allDropped = allDropped && level.inGlOnly;
        // Only a texture held wholly by GL is offered. A refused offer leaves it private.
        if (shareable && allDropped && shared_->OfferContent(content, gl_, std::move(sent), sentBytes)) {
            content_ = content;
            contentShared_ = true;
        }
    }
    return gl_;
}

bool Texture::ReadLevelRgba(UINT levelIndex, const RECT& r, std::vector<std::uint8_t>* rgba) {
    if (levelIndex >= levels_.size()) return false;
    // Render targets read from GL. Other textures take the level back first and copy the rect out
    // of a full decode.
    if (renderTarget()) return ReadTextureRgba(Bind(), static_cast<GLint>(levelIndex), r, rgba);
    std::unique_lock lock(mutex_);
    if (!TakeBack(lock, levelIndex)) return false;
    Level& level = levels_[levelIndex];
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(level.width) * level.height * 4);
    DecodeToRgba(format_, Texels(level), level.pitch, level.width, level.height, whole.data());
    UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
    rgba->resize(static_cast<std::size_t>(w) * h * 4);
    for (UINT y = 0; y < h; ++y)
        std::memcpy(rgba->data() + static_cast<std::size_t>(y) * w * 4,
                    whole.data() + (static_cast<std::size_t>(r.top + y) * level.width + r.left) * 4, w * 4);
    return true;
}

bool Texture::WriteLevelRgba(UINT levelIndex, const RECT& r, const std::uint8_t* rgba) {
    if (levelIndex >= levels_.size()) return false;
    if (renderTarget()) {
        WriteTextureRgba(Bind(), static_cast<GLint>(levelIndex), r, rgba);
        return true;
    }
    std::unique_lock lock(mutex_);
    // The level is taken back before writing, so the texels stay whole. Compressed formats are
    // refused after that.
    if (!TakeBack(lock, levelIndex)) return false;
    Level& level = levels_[levelIndex];
    FormatInfo info = InfoOf(format_);
    if (info.compressed) return false;
    UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
    bool ok = EncodeFromRgba(format_, rgba, w, h,
                             Texels(level) + static_cast<std::size_t>(r.top) * level.pitch + r.left * info.bytesPerPixel,
                             level.pitch);
    // Marked even when encoding failed, so the next Bind re-sends the level.
    MarkLevelDirty(level);
    return ok;
}

// ---- Buffers ----

template <class I, class D>
HRESULT Buffer<I, D>::GetDevice(IDirect3DDevice8** device) {
    return DeviceOf(*shared_, device);
}

// Size 0 means to the end: with 100 bytes, offset 40 and size 0 locks 60 bytes. A writing lock
// marks the buffer dirty and bumps content_, which clears IndexBuffer's cached bounds.
template <class I, class D>
HRESULT Buffer<I, D>::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    std::lock_guard lock(mutex_);
    UINT length = static_cast<UINT>(bytes_.size());
    if (size == 0 && offset <= length) size = length - offset;
    if (offset > length || size > length - offset) {
        *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    *data = bytes_.data() + offset;
    ++locks_;
    if (!(flags & D3DLOCK_READONLY)) {
        dirty_ = true;
        ++content_;
    }
    return D3D_OK;
}

// content_ rises again, so bounds cached while the buffer was locked are cleared too.
template <class I, class D>
HRESULT Buffer<I, D>::Unlock() {
    std::lock_guard lock(mutex_);
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    --locks_;
    ++content_;
    return D3D_OK;
}

// Reuses a spare of exactly this size before making a name. A dirty buffer is uploaded whole.
template <class I, class D>
GLuint Buffer<I, D>::Bind(GLenum target) {
    std::lock_guard lock(mutex_);
    if (!gl_) gl_ = shared_->TakeSpareBuffer(static_cast<UINT>(bytes_.size()));
    if (!gl_) glGenBuffers(1, &gl_);
    glBindBuffer(target, gl_);
    if (dirty_) {
        glBufferData(target, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(), GL_STATIC_DRAW);
        dirty_ = false;
    }
    return gl_;
}

// Explicit instantiations, since the member definitions live only in this file.
template class Buffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>;
template class Buffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>;

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = size();
    desc->FVF = fvf_;
    return D3D_OK;
}

// Indices are read with memcpy, so no aligned load is needed. count 0 gives {0, 0}.
IndexBuffer::Bounds IndexBuffer::Scan(UINT start, UINT count) const {
    Bounds b{~std::uint32_t{0}, 0};
    const std::uint8_t* at = bytes_.data() + static_cast<std::size_t>(start) * indexSize();
    auto take = [&](std::uint32_t v) {
        b.lowest = std::min(b.lowest, v);
        b.highest = std::max(b.highest, v);
    };
    if (indexSize() == 2) {
        for (UINT i = 0; i < count; ++i) {
            std::uint16_t v;
            std::memcpy(&v, at + 2 * static_cast<std::size_t>(i), 2);
            take(v);
        }
    } else {
        for (UINT i = 0; i < count; ++i) {
            std::uint32_t v;
            std::memcpy(&v, at + 4 * static_cast<std::size_t>(i), 4);
            take(v);
        }
    }
    if (count == 0) b.lowest = 0;
    return b;
}

// Keeps up to 64 scanned ranges, cleared whenever content_ has changed since the last scan, and
// cleared outright when full. It returns false if the range runs past the buffer. The 64-bit
// product keeps start 4294967295 with count 2 from wrapping.
bool IndexBuffer::BoundsOf(UINT start, UINT count, Bounds* bounds) {
    constexpr std::size_t kRanges = 64;
    std::lock_guard lock(mutex_);
    if ((static_cast<std::uint64_t>(start) + count) * indexSize() > bytes_.size()) return false;
    if (scannedContent_ != content_) {
        scannedContent_ = content_;
        ranges_.clear();
    }
    for (const Range& r : ranges_)
        if (r.start == start && r.count == count) {
            *bounds = r.bounds;
            return true;
        }
    // When full, the whole cache is cleared instead of one entry being evicted.
    if (ranges_.size() == kRanges) ranges_.clear();
    ranges_.push_back({start, count, Scan(start, count)});
    *bounds = ranges_.back().bounds;
    return true;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {};
    desc->Format = format_;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = size();
    return D3D_OK;
}

}  // namespace d3d8
