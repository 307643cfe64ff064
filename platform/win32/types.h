// Windows base types, handles, result codes and COM basics, as the game and the other platform
// folders use them. Sizes follow the 32-bit Windows ABI the game was written for, except where a
// pointer is involved (handles, WPARAM/LPARAM), which take the host's pointer width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using FLOAT = float;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORDLONG = std::uint64_t;
using SIZE_T = std::size_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = LONG;
using ATOM = WORD;
using VOID = void;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPSTR = char*;
using LPCSTR = const char*;
using PSTR = char*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using LPLONG = LONG*;

#ifndef TRUE
// BOOL is int, so any nonzero value counts as true; comparing with TRUE matches only 1.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define CONST const
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE

// MAKEWORD(0x34, 0x12) gives 0x1234: the low byte comes first.
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)((lo) & 0xff)) | ((WORD)((BYTE)((hi) & 0xff))) << 8))
// MAKELONG(0x5678, 0x1234) gives 0x12345678, then converted to the signed LONG.
#define MAKELONG(lo, hi) ((LONG)(((WORD)((lo) & 0xffff)) | ((DWORD)((WORD)((hi) & 0xffff))) << 16))
// Goes through DWORD_PTR so that pointer-wide WPARAM and LPARAM values are accepted;
// LOWORD(0x12345678) is 0x5678.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// HIWORD(0x12345678) is 0x1234; bits above 32 on a 64-bit host are dropped by the mask.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))

// Handles are distinct opaque pointer types, as with STRICT.
#define VARNELD_DECLARE_HANDLE(name) \
    struct name##__;                 \
    using name = name##__*
// Each handle is a pointer to its own incomplete struct, so an HWND cannot be passed where an HDC
// is expected.
VARNELD_DECLARE_HANDLE(HWND);
VARNELD_DECLARE_HANDLE(HINSTANCE);
VARNELD_DECLARE_HANDLE(HICON);
VARNELD_DECLARE_HANDLE(HBRUSH);
VARNELD_DECLARE_HANDLE(HMENU);
VARNELD_DECLARE_HANDLE(HDC);
VARNELD_DECLARE_HANDLE(HFONT);
VARNELD_DECLARE_HANDLE(HBITMAP);
VARNELD_DECLARE_HANDLE(HMONITOR);
#undef VARNELD_DECLARE_HANDLE
using HCURSOR = HICON;
using HMODULE = HINSTANCE;
using HGDIOBJ = void*;
using HANDLE = void*;
using LPHANDLE = HANDLE*;

// All bits set at pointer width, which is distinct from a null handle.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// With LowPart declared first, the low 32 bits of QuadPart line up with LowPart on a little-endian
// host.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;

// Result codes.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// Only the sign bit decides, so S_FALSE counts as success.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// MAKE_HRESULT(1, 7, 0x57) is 0x80070057, the value of E_INVALIDARG.
#define MAKE_HRESULT(sev, fac, code) \
    static_cast<HRESULT>((static_cast<DWORD>(sev) << 31) | (static_cast<DWORD>(fac) << 16) | static_cast<DWORD>(code))
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);

// COM identity.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCGUID = const GUID*;

// Compares all 16 bytes; the 4, 2, 2 and 8-byte fields leave no padding.
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The root of every interface the platform hands out. Objects count their references and free
// themselves on the last Release.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected and non-virtual, so an object cannot be deleted through an IUnknown pointer and is
    // freed through Release.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

#define DECLARE_INTERFACE(name) struct name
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method
// With STDMETHOD, writing STDMETHOD(Draw)(int) PURE; declares a pure virtual method returning
// HRESULT.
#define PURE = 0
