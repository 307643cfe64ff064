// Textures from image files: decode, key, resize, pick a format the device holds, build the mip
// chain, and write every level through the texture's own LockRect.
#include "platform/d3dx8/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/d3dx8/image.h"
#include "platform/d3dx8/shader.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace d3dx8 {
namespace {

// Maps a device format to the layout the pixel converters write. Anything not listed, P8 and A8P8
// among them, gives nullopt, which ChooseFormat and WriteArgbLevel take as "cannot be written
// here".
std::optional<ImageFormat> ImageFormatOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8: return ImageFormat::R8G8B8;
        case D3DFMT_A8R8G8B8: return ImageFormat::A8R8G8B8;
        case D3DFMT_X8R8G8B8: return ImageFormat::X8R8G8B8;
        case D3DFMT_R5G6B5: return ImageFormat::R5G6B5;
        case D3DFMT_X1R5G5B5: return ImageFormat::X1R5G5B5;
        case D3DFMT_A1R5G5B5: return ImageFormat::A1R5G5B5;
        case D3DFMT_A4R4G4B4: return ImageFormat::A4R4G4B4;
        case D3DFMT_X4R4G4B4: return ImageFormat::X4R4G4B4;
        case D3DFMT_A8: return ImageFormat::A8;
        case D3DFMT_L8: return ImageFormat::L8;
        case D3DFMT_A8L8: return ImageFormat::A8L8;
        case D3DFMT_DXT1: return ImageFormat::DXT1;
        case D3DFMT_DXT2: return ImageFormat::DXT2;
        case D3DFMT_DXT3: return ImageFormat::DXT3;
        case D3DFMT_DXT4: return ImageFormat::DXT4;
        case D3DFMT_DXT5: return ImageFormat::DXT5;
        default: return std::nullopt;
    }
}

// The reverse mapping, with Unknown as D3DFMT_UNKNOWN. P8 maps out here but has no way back in
// ImageFormatOf, so ChooseFormat then replaces it with A8R8G8B8.
D3DFORMAT D3DFormatOf(ImageFormat format) {
    switch (format) {
        case ImageFormat::R8G8B8: return D3DFMT_R8G8B8;
        case ImageFormat::A8R8G8B8: return D3DFMT_A8R8G8B8;
        case ImageFormat::X8R8G8B8: return D3DFMT_X8R8G8B8;
        case ImageFormat::R5G6B5: return D3DFMT_R5G6B5;
        case ImageFormat::X1R5G5B5: return D3DFMT_X1R5G5B5;
        case ImageFormat::A1R5G5B5: return D3DFMT_A1R5G5B5;
        case ImageFormat::A4R4G4B4: return D3DFMT_A4R4G4B4;
        case ImageFormat::X4R4G4B4: return D3DFMT_X4R4G4B4;
        case ImageFormat::A8: return D3DFMT_A8;
        case ImageFormat::L8: return D3DFMT_L8;
        case ImageFormat::A8L8: return D3DFMT_A8L8;
        case ImageFormat::P8: return D3DFMT_P8;
        case ImageFormat::DXT1: return D3DFMT_DXT1;
        case ImageFormat::DXT2: return D3DFMT_DXT2;
        case ImageFormat::DXT3: return D3DFMT_DXT3;
        case ImageFormat::DXT4: return D3DFMT_DXT4;
        case ImageFormat::DXT5: return D3DFMT_DXT5;
        case ImageFormat::Unknown: break;
    }
    return D3DFMT_UNKNOWN;
}

// BMP and unrecognised files both report D3DXIFF_BMP to the caller's srcInfo.
D3DXIMAGE_FILEFORMAT FileFormatOf(ImageFileType type) {
    switch (type) {
        case ImageFileType::Jpeg: return D3DXIFF_JPG;
        case ImageFileType::Png: return D3DXIFF_PNG;
        case ImageFileType::Dds: return D3DXIFF_DDS;
        case ImageFileType::Bmp:
        case ImageFileType::Unknown: break;
    }
    return D3DXIFF_BMP;
}

bool IsDxt(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// The same layout with an alpha channel, for a colour key or a file with transparency.
D3DFORMAT WithAlpha(D3DFORMAT f) {
    // Keyed texels are written as 0, so one alpha bit is enough: R5G6B5 becomes A1R5G5B5. Formats
    // that already carry alpha, or have no alpha variant here (A8, the DXT formats), pass through
    // unchanged.
    switch (f) {
        case D3DFMT_R8G8B8:
        case D3DFMT_X8R8G8B8: return D3DFMT_A8R8G8B8;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5: return D3DFMT_A1R5G5B5;
        case D3DFMT_X4R4G4B4: return D3DFMT_A4R4G4B4;
        case D3DFMT_L8: return D3DFMT_A8L8;
        default: return f;
    }
}

// The format to ask the device for: the requested one, or the nearest one we can write.
D3DFORMAT ChooseFormat(D3DFORMAT requested, const DecodedImage* image, bool keyed) {
    // Alpha and the 24-bit swap are applied only when the caller left the format unknown; a
    // requested format is kept even with a colour key. Example: a keyed R8G8B8 picture with no
    // format asked goes R8G8B8, then X8R8G8B8, then A8R8G8B8.
    D3DFORMAT f = requested;
    if (f == D3DFMT_UNKNOWN) {
        f = image ? D3DFormatOf(image->format) : D3DFMT_A8R8G8B8;
        // 24-bit texels are not a layout the hardware of the day sampled from.
        if (f == D3DFMT_R8G8B8) f = D3DFMT_X8R8G8B8;
        if (keyed || (image && image->hasAlpha)) f = WithAlpha(f);
    }
    // Whatever the converters cannot write falls back to A8R8G8B8, so the result is always
    // writable unless it is a DXT format.
    if (f == D3DFMT_P8 || f == D3DFMT_A8P8 || !ImageFormatOf(f)) f = D3DFMT_A8R8G8B8;
    return f;
}

// The defaults stand when GetDeviceCaps fails or reports a size of zero.
struct DeviceLimits {
    bool pow2 = false;
    bool square = false;
    UINT maxWidth = 4096;
    UINT maxHeight = 4096;
};

DeviceLimits LimitsOf(IDirect3DDevice8* device) {
    DeviceLimits limits;
    D3DCAPS8 caps{};
    if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
        limits.pow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
        limits.square = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
        if (caps.MaxTextureWidth) limits.maxWidth = caps.MaxTextureWidth;
        if (caps.MaxTextureHeight) limits.maxHeight = caps.MaxTextureHeight;
    }
    return limits;
}

// Smallest power of two not below v: 300 gives 512, 0 and 1 give 1. The cap stops at 2^31 so the
// shift cannot wrap to 0 and loop forever.
UINT RoundUpPow2(UINT v) {
    UINT p = 1;
    while (p < v && p < (1u << 31)) p <<= 1;
    return p;
}

// Order matters: round to powers of two, then make square, then clamp. With pow2 and square caps,
// 300x100 becomes 512x128, then 512x512, then is clamped to the maximum. The clamp also turns a
// zero side into 1.
void FitToDevice(const DeviceLimits& limits, UINT* w, UINT* h) {
    if (limits.pow2) {
        *w = RoundUpPow2(*w);
        *h = RoundUpPow2(*h);
    }
    if (limits.square) *w = *h = std::max(*w, *h);
    *w = std::clamp<UINT>(*w, 1, limits.maxWidth);
    *h = std::clamp<UINT>(*h, 1, limits.maxHeight);
}

// Only the low byte is checked, so modifier bits such as D3DX_FILTER_MIRROR_V | D3DX_FILTER_LINEAR
// are accepted; a low byte of 0 with modifiers set is refused.
bool ValidFilter(DWORD filter) {
    if (filter == D3DX_DEFAULT || filter == 0) return true;
    DWORD kind = filter & 0xFF;
    return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX;
}

// NONE builds mips as point and TRIANGLE as linear; BOX and the default take the box filter.
MipFilter MipFilterOf(DWORD filter) {
    if (filter == D3DX_DEFAULT || filter == 0) return MipFilter::Box;
    switch (filter & 0xFF) {
        case D3DX_FILTER_NONE:
        case D3DX_FILTER_POINT: return MipFilter::Point;
        case D3DX_FILTER_LINEAR:
        case D3DX_FILTER_TRIANGLE: return MipFilter::Linear;
        default: return MipFilter::Box;
    }
}

// Resizes an ARGB picture. NONE copies the overlap and leaves the rest transparent black; POINT
// takes the nearest texel; the others interpolate linearly between texel centres.
// Linear interpolation where each side keeps its size or halves: every output texel then lies
// exactly between its sources, so the weights are 1 or 1/2 and integer sums give the same result
// as the general path, rounded half up.
std::vector<std::uint32_t> HalveLinear(const std::uint32_t* src, UINT sw, UINT sh, UINT dw, UINT dh) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh);
    const UINT sx = sw / dw, sy = sh / dh;  // 1 or 2
    const int shift = (sx == 2) + (sy == 2);  // log2 of the texels averaged
    // Rounding bias for the shift. With shift 0 the texel is copied unchanged.
    const std::uint32_t half = shift ? 1u << (shift - 1) : 0;
    for (UINT y = 0; y < dh; ++y) {
        const std::uint32_t* r0 = src + static_cast<std::size_t>(y) * sy * sw;
        // When rows are not halved, r1 is r0, and its terms are skipped anyway.
        const std::uint32_t* r1 = r0 + (sy - 1) * static_cast<std::size_t>(sw);
        std::uint32_t* o = out.data() + static_cast<std::size_t>(y) * dw;
        for (UINT x = 0; x < dw; ++x) {
            const UINT x0 = x * sx;
            std::uint32_t v = 0;
            for (int s = 0; s < 32; s += 8) {
                std::uint32_t sum = (r0[x0] >> s) & 0xFF;
                if (sx == 2) sum += (r0[x0 + 1] >> s) & 0xFF;
                if (sy == 2) {
                    sum += (r1[x0] >> s) & 0xFF;
                    if (sx == 2) sum += (r1[x0 + 1] >> s) & 0xFF;
                }
                v |= ((sum + half) >> shift) << s;
            }
            o[x] = v;
        }
    }
    return out;
}

std::vector<std::uint32_t> Resample(const std::vector<std::uint32_t>& src, UINT sw, UINT sh, UINT dw, UINT dh,
                                    DWORD filter) {
    // Resizing defaults to the triangle filter, while MipFilterOf defaults mip building to box.
    DWORD kind = (filter == D3DX_DEFAULT || filter == 0) ? D3DX_FILTER_TRIANGLE : (filter & 0xFF);
    // True also when one side keeps its size, e.g. 256x64 to 128x64.
    const bool halving = (sw == dw || sw == 2 * dw) && (sh == dh || sh == 2 * dh);
    if (halving && kind != D3DX_FILTER_NONE && kind != D3DX_FILTER_POINT) return HalveLinear(src.data(), sw, sh, dw, dh);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dw) * dh, 0);
    // NONE copies only the top-left overlap; the vector was zero-filled, so the rest stays
    // 0x00000000.
    if (kind == D3DX_FILTER_NONE) {
        for (UINT y = 0; y < std::min(sh, dh); ++y)
            std::copy_n(&src[static_cast<std::size_t>(y) * sw], std::min(sw, dw), &out[static_cast<std::size_t>(y) * dw]);
        return out;
    }
    for (UINT y = 0; y < dh; ++y) {
        for (UINT x = 0; x < dw; ++x) {
            if (kind == D3DX_FILTER_POINT) {
                // The 64-bit product keeps x * sw from overflowing. Example: sw 2, dw 4 maps x
                // 0..3 to source columns 0, 0, 1, 1.
                UINT sx = static_cast<UINT>((static_cast<std::uint64_t>(x) * sw) / dw);
                UINT sy = static_cast<UINT>((static_cast<std::uint64_t>(y) * sh) / dh);
                out[static_cast<std::size_t>(y) * dw + x] = src[static_cast<std::size_t>(sy) * sw + sx];
                continue;
            }
            // Maps the output texel centre to source space. Example: sw 2, dw 4: x = 0 gives
            // -0.25, clamped to 0; x = 1 gives 0.25, so x0 = 0 with weight 0.25 on column 1.
            double fx = std::clamp((x + 0.5) * sw / dw - 0.5, 0.0, static_cast<double>(sw - 1));
            double fy = std::clamp((y + 0.5) * sh / dh - 0.5, 0.0, static_cast<double>(sh - 1));
            UINT x0 = static_cast<UINT>(fx), y0 = static_cast<UINT>(fy);
            // At the last row or column, x1 or y1 repeats the edge texel, so no read leaves the
            // picture.
            UINT x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            double ax = fx - x0, ay = fy - y0;
            std::uint32_t c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                auto ch = [&](UINT px, UINT py) {
                    return static_cast<double>((src[static_cast<std::size_t>(py) * sw + px] >> shift) & 0xFF);
                };
                double top = ch(x0, y0) * (1 - ax) + ch(x1, y0) * ax;
                double bottom = ch(x0, y1) * (1 - ax) + ch(x1, y1) * ax;
                auto v = static_cast<std::uint32_t>(std::lround(top * (1 - ay) + bottom * ay));
                // The min keeps a rounded channel from spilling into the next byte.
                c |= std::min<std::uint32_t>(v, 255) << shift;
            }
            out[static_cast<std::size_t>(y) * dw + x] = c;
        }
    }
    return out;
}

// A key of 0 keys nothing. Only the top-level decoded texels are searched; CreateFromImage uses
// the answer to decide whether stored DXT blocks can be kept.
bool KeyHitsAny(const std::vector<std::uint32_t>& pixels, D3DCOLOR key) {
    return key != 0 && std::find(pixels.begin(), pixels.end(), key) != pixels.end();
}

// Lock flags for writing a w x h picture into a level: the old texels need not be kept when it
// covers the whole level.
DWORD WriteLockFlags(IDirect3DTexture8* texture, UINT level, UINT w, UINT h) {
    // If the description cannot be read, the flags are 0 and the level's old texels are kept.
    D3DSURFACE_DESC desc{};
    return SUCCEEDED(texture->GetLevelDesc(level, &desc)) && desc.Width == w && desc.Height == h ? D3DLOCK_DISCARD : 0;
}

// Writes a level, keying texels equal to key (0: none) on the way.
HRESULT WriteArgbLevel(IDirect3DTexture8* texture, UINT level, D3DFORMAT format, const std::uint32_t* argb, UINT w,
                       UINT h, D3DCOLOR key = 0) {
    // Compressed and unmapped layouts are refused with D3DERR_INVALIDCALL before anything is
    // locked.
    std::optional<ImageFormat> layout = ImageFormatOf(format);
    if (!layout || IsCompressedFormat(*layout)) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT lr{};
    HRESULT hr = texture->LockRect(level, &lr, nullptr, WriteLockFlags(texture, level, w, h));
    if (FAILED(hr)) return hr;
    // Scratch row, allocated only when there is a key, so the caller's texels are never changed.
    std::vector<std::uint32_t> keyed(key != 0 ? w : 0);
    for (UINT y = 0; y < h; ++y) {
        const std::uint32_t* row = argb + static_cast<std::size_t>(y) * w;
        // Rows advance by the locked pitch, which can be wider than w texels.
        BYTE* dst = static_cast<BYTE*>(lr.pBits) + static_cast<std::size_t>(y) * lr.Pitch;
        if (key != 0) {
            for (UINT x = 0; x < w; ++x) keyed[x] = row[x] == key ? 0u : row[x];
            row = keyed.data();
        }
        ConvertFromArgb(row, w, *layout, dst);
    }
    texture->UnlockRect(level);
    return D3D_OK;
}

// Copies stored DXT data row of blocks by row of blocks. Example: w = 10 with 16-byte blocks is 3
// blocks, 48 bytes a row. A 1x1 or 2x2 level still takes one whole block.
HRESULT WriteBlockLevel(IDirect3DTexture8* texture, UINT level, D3DFORMAT format, const std::vector<std::uint8_t>& blocks,
                        UINT w, UINT h) {
    const std::size_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    const std::size_t rowBytes = std::max<std::size_t>(1, (w + 3) / 4) * blockBytes;
    const std::size_t rows = std::max<std::size_t>(1, (h + 3) / 4);
    // Short data is refused before the level is locked.
    if (blocks.size() < rowBytes * rows) return D3DXERR_INVALIDDATA;
    D3DLOCKED_RECT lr{};
    HRESULT hr = texture->LockRect(level, &lr, nullptr, WriteLockFlags(texture, level, w, h));
    if (FAILED(hr)) return hr;
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(static_cast<BYTE*>(lr.pBits) + r * lr.Pitch, blocks.data() + r * rowBytes, rowBytes);
    texture->UnlockRect(level);
    return D3D_OK;
}

// The image is not const because the key can be applied to its texels in place.
HRESULT CreateFromImage(IDirect3DDevice8* device, DecodedImage& image, UINT width, UINT height, UINT mipLevels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR key,
                        IDirect3DTexture8** out) {
    const UINT imageW = image.width, imageH = image.height;
    UINT w = (width == 0 || width == D3DX_DEFAULT) ? imageW : width;
    UINT h = (height == 0 || height == D3DX_DEFAULT) ? imageH : height;
    FitToDevice(LimitsOf(device), &w, &h);
    // True also when the caller asked for the image's size but the device limits changed it.
    const bool resized = w != imageW || h != imageH;

    const UINT full = FullMipCount(w, h);
    // A requested count above the full chain is cut to the full chain.
    const UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? full : std::min(mipLevels, full);

    D3DFORMAT target = ChooseFormat(format, &image, key != 0);
    // Stored DXT blocks go to the device as they are when nothing about them changes; otherwise
    // the texels are written uncompressed, as there is no encoder here.
    const bool keepBlocks = IsDxt(target) && target == D3DFormatOf(image.format) && !resized &&
                            levels <= image.LevelCount() && !image.blocks.empty() && !KeyHitsAny(image.pixels, key);
    // A DXT target whose blocks cannot be kept becomes A8R8G8B8, as WriteArgbLevel refuses
    // compressed layouts.
    if (IsDxt(target) && !keepBlocks) target = D3DFMT_A8R8G8B8;

    IDirect3DTexture8* texture = nullptr;
    HRESULT hr = device->CreateTexture(w, h, levels, usage, target, pool, &texture);
    // One retry in A8R8G8B8. The block path does not retry, since its data can be written only in
    // its own layout.
    if (FAILED(hr) && target != D3DFMT_A8R8G8B8 && !keepBlocks) {
        target = D3DFMT_A8R8G8B8;
        hr = device->CreateTexture(w, h, levels, usage, target, pool, &texture);
    }
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    const D3DFORMAT held = desc.Format;  // the device may hold another layout than asked

    // The loops run over the levels the texture actually has.
    const UINT made = texture->GetLevelCount();
    // If the device held another layout than the DXT asked for, the texels take the ARGB path
    // below in the held layout.
    if (keepBlocks && held == target) {
        for (UINT i = 0; i < made && SUCCEEDED(hr); ++i) {
            // Level 0 is in image.blocks, level i in image.mips[i - 1]; keepBlocks required no
            // more levels than the image stores.
            const ImageLevel* stored = i == 0 ? nullptr : &image.mips[i - 1];
            hr = WriteBlockLevel(texture, i, held, i == 0 ? image.blocks : stored->blocks,
                                 i == 0 ? image.width : stored->width, i == 0 ? image.height : stored->height);
        }
    } else {
        // A single level as decoded takes the key as it is written; otherwise the key comes first,
        // so that resampling and the levels below see keyed texels.
        const bool keyOnWrite = made == 1 && !resized;
        // ApplyColorKey is given the image itself, so the keyed texels replace the decoded ones
        // before any resampling.
        if (!keyOnWrite) ApplyColorKey(&image, key);
        // Each level is read where it lies (the decoded picture, a stored level) or made once.
        std::vector<std::uint32_t> made0;
        if (resized) made0 = Resample(image.pixels, imageW, imageH, w, h, filter);
        // Points at the decoded texels instead of copying them when no resize is needed.
        const std::vector<std::uint32_t>* level = resized ? &made0 : &image.pixels;
        std::vector<std::uint32_t> built;
        UINT lw = w, lh = h;
        for (UINT i = 0; i < made && SUCCEEDED(hr); ++i) {
            if (i > 0) {
                const UINT nw = NextMipSize(lw), nh = NextMipSize(lh);
                // Stored levels are used only when nothing was resized, only at the next mip size,
                // and only when they hold enough texels; otherwise the level is downsampled from
                // the one above, which is already keyed.
                const ImageLevel* stored = !resized && i - 1 < image.mips.size() ? &image.mips[i - 1] : nullptr;
                if (stored && stored->width == nw && stored->height == nh &&
                    stored->pixels.size() >= static_cast<std::size_t>(nw) * nh) {
                    level = &stored->pixels;
                } else {
                    // Reading level and then assigning built is safe even when level points at
                    // built, because the read ends before the move.
                    ImageLevel next = DownsampleLevel(level->data(), lw, lh, MipFilterOf(mipFilter));
                    built = std::move(next.pixels);
                    level = &built;
                }
                lw = nw;
                lh = nh;
            }
            // A short buffer gives D3DXERR_INVALIDDATA instead of a read past its end.
            if (level->size() < static_cast<std::size_t>(lw) * lh) {
                hr = D3DXERR_INVALIDDATA;
                break;
            }
            // The key is passed here only in the single-level, unresized case; otherwise it was
            // applied above.
            hr = WriteArgbLevel(texture, i, held, level->data(), lw, lh, keyOnWrite ? key : 0);
        }
    }
    // On failure the texture is released and *out is left untouched.
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *out = texture;
    return D3D_OK;
}

// A texture whose one level the decoder writes itself: a picture kept at its size in one level of
// 32-bit ARGB. Made and locked while the header is read; the decoder keys each row as it writes it.
class DirectLevel {
public:
    // Only records the arguments; no texture exists until Begin succeeds.
    DirectLevel(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                D3DPOOL pool, D3DCOLOR key)
        : device_(device), width_(width), height_(height), mipLevels_(mipLevels), usage_(usage), format_(format),
          pool_(pool), key_(key) {}
    // Copying is deleted because the object owns a texture that stays locked between Begin and
    // Finish.
    DirectLevel(const DirectLevel&) = delete;
    DirectLevel& operator=(const DirectLevel&) = delete;
    // Reached with a texture only when Begin succeeded but Finish was never called, for example
    // because decoding failed later; the level is unlocked and released.
    ~DirectLevel() {
        if (!texture_) return;
        texture_->UnlockRect(0);
        texture_->Release();
    }

    // The locked level's rows, or none when this picture is not one for it.
    ArgbRows Begin(const DecodedImage& header) noexcept {
        // Begin is noexcept, so an escaping bad_alloc would end the program; it is turned into "no
        // rows" and the normal path is taken.
        try {
            UINT w = (width_ == 0 || width_ == D3DX_DEFAULT) ? header.width : width_;
            UINT h = (height_ == 0 || height_ == D3DX_DEFAULT) ? header.height : height_;
            FitToDevice(LimitsOf(device_), &w, &h);
            // Only a picture kept at its size qualifies, after the device limits are applied.
            if (w != header.width || h != header.height) return {};
            const UINT full = FullMipCount(w, h);
            const UINT levels = (mipLevels_ == 0 || mipLevels_ == D3DX_DEFAULT) ? full : std::min(mipLevels_, full);
            const D3DFORMAT target = ChooseFormat(format_, &header, key_ != 0);
            // One level only: mipLevels 1, or a 1x1 picture with the default chain. The target
            // must be a 32-bit ARGB layout.
            if (levels != 1 || (target != D3DFMT_A8R8G8B8 && target != D3DFMT_X8R8G8B8)) return {};
            IDirect3DTexture8* texture = nullptr;
            if (FAILED(device_->CreateTexture(w, h, 1, usage_, target, pool_, &texture))) return {};
            D3DSURFACE_DESC desc{};
            D3DLOCKED_RECT lr{};
            // The texture is used only if the device holds exactly the asked format with one
            // level; otherwise it is released and the normal path runs.
            if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != target || texture->GetLevelCount() != 1 ||
                FAILED(texture->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD))) {
                texture->Release();
                return {};
            }
            texture_ = texture;
            // Rows, pitch and key go to the decoder; the last value is 0xFF000000 only for an
            // X8R8G8B8 target.
            return {static_cast<std::uint8_t*>(lr.pBits), static_cast<std::size_t>(lr.Pitch), key_,
                    target == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u};
        } catch (const std::bad_alloc&) {
            return {};
        }
    }

    // Hands the texture, its texels written and keyed, over.
    IDirect3DTexture8* Finish() {
        // Must follow a Begin that returned rows, as texture_ is used without a check;
        // CreateFromMemory calls it only when the decoder reports image.direct.
        texture_->UnlockRect(0);
        IDirect3DTexture8* made = texture_;
        // Clearing texture_ keeps the destructor from unlocking and releasing the texture that was
        // handed over.
        texture_ = nullptr;
        return made;
    }

private:
    IDirect3DDevice8* device_;
    UINT width_, height_, mipLevels_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    D3DCOLOR key_;
    // Non-null only from a successful Begin until Finish, and level 0 is locked all that time.
    IDirect3DTexture8* texture_ = nullptr;
};

// *why says what is wrong with the data: why it cannot be decoded, or the damage of a file made
// into a texture anyway (left empty when the file is sound).
HRESULT CreateFromMemory(IDirect3DDevice8* device, const void* data, std::size_t size, UINT width, UINT height,
                         UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                         D3DCOLOR key, D3DXIMAGE_INFO* srcInfo, IDirect3DTexture8** texture, std::string* why) {
    // A picture the device cannot hold even halved on each side is refused before its pixels are
    // read, so that its cost stays in proportion to the texels kept.
    const DeviceLimits caps = LimitsOf(device);
    // Example: a device limit of 2048 lets the decoder accept up to 4096 a side, unless
    // kMaxImageDimension is lower. The 64-bit product cannot overflow.
    ImageLimits limits;
    limits.maxWidth = static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxImageDimension, 2ull * caps.maxWidth));
    limits.maxHeight =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxImageDimension, 2ull * caps.maxHeight));
    DecodedImage image;
    std::string error;
    // Declared before decoding so that its destructor releases a texture left unfinished on every
    // return path.
    DirectLevel direct(device, width, height, mipLevels, usage, format, pool, key);
    // The lambda holds direct by reference; both live until this function returns.
    const DirectTarget target = [&direct](const DecodedImage& header) { return direct.Begin(header); };
    // On failure the decoder's message becomes the reason, and no texture is made.
    if (!DecodeImage(data, size, &image, &error, limits, &target)) {
        *why = error;
        return D3DXERR_INVALIDDATA;
    }
    // Reports the file's own size, level count and format, before any resizing or format change.
    if (srcInfo) {
        *srcInfo = {};
        srcInfo->Width = image.width;
        srcInfo->Height = image.height;
        srcInfo->Depth = 1;
        srcInfo->MipLevels = static_cast<UINT>(image.LevelCount());
        srcInfo->Format = D3DFormatOf(image.format);
        srcInfo->ResourceType = D3DRTYPE_TEXTURE;
        srcInfo->ImageFileFormat = FileFormatOf(image.fileType);
    }
    if (image.direct) {
        *texture = direct.Finish();
    } else {
        const HRESULT hr = CreateFromImage(device, image, width, height, mipLevels, usage, format, pool, filter,
                                           mipFilter, key, texture);
        // A failed creation returns before MarkTextureFilled, so *texture stays null.
        if (FAILED(hr)) return hr;
    }
    // The picture is written for good: the device need not keep its own copy once it has sent it.
    d3d8::MarkTextureFilled(*texture);
    *why = image.damage;
    return D3D_OK;
}

// Sixteen bytes hold "0x", eight hex digits and the terminator. The unsigned cast prints failures
// in full, as E_FAIL gives 0x80004005.
std::string HexResult(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Each thread keeps its own last message, so loads on different threads do not overwrite each
// other's reasons.
std::string& LastDataProblem() {
    thread_local std::string problem;
    return problem;
}

// Only the filter types and the two pointers are checked; sizes and formats are adjusted later
// instead of refused.
bool ValidArguments(IDirect3DDevice8* device, DWORD filter, DWORD mipFilter, IDirect3DTexture8** texture) {
    return device && texture && ValidFilter(filter) && ValidFilter(mipFilter);
}

}  // namespace
}  // namespace d3dx8

HRESULT WINAPI D3DXCreateTexture(LPDIRECT3DDEVICE8 device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool, LPDIRECT3DTEXTURE8* texture) {
    using namespace d3dx8;
    // Cleared first so that every failure leaves *texture null.
    if (texture) *texture = nullptr;
    if (!device || !texture) return D3DERR_INVALIDCALL;
    UINT w = (width == 0 || width == D3DX_DEFAULT) ? 256 : width;
    UINT h = (height == 0 || height == D3DX_DEFAULT) ? 256 : height;
    FitToDevice(LimitsOf(device), &w, &h);
    const UINT full = FullMipCount(w, h);
    const UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? full : std::min(mipLevels, full);
    // With no image, an unknown format becomes A8R8G8B8.
    D3DFORMAT target = ChooseFormat(format, nullptr, false);
    HRESULT hr = device->CreateTexture(w, h, levels, usage, target, pool, texture);
    if (FAILED(hr) && target != D3DFMT_A8R8G8B8)
        hr = device->CreateTexture(w, h, levels, usage, D3DFMT_A8R8G8B8, pool, texture);
    return hr;
}

// With D3DX_DEFAULT filters, resampling uses triangle and mip building uses box.
HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE8 device, LPCSTR srcFile, LPDIRECT3DTEXTURE8* texture) {
    return D3DXCreateTextureFromFileExA(device, srcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE8 device, LPCSTR srcFile, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette*/,
                                            LPDIRECT3DTEXTURE8* texture) {
    using namespace d3dx8;
    if (texture) *texture = nullptr;
    if (!srcFile || !ValidArguments(device, filter, mipFilter, texture)) return D3DERR_INVALIDCALL;
    std::string why;
    // Stays E_FAIL when the file cannot be read whole, with the reason ReadWholeFile gave.
    HRESULT hr = E_FAIL;
    try {
        std::string bytes;
        if (win32::ReadWholeFile(srcFile, win32::kLargestBinaryFile, &bytes, &why) == win32::FileRead::Whole)
            hr = CreateFromMemory(device, bytes.data(), bytes.size(), width, height, mipLevels, usage, format, pool,
                                  filter, mipFilter, colorKey, srcInfo, texture, &why);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
        why = "no memory";
    }
    if (FAILED(hr)) {
        // A failure without a reason from the data gets the device's result as hex.
        if (why.empty()) why = "the texture cannot be made (result " + HexResult(hr) + ")";
        why = "texture not loaded: " + why;
    } else if (!why.empty()) {
        // Drawn as far as the file goes, as a viewer would show it.
        why = "texture loaded from a damaged file: " + why;
    }
    // Called on every path, with an empty reason when the load was sound.
    win32::SetLoadProblem(srcFile, why);
    return hr;
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                   UINT width, UINT height, UINT mipLevels, DWORD usage,
                                                   D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                   D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                                   PALETTEENTRY* /*palette*/, LPDIRECT3DTEXTURE8* texture) {
    using namespace d3dx8;
    if (texture) *texture = nullptr;
    // Cleared first so that a sound load leaves the thread's message empty.
    std::string& why = LastDataProblem();
    why.clear();
    if (!srcData || srcDataSize == 0 || !ValidArguments(device, filter, mipFilter, texture)) {
        // Non-null data of size 0 is reported as "empty"; any other bad argument, null data
        // included, as "bad arguments".
        why = srcData && srcDataSize == 0 ? "empty" : "bad arguments";
        return D3DERR_INVALIDCALL;
    }
    try {
        // The data has no name here: the caller that read it names the file with this reason.
        const HRESULT hr = CreateFromMemory(device, srcData, srcDataSize, width, height, mipLevels, usage, format,
                                            pool, filter, mipFilter, colorKey, srcInfo, texture, &why);
        // As in the file load, a device failure without a data reason gets its result as hex.
        if (FAILED(hr) && why.empty()) why = "the texture cannot be made (result " + HexResult(hr) + ")";
        return hr;
    } catch (const std::bad_alloc&) {
        why = "no memory";
        return E_OUTOFMEMORY;
    }
}

// The pointer stays valid until this thread's next in-memory load changes the message.
const char* d3dx8_LastImageDataProblem() { return d3dx8::LastDataProblem().c_str(); }

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                                 LPDIRECT3DTEXTURE8* texture) {
    // The same defaults as D3DXCreateTextureFromFileA: full chain, file format, managed pool, no
    // key.
    return D3DXCreateTextureFromFileInMemoryEx(device, srcData, srcDataSize, D3DX_DEFAULT, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}
