#include "core/thread.h"

#include <system_error>

CALLBACK_THREAD g_loaderThread;

namespace {

// The object whose Run is on this thread. A Start or Wait from inside Run asks this rather than
// the thread member, which the starter may still be writing when the new thread is already running.
thread_local THREAD* t_running = nullptr;

}  // namespace

LOCK::LOCK() = default;
LOCK::~LOCK() = default;

void LOCK::Enter() { m_mutex.lock(); }

void LOCK::Leave() { m_mutex.unlock(); }

THREAD::THREAD() : m_pData(nullptr), m_bRunning(false), m_nPriority(0) {}

// A thread left running would outlive the object it runs on.
THREAD::~THREAD() { Wait(); }

void THREAD::Run() {}

bool THREAD::Start(void*) {
    if (t_running == this) return false;  // asked from inside its own run
    Wait();
    try {
        m_thread = std::thread(ThreadEntry, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void THREAD::ThreadEntry(THREAD* thread) {
    t_running = thread;
    thread->Run();
}

bool THREAD::Wait() {
    // The thread cannot wait for itself.
    if (t_running == this || !m_thread.joinable()) return false;
    m_thread.join();
    return true;
}

// Kept, not applied: a normal user may not raise thread priorities here, and the game only
// ever asks for the normal one.
bool THREAD::SetPriority(int priority) {
    m_nPriority = priority;
    return true;
}

bool THREAD::IsRunning() { return m_bRunning.load(); }

CALLBACK_THREAD::CALLBACK_THREAD() : m_pCallback(nullptr) {}

CALLBACK_THREAD::~CALLBACK_THREAD() { Wait(); }

void CALLBACK_THREAD::Run() {
    if (m_pCallback) m_pCallback();
    m_bRunning = false;
}

bool CALLBACK_THREAD::StartWith(void* data, THREAD_CALLBACK callback) {
    // The previous run may still be reading the callback, so it ends before the new one is stored.
    Wait();
    m_pCallback = callback;
    m_pData = data;
    m_bRunning = true;
    if (!THREAD::Start(nullptr)) {
        m_bRunning = false;
        return false;
    }
    return true;
}
