/*
 * Packs each character's glyph, rendered once through FontFace, into 256x256 A8R8G8B8 device
 * textures using shelves: glyphs fill a row left to right, a glyph that does not fit starts a new
 * shelf below the tallest glyph of the last one, and a page with no room starts a new page. Find
 * caches every code point it is asked for, misses included, so each character is rendered at most
 * once. The atlas owns the page textures and releases them when destroyed.
 */
#include "platform/d3dx8/glyph_atlas.h"

#include <algorithm>
#include <cstdint>

namespace d3dx8 {
namespace {

constexpr int kPadding = 1;  // keeps neighbours out of a glyph's edge texels

}  // namespace

GlyphAtlas::~GlyphAtlas() {
    for (AtlasPage& page : pages_)
        if (page.texture) page.texture->Release();
}

bool GlyphAtlas::AddPage() {
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(device_->CreateTexture(kPageSize, kPageSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)) ||
        !texture)
        return false;
    // A new page is transparent white, so filtering at a glyph's edge never pulls in black.
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (UINT y = 0; y < kPageSize; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < kPageSize; ++x) row[x] = 0x00FFFFFF;
        }
        texture->UnlockRect(0);
    }
    // A new page's first shelf starts one padding texel in from the top-left corner and has no
    // height yet.
    pages_.push_back({texture, kPadding, kPadding, 0});
    return true;
}

// Example: with limit 255, a 20-wide glyph at shelfX 240 would end at 260, so it moves to a new
// shelf 1 texel below the tallest glyph of the current shelf.
bool GlyphAtlas::Place(int width, int height, int* page, int* x, int* y) {
    const int limit = static_cast<int>(kPageSize) - kPadding;
    // A glyph larger than an empty page fails here, so it cannot make a new page on every call.
    if (width > limit - kPadding || height > limit - kPadding) return false;
    // Tries the last page and then one fresh page; earlier pages are never revisited.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pages_.empty() && !AddPage()) return false;
        AtlasPage& p = pages_.back();
        if (p.shelfX + width > limit) {  // next shelf
            p.shelfY += p.shelfHeight + kPadding;
            p.shelfX = kPadding;
            p.shelfHeight = 0;
        }
        if (p.shelfY + height <= limit) {
            *page = static_cast<int>(pages_.size()) - 1;
            *x = p.shelfX;
            *y = p.shelfY;
            p.shelfX += width + kPadding;
            p.shelfHeight = std::max(p.shelfHeight, height);
            return true;
        }
        if (!AddPage()) return false;
    }
    return false;
}

const AtlasGlyph& GlyphAtlas::Find(char32_t code, FontFace& face) {
    if (auto it = glyphs_.find(code); it != glyphs_.end()) return it->second;
    // The entry is inserted before rendering, so a character no face has is cached with page -1.
    // The returned reference stays valid, because unordered_map does not move its elements when it
    // rehashes.
    AtlasGlyph& glyph = glyphs_[code];
    GlyphImage image;
    if (!face.Render(code, &image)) return glyph;
    glyph.advance = image.advance;
    glyph.width = image.width;
    glyph.height = image.height;
    glyph.left = image.left;
    glyph.top = image.top;
    int page = 0, x = 0, y = 0;
    // A zero-size glyph such as a space keeps its advance but has page -1, so nothing is drawn.
    if (image.width == 0 || image.height == 0 || !Place(image.width, image.height, &page, &x, &y)) return glyph;
    IDirect3DTexture8* texture = pages_[static_cast<std::size_t>(page)].texture;
    RECT area{x, y, x + image.width, y + image.height};
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, &area, 0))) return glyph;
    for (int row = 0; row < image.height; ++row) {
        auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch);
        const std::uint8_t* src = image.coverage.data() + static_cast<std::size_t>(row) * image.width;
        // Every texel is white and carries the glyph's coverage in alpha.
        for (int col = 0; col < image.width; ++col) dst[col] = (std::uint32_t{src[col]} << 24) | 0x00FFFFFFu;
    }
    texture->UnlockRect(0);
    const float size = static_cast<float>(kPageSize);
    glyph.page = page;
    // Texture coordinates are texel positions over the page size. Example: x = 10 gives u0 = 10 /
    // 256 = 0.0390625.
    glyph.u0 = x / size;
    glyph.v0 = y / size;
    glyph.u1 = (x + image.width) / size;
    glyph.v1 = (y + image.height) / size;
    return glyph;
}

}  // namespace d3dx8
