#include "platform/win32/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"

namespace {

struct WindowClass {
    WNDPROC proc;
    UINT style;
};

std::map<std::string, WindowClass>& Classes() {
    static std::map<std::string, WindowClass> classes;
    return classes;
}

std::vector<std::unique_ptr<HWND__>>& Windows() {
    static std::vector<std::unique_ptr<HWND__>> windows;
    return windows;
}

int g_cursorCount = 0;
bool g_startFailureTold = false;

// The client area's screen origin for the outer rectangle of a decorated window.
POINT ClientOrigin(const HWND__& w) {
    bool decorated = (w.style & WS_CAPTION) == WS_CAPTION;
    POINT p{w.outer.left, w.outer.top};
    if (decorated) {
        p.x += win32::kFrame;
        p.y += win32::kFrame + win32::kCaption;
    }
    return p;
}

// Drivers that open no window anyone can see.
bool ShowsNothing(const char* driver) {
    return !driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
           SDL_strcmp(driver, "evdev") == 0;
}

// Windows go away with the process; SDL's video must be shut down for that. The windows go first,
// each in the way that also holds for one another program has just destroyed.
void QuitVideo() {
    auto& windows = Windows();
    for (auto& w : windows)
        if (w->sdl) win32::DestroySdlWindow(w->sdl);
    windows.clear();
    win32::LetGoOfTheCompositor();
    SDL_Quit();
    win32::StopWatchingDisplay();
}

constexpr char kNoDisplayStart[] = "No display was found (";
constexpr char kNoDisplayEnd[] =
    "), so no window can open. Run it on a desktop, or set SDL_VIDEODRIVER=offscreen to run it unseen.";

// Always on stderr; in a box too where one can still show (a test only records it).
void TellNoDisplay() {
    static constexpr char kCaption[] = "No display";
    const std::string text = std::string(kNoDisplayStart) + "no X11 or Wayland display answers" + kNoDisplayEnd;
    win32::TellStartFailure(text);
    if (!testctl::MessageBoxesScripted()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kCaption, text.c_str(), nullptr);
    testctl::RecordMessageBox({kCaption, text, MB_OK | MB_ICONERROR, IDOK});
}

// On stderr only, here and below: a box would need the compositor that cannot be played on.
void TellCompositorUnplayable(win32::WaylandSeat seat) {
    win32::TellStartFailure(seat == win32::WaylandSeat::Silent
                                ? "The Wayland compositor does not answer, so VARNELD cannot be played on it."
                                : "The Wayland compositor offers no keyboard (it has no seat), so VARNELD cannot be "
                                  "played on it.");
}

// Where no X display answered either.
void TellNoPlayableDisplay(win32::WaylandSeat seat) {
    win32::TellStartFailure(std::string(kNoDisplayStart) + "no X11 display answers, and the Wayland compositor " +
                            (seat == win32::WaylandSeat::Silent ? "does not answer" : "offers no keyboard: it has no seat") +
                            kNoDisplayEnd);
}

// Whatever the environment lists.
void HoldSdlTo(const std::string& drivers) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
}

// Where SDL would try Wayland, the compositor is asked first, unless SDL takes an X display that
// answers before it: then Wayland is left out, so that the X display, should it fail, does not
// fall through to an unasked compositor. So is a compositor that cannot be played on, told where
// it is SDL's first choice. Returns false once told; *unplayable holds the compositor's answer
// when it was left out for it.
bool KeepSdlOffAnUnplayableCompositor(const char* asked, win32::WaylandSeat* unplayable) {
    using win32::WaylandSeat;
    const win32::WaylandTurn turn = win32::SdlTurnOfWayland(asked);
    if (turn == win32::WaylandTurn::Never) return true;
    if (turn == win32::WaylandTurn::AfterX11 && win32::XDisplayAnswers()) {
        HoldSdlTo(win32::DriversBesideWayland(asked));
        return true;
    }
    const WaylandSeat seat = win32::AskCompositorForASeat();
    if (seat == WaylandSeat::Lost) win32::EndForLostDisplay();
    if (seat != WaylandSeat::Missing && seat != WaylandSeat::Silent) return true;
    if (turn == win32::WaylandTurn::First) {
        TellCompositorUnplayable(seat);
        return false;
    }
    HoldSdlTo(win32::DriversBesideWayland(asked));
    *unplayable = seat;
    return true;
}

}  // namespace

namespace win32 {

bool EnsureVideo() {
    static int state = 0;  // 0 not tried, 1 up, -1 failed
    if (state == 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
        // Asked for through the environment variable or the hint of the same name.
        // Kept, as holding SDL to a list replaces the hint.
        const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        const std::string asked = hint ? hint : "";
        // Before SDL's video, so that SDL keeps the game's X handlers as the ones it puts back.
        win32::GuardDisplay();
        WaylandSeat unplayable = WaylandSeat::Unknown;
        if (!KeepSdlOffAnUnplayableCompositor(asked.c_str(), &unplayable)) {
            state = -1;
            return false;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
            state = 1;
            const char* driver = SDL_GetCurrentVideoDriver();
            if (!driver || SDL_strcmp(driver, "wayland") != 0) LetGoOfTheCompositor();
            // The game takes no drops: its windows are made without the mark that invites them.
            for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
                SDL_EventState(type, SDL_DISABLE);
            // The records outlive the exit handler that reads them.
            Windows();
            // A test program's fault in an exit handler comes after the video's shut-down, or before it.
            if (auto hook = testctl::Faults().videoExitHandler) hook(false);
            std::atexit(QuitVideo);
            if (auto hook = testctl::Faults().videoExitHandler) hook(true);
            // SDL falls back to a driver that shows nothing when no display answers; unasked,
            // the game would run unseen until killed.
            if (asked.empty() && ShowsNothing(driver)) {
                SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
                state = -1;
                TellNoDisplay();
            } else {
                WatchDisplay();
            }
        } else if (unplayable != WaylandSeat::Unknown) {
            TellNoPlayableDisplay(unplayable);
            state = -1;
        } else {
            TellStartFailure(std::string("SDL video could not start: ") + SDL_GetError());
            state = -1;
        }
    }
    return state == 1;
}

void WindowOpened() {
    // Should the compositor have gone meanwhile, it is as lost as in play.
    if (LetGoOfTheCompositor()) EndForLostDisplay();
}

void TellStartFailure(const std::string& line) {
    // A compositor lost while the window opened is the true reason.
    if (LetGoOfTheCompositor()) EndForLostDisplay();
    if (g_startFailureTold) return;
    g_startFailureTold = true;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

HWND__* LiveWindow(HWND window) {
    for (auto& w : Windows())
        if (w.get() == window) return w.get();
    return nullptr;
}

HWND__* WindowOfSdlId(std::uint32_t id) {
    for (auto& w : Windows())
        if (w->sdlId == id) return w.get();
    return nullptr;
}

HWND__* WindowOfNativeId(unsigned long id) {
    if (id == 0) return nullptr;
    for (auto& w : Windows())
        if (w->nativeId == id) return w.get();
    return nullptr;
}

SDL_Window* SdlWindowOf(HWND window) {
    HWND__* w = LiveWindow(window);
    return w ? w->sdl : nullptr;
}

HWND MainWindow() { return Windows().empty() ? nullptr : Windows().front().get(); }

}  // namespace win32

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    if (testctl::ShouldFail("RegisterClassExA")) return 0;
    auto& classes = Classes();
    if (classes.count(windowClass->lpszClassName)) return 0;  // already registered, as on Windows
    classes[windowClass->lpszClassName] = {windowClass->lpfnWndProc, windowClass->style};
    return static_cast<ATOM>(0xC000 + classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    return className && Classes().erase(className) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto cls = Classes().find(className ? className : "");
    if (cls == Classes().end()) return nullptr;
    if (testctl::ShouldFail("CreateWindowExA") || !win32::EnsureVideo()) return nullptr;

    auto w = std::make_unique<HWND__>();
    w->magic = win32::kWindowMagic;
    w->proc = cls->second.proc;
    w->title = title ? title : "";
    w->style = style;
    w->exStyle = exStyle;
    w->userStyle = static_cast<LONG>(style);
    w->outer = {x, y, x + width, y + height};
    w->minimised = false;

    POINT origin = ClientOrigin(*w);
    int clientW = width, clientH = height;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        clientW -= 2 * win32::kFrame;
        clientH -= 2 * win32::kFrame + win32::kCaption;
    }
    clientW = std::max(clientW, 1);
    clientH = std::max(clientH, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    w->sdl = SDL_CreateWindow(w->title.c_str(), origin.x, origin.y, clientW, clientH, flags);
    if (!w->sdl) {
        win32::EndIfDisplayLost();
        win32::TellStartFailure(std::string("The window could not be created: ") + SDL_GetError());
        return nullptr;
    }
    testctl::NotifyGraphicsLoaded();
    win32::RefuseDropsAndSelections(w->sdl);
    w->sdlId = SDL_GetWindowID(w->sdl);
    w->nativeId = win32::NativeWindowOf(w->sdl);
    HWND handle = w.get();
    Windows().push_back(std::move(w));
    SendMessageA(handle, WM_CREATE, 0, 0);
    return handle;
}

BOOL DestroyWindow(HWND window) {
    auto& windows = Windows();
    auto it = std::find_if(windows.begin(), windows.end(), [&](auto& w) { return w.get() == window; });
    if (it == windows.end()) return FALSE;
    SendMessageA(window, WM_DESTROY, 0, 0);
    if ((*it)->sdl) win32::DestroySdlWindow((*it)->sdl);
    windows.erase(it);
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    HWND__* w = win32::LiveWindow(window);
    if (!w) return FALSE;
    BOOL wasVisible = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(w->sdl);
        return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        SDL_ShowWindow(w->sdl);
        SDL_MinimizeWindow(w->sdl);
        w->minimised = true;
        SendMessageA(window, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 1), 0);
        return wasVisible;
    default:
        SDL_ShowWindow(w->sdl);
        if (command == SW_RESTORE) SDL_RestoreWindow(w->sdl);
        w->minimised = false;
        // Showing activates the window at once, as the activation message arrives inside ShowWindow.
        SendMessageA(window, WM_ACTIVATE, MAKELONG(WA_ACTIVE, 0), 0);
        return wasVisible;
    }
}

BOOL UpdateWindow(HWND window) { return win32::LiveWindow(window) ? TRUE : FALSE; }

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) return FALSE;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        rect->left -= win32::kFrame;
        rect->right += win32::kFrame;
        rect->top -= win32::kFrame + win32::kCaption;
        rect->bottom += win32::kFrame;
    }
    if (menu) rect->top -= win32::kMenu;
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        SDL_DisplayMode mode{};
        if (!win32::EnsureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return index == SM_CXSCREEN ? 640 : 480;
        return index == SM_CXSCREEN ? mode.w : mode.h;
    }
    case SM_CYCAPTION: return win32::kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CYMENU: return win32::kMenu;
    case SM_CXFRAME:
    case SM_CYFRAME: return win32::kFrame;
    default: return 0;
    }
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    HWND__* w = win32::LiveWindow(window);
    if (!w || !rect) return FALSE;
    *rect = w->outer;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    HWND__* w = win32::LiveWindow(window);
    if (!w || !rect) return FALSE;
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    *rect = {0, 0, width, height};
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    HWND__* w = win32::LiveWindow(window);
    if (!text || maxCount <= 0) return 0;
    if (!w) {
        text[0] = '\0';
        return 0;
    }
    int n = static_cast<int>(std::min<std::size_t>(w->title.size(), static_cast<std::size_t>(maxCount - 1)));
    std::memcpy(text, w->title.data(), static_cast<std::size_t>(n));
    text[n] = '\0';
    return n;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    HWND__* w = win32::LiveWindow(window);
    if (!w) return FALSE;
    w->title = text ? text : "";
    SDL_SetWindowTitle(w->sdl, w->title.c_str());
    return TRUE;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    HWND__* w = win32::LiveWindow(window);
    if (!w) return 0;
    if (index == GWL_STYLE) {
        LONG old = w->userStyle;
        w->userStyle = value;
        SDL_SetWindowBordered(w->sdl, (static_cast<DWORD>(value) & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
        return old;
    }
    return 0;
}

LONG GetWindowLongA(HWND window, int index) {
    HWND__* w = win32::LiveWindow(window);
    if (!w) return 0;
    if (index == GWL_STYLE) return w->userStyle;
    if (index == GWL_EXSTYLE) return static_cast<LONG>(w->exStyle);
    return 0;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
    HWND__* w = win32::LiveWindow(window);
    if (!w) return FALSE;
    constexpr UINT kNoSize = 0x0001, kNoMove = 0x0002;
    if (!(flags & kNoMove)) {
        LONG width = w->outer.right - w->outer.left, height = w->outer.bottom - w->outer.top;
        w->outer = {x, y, x + width, y + height};
    }
    if (!(flags & kNoSize)) {
        w->outer.right = w->outer.left + cx;
        w->outer.bottom = w->outer.top + cy;
    }
    return TRUE;
}

BOOL IsIconic(HWND window) {
    HWND__* w = win32::LiveWindow(window);
    return w && w->minimised;
}

HWND GetActiveWindow() { return win32::MainWindow(); }
HWND GetFocus() { return win32::MainWindow(); }

// Windows here have no menus.
HMENU GetMenu(HWND) { return nullptr; }
DWORD CheckMenuItem(HMENU, UINT, UINT) { return MF_DOESNOTEXIST; }

// Icons and cursors are tokens: the window system draws its own.
HICON LoadIconA(HINSTANCE, LPCSTR name) {
    static int token;
    return name ? reinterpret_cast<HICON>(&token) : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    static int token;
    return name ? reinterpret_cast<HCURSOR>(&token) : nullptr;
}

int ShowCursor(BOOL show) {
    g_cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCount;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    int x = 0, y = 0;
    if (testctl::MouseScripted())
        testctl::GetMouse(&x, &y);
    else if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_GetGlobalMouseState(&x, &y);
    *point = {x, y};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (testctl::MouseScripted()) {
        testctl::SetMouse(x, y);
        return TRUE;
    }
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_WarpMouseGlobal(x, y) == 0;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    HWND__* w = win32::LiveWindow(window);
    if (!w || !point) return FALSE;
    POINT origin = ClientOrigin(*w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    HWND__* w = win32::LiveWindow(window);
    if (!w || !point) return FALSE;
    POINT origin = ClientOrigin(*w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL win32_StartFailureTold() { return g_startFailureTold ? TRUE : FALSE; }

HINSTANCE GetModuleHandleA(LPCSTR name) {
    static int module;
    return name ? nullptr : reinterpret_cast<HINSTANCE>(&module);
}
