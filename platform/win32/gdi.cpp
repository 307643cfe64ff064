/*
 * Keeps a registry of the device contexts and font objects made here. Each handle is a heap object
 * whose address sits in a set guarded by one mutex, so a call with an unknown or already deleted
 * handle returns failure instead of using it. A font holds only the parameters it was asked for,
 * which GetFontRequest copies out. A context only records the last object selected into it.
 */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/win32/win32.h"

// A device context only remembers the object selected into it; fonts are requests that the font
// objects resolve through fontconfig.
struct HDC__ {
    HGDIOBJ selected = nullptr;
};

struct HFONT__ {
    FontRequest request;
};

namespace {

std::mutex g_mutex;

std::set<HFONT>& Fonts() {
    static std::set<HFONT> fonts;
    return fonts;
}

std::set<HDC>& Contexts() {
    static std::set<HDC> contexts;
    return contexts;
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
    std::lock_guard lock(g_mutex);
    HDC dc = new HDC__;
    Contexts().insert(dc);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    std::lock_guard lock(g_mutex);
    if (!Contexts().erase(dc)) return FALSE;
    delete dc;
    return TRUE;
}

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD charSet, DWORD,
                  DWORD, DWORD, DWORD, LPCSTR faceName) {
    std::lock_guard lock(g_mutex);
    HFONT font = new HFONT__;
    font->request = {height, width, weight, italic, charSet, {}};
    if (faceName) {
        // The name is cut to one byte less than the array, and the zeroed faceName from the line
        // above keeps the terminator.
        std::size_t n = std::min(std::strlen(faceName), sizeof font->request.faceName - 1);
        std::memcpy(font->request.faceName, faceName, n);
    }
    Fonts().insert(font);
    return font;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard lock(g_mutex);
    // An unknown context gives null and is never dereferenced.
    if (!Contexts().count(dc)) return nullptr;
    HGDIOBJ previous = dc->selected;
    dc->selected = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(g_mutex);
    // Only fonts are registered, so any other object, including a context, is not found and gives
    // FALSE.
    auto font = static_cast<HFONT>(object);
    if (!Fonts().erase(font)) return FALSE;
    delete font;
    return TRUE;
}

bool GetFontRequest(HFONT font, FontRequest* out) {
    std::lock_guard lock(g_mutex);
    if (!out || !Fonts().count(font)) return false;
    *out = font->request;
    return true;
}
