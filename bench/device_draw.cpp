// The same scene through the Direct3D 8 device and through plain GL: thousands of small textured
// batches with blend changes, then one large indexed mesh. Device and plain-GL frames take turns
// (each on its own GL context, so neither sees the other's state), and the device's time over
// plain GL's is the median of those pairs: a load on the machine falls on both sides alike. A
// second case draws the batches from vertex buffers made and released for each one, as the
// sprite draws do.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"

namespace {

// Each batch is one 20-pixel quad of four vertices drawn as a two-triangle strip, so quads holds
// 8000 vertices.
constexpr int kBatches = 2000;
// Indices are WORDs, so kGrid * kGrid must stay at or below 65536; at 200 the mesh has 40000
// vertices, 199 * 199 * 2 = 79202 triangles and 237606 indices.
constexpr int kGrid = 200;  // the mesh is kGrid x kGrid vertices

// Laid out to match D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1: position and rhw at byte 0,
// colour at 16 and texture coordinates at 20, 28 bytes in all; Attributes relies on those offsets.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

// Both sides' objects and the timings summed over every measured pair; one instance lives for the
// process behind S, and main prints and releases it.
struct Scene {
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* textures[4] = {};
    IDirect3DVertexBuffer8* meshVb = nullptr;
    IDirect3DIndexBuffer8* meshIb = nullptr;
    std::vector<Vertex> meshVertices;
    std::vector<WORD> meshIndices;
    std::vector<Vertex> quads;
    // Plain GL side.
    GLuint program = 0, vao = 0, vbo = 0, meshBuffer = 0, meshIndexBuffer = 0, glTextures[4] = {};
    // Read just after CreateDevice, so they are the window and GL context current at that moment,
    // which UseDeviceContext later restores.
    SDL_Window* sdlWindow = nullptr;
    SDL_GLContext deviceContext = nullptr, glContext = nullptr;
    // One device-over-GL time ratio per measured pair.
    std::vector<double> ratios;
    double deviceSeconds = 0, glSeconds = 0;
    double fastestDevice = 1e9, fastestGl = 1e9;
};

Scene& S() {
    static Scene scene;
    return scene;
}

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Makes the window, the device, the textures and both copies of the scene; false when the window,
// Direct3D, the device or the GL context cannot be made.
bool Build() {
    Scene& s = S();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "DeviceBench";
    RegisterClassExA(&wc);
    s.window = CreateWindowExA(0, "DeviceBench", "bench", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    s.d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!s.window || !s.d3d) return false;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = s.window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    if (FAILED(s.d3d->CreateDevice(0, D3DDEVTYPE_HAL, s.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &s.device)))
        return false;
    s.sdlWindow = SDL_GL_GetCurrentWindow();
    s.deviceContext = SDL_GL_GetCurrentContext();
    for (int i = 0; i < 4; ++i) {
        s.device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s.textures[i]);
        D3DLOCKED_RECT lr{};
        s.textures[i]->LockRect(0, &lr, nullptr, 0);
        // Half-alpha texels: a 6-bit mask shifted by 6 * i, ORed with the texel index, so i = 1
        // and p = 5 give 0x80000FC5. The GL textures below use the same formula, so both sides
        // sample identical data.
        for (int p = 0; p < 32 * 32; ++p) static_cast<DWORD*>(lr.pBits)[p] = 0x80000000u | (0x3F << (i * 6)) | p;
        s.textures[i]->UnlockRect(0);
    }
    for (int b = 0; b < kBatches; ++b) {
        // Multiples taken modulo 620 and 460 scatter the quads while keeping each 20-pixel square
        // inside 640 x 480; batch 20 lands at x 120, y 140.
        float x = static_cast<float>((b * 37) % 620), y = static_cast<float>((b * 53) % 460);
        // The product wraps in 32 bits, and the shift keeps its top 24 bits as RGB with alpha
        // forced full; batch 1 gets 0xFF9E3779.
        D3DCOLOR c = 0xFF000000u | static_cast<DWORD>(b * 2654435761u >> 8);
        // Strip order is top-left, top-right, bottom-left, bottom-right, so the two triangles
        // cover the square.
        s.quads.push_back({x, y, 0.5f, 1, c, 0, 0});
        s.quads.push_back({x + 20, y, 0.5f, 1, c, 1, 0});
        s.quads.push_back({x, y + 20, 0.5f, 1, c, 0, 1});
        s.quads.push_back({x + 20, y + 20, 0.5f, 1, c, 1, 1});
    }
    // A full-screen grid at depth 0.7; texture coordinates divide by kGrid, so they reach 199/200
    // rather than 1.
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
            s.meshVertices.push_back({640.0f * j / (kGrid - 1), 480.0f * i / (kGrid - 1), 0.7f, 1, 0xFF408060,
                                      static_cast<float>(j) / kGrid, static_cast<float>(i) / kGrid});
    // Two triangles per grid cell; the largest index, in the last cell, is 198 * 200 + 198 + 200 +
    // 1 = 39999.
    for (int i = 0; i + 1 < kGrid; ++i)
        for (int j = 0; j + 1 < kGrid; ++j) {
            WORD a = static_cast<WORD>(i * kGrid + j);
            for (WORD k : {a, static_cast<WORD>(a + 1), static_cast<WORD>(a + kGrid), static_cast<WORD>(a + kGrid),
                           static_cast<WORD>(a + 1), static_cast<WORD>(a + kGrid + 1)})
                s.meshIndices.push_back(k);
        }
    UINT vbBytes = static_cast<UINT>(s.meshVertices.size() * sizeof(Vertex));
    UINT ibBytes = static_cast<UINT>(s.meshIndices.size() * sizeof(WORD));
    s.device->CreateVertexBuffer(vbBytes, 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT, &s.meshVb);
    s.device->CreateIndexBuffer(ibBytes, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &s.meshIb);
    BYTE* p = nullptr;
    s.meshVb->Lock(0, 0, &p, 0);
    std::memcpy(p, s.meshVertices.data(), vbBytes);
    s.meshVb->Unlock();
    s.meshIb->Lock(0, 0, &p, 0);
    std::memcpy(p, s.meshIndices.data(), ibBytes);
    s.meshIb->Unlock();

    // The plain GL scene, on a context of its own: one fixed program doing texture times colour.
    s.glContext = SDL_GL_CreateContext(s.sdlWindow);
    // SDL makes the new context current, so every GL object made below belongs to glContext and
    // not to the device's context.
    if (!s.glContext) return false;
    // Turns pixel positions into clip space: x from 0 to 640 maps to -1 to 1, and y is flipped so
    // that y 0 is the top. Attribute locations 0, 2 and 5 must match Attributes.
    const char* vs = R"(#version 330 core
layout(location = 0) in vec4 aPos; layout(location = 2) in vec4 aColour; layout(location = 5) in vec2 aTex;
out vec4 vColour; out vec2 vTex;
void main() { gl_Position = vec4(aPos.x / 320.0 - 1.0, 1.0 - aPos.y / 240.0, aPos.z, 1.0); vColour = aColour; vTex = aTex; })";
    const char* fs = R"(#version 330 core
in vec4 vColour; in vec2 vTex; uniform sampler2D uTex; out vec4 o;
void main() { o = texture(uTex, vTex) * vColour; })";
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(v, 1, &vs, nullptr);
    glShaderSource(f, 1, &fs, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    s.program = glCreateProgram();
    glAttachShader(s.program, v);
    glAttachShader(s.program, f);
    glLinkProgram(s.program);
    glGenVertexArrays(1, &s.vao);
    glGenBuffers(1, &s.vbo);
    glGenBuffers(1, &s.meshBuffer);
    glGenBuffers(1, &s.meshIndexBuffer);
    glGenTextures(4, s.glTextures);
    std::vector<DWORD> pixels(32 * 32);
    for (int i = 0; i < 4; ++i) {
        for (int q = 0; q < 32 * 32; ++q) pixels[q] = 0x80000000u | (0x3F << (i * 6)) | q;
        glBindTexture(GL_TEXTURE_2D, s.glTextures[i]);
        // GL_BGRA with unsigned bytes reads the DWORD texels in the same byte order as A8R8G8B8 on
        // a little-endian machine.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // One level only, with nearest filtering, like the single-level device textures.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    return true;
}

void UseDeviceContext() { SDL_GL_MakeCurrent(S().sdlWindow, S().deviceContext); }
void UseGlContext() { SDL_GL_MakeCurrent(S().sdlWindow, S().glContext); }

void DeviceFrame() {
    Scene& s = S();
    IDirect3DDevice8* d = s.device;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (int b = 0; b < kBatches; ++b) {
        d->SetTexture(0, s.textures[b % 4]);
        // Blend and texture cycle together with period four: batch 0 uses texture 0 opaque, 1 uses
        // texture 1 blended over, 2 uses texture 2 opaque, 3 uses texture 3 additive. GlFrame
        // repeats the same pattern.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, b & 1);
        d->SetRenderState(D3DRS_DESTBLEND, (b & 2) ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &s.quads[b * 4], sizeof(Vertex));
    }
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTexture(0, s.textures[0]);
    d->SetStreamSource(0, s.meshVb, sizeof(Vertex));
    d->SetIndices(s.meshIb, 0);
    // Minimum index 0 over kGrid * kGrid vertices, and 237606 indices / 3 = 79202 triangles.
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kGrid * kGrid, 0, static_cast<UINT>(s.meshIndices.size() / 3));
    d->SetTexture(0, nullptr);
    // Waits for the GL work behind the device to finish, so Seconds measures the whole frame and
    // not just its submission.
    glFinish();
}

// The sprite draws' habit: a vertex buffer made, filled, drawn and released for every batch.
void DeviceFreshBuffersFrame() {
    Scene& s = S();
    IDirect3DDevice8* d = s.device;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (int b = 0; b < kBatches; ++b) {
        IDirect3DVertexBuffer8* vb = nullptr;
        d->CreateVertexBuffer(4 * sizeof(Vertex), 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT, &vb);
        BYTE* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, &s.quads[b * 4], 4 * sizeof(Vertex));
        vb->Unlock();
        d->SetTexture(0, s.textures[b % 4]);
        d->SetStreamSource(0, vb, sizeof(Vertex));
        d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        // Unbinds the stream before the release, so no released buffer stays set as the source.
        d->SetStreamSource(0, nullptr, 0);
        vb->Release();
    }
    d->SetTexture(0, nullptr);
    glFinish();
}

// The pointers are offsets into the buffer bound to GL_ARRAY_BUFFER, so that buffer must be bound
// first. Size GL_BGRA with normalised bytes reorders a D3DCOLOR's bytes into RGBA for the shader.
void Attributes() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
}

void GlFrame() {
    Scene& s = S();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(s.program);
    glBindVertexArray(s.vao);
    glActiveTexture(GL_TEXTURE0);
    // Sampler 0 leaves each texture's own nearest filtering in force.
    glBindSampler(0, 0);
    for (int b = 0; b < kBatches; ++b) {
        glBindTexture(GL_TEXTURE_2D, s.glTextures[b % 4]);
        if (b & 1)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, (b & 2) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        // Each batch respecifies the one stream buffer with its four vertices, the GL counterpart
        // of DrawPrimitiveUP.
        glBufferData(GL_ARRAY_BUFFER, 4 * sizeof(Vertex), &s.quads[b * 4], GL_STREAM_DRAW);
        Attributes();
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, s.glTextures[0]);
    // The mesh goes up once, during the unmeasured warm-up frame, and the buffers keep it for
    // every later frame.
    static bool uploaded = false;
    glBindBuffer(GL_ARRAY_BUFFER, s.meshBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.meshIndexBuffer);
    if (!uploaded) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.meshVertices.size() * sizeof(Vertex)),
                     s.meshVertices.data(), GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.meshIndices.size() * sizeof(WORD)),
                     s.meshIndices.data(), GL_STATIC_DRAW);
        uploaded = true;
    }
    Attributes();
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.meshIndices.size()), GL_UNSIGNED_SHORT, nullptr);
    glFinish();
}

// Takes its own copy and orders it only partly; with an even count it returns the upper middle
// value, so {1, 2, 3, 4} gives 3, and an empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Wall time on the steady clock, which includes the glFinish wait at the end of each frame.
double Seconds(void (*frame)()) {
    auto start = std::chrono::steady_clock::now();
    frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Ready(benchmark::State& state) {
    if (!S().device && !Build()) {
        state.SkipWithError("no device");
        return false;
    }
    return true;
}

// Each iteration is one device frame and one plain-GL frame, in turns that swap which goes first.
void BM_DeviceAgainstGl(benchmark::State& state) {
    Scene& s = S();
    if (!Ready(state)) return;
    // The first frames compile programs and upload buffers and textures: outside the measure.
    UseDeviceContext();
    DeviceFrame();
    UseGlContext();
    GlFrame();
    bool deviceFirst = true;
    for (auto _ : state) {
        double device = 0, gl = 0;
        for (int turn = 0; turn < 2; ++turn) {
            // Turn 0 runs the device frame when deviceFirst holds; flipping it each iteration
            // gives each side the first slot in half the pairs.
            if ((turn == 0) == deviceFirst) {
                UseDeviceContext();
                device = Seconds(DeviceFrame);
            } else {
                UseGlContext();
                gl = Seconds(GlFrame);
            }
        }
        deviceFirst = !deviceFirst;
        s.deviceSeconds += device;
        s.glSeconds += gl;
        s.fastestDevice = std::min(s.fastestDevice, device);
        s.fastestGl = std::min(s.fastestGl, gl);
        // One ratio per pair, so a slowdown that hits both frames of a pair cancels out.
        s.ratios.push_back(device / gl);
    }
    // The sums live in the Scene and are never reset, so these counters cover every run of this
    // benchmark in the process.
    auto frames = static_cast<double>(s.ratios.size());
    state.counters["device_ms"] = s.deviceSeconds / frames * 1e3;
    state.counters["gl_ms"] = s.glSeconds / frames * 1e3;
    state.counters["ratio"] = Median(s.ratios);
    // Best device frame over best GL frame, which may come from different pairs.
    state.counters["fastest_ratio"] = s.fastestDevice / s.fastestGl;
}

void BM_DeviceFreshBuffers(benchmark::State& state) {
    if (!Ready(state)) return;
    UseDeviceContext();
    for (auto _ : state) DeviceFreshBuffersFrame();
}

BENCHMARK(BM_DeviceAgainstGl)->Name("DeviceAgainstPlainGL")->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceFreshBuffers)->Name("DeviceFreshBuffers")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Scene& s = S();
    if (!s.ratios.empty()) {
        auto frames = static_cast<double>(s.ratios.size());
        // Also prints summed device time over summed GL time, which a few slow pairs can move more
        // than they move the median.
        std::printf("device %.3f ms, plain GL %.3f ms a frame over %zu pairs: median ratio %.2f (fastest frames %.2f, "
                    "totals %.2f)\n",
                    s.deviceSeconds / frames * 1e3, s.glSeconds / frames * 1e3, s.ratios.size(), Median(s.ratios),
                    s.fastestDevice / s.fastestGl, s.deviceSeconds / s.glSeconds);
    }
    // The GL context goes first, and the device's context is made current again so the Direct3D
    // releases below run on it.
    if (s.glContext) {
        SDL_GL_DeleteContext(s.glContext);
        UseDeviceContext();
    }
    for (IDirect3DTexture8* t : s.textures)
        if (t) t->Release();
    if (s.meshVb) s.meshVb->Release();
    if (s.meshIb) s.meshIb->Release();
    if (s.device) s.device->Release();
    if (s.d3d) s.d3d->Release();
    benchmark::Shutdown();
    return 0;
}
