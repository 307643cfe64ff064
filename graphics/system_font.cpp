/*
 * Turns a GDI font into the single Direct3D font and draws unwrapped text with it. Until
 * CreateSystemFont succeeds, DrawSystemText draws nothing and still returns true.
 * ReleaseSystemFont frees the font and nulls the pointer, so it can run any number of times.
 */
#include "graphics/system_font.h"

#include "core/log.h"

ID3DXFont* g_pSystemFont = nullptr;

bool CreateSystemFont(IDirect3DDevice8* device, int width, int height) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font =
        CreateFontA(height, width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0, "ＭＳ ゴシック");
    if (!font) {
        LogPrintf("CreateSystemFont: CreateFont failed");
        DeleteDC(dc);
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, font);
    HRESULT hr = D3DXCreateFont(device, font, &g_pSystemFont);
    // The context's old font is selected back before the GDI font is deleted, because GDI objects
    // still selected into a context should not be deleted.
    SelectObject(dc, previous);
    DeleteObject(font);
    // The memory context is only needed while the font is made.
    DeleteDC(dc);
    if (FAILED(hr)) {
        g_pSystemFont = nullptr;
        LogPrintf("CreateSystemFont: D3DXCreateFont failed (0x%08X)", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

bool DrawSystemText(const char* text, int x, int y, D3DCOLOR colour) {
    if (!g_pSystemFont || !text) return true;
    // The right and bottom edges are fixed at 640 by 480, the area the text is clipped to.
    RECT rect{x, y, 640, 480};
    g_pSystemFont->DrawTextA(text, -1, &rect, DT_EXPANDTABS, colour);
    return true;
}

bool ReleaseSystemFont() {
    if (g_pSystemFont) {
        g_pSystemFont->Release();
        g_pSystemFont = nullptr;
    }
    return true;
}
