// ID3DXFont: text drawn with the face of a GDI font handle, as textured quads through the device.
// Strings are UTF-8. DrawTextA saves every device state it changes and puts it back before it
// returns, so no Begin/End bracket is needed.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"

// DrawText format flags (GDI's values).
constexpr DWORD DT_TOP = 0x00000000;
constexpr DWORD DT_LEFT = 0x00000000;
constexpr DWORD DT_CENTER = 0x00000001;
constexpr DWORD DT_RIGHT = 0x00000002;
constexpr DWORD DT_VCENTER = 0x00000004;
constexpr DWORD DT_BOTTOM = 0x00000008;
constexpr DWORD DT_WORDBREAK = 0x00000010;  // accepted; lines are never wrapped
constexpr DWORD DT_SINGLELINE = 0x00000020;
constexpr DWORD DT_EXPANDTABS = 0x00000040;
constexpr DWORD DT_NOCLIP = 0x00000100;
constexpr DWORD DT_CALCRECT = 0x00000400;
constexpr DWORD DT_NOPREFIX = 0x00000800;

constexpr IID IID_ID3DXFont = {0x89fad6a5, 0x024d, 0x49af, {0x8f, 0xe7, 0xf5, 0x19, 0x85, 0x0c, 0x56, 0x18}};

struct ID3DXFont : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    // Kept for callers that bracket their draws; each DrawTextA stands alone either way.
    virtual HRESULT Begin() = 0;
    // Draws count bytes of text (-1: up to the terminator) into rect. '\n' starts a new line below
    // (unless DT_SINGLELINE); DT_EXPANDTABS moves a tab to the next stop of eight average
    // character widths; the text is cut at the rectangle (unless DT_NOCLIP) and never wrapped.
    // DT_CALCRECT only measures: rect's right and bottom are set to the text's extent. Returns the
    // height of the text in pixels, 0 on failure.
    virtual INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

protected:
    ~ID3DXFont() = default;
};
using LPD3DXFONT = ID3DXFont*;

// Makes a font object from a font handle of CreateFontA; the handle may be deleted afterwards.
// D3DERR_INVALIDCALL for a null device, font or out pointer; E_FAIL when no installed face can be
// opened for the request.
HRESULT WINAPI D3DXCreateFont(IDirect3DDevice8* device, HFONT font, LPD3DXFONT* out);
