// Decoding a 1024x1024 image file of each type the game ships and uploading it as a texture:
// D3DXCreateTextureFromFileInMemoryEx, then one tiny draw so the device sends it to GL.
// The *AgainstBare cases alternate a texture load with the bare library decode of the same bytes
// (libpng's and libjpeg's own calls, SDL's BMP reader to 32-bit texels, a plain copy of a DDS's
// texels) and report load / bare as "ratio", so that a busy machine slows both sides alike.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/d3dx8/texture.h"
#include "platform/win32/win32.h"
#include "tests/platform/d3dx8/texture_images.h"

namespace {

bench_support::Device& D() { return bench_support::SharedDevice(640, 480); }

// A smooth picture with some detail, as a painted texture would be.
texture_images::Picture Painting() {
    // Red is x / 4 and green y / 4, both 0 to 255, and blue is the low six bits of x ^ y times 4;
    // for x = 5, y = 3 that gives r 1, g 0, b 6 * 4 = 24. Alpha is always full.
    texture_images::Picture p{1024, 1024, {}};
    p.argb.reserve(1024 * 1024);
    for (std::uint32_t y = 0; y < 1024; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) {
            std::uint32_t r = x / 4, g = y / 4, b = ((x ^ y) & 0x3F) * 4;
            p.argb.push_back(0xFF000000 | r << 16 | g << 8 | b);
        }
    return p;
}

// An 8-bit picture's worth of colours, for the palette files.
texture_images::Picture Paletted() {
    // 64-pixel tiles, 16 across, each with index column + 16 * row, so there are at most 256
    // colours; for x = 130, y = 70 the index is 2 + 16 = 18, giving r 18, g 237, b 126.
    texture_images::Picture p{1024, 1024, {}};
    for (std::uint32_t y = 0; y < 1024; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x) {
            std::uint32_t i = ((x / 64) + (y / 64) * 16) & 0xFF;
            p.argb.push_back(0xFF000000 | i << 16 | (255 - i) << 8 | (i * 7 & 0xFF));
        }
    return p;
}

// One texture made from the file and drawn with once, so that it reaches GL.
bool LoadOnce(IDirect3DDevice8* device, const std::string& file, D3DFORMAT format, UINT mips) {
    // A pre-transformed vertex that matches the FVF set below: screen position with rhw, a colour,
    // and one texture coordinate pair. The triangle covers only a 2-pixel corner, so the draw
    // costs almost nothing beside the upload.
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
        float u, v;
    } tri[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {2, 0, 0, 1, 0xFFFFFFFF, 1, 0}, {0, 2, 0, 1, 0xFFFFFFFF, 0, 1}};
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    IDirect3DTexture8* t = nullptr;
    // D3DX_DEFAULT width and height take the size from the file, and mips sets the level count;
    // the colour key 0xFF000000 turns opaque black texels transparent.
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT,
                                                     D3DX_DEFAULT, mips, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                     D3DX_DEFAULT, 0xFF000000, nullptr, nullptr, &t);
    if (FAILED(hr)) return false;
    // Binding the texture and drawing with it is what makes the device send it to GL. It is
    // unbound again before the Release.
    device->SetTexture(0, t);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
    device->SetTexture(0, nullptr);
    t->Release();
    return true;
}

void Load(benchmark::State& state, const std::string& file, D3DFORMAT format, UINT mips) {
    IDirect3DDevice8* device = D().device;
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        if (!LoadOnce(device, file, format, mips)) {
            state.SkipWithError("load failed");
            return;
        }
    }
    // Counted as 1024 x 1024 texels of 4 bytes each, whatever the file's or the texture's format,
    // so that every case reports throughput on the same picture size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024 * 4);
}

// ---- The bare decodes the loads are held against ----

bool BarePng(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The format is set after the header is read so that finish_read converts to BGRA; the buffer
    // is sized for that format, and a row stride of 0 means rows packed end to end.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    benchmark::DoNotOptimize(pixels.data());
    return ok;
}

bool BareJpeg(const std::string& file) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // Row size is width times components, and the loop reads one scanline at a time into its own
    // row of the buffer.
    const std::size_t stride = std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
    std::vector<std::uint8_t> pixels(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
    return true;
}

bool BareBmp(const std::string& file) {
    // The 1 lets SDL close the memory stream itself; the conversion to ARGB8888 gives the same
    // 32-bit texels that the texture load ends with.
    SDL_Surface* read = SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    if (!read) return false;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(read);
    if (!argb) return false;
    benchmark::DoNotOptimize(argb->pixels);
    SDL_FreeSurface(argb);
    return true;
}

// A DDS file's level 0 copied out as it is stored, into fresh memory.
bool CopyDds(const std::string& file) {
    // Everything after the 128-byte header (the 4-byte magic and the 124-byte header structure) is
    // copied as stored, with no conversion.
    constexpr std::size_t kHeader = 128;
    if (file.size() < kHeader) return false;
    std::vector<std::uint8_t> texels(file.size() - kHeader);
    std::memcpy(texels.data(), file.data() + kHeader, texels.size());
    benchmark::DoNotOptimize(texels.data());
    return true;
}

// The load is made with a single mip level, so it does no more levels than the bare decode does.
template <class Bare>
void AgainstBare(benchmark::State& state, const std::string& file, D3DFORMAT format, Bare bare) {
    IDirect3DDevice8* device = D().device;
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    bench_support::TimeInTurns(
        state, "load_ms", [&] { return LoadOnce(device, file, format, 1); }, "bare_ms", [&] { return bare(file); });
}

// Built once on the first call; the indices are the ones the benchmark functions below pass.
const std::string& File(int kind) {
    static const std::string files[] = {
        texture_images::Bmp(Painting(), {24}),
        texture_images::Bmp(Paletted(), {8}),
        texture_images::Bmp(Paletted(), {8, false, true}),
        texture_images::DdsUncompressed(Painting(), 32),
        texture_images::DdsDxt("DXT1", 1024, 1024, nullptr),
        texture_images::DdsDxt("DXT5", 1024, 1024, nullptr),
        texture_images::Jpeg(Painting(), 90),
        texture_images::Png(Painting(), PNG_COLOR_TYPE_RGB_ALPHA),
    };
    return files[kind];
}

void BM_Bmp24(benchmark::State& s) { Load(s, File(0), D3DFMT_A8R8G8B8, 1); }
// P8 asks for a paletted texture from the 8-bit file.
void BM_Bmp8(benchmark::State& s) { Load(s, File(1), D3DFMT_P8, 1); }
void BM_Bmp8Rle(benchmark::State& s) { Load(s, File(2), D3DFMT_A8R8G8B8, 1); }
void BM_DdsArgb(benchmark::State& s) { Load(s, File(3), D3DFMT_A8R8G8B8, 1); }
// D3DFMT_UNKNOWN keeps the file's own format, so the DXT1 data stays compressed.
void BM_DdsDxt1Kept(benchmark::State& s) { Load(s, File(4), D3DFMT_UNKNOWN, 1); }
// The DXT5 texels are decoded and stored as 16-bit A1R5G5B5.
void BM_DdsDxt5AsA1R5G5B5(benchmark::State& s) { Load(s, File(5), D3DFMT_A1R5G5B5, 1); }
void BM_Jpeg(benchmark::State& s) { Load(s, File(6), D3DFMT_A8R8G8B8, 1); }
void BM_Png(benchmark::State& s) { Load(s, File(7), D3DFMT_A8R8G8B8, 1); }
// D3DX_DEFAULT levels make the full chain, 11 levels from 1024 down to 1.
void BM_Bmp24FullMipChain(benchmark::State& s) { Load(s, File(0), D3DFMT_A8R8G8B8, D3DX_DEFAULT); }

void BM_PngAgainstBare(benchmark::State& s) { AgainstBare(s, File(7), D3DFMT_A8R8G8B8, BarePng); }
void BM_JpegAgainstBare(benchmark::State& s) { AgainstBare(s, File(6), D3DFMT_A8R8G8B8, BareJpeg); }
void BM_Bmp24AgainstBare(benchmark::State& s) { AgainstBare(s, File(0), D3DFMT_A8R8G8B8, BareBmp); }
void BM_DdsArgbAgainstCopy(benchmark::State& s) { AgainstBare(s, File(3), D3DFMT_A8R8G8B8, CopyDds); }

// No fixed iteration count here, so the library chooses how many to run.
BENCHMARK(BM_Bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp8Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsArgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsDxt1Kept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsDxt5AsA1R5G5B5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24FullMipChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngAgainstBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegAgainstBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp24AgainstBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsArgbAgainstCopy)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs every benchmark registered above on the device that D returns.
int main(int argc, char** argv) {
    bench_support::RunLoadBenchmarks(argc, argv, D);
    return 0;
}
