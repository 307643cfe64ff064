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

}  // namespace

// Tests run headless unless the caller chose a display and a sound device.
int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    PinGraphicsDrivers();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
