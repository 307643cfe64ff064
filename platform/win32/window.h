// Private to this folder: the window records and the message queue they share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/win32.h"

struct SDL_Window;
struct SDL_SysWMmsg;

struct HWND__ {
    std::uint32_t magic;
    SDL_Window* sdl;
    std::uint32_t sdlId;
    WNDPROC proc;
    std::string title;
    DWORD style;
    DWORD exStyle;
    LONG userStyle;
    RECT outer;  // screen rectangle as Windows would report it (frame, caption and menu included)
    bool minimised;
    unsigned long nativeId;  // the X window, 0 on other video drivers
    bool destroyedOutside;
};

namespace win32 {

constexpr std::uint32_t kWindowMagic = 0x57494E44;  // "WIND"

// Frame metrics of the emulated window decoration, used by AdjustWindowRect and GetSystemMetrics.
constexpr int kFrame = 4;
constexpr int kCaption = 19;
constexpr int kMenu = 19;

HWND__* LiveWindow(HWND window);
HWND__* WindowOfSdlId(std::uint32_t id);
HWND__* WindowOfNativeId(unsigned long id);

// The display connection (display.cpp). GuardDisplay is called before SDL's video starts,
// WatchDisplay once it is up, StopWatchingDisplay once it is down.
void GuardDisplay();
void WatchDisplay();
void StopWatchingDisplay();
// The Wayland compositor (wayland.cpp). Where in its order SDL would try Wayland, with the driver
// asked for, if any.
enum class WaylandTurn { Never, First, AfterX11 };
WaylandTurn SdlTurnOfWayland(const char* asked);
// Whether the compositor that SDL would connect to offers a seat, asked on a connection of its own.
enum class WaylandSeat { Unknown, Offered, Missing };
WaylandSeat AskCompositorForASeat();
// Where libwayland looks for the compositor's socket, or empty when nowhere.
std::string WaylandSocketPath();
// Whether the window's Wayland connection has failed; false on other video drivers.
bool WaylandConnectionFailed(SDL_Window* window);
// Keeps drag-and-drop and selection messages to the new window, and to any other on its display,
// from SDL.
void RefuseDropsAndSelections(SDL_Window* window);
// Ends the process as a lost connection does, when the server has hung up, or the compositor's
// connection has failed.
void EndIfDisplayLost();
unsigned long NativeWindowOf(SDL_Window* window);
void TakeNativeEvent(const SDL_SysWMmsg* msg);
// Posts WM_DESTROY to each window that another program destroyed since the last call.
void TellWindowsDestroyedOutside();
// Takes down an SDL window, whether or not the server still has it, and waits for the answers.
void DestroySdlWindow(SDL_Window* window);

// Posts a message to the back of the queue (no wake-up is needed: one thread pumps).
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Key state from SDL key events and scripted keys.
void SetKeyDown(int virtualKey, bool down);
void ClearKeys();
bool KeyDown(int virtualKey);

}  // namespace win32
