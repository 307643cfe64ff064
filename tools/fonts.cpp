// The two font files: "bin\Font22.Bin", 1-bit glyphs of the half-width codes and of the
// Shift-JIS double-byte codes at 22 pixels, and "image\Font.dds_enc", the 8 x 16 cell sheet of
// single-byte codes in the LZSS container. Both are rendered with FreeType from the installed
// Japanese face; the same renderer draws the text of the pictures.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/datagen.h"

namespace datagen {
namespace {

// Opens FreeType and the face named by JapaneseFontFile; when no file is found or either call
// fails, face stays null and every renderer below returns blank results or false.
struct Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Library() {
        const std::string file = JapaneseFontFile();
        if (file.empty() || FT_Init_FreeType(&library) != 0) return;
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0) face = nullptr;
    }
    ~Library() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Library& Fonts() {
    static Library fonts;
    return fonts;
}

// Reads the sequence length from the lead byte alone, masking each following byte to its low six
// bits; example: E3 81 82 gives 0x03, then 0xC1, then 0x3042.
std::u32string Utf8To32(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra && i + size_t(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// One glyph's coverage into a width x rows cell with its baseline at the given row, centred in
// its advance. False when the face has no glyph for the code point.
bool RenderGlyph(char32_t cp, int pixelSize, int width, int rows, int baseline, std::vector<uint8_t>& cell,
                 bool mono = false) {
    FT_Face face = Fonts().face;
    cell.assign(size_t(width) * rows, 0);
    if (!face) return false;
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0) return false;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    // 1-bit targets get the hinted monochrome rendering, which keeps strokes whole at small sizes.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    // The advance is 26.6 fixed point, hence the shift by 6. Example: width 24 and an advance of
    // 21 give a margin of 1, to which the glyph's left bearing is added.
    const int advance = int(slot->advance.x >> 6);
    const int left = (width - advance) / 2 + slot->bitmap_left;
    for (int y = 0; y < int(slot->bitmap.rows); ++y)
        for (int x = 0; x < int(slot->bitmap.width); ++x) {
            const int cx = left + x, cy = baseline - slot->bitmap_top + y;
            if (cx < 0 || cy < 0 || cx >= width || cy >= rows) continue;
            const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
            // Mono bitmaps pack eight pixels per byte, most significant bit first; both modes end
            // as 0 to 255 so pack's threshold of 128 works for either.
            cell[size_t(cy) * width + cx] = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                                ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0)
                                                : row[x];
        }
    return true;
}

// Shift-JIS bytes to one code point through iconv (code page 932, as the game's texts are).
class SjisDecoder {
public:
    SjisDecoder() {
        cd_ = iconv_open("UTF-32LE", "CP932");
        if (cd_ == iconv_t(-1)) cd_ = iconv_open("UTF-32LE", "SHIFT_JIS");
    }
    ~SjisDecoder() {
        if (cd_ != iconv_t(-1)) iconv_close(cd_);
    }
    char32_t Decode(const unsigned char* bytes, size_t count) {
        if (cd_ == iconv_t(-1)) return 0;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {char(bytes[0]), count > 1 ? char(bytes[1]) : '\0'};
        char out[8] = {};
        char* ip = in;
        char* op = out;
        size_t il = count, ol = sizeof out;
        // Exactly one four-byte code point must come out; a failed conversion or any other output
        // size gives 0, which callers treat as no glyph.
        if (iconv(cd_, &ip, &il, &op, &ol) == size_t(-1) || ol != 4) return 0;
        char32_t cp;
        std::memcpy(&cp, out, 4);
        return cp;
    }

private:
    iconv_t cd_ = iconv_t(-1);
};

struct GlyphRange {
    uint16_t first, last, number;
};
// Each row numbers the codes first to last consecutively from number; GlyphNumber searches the
// rows in turn for codes below 0x8900, and a code in none of them has no glyph.
constexpr GlyphRange kRanges[] = {
    {0x8140, 0x817E, 0},   {0x8180, 0x81AD, 63},  {0x81B8, 0x81BF, 109}, {0x81C8, 0x81CE, 117},
    {0x81DA, 0x81E8, 124}, {0x81F0, 0x81F7, 139}, {0x824F, 0x8258, 147}, {0x8260, 0x8279, 157},
    {0x8281, 0x829A, 183}, {0x829F, 0x82F1, 209}, {0x8340, 0x837E, 292}, {0x8380, 0x8396, 355},
    {0x839F, 0x83B6, 378}, {0x83BF, 0x83D6, 402}, {0x8440, 0x8460, 426}, {0x8470, 0x847E, 459},
    {0x8480, 0x8491, 474}, {0x849F, 0x84BE, 492}, {0x8740, 0x875E, 524}, {0x889F, 0x88FC, 555},
};

}  // namespace

// The glyph number of a double-byte code, as the game's glyph font addresses its file; -1 for a
// code that has no glyph of its own.
int GlyphNumber(unsigned code) {
    const unsigned lead = code >> 8, trail = code & 0xFF;
    // Trail bytes outside 0x40 to 0xFC, and 0x7F, are rejected; t closes the gap left by 0x7F, so
    // each lead byte spans 188 consecutive numbers.
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return -1;
    const unsigned t = trail < 0x80 ? trail : trail - 1;
    if (code < 0x8140) return -1;
    if (code < 0x8900) {
        for (const GlyphRange& r : kRanges)
            if (code >= r.first && code <= r.last) return int(r.number + (code - r.first));
        return -1;
    }
    // Example: 0x8940 has lead 0x89 and t 0x40, giving 0 * 188 + 64 + 585 = 649.
    if (code <= 0x989E) return int((lead - 0x89) * 188 + t + 585);
    if (code <= 0x98FF) return code >= 0x989F ? int(code - 0x8ADF) : -1;
    if (code >= 0x9900 && code <= 0x9FFF) return int((lead - 0x99) * 188 + t + 3550);
    if (code >= 0xE000 && code <= 0xEFFF) return int((lead - 0xE0) * 188 + t + 4866);
    return -1;
}

std::string JapaneseFontFile() {
    std::string file;
    if (!FcInit()) return file;
    // FcFontMatch returns the closest installed face to this pattern, so the file found may belong
    // to another family.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja:spacing=mono"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcFini();  // the generator asks once; leave nothing of fontconfig behind
    return file;
}

TextMask RenderText(const std::string& utf8, int pixelSize) {
    TextMask mask;
    FT_Face face = Fonts().face;
    if (!face) return mask;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    const int ascender = int(face->size->metrics.ascender >> 6);
    // Both metrics are 26.6 fixed point; the descender is negative below the baseline, so it is
    // negated into a row count.
    const int descender = int(-(face->size->metrics.descender >> 6));
    const std::u32string text = Utf8To32(utf8);
    int width = 0;
    for (char32_t cp : text) {
        // The first pass only measures advances to size the mask; a character that fails to load
        // adds no width here and is skipped in the second pass as well.
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) width += int(face->glyph->advance.x >> 6);
    }
    // One pixel of margin on each side. Example: ascender 18 and descender 4 give a height of 24
    // with the baseline on row 19.
    mask.width = width + 2;
    mask.height = ascender + descender + 2;
    mask.baseline = ascender + 1;
    mask.coverage.assign(size_t(mask.width) * mask.height, 0);
    int pen = 1;
    for (char32_t cp : text) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        for (int y = 0; y < int(slot->bitmap.rows); ++y)
            for (int x = 0; x < int(slot->bitmap.width); ++x) {
                const int cx = pen + slot->bitmap_left + x, cy = mask.baseline - slot->bitmap_top + y;
                if (cx < 0 || cy < 0 || cx >= mask.width || cy >= mask.height) continue;
                uint8_t& c = mask.coverage[size_t(cy) * mask.width + cx];
                // Overlapping glyph edges keep the stronger coverage instead of the later glyph's
                // value.
                c = std::max(c, slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
            }
        pen += int(slot->advance.x >> 6);
    }
    return mask;
}

bool MakeFonts(const std::filesystem::path& root) {
    bool ok = true;
    if (!Fonts().face) {
        std::fprintf(stderr, "varneld_datagen: no Japanese font face found through fontconfig\n");
        return false;
    }
    // Glyph file, size 22: half-width glyphs 16 x 22, full-width 24 x 22, bit 0 leftmost.
    constexpr int s = 22, hw = 16, fw = 24, baseline = 18, pixelSize = 21;
    // Example: a 16-wide glyph is 2 bytes a row, 44 in all, and a 24-wide one 66; the 256
    // half-width slots fill 11264 bytes before the first full-width glyph.
    const size_t halfBytes = size_t(hw / 8) * s, fullBytes = size_t(fw / 8) * s;
    const size_t sectionTwo = 256 * halfBytes;
    int highest = 0;
    // Sizing by the highest number GlyphNumber can return keeps every pack offset inside the
    // buffer; slots never rendered stay zero, that is blank.
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) highest = std::max(highest, GlyphNumber(lead << 8 | trail));
    std::vector<uint8_t> bin(sectionTwo + size_t(highest + 1) * fullBytes, 0);
    SjisDecoder sjis;
    std::vector<uint8_t> cell;
    // Coverage of 128 or more sets bit x % 8 of byte x / 8 in row y, so bit 0 is each byte's
    // leftmost pixel; OR suffices as the buffer starts zeroed.
    auto pack = [&](size_t offset, int width) {
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < width; ++x)
                if (cell[size_t(y) * width + x] >= 128)
                    bin[offset + size_t(y) * size_t(width / 8) + size_t(x / 8)] |= uint8_t(1u << (x % 8));
    };
    for (int k = 0; k < 160; ++k) {
        // Slots 0 to 95 hold codes 0x20 to 0x7F and slots 96 to 159 hold 0xA0 to 0xDF; the upper
        // ones go through the Shift-JIS decoder, and space and 0x7F stay blank.
        const unsigned char code = static_cast<unsigned char>(k < 96 ? k + 32 : k + 64);
        const char32_t cp = code < 0x80 ? char32_t(code) : sjis.Decode(&code, 1);
        if (cp > 0x20 && cp != 0x7F && RenderGlyph(cp, pixelSize, hw, s, baseline, cell, true)) pack(size_t(k) * halfBytes, hw);
    }
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
        // Leads 0xA0 to 0xDF are single-byte codes in Shift-JIS, so they never start a pair.
        if (lead > 0x9F && lead < 0xE0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const int n = GlyphNumber(lead << 8 | trail);
            if (n < 0) continue;
            const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            const char32_t cp = sjis.Decode(bytes, 2);
            if (cp != 0 && RenderGlyph(cp, pixelSize, fw, s, baseline, cell, true))
                pack(sectionTwo + size_t(n) * fullBytes, fw);
        }
    }
    ok = WriteFileBytes(root / "bin" / "Font22.Bin", bin) && ok;

    // Font sheet: 16 x 16 cells of 8 x 16 texels, white glyphs on transparent black.
    Image sheet(128, 256, {0, 0, 0, 0});
    // Only codes 33 to 126 are drawn; code c goes to column c % 16 and row c / 16, so 'A' (65)
    // starts at texel (8, 64).
    for (int code = 33; code < 127; ++code) {
        RenderGlyph(char32_t(code), 15, 8, 16, 12, cell);
        const int left = (code % 16) * 8, top = (code / 16) * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t a = cell[size_t(y) * 8 + x];
                if (a) sheet.at(left + x, top + y) = {255, 255, 255, a};
            }
    }
    // ok is combined after each write, so a failed glyph file does not stop the sheet from being
    // written.
    ok = WriteFileBytes(root / "image" / "Font.dds_enc", LzssCompress(EncodeDdsArgb(sheet))) && ok;
    return ok;
}

}  // namespace datagen
