#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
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

// Room for the bytes to be read, false when there is none.
bool HoldStart(std::string* bytes, std::uint64_t size) {
    try {
        bytes->resize(static_cast<std::size_t>(size));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

namespace win32 {

void SetLoadProblem(const char* name, const std::string& reason) {
    LoadProblem& problem = LastProblem();
    problem.name = name ? name : "";
    problem.reason = reason;
}

std::string OpenFailure(int error) { return std::string("cannot be opened (") + std::strerror(error) + ")"; }

FileRead ReadFileStart(const char* name, std::uint64_t limit, std::size_t count, std::string* bytes,
                       std::string* why) {
    bytes->clear();
    const OpenedFile file = OpenRegularFile(MapPath(name), O_RDONLY);
    if (file.fd < 0) {
        *why = file.why;
        return file.notAFile ? FileRead::Refused : FileRead::NotOpened;
    }
    bool ok = file.size <= limit;
    if (!ok) {
        *why = "larger than " + std::to_string(limit >> 20) + " MB";
    } else if (!HoldStart(bytes, std::min<std::uint64_t>(count, file.size))) {
        *why = "cannot be read (" + std::string(std::strerror(ENOMEM)) + ")";
        ok = false;
    } else {
        std::size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = ::read(file.fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *why = "cannot be read (" + std::string(std::strerror(errno)) + ")";
                ok = false;
                break;
            }
            if (n == 0) break;  // shrunk since fstat: what is there is the file
            done += static_cast<std::size_t>(n);
        }
        bytes->resize(done);
    }
    ::close(file.fd);
    if (!ok) bytes->clear();
    return ok ? FileRead::Whole : FileRead::Refused;
}

FileRead ReadWholeFile(const char* name, std::uint64_t limit, std::string* bytes, std::string* why) {
    return ReadFileStart(name, limit, SIZE_MAX, bytes, why);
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
