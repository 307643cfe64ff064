/*
 * Answers Win32 system queries from Linux sources: memory from /proc/meminfo, folders from getcwd,
 * TMPDIR and /proc/self/exe, disk space from statvfs on the current folder. Debug text goes to
 * stderr when an environment variable asks for it. The calls that fill buffers share CopyOut's
 * rule: on success they return the length without the terminator, and when the buffer is too small
 * they return the size needed with it.
 */
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace {

// A /proc/meminfo value in bytes, or 0.
std::uint64_t MemInfo(const char* key) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    std::uint64_t value = 0;
    std::size_t keyLen = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The colon check stops a key from matching a longer key with the same start. strtoull
        // skips the spaces and stops at " kB", so "MemFree:  2048 kB" gives 2097152.
        if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
            value = std::strtoull(line + keyLen + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

UINT CopyOut(const std::string& text, LPSTR buffer, std::size_t size) {
    // The buffer must hold the terminator: "/usr" with size 4 returns 5 and writes nothing; with
    // size 5 it copies and returns 4.
    if (!buffer || size <= text.size()) return static_cast<UINT>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<UINT>(text.size());
}

}  // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    std::uint64_t total = MemInfo("MemTotal");
    std::uint64_t avail = MemInfo("MemAvailable");
    // Kernels without MemAvailable fall back to MemFree.
    if (avail == 0) avail = MemInfo("MemFree");
    // A non-negative value set by a test replaces the measured amount.
    if (long long forced = testctl::AvailableMemoryOverride(); forced >= 0) avail = static_cast<std::uint64_t>(forced);
    std::memset(status, 0, sizeof *status);
    status->dwLength = sizeof *status;
    status->dwTotalPhys = total;
    status->dwAvailPhys = avail;
    // Load is the percentage in use: 8 GiB total with 2 GiB available gives 100 - 25 = 75.
    status->dwMemoryLoad = total ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
    // The page file counts swap plus physical memory.
    status->dwTotalPageFile = MemInfo("SwapTotal") + total;
    status->dwAvailPageFile = MemInfo("SwapFree") + avail;
    // A fixed 2^47 bytes of address space, all reported as free.
    status->dwTotalVirtual = static_cast<SIZE_T>(1) << 47;
    status->dwAvailVirtual = status->dwTotalVirtual;
}

namespace {

// Read at each call, so a test can turn it on and off.
bool DebugOutputWanted() {
    const char* value = std::getenv("VARNELD_DEBUG");
    // On when set, non-empty and not "0".
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
    if (!text || !DebugOutputWanted()) return;
    // The terminal sees no control sequence, whatever the text quotes; its own lines stay.
    const std::string shown = win32::EscapeText(text, true);
    // A debugger shows each message on a line of its own.
    std::fputs(shown.c_str(), stderr);
    // A newline is added unless the text already ends with one.
    if (shown.empty() || shown.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The Windows folders have their nearest Linux equivalents.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { return CopyOut("/usr", buffer, size); }
UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return CopyOut("/usr/lib", buffer, size); }

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    char path[4096];
    // A folder path that does not fit in 4096 bytes makes getcwd fail, giving 0.
    if (!getcwd(path, sizeof path)) return 0;
    return CopyOut(path, buffer, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path) { return path && chdir(path) == 0; }

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = tmp && *tmp ? tmp : "/tmp";
    // GetTempPath's result ends in a slash: "/tmp" becomes "/tmp/".
    if (path.back() != '/') path += '/';
    return CopyOut(path, buffer, size);
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    char path[4096];
    // readlink writes no terminator, so one byte is kept free for it. Unlike CopyOut, a short
    // buffer gets the path cut to size - 1, and the copied length is returned.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || !buffer || size == 0) return 0;
    path[n] = '\0';
    std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(n), size - 1);
    std::memcpy(buffer, path, len);
    buffer[len] = '\0';
    return static_cast<DWORD>(len);
}

// One fixed drive, C:, standing for the file system of the current folder.
DWORD GetLogicalDrives() { return 1u << 2; }

UINT GetDriveTypeA(LPCSTR root) {
    // Only the first letter is checked; any root starting with C or c is the fixed drive.
    if (!root || (root[0] != 'C' && root[0] != 'c')) return DRIVE_NO_ROOT_DIR;
    return DRIVE_FIXED;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree) {
    // Only a path naming another drive letter is refused; a null, relative or C: path is measured
    // on the current folder's file system.
    if (directory && directory[0] && directory[1] == ':' && directory[0] != 'C' && directory[0] != 'c') return FALSE;
    struct statvfs st {};
    if (statvfs(".", &st) != 0) return FALSE;
    // f_bavail counts blocks free to unprivileged callers, f_bfree also counts reserved ones; both
    // are scaled by the fragment size.
    if (freeToCaller) freeToCaller->QuadPart = static_cast<ULONGLONG>(st.f_bavail) * st.f_frsize;
    if (total) total->QuadPart = static_cast<ULONGLONG>(st.f_blocks) * st.f_frsize;
    if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(st.f_bfree) * st.f_frsize;
    return TRUE;
}

// COM needs no start-up here: every object is made by its own factory function.
HRESULT CoInitialize(LPVOID) { return S_OK; }
// Start-up does nothing, so there is nothing to undo.
void CoUninitialize() {}
