/*
 * Sets up what the fuzz targets share across the process. That is a scratch folder made with
 * mkdtemp, made current once and removed at normal exit, files written into it, and a graphics
 * device and audio system that are made on first use. Device and StartAudio each do their setup
 * exactly once, through a static that a lambda initialises. Each first picks the offscreen and
 * dummy SDL drivers unless the environment already names one, then enters the scratch folder.
 * Device also clears and scripts message boxes before making a hidden window.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/sound.h"
#include "graphics/device.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"
#include "tests/graphics_stack.h"

namespace fuzz {
namespace {

std::filesystem::path g_scratch;

void RemoveScratch() {
    std::error_code ec;
    if (!g_scratch.empty()) {
        // The process leaves the folder before removing it, since it is the current folder. Errors
        // go into ec, so the exit handler never throws.
        std::filesystem::current_path(g_scratch.parent_path(), ec);
        std::filesystem::remove_all(g_scratch, ec);
    }
}

LRESULT WindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void Drivers() {
    // A last argument of 0 keeps any driver the environment already sets.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    graphics_stack::KeepDriversLoaded();
}

}  // namespace

void EnterScratchFolder() {
    // Later calls return here, so every target in the process shares one folder.
    if (!g_scratch.empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "varneld-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("fuzz: no scratch folder");
        std::abort();
    }
    g_scratch = pattern;
    std::filesystem::current_path(g_scratch);
    // The handler is registered only once, and only after the folder exists.
    std::atexit(RemoveScratch);
}

bool WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
    EnterScratchFolder();
    const std::filesystem::path path = g_scratch / name;
    std::error_code ec;
    // Names such as bin/Font22.Bin need their subfolder created first.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

void ClearScratchFolder() {
    EnterScratchFolder();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(g_scratch, ec)) std::filesystem::remove_all(entry, ec);
}

std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        Drivers();
        EnterScratchFolder();
        ForgetMessageBoxes();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.lpszClassName = "Fuzz";
        RegisterClassExA(&wc);
        HWND window = CreateWindowExA(0, "Fuzz", "fuzz", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                      nullptr, nullptr);
        // CreateGraphicsDevice reports success as 1. Any other result ends the run with exit code
        // 2 instead of fuzzing without a device.
        if (!window || CreateGraphicsDevice(window) != 1) {
            std::fprintf(stderr, "fuzz: the graphics device could not be made\n");
            std::exit(2);
        }
        return GetGraphicsDevice();
    }();
    return device;
}

void StartAudio() {
    static const bool started = [] {
        Drivers();
        EnterScratchFolder();
        return InitDAudio();
    }();
    (void)started;
}

void ForgetMessageBoxes() {
    testctl::Reset();
    testctl::ScriptMessageBoxes(true);
}

}  // namespace fuzz
