#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Xlib's macros come after gtest, which they would break.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"
#include "tests/test_window.h"
#include "tests/test_x_server.h"

// Each case runs in a fresh process (video starts once per process) on an X server of its own.
// The alarm turns a hang into a failure.

namespace {

int g_destroyMessages = 0;

LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) ++g_destroyMessages;
    return DefWindowProcA(window, message, wParam, lParam);
}

// In the child: a window of its own on a new server, shown, and struck from another client.
HWND StruckWindow(test_support::PrivateXServer& server, test_support::OutsideBlow blow, WNDPROC proc) {
    alarm(60);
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

}  // namespace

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
