#include "tests/graphics_stack.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/testing/testing.h"

namespace graphics_stack {
namespace {

int AddName(dl_phdr_info* info, std::size_t, void* names) {
    if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
    return 0;
}

// Mesa unloads its driver (and the compiler it brings) when the last GL window or display goes,
// in a test as at exit, while blocks only its globals point to are still allocated. Whatever is
// loaded at that point is pinned, found by the loader rather than by a path: what was linked at
// start is never unloaded anyway, so this keeps just what the graphics libraries brought in.
void PinLoadedLibraries() {
    static std::unordered_set<std::string> pinned;
    std::vector<std::string> names;
    dl_iterate_phdr(AddName, &names);  // no dlopen inside the walk: it holds the loader's lock
    for (const std::string& name : names)
        if (pinned.insert(name).second) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

void KeepDriversLoaded() {
    static const bool once = [] {
        testctl::SetGraphicsLoadedHook(PinLoadedLibraries);
        std::atexit(EndSdl);  // registered after the leak checker's own, so it runs before it
        return true;
    }();
    (void)once;
}

void EndSdl() {
    if (auto quit = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "SDL_Quit"))) quit();
}

}  // namespace graphics_stack

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAPHICS_STACK_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GRAPHICS_STACK_UNDER_ASAN 1
#endif

#if defined(GRAPHICS_STACK_UNDER_ASAN)
// The runtime's bookkeeping of the drivers' dynamic thread-local blocks can hold a bogus range,
// which crashes the leak checker's scan at exit; the blocks stay reachable through the static
// thread-local area it still scans.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// The D-Bus connection that SDL's X11 video opens keeps a read buffer that libdbus never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif
