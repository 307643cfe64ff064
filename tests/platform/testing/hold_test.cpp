#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing/testing.h"

TEST(Hold, AnUnheldPointLetsTheThreadThrough) {
    testctl::Reset();
    testctl::Hold("elsewhere");
    testctl::WaitWhileHeld("LoadFieldThread");  // returns, or the test hangs
    testctl::Reset();
}

// The worker is seen waiting before it is let go, so it cannot have passed the point early.
TEST(Hold, AHeldPointKeepsTheThreadUntilItIsLetGo) {
    for (bool byReset : {false, true}) {
        SCOPED_TRACE(byReset ? "let go by Reset" : "let go by name");
        testctl::Reset();
        testctl::Hold("LoadFieldThread");
        std::atomic<bool> passed{false};
        std::thread worker([&] {
            testctl::WaitWhileHeld("LoadFieldThread");
            passed = true;
        });
        testctl::AwaitWaiter("LoadFieldThread");
        EXPECT_FALSE(passed);
        if (byReset)
            testctl::Reset();
        else
            testctl::LetGo("LoadFieldThread");
        worker.join();
        EXPECT_TRUE(passed);
    }
    testctl::Reset();
}
