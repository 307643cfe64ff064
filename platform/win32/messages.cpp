/*
 * Builds a Win32 message loop on SDL. PumpEvents polls SDL, turns each event into MSG records on
 * one process-wide deque, and PeekMessage and GetMessage hand them out. WM_QUIT is not queued; it
 * is made from a flag once the queue is empty. Key state lives in a 256-entry table fed by SDL key
 * and mouse events, or comes from a test script when keys are scripted. When a test drives a
 * virtual clock, waits move that clock to the next scheduled key instead of sleeping.
 */
#include <SDL2/SDL.h>

#include <chrono>
#include <deque>
#include <thread>

#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"
#include "platform/win32/window.h"

namespace {

// First in, first out: Post appends and TakeMessage reads the front.
std::deque<MSG>& Queue() {
    static std::deque<MSG> queue;
    return queue;
}

// How many milliseconds before the end of a timed wait SDL's event wait gives way to a sleep.
constexpr long long kSdlWaitSlackMs = 3;

// How long before the end of a timed wait the thread stops sleeping.
constexpr std::chrono::microseconds kWakeEarly(1000);

// Kept outside the queue so WM_QUIT is handed out only after every queued message.
bool g_quitPosted = false;
int g_quitCode = 0;
// Indexed by virtual-key code; SetKeyDown only writes 1 to 255.
bool g_keys[256] = {};

// Keypad keys and each side's modifiers are matched by scancode first; the rest go by keycode,
// e.g. SDLK_c gives 'A' + 2 = 'C'. Unmapped keys give 0, which callers drop.
int VirtualKeyOf(const SDL_Keysym& key) {
    switch (key.scancode) {
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_1: return VK_NUMPAD1;
    case SDL_SCANCODE_KP_2: return VK_NUMPAD2;
    case SDL_SCANCODE_KP_3: return VK_NUMPAD3;
    case SDL_SCANCODE_KP_4: return VK_NUMPAD4;
    case SDL_SCANCODE_KP_5: return VK_NUMPAD5;
    case SDL_SCANCODE_KP_6: return VK_NUMPAD6;
    case SDL_SCANCODE_KP_7: return VK_NUMPAD7;
    case SDL_SCANCODE_KP_8: return VK_NUMPAD8;
    case SDL_SCANCODE_KP_9: return VK_NUMPAD9;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    default: break;
    }
    SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + static_cast<int>(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + static_cast<int>(k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + static_cast<int>(k - SDLK_F1);
    switch (k) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PAUSE: return VK_PAUSE;
    default: return 0;
    }
}

// Repeat count 1 in bits 0 to 15, the low scancode byte in bits 16 to 23, bit 30 for repeats and
// releases, bit 31 for releases; a release of scancode 4 gives 0xC0040001.
LPARAM KeyLParam(int scancode, bool down, bool repeat) {
    DWORD l = 1u | (static_cast<DWORD>(scancode & 0xFF) << 16);
    if (repeat || !down) l |= 1u << 30;
    if (!down) l |= 1u << 31;
    return static_cast<LPARAM>(l);
}

void PostKey(HWND window, int vk, int scancode, bool down, bool repeat) {
    // The caller has already updated the key table, so a key with no window still counts as down
    // or up.
    if (!window) return;
    win32::Post(window, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), KeyLParam(scancode, down, repeat));
}

void TranslateSdlEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // SDL's Wayland back end tells a lost compositor so.
        win32::EndIfDisplayLost();
        // Posted rather than quitting, so the main window's procedure handles it like any
        // WM_CLOSE.
        if (HWND main = win32::MainWindow()) win32::Post(main, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT: {
        HWND__* w = win32::WindowOfSdlId(e.window.windowID);
        if (!w) break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: win32::Post(w, WM_CLOSE, 0, 0); break;
        // The minimised flag lets restore or maximise post an activation only when leaving the
        // minimised state; the high word of wParam carries that flag.
        case SDL_WINDOWEVENT_MINIMIZED:
            w->minimised = true;
            win32::Post(w, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 1), 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (w->minimised) {
                w->minimised = false;
                win32::Post(w, WM_ACTIVATE, MAKELONG(WA_ACTIVE, 0), 0);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            win32::Post(w, WM_ACTIVATE, MAKELONG(WA_ACTIVE, w->minimised ? 1 : 0), 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys are known only while the window has the focus; none stays stuck down.
            win32::ClearKeys();
            win32::Post(w, WM_ACTIVATE, MAKELONG(WA_INACTIVE, w->minimised ? 1 : 0), 0);
            break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        int vk = VirtualKeyOf(e.key.keysym);
        if (vk == 0) break;
        win32::SetKeyDown(vk, down);
        HWND__* w = win32::WindowOfSdlId(e.key.windowID);
        PostKey(w ? w : win32::MainWindow(), vk, e.key.keysym.scancode, down, e.key.repeat != 0);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Any button other than left or right counts as middle: its state is recorded, but msg
        // stays 0 and nothing is posted.
        int vk = e.button.button == SDL_BUTTON_LEFT ? VK_LBUTTON
                 : e.button.button == SDL_BUTTON_RIGHT ? VK_RBUTTON
                                                       : VK_MBUTTON;
        win32::SetKeyDown(vk, down);
        HWND__* w = win32::WindowOfSdlId(e.button.windowID);
        if (!w) break;
        UINT msg = vk == VK_LBUTTON ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                   : vk == VK_RBUTTON ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                                      : 0;
        // x goes in the low word of lParam, y in the high word.
        if (msg) win32::Post(w, msg, 0, MAKELONG(e.button.x, e.button.y));
        break;
    }
    case SDL_SYSWMEVENT: win32::TakeNativeEvent(e.syswm.msg); break;
    default: break;
    }
}

// Scripted key changes that the virtual clock has reached.
void DeliverScheduledKeys() {
    if (!testctl::HasScheduledKeys()) return;
    // A close entry posts WM_CLOSE to the main window; any other sets the scripted key state and
    // posts the key with scancode 0 and no repeat.
    for (const auto& key : testctl::TakeDueKeys(testctl::PeekVirtualClock())) {
        if (key.close) {
            if (HWND main = win32::MainWindow()) win32::Post(main, WM_CLOSE, 0, 0);
            continue;
        }
        testctl::SetKey(key.virtualKey, key.down);
        PostKey(win32::MainWindow(), key.virtualKey, 0, key.down, false);
    }
}

// Queued messages come before a pending quit. With remove false, the message stays where it is,
// which is how the wait functions peek.
bool TakeMessage(MSG* msg, bool remove) {
    auto& queue = Queue();
    if (!queue.empty()) {
        *msg = queue.front();
        if (remove) queue.pop_front();
        return true;
    }
    if (g_quitPosted) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(g_quitCode), 0, timeGetTime(), {0, 0}};
        if (remove) g_quitPosted = false;
        return true;
    }
    return false;
}

}  // namespace

namespace win32 {

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed for messages to the thread; the time comes from timeGetTime and the
    // point is left at zero.
    Queue().push_back(MSG{window, message, wParam, lParam, timeGetTime(), {0, 0}});
}

void SetKeyDown(int virtualKey, bool down) {
    if (virtualKey > 0 && virtualKey < 256) g_keys[virtualKey] = down;
}

void ClearKeys() {
    for (bool& k : g_keys) k = false;
}

// Codes outside 1 to 255 are never down. The source is chosen at each call: the test script or
// g_keys.
bool KeyDown(int virtualKey) {
    if (virtualKey <= 0 || virtualKey >= 256) return false;
    // The unary plus turns both captureless lambdas into plain function pointers, so the two
    // branches have one type.
    bool (*down)(int) = testctl::KeysScripted() ? +[](int vk) { return testctl::ScriptedKeyDown(vk); }
                                                : +[](int vk) { return g_keys[vk]; };
    switch (virtualKey) {
    // A generic Shift, Ctrl or Alt code is down if either side is.
    case VK_SHIFT: return down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT);
    case VK_CONTROL: return down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL);
    case VK_MENU: return down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU);
    default: return down(virtualKey);
    }
}

void PumpEvents() {
    // Works without SDL's event system; only the SDL polling is skipped. Real events come first,
    // then windows destroyed outside, then scheduled keys.
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) TranslateSdlEvent(e);
    }
    TellWindowsDestroyedOutside();
    DeliverScheduledKeys();
}

}  // namespace win32

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT remove) {
    if (!msg) return FALSE;
    win32::PumpEvents();
    // The window and range filters are ignored, so every message matches; only PM_REMOVE decides
    // whether it is popped.
    return TakeMessage(msg, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
    // A null msg gives -1; otherwise this blocks until a message comes, and FALSE is returned only
    // for WM_QUIT.
    if (!msg) return -1;
    win32::PumpEvents();
    while (!TakeMessage(msg, true)) {
        WaitMessage();
        win32::PumpEvents();
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// TRUE for key messages, but no message is posted.
BOOL TranslateMessage(const MSG* msg) {
    // Character messages are not used by anything here.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP);
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // Messages for a window that is no longer live, or for a null window, are dropped with 0.
    HWND__* w = win32::LiveWindow(msg->hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Synchronous: the procedure is called at once, ahead of anything queued.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND__* w = win32::LiveWindow(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window posts to the thread; a non-null handle that is not live is refused.
    if (window && !win32::LiveWindow(window)) return FALSE;
    win32::Post(window, message, wParam, lParam);
    return TRUE;
}

// Only a flag is set; a second call overwrites the code, and the quit is handed out once.
void PostQuitMessage(int exitCode) {
    g_quitPosted = true;
    g_quitCode = exitCode;
}

// Returns TRUE as soon as a message is waiting, without removing it. Without SDL events nothing
// can arrive, so it returns at once; otherwise each round waits up to 100 ms and pumps again.
BOOL WaitMessage() {
    MSG msg;
    for (;;) {
        win32::PumpEvents();
        if (TakeMessage(&msg, false)) return TRUE;
        if (testctl::VirtualClockActive()) {
            // Nothing real will come while a test drives the clock: move it to the next key event.
            if (!testctl::HasScheduledKeys()) return TRUE;
            std::uint32_t next = testctl::NextScheduledKeyTime(), now = testctl::PeekVirtualClock();
            if (next > now) testctl::AdvanceClock(next - now);
            continue;
        }
        if (!SDL_WasInit(SDL_INIT_EVENTS)) return TRUE;
        SDL_WaitEventTimeout(nullptr, 100);
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
    // Only waits with no handles are served; any other count gives WAIT_FAILED.
    if (count != 0) return WAIT_FAILED;
    MSG msg;
    win32::PumpEvents();
    if (TakeMessage(&msg, false)) return WAIT_OBJECT_0;
    // A test driving the clock decides when time passes; nothing real is waited for.
    if (testctl::VirtualClockActive() || milliseconds == 0) return WAIT_TIMEOUT;
    const bool forever = milliseconds == INFINITE;
    // The end is a clock reading, not a span from now, so a caller that counts in readings wakes
    // in the millisecond it asked for rather than one later.
    const auto end = win32::InstantOfReading(timeGetTime()) + std::chrono::milliseconds(milliseconds);
    const bool events = SDL_WasInit(SDL_INIT_EVENTS) != 0;
    for (;;) {
        const auto left = end - std::chrono::steady_clock::now();
        if (!forever && left <= std::chrono::steady_clock::duration::zero()) return WAIT_TIMEOUT;
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        // With 20 ms left, SDL waits 17 ms and the loop measures again; once 3 ms or less remain,
        // the thread sleeps until 1 ms before the end and spins through the rest.
        if (events && (forever || leftMs > kSdlWaitSlackMs)) {
            // SDL's wait counts whole milliseconds of its own clock and may wake late: it stops
            // short of the end, and the rest is slept to the instant.
            SDL_WaitEventTimeout(nullptr, forever ? 100 : static_cast<int>(leftMs - kSdlWaitSlackMs));
        } else if (forever) {
            // An endless wait without SDL events checks every 10 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            // A sleeping thread may wake late on a busy machine; the last moments pass awake.
            if (std::chrono::steady_clock::now() < end - kWakeEarly) std::this_thread::sleep_until(end - kWakeEarly);
            while (std::chrono::steady_clock::now() < end) {
            }
        }
        // After each wake, events are pumped and checked; a message ends the wait, and otherwise
        // the next round tests the time left.
        win32::PumpEvents();
        if (TakeMessage(&msg, false)) return WAIT_OBJECT_0;
    }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    // WM_CLOSE destroys the window; every other message returns 0.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

// Only the high "down" bit is ever set; no toggle or "pressed since last call" bit. GetKeyState
// gives the same answer.
SHORT GetAsyncKeyState(int virtualKey) { return win32::KeyDown(virtualKey) ? static_cast<SHORT>(0x8000) : 0; }

SHORT GetKeyState(int virtualKey) { return GetAsyncKeyState(virtualKey); }
