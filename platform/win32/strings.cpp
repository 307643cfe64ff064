/*
 * Provides the Win32 ANSI string calls on the C library. wsprintf formats into the caller's
 * buffer, capped at 1024 bytes. The lstr calls treat a null pointer as empty or return early.
 */
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/win32/win32.h"

namespace {
// wsprintf writes at most 1024 bytes, terminator included.
constexpr std::size_t kWsprintfLimit = 1024;
}  // namespace

int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
    if (!buffer || !format) return 0;
    // vsnprintf returns the full length it needed; it is clamped to what was written, so a
    // 1500-character result gives 1023.
    int n = std::vsnprintf(buffer, kWsprintfLimit, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n >= static_cast<int>(kWsprintfLimit) ? static_cast<int>(kWsprintfLimit - 1) : n;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return n;
}

int lstrlenA(LPCSTR text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

LPSTR lstrcpyA(LPSTR dest, LPCSTR src) {
    if (!dest || !src) return nullptr;
    return std::strcpy(dest, src);
}

LPSTR lstrcpynA(LPSTR dest, LPCSTR src, int max) {
    // max counts the terminator: with max 5, "abcdefg" becomes "abcd". A max of 0 or less leaves
    // dest untouched.
    if (!dest || !src || max <= 0) return dest;
    std::size_t n = std::strlen(src);
    if (n > static_cast<std::size_t>(max - 1)) n = static_cast<std::size_t>(max - 1);
    std::memcpy(dest, src, n);
    dest[n] = '\0';
    return dest;
}

// Null compares as the empty string, so null and "" are equal; lstrcmpiA ignores case.
int lstrcmpA(LPCSTR a, LPCSTR b) { return std::strcmp(a ? a : "", b ? b : ""); }
int lstrcmpiA(LPCSTR a, LPCSTR b) { return ::strcasecmp(a ? a : "", b ? b : ""); }
