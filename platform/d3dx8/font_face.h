// The installed face behind a GDI font request: found through fontconfig, opened with FreeType and
// sized the way GDI sizes a font (a positive height is the cell height, a negative one the
// character height; a width stretches the glyphs until the average character is that wide).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace d3dx8 {

struct FontFaceMatch {
    std::string file;
    int index = 0;
    std::string family;
};

// The installed faces for a request, best first; each holds every character the request's
// character set needs (for SHIFTJIS_CHARSET: kana and kanji). Empty when none does.
std::vector<FontFaceMatch> MatchFontFaces(const FontRequest& request);

// One rendered glyph: coverage is width x height bytes (0 no ink, 255 full), row after row; left
// and top place its top-left corner from the pen on the baseline (top counts upwards).
struct GlyphImage {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;
};

class FontFace {
public:
    // Null when no face can be opened for the request.
    static std::unique_ptr<FontFace> Open(const FontRequest& request);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int Ascent() const { return ascent_; }
    int CellHeight() const { return ascent_ + descent_; }
    int AverageWidth() const { return averageWidth_; }
    const std::string& Family() const { return family_; }

    // Renders one character, taking it from a fallback face when the main face lacks it. False
    // when no face has it (the caller then skips it).
    bool Render(char32_t code, GlyphImage* out);

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
    int ascent_ = 0;
    int descent_ = 0;
    int averageWidth_ = 0;
    std::string family_;
};

}  // namespace d3dx8
