/*
 * Emulates Windows critical sections and threads on the C++ standard library. A critical section
 * keeps a heap-allocated recursive mutex in its impl pointer: InitializeCriticalSection must come
 * before Enter, TryEnter or Leave, and DeleteCriticalSection frees it. CreateThread builds a
 * ThreadObject shared between a detached std::thread and the HandleHolder it returns as the
 * HANDLE. The thread blocks until started is set, runs the routine, then stores the exit code,
 * sets finished and notifies. ResumeThread, WaitForSingleObject, GetExitCodeThread and the
 * priority calls reach that state through the handle under its mutex.
 */
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/win32/kernel_object.h"
#include "platform/win32/win32.h"

namespace {

// The mutex guards every field below; changed is notified when started or finished turns true.
struct ThreadObject : win32::KernelObject {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool finished = false;
    // Stays STILL_ACTIVE until the routine returns, so GetExitCodeThread on a running thread
    // reports STILL_ACTIVE.
    DWORD exitCode = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    // Detached as soon as it is created, so it is never joined.
    std::thread thread;

};

// A thread outlives its handle, so the handle holds one reference to the shared state and the
// running thread the other.
struct HandleHolder : win32::KernelObject {
    std::shared_ptr<ThreadObject> thread;
};

// Null for a null handle, for INVALID_HANDLE_VALUE, or when the dynamic_cast finds a kernel object
// that is not a HandleHolder.
HandleHolder* HolderOf(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    return dynamic_cast<HandleHolder*>(static_cast<win32::KernelObject*>(handle));
}

// Hands back its own shared_ptr, which keeps the state alive for the rest of the caller's work.
std::shared_ptr<ThreadObject> SharedThreadOf(HANDLE handle) {
    HandleHolder* holder = HolderOf(handle);
    return holder ? holder->thread : nullptr;
}

// Ids start at 1, so 0 in t_threadId means this thread has no id yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

// Only its address is used, as the pseudo-handle GetCurrentThread returns.
int g_currentThreadToken;

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    if (section) section->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (!section) return;
    // The pointer is cleared, so later Enter and Leave calls on this section do nothing.
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    if (section && section->impl) static_cast<std::recursive_mutex*>(section->impl)->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    // FALSE for a null or deleted section as well as a held one.
    return section && section->impl && static_cast<std::recursive_mutex*>(section->impl)->try_lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (section && section->impl) static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId) {
    if (!start) return nullptr;
    auto state = std::make_shared<ThreadObject>();
    // With CREATE_SUSPENDED, started stays false and the new thread waits until ResumeThread sets
    // it.
    state->started = !(flags & CREATE_SUSPENDED);
    // The id is taken before the thread runs, so inside the routine GetCurrentThreadId returns the
    // same value as *threadId.
    DWORD id = g_nextThreadId++;
    try {
        state->thread = std::thread([state, start, param, id] {
            t_threadId = id;
            {
                std::unique_lock lock(state->mutex);
                // The predicate covers a ResumeThread that arrives before this wait begins.
                state->changed.wait(lock, [&] { return state->started; });
            }
            DWORD code = start(param);
            {
                std::lock_guard lock(state->mutex);
                state->exitCode = code;
                state->finished = true;
            }
            state->changed.notify_all();
        });
    } catch (const std::system_error&) {
        // An id is used up even when the thread cannot start.
        return nullptr;
    }
    // The thread keeps its own reference; the handle's is the other one.
    state->thread.detach();
    if (threadId) *threadId = id;
    auto* holder = new HandleHolder;
    holder->thread = std::move(state);
    return static_cast<win32::KernelObject*>(holder);
}

DWORD ResumeThread(HANDLE handle) {
    auto t = SharedThreadOf(handle);
    if (!t) return static_cast<DWORD>(-1);
    DWORD previous;
    {
        std::lock_guard lock(t->mutex);
        // Suspends are not counted: the first resume returns 1, every later one returns 0.
        previous = t->started ? 0 : 1;
        t->started = true;
    }
    t->changed.notify_all();
    return previous;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto t = SharedThreadOf(handle);
    if (!t) return WAIT_FAILED;
    std::unique_lock lock(t->mutex);
    auto done = [&] { return t->finished; };
    if (milliseconds == INFINITE) {
        t->changed.wait(lock, done);
        return WAIT_OBJECT_0;
    }
    // A timeout of 0 only checks finished and returns at once.
    return t->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    auto t = SharedThreadOf(handle);
    if (!t || !exitCode) return FALSE;
    std::lock_guard lock(t->mutex);
    *exitCode = t->exitCode;
    return TRUE;
}

// Priorities are kept but not applied: a normal user may not raise them on Linux.
BOOL SetThreadPriority(HANDLE handle, int priority) {
    // The pseudo-handle is accepted, but its priority is not stored.
    if (handle == GetCurrentThread()) return TRUE;
    auto t = SharedThreadOf(handle);
    if (!t) return FALSE;
    std::lock_guard lock(t->mutex);
    t->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    auto t = SharedThreadOf(handle);
    if (!t) return THREAD_PRIORITY_NORMAL;
    std::lock_guard lock(t->mutex);
    return t->priority;
}

HANDLE GetCurrentThread() { return &g_currentThreadToken; }

DWORD GetCurrentThreadId() {
    // A thread not made by CreateThread takes the next id from the same counter on its first call.
    if (t_threadId == 0) t_threadId = g_nextThreadId++;
    return t_threadId;
}
