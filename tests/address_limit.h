// A test whose fault would take all the memory there is runs again in a child process of its own,
// with its address space limited, so that the fault ends that child rather than the machine's
// memory. The child is this program anew, asked for the one test, not a copy of this process,
// whose other threads a fork would not carry.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace address_limit {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

inline constexpr const char* kVariable = "VARNELD_TEST_ADDRESS_LIMIT";

// True where the calling test's body is to run: in the child, now under the limit of bytes. In the
// parent it runs the child, waits for it (minutes at most, so that only a hang fails), adds a
// failure unless it passed, and is false. AddressSanitizer reserves far more address space than
// any such limit, so under it the body runs here, without one.
inline bool RunsUnderLimit(std::uint64_t bytes) {
    if (kSanitized) return true;
    if (std::getenv(kVariable)) {
        const rlimit limit{bytes, bytes};
        EXPECT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        return true;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kVariable) + "=" + std::to_string(bytes));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    char* argv[] = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    if (child < 0) {
        ADD_FAILURE() << "no child process";
        return false;
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << test->name() << " still ran after minutes";
        return false;
    }
    if (WIFSIGNALED(status))
        ADD_FAILURE() << test->name() << " ended on signal " << WTERMSIG(status) << " under " << (bytes >> 20)
                      << " MB of address space";
    else
        EXPECT_EQ(WEXITSTATUS(status), 0) << test->name() << " under " << (bytes >> 20) << " MB of address space";
    return false;
}

}  // namespace address_limit
