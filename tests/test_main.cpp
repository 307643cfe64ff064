#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Mesa's driver libraries are unloaded at exit while still holding blocks that their globals
// reach; kept loaded, those blocks stay reachable and the leak checker sees only our own leaks.
void PinGraphicsDrivers() {
    const char* libraries[] = {
        "libEGL_mesa.so.0",
        "libGLX_mesa.so.0",
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
    };
    for (const char* library : libraries) dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

// SDL ends its display connection here rather than during exit, so the drivers' workers are gone
// before the leak checker runs. Not every test program links SDL.
void QuitSdl() {
    if (auto quit = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "SDL_Quit"))) quit();
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The runtime's bookkeeping of the drivers' dynamic thread-local blocks can hold a bogus range,
// which crashes the leak checker's scan at exit; the blocks stay reachable through the static
// thread-local area it still scans.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// The D-Bus connection that SDL's X11 video opens keeps a read buffer that libdbus never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

// Tests run headless unless the caller chose a display and a sound device.
int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    PinGraphicsDrivers();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QuitSdl();
    return result;
}
