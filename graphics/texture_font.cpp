/*
 * Draws text from a fixed-pitch font sheet: LoadFontTexture fills the global font texture,
 * BuildFontSprites turns each byte of a string into one sprite cut from its 8x16 cell, and
 * DrawFontText draws that batch with DrawSprites2D. Both frame-rate functions keep static timers
 * and counters, count one frame per call and rebuild their text once a second has passed.
 * BeginFontText and EndFontText turn alpha blending off and back on around a run of texts.
 */
#include "graphics/texture_font.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"

#include "graphics/render_state.h"
#include "platform/win32/win32.h"

TEXTURE g_fontTexture;

bool LoadFontTexture() {
    // Returns true whatever Load reports.
    g_fontTexture.Load("image\\Font.dds_enc", D3DFMT_A1R5G5B5);
    return true;
}

bool ReleaseFontTexture() {
    g_fontTexture.Release();
    return true;
}

unsigned int BuildFontSprites(int x, int y, const char* text, SPRITE* sprites) {
    if (!text || !sprites) return 0;
    unsigned int count = 0;
    for (; text[count] && count < FONT_TEXT_MAX; ++count) {
        // Read as unsigned so bytes above 127 land in rows 8 to 15; 'A' (65) gives column 1, row
        // 4, the cell whose top-left texel is (8, 64).
        const unsigned int c = static_cast<unsigned char>(text[count]);
        SPRITE& s = sprites[count];
        s = SPRITE();
        s.m_vPos =
            VECTOR(static_cast<float>(x + FONT_CELL_WIDTH * static_cast<int>(count)), static_cast<float>(y), 0.0f);
        s.m_vScale.x = 1.0f;
        s.m_vScale.y = 1.0f;
        s.m_color = 0xFFFFFFFF;
        s.m_fLeft = static_cast<float>((c % 16) * FONT_CELL_WIDTH);
        s.m_fTop = static_cast<float>((c / 16) * FONT_CELL_HEIGHT);
        s.m_fRight = s.m_fLeft + FONT_CELL_WIDTH;
        s.m_fBottom = s.m_fTop + FONT_CELL_HEIGHT;
        s.m_nFlags = 0;
    }
    return count;
}

bool DrawFontText(int x, int y, const char* text) {
    if (!text || !text[0]) return false;
    SPRITE sprites[FONT_TEXT_MAX];
    unsigned int count = BuildFontSprites(x, y, text, sprites);
    DrawSprites2D(&g_fontTexture, sprites, count);
    return true;
}

bool DrawFpsTextAt(int x, int y) {
    static bool s_bStarted = false;
    static DWORD s_dwStart = 0;
    static int s_nFrames = 0;
    static char s_szText[256] = "";
    if (!s_bStarted) {
        s_bStarted = true;
        s_dwStart = timeGetTime();
    }
    ++s_nFrames;
    DWORD now = timeGetTime();
    // Unsigned subtraction keeps the one-second check right when timeGetTime wraps around.
    if (now - s_dwStart >= 1000) {
        s_dwStart = now;
        wsprintfA(s_szText, "FPS:%d", s_nFrames);
        s_nFrames = 0;
    }
    // Until the first second ends the text is empty, so DrawFontText draws nothing.
    DrawFontText(x, y, s_szText);
    return true;
}

bool BeginFontText() {
    SetAlphaBlend(false);
    return true;
}

bool EndFontText() {
    SetAlphaBlend(true);
    return true;
}

// Counts its own calls and rebuilds its text once a second, as the frame timer does.
void DrawFpsText() {
    static DWORD s_dwWindowStart = 0;
    static bool s_bStarted = false;
    static int s_nCount = 0;
    static char s_szText[64] = "";
    DWORD now = timeGetTime();
    if (!s_bStarted) {
        s_dwWindowStart = now;
        s_bStarted = true;
    }
    ++s_nCount;
    if (now - s_dwWindowStart >= 1000) {
        s_dwWindowStart = now;
        std::snprintf(s_szText, sizeof s_szText, "FPS:%d", s_nCount);
        s_nCount = 0;
    }
    DrawFontText(16, 8, s_szText);
}

void DrawMemoryText() {
    char text[64];
    std::snprintf(text, sizeof text, "MEMORY:%dKB", GetFreeMemoryKB());
    DrawFontText(16, 32, text);
}
