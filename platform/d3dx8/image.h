// Image files decoded from memory into plain 32-bit ARGB pictures, and the pixel work the texture
// loader does on them (format conversion, colour key, mip levels). Device-independent and internal
// to the platform: the game sees only the texture calls built on this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace d3dx8 {

// The layout an image was stored in, and the texel layouts the loader converts to and from.
enum class ImageFormat : std::uint8_t {
    Unknown,
    R8G8B8,
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    X4R4G4B4,
    A8,
    L8,
    A8L8,
    P8,
    DXT1,
    DXT2,
    DXT3,
    DXT4,
    DXT5,
};

enum class ImageFileType : std::uint8_t { Unknown, Bmp, Dds, Jpeg, Png };

// Limits that keep a damaged or hostile file from asking for a huge allocation.
constexpr std::uint32_t kMaxImageDimension = 16384;
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;  // 256 MB of ARGB, all levels

// One level of a picture. pixels are 0xAARRGGBB, row after row, top row first, no padding.
// blocks holds a DXT level's compressed blocks exactly as stored, so a device can keep them.
struct ImageLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> blocks;
};

struct DecodedImage {
    ImageFileType fileType = ImageFileType::Unknown;
    ImageFormat format = ImageFormat::Unknown;  // the file's own layout
    bool hasAlpha = false;                      // the file carries alpha (or a transparent colour)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // level 0
    std::vector<std::uint8_t> blocks;   // level 0's DXT blocks, empty otherwise
    std::vector<ImageLevel> mips;       // levels 1.. stored in the file (DDS only)
    bool direct = false;                // level 0 went to a DirectTarget's rows; pixels stays empty
    std::string damage;                 // what is wrong with a file decoded anyway; empty when sound

    std::size_t LevelCount() const { return pixels.empty() && !direct ? 0 : 1 + mips.size(); }
};

// Rows a decoder may write level 0 into itself, as 0xAARRGGBB in little-endian bytes, sparing the
// copy through pixels.
// Each row, once written, has texels equal to key (0: none) made transparent black and then the
// opaque bits set, as a keyed write to the caller's layout would, while the row is still in cache.
struct ArgbRows {
    std::uint8_t* bits = nullptr;
    std::size_t pitch = 0;
    std::uint32_t key = 0;
    std::uint32_t opaque = 0;
};

// Applies rows' key and opaque bits to a row of count texels just written.
void FinishArgbRow(const ArgbRows& rows, std::uint8_t* row, std::size_t count);

// Copies count ARGB texels from src into row with set's bits added, then keyed as FinishArgbRow
// does, in one pass.
void CopyArgbRow(const ArgbRows& rows, const std::uint8_t* src, std::uint8_t* row, std::size_t count,
                 std::uint32_t set);

// Asked at most once, when the picture's size and layout are known (fileType, format, hasAlpha,
// width and height are set in the header given); rows without bits mean pixels as usual. A decoder
// that cannot write its picture's layout as rows does not ask.
using DirectTarget = std::function<ArgbRows(const DecodedImage& header)>;

// The largest picture a caller will take; a file that declares more fails before its pixels are
// read, so that its cost is bounded by what the caller keeps.
struct ImageLimits {
    std::uint32_t maxWidth = kMaxImageDimension;
    std::uint32_t maxHeight = kMaxImageDimension;
};

// Decodes a BMP, DDS, JPEG or PNG file held in memory, told apart by its first bytes. On failure
// returns false, leaves *out empty and puts a one-line reason in *error (when given). A file the
// decoder still makes a picture of although it is damaged (a JPEG cut short) says how in damage.
bool DecodeImage(const void* data, std::size_t size, DecodedImage* out, std::string* error,
                 const ImageLimits& limits = {}, const DirectTarget* target = nullptr);

// The type the first bytes announce, without decoding.
ImageFileType DetectImageFileType(const void* data, std::size_t size);

const char* ImageFormatName(ImageFormat format);

// ---- Pixel layouts (image_convert.cpp) ----

// Bytes per texel of an uncompressed layout; 0 for Unknown, P8 and the DXT formats.
std::size_t BytesPerTexel(ImageFormat format);
bool IsCompressedFormat(ImageFormat format);
bool FormatHasAlpha(ImageFormat format);

// Writes count ARGB texels in the layout's little-endian bytes. False for a layout it cannot write
// (Unknown, P8, DXT); nothing is written then.
bool ConvertFromArgb(const std::uint32_t* argb, std::size_t count, ImageFormat format, void* dst);
// Reads count texels of the layout back into ARGB; absent channels read as 0xFF (alpha) or 0.
bool ConvertToArgb(const void* src, std::size_t count, ImageFormat format, std::uint32_t* argb);
std::uint32_t PackArgb(std::uint32_t argb, ImageFormat format);
std::uint32_t UnpackArgb(std::uint32_t texel, ImageFormat format);

// Every texel equal to key becomes 0x00000000 (transparent black); a key of 0 keys nothing.
void ApplyColorKey(std::uint32_t* argb, std::size_t count, std::uint32_t key);
void ApplyColorKey(DecodedImage* image, std::uint32_t key);

// ---- Mip levels (image_mip.cpp) ----

enum class MipFilter : std::uint8_t { Point, Box, Linear };

// Levels in a full chain down to 1x1: floor(log2(max(width, height))) + 1.
std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height);
// The next level's size: halved with floor, never below 1.
std::uint32_t NextMipSize(std::uint32_t size);

// Makes the level below a width x height picture with the filter.
ImageLevel DownsampleLevel(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, MipFilter filter);

// Levels 1..levels-1 below a level-0 picture (levels 0 means the full chain), clamped to the full
// chain's length.
std::vector<ImageLevel> BuildMipChain(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t levels, MipFilter filter);

}  // namespace d3dx8
