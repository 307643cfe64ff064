/*
 * Wraps a Win32 file handle for whole-file reads and writes, with path and dialog helpers.
 * INVALID_HANDLE_VALUE marks a closed FILE_HANDLE: each open closes any earlier handle, maps the
 * mode to flags, opens and caches the size, and Close and the destructor release it. Read
 * allocates its own buffer, sized from the cached size when asked for zero bytes. Both dialogs
 * share FillDialog and differ only in their flag word and the call they make.
 */
#include "core/file.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/log.h"

namespace {

// An unknown mode returns false, so no open is tried and the handle stays invalid, which the
// caller logs as a failure.
bool FlagsOfMode(int mode, DWORD* flags) {
    switch (mode) {
    case 0: *flags = FILE_ATTRIBUTE_NORMAL; return true;
    case 1: *flags = FILE_FLAG_SEQUENTIAL_SCAN; return true;
    default: return false;
    }
}

// A size that cannot be read counts as empty rather than as a 4 GB read.
unsigned int SizeOf(HANDLE file) {
    // The high size word is not asked for, so only the low 32 bits are kept.
    DWORD size = GetFileSize(file, nullptr);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

// The flag words the dialogs were always shown with.
constexpr DWORD OPEN_DIALOG_FLAGS = 0x000A120C;
constexpr DWORD SAVE_DIALOG_FLAGS = 0x000A000E;

// Zeroing first leaves every field not set here empty; nMaxFile tells the dialog the caller's
// buffer is FILE_DIALOG_BUFFER bytes.
void FillDialog(OPENFILENAMEA* ofn, HWND owner, char* file, const char* title, const char* filter,
                const char* defaultExt, DWORD flags) {
    std::memset(ofn, 0, sizeof *ofn);
    ofn->lStructSize = sizeof *ofn;
    ofn->hwndOwner = owner;
    ofn->lpstrFilter = filter;
    ofn->lpstrFile = file;
    ofn->nMaxFile = FILE_DIALOG_BUFFER;
    ofn->lpstrFileTitle = nullptr;
    ofn->nMaxFileTitle = FILE_DIALOG_BUFFER;
    ofn->lpstrInitialDir = nullptr;
    ofn->lpstrTitle = title;
    ofn->lpstrDefExt = defaultExt;
    ofn->Flags = flags;
}

}  // namespace

FILE_HANDLE::FILE_HANDLE() : m_hFile(INVALID_HANDLE_VALUE), m_dwSize(0) {}

FILE_HANDLE::~FILE_HANDLE() { Close(); }

bool FILE_HANDLE::OpenRead(const char* name, int mode) {
    Close();  // a second open must not leak the first handle
    DWORD flags = 0;
    if (name && FlagsOfMode(mode, &flags))
        m_hFile = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        LogOpenError(name ? name : "");
        return false;
    }
    // Cached at open: later growth of the file is not seen by GetSize or Read.
    m_dwSize = SizeOf(m_hFile);
    return true;
}

bool FILE_HANDLE::OpenWrite(const char* name, int mode) {
    Close();
    DWORD flags = 0;
    if (name && FlagsOfMode(mode, &flags))
        m_hFile = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, flags, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        LogOpenError("CreateFile Function");
        return false;
    }
    // CREATE_ALWAYS empties an existing file, so this is 0.
    m_dwSize = SizeOf(m_hFile);
    return true;
}

unsigned int FILE_HANDLE::GetSize() { return m_dwSize; }

bool FILE_HANDLE::Read(char** buffer, unsigned int n) {
    if (!buffer) return false;
    // An empty file gives n = 0, a zero-length buffer and a zero-byte read.
    if (n == 0) n = m_dwSize;
    // Zero-filled, so a short read at the end of the file leaves no stale bytes behind.
    *buffer = new (std::nothrow) char[n]();
    if (!*buffer) {
        LogPrintf("Read -> no memory for %u bytes", n);
        return false;
    }
    DWORD read = 0;
    // The count read is not checked: a short read still succeeds.
    return ReadFile(m_hFile, *buffer, n, &read, nullptr) != FALSE;
}

bool FILE_HANDLE::Write(const void* data, unsigned int n) {
    DWORD written = 0;
    return WriteFile(m_hFile, data, n, &written, nullptr) != FALSE && written == n;
}

// Resetting the handle lets Close run again, from a reopen or the destructor, without closing
// twice.
void FILE_HANDLE::Close() {
    if (m_hFile == INVALID_HANDLE_VALUE) return;
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

bool FileExists(const char* path) {
    if (!path) return false;
    FILE* file = win32_fopen(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// Works in place on the whole string, so a path of any length is cut correctly.
void GetDirectoryPart(char* path) {
    if (!path) return;
    // Only '\' separates: "a\b\c.x" becomes "a\b\", and "a/b" becomes empty.
    char* slash = std::strrchr(path, '\\');
    if (slash)
        slash[1] = '\0';
    else
        path[0] = '\0';
}

// False on cancel or error as well as on a null buffer.
bool ShowOpenFileDialog(HWND owner, char* file, const char* title, const char* filter, const char* defaultExt) {
    if (!file) return false;
    std::memset(file, 0, FILE_DIALOG_BUFFER);
    OPENFILENAMEA ofn;
    FillDialog(&ofn, owner, file, title, filter, defaultExt, OPEN_DIALOG_FLAGS);
    return GetOpenFileNameA(&ofn) != FALSE;
}

bool ShowSaveFileDialog(HWND owner, char* file, const char* title, const char* filter, const char* defaultExt) {
    if (!file) return false;
    std::memset(file, 0, FILE_DIALOG_BUFFER);
    OPENFILENAMEA ofn;
    FillDialog(&ofn, owner, file, title, filter, defaultExt, SAVE_DIALOG_FLAGS);
    return GetSaveFileNameA(&ofn) != FALSE;
}
