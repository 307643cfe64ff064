#include "platform/d3dx8/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace d3dx8 {
namespace {

// Caps how many sorted faces are kept, which bounds both the fallback walk in Render and the
// number of charsets held.
constexpr std::size_t kMaxCandidates = 24;

// Windows face names the game may ask for, with the installed families that stand in for them.
struct FaceAlias {
    const char* name;
    // Up to three families, in order of preference; unused slots are null.
    const char* families[3];
};
constexpr FaceAlias kAliases[] = {
    {"ＭＳ ゴシック", {"IPAGothic", "monospace", nullptr}},
    {"MS Gothic", {"IPAGothic", "monospace", nullptr}},
    {"ＭＳ Ｐゴシック", {"IPAPGothic", "sans-serif", nullptr}},
    {"MS PGothic", {"IPAPGothic", "sans-serif", nullptr}},
    {"MS UI Gothic", {"IPAPGothic", "sans-serif", nullptr}},
    {"ＭＳ 明朝", {"IPAMincho", "serif", nullptr}},
    {"MS Mincho", {"IPAMincho", "serif", nullptr}},
    {"ＭＳ Ｐ明朝", {"IPAPMincho", "serif", nullptr}},
    {"MS PMincho", {"IPAPMincho", "serif", nullptr}},
    {"Courier New", {"monospace", nullptr, nullptr}},
    {"Arial", {"sans-serif", nullptr, nullptr}},
    {"Times New Roman", {"serif", nullptr, nullptr}},
};

// Generic families for names not in the table, by the words they carry.
const char* GenericFamily(std::string_view name) {
    // Checked before the Mincho words, so a name holding both maps to sans-serif.
    for (std::string_view word : {"ゴシック", "Gothic", "gothic"})
        if (name.find(word) != std::string_view::npos) return "sans-serif";
    for (std::string_view word : {"明朝", "Mincho", "mincho"})
        if (name.find(word) != std::string_view::npos) return "serif";
    return nullptr;
}

// Maps GDI character set numbers to fontconfig language tags; any other set adds no language to
// the pattern.
const char* LanguageOf(DWORD charSet) {
    switch (charSet) {
    case SHIFTJIS_CHARSET: return "ja";
    case 129: return "ko";     // HANGUL_CHARSET
    case 134: return "zh-cn";  // GB2312_CHARSET
    case 136: return "zh-tw";  // CHINESEBIG5_CHARSET
    default: return nullptr;
    }
}

// Characters a face must hold to serve a character set.
std::u32string_view ProbeCharacters(DWORD charSet) {
    switch (charSet) {
    case SHIFTJIS_CHARSET: return U"あア漢字";
    case 129: return U"가한";
    case 134:
    case 136: return U"中文";
    // For any other set, a face holding a Latin capital counts as serving it.
    default: return U"A";
    }
}

// The platform's own fontconfig set-up, loaded once and freed at exit.
FcConfig* Fontconfig() {
    // A function-local static, so it is loaded on the first call. If loading yields null,
    // SortedCandidates returns an empty list every time.
    static const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(),
                                                                              &FcConfigDestroy);
    return config.get();
}

struct Candidate {
    std::string file;
    int index = 0;
    std::string family;
    // Released by FreeCandidates, not by the struct itself, so every list holding candidates must
    // be passed to it exactly once.
    FcCharSet* charset = nullptr;  // owned reference
};

void FreeCandidates(std::vector<Candidate>* list) {
    for (Candidate& c : *list)
        if (c.charset) FcCharSetDestroy(c.charset);
    list->clear();
}

// Every installed face in fontconfig's order of preference for the request.
std::vector<Candidate> SortedCandidates(const FontRequest& request) {
    std::vector<Candidate> result;
    FcConfig* config = Fontconfig();
    FcPattern* pattern = config ? FcPatternCreate() : nullptr;
    if (!pattern) return result;
    // faceName may lack a terminator; strnlen stops at the array's end.
    std::string_view name(request.faceName, strnlen(request.faceName, sizeof request.faceName));
    if (!name.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(name).c_str()));
    bool aliased = false;
    for (const FaceAlias& alias : kAliases) {
        if (name != alias.name) continue;
        aliased = true;
        for (const char* family : alias.families)
            if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    }
    if (!aliased)
        if (const char* generic = GenericFamily(name))
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    if (const char* lang = LanguageOf(request.charSet))
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    // GDI weights use the OpenType scale (400 regular, 700 bold), which FcWeightFromOpenType
    // converts to fontconfig's.
    if (request.weight > 0) FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(request.weight));
    if (request.italic) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    // Only outline faces are asked for, since glyphs are scaled to an arbitrary pixel size.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Config substitution comes first, then defaults, before the pattern is sorted.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultMatch;
    // With trim off, faces that add no coverage beyond earlier ones are still listed, so later
    // faces remain as fallbacks.
    FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &status);
    FcPatternDestroy(pattern);
    if (!set) return result;
    for (int i = 0; i < set->nfont && result.size() < kMaxCandidates; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* file = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        // A face with no FC_SCALABLE value is kept; only one explicitly marked non-scalable is
        // dropped.
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
        Candidate c;
        c.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
            c.family = reinterpret_cast<const char*>(family);
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch && charset)
            c.charset = FcCharSetCopy(charset);
        result.push_back(std::move(c));
    }
    FcFontSetDestroy(set);
    return result;
}

bool Covers(const Candidate& c, std::u32string_view characters) {
    // Without a charset a face cannot be shown to hold anything, so it ranks among the fallbacks.
    if (!c.charset) return false;
    for (char32_t ch : characters)
        if (!FcCharSetHasChar(c.charset, ch)) return false;
    return true;
}

// Candidates that serve the character set go first, the rest stay behind them as fallbacks.
std::vector<Candidate> RankedCandidates(const FontRequest& request, std::size_t* serving) {
    std::vector<Candidate> all = SortedCandidates(request);
    std::u32string_view probe = ProbeCharacters(request.charSet);
    // The stable partition keeps fontconfig's order within each group. For example, sorted [A, B,
    // C] where only C holds the probe becomes [C, A, B] with serving 1.
    auto middle = std::stable_partition(all.begin(), all.end(), [&](const Candidate& c) { return Covers(c, probe); });
    *serving = static_cast<std::size_t>(middle - all.begin());
    return all;
}

}  // namespace

std::vector<FontFaceMatch> MatchFontFaces(const FontRequest& request) {
    std::size_t serving = 0;
    std::vector<Candidate> ranked = RankedCandidates(request, &serving);
    std::vector<FontFaceMatch> result;
    // Only faces that serve the character set are reported; the fallbacks are left out.
    for (std::size_t i = 0; i < serving; ++i) result.push_back({ranked[i].file, ranked[i].index, ranked[i].family});
    // The file and family strings were copied into result, so the charset references can go now.
    FreeCandidates(&ranked);
    return result;
}

struct FontFace::Impl {
    FT_Library library = nullptr;
    std::vector<Candidate> candidates;
    std::vector<FT_Face> faces;  // parallel to candidates; null until first needed
    // Parallel to candidates; marks faces that would not open or size, so FaceAt does not retry
    // them.
    std::vector<bool> failed;
    FT_F26Dot6 charWidth = 0;
    FT_F26Dot6 charHeight = 0;
    bool embolden = false;
    bool oblique = false;

    ~Impl() {
        for (FT_Face face : faces)
            if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
        FreeCandidates(&candidates);
    }

    FT_Face FaceAt(std::size_t i) {
        // Returns at once for a face already open, or with null for one already known to fail.
        if (faces[i] || failed[i]) return faces[i];
        FT_Face face = nullptr;
        if (FT_New_Face(library, candidates[i].file.c_str(), candidates[i].index, &face) != 0 ||
            FT_Set_Char_Size(face, charWidth, charHeight, 72, 72) != 0) {
            if (face) FT_Done_Face(face);
            failed[i] = true;
            return nullptr;
        }
        faces[i] = face;
        return face;
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Open(const FontRequest& request) {
    auto impl = std::make_unique<Impl>();
    // On any early return, impl's destructor frees the library and whatever it holds.
    if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
    std::size_t serving = 0;
    impl->candidates = RankedCandidates(request, &serving);
    impl->faces.assign(impl->candidates.size(), nullptr);
    impl->failed.assign(impl->candidates.size(), false);

    // The main face: the best one that opens.
    FT_Face main = nullptr;
    std::size_t mainIndex = 0;
    // Opens candidates in rank order, marking each one that fails so FaceAt skips it later.
    for (; mainIndex < impl->candidates.size(); ++mainIndex) {
        if (FT_New_Face(impl->library, impl->candidates[mainIndex].file.c_str(), impl->candidates[mainIndex].index,
                        &main) == 0)
            break;
        impl->failed[mainIndex] = true;
        main = nullptr;
    }
    // A units_per_EM of 0 leaves no scale for the metrics below, so the face is refused.
    if (!main || main->units_per_EM == 0) {
        if (main) FT_Done_Face(main);
        return nullptr;
    }
    // The main face moves to index 0, which Render tries without a charset check. The former first
    // candidate, which failed to open, carries its failed flag to the swapped slot.
    if (mainIndex != 0) {  // keep the main face first in the lookup order
        std::swap(impl->candidates[0], impl->candidates[mainIndex]);
        impl->failed[mainIndex] = impl->failed[0];
        impl->failed[0] = false;
    }

    // GDI's cell is the Windows ascent plus descent of the OS/2 table.
    const double unitsPerEm = main->units_per_EM;
    double ascentUnits = main->ascender;
    // FreeType's descender is negative below the baseline, hence the sign flip.
    double descentUnits = -main->descender;
    double averageUnits = unitsPerEm / 2;
    // A version of 0xFFFF is how FreeType marks a missing OS/2 table, so those fields are ignored.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(main, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
        if (os2->xAvgCharWidth > 0) averageUnits = os2->xAvgCharWidth;
    }
    // When the font gives no vertical extent, the em is split 80/20 between ascent and descent.
    if (ascentUnits + descentUnits <= 0) {
        ascentUnits = unitsPerEm * 0.8;
        descentUnits = unitsPerEm * 0.2;
    }
    const double cellUnits = ascentUnits + descentUnits;
    double em = 0;
    // A positive height is the cell height, scaled to the em by em/cell. A negative height is the
    // em itself, and 0 means a 16-pixel cell. For example, height 20 with 1000 units per em and a
    // 1250-unit cell gives a 16-pixel em.
    if (request.height > 0)
        em = request.height * unitsPerEm / cellUnits;
    else if (request.height < 0)
        em = -static_cast<double>(request.height);
    else
        em = 16 * unitsPerEm / cellUnits;
    const double pixelsPerUnit = em / unitsPerEm;
    const double naturalAverage = std::max(averageUnits * pixelsPerUnit, 1.0);
    // A requested width stretches the face horizontally until its average width matches; width 8
    // against a natural 6.4 gives a stretch of 1.25.
    const double stretch = request.width > 0 ? request.width / naturalAverage : 1.0;

    // Stored in 26.6 fixed point and held to at least one pixel; an em of 16 gives 1024.
    impl->charHeight = std::max<FT_F26Dot6>(64, std::lround(em * 64));
    impl->charWidth = std::max<FT_F26Dot6>(64, std::lround(em * stretch * 64));
    // Bold is synthesised for semibold (FW_BOLD - 100) or heavier when the face is not bold
    // itself. Oblique is synthesised the same way for italics.
    impl->embolden = request.weight >= FW_BOLD - 100 && !(main->style_flags & FT_STYLE_FLAG_BOLD);
    impl->oblique = request.italic && !(main->style_flags & FT_STYLE_FLAG_ITALIC);
    if (FT_Set_Char_Size(main, impl->charWidth, impl->charHeight, 72, 72) != 0) {
        FT_Done_Face(main);
        return nullptr;
    }
    impl->faces[0] = main;

    std::unique_ptr<FontFace> face(new FontFace(std::move(impl)));
    face->ascent_ = static_cast<int>(std::lround(ascentUnits * pixelsPerUnit));
    // With a positive height, the descent takes whatever the rounded ascent leaves, so the two add
    // up to the requested cell.
    if (request.height > 0)
        face->descent_ = std::max(0, request.height - face->ascent_);
    else
        face->descent_ = static_cast<int>(std::lround(descentUnits * pixelsPerUnit));
    face->averageWidth_ = request.width > 0 ? request.width : static_cast<int>(std::lround(naturalAverage));
    face->family_ = face->impl_->candidates[0].family;
    return face;
}

bool FontFace::Render(char32_t code, GlyphImage* out) {
    Impl& impl = *impl_;
    FT_Face face = nullptr;
    FT_UInt glyph = 0;
    // Only the main face skips the charset test; other faces are opened only when their charset
    // holds the code. The loop stops at the first face that maps the code.
    for (std::size_t i = 0; i < impl.candidates.size() && !glyph; ++i) {
        if (i > 0 && (!impl.candidates[i].charset || !FcCharSetHasChar(impl.candidates[i].charset, code))) continue;
        face = impl.FaceAt(i);
        if (face) glyph = FT_Get_Char_Index(face, code);
    }
    // Glyph index 0 is FreeType's missing glyph, taken here as no face having the character.
    if (!glyph) return false;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    // Emboldening and slanting act on the loaded outline before it is rendered.
    if (impl.embolden) FT_GlyphSlot_Embolden(slot);
    if (impl.oblique) FT_GlyphSlot_Oblique(slot);
    // Embedded bitmap glyphs are already rendered; outlines are rendered to 8-bit gray.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->width = static_cast<int>(bitmap.width);
    out->height = static_cast<int>(bitmap.rows);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // The advance is in 26.6; adding 32 before the shift rounds to nearest, so 8.5 pixels (544)
    // gives 9.
    out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Zero-filled first, so a pixel mode other than mono or gray leaves the coverage blank.
    out->coverage.assign(static_cast<std::size_t>(out->width) * out->height, 0);
    const int pitch = std::abs(bitmap.pitch);
    for (int y = 0; y < out->height; ++y) {
        // A negative pitch stores the rows bottom up.
        const unsigned char* row = bitmap.buffer + (bitmap.pitch >= 0 ? y : out->height - 1 - y) * pitch;
        std::uint8_t* dst = out->coverage.data() + static_cast<std::size_t>(y) * out->width;
        for (int x = 0; x < out->width; ++x) {
            // Mono rows pack eight pixels per byte, most significant bit first, and a set bit
            // becomes full coverage. Gray levels are rescaled to 0..255 unless there are already
            // 256; with 16 levels, 15 maps to 255.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                dst[x] = static_cast<std::uint8_t>(
                    bitmap.num_grays > 1 && bitmap.num_grays != 256 ? row[x] * 255 / (bitmap.num_grays - 1) : row[x]);
        }
    }
    return true;
}

}  // namespace d3dx8
