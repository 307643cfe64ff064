#include "core/log.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "core/window_globals.h"
#include "platform/win32/win32.h"

static bool LogBlankLines(int n);

namespace {

FILE* g_pLogFile = nullptr;
bool g_bToldUnwritable = false;
// Each failure line with each reason it has been written with since the log was opened. Loads
// run on the loader thread too.
std::set<std::pair<std::string, std::string>>& ReasonsGiven() {
    static std::set<std::pair<std::string, std::string>> given;
    return given;
}
std::mutex g_reasonsLock;

// The formatter's buffer: longer messages are cut, never overrun.
constexpr int LOG_BUFFER_SIZE = 1024;

std::uint64_t AvailableBytes() {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    return status.dwAvailPhys;
}

// Once for each opening: the game goes on without its log, but not in silence.
void TellUnwritable(const char* why) {
    if (g_bToldUnwritable) return;
    g_bToldUnwritable = true;
    std::fprintf(stderr, "profile.txt cannot be written (%s); the game goes on without its log.\n", why);
}

void TellUnwritable(int error) { TellUnwritable(std::strerror(error)); }

// Another game run from the same folder holds the log: its lines stay whole, and this one keeps none.
void TellInUse() {
    if (g_bToldUnwritable) return;
    g_bToldUnwritable = true;
    char path[4096] = "profile.txt";
    const DWORD length = GetFullPathNameA("profile.txt", sizeof path, path, nullptr);
    if (length == 0 || length >= sizeof path) std::strcpy(path, "profile.txt");
    char shown[sizeof path * 4];
    win32_EscapeText(path, std::strlen(path), shown, sizeof shown);
    std::fprintf(stderr, "%s is in use by another running game; this one goes on without its log.\n", shown);
}

}  // namespace

LOG_QUOTE::LOG_QUOTE(const char* text) : m_szText() {
    const char* from = text ? text : "";
    win32_EscapeText(from, std::strlen(from), m_szText, sizeof m_szText);
}

int GetFreeMemory() {
    std::uint64_t bytes = AvailableBytes();
    return bytes > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
}

// Counted in 64 bits, so machines with gigabytes free show their real amount.
int GetFreeMemoryKB() {
    std::uint64_t kb = AvailableBytes() / 1024;
    return kb > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(kb);
}

bool LogOpen() {
    g_bToldUnwritable = false;
    {
        std::lock_guard<std::mutex> lock(g_reasonsLock);
        ReasonsGiven().clear();
    }
    g_pLogFile = win32_fsopen("profile.txt", "wb", SH_DENYWR);
    if (!g_pLogFile) {
        // A FIFO or a device in its place is refused as "not a file", and a log that another game
        // holds as in use, which errno cannot say.
        const int error = errno;
        const char* why = win32_LoadProblem("profile.txt");
        if (why && std::strcmp(why, "not a file") == 0) TellUnwritable(why);
        else if (why && std::strcmp(why, "in use by another program") == 0) TellInUse();
        else TellUnwritable(error);
        return false;
    }
    LogSeparator(true);
    LogLine("//  program : VARNELD");
    LogSeparator(true);
    LogPrintf("//  初期メモリ：%dKB", GetFreeMemoryKB());
    LogBlankLines(2);
    return true;
}

bool LogClose() {
    if (!g_pLogFile) return true;
    LogBlankLines(5);
    LogPrintf("//  終了メモリ：%dKB", GetFreeMemoryKB());
    LogLine("...end");
    LogBlankLines(1);
    if (std::fclose(g_pLogFile) != 0) TellUnwritable(errno);
    g_pLogFile = nullptr;
    return true;
}

bool LogLine(const char* text) {
    if (!g_pLogFile) return false;
    const char* line = text ? text : "";
    // The last guard against a quote that was not escaped: a line that still holds a control
    // byte or bytes that are not UTF-8 is written escaped, its own line feeds and tabs kept. An
    // escaped quote holds none, so it is written as it is.
    char escaped[LOG_BUFFER_SIZE * 4];
    const std::size_t length = std::strlen(line);
    if (win32_EscapeText(line, length, nullptr, 0, true) != length) {
        win32_EscapeText(line, length, escaped, sizeof escaped, true);
        line = escaped;
    }
    bool written = std::fputs(line, g_pLogFile) != EOF && std::fputc('\n', g_pLogFile) != EOF &&
                   std::fflush(g_pLogFile) == 0;
    if (!written) TellUnwritable(errno);
    return true;
}

namespace {
// A format the C library refuses leaves an empty text, not the buffer's garbage.
__attribute__((format(printf, 2, 0))) void FormatInto(char (&buffer)[LOG_BUFFER_SIZE], const char* format,
                                                     va_list args) {
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = '\0';
}
}  // namespace

void LogPrintf(const char* format, ...) {
    char buffer[LOG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    OutputDebugStringA(buffer);
    LogLine(buffer);
}

bool LogSection(const char* name) {
    char line[LOG_BUFFER_SIZE];
    LogBlankLines(2);
    LogSeparator(false);
    std::snprintf(line, sizeof line, "// memory:  %dKB", GetFreeMemoryKB());
    LogLine(line);
    std::snprintf(line, sizeof line, "//   desc:  %s", name ? name : "");
    LogLine(line);
    LogSeparator(false);
    return true;
}

bool LogSeparator(bool thick) {
    char line[2 + 68 + 1] = "//";
    std::memset(line + 2, thick ? '=' : '-', 68);
    line[70] = '\0';
    LogLine(line);
    return true;
}

static bool LogBlankLines(int n) {
    for (int i = 0; i < n; ++i) LogLine("");
    return true;
}

bool LogOpenError(const char* name) {
    char line[LOG_QUOTE_SIZE + 64];
    std::snprintf(line, sizeof line, "OpenError -> %s", LOG_QUOTE(name).m_szText);
    LogLoadFailure(line, name);
    return true;
}

bool LogLoad(const char* name) {
    LogPrintf("Load      -> %s", LOG_QUOTE(name).m_szText);
    return true;
}

bool LogRelease(const char* name) {
    LogPrintf("Release   -> %s", LOG_QUOTE(name).m_szText);
    return true;
}

namespace {

// Whether this log has not had line with reason yet; it has from now on.
bool FirstGiven(const std::string& line, const char* reason) {
    try {
        std::lock_guard<std::mutex> lock(g_reasonsLock);
        return ReasonsGiven().emplace(line, reason).second;
    } catch (const std::bad_alloc&) {
        return true;
    }
}

}  // namespace

void LogFailure(const char* line, const char* reason) {
    const std::string bare = line ? line : "";
    if (!reason || !reason[0]) {
        LogPrintf("%s", bare.c_str());
        return;
    }
    // A reason may quote the file's bytes.
    if (FirstGiven(bare, reason))
        LogPrintf("%s: %s", bare.c_str(), LOG_QUOTE(reason).m_szText);
    else
        LogPrintf("%s", bare.c_str());
}

namespace {

// "<caller> -> <name>" and the formatted reason, for the failure lines that name a file.
struct FAILURE_TEXT {
    char line[LOG_QUOTE_SIZE + 64];
    char reason[LOG_BUFFER_SIZE];
};

__attribute__((format(printf, 4, 0))) void FormatFailure(FAILURE_TEXT* text, const char* caller, const char* name,
                                                     const char* format, va_list args) {
    std::snprintf(text->line, sizeof text->line, "%s -> %s", caller ? caller : "", LOG_QUOTE(name).m_szText);
    FormatInto(text->reason, format, args);
}

}  // namespace

void LogFailureOf(const char* caller, const char* name, const char* format, ...) {
    FAILURE_TEXT text;
    va_list args;
    va_start(args, format);
    FormatFailure(&text, caller, name, format, args);
    va_end(args);
    LogFailure(text.line, text.reason);
}

void LogOnceOf(const char* caller, const char* name, const char* format, ...) {
    FAILURE_TEXT text;
    va_list args;
    va_start(args, format);
    FormatFailure(&text, caller, name, format, args);
    va_end(args);
    if (FirstGiven(text.line, text.reason)) LogPrintf("%s: %s", text.line, LOG_QUOTE(text.reason).m_szText);
}

void LogLoadFailure(const char* line, const char* file) { LogFailure(line, win32_LoadProblem(file)); }

void ReportLoadProblem(const char* file) {
    const char* reason = win32_LoadProblem(file);
    if (reason[0]) win32_ReportLoadFailure(file, reason);
}

void ShowMessageBox(const char* caption, const char* text) { MessageBoxA(g_hWnd, text, caption, MB_OK); }

void LogDirectories() {
    char windowsDir[MAX_PATH] = "", systemDir[MAX_PATH] = "", currentDir[MAX_PATH] = "", tempDir[MAX_PATH] = "";
    LogPrintf("Check Directory...");
    GetWindowsDirectoryA(windowsDir, MAX_PATH);
    GetSystemDirectoryA(systemDir, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, currentDir);
    GetTempPathA(MAX_PATH, tempDir);
    // The folders' names are the system's bytes; the line feeds between them are the log's own.
    LogPrintf("Windowsディレクトリ :%s\nSystemディレクトリ  :%s\nTempディレクトリ    :%s\nカレントディレクトリ:%s",
              LOG_QUOTE(windowsDir).m_szText, LOG_QUOTE(systemDir).m_szText, LOG_QUOTE(tempDir).m_szText,
              LOG_QUOTE(currentDir).m_szText);
    LogBlankLines(4);
}

void LogDrives() {
    static const char* const kDriveTypes[] = {
        "%sドライブの種類が判断できません。", "%sルート ディレクトリが存在しません。", "%sリムーバブルディスク",
        "%sハードディスク", "%sネットワークドライブ", "%sCD-ROM", "%sRAMディスク",
    };
    LogPrintf("Check Drive...");
    DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i))) continue;
        char root[4] = {static_cast<char>('A' + i), ':', '\\', '\0'};
        char drive[3] = {static_cast<char>('A' + i), ':', '\0'};
        UINT type = GetDriveTypeA(root);
        char typeText[256];
        std::snprintf(typeText, sizeof typeText, type < 7 ? kDriveTypes[type] : kDriveTypes[0], root);
        ULARGE_INTEGER freeToCaller{};
        if (GetDiskFreeSpaceExA(drive, &freeToCaller, nullptr, nullptr)) {
            std::uint64_t mb = freeToCaller.QuadPart / 1024 / 1024;
            LogPrintf("%s空き容量 = %dMB", typeText, mb > INT_MAX ? INT_MAX : static_cast<int>(mb));
        } else {
            LogPrintf("%s = ディスク無し", typeText);
        }
    }
    LogBlankLines(4);
}
