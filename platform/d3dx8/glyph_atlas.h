// Rendered glyphs packed into A8R8G8B8 textures of the device (white, coverage in alpha), made on
// first use and kept for the font's life. A full page starts another.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx8/font_face.h"

namespace d3dx8 {

struct AtlasGlyph {
    int page = -1;  // -1: nothing to draw (a space, or a character no face has)
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class GlyphAtlas {
public:
    static constexpr UINT kPageSize = 256;

    explicit GlyphAtlas(IDirect3DDevice8* device) : device_(device) {}
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The glyph of a character, rendered and packed on first use.
    const AtlasGlyph& Find(char32_t code, FontFace& face);
    IDirect3DTexture8* Page(int index) const { return pages_[static_cast<std::size_t>(index)].texture; }
    int PageCount() const { return static_cast<int>(pages_.size()); }

private:
    struct AtlasPage {
        IDirect3DTexture8* texture = nullptr;
        int shelfX = 0, shelfY = 0, shelfHeight = 0;
    };

    bool Place(int width, int height, int* page, int* x, int* y);
    bool AddPage();

    IDirect3DDevice8* device_;
    std::vector<AtlasPage> pages_;
    std::unordered_map<char32_t, AtlasGlyph> glyphs_;
};

}  // namespace d3dx8
