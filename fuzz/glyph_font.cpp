// The glyph-font file: arbitrary bytes loaded as the font of the shipped size and of a size the
// input picks, then text laid out with it into 16- and 32-bit targets, at their edges too. The
// text is a fixed run of single-byte and Shift-JIS codes and the input's own first bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "graphics/glyph_font.h"

namespace {

const char kFixedText[] = "Ab@@1\\n\x82\xa0\x82\xa2\x88\x9f\x8e\x9a\x81\x40\x83\x41\x82\x60\x07\x03z\x98\x9f\xea\xa4";

void Layout(const std::string& text) {
    static std::vector<BYTE> bits16(GLYPH_TEXTURE_WIDTH * GLYPH_TEXTURE_HEIGHT * 2);
    static std::vector<BYTE> bits32(GLYPH_TEXTURE_WIDTH * GLYPH_TEXTURE_HEIGHT * 4);
    GLYPH_TARGET targets[] = {
        {GLYPH_TEXTURE_WIDTH * 2, bits16.data(), 16, GLYPH_TEXTURE_WIDTH, GLYPH_TEXTURE_HEIGHT},
        {GLYPH_TEXTURE_WIDTH * 4, bits32.data(), 32, GLYPH_TEXTURE_WIDTH, GLYPH_TEXTURE_HEIGHT},
    };
    const int corners[][2] = {{0, 0}, {-30, -30}, {GLYPH_TEXTURE_WIDTH - 10, GLYPH_TEXTURE_HEIGHT - 10}};
    for (GLYPH_TARGET& target : targets)
        for (const auto& at : corners) LayoutGlyphText(&target, text.c_str(), at[0], at[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int sizes[] = {22, size ? 1 + data[0] % GLYPH_MAX_SIZE : 1};
    const std::string own = fuzz::Text(data, size < 64 ? size : 64);
    for (int fontSize : sizes) {
        char name[32];
        std::snprintf(name, sizeof name, "bin/Font%d%d.Bin", fontSize / 10, fontSize % 10);
        if (!fuzz::WriteScratchFile(name, data, size)) return 0;
        LoadGlyphFont(fontSize);
        Layout(kFixedText);
        Layout(own);
        FreeGlyphFont();
    }
    return 0;
}
