// A worker thread with a virtual Run, its callback form with a running flag the starter can
// poll, and the recursive lock each one carries for its users. Only the loading scene starts a
// thread, and no scene change enters it: in the game no worker thread ever runs.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class LOCK {
public:
    LOCK();
    ~LOCK();
    LOCK(const LOCK&) = delete;
    LOCK& operator=(const LOCK&) = delete;

    // Recursive: the thread that holds it may enter again, and leaves as often as it entered.
    void Enter();
    void Leave();

    std::recursive_mutex m_mutex;
};

class THREAD {
public:
    THREAD();
    THREAD(const THREAD&) = delete;
    THREAD& operator=(const THREAD&) = delete;

    virtual void Run();
    // Waits for the previous run, then starts Run on a new thread; false when it cannot start.
    virtual bool Start(void* unused);
    // Waits for the last started thread. A class that overrides Run must call Wait in its own
    // destructor, before its members go.
    virtual ~THREAD();

    static void ThreadEntry(THREAD* thread);
    // True once the started thread has ended; false when there is none to wait for.
    bool Wait();
    bool SetPriority(int priority);
    bool IsRunning();

    std::thread m_thread;
    void* m_pData;
    std::atomic<bool> m_bRunning;
    int m_nPriority;
    LOCK m_lock;
};

using THREAD_CALLBACK = void (*)();

class CALLBACK_THREAD : public THREAD {
public:
    CALLBACK_THREAD();
    ~CALLBACK_THREAD() override;

    void Run() override;
    // Stores the data, sets the running flag and starts the callback on a new thread, after
    // the previous run has ended. The flag reads true until the callback has returned.
    bool StartWith(void* data, THREAD_CALLBACK callback);

    THREAD_CALLBACK m_pCallback;
};

extern CALLBACK_THREAD g_loaderThread;
