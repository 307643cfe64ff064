#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/win32/win32.h"

void win32_ReportLoadFailure(const char* name, const char* reason) {
    static std::mutex mutex;
    static std::set<std::string> written;
    std::string line = std::string(name ? name : "") + ": " + (reason ? reason : "not loaded");
    std::lock_guard<std::mutex> lock(mutex);
    // The same load is tried again by every model or field that needs it; once says it all.
    if (!written.insert(line).second) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
