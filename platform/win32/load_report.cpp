#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace {

// This thread's last file load through the platform: what it was asked for and what went wrong.
struct LoadProblem {
    std::string name;
    std::string reason;
};

LoadProblem& LastProblem() {
    thread_local LoadProblem problem;
    return problem;
}

}  // namespace

namespace win32 {

void SetLoadProblem(const char* name, const std::string& reason) {
    LoadProblem& problem = LastProblem();
    problem.name = name ? name : "";
    problem.reason = reason;
}

std::string OpenFailure(int error) { return std::string("cannot be opened (") + std::strerror(error) + ")"; }

FileRead ReadWholeFile(const char* name, std::uint64_t limit, std::string* bytes, std::string* why) {
    bytes->clear();
    const OpenedFile file = OpenRegularFile(MapPath(name), O_RDONLY);
    if (file.fd < 0) {
        *why = file.why;
        return file.notAFile ? FileRead::Refused : FileRead::NotOpened;
    }
    const bool read = ReadOpenedFile(file, limit, bytes, why);
    ::close(file.fd);
    return read ? FileRead::Whole : FileRead::Refused;
}

}  // namespace win32

const char* win32_LoadProblem(const char* name) {
    const LoadProblem& problem = LastProblem();
    return name && problem.name == name ? problem.reason.c_str() : "";
}

void win32_ReportLoadFailure(const char* name, const char* reason) {
    static std::mutex mutex;
    static std::set<std::string> written;
    // One line, whatever bytes the name and the reason quote.
    std::string line = win32::EscapeText(std::string(name ? name : "") + ": " + (reason ? reason : "not loaded"));
    std::lock_guard<std::mutex> lock(mutex);
    // The same load is tried again by every model or field that needs it; once says it all.
    if (!written.insert(line).second) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
