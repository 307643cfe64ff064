/*
 * Keeps every test control in process-wide singletons that the platform's readers query and the
 * test's setters change. One State, behind a recursive mutex, holds the clock, keys, mouse,
 * message boxes, frames, memory override and failure points. A separate Holds, with its own mutex
 * and condition variable, parks worker threads at named points. Reset swaps in a fresh State,
 * clears the fault hooks and lets every hold go, which wakes any parked thread. The
 * graphics-loaded hook sits in an atomic outside both, so Reset leaves it set.
 */
#include "platform/testing/testing.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace testctl {
namespace {

// One lock for all: tests touch these from the main thread, loaders may read them from others.
std::recursive_mutex g_mutex;

struct State {
    bool virtualClock = false;
    std::uint32_t clock = 0;
    // Added to clock after each ReadVirtualClock; 0 leaves the clock still between AdvanceClock
    // calls.
    std::uint32_t step = 0;
    std::uint32_t realShift = 0;
    bool keysScripted = false;
    // Indexed by virtual-key code; codes outside 0 to 255 are ignored when set and read as up.
    bool keys[256] = {};
    // Kept sorted by atMs ascending, which lets TakeDueKeys cut a due prefix.
    std::vector<KeyEvent> schedule;
    bool mouseScripted = false;
    int mouseX = 0;
    int mouseY = 0;
    // First in, first out: TakeMessageBoxAnswer removes from the front.
    std::vector<int> answers;
    bool boxesScripted = false;
    std::vector<MessageBoxRecord> boxes;
    std::function<void(int)> frameHook;
    int presents = 0;
    bool capture = false;
    std::vector<std::uint32_t> picture;
    int pictureWidth = 0;
    int pictureHeight = 0;
    // The transparent comparator lets string_view lookups run without building a std::string.
    std::set<std::string, std::less<>> failures;
    // Any negative value means no override.
    long long availableMemory = -1;
};

// A function-local static is built on first use, so the controls exist before any other static
// initialiser calls them.
State& S() {
    static State state;
    return state;
}

// Holds have a lock of their own, so a held thread never blocks the other controls.
struct Holds {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string, std::less<>> held;
    // Counts the threads parked at each point; entries are never erased, so a count can drop back
    // to 0.
    std::map<std::string, int, std::less<>> waiting;
};

Holds& H() {
    static Holds holds;
    return holds;
}

// Set once, before any other thread runs, and read from signal handlers too: no lock.
FaultHooks g_faultHooks;

void LetGoAll() {
    {
        std::lock_guard lock(H().mutex);
        H().held.clear();
    }
    // The notify comes after the unlock, and each waiter rechecks held, so none of them misses the
    // clear.
    H().changed.notify_all();
}

}  // namespace

void Reset() {
    {
        std::lock_guard lock(g_mutex);
        // This also zeroes the present count and drops the frame hook.
        S() = State{};
    }
    g_faultHooks = {};
    LetGoAll();
}

void SetFaultHooks(const FaultHooks& hooks) { g_faultHooks = hooks; }

const FaultHooks& Faults() { return g_faultHooks; }

void UseVirtualClock(std::uint32_t startMs, std::uint32_t stepPerRead) {
    std::lock_guard lock(g_mutex);
    S().virtualClock = true;
    S().clock = startMs;
    S().step = stepPerRead;
}

void UseRealClock() {
    std::lock_guard lock(g_mutex);
    S().virtualClock = false;
}

void AdvanceClock(std::uint32_t ms) {
    std::lock_guard lock(g_mutex);
    S().clock += ms;
}

bool VirtualClockActive() {
    std::lock_guard lock(g_mutex);
    return S().virtualClock;
}

// Returns the value before stepping: with start 1000 and step 16, the reads give 1000, 1016, 1032;
// the sum wraps modulo 2^32.
std::uint32_t ReadVirtualClock() {
    std::lock_guard lock(g_mutex);
    std::uint32_t now = S().clock;
    S().clock += S().step;
    return now;
}

std::uint32_t PeekVirtualClock() {
    std::lock_guard lock(g_mutex);
    return S().clock;
}

void ShiftRealClock(std::uint32_t ms) {
    std::lock_guard lock(g_mutex);
    S().realShift = ms;
}

std::uint32_t RealClockShift() {
    std::lock_guard lock(g_mutex);
    return S().realShift;
}

void ScriptKeys(bool on) {
    std::lock_guard lock(g_mutex);
    S().keysScripted = on;
}

bool KeysScripted() {
    std::lock_guard lock(g_mutex);
    return S().keysScripted;
}

void SetKey(int virtualKey, bool down) {
    std::lock_guard lock(g_mutex);
    if (virtualKey >= 0 && virtualKey < 256) S().keys[virtualKey] = down;
}

bool ScriptedKeyDown(int virtualKey) {
    std::lock_guard lock(g_mutex);
    return virtualKey >= 0 && virtualKey < 256 && S().keys[virtualKey];
}

namespace {
void Schedule(const KeyEvent& event) {
    std::lock_guard lock(g_mutex);
    auto& schedule = S().schedule;
    // Stable by time: events at one time keep the order they were scheduled in.
    auto at = std::upper_bound(schedule.begin(), schedule.end(), event,
                               [](const KeyEvent& a, const KeyEvent& b) { return a.atMs < b.atMs; });
    // Insertion goes after equal times: into 10, 20, 20, 30 a new 20 lands just before 30.
    schedule.insert(at, event);
}
}  // namespace

void ScheduleKey(std::uint32_t atMs, int virtualKey, bool down) { Schedule({atMs, virtualKey, down, false}); }

void ScheduleClose(std::uint32_t atMs) { Schedule({atMs, 0, false, true}); }

std::vector<KeyEvent> TakeDueKeys(std::uint32_t nowMs) {
    std::lock_guard lock(g_mutex);
    auto& schedule = S().schedule;
    // Everything before the first later event is due, equal times included: from 10, 20, 30 at now
    // 20, this takes 10 and 20 and leaves 30.
    auto end = std::find_if(schedule.begin(), schedule.end(), [&](const KeyEvent& e) { return e.atMs > nowMs; });
    std::vector<KeyEvent> due(schedule.begin(), end);
    schedule.erase(schedule.begin(), end);
    return due;
}

bool HasScheduledKeys() {
    std::lock_guard lock(g_mutex);
    return !S().schedule.empty();
}

std::uint32_t NextScheduledKeyTime() {
    std::lock_guard lock(g_mutex);
    // An empty schedule also gives 0, the same as an event at 0; HasScheduledKeys tells the two
    // apart.
    return S().schedule.empty() ? 0 : S().schedule.front().atMs;
}

void ScriptMouse(bool on) {
    std::lock_guard lock(g_mutex);
    S().mouseScripted = on;
}

bool MouseScripted() {
    std::lock_guard lock(g_mutex);
    return S().mouseScripted;
}

void SetMouse(int x, int y) {
    std::lock_guard lock(g_mutex);
    S().mouseX = x;
    S().mouseY = y;
}

void GetMouse(int* x, int* y) {
    std::lock_guard lock(g_mutex);
    *x = S().mouseX;
    *y = S().mouseY;
}

void PushMessageBoxAnswer(int answer) {
    std::lock_guard lock(g_mutex);
    S().answers.push_back(answer);
}

bool TakeMessageBoxAnswer(int* answer) {
    std::lock_guard lock(g_mutex);
    if (S().answers.empty()) return false;
    *answer = S().answers.front();
    S().answers.erase(S().answers.begin());
    return true;
}

void ScriptMessageBoxes(bool on) {
    std::lock_guard lock(g_mutex);
    S().boxesScripted = on;
}

bool MessageBoxesScripted() {
    std::lock_guard lock(g_mutex);
    return S().boxesScripted;
}

void RecordMessageBox(const MessageBoxRecord& record) {
    std::lock_guard lock(g_mutex);
    S().boxes.push_back(record);
}

std::vector<MessageBoxRecord> MessageBoxes() {
    std::lock_guard lock(g_mutex);
    return S().boxes;
}

void SetFrameHook(std::function<void(int)> hook) {
    std::lock_guard lock(g_mutex);
    S().frameHook = std::move(hook);
}

// The hook and count are copied under the lock and the call is made outside it. Other threads are
// not blocked while the hook runs, and a hook that replaces itself does not destroy the function
// that is running.
void NotifyPresent() {
    std::function<void(int)> hook;
    int count;
    {
        std::lock_guard lock(g_mutex);
        count = ++S().presents;
        hook = S().frameHook;
    }
    if (hook) hook(count);
}

int PresentCount() {
    std::lock_guard lock(g_mutex);
    return S().presents;
}

void CapturePresents(bool on) {
    std::lock_guard lock(g_mutex);
    S().capture = on;
}

bool CapturingPresents() {
    std::lock_guard lock(g_mutex);
    return S().capture;
}

void StorePresentedPicture(const std::uint32_t* pixels, int width, int height) {
    std::lock_guard lock(g_mutex);
    // The size_t cast comes before the multiply, so width times height is computed in size_t
    // rather than int.
    S().picture.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    S().pictureWidth = width;
    S().pictureHeight = height;
}

std::vector<std::uint32_t> PresentedPicture(int* width, int* height) {
    std::lock_guard lock(g_mutex);
    if (width) *width = S().pictureWidth;
    if (height) *height = S().pictureHeight;
    return S().picture;
}

namespace {
// Atomic, so NotifyGraphicsLoaded needs no lock from any thread.
std::atomic<void (*)()> g_graphicsLoadedHook{nullptr};
}  // namespace

void SetGraphicsLoadedHook(void (*hook)()) { g_graphicsLoadedHook = hook; }

void NotifyGraphicsLoaded() {
    if (auto hook = g_graphicsLoadedHook.load()) hook();
}

void OverrideAvailableMemory(long long bytes) {
    std::lock_guard lock(g_mutex);
    S().availableMemory = bytes;
}

long long AvailableMemoryOverride() {
    std::lock_guard lock(g_mutex);
    return S().availableMemory;
}

void InjectFailure(std::string_view point, bool fail) {
    std::lock_guard lock(g_mutex);
    // Setting a point twice keeps one entry; clearing an unset point does nothing.
    if (fail)
        S().failures.emplace(point);
    else if (auto it = S().failures.find(point); it != S().failures.end())
        S().failures.erase(it);
}

bool ShouldFail(std::string_view point) {
    std::lock_guard lock(g_mutex);
    return S().failures.find(point) != S().failures.end();
}

// No notify is needed, because a hold only stops threads that reach WaitWhileHeld afterwards.
void Hold(std::string_view point) {
    std::lock_guard lock(H().mutex);
    H().held.emplace(point);
}

void LetGo(std::string_view point) {
    {
        std::lock_guard lock(H().mutex);
        if (auto it = H().held.find(point); it != H().held.end()) H().held.erase(it);
    }
    H().changed.notify_all();
}

void WaitWhileHeld(std::string_view point) {
    std::unique_lock lock(H().mutex);
    // A point that is not held returns without touching the waiting counts.
    if (H().held.find(point) == H().held.end()) return;
    auto waiter = H().waiting.try_emplace(std::string(point), 0).first;
    ++waiter->second;
    // Wakes AwaitWaiter, which watches the count just raised.
    H().changed.notify_all();
    H().changed.wait(lock, [&] { return H().held.find(point) == H().held.end(); });
    // The map iterator stays valid across the wait, because map entries keep their place when
    // other keys are inserted and none are erased.
    --waiter->second;
}

void AwaitWaiter(std::string_view point) {
    std::unique_lock lock(H().mutex);
    // Returns only once at least one thread is parked at the point; the predicate covers spurious
    // wakeups.
    H().changed.wait(lock, [&] {
        auto it = H().waiting.find(point);
        return it != H().waiting.end() && it->second > 0;
    });
}

}  // namespace testctl
