#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Xlib's macros come after gtest, which they would break.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"
#include "tests/test_window.h"
#include "tests/test_x_server.h"

// Each case runs in a fresh process (video starts once per process) on an X server of its own.
// The alarm turns a hang into a failure, however loaded the machine.

namespace {

int g_destroyMessages = 0;

LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) ++g_destroyMessages;
    return DefWindowProcA(window, message, wParam, lParam);
}

// In the child: a window of its own on a new server, shown, and struck from another client.
HWND StruckWindow(test_support::PrivateXServer& server, test_support::OutsideBlow blow, WNDPROC proc) {
    alarm(300);
    if (server.display().empty()) std::exit(3);
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    static test_support::ScopedTestWindow window("Struck", 0, 0, 648, 526, proc);
    ShowWindow(window.get(), SW_SHOWNORMAL);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win32::SdlWindowOf(window.get()), &info)) std::exit(4);
    if (!test_support::StrikeFromOutside(server.display(), info.info.x11.window, blow)) std::exit(5);
    return window.get();
}

// Pumps for a while, as the game's loop would between frames.
void Pump(int rounds) {
    MSG msg;
    for (int i = 0; i < rounds; ++i) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        SDL_Delay(10);
    }
}

// The log the hook closes, and a thread that holds its lock for ever, as a write stuck on a
// stalled disk does.
FILE* g_log = nullptr;

void HoldTheLogForEver() {
    g_log = std::tmpfile();
    if (!g_log) std::exit(6);
    std::atomic<bool> held = false;
    std::thread([&held] {
        flockfile(g_log);
        held = true;
        for (;;) pause();
    }).detach();
    while (!held) SDL_Delay(1);
}

// Waits until the server has hung up the window's connection, as another client killed it.
void AwaitHangUp(HWND window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win32::SdlWindowOf(window), &info)) std::exit(7);
    pollfd p{ConnectionNumber(info.info.x11.display), POLLRDHUP, 0};
    if (poll(&p, 1, 60000) != 1 || !(p.revents & POLLRDHUP)) std::exit(8);
}

}  // namespace

// Whether Xlib tells of the loss or a fault on the dead connection comes first, the end comes
// within seconds even when the hook blocks for good: the line is told, and nothing after it.
TEST(DisplayConnection, LosingItEndsTheProcessWhenTheHookBlocks) {
    if (!test_support::PrivateXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool byAFault : {false, true}) {
        SCOPED_TRACE(byAFault ? "a fault on the dead connection" : "Xlib's I/O error");
        EXPECT_EXIT(
            {
                test_support::PrivateXServer server;
                HoldTheLogForEver();
                win32_SetDisplayLostHook([] {
                    std::fputs("the hook closed its log\n", g_log);
                    std::fclose(g_log);
                    std::fputs("the hook ran\n", stderr);
                });
                HWND window = StruckWindow(server, test_support::OutsideBlow::KillItsConnection, DefWindowProcA);
                if (byAFault) {
                    AwaitHangUp(window);
                    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                    *static_cast<volatile int*>(page) = 1;
                }
                Pump(500);
                std::exit(0);
            },
            testing::ExitedWithCode(1), "^The connection to the display was lost; VARNELD ends.\n$");
    }
}

TEST(DisplayConnection, LosingItRunsTheHookAndEndsTheProcessAtOnce) {
    if (!test_support::PrivateXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test_support::PrivateXServer server;
            win32_SetDisplayLostHook([] { std::fputs("the hook ran\n", stderr); });
            StruckWindow(server, test_support::OutsideBlow::KillItsConnection, DefWindowProcA);
            Pump(500);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "The connection to the display was lost; VARNELD ends.\nthe hook ran\n");
}

// The window procedure hears of it once; the failing requests on the gone window, then and at
// exit, end nothing.
TEST(DisplayConnection, AWindowDestroyedByAnotherProgramGetsOneDestroyMessage) {
    if (!test_support::PrivateXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test_support::PrivateXServer server;
            HWND window = StruckWindow(server, test_support::OutsideBlow::DestroyIt, CountingProc);
            for (int i = 0; i < 500 && g_destroyMessages == 0; ++i) {
                SetWindowTextA(window, "a request on the gone window");
                Pump(1);
            }
            Pump(20);
            std::exit(g_destroyMessages == 1 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "^The window was destroyed by another program.\n");
}

// A socket that takes connections and never answers them (a compositor stopped or hung) is told as
// silence within seconds, as is one whose queue is full, which takes none.
TEST(WaylandSeatQuestion, ASocketThatNeverAnswersIsSilence) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "its queue full" : "room in its queue");
        EXPECT_EXIT(
            {
                alarm(120);
                char runtime[] = "/tmp/varneld-silent-XXXXXX";
                if (!mkdtemp(runtime)) std::exit(3);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s/silent", runtime);
                const auto* at = reinterpret_cast<const sockaddr*>(&address);
                // A queue of none still takes one connection.
                int listener = socket(AF_UNIX, SOCK_STREAM, 0);
                if (bind(listener, at, sizeof address) != 0 || listen(listener, 0) != 0) std::exit(4);
                if (full && connect(socket(AF_UNIX, SOCK_STREAM, 0), at, sizeof address) != 0) std::exit(5);
                setenv("XDG_RUNTIME_DIR", runtime, 1);
                setenv("WAYLAND_DISPLAY", "silent", 1);
                unsetenv("WAYLAND_SOCKET");
                const bool silent = win32::AskCompositorForASeat() == win32::WaylandSeat::Silent;
                unlink(address.sun_path);
                rmdir(runtime);
                std::exit(silent ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
    }
}
