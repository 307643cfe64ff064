/*
 * Wraps one Direct3D texture, its level-0 surface when it is a render target, a pixel-lock record
 * and an optional grid of cell rectangles. Load decodes an image file, read whole or expanded with
 * LZSS when its name marks it compressed. CreateTexture makes an empty managed texture.
 * CreateRenderTexture makes a target that is drawn into between BeginRender and EndRender. Each of
 * the three drops the old texture only after the new one exists, so a failed call leaves the old
 * picture in place. Fill16, Fill32 and CreatebackBufferTexture write pixels through the lock
 * helpers at the end, and Release, which the destructor also runs, frees every held resource.
 */
#include "graphics/texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log.h"
#include "core/lzss.h"
#include "graphics/device.h"
#include "platform/d3dx8/texture.h"
#include "platform/win32/win32.h"

// Declared ahead because Fill32 calls it before its file-local definition at the end.
static void FillRect32(DWORD* bits, int pitch, int width, int height, DWORD value);

namespace {

// Copies a name into the fixed name field, cut to fit.
void SetName(char* name, const char* text) {
    // A null text gives an empty name, and a longer one is cut to TEXTURE_NAME_SIZE - 1
    // characters.
    std::snprintf(name, TEXTURE_NAME_SIZE, "%s", text ? text : "");
}

// The whole file in a new[] buffer; 0 bytes, with the reason in *why, when it cannot be read.
unsigned int ReadPlainFile(std::FILE* file, char** buffer, const char** why) {
    *buffer = nullptr;
    *why = "cannot be read";
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    // A failed ftell gives -1 and keeps the reason "cannot be read"; only a true length of 0 is
    // reported as empty.
    long length = std::ftell(file);
    if (length == 0) *why = "empty";
    if (length > 0 && static_cast<unsigned long>(length) > LZSS_MAX_LENGTH) *why = "too large to be a picture";
    if (length <= 0 || static_cast<unsigned long>(length) > LZSS_MAX_LENGTH || std::fseek(file, 0, SEEK_SET) != 0)
        return 0;
    char* data = new (std::nothrow) char[static_cast<std::size_t>(length)];
    if (!data) {
        *why = "no memory";
        return 0;
    }
    // A short read frees the buffer and leaves the reason as "cannot be read".
    if (std::fread(data, 1, static_cast<std::size_t>(length), file) != static_cast<std::size_t>(length)) {
        delete[] data;
        return 0;
    }
    *buffer = data;
    *why = "";
    return static_cast<unsigned int>(length);
}

// The log's line for a failed load, with the reason beside it once in the run.
void LogTextureFailure(const char* path, const char* why) {
    // The 64 spare bytes hold the prefix and terminator beside the quoted path.
    char line[LOG_QUOTE_SIZE + 64];
    std::snprintf(line, sizeof line, "open error -> %s", LOG_QUOTE(path).m_szText);
    LogFailure(line, why);
}

// Drops a texture and surface the object held before a new one took their place.
void DropHeld(IDirect3DTexture8* texture, IDirect3DSurface8* surface) {
    if (surface) surface->Release();
    if (texture) texture->Release();
}

}  // namespace

TEXTURE::TEXTURE()
    : m_bLoaded(0),
      m_pTexture(nullptr),
      m_pSurface(nullptr),
      m_szName(),
      m_pVB(nullptr),
      m_pIB(nullptr),
      m_lock(),
      m_format(D3DFMT_UNKNOWN),
      m_fWidth(0.0f),
      m_fHeight(0.0f),
      m_pCells(nullptr),
      m_nCells(0) {}

TEXTURE::~TEXTURE() { Release(); }

bool TEXTURE::Load(const char* path, D3DFORMAT format) {
    // A request for P8 is made as A8P8 instead, the palettised format with an alpha byte per
    // pixel.
    if (format == D3DFMT_P8) format = D3DFMT_A8P8;
    m_format = format;
    if (!path) return false;
    std::FILE* file = win32_fopen(path, "rb");
    if (!file) {
        // A file that cannot be opened is logged with the platform's reason, and nothing held
        // changes.
        LogTextureFailure(path, win32_LoadProblem(path));
        return false;
    }
    char* buffer = nullptr;
    unsigned int size = 0;
    const char* why = "";
    if (IsCompressedName(path)) {
        // Emptiness is measured before closing, because the expander reopens the file by path and
        // its zero result alone cannot tell an empty file from a damaged one.
        const bool empty = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0;
        std::fclose(file);
        size = LzssDecompressFile(path, 0, &buffer);
        // The expander has logged why it gave nothing.
        if (size == 0) why = empty ? "empty" : "cannot be expanded";
    } else {
        size = ReadPlainFile(file, &buffer, &why);
        std::fclose(file);
    }
    IDirect3DDevice8* device = GetGraphicsDevice();
    IDirect3DTexture8* texture = nullptr;
    HRESULT hr = E_FAIL;
    // No device is given as the reason only when there were bytes to decode; otherwise the reading
    // step's reason stands.
    if (!device && size > 0) why = "no graphics device";
    if (device && buffer && size > 0) {
        // One mip level in the managed pool, and with the colour key 0xff000000, opaque black
        // pixels become transparent.
        hr = D3DXCreateTextureFromFileInMemoryEx(device, buffer, size, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, format,
                                                 D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0xff000000, nullptr,
                                                 nullptr, &texture);
        why = d3dx8_LastImageDataProblem();
    }
    delete[] buffer;
    if (FAILED(hr) || !texture) {
        LogTextureFailure(path, why);
        return false;
    }
    // m_pSurface is nulled because a loaded picture is not a render target, which also keeps
    // BeginRender refusing it.
    DropHeld(m_pTexture, m_pSurface);
    m_pTexture = texture;
    m_pSurface = nullptr;
    m_bLoaded = 1;
    D3DSURFACE_DESC desc{};
    m_pTexture->GetLevelDesc(0, &desc);
    m_fWidth = static_cast<float>(desc.Width);
    m_fHeight = static_cast<float>(desc.Height);
    // The lock record takes the size as well, since SplitCells divides m_lock's width and height
    // into cells.
    m_lock.m_nWidth = static_cast<int>(desc.Width);
    m_lock.m_nHeight = static_cast<int>(desc.Height);
    // A picture made from part of a damaged file still draws what it has; the log says what is missing.
    char line[LOG_QUOTE_SIZE + 64];
    std::snprintf(line, sizeof line, "load -> %s", LOG_QUOTE(path).m_szText);
    LogFailure(line, why);
    SetName(m_szName, path);
    return true;
}

bool TEXTURE::CreateTexture(int width, int height, D3DFORMAT format) {
    m_format = format;
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device || width <= 0 || height <= 0) return false;
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(D3DXCreateTexture(device, static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, format,
                                 D3DPOOL_MANAGED, &texture)) ||
        !texture)
        return false;
    DropHeld(m_pTexture, m_pSurface);
    m_pTexture = texture;
    m_pSurface = nullptr;
    // The size is read back from the texture, because D3DX may round the requested size up to one
    // the device supports.
    D3DSURFACE_DESC desc{};
    m_pTexture->GetLevelDesc(0, &desc);
    m_fWidth = static_cast<float>(desc.Width);
    m_fHeight = static_cast<float>(desc.Height);
    LogPrintf("CreateTexture");
    SetName(m_szName, "NormalTex");
    m_bLoaded = 1;
    return true;
}

bool TEXTURE::CreateRenderTexture(int width, int height) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    IDirect3DSurface8* backBuffer = GetBackBufferSurface();
    D3DSURFACE_DESC backDesc{};
    IDirect3DTexture8* texture = nullptr;
    // A render target takes the back buffer's format and must live in the default pool.
    if (!device || !backBuffer || FAILED(backBuffer->GetDesc(&backDesc)) || width <= 0 || height <= 0 ||
        FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, D3DUSAGE_RENDERTARGET,
                                     backDesc.Format, D3DPOOL_DEFAULT, &texture)) ||
        !texture) {
        LogPrintf("error -> CreateRenderTexture");
        return false;
    }
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) {
        texture->Release();
        LogPrintf("error -> CreateRenderTexture");
        return false;
    }
    DropHeld(m_pTexture, m_pSurface);
    m_pTexture = texture;
    m_pSurface = surface;
    // The new target is cleared once to zero colour and depth, then the back buffer is made the
    // target again.
    device->SetRenderTarget(m_pSurface, GetRenderTargetDepth());
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
    device->EndScene();
    device->SetRenderTarget(backBuffer, GetRenderTargetDepth());
    // The size recorded is the requested one and is not read back from the texture.
    m_fWidth = static_cast<float>(width);
    m_fHeight = static_cast<float>(height);
    m_bLoaded = 1;
    return true;
}

// Every pointer is nulled and the cell count zeroed, so a second call, such as the destructor's
// after an explicit Release, frees nothing again.
bool TEXTURE::Release() {
    LogRelease(m_szName);
    m_szName[0] = '\0';
    if (m_pVB) {
        m_pVB->Release();
        m_pVB = nullptr;
    }
    if (m_pIB) {
        m_pIB->Release();
        m_pIB = nullptr;
    }
    if (m_pTexture) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    if (m_pSurface) {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
    std::free(m_pCells);
    m_pCells = nullptr;
    m_nCells = 0;
    m_bLoaded = 0;
    return true;
}

void TEXTURE::Fill16(WORD value) {
    // The record is saved and the bits pointer nulled, so a failed lock is caught and the old
    // record restored; on success m_lock keeps the new pitch and size.
    LOCK_INFO before = m_lock;
    m_lock.m_pBits16 = nullptr;
    LockTexture16(m_pTexture, &m_lock);
    if (!m_lock.m_pBits16) {
        m_lock = before;
        return;
    }
    // The pitch is counted in pixels, so with 512-byte rows each row starts 256 WORDs after the
    // last.
    FillRect16(m_lock.m_pBits16, m_lock.m_nPitch, m_lock.m_nWidth, m_lock.m_nHeight, value);
    UnlockTexture(m_pTexture);
}

void TEXTURE::Fill32(DWORD value) {
    LOCK_INFO before = m_lock;
    m_lock.m_pBits32 = nullptr;
    LockTexture32(m_pTexture, &m_lock);
    if (!m_lock.m_pBits32) {
        m_lock = before;
        return;
    }
    FillRect32(m_lock.m_pBits32, m_lock.m_nPitch, m_lock.m_nWidth, m_lock.m_nHeight, value);
    UnlockTexture(m_pTexture);
}

bool TEXTURE::BeginRender() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    // Only CreateRenderTexture sets m_pSurface, so this works on render textures alone.
    if (!device || !m_pSurface) return false;
    return SUCCEEDED(device->SetRenderTarget(m_pSurface, GetRenderTargetDepth()));
}

bool TEXTURE::EndRender() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return false;
    // The back buffer is restored as the target whether or not BeginRender ran.
    return SUCCEEDED(device->SetRenderTarget(GetBackBufferSurface(), GetRenderTargetDepth()));
}

bool TEXTURE::CopyFrom(TEXTURE* source, int x, int y, RECT* rect) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    // True comes back even when nothing is copied.
    if (!device || !source || !source->m_pTexture || !m_pTexture) return true;
    IDirect3DSurface8* from = nullptr;
    IDirect3DSurface8* to = nullptr;
    source->m_pTexture->GetSurfaceLevel(0, &from);
    m_pTexture->GetSurfaceLevel(0, &to);
    if (from && to) {
        POINT point{x, y};
        // rect names the source area, and point is where its top-left lands in this texture.
        device->CopyRects(from, rect, 1, to, &point);
    }
    if (from) from->Release();
    if (to) to->Release();
    return true;
}

bool TEXTURE::CopyBackBuffer() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device || !m_pTexture) return true;
    IDirect3DSurface8* backBuffer = nullptr;
    IDirect3DSurface8* to = nullptr;
    // GetBackBuffer and GetSurfaceLevel each add a reference, released below.
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    m_pTexture->GetSurfaceLevel(0, &to);
    if (backBuffer && to) {
        // A fixed 640 by 480 area from the back buffer's top-left corner is copied.
        RECT rect{0, 0, 640, 480};
        POINT point{0, 0};
        device->CopyRects(backBuffer, &rect, 1, to, &point);
    }
    if (backBuffer) backBuffer->Release();
    if (to) to->Release();
    return true;
}

void TEXTURE::CreatebackBufferTexture() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;
    IDirect3DSurface8* backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer) return;
    D3DLOCKED_RECT from{};
    D3DSURFACE_DESC backDesc{};
    backBuffer->GetDesc(&backDesc);
    // The back buffer stays locked read-only while the texture is made and filled, and is unlocked
    // on every path below.
    if (FAILED(backBuffer->LockRect(&from, nullptr, D3DLOCK_READONLY))) {
        backBuffer->Release();
        return;
    }
    // The copy is made only into a texture that exists and holds the back buffer's layout.
    if (CreateTexture(1024, 512, GetPresentParams()->BackBufferFormat)) {
        D3DLOCKED_RECT to{};
        D3DSURFACE_DESC desc{};
        m_pTexture->GetLevelDesc(0, &desc);
        if (desc.Format == backDesc.Format && SUCCEEDED(m_pTexture->LockRect(0, &to, nullptr, 0))) {
            // The three 16-bit back-buffer formats take 2 bytes per pixel; any other is taken as
            // 4.
            const int pixelBytes = (backDesc.Format == D3DFMT_R5G6B5 || backDesc.Format == D3DFMT_X1R5G5B5 ||
                                    backDesc.Format == D3DFMT_A1R5G5B5)
                                       ? 2
                                       : 4;
            m_lock.m_format = desc.Format;
            m_lock.m_nWidth = static_cast<int>(desc.Width);
            m_lock.m_nHeight = static_cast<int>(desc.Height);
            m_lock.m_nPitch = to.Pitch / pixelBytes;
            m_lock.m_pBits16 = pixelBytes == 2 ? static_cast<WORD*>(to.pBits) : nullptr;
            m_lock.m_pBits32 = pixelBytes == 4 ? static_cast<DWORD*>(to.pBits) : nullptr;
            // Both sizes are clamped to the two surfaces: an 800 by 600 back buffer gives 640 by
            // 480, while a 320 by 240 one gives 320 by 240.
            UINT columns = 640, rows = 480;
            if (columns > backDesc.Width) columns = backDesc.Width;
            if (columns > desc.Width) columns = desc.Width;
            if (rows > backDesc.Height) rows = backDesc.Height;
            if (rows > desc.Height) rows = desc.Height;
            // Rows are copied one at a time because the two surfaces' pitches may differ.
            for (UINT y = 0; y < rows; ++y)
                std::memcpy(static_cast<BYTE*>(to.pBits) + y * to.Pitch,
                            static_cast<const BYTE*>(from.pBits) + y * from.Pitch, columns * pixelBytes);
            m_pTexture->UnlockRect(0);
        }
    }
    backBuffer->UnlockRect();
    backBuffer->Release();
    SetName(m_szName, "BackBufferTex");
    LogPrintf("CreatebackBufferTexture");
}

void TEXTURE::SplitCells(int cellWidth, int cellHeight) {
    if (cellWidth <= 0 || cellHeight <= 0) return;
    // Pixels that do not fill a whole cell are left out: 250 wide with 32-wide cells gives 7
    // columns.
    int columns = m_lock.m_nWidth / cellWidth;
    int rows = m_lock.m_nHeight / cellHeight;
    if (columns <= 0 || rows <= 0) return;
    auto* cells = static_cast<CELL_RECT*>(std::malloc(sizeof(CELL_RECT) * static_cast<std::size_t>(columns * rows)));
    if (!cells) return;
    // Cells run row by row: in a 256 by 128 picture of 32 by 32 cells, there are 8 columns, and
    // cell 10 is column 2 of row 1, giving (64, 32, 96, 64).
    for (int i = 0; i < columns * rows; ++i) {
        float left = static_cast<float>((i % columns) * cellWidth);
        float top = static_cast<float>((i / columns) * cellHeight);
        cells[i] = {left, top, left + static_cast<float>(cellWidth), top + static_cast<float>(cellHeight)};
    }
    // The old cells are freed only after the new array is built, so a failed allocation keeps
    // them.
    std::free(m_pCells);
    m_pCells = cells;
    m_nCells = columns * rows;
}

void LockTexture16(IDirect3DTexture8* texture, LOCK_INFO* info) {
    if (!texture || !info) return;
    D3DLOCKED_RECT locked{};
    // A failed lock leaves info untouched, and Fill16 and Fill32 rely on this to detect the
    // failure.
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    info->m_format = desc.Format;
    info->m_pBits16 = static_cast<WORD*>(locked.pBits);
    // The pitch is stored in pixels, not bytes.
    info->m_nPitch = locked.Pitch / 2;
    info->m_nWidth = static_cast<int>(desc.Width);
    info->m_nHeight = static_cast<int>(desc.Height);
}

void LockTexture32(IDirect3DTexture8* texture, LOCK_INFO* info) {
    if (!texture || !info) return;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    info->m_format = desc.Format;
    info->m_pBits32 = static_cast<DWORD*>(locked.pBits);
    info->m_nPitch = locked.Pitch / 4;
    info->m_nWidth = static_cast<int>(desc.Width);
    info->m_nHeight = static_cast<int>(desc.Height);
}

void UnlockTexture(IDirect3DTexture8* texture) {
    if (texture) texture->UnlockRect(0);
}

// The width, height and pitch are all counted in pixels, and each row starts pitch pixels after
// the last.
void FillRect16(WORD* bits, int pitch, int width, int height, WORD value) {
    if (!bits) return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bits[y * pitch + x] = value;
}

static void FillRect32(DWORD* bits, int pitch, int width, int height, DWORD value) {
    if (!bits) return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bits[y * pitch + x] = value;
}
