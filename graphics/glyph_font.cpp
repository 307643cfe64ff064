// The glyph font (graphics/glyph_font.h). Nothing in the game calls it.
#include "graphics/glyph_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/log.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "platform/win32/win32.h"

// The font shared by every loader and drawer below; its colour, gradient and outline fields are
// changed by '@' codes in the text.
GLYPH_FONT g_glyphFont;
// Scratch image of one glyph, rewritten by ExpandGlyph for each character and read back by
// DrawGlyph.
BYTE g_glyphScratch[GLYPH_SCRATCH_SIZE];

// Rows of first code, last code and first glyph number, ended by the 0xFFFF row; GlyphNumber reads
// them only for codes up to 0x88FF, so 0x8141 gives 0 + 1 = 1.
const WORD g_glyphRanges[][3] = {
    {0x8140, 0x817E, 0},   {0x8180, 0x81AD, 63},   {0x81B8, 0x81BF, 109},  {0x81C8, 0x81CE, 117},
    {0x81DA, 0x81E8, 124}, {0x81F0, 0x81F7, 139},  {0x824F, 0x8258, 147},  {0x8260, 0x8279, 157},
    {0x8281, 0x829A, 183}, {0x829F, 0x82F1, 209},  {0x8340, 0x837E, 292},  {0x8380, 0x8396, 355},
    {0x839F, 0x83B6, 378}, {0x83BF, 0x83D6, 402},  {0x8440, 0x8460, 426},  {0x8470, 0x847E, 459},
    {0x8480, 0x8491, 474}, {0x849F, 0x84BE, 492},  {0x8740, 0x875E, 524},  {0x889F, 0x88FC, 555},
    {0x8940, 0x9872, 649}, {0x989F, 0x9FFC, 3520}, {0xE040, 0xEAA4, 6426}, {0xFFFF, 0xFFFF, 0xFFFF},
};

// Three parallel tables indexed by colour 0 to 8, for 32-bit, 16-bit and palette targets; each
// 16-bit entry is the 32-bit one through To16, as 0xFFFF0000 gives 0xFC00.
const DWORD g_glyphColour32[9] = {0xFFFFFFFF, 0xFF808080, 0xFF080808, 0xFFFF0000, 0xFF00FF00,
                                  0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
const WORD g_glyphColour16[9] = {0xFFFF, 0xC210, 0x8421, 0xFC00, 0x83E0, 0x801F, 0xFFE0, 0xFC1F, 0x83FF};
const BYTE g_glyphPaletteIndex[9] = {15, 8, 1, 2, 3, 4, 5, 6, 7};

namespace {

// Outline pixels take these values whatever the text colour is.
constexpr WORD kOutline16 = 0x8421;
constexpr DWORD kOutline32 = 0x00080808;
constexpr BYTE kOutlineIndex = 1;

// Repeats the level in all three channels with full alpha, so 128 gives 0xFF808080.
constexpr DWORD Grey(int level) {
    const DWORD l = static_cast<DWORD>(level);
    return 0xFF000000 | (l << 16) | (l << 8) | l;
}

// Each 8-bit channel shifted right by 3, with the alpha bit.
constexpr WORD To16(DWORD argb) {
    // 0xFFFF0000 gives 0x8000 | 31 << 10 = 0xFC00, the A1R5G5B5 form with the alpha bit set.
    return static_cast<WORD>(0x8000 | (((argb >> 19) & 31) << 10) | (((argb >> 11) & 31) << 5) | ((argb >> 3) & 31));
}

// Levels for gradient steps 0 to 7, brightest first.
constexpr int kBright[8] = {255, 244, 232, 220, 208, 196, 184, 172};
constexpr int kGrey[8] = {128, 116, 104, 92, 80, 68, 56, 44};
constexpr int kDark[8] = {104, 92, 80, 56, 44, 32, 20, 8};
constexpr DWORD kColour32[9] = {0xFFFFFFFF, 0xFF808080, 0xFF080808, 0xFFFF0000, 0xFF00FF00,
                                0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};

// Built at compile time: colour 3 (0xFFFF0000) runs from 0xFFFF0000 at step 0 to 0xFFAC0000 at
// step 7, and white lowers all three channels the same way.
struct GradientTables {
    DWORD g32[9][8]{};
    WORD g16[9][8]{};
    constexpr GradientTables() {
        for (int c = 0; c < 9; ++c)
            for (int step = 0; step < 8; ++step) {
                DWORD v;
                if (c == 1) {
                    v = Grey(kGrey[step]);
                } else if (c == 2) {
                    v = Grey(kDark[step]);
                } else {
                    // The channels that are full in the colour take the bright levels.
                    v = 0xFF000000;
                    for (int shift = 0; shift < 24; shift += 8)
                        if (((kColour32[c] >> shift) & 255) == 255) v |= static_cast<DWORD>(kBright[step]) << shift;
                }
                g32[c][step] = v;
                g16[c][step] = To16(v);
            }
    }
};
constexpr GradientTables kGradients;

// Bytes in 0x80 to 0x9F or 0xE0 to 0xEA open a two-byte code.
bool IsLeadByte(BYTE b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA); }

// Half the size rounded up to whole bytes of bits: 22 gives (11 + 7) / 8 * 8 = 16.
int HalfWidthBits(int s) { return (s / 2 + 7) / 8 * 8; }
// 22 gives (22 + 7) / 8 * 8 = 24.
int FullWidthBits(int s) { return (s + 7) / 8 * 8; }

// Zeroes the data pointer too, so callers free the data first.
void ClearFontState() { std::memset(&g_glyphFont, 0, sizeof g_glyphFont); }

// The font's own sizes; the data buffer is left as it is.
void SetFontMetrics(int s) {
    g_glyphFont.m_wAdvance = static_cast<WORD>(s);
    g_glyphFont.m_wLinePitch = static_cast<WORD>(s);
    g_glyphFont.m_wFullWidth = static_cast<WORD>(FullWidthBits(s));
    g_glyphFont.m_wHeight = static_cast<WORD>(s);
    g_glyphFont.m_wHalfWidth = static_cast<WORD>(HalfWidthBits(s));
    g_glyphFont.m_nSection2 = 256 * (HalfWidthBits(s) / 8) * s;
    g_glyphFont.m_nColour = 0;
    g_glyphFont.m_wOutline = 0;
    g_glyphFont.m_wGradient = 0;
}

// Columns count pixels; each row of the scratch buffer is GLYPH_SCRATCH_PITCH bytes.
void Put16(BYTE* scratch, int c, int r, WORD v) { std::memcpy(scratch + r * GLYPH_SCRATCH_PITCH + c * 2, &v, 2); }
void Put32(BYTE* scratch, int c, int r, DWORD v) { std::memcpy(scratch + r * GLYPH_SCRATCH_PITCH + c * 4, &v, 4); }

// With combine the index is OR-ed into the nibble, so overlapping outline passes keep each other's
// pixels; without it the nibble is replaced.
void Put4(BYTE* scratch, int c, int r, BYTE index, bool combine) {
    BYTE& b = scratch[r * GLYPH_SCRATCH_PITCH + c / 2];
    const int shift = (c % 2 == 0) ? 4 : 0;  // the even pixel of a pair is the high nibble
    if (combine)
        b = static_cast<BYTE>(b | ((index & 15) << shift));
    else
        b = static_cast<BYTE>((b & ~(15 << shift)) | ((index & 15) << shift));
}

}  // namespace

// Out-of-range colours and steps are clamped to the nearest table entry.
DWORD GlyphGradient32(int colour, int step) { return kGradients.g32[std::clamp(colour, 0, 8)][std::clamp(step, 0, 7)]; }
WORD GlyphGradient16(int colour, int step) { return kGradients.g16[std::clamp(colour, 0, 8)][std::clamp(step, 0, 7)]; }

// delete[] on null does nothing, so repeat calls are harmless.
void FreeGlyphFont() {
    delete[] g_glyphFont.m_pData;
    g_glyphFont.m_pData = nullptr;
    g_glyphFont.m_nDataSize = 0;
}

// The file name takes the size's tens and units digits, so 22 opens "bin\Font22.Bin" and 5 opens
// "bin\Font05.Bin".
void LoadGlyphFont(int size) {
    char name[64];
    std::snprintf(name, sizeof name, "bin\\Font%d%d.Bin", size / 10, size % 10);
    FreeGlyphFont();
    // A size outside the range leaves the whole font zeroed, so nothing is drawn.
    if (size < 1 || size > GLYPH_MAX_SIZE) {
        LogPrintf("LoadGlyphFont: size %d is not drawn (1 to %d)", size, GLYPH_MAX_SIZE);
        ClearFontState();
        return;
    }
    SetFontMetrics(size);
    HANDLE file =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The metrics stay set without data, so every glyph offset comes out as -1 and cells are left
    // blank.
    if (file == INVALID_HANDLE_VALUE) {
        LogOpenError(name);
        return;
    }
    const DWORD bytes = GetFileSize(file, nullptr);
    // The cap keeps bytes + 2048 from wrapping and the size within an int; the extra 2048 bytes
    // after the file data are zeroed.
    BYTE* data = bytes == INVALID_FILE_SIZE || bytes > 0x7FFFF000u ? nullptr : new (std::nothrow) BYTE[bytes + 2048]();
    DWORD read = 0;
    if (!data || !ReadFile(file, data, bytes, &read, nullptr) || read != bytes) {
        LogPrintf("LoadGlyphFont: %s could not be read", LOG_QUOTE(name).m_szText);
        delete[] data;
        CloseHandle(file);
        return;
    }
    CloseHandle(file);
    g_glyphFont.m_pData = data;
    g_glyphFont.m_nDataSize = static_cast<int>(bytes);
}

// Numbers a two-byte code in glyph order; each lead byte from 0x89 on spans 188 numbers, its trail
// bytes above 0x7F shifted down by one, so 0x8940 gives 0 * 188 + 64 + 585 = 649, the same number
// the table lists for that code.
int GlyphNumber(WORD code) {
    if (code < 0x8140) return -1;
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    const int t = trail < 0x80 ? trail : trail - 1;
    if (code <= 0x88FF) {
        for (int row = 0; g_glyphRanges[row][0] != 0xFFFF; ++row)
            if (g_glyphRanges[row][1] >= code)
                return g_glyphRanges[row][2] + (static_cast<int>(code) - g_glyphRanges[row][0]);
        return -1;
    }
    if (code <= 0x989E) return (lead - 0x89) * 188 + t + 585;
    if (code <= 0x98FF) return code - 0x8ADF;
    if (code <= 0x9FFF) return (lead - 0x99) * 188 + t + 3550;
    if (code >= 0xE000 && code <= 0xEFFF) return (lead - 0xE0) * 188 + t + 4866;
    return -1;
}

// Byte offset of a glyph in the font data, or -1: with half width 16 and size 22, 'A' (0x41) is at
// 33 * 2 * 22 = 1452, and two-byte glyph n is at 11264 + n * 3 * 22.
int GlyphOffset(WORD code) {
    const GLYPH_FONT& f = g_glyphFont;
    const int s = f.m_wHeight;
    long long offset = -1;
    int glyphBytes = 0;
    if (code >= 0x20 && code <= 0x7F) {
        offset = static_cast<long long>(code - 0x20) * (f.m_wHalfWidth / 8) * s;
        glyphBytes = f.m_wHalfWidth / 8 * s;
    } else if (code >= 0xA0 && code <= 0xDF) {
        // Codes 0xA0 to 0xDF follow the 96 codes of 0x20 to 0x7F, at glyph indices 96 to 159.
        offset = static_cast<long long>(code - 0x40) * (f.m_wHalfWidth / 8) * s;
        glyphBytes = f.m_wHalfWidth / 8 * s;
    } else {
        const int n = GlyphNumber(code);
        if (n < 0) return -1;
        offset = f.m_nSection2 + static_cast<long long>(n) * (f.m_wFullWidth / 8) * s;
        glyphBytes = f.m_wFullWidth / 8 * s;
    }
    // A glyph the file does not hold whole has none.
    if (!f.m_pData || glyphBytes <= 0 || offset < 0 || offset + glyphBytes > f.m_nDataSize) return -1;
    return static_cast<int>(offset);
}

// Rasterises one glyph into the scratch buffer (cleared first); an offset of -1 leaves it clear.
static void ExpandGlyph(BYTE* scratch, int offset, int bitsPerPixel) {
    if (!scratch) return;
    std::memset(scratch, 0, GLYPH_SCRATCH_SIZE);
    const GLYPH_FONT& f = g_glyphFont;
    if (!f.m_pData || offset < 0) return;
    const int s = f.m_wHeight;
    const int rowBytes = offset < f.m_nSection2 ? f.m_wHalfWidth / 8 : f.m_wFullWidth / 8;
    if (rowBytes <= 0 || rowBytes > 6 || s <= 0 || s > GLYPH_MAX_SIZE) return;
    if (static_cast<long long>(offset) + rowBytes * s > f.m_nDataSize) return;
    const bool wide = bitsPerPixel == 15 || bitsPerPixel == 16;
    if (!wide && bitsPerPixel != 32 && bitsPerPixel != 8 && bitsPerPixel != 4) return;
    // Rows are split into eight gradient bands: size 22 gives bands of 3, so rows 0 to 2 take step
    // 0 and rows 21 take step 7.
    const int bands = (s + 7) / 8;
    const int colour = std::clamp(f.m_nColour, 0, 8);
    const BYTE* glyph = f.m_pData + offset;
    struct Pass {
        WORD bit;
        int c0, r0;
    };
    // The four outline passes draw the glyph shifted one pixel up, down, left and right of the
    // body at (2, 1), each only when its bit is set in m_wOutline; the body pass comes last, so it
    // covers the outline.
    static constexpr Pass kPasses[5] = {{1, 2, 0}, {2, 2, 2}, {4, 1, 1}, {8, 3, 1}, {0, 2, 1}};
    for (const Pass& pass : kPasses) {
        const bool outline = pass.bit != 0;
        if (outline && !(f.m_wOutline & pass.bit)) continue;
        for (int r = 0; r < s; ++r) {
            const int step = r / bands;
            for (int j = 0; j < rowBytes; ++j) {
                const BYTE bits = glyph[r * rowBytes + j];
                for (int k = 0; k < 8; ++k) {
                    if (!(bits & (1 << k))) continue;
                    const int c = pass.c0 + 8 * j + k, row = pass.r0 + r;
                    if (wide) {
                        Put16(scratch, c, row,
                              outline       ? kOutline16
                              : f.m_wGradient ? kGradients.g16[colour][step]
                                            : g_glyphColour16[colour]);
                    } else if (bitsPerPixel == 32) {
                        Put32(scratch, c, row,
                              outline       ? kOutline32
                              : f.m_wGradient ? kGradients.g32[colour][step]
                                            : g_glyphColour32[colour]);
                    } else if (bitsPerPixel == 8) {
                        scratch[row * GLYPH_SCRATCH_PITCH + c] = outline ? kOutlineIndex : g_glyphPaletteIndex[colour];
                    } else {
                        Put4(scratch, c, row, outline ? kOutlineIndex : g_glyphPaletteIndex[colour], outline);
                    }
                }
            }
        }
    }
}

// Returns how many bytes the character takes, or 0 when the byte is not drawn here; 3 stands for
// "@@", which draws one '@'.
static WORD DrawGlyph(GLYPH_TARGET* target, const BYTE* text, int x, int y) {
    if (!target || !text) return 0;
    const GLYPH_FONT& f = g_glyphFont;
    int cellWidth = 0;
    WORD used = 0;
    if (IsLeadByte(text[0])) {
        if (!text[1]) return 0;  // a lead byte at the end ends the text
        ExpandGlyph(g_glyphScratch, GlyphOffset(static_cast<WORD>(text[0] << 8 | text[1])), target->m_nBitsPerPixel);
        cellWidth = f.m_wFullWidth;
        used = 2;
    } else if (text[0] != '@' && text[0] >= 0x20) {
        ExpandGlyph(g_glyphScratch, GlyphOffset(text[0]), target->m_nBitsPerPixel);
        cellWidth = f.m_wFullWidth / 2;
        used = 1;
    } else if (text[0] == '@' && text[1] == '@') {
        ExpandGlyph(g_glyphScratch, GlyphOffset('@'), target->m_nBitsPerPixel);
        cellWidth = f.m_wFullWidth / 2;
        used = 3;
    } else {
        return 0;
    }
    // A target without pixels still returns the byte count, so layout moves the pen as if drawn.
    if (!target->m_pBits) return used;

    // The glyph's own box, from (2, 1) of the scratch buffer, cut at the target's edges.
    const int bpp = target->m_nBitsPerPixel == 15 ? 16 : target->m_nBitsPerPixel;
    if (bpp != 32 && bpp != 16 && bpp != 8 && bpp != 4) return used;
    // In units of whole bytes for 4-bit pixels (two a byte), else of pixels.
    const int unit = bpp == 4 ? 1 : bpp / 8;
    const int srcStart = bpp == 4 ? 1 : 2;
    const int dstStart = bpp == 4 ? x / 2 : x;
    const int width = bpp == 4 ? cellWidth / 2 : cellWidth;
    const int limit = bpp == 4 ? target->m_nWidth / 2 : target->m_nWidth;
    // Clips the cell to the target: at 16 bits with x = -5 and a cell 11 wide, columns 5 to 10 are
    // copied.
    const int from = std::max(0, -dstStart);
    const int to = std::min(width, limit - dstStart);
    if (from >= to) return used;
    for (int row = 0; row < f.m_wHeight; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target->m_nHeight) continue;
        const BYTE* src = g_glyphScratch + (1 + row) * GLYPH_SCRATCH_PITCH + (srcStart + from) * unit;
        BYTE* dst = target->m_pBits + static_cast<long long>(ty) * target->m_nPitch + (dstStart + from) * unit;
        std::memcpy(dst, src, static_cast<std::size_t>(to - from) * unit);
    }
    return used;
}

// Draws characters left to right from (x, y), each single byte moving the pen half an advance and
// each two-byte code a full one, while control codes move the pen or change the colour.
void LayoutGlyphText(GLYPH_TARGET* target, const char* text, int x, int y) {
    if (!target || !text) return;
    GLYPH_FONT& f = g_glyphFont;
    const auto* p = reinterpret_cast<const BYTE*>(text);
    int penX = x, penY = y;
    const int lineStart = x;
    const int half = f.m_wAdvance / 2;
    // A code that takes a parameter byte never reads past the terminator.
    while (*p) {
        // A backslash and the byte after it are consumed together; only "\n" has an effect, a new
        // line.
        if (*p == '\\') {
            if (!p[1]) break;
            if (p[1] == 'n') {
                penX = lineStart;
                penY += f.m_wLinePitch;
            }
            p += 2;
            continue;
        }
        // A lead byte as the last byte ends the text without drawing.
        if (IsLeadByte(*p) && !p[1]) break;
        const WORD used = DrawGlyph(target, p, penX, penY);
        if (used) {
            const int steps = used == 3 ? 1 : used;
            // "@@" draws one '@', moves on two bytes and advances one half step.
            p += used == 3 ? 2 : used;
            penX += half * steps;
            continue;
        }
        // Bytes that DrawGlyph declines land here: those below 0x20 and an '@' not followed by
        // '@'.
        switch (*p) {
        case 0x07:
            if (!p[1]) return;
            p += 2;
            break;
        case 0x08:
            penX -= half;
            p += 1;
            break;
        case 0x09:
            if (!p[1]) return;
            // The parameter is signed, so 0xFE moves the pen 2 pixels left.
            penX += static_cast<signed char>(p[1]);
            p += 2;
            break;
        case 0x0A:
            penX = lineStart;
            penY += f.m_wLinePitch;
            p += 1;
            break;
        case 0x0B:
            if (!p[1]) return;
            penY += static_cast<signed char>(p[1]);
            p += 2;
            break;
        case 0x0C:
            penY += f.m_wLinePitch;
            p += 1;
            break;
        case 0x0D:
            penX = lineStart;
            p += 1;
            break;
        // Upper-case letters pick a colour with the gradient, lower-case ones the flat colour; '0'
        // gives white, flat, with all four outline passes on. A letter does not change the
        // outline.
        case '@': {
            if (!p[1]) return;
            const BYTE code = p[1];
            static constexpr char kLetters[] = "WZRGBYPA";
            static constexpr int kColours[] = {0, 2, 3, 4, 5, 6, 7, 8};
            if (code == '0') {
                f.m_nColour = 0;
                f.m_wGradient = 0;
                f.m_wOutline = 15;
            } else {
                for (int i = 0; i < 8; ++i) {
                    if (code == kLetters[i]) {
                        f.m_nColour = kColours[i];
                        f.m_wGradient = 1;
                    } else if (code == kLetters[i] - 'A' + 'a') {
                        f.m_nColour = kColours[i];
                        f.m_wGradient = 0;
                    }
                }
            }
            p += 2;
            break;
        }
        default:  // control codes without a meaning are passed over
            p += 1;
            break;
        }
    }
}

// The whole top level is locked and drawn as a 16-bit target; if the lock fails nothing is drawn.
static void RenderGlyphText(IDirect3DTexture8* texture, const char* text, int x, int y) {
    if (!texture) return;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    GLYPH_TARGET target{locked.Pitch, static_cast<BYTE*>(locked.pBits), 16, static_cast<int>(desc.Width),
                        static_cast<int>(desc.Height)};
    LayoutGlyphText(&target, text, x, y);
    texture->UnlockRect(0);
}

// Loads the size-22 font; the A1R5G5B5 format matches the 16-bit drawing path, whose pixels carry
// the alpha bit set by To16.
bool GLYPH_TEXTURE::Create() {
    FreeGlyphFont();
    LoadGlyphFont(22);
    m_color = 0xFFFFFFFF;
    CreateTexture(GLYPH_TEXTURE_WIDTH, GLYPH_TEXTURE_HEIGHT, D3DFMT_A1R5G5B5);
    Fill16(0);
    return true;
}

// The font goes before the texture.
bool GLYPH_TEXTURE::Release() {
    FreeGlyphFont();
    TEXTURE::Release();
    return true;
}

// Zeroes at most GLYPH_TEXTURE_WIDTH by GLYPH_TEXTURE_HEIGHT pixels, cut to the locked size; a
// failed lock returns with nothing done.
void GLYPH_TEXTURE::Clear() {
    LOCK_INFO info{};
    LockTexture16(m_pTexture, &info);
    if (!info.m_pBits16) return;
    const int rows = std::min(GLYPH_TEXTURE_HEIGHT, info.m_nHeight);
    const int columns = std::min(GLYPH_TEXTURE_WIDTH, info.m_nWidth);
    for (int y = 0; y < rows; ++y)
        std::memset(info.m_pBits16 + static_cast<long long>(y) * info.m_nPitch, 0, columns * 2);
    UnlockTexture(m_pTexture);
}

IDirect3DTexture8* GLYPH_TEXTURE::GetTexture() { return m_pTexture; }

// Text is added to what the texture already holds; Clear erases it.
void GLYPH_TEXTURE::RenderText(int x, int y, const char* text) { RenderGlyphText(m_pTexture, text, x, y); }

// Draws the whole texture as one sprite at the origin, tinted by m_color.
void GLYPH_TEXTURE::Draw() {
    SetAlphaBlend(true);
    const float rect[4] = {0.0f, 0.0f, static_cast<float>(GLYPH_TEXTURE_WIDTH),
                           static_cast<float>(GLYPH_TEXTURE_HEIGHT)};
    DrawSprite(this, VECTOR(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, VECTOR2(1.0f, 1.0f), VECTOR(), VECTOR(), m_color, rect, 0);
}
