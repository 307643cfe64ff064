// The X display connection. Xlib's own handlers end the process through exit() on any error, and
// the exit handlers then shut SDL down over the same connection: on a dead one that waits for
// ever. Here a lost connection ends the process at once, and a window that another program
// destroyed reaches its window procedure as WM_DESTROY, so the program can still end in order.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/win32/bridge.h"
#include "platform/win32/window.h"

namespace {

void (*g_displayLostHook)() = nullptr;
XErrorHandler g_previousErrorHandler = nullptr;

// Once a window is gone, the requests already made on it and its shut-down fail in many ways.
bool g_aWindowIsGone = false;
std::vector<HWND> g_goneUntold;

bool MarkGone(unsigned long nativeId) {
    HWND__* w = win32::WindowOfNativeId(nativeId);
    if (!w) return false;
    if (!w->destroyedOutside) {
        w->destroyedOutside = true;
        g_goneUntold.push_back(w);
    }
    g_aWindowIsGone = true;
    return true;
}

int EndOnLostConnection(Display*) {
    std::fputs("The connection to the display was lost; VARNELD ends.\n", stderr);
    std::fflush(stderr);
    if (auto hook = std::exchange(g_displayLostHook, nullptr)) hook();
    std::fflush(nullptr);
    // Not exit(): its handlers would talk to the dead connection.
    _exit(1);
}

int AbsorbErrorsOfGoneWindows(Display* display, XErrorEvent* error) {
    if (g_aWindowIsGone) return 0;
    // Extension errors on it (GLX's bad drawable) name the window too.
    bool noSuchWindow = error->error_code == BadWindow || error->error_code == BadDrawable ||
                        error->error_code >= FirstExtensionError;
    if (noSuchWindow && MarkGone(error->resourceid)) return 0;
    return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
}

bool X11InfoOf(SDL_Window* window, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

void win32_SetDisplayLostHook(void (*hook)()) { g_displayLostHook = hook; }

namespace win32 {

void WatchDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0) return;
    XSetIOErrorHandler(EndOnLostConnection);
    // Set after SDL's own, which it passes the errors it does not expect on to.
    g_previousErrorHandler = XSetErrorHandler(AbsorbErrorsOfGoneWindows);
    // The raw events carry the window's destruction, which SDL does not report.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

unsigned long NativeWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    return X11InfoOf(window, &info) ? info.info.x11.window : 0;
}

void DestroyGoneWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    Display* display = X11InfoOf(window, &info) ? info.info.x11.display : nullptr;
    SDL_DestroyWindow(window);
    if (display) XSync(display, False);
}

void TakeNativeEvent(const SDL_SysWMmsg* msg) {
    if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify)
        MarkGone(msg->msg.x11.event.xdestroywindow.window);
}

void TellWindowsDestroyedOutside() {
    for (HWND window : std::exchange(g_goneUntold, {})) {
        if (!LiveWindow(window)) continue;
        std::fputs("The window was destroyed by another program.\n", stderr);
        std::fflush(stderr);
        Post(window, WM_DESTROY, 0, 0);
    }
}

}  // namespace win32
