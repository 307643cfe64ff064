#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"
// Xlib's macros come after gtest, which they would break.
#include "tests/test_x_server.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The built game in a process of its own, in a folder of its own (it runs from its own folder,
// where it writes its log), on the given display, with its stderr kept in a file.
class GameProcess {
public:
    explicit GameProcess(const std::string& display) {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(VARNELD_GAME_DIR)) {
            auto name = entry.path().filename();
            if (name == "profile.txt" || name == "varneld") continue;
            fs::create_symlink(entry.path(), dir_.path() / name);
        }
        std::error_code ec;
        fs::create_hard_link(fs::path(VARNELD_GAME_DIR) / "varneld", dir_.path() / "varneld", ec);
        if (ec) fs::copy_file(fs::path(VARNELD_GAME_DIR) / "varneld", dir_.path() / "varneld");

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            for (const char* name : {"DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "VARNELD_DEBUG=", "ASAN_OPTIONS="})
                if (entry.rfind(name, 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("SDL_VIDEODRIVER=x11");
        env.push_back("SDL_AUDIODRIVER=dummy");
        // Leaks are the in-process runs' business; this one is about how the process ends.
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = (dir_.path() / "varneld").string(), err = (dir_.path() / "stderr.txt").string();

        pid_ = fork();
        if (pid_ == 0) {
            int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (errFile < 0 || dup2(errFile, 2) < 0) _exit(126);
            char* argv[] = {program.data(), nullptr};
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
    }
    ~GameProcess() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Its window, once the first scene is built and the loop runs; 0 when it never got there.
    unsigned long WindowInPlay(const std::string& display) {
        for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
            if (Running() && Log().find("desc:  FIELD::Create") != std::string::npos)
                if (unsigned long window = test_support::WindowOfProcess(display, pid_)) return window;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    // The exit code, or -1 when it had not ended long after it should have (then it is killed).
    int WaitForEnd() {
        for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
            if (!Running()) return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }

    std::string Log() const { return test_support::ReadFile(dir_.path() / "profile.txt"); }
    std::string Stderr() const { return test_support::ReadFile(dir_.path() / "stderr.txt"); }

private:
    bool Running() {
        if (ended_) return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return !ended_;
    }

    test_support::ScopedTempDir dir_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

}  // namespace

// The display goes away under the running game, or its window does: either way it ends, says so,
// and leaves a closed log with what it had.
TEST(Display, TheGameEndsWhenItsDisplayOrItsWindowGoesAway) {
    if (!test_support::PrivateXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    const struct {
        const char* name;
        test_support::OutsideBlow blow;
        int exitCode;
        const char* told;
        bool shutDown;  // whether the normal shut-down ran
    } cases[] = {
        {"connection killed", test_support::OutsideBlow::KillItsConnection, 1,
         "The connection to the display was lost; VARNELD ends.\n", false},
        {"window destroyed", test_support::OutsideBlow::DestroyIt, 0, "The window was destroyed by another program.\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::PrivateXServer server;
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        GameProcess game(server.display());
        unsigned long window = game.WindowInPlay(server.display());
        ASSERT_NE(window, 0u) << game.Stderr();
        ASSERT_TRUE(test_support::StrikeFromOutside(server.display(), window, c.blow));
        EXPECT_EQ(game.WaitForEnd(), c.exitCode) << game.Stderr();
        std::string err = game.Stderr(), log = game.Log();
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
        EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
        EXPECT_NE(log.find("desc:  FIELD::Create"), std::string::npos) << "what it had is kept";
        EXPECT_EQ(log.find("desc:  ExitSystem") != std::string::npos, c.shutDown) << log;
        EXPECT_EQ(log.find("The connection to the display was lost\n") != std::string::npos, !c.shutDown) << log;
        ASSERT_GE(log.size(), 8u);
        EXPECT_EQ(log.substr(log.size() - 8), "...end\n\n") << "the log is closed";
    }
}
