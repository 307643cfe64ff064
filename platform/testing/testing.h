// The test-control surface. Inert unless a test uses it: a virtual clock, scripted keys and mouse,
// scripted message-box answers with a record of every box shown, a per-frame hook called at each
// Present, a read-back of the presented picture, injected failures, holds that keep a worker
// thread at a named point until the test lets it go, and the points where a test program puts
// faults into the game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testctl {

// Puts every control back to its inert state.
void Reset();

// ---- Clock ----
// With the virtual clock on, timeGetTime returns its value; every reading then moves it on by
// stepPerRead milliseconds (0: only AdvanceClock moves it).
void UseVirtualClock(std::uint32_t startMs, std::uint32_t stepPerRead = 0);
void UseRealClock();
void AdvanceClock(std::uint32_t ms);
bool VirtualClockActive();
std::uint32_t ReadVirtualClock();  // one reading, with its step
std::uint32_t PeekVirtualClock();  // the value, without a step
// The real clock's readings moved on by ms, wrapping as the 32-bit counter does, so a test can
// bring the wrap near; 0 by default.
void ShiftRealClock(std::uint32_t ms);
std::uint32_t RealClockShift();

// ---- Keys and mouse ----
// Scripted keys replace the keyboard: GetAsyncKeyState reads only what SetKey set.
void ScriptKeys(bool on);
bool KeysScripted();
void SetKey(int virtualKey, bool down);
bool ScriptedKeyDown(int virtualKey);

// A key change at a virtual-clock time: when the clock reaches it, the key state changes and a
// WM_KEYDOWN or WM_KEYUP reaches the main window's queue, as a real key would.
struct KeyEvent {
    std::uint32_t atMs;
    int virtualKey;
    bool down;
    bool close;  // the window's close box instead of a key
};
void ScheduleKey(std::uint32_t atMs, int virtualKey, bool down);
void ScheduleClose(std::uint32_t atMs);
std::vector<KeyEvent> TakeDueKeys(std::uint32_t nowMs);
bool HasScheduledKeys();
std::uint32_t NextScheduledKeyTime();

void ScriptMouse(bool on);
bool MouseScripted();
void SetMouse(int x, int y);  // screen coordinates
void GetMouse(int* x, int* y);

// ---- Message boxes ----
struct MessageBoxRecord {
    std::string caption;
    std::string text;
    unsigned type;
    int answer;
};
// Answers for the next boxes, in order; a box with no answer waiting takes its first button.
void PushMessageBoxAnswer(int answer);
bool TakeMessageBoxAnswer(int* answer);
// Boxes are always recorded; with ScriptMessageBoxes on they are never shown on the screen.
void ScriptMessageBoxes(bool on);
bool MessageBoxesScripted();
void RecordMessageBox(const MessageBoxRecord& record);
std::vector<MessageBoxRecord> MessageBoxes();

// ---- Frames ----
// Called at each Present with the count of presents so far (1 for the first).
void SetFrameHook(std::function<void(int present)> hook);
void NotifyPresent();
int PresentCount();

// The last presented picture, 640x480 in 0xAARRGGBB, stored only while capture is on.
void CapturePresents(bool on);
bool CapturingPresents();
void StorePresentedPicture(const std::uint32_t* pixels, int width, int height);
std::vector<std::uint32_t> PresentedPicture(int* width, int* height);

// ---- Graphics libraries ----
// Called where the platform may just have loaded the system's graphics libraries (a GL window or
// context made), so a test program can keep them loaded; unlike the controls, Reset keeps it.
void SetGraphicsLoadedHook(void (*hook)());
void NotifyGraphicsLoaded();

// ---- System information ----
// Available physical memory as GlobalMemoryStatus reports it; a negative value restores the real one.
void OverrideAvailableMemory(long long bytes);
long long AvailableMemoryOverride();  // negative when none is set

// ---- Injected failures ----
// A named point in the platform that fails while its failure is set ("RegisterClassExA", ...).
void InjectFailure(std::string_view point, bool fail = true);
bool ShouldFail(std::string_view point);

// ---- Holds ----
// A thread that reaches a held point ("LoadFieldThread", ...) waits there until the test lets it
// go. A hold must be let go before anything waits for that thread; Reset lets every hold go.
void Hold(std::string_view point);
void LetGo(std::string_view point);
// Called by the code at the point: returns at once unless a test holds it.
void WaitWhileHeld(std::string_view point);
// Blocks the test until a thread waits at the held point.
void AwaitWaiter(std::string_view point);

// ---- Fault points ----
// Points where a test program of its own, built from the game's objects, puts faults into the
// game. The game sets no hook, and then each point does nothing; a hook runs on the thread that
// reaches its point, perhaps inside a signal handler.
struct FaultHooks {
    // Just before the video's exit handler is registered (registered false), and just after it.
    void (*videoExitHandler)(bool registered) = nullptr;
    // Once the display's sockets are known.
    void (*displaySockets)(const int* sockets, int count) = nullptr;
    // In the ending for a lost display, once its hook has run.
    void (*displayLostHookRan)() = nullptr;
};
void SetFaultHooks(const FaultHooks& hooks);
const FaultHooks& Faults();

}  // namespace testctl
