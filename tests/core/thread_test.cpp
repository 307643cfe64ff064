/*
 * Tests the thread wrapper classes and the recursive lock. Callbacks given to CALLBACK_THREAD are
 * plain functions, so each test passes data to them through file-level globals: a Gate for
 * handshakes, a mutex-guarded order log, and a pointer to the running thread. The tests pin down
 * how Wait reports a finished run, how StartWith waits for an earlier run to finish, and why a
 * thread cannot restart itself from inside its own Run. They also check that destruction blocks
 * until the run ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread.h"

namespace {

// The callbacks are plain functions, so what they share with a test lives here.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;

    void Enter() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        // Waits on the same condition variable that was just notified; notify_all is needed
        // because both waiters share it and wait on different predicates.
        changed.wait(lock, [this] { return open; });
    }
    void WaitEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Globals reach the callbacks, which take no arguments; SetUp clears only s_order, and each test
// sets whichever of the others it uses.
Gate* s_gate;
std::mutex s_orderMutex;
std::vector<int> s_order;
std::atomic<bool> s_sawRunning;
CALLBACK_THREAD* s_current;

// Appends under a mutex because the callbacks run on the worker thread while Order reads on the
// test thread.
void Record(int what) {
    std::lock_guard lock(s_orderMutex);
    s_order.push_back(what);
}

void FirstRun() {
    s_gate->Enter();
    Record(1);
}

void SecondRun() { Record(2); }

// Runs on the worker, so it records what IsRunning reports while the callback is still executing.
void ReturnAtOnce() { s_sawRunning = s_current->IsRunning(); }

void SlowRun() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Record(3);
}

// Run calls Start on its own object, and the test expects this to be refused. The destructor waits
// so the object is not destroyed while its thread still runs.
class RestartingThread : public THREAD {
public:
    ~RestartingThread() override { Wait(); }
    void Run() override { m_bRestarted = Start(nullptr); }
    bool m_bRestarted = true;
};

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard lock(s_orderMutex);
        s_order.clear();
    }
    // Returns a copy taken under the lock, so comparisons do not race a worker that is still
    // recording.
    static std::vector<int> Order() {
        std::lock_guard lock(s_orderMutex);
        return s_order;
    }
};

}  // namespace

TEST_F(ThreadTest, WaitOnAThreadThatNeverStartedIsFalse) {
    THREAD thread;
    EXPECT_FALSE(thread.Wait());
    CALLBACK_THREAD callback;
    EXPECT_FALSE(callback.Wait());
    EXPECT_FALSE(callback.IsRunning());
}

TEST_F(ThreadTest, PlainThreadRunsNothingAndEndsAtOnce) {
    THREAD thread;
    EXPECT_TRUE(thread.Start(nullptr));
    // The base Run does nothing, so the first Wait succeeds at once; a second Wait has nothing
    // left to join.
    EXPECT_TRUE(thread.Wait());
    EXPECT_FALSE(thread.Wait()) << "nothing left to wait for";
    EXPECT_TRUE(thread.Start(nullptr)) << "a thread object can be started again";
    EXPECT_TRUE(thread.SetPriority(0));
}

TEST_F(ThreadTest, RunningFlagHoldsUntilTheCallbackHasReturned) {
    CALLBACK_THREAD thread;
    // ReturnAtOnce reads the thread through s_current, so this must be set before StartWith.
    s_current = &thread;
    s_sawRunning = false;
    int data = 0;
    ASSERT_TRUE(thread.StartWith(&data, ReturnAtOnce));
    EXPECT_EQ(thread.m_pData, &data);
    EXPECT_TRUE(thread.Wait());
    EXPECT_TRUE(s_sawRunning) << "inside the callback the flag is still set";
    EXPECT_FALSE(thread.IsRunning());
}

TEST_F(ThreadTest, StartWithWaitsForThePreviousRunToEnd) {
    Gate gate;
    s_gate = &gate;
    CALLBACK_THREAD thread;
    ASSERT_TRUE(thread.StartWith(nullptr, FirstRun));
    gate.WaitEntered();
    EXPECT_TRUE(thread.IsRunning());
    // The gate must be opened from another thread because the second StartWith blocks this one
    // until FirstRun returns; opening it here first would not test the wait.
    std::thread opener([&gate] { gate.Open(); });
    ASSERT_TRUE(thread.StartWith(nullptr, SecondRun));
    EXPECT_TRUE(thread.Wait());
    opener.join();
    // Records 1 then 2 only if SecondRun began after FirstRun finished.
    EXPECT_EQ(Order(), std::vector<int>({1, 2}));
    EXPECT_FALSE(thread.IsRunning());
}

TEST_F(ThreadTest, DestructionWaitsForTheRun) {
    {
        CALLBACK_THREAD thread;
        ASSERT_TRUE(thread.StartWith(nullptr, SlowRun));
    }
    // SlowRun sleeps 20 ms before recording; seeing 3 right after the scope ends shows the
    // destructor joined the run.
    EXPECT_EQ(Order(), std::vector<int>({3}));
}

TEST_F(ThreadTest, StartFromInsideItsOwnRunIsRefused) {
    RestartingThread thread;
    ASSERT_TRUE(thread.Start(nullptr));
    EXPECT_TRUE(thread.Wait());
    EXPECT_FALSE(thread.m_bRestarted);
}

TEST_F(ThreadTest, LockIsRecursiveAndKeepsOtherThreadsOut) {
    LOCK lock;
    // The probe runs on a separate thread because try_lock on a recursive mutex from the owning
    // thread would succeed and prove nothing.
    auto otherCanEnter = [&lock] {
        bool entered = false;
        std::thread other([&] {
            entered = lock.m_mutex.try_lock();
            if (entered) lock.m_mutex.unlock();
        });
        other.join();
        return entered;
    };
    lock.Enter();
    lock.Enter();
    EXPECT_FALSE(otherCanEnter());
    lock.Leave();
    EXPECT_FALSE(otherCanEnter()) << "held until left as often as entered";
    lock.Leave();
    EXPECT_TRUE(otherCanEnter());
}

TEST_F(ThreadTest, LockSerialisesTheThreadsThatTakeIt) {
    CALLBACK_THREAD worker;
    // Static locals because the lambda must not capture anything to be passed as a plain callback.
    static LOCK* s_lock;
    static int s_count;
    s_lock = &worker.m_lock;
    s_count = 0;
    auto add = [] {
        for (int i = 0; i < 20000; ++i) {
            s_lock->Enter();
            ++s_count;
            s_lock->Leave();
        }
    };
    ASSERT_TRUE(worker.StartWith(nullptr, add));
    add();
    worker.Wait();
    // Each thread adds 20000; a total of exactly 40000 holds only if no increment was lost to an
    // unguarded race.
    EXPECT_EQ(s_count, 40000);
}

TEST(LoaderThreadTest, TheLoaderThreadStartsIdle) {
    EXPECT_FALSE(g_loaderThread.IsRunning());
    EXPECT_EQ(g_loaderThread.m_pCallback, nullptr);
}
