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
// Whether the X display named by DISPLAY takes a connection, as SDL's X11 start-up asks.
bool XDisplayAnswers();
// Whether the peer of a connected socket has hung up. Safe in a signal handler.
bool SocketHungUp(int fd);
// SDL waits for a new window's first configure in a loop that a dead connection never leaves: a
// thread of its own watches the compositor's socket meanwhile, and should it hang up, the game
// ends as a lost display does, on the thread that started the watch. Once stopped, it ends nothing.
void WatchForAHangUp(int fd);
void StopWatchingForAHangUp();
// Ends the process as a lost connection does: the line, the hook, code 1. Safe in a signal
// handler until the hook.
[[noreturn]] void EndForLostDisplay();
// The Wayland compositor (wayland.cpp). Where in its order SDL would try Wayland, with the driver
// asked for, if any.
enum class WaylandTurn { Never, First, AfterX11 };
WaylandTurn SdlTurnOfWayland(const char* asked);
// The drivers asked for without Wayland, or X11 where none were asked for.
std::string DriversBesideWayland(const char* asked);
// What the compositor that SDL would connect to says, asked on a connection of its own for a few
// seconds at most: whether it offers a seat; Silent when it does not answer in time, Lost when it
// hangs up while asked. One that offers a seat stays connected, and watched for a hang-up, until
// LetGoOfTheCompositor; so is a connection handed over (WAYLAND_SOCKET), which is not asked.
enum class WaylandSeat { Unknown, Offered, Missing, Silent, Lost };
WaylandSeat AskCompositorForASeat();
// Ends the watch and closes the question's connection; true when the compositor had hung up.
bool LetGoOfTheCompositor();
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
