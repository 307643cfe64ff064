/*
 * Implements ID3DXFont by laying out UTF-8 text in whole pixels and drawing each glyph as a
 * screen-space textured quad. DrawTextA decodes the bytes, Layout splits them into measured lines,
 * each character is then placed from the atlas glyph's metrics, and Draw batches the quads by
 * atlas page. Rasterised glyphs come from the FontFace and are cached by the GlyphAtlas, both
 * owned by Font along with a device reference. SavedDeviceState brackets each draw: its
 * constructor reads every state SetTextState and Draw overwrite, and its destructor writes them
 * back.
 */
#include "platform/win32/com_object.h"
#include "platform/d3dx8/font.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/d3dx8/font_face.h"
#include "platform/d3dx8/glyph_atlas.h"

namespace {

constexpr int kTabStopChars = 8;  // GDI's default tab stop, in average character widths

struct TextVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    // An rhw of 1 with the XYZRHW format marks positions as already in screen pixels, so no
    // transform runs.
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kTextFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Decodes UTF-8; a malformed sequence becomes U+FFFD and decoding goes on after its first byte.
std::u32string DecodeUtf8(const char* text, std::size_t size) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < size) {
        unsigned char b = p[i];
        // extra counts the continuation bytes the lead byte announces: 110xxxxx gives 1, 1110xxxx
        // gives 2 and 11110xxx gives 3. A stray continuation byte, or 0xF8 and above, gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // Keeps only the lead byte's payload bits; when extra is -1 the value is never used
        // because ok is false.
        char32_t code = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // The whole sequence must fit before size. For example, a three-byte lead such as 0xE3
        // with only one byte after it fails here.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < size;
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char c = p[i + static_cast<std::size_t>(k)];
            // A byte that is not 10xxxxxx ends the loop through ok. The bits already shifted in
            // are thrown away with the replacement character.
            if ((c & 0xC0) != 0x80) ok = false;
            code = (code << 6) | (c & 0x3F);
        }
        if (ok && extra > 0) {
            static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
            // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum of 0x80),
            // values past U+10FFFF and UTF-16 surrogates.
            if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) ok = false;
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so a valid character right after a truncated sequence
            // is still decoded.
            ++i;
            continue;
        }
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The device state a draw changes, read before and written back after.
class SavedDeviceState {
public:
    // Reads every state listed below, for both texture stages, plus texture 0, both shaders and
    // stream 0.
    explicit SavedDeviceState(IDirect3DDevice8* device) : device_(device) {
        for (std::size_t i = 0; i < std::size(kRenderStates); ++i) device_->GetRenderState(kRenderStates[i], &rs_[i]);
        for (std::size_t s = 0; s < 2; ++s)
            for (std::size_t i = 0; i < std::size(kStageStates); ++i)
                device_->GetTextureStageState(static_cast<DWORD>(s), kStageStates[i], &tss_[s][i]);
        device_->GetTexture(0, &texture_);
        device_->GetVertexShader(&vertexShader_);
        // The pixel shader is restored only if reading it succeeded; otherwise the destructor
        // leaves it as SetTextState set it.
        havePixelShader_ = SUCCEEDED(device_->GetPixelShader(&pixelShader_));
        // Stream 0 is saved because DrawPrimitiveUP in Direct3D 8 replaces its binding. Like
        // GetTexture, this call hands back a reference that the destructor releases.
        device_->GetStreamSource(0, &stream_, &stride_);
    }
    ~SavedDeviceState() {
        for (std::size_t i = 0; i < std::size(kRenderStates); ++i) device_->SetRenderState(kRenderStates[i], rs_[i]);
        for (std::size_t s = 0; s < 2; ++s)
            for (std::size_t i = 0; i < std::size(kStageStates); ++i)
                device_->SetTextureStageState(static_cast<DWORD>(s), kStageStates[i], tss_[s][i]);
        device_->SetTexture(0, texture_);
        // Released only after SetTexture has rebound it, so the texture stays alive in between.
        if (texture_) texture_->Release();
        device_->SetVertexShader(vertexShader_);
        if (havePixelShader_) device_->SetPixelShader(pixelShader_);
        device_->SetStreamSource(0, stream_, stride_);
        if (stream_) stream_->Release();
    }
    SavedDeviceState(const SavedDeviceState&) = delete;
    SavedDeviceState& operator=(const SavedDeviceState&) = delete;

    // Each render state here is also set by SetTextState. A state SetTextState starts setting must
    // be added here, or it stays changed for the caller's later draws.
    static constexpr D3DRENDERSTATETYPE kRenderStates[] = {
        D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,         D3DRS_DESTBLEND,    D3DRS_BLENDOP,
        D3DRS_ALPHATESTENABLE,  D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE, D3DRS_CULLMODE,
        D3DRS_FILLMODE,         D3DRS_FOGENABLE,        D3DRS_LIGHTING,     D3DRS_STENCILENABLE,
        D3DRS_SPECULARENABLE,   D3DRS_COLORWRITEENABLE, D3DRS_SHADEMODE,    D3DRS_POINTSPRITEENABLE,
        D3DRS_VERTEXBLEND,      D3DRS_CLIPPLANEENABLE,  D3DRS_WRAP0,
    };
    static constexpr D3DTEXTURESTAGESTATETYPE kStageStates[] = {
        D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2,     D3DTSS_ALPHAOP,
        D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS,
        D3DTSS_ADDRESSU,  D3DTSS_ADDRESSV,  D3DTSS_MAGFILTER,     D3DTSS_MINFILTER,
        D3DTSS_MIPFILTER,
    };

private:
    IDirect3DDevice8* device_;
    // Indexed like kRenderStates.
    DWORD rs_[std::size(kRenderStates)] = {};
    // Both stages, each indexed like kStageStates.
    DWORD tss_[2][std::size(kStageStates)] = {};
    IDirect3DBaseTexture8* texture_ = nullptr;
    DWORD vertexShader_ = 0;
    DWORD pixelShader_ = 0;
    bool havePixelShader_ = false;
    IDirect3DVertexBuffer8* stream_ = nullptr;
    UINT stride_ = 0;
};

// Configures source-alpha blending and turns off depth, stencil, fog, lighting, culling and clip
// planes. Stage 0 multiplies the atlas texel by the vertex colour, with clamped addressing and
// point filtering so glyph texels land one to one. Stage 1 is disabled so only stage 0
// contributes.
void SetTextState(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                       D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetRenderState(D3DRS_WRAP0, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // An FVF code given as the vertex shader selects fixed-function processing of these
    // pretransformed vertices.
    device->SetVertexShader(kTextFvf);
    device->SetPixelShader(0);
}

// One glyph placed on the screen, in whole pixels.
struct PlacedGlyph {
    const d3dx8::AtlasGlyph* glyph;
    int x, y;  // top-left corner of its bitmap
};

// width is in pixels: the sum of the glyph advances, with tabs snapped to their stops.
struct Line {
    std::u32string text;
    int width = 0;
};

class Font final : public win32::ComObject<ID3DXFont, IID_ID3DXFont> {
public:
    // The device reference taken here is held for the object's whole life and released in the
    // destructor after the atlas.
    Font(IDirect3DDevice8* device, std::unique_ptr<d3dx8::FontFace> face)
        : device_(device), face_(std::move(face)), atlas_(std::make_unique<d3dx8::GlyphAtlas>(device)) {
        device_->AddRef();
    }


    HRESULT GetDevice(IDirect3DDevice8** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    // Begin, End and the lost/reset notifications do nothing, because each DrawTextA sets and
    // restores its own state.
    HRESULT Begin() override { return D3D_OK; }
    HRESULT End() override { return D3D_OK; }
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

    INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override {
        if (!text || !rect) return 0;
        // A negative count runs to the terminator. Otherwise exactly count bytes are decoded, even
        // across a NUL.
        const std::size_t size = count < 0 ? std::strlen(text) : static_cast<std::size_t>(count);
        std::vector<Line> lines = Layout(DecodeUtf8(text, size), format);
        const int lineHeight = face_->CellHeight();
        // Each line takes one cell height; for example, three lines with a 16-pixel cell give 48.
        const int height = static_cast<int>(lines.size()) * lineHeight;
        int widest = 0;
        for (const Line& line : lines) widest = std::max(widest, line.width);
        // Measuring only: right and bottom move to fit the text, left and top stay, and nothing is
        // drawn.
        if (format & DT_CALCRECT) {
            rect->right = rect->left + widest;
            rect->bottom = rect->top + height;
            return height;
        }

        int top = rect->top;
        // Vertical alignment applies only to single-line text; multi-line text always starts at
        // rect->top. For example, DT_VCENTER with a 100-pixel-tall rect and a 16-pixel line starts
        // 42 pixels down.
        if (format & DT_SINGLELINE) {
            if (format & DT_BOTTOM)
                top = rect->bottom - height;
            else if (format & DT_VCENTER)
                top = rect->top + (rect->bottom - rect->top - height) / 2;
        }
        std::vector<PlacedGlyph> placed;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const Line& line = lines[n];
            int x = rect->left;
            // DT_RIGHT takes precedence over DT_CENTER. Centred, a 50-pixel line in a
            // 200-pixel-wide rect starts 75 pixels in.
            if (format & DT_RIGHT)
                x = rect->right - line.width;
            else if (format & DT_CENTER)
                x = rect->left + (rect->right - rect->left - line.width) / 2;
            // The baseline is the top of line n plus the ascent. glyph.top counts upward from it,
            // so the bitmap's top edge is baseline - glyph.top.
            const int baseline = top + static_cast<int>(n) * lineHeight + face_->Ascent();
            const int lineStart = x;
            for (char32_t c : line.text) {
                if (c == U'\t') {
                    // Tabs get here only under DT_EXPANDTABS, since Layout drops them otherwise.
                    // Stops count from the line's start, as in Layout, so drawn and measured
                    // widths agree.
                    x = NextTabStop(x - lineStart) + lineStart;
                    continue;
                }
                const d3dx8::AtlasGlyph& glyph = atlas_->Find(c, *face_);
                // A negative page means there is no bitmap to draw, but the pen still moves by the
                // advance.
                if (glyph.page >= 0) placed.push_back({&glyph, x + glyph.left, baseline - glyph.top});
                x += glyph.advance;
            }
        }
        Draw(placed, *rect, !(format & DT_NOCLIP), color);
        return height;
    }

private:
    ~Font() {
        atlas_.reset();  // the pages go before the device reference
        device_->Release();
    }

    // Kept at 1 or more so NextTabStop never divides by zero when the face reports no average
    // width.
    int TabWidth() const { return std::max(1, kTabStopChars * face_->AverageWidth()); }
    // Gives the next multiple of the tab width strictly past offset. With a width of 64, offset 0
    // goes to 64 and offset 64 to 128.
    int NextTabStop(int offset) const { return (offset / TabWidth() + 1) * TabWidth(); }

    // Splits the text into lines and measures each; control characters other than the line break
    // and the tab take no room.
    std::vector<Line> Layout(const std::u32string& text, DWORD format) {
        std::vector<Line> lines(1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            // A CR followed by LF counts as one break: the CR is skipped and the LF starts the
            // line.
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
            // Under DT_SINGLELINE the breaks fall through and are dropped below as control
            // characters.
            if ((c == U'\n' || c == U'\r') && !(format & DT_SINGLELINE)) {
                lines.emplace_back();
                continue;
            }
            Line& line = lines.back();
            if (c == U'\t' && (format & DT_EXPANDTABS)) {
                line.text.push_back(c);
                line.width = NextTabStop(line.width);
                continue;
            }
            // Tabs without DT_EXPANDTABS also end here and take no room.
            if (c < 0x20 || c == 0x7F) continue;
            line.text.push_back(c);
            line.width += atlas_->Find(c, *face_).advance;
        }
        return lines;
    }

    void Draw(const std::vector<PlacedGlyph>& placed, const RECT& clip, bool clipped, D3DCOLOR color) {
        // With no visible glyph, the device state is not touched at all.
        if (placed.empty()) return;
        // Saved before SetTextState overwrites it, and restored when saved goes out of scope at
        // return.
        SavedDeviceState saved(device_);
        SetTextState(device_);
        // One draw call per atlas page, since each call binds a single texture. Each glyph is
        // drawn in its own page's pass.
        for (int page = 0; page < atlas_->PageCount(); ++page) {
            std::vector<TextVertex> vertices;
            for (const PlacedGlyph& p : placed) {
                if (p.glyph->page != page) continue;
                const d3dx8::AtlasGlyph& g = *p.glyph;
                float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
                float x1 = x0 + g.width, y1 = y0 + g.height;
                float u0 = g.u0, v0 = g.v0, u1 = g.u1, v1 = g.v1;
                if (clipped) {
                    // Whole pixels are cut, so the texels left keep their places.
                    const float du = (g.u1 - g.u0) / g.width, dv = (g.v1 - g.v0) / g.height;
                    if (x0 < clip.left) {
                        u0 += (clip.left - x0) * du;
                        x0 = static_cast<float>(clip.left);
                    }
                    if (y0 < clip.top) {
                        v0 += (clip.top - y0) * dv;
                        y0 = static_cast<float>(clip.top);
                    }
                    if (x1 > clip.right) {
                        u1 -= (x1 - clip.right) * du;
                        x1 = static_cast<float>(clip.right);
                    }
                    if (y1 > clip.bottom) {
                        v1 -= (y1 - clip.bottom) * dv;
                        y1 = static_cast<float>(clip.bottom);
                    }
                    // A glyph wholly outside the rect ends up with an empty or inverted quad and
                    // is skipped.
                    if (x0 >= x1 || y0 >= y1) continue;
                }
                // Direct3D samples at pixel centres: moving the quad half a pixel maps texels 1:1.
                x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
                // Triangles a-b-c and c-b-d cover the quad, giving six vertices per glyph with no
                // index buffer.
                const TextVertex a{x0, y0, 0, 1, color, u0, v0}, b{x1, y0, 0, 1, color, u1, v0};
                const TextVertex c{x0, y1, 0, 1, color, u0, v1}, d{x1, y1, 0, 1, color, u1, v1};
                vertices.insert(vertices.end(), {a, b, c, c, b, d});
            }
            if (vertices.empty()) continue;
            device_->SetTexture(0, atlas_->Page(page));
            // The triangle count is the vertex count over 3, which is two per glyph.
            device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                     sizeof(TextVertex));
        }
    }

    IDirect3DDevice8* device_;
    std::unique_ptr<d3dx8::FontFace> face_;
    std::unique_ptr<d3dx8::GlyphAtlas> atlas_;
};

}  // namespace

HRESULT WINAPI D3DXCreateFont(IDirect3DDevice8* device, HFONT font, LPD3DXFONT* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    FontRequest request{};
    // Only the request read from the handle is used from here on; the HFONT itself is not stored.
    if (!device || !font || !GetFontRequest(font, &request)) return D3DERR_INVALIDCALL;
    std::unique_ptr<d3dx8::FontFace> face = d3dx8::FontFace::Open(request);
    if (!face) return E_FAIL;
    // The Font takes the face and adds its own reference to the device.
    Font* object = new (std::nothrow) Font(device, std::move(face));
    if (!object) return E_OUTOFMEMORY;
    *out = object;
    return S_OK;
}
