// The glyph font: 1-bit glyph bitmaps from "bin\Font%d%d.Bin", addressed by single-byte and
// Shift-JIS codes, laid out with control, escape and colour codes and rasterised in software, with
// an optional one-pixel outline and an eight-band gradient, into a 1024 x 512 16-bit texture.
// Nothing in the game calls it: the game's design keeps it, and only tests and fuzz targets use it.
#pragma once

#include "graphics/texture.h"
#include "platform/d3d8/d3d8.h"

constexpr int GLYPH_SCRATCH_PITCH = 256;
constexpr int GLYPH_SCRATCH_SIZE = 32768;  // 128 rows of 256 bytes
constexpr int GLYPH_MAX_SIZE = 48;         // a bitmap row of at most 6 bytes
constexpr int GLYPH_TEXTURE_WIDTH = 1024;
constexpr int GLYPH_TEXTURE_HEIGHT = 512;

// Where the layout draws. The width and height (in pixels) let a glyph cell be cut at the target's
// edges instead of written past them.
struct GLYPH_TARGET {
    int m_nPitch;  // bytes per row
    BYTE* m_pBits;
    int m_nBitsPerPixel;
    int m_nWidth;
    int m_nHeight;
};

// The one font loaded at a time, with the colour state the layout changes.
struct GLYPH_FONT {
    BYTE* m_pData;    // the file's bytes in a buffer 2048 bytes larger than the file; null when empty
    int m_nDataSize;  // the file's size
    WORD m_wAdvance;
    WORD m_wLinePitch;
    WORD m_wFullWidth;
    WORD m_wHeight;
    WORD m_wHalfWidth;
    int m_nSection2;
    int m_nColour;     // 0 to 8
    WORD m_wOutline;   // bits 1, 2, 4, 8: the passes above, below, left and right
    WORD m_wGradient;  // 0 flat colour, else the eight bands
};

// Step 0 (top) to 7 (foot) of a colour's gradient.
DWORD GlyphGradient32(int colour, int step);
WORD GlyphGradient16(int colour, int step);

class GLYPH_TEXTURE : public TEXTURE {
public:
    bool Create();
    bool Release();
    void Clear();
    IDirect3DTexture8* GetTexture();
    void RenderText(int x, int y, const char* text);
    void Draw();

    D3DCOLOR m_color = 0xFFFFFFFF;
};

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern GLYPH_FONT g_glyphFont;
extern BYTE g_glyphScratch[GLYPH_SCRATCH_SIZE];
// Rows of (first code, last code, first glyph number), ended by a row of three 0xFFFF.
extern const WORD g_glyphRanges[][3];
extern const DWORD g_glyphColour32[9];
extern const WORD g_glyphColour16[9];
extern const BYTE g_glyphPaletteIndex[9];
// Loads the font of size s (1 to 48); a missing or unreadable file, or another size, leaves the
// font empty (every glyph then draws as an empty cell).
void LoadGlyphFont(int size);
void FreeGlyphFont();
// The glyph number of a Shift-JIS code in the full-width section, -1 when it has none.
int GlyphNumber(WORD code);
// Byte offset of the code's glyph in the font data; -1 when it has none or the file does not hold it.
int GlyphOffset(WORD code);
void LayoutGlyphText(GLYPH_TARGET* target, const char* text, int x, int y);
