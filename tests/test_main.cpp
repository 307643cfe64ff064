#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>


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

int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

// SDL ends its display connection at exit, which stops the drivers' workers just as the leak
// checker starts; ended here, they are gone before it runs. Not every test program links SDL.
void QuitSdl() {
    if (auto quit = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "SDL_Quit"))) quit();
}

// The leak checker's tracer can crash on a thread that is still exiting, so the program ends
// only once the set of threads has settled (some libraries keep idle workers to the end).
void WaitForThreadsToSettle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int last = ThreadCount();
    for (int steady = 0; steady < 5 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int now = ThreadCount();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The runtime's bookkeeping of the drivers' dynamic thread-local blocks can hold a bogus range,
// which crashes the leak checker's scan at exit; the blocks stay reachable through the static
// thread-local area it still scans.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

// Tests run headless unless the caller chose a display and a sound device.
int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    PinGraphicsDrivers();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QuitSdl();
    WaitForThreadsToSettle();
    return result;
}
