#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"
// Xlib's macros come after gtest, which they would break.
#include "tests/test_x_server.h"
#include "tests/test_wayland_compositor.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Where the game shows itself: on an X display, or beside a Wayland compositor, with the drivers
// asked for (SDL_VIDEODRIVER, none where empty).
struct Where {
    // On no display at all where it is empty, with no driver asked for.
    Where(const std::string& xDisplay) : xDisplay(xDisplay), videoDriver(xDisplay.empty() ? "" : "x11") {}
    Where(const std::string& xDisplay, const std::string& videoDriver, const test_support::PrivateCompositor& compositor)
        : xDisplay(xDisplay), videoDriver(videoDriver), waylandRuntime(compositor.runtimeDir()) {}
    std::string xDisplay;
    std::string videoDriver;
    std::string waylandRuntime;  // empty on X
};

// Which built program runs: the shipped game, or the same game with the faults' module, which
// puts the fault named in VARNELD_TEST_FAULT into it.
enum class Program { Game, FaultyGame };

// The built game in a process of its own, in a folder of its own (it runs from its own folder,
// where it writes its log) or in another game's, on the given display (none at all when it is
// empty: no X11 or Wayland display, and no driver asked for), with its stderr kept in a file, with
// VARNELD_TEST_FAULT set to the given fault, if any, and with the extra environment given. Where
// its peak memory is measured, the sanitizer keeps no freed block aside, as it otherwise does for
// every frame played.
class GameProcess {
public:
    explicit GameProcess(const Where& where, const char* fault = nullptr, Program which = Program::Game,
                         bool memoryMeasured = false, const GameProcess* beside = nullptr,
                         const std::vector<std::string>& extraEnv = {}) {
        namespace fs = std::filesystem;
        const fs::path built =
            which == Program::Game ? fs::path(VARNELD_GAME_DIR) / "varneld" : fs::path(VARNELD_FAULTY_GAME);
        if (beside) {
            dir_ = beside->dir_;
        } else {
            dir_ = std::make_shared<test_support::ScopedTempDir>();
            for (const auto& entry : fs::directory_iterator(VARNELD_GAME_DIR)) {
                auto name = entry.path().filename();
                if (name == "profile.txt" || name == "varneld") continue;
                fs::create_symlink(entry.path(), dir_->path() / name);
            }
            std::error_code ec;
            fs::create_hard_link(built, dir_->path() / built.filename(), ec);
            if (ec) fs::copy_file(built, dir_->path() / built.filename());
        }
        const fs::path copy = dir_->path() / built.filename();
        err_ = dir_->path() / ("stderr-" + std::to_string(dir_.use_count()) + ".txt");

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            for (const char* name : {"DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "VARNELD_DEBUG=", "ASAN_OPTIONS=",
                                     "VARNELD_TEST_FAULT=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET="})
                if (entry.rfind(name, 0) == 0) entry.clear();
            const bool noDisplay = where.xDisplay.empty() && where.waylandRuntime.empty();
            if ((noDisplay || !where.waylandRuntime.empty()) && entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) entry.clear();
            if (!entry.empty()) env.push_back(entry);
        }
        if (fault) env.push_back(std::string("VARNELD_TEST_FAULT=") + fault);
        if (!where.xDisplay.empty()) env.push_back("DISPLAY=" + where.xDisplay);
        if (!where.videoDriver.empty()) env.push_back("SDL_VIDEODRIVER=" + where.videoDriver);
        if (!where.waylandRuntime.empty()) {
            env.push_back("XDG_RUNTIME_DIR=" + where.waylandRuntime);
            env.push_back(std::string("WAYLAND_DISPLAY=") + test_support::PrivateCompositor::kSocket);
        } else if (where.xDisplay.empty()) {
            // A session's own runtime folder, where no compositor has put its socket.
            const fs::path runtime = dir_->path() / "runtime";
            fs::create_directory(runtime);
            fs::permissions(runtime, fs::perms::owner_all);
            env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        }
        env.push_back("SDL_AUDIODRIVER=dummy");
        // Leaks are the in-process runs' business; this one is about how the process ends.
        env.push_back(std::string("ASAN_OPTIONS=detect_leaks=0") + (memoryMeasured ? ":quarantine_size_mb=0" : ""));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = copy.string(), err = err_.string();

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

    // The window that takes its keys, once the first scene is built and the loop runs: its own,
    // or, as a client of a compositor nested in the X server, the compositor's; 0 when it never
    // got there.
    unsigned long WindowInPlay(const std::string& display, bool throughCompositor = false) {
        for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
            if (Running() && Log().find("desc:  FIELD::Create") != std::string::npos)
                if (unsigned long window = throughCompositor ? test_support::PrivateCompositor::OutputWindow(display)
                                                             : test_support::WindowOfProcess(display, pid_))
                    return window;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    // Presses the key until the log holds the text, within minutes: a compositor passes no key on
    // before the window has shown its first frame, which comes after the log says the scene is
    // built. Each press is given long enough to be seen that the next cannot be a second one.
    bool PressUntilTheLogHolds(test_support::OtherClient& other, unsigned long window, KeySym key,
                               std::chrono::milliseconds held, const std::string& text) {
        for (auto end = std::chrono::steady_clock::now() + 3min; std::chrono::steady_clock::now() < end && Running();) {
            other.PressKey(window, key, held);
            for (auto seen = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < seen;) {
                if (Log().find(text) != std::string::npos) return true;
                std::this_thread::sleep_for(20ms);
            }
        }
        return false;
    }

    // Whether it opened a socket (its display connection: it makes no other before its window) soon.
    bool Connected() {
        namespace fs = std::filesystem;
        for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end && Running();) {
            std::error_code ec;
            for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
                std::error_code linkError;
                if (fs::read_symlink(fd.path(), linkError).string().rfind("socket:", 0) == 0) return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // The exit code (128 + the signal for one that killed it), or kHung when it had not ended long
    // after it should have, on a machine however loaded: then it is killed.
    static constexpr int kHung = -1;
    int WaitForEnd(std::chrono::seconds bound = 5min) {
        for (auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
            if (!Running()) return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
            std::this_thread::sleep_for(20ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
        return kHung;
    }

    bool Running() {
        if (ended_) return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return !ended_;
    }

    // Its peak memory so far (VmHWM), in kB; -1 once it has ended.
    long PeakKb() const {
        std::string status = test_support::ReadFile("/proc/" + std::to_string(pid_) + "/status");
        std::size_t at = status.find("VmHWM:");
        return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
    }

    std::string Log() const { return test_support::ReadFile(dir_->path() / "profile.txt"); }
    std::string Stderr() const { return test_support::ReadFile(err_); }
    const std::filesystem::path& Folder() const { return dir_->path(); }

private:
    std::shared_ptr<test_support::ScopedTempDir> dir_;  // shared with the games beside it
    std::filesystem::path err_;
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

namespace {

// What another X client does to the game in play (or, for the last, to its server as it starts).
enum class Disturbance {
    ReparentThenDestroyParent,  // a window manager's frame takes the window in, then goes
    UnmapThenDestroy,
    CloseThenDestroy,      // the close button, and the window destroyed while the game quits
    DestroyAfterTheLogCloses,  // the close button, and the window destroyed once the log is closed
    DragFromNowhere,       // an XdndEnter whose source window does not exist; later the close button
    DragPositionsAnswered,  // two XdndPositions, answered to a source that does not exist; later the close button
    DragOfTypesThatAreNotAtoms,  // an XdndEnter naming three types that are not atoms; later the close button
    QuitFromTheTitle,      // Esc in play, and Esc again on the title
    SelectionsOverALargeProperty,  // a large PRIMARY property on the window and many answers about
                                   // selections; then Esc in play, and Esc again on the title
    ConnectionKilled,      // the game's connection killed in play
    ServerKilledAtStart,   // the server killed while the game opens its window
    CompositorKilledAtStart,  // the compositor killed while the game asks it for a seat and opens its window
    CompositorKilledInPlay,
    CompositorKilledOnTheTitle,        // Esc in play, and the kill on the title
    CompositorKilledOnTheStageSelect,  // Esc in play, X on the title, and the kill
    NothingDone,                       // the game ends by itself
};

// Where the game runs: on the X server, or as a Wayland client (asked for, unless said) of a
// compositor nested in it, whose seat takes the server's keys, or of a headless one, with no seat;
// or beside a compositor that answers nothing (headless, stopped as by Ctrl+Z), or a headless one,
// with an X display that answers or one that does not.
enum class Session {
    X11,
    WaylandWithASeat,
    WaylandWithoutASeat,
    WaylandWithoutASeatUnasked,
    X11BesideAStoppedCompositor,
    StoppedCompositorAskedFor,        // and no DISPLAY
    DeadXBesideAStoppedCompositor,
    DeadXBesideACompositorWithoutASeat,
    DeadXThenWaylandWithoutASeatAsked,  // SDL_VIDEODRIVER=x11,wayland
    WaylandWithASeatHandedOver,         // its connection handed over (WAYLAND_SOCKET)
};

// A display name that no server has: private servers take the lowest free numbers.
constexpr const char* kDeadXDisplay = ":999";

// DISPLAY names the private server, a display that no server has, or nothing.
enum class XDisplay { Live, Dead, Unset };

struct SessionSetup {
    std::optional<test_support::PrivateCompositor::Backend> compositor;
    bool compositorStopped;
    XDisplay x;
    const char* videoDriver;
    bool onWayland;  // the game is the compositor's client
    bool handedOver = false;
};

SessionSetup SetupOf(Session session) {
    using Backend = test_support::PrivateCompositor::Backend;
    switch (session) {
    case Session::X11: return {std::nullopt, false, XDisplay::Live, "x11", false};
    case Session::WaylandWithASeat: return {Backend::NestedInX, false, XDisplay::Live, "wayland", true};
    case Session::WaylandWithoutASeat: return {Backend::Headless, false, XDisplay::Live, "wayland", true};
    case Session::WaylandWithoutASeatUnasked: return {Backend::Headless, false, XDisplay::Unset, "", true};
    case Session::X11BesideAStoppedCompositor: return {Backend::Headless, true, XDisplay::Live, "", false};
    case Session::StoppedCompositorAskedFor: return {Backend::Headless, true, XDisplay::Unset, "wayland", true};
    case Session::DeadXBesideAStoppedCompositor: return {Backend::Headless, true, XDisplay::Dead, "", false};
    case Session::DeadXBesideACompositorWithoutASeat: return {Backend::Headless, false, XDisplay::Dead, "", false};
    case Session::DeadXThenWaylandWithoutASeatAsked:
        return {Backend::Headless, false, XDisplay::Dead, "x11,wayland", false};
    case Session::WaylandWithASeatHandedOver: return {Backend::NestedInX, false, XDisplay::Live, "wayland", true, true};
    }
    return {};
}

// What the log holds at the end.
enum class LogEnd {
    Absent,       // not opened yet
    ShutDown,     // the normal shut-down ran, and closed it
    Lost,         // the lost connection was written, and it was closed
    StartFailed,  // the start-up failed, and it was closed
};

// One way a run may end: its exit code, its stderr line by line (a line ending in '*' stands for
// any line that begins so, kAnyLines for any number of lines), and its log.
const std::string kAnyLines = "...";

struct Ending {
    int exitCode;
    std::vector<std::string> stderrLines;
    LogEnd log;
    bool mustOccur = false;  // in at least one of the row's runs
};

struct Row {
    const char* name;
    Disturbance disturbance;
    std::vector<int> gapsMs;  // one run per gap: between the two steps, or from the start to the kill
    std::vector<Ending> endings;
    const char* fault = nullptr;  // VARNELD_TEST_FAULT, for the faulty game to put into itself
    Program program = Program::Game;
    long mostGrowthKb = -1;  // how much its peak memory may grow while disturbed, where that is bounded
    Session session = Session::X11;
    int killSignal = SIGKILL;  // for the compositor
};

const std::string kDestroyed = "The window was destroyed by another program.";
const std::string kLost = "The connection to the display was lost; VARNELD ends.";
const std::string kRefused = "The display refused a request of VARNELD ";
const std::string kNoKeyboard =
    "The Wayland compositor offers no keyboard (it has no seat), so VARNELD cannot be played on it.";
const std::string kNoAnswer = "The Wayland compositor does not answer, so VARNELD cannot be played on it.";
const std::string kNoDisplayBesideASeatlessCompositor =
    "No display was found (no X11 display answers, and the Wayland compositor offers no keyboard: it has no seat), "
    "so no window can open. *";
const std::string kNoDisplayBesideASilentCompositor =
    "No display was found (no X11 display answers, and the Wayland compositor does not answer), so no window can "
    "open. *";

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool LinesMatch(const std::vector<std::string>& lines, const std::vector<std::string>& expected, std::size_t line = 0,
                std::size_t at = 0) {
    if (at == expected.size()) return line == lines.size();
    const std::string& e = expected[at];
    if (e == kAnyLines) {
        for (std::size_t skipped = line; skipped <= lines.size(); ++skipped)
            if (LinesMatch(lines, expected, skipped, at + 1)) return true;
        return false;
    }
    if (line == lines.size()) return false;
    bool matches = !e.empty() && e.back() == '*' ? lines[line].rfind(e.substr(0, e.size() - 1), 0) == 0 : lines[line] == e;
    return matches && LinesMatch(lines, expected, line + 1, at + 1);
}

bool LogMatches(const std::string& log, LogEnd end) {
    if (end == LogEnd::Absent) return log.empty();
    bool closed = log.size() >= 8 && log.substr(log.size() - 8) == "...end\n\n";
    bool shutDown = log.find("desc:  ExitSystem") != std::string::npos;
    bool lost = log.find("The connection to the display was lost\n") != std::string::npos;
    bool failed = log.find("InitSystem -> failed") != std::string::npos;
    switch (end) {
    case LogEnd::ShutDown: return closed && shutDown && !lost && !failed;
    case LogEnd::Lost: return closed && lost && !shutDown;
    case LogEnd::StartFailed: return closed && failed && !lost;
    default: return false;
    }
}

// Does to the game what the row says, and tells how much its peak memory grew while it was
// disturbed, where the row measures it; false when a step could not be taken.
bool Disturb(const Row& row, int gapMs, test_support::PrivateXServer& server,
             test_support::PrivateCompositor* compositor, GameProcess& game, long* growthKb, std::string* why) {
    const Disturbance disturbance = row.disturbance;
    if (disturbance == Disturbance::NothingDone) return true;
    if (disturbance == Disturbance::ServerKilledAtStart || disturbance == Disturbance::CompositorKilledAtStart) {
        if (!game.Connected()) {
            *why = "the game did not connect";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        if (disturbance == Disturbance::ServerKilledAtStart)
            server.Kill();
        else
            compositor->Kill(row.killSignal);
        return true;
    }
    const bool onWayland = SetupOf(row.session).onWayland;
    unsigned long window = game.WindowInPlay(server.display(), onWayland);
    if (!window) {
        *why = "the game did not get to play";
        return false;
    }
    test_support::OtherClient other(server.display());
    if (!other.Connected()) {
        *why = "no second client could connect";
        return false;
    }
    auto gap = std::chrono::milliseconds(gapMs);
    switch (disturbance) {
    case Disturbance::ReparentThenDestroyParent: {
        unsigned long frame = other.Reparent(window);
        std::this_thread::sleep_for(gap);
        other.Destroy(frame);
        break;
    }
    case Disturbance::UnmapThenDestroy:
        other.Unmap(window);
        std::this_thread::sleep_for(gap);
        other.Destroy(window);
        break;
    case Disturbance::CloseThenDestroy:
    case Disturbance::DestroyAfterTheLogCloses:
        other.AskToClose(window);
        if (disturbance == Disturbance::DestroyAfterTheLogCloses) {
            // Then only the display's shut-down is left.
            for (auto end = std::chrono::steady_clock::now() + 60s;
                 std::chrono::steady_clock::now() < end && game.Log().find("...end") == std::string::npos;)
                std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(gap);
        other.Destroy(window);
        break;
    case Disturbance::DragFromNowhere:
    case Disturbance::DragPositionsAnswered:
    case Disturbance::DragOfTypesThatAreNotAtoms:
        if (disturbance == Disturbance::DragFromNowhere) {
            other.SendDragFromNowhere(window, "XdndEnter");
        } else if (disturbance == Disturbance::DragPositionsAnswered) {
            other.SendDragFromNowhere(window, "XdndPosition");
            other.SendDragFromNowhere(window, "XdndPosition");
        } else {
            other.SendDragOfTypesThatAreNotAtoms(window);
        }
        // It plays on, and still hears the close button.
        std::this_thread::sleep_for(1500ms);
        if (!game.Running() || game.Log().find("desc:  ExitSystem") != std::string::npos) {
            *why = "the game did not play on";
            return false;
        }
        other.AskToClose(window);
        break;
    case Disturbance::QuitFromTheTitle:
        if (onWayland) {
            if (!game.PressUntilTheLogHolds(other, window, XK_Escape, 0ms, "image\\title")) {
                *why = "the game did not get to the title";
                return false;
            }
        } else {
            other.PressKey(window, XK_Escape);
        }
        std::this_thread::sleep_for(gap);
        other.PressKey(window, XK_Escape);
        break;
    case Disturbance::SelectionsOverALargeProperty: {
        // Its loop runs, so the field is built; its first frames are drawn once its peak holds
        // for a second.
        long before = -1;
        for (auto end = std::chrono::steady_clock::now() + 5min;;) {
            long peak = game.PeakKb();
            if (!other.Ping(window, 5min) || std::chrono::steady_clock::now() > end) {
                *why = "the game did not settle in play";
                return false;
            }
            if (peak == before) break;
            before = peak;
            std::this_thread::sleep_for(1s);
        }
        other.SetLargeProperty(window, XA_PRIMARY, std::size_t{64} << 20);
        other.SendSelectionEvents(window, 20);
        other.PressKey(window, XK_Escape);
        // Answered once all of it is handled and the title is on its way.
        bool answered = other.Ping(window, 5min);
        long after = game.PeakKb();
        if (!answered || before < 0 || after < 0) {
            *why = "the game did not get back to the title";
            return false;
        }
        *growthKb = after - before;
        other.PressKey(window, XK_Escape);
        break;
    }
    case Disturbance::ConnectionKilled:
        std::this_thread::sleep_for(gap);
        test_support::StrikeFromOutside(server.display(), window, test_support::OutsideBlow::KillItsConnection);
        break;
    case Disturbance::CompositorKilledOnTheTitle:
    case Disturbance::CompositorKilledOnTheStageSelect:
        if (!game.PressUntilTheLogHolds(other, window, XK_Escape, 0ms, "image\\title")) {
            *why = "the game did not get to the title";
            return false;
        }
        // The title reads the key's state, once it has faded in.
        if (disturbance == Disturbance::CompositorKilledOnTheStageSelect &&
            !game.PressUntilTheLogHolds(other, window, XK_x, 300ms, "image\\stage0")) {
            *why = "the game did not get to the stage select";
            return false;
        }
        [[fallthrough]];
    case Disturbance::CompositorKilledInPlay:
        std::this_thread::sleep_for(gap);
        compositor->Kill(row.killSignal);
        break;
    default: break;
    }
    return true;
}

// How a fault ends the game: by its signal, or, where the sanitizer takes it, with its report
// and the sanitizer's exit code.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

Ending FaultAfterItsShutDown(int signal, const char* report = nullptr) {
    if (kSanitized && report)
        return {1, {"AddressSanitizer:DEADLYSIGNAL", kAnyLines, std::string("SUMMARY: AddressSanitizer: ") + report + " *", "==*"},
                LogEnd::ShutDown};
    return {128 + signal, {}, LogEnd::ShutDown};
}

// A connection to the compositor that a child process inherits, or -1.
int ConnectTo(const test_support::PrivateCompositor& compositor) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = compositor.runtimeDir() + "/" + test_support::PrivateCompositor::kSocket;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class DisturbedGame : public testing::TestWithParam<Row> {};

}  // namespace

// Whatever another client does to the game's window, or to its server while the window opens,
// the game never hangs and never ends by Xlib's own hand: each run ends in one of the row's ways.
TEST_P(DisturbedGame, EndsInOneOfTheWaysItsRowAllows) {
    if (!test_support::PrivateXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    const Row& row = GetParam();
    if (row.session != Session::X11 && !test_support::PrivateCompositor::Available())
        GTEST_SKIP() << "weston is not installed";
    std::vector<bool> seen(row.endings.size(), false);
    for (int gapMs : row.gapsMs) {
        SCOPED_TRACE(std::string(row.name) + ", gap " + std::to_string(gapMs) + " ms");
        test_support::PrivateXServer server;
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        const SessionSetup setup = SetupOf(row.session);
        std::optional<test_support::PrivateCompositor> compositor;
        if (setup.compositor) {
            compositor.emplace(*setup.compositor, server.display());
            ASSERT_TRUE(compositor->Up()) << "weston did not start:\n" << compositor->Log();
            if (setup.compositorStopped) compositor->Stop();
        }
        const std::string xDisplay = setup.x == XDisplay::Live ? server.display()
                                     : setup.x == XDisplay::Dead ? kDeadXDisplay
                                                                 : "";
        // Handed over, the connection is the game's alone once it has started.
        const int handed = setup.handedOver ? ConnectTo(*compositor) : -1;
        std::vector<std::string> handedEnv;
        if (handed >= 0) handedEnv.push_back("WAYLAND_SOCKET=" + std::to_string(handed));
        ASSERT_EQ(setup.handedOver, handed >= 0) << "no connection to hand over";
        GameProcess game(compositor ? Where(xDisplay, setup.videoDriver, *compositor) : Where(server.display()), row.fault,
                         row.program, row.mostGrowthKb >= 0, nullptr, handedEnv);
        if (handed >= 0) close(handed);
        std::string why;
        long growthKb = -1;
        ASSERT_TRUE(Disturb(row, gapMs, server, compositor ? &*compositor : nullptr, game, &growthKb, &why))
            << why << "\n" << game.Stderr();
        if (row.mostGrowthKb >= 0) {
            EXPECT_LE(growthKb, row.mostGrowthKb) << "its peak memory grew, in kB";
        }
        int code = game.WaitForEnd();
        std::string err = game.Stderr(), log = game.Log();
        if (code == GameProcess::kHung) {
            ADD_FAILURE() << "hung, and was killed; stderr:\n" << err;
            continue;
        }
        // However it ends, a lost display is told once.
        std::vector<std::string> lines = LinesOf(err);
        EXPECT_LE(std::count(lines.begin(), lines.end(), kLost), 1) << err;
        bool matched = false;
        for (std::size_t i = 0; i < row.endings.size() && !matched; ++i) {
            const Ending& e = row.endings[i];
            if (code == e.exitCode && LinesMatch(LinesOf(err), e.stderrLines) && LogMatches(log, e.log))
                matched = seen[i] = true;
        }
        EXPECT_TRUE(matched) << "exit code " << code << "\nstderr:\n"
                             << err << "log's end:\n"
                             << log.substr(log.size() > 400 ? log.size() - 400 : 0);
    }
    for (std::size_t i = 0; i < row.endings.size(); ++i)
        if (row.endings[i].mustOccur) {
            EXPECT_TRUE(seen[i]) << "no run ended in way " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Display, DisturbedGame,
    testing::Values(
        Row{"ReparentedThenParentDestroyed", Disturbance::ReparentThenDestroyParent, {0, 300},
            {{0, {kDestroyed}, LogEnd::ShutDown}}},
        Row{"UnmappedThenDestroyed", Disturbance::UnmapThenDestroy, {0, 300, 1000}, {{0, {kDestroyed}, LogEnd::ShutDown}}},
        // The game may be gone before the window is, or hear of it while it quits.
        Row{"DestroyedWhileItQuits",
            Disturbance::CloseThenDestroy,
            {0, 50, 150, 300},
            {{0, {}, LogEnd::ShutDown}, {0, {kDestroyed}, LogEnd::ShutDown}}},
        Row{"DestroyedAsTheDisplayShutsDown",
            Disturbance::DestroyAfterTheLogCloses,
            {0, 2, 5, 12, 30},
            {{0, {}, LogEnd::ShutDown}}},
        // The game takes no drops: no drag-and-drop message reaches SDL, so none asks anything of
        // the source, and none can end the game.
        Row{"DragFromAWindowThatDoesNotExist", Disturbance::DragFromNowhere, {0}, {{0, {}, LogEnd::ShutDown}}},
        Row{"DragAnsweredToAWindowThatDoesNotExist", Disturbance::DragPositionsAnswered, {0}, {{0, {}, LogEnd::ShutDown}}},
        Row{"DragOfTypesThatAreNotAtoms", Disturbance::DragOfTypesThatAreNotAtoms, {0}, {{0, {}, LogEnd::ShutDown}}},
        // A fault once the game has shut down in order, with the server up, is that fault, not a
        // lost display: after the video's shut-down (its sockets closed, one number reused for a
        // pipe whose writer has gone) and before it.
        Row{"SegvAfterTheVideoShutDown", Disturbance::QuitFromTheTitle, {500}, {FaultAfterItsShutDown(SIGSEGV, "SEGV")},
            "segv-after-video", Program::FaultyGame},
        Row{"AbortAfterTheVideoShutDown", Disturbance::QuitFromTheTitle, {500}, {FaultAfterItsShutDown(SIGABRT)},
            "abort-after-video", Program::FaultyGame},
        Row{"SegvBeforeTheVideoShutDown", Disturbance::QuitFromTheTitle, {500}, {FaultAfterItsShutDown(SIGSEGV, "SEGV")},
            "segv-before-video", Program::FaultyGame},
        // The crash handler runs on the alternate stack, and hands the overflow on.
        Row{"StackOverflowBeforeTheVideoShutDown", Disturbance::QuitFromTheTitle, {500},
            {FaultAfterItsShutDown(SIGSEGV, "stack-overflow")}, "overflow-before-video", Program::FaultyGame},
        // A thread faults as the connection dies while the game's own thread hears of it from
        // Xlib: whichever comes first ends the game, once, and closes its log.
        Row{"ConnectionKilledAsAThreadFaults", Disturbance::ConnectionKilled, {0, 100, 300, 700},
            {{1, {kLost}, LogEnd::Lost}}, "segv-at-hang-up", Program::FaultyGame},
        // A fault in that ending, on the thread that runs it, once the hook has closed the log, ends
        // it as a second arrival does, also when a fault began it (killed early, the game's own
        // thread still builds the field and does not hear of it first).
        Row{"AFaultInTheEndingThatAFaultBegan", Disturbance::ConnectionKilled, {0, 100, 300, 700},
            {{1, {kLost}, LogEnd::Lost}}, "segv-at-hang-up-and-in-the-ending", Program::FaultyGame},
        // The shipped game has no faults to put into itself.
        Row{"TheShippedGameTakesNoFault", Disturbance::QuitFromTheTitle, {500}, {{0, {}, LogEnd::ShutDown}},
            "segv-after-video"},
        // Nor does it use selections: answers about them that it never asked for, over a large
        // property of its window, are dropped unread, and its peak memory stays where it was.
        Row{"SelectionAnswersOverALargeProperty", Disturbance::SelectionsOverALargeProperty, {0},
            {{0, {}, LogEnd::ShutDown}}, nullptr, Program::Game, 8 * 1024},
        // From the moment it connects; killed in the middle of the greeting, it finds no display.
        Row{"ServerKilledWhileTheWindowOpens",
            Disturbance::ServerKilledAtStart,
            {0, 5, 10, 20, 35, 50, 75, 100, 150, 250},
            {{1, {kLost}, LogEnd::Absent, true},
             {1, {kLost}, LogEnd::Lost},
             {1, {"SDL video could not start: *"}, LogEnd::StartFailed}}},
        // A lost compositor ends the game as a lost X display does, wherever it is, killed or
        // ended in order; SDL's own quit for it is no player's quit. Its libraries may say what
        // they lack first.
        Row{.name = "CompositorKilledInPlay", .disturbance = Disturbance::CompositorKilledInPlay, .gapsMs = {0, 300},
            .endings = {{1, {kAnyLines, kLost}, LogEnd::Lost}}, .session = Session::WaylandWithASeat},
        Row{.name = "CompositorEndedInPlay", .disturbance = Disturbance::CompositorKilledInPlay, .gapsMs = {300},
            .endings = {{1, {kAnyLines, kLost}, LogEnd::Lost}}, .session = Session::WaylandWithASeat,
            .killSignal = SIGTERM},
        Row{.name = "CompositorKilledOnTheTitle", .disturbance = Disturbance::CompositorKilledOnTheTitle, .gapsMs = {300},
            .endings = {{1, {kAnyLines, kLost}, LogEnd::Lost}}, .session = Session::WaylandWithASeat},
        Row{.name = "CompositorEndedOnTheTitle", .disturbance = Disturbance::CompositorKilledOnTheTitle, .gapsMs = {300},
            .endings = {{1, {kAnyLines, kLost}, LogEnd::Lost}}, .session = Session::WaylandWithASeat,
            .killSignal = SIGTERM},
        Row{.name = "CompositorKilledOnTheStageSelect", .disturbance = Disturbance::CompositorKilledOnTheStageSelect,
            .gapsMs = {0}, .endings = {{1, {kAnyLines, kLost}, LogEnd::Lost}}, .session = Session::WaylandWithASeat},
        Row{.name = "CompositorEndedOnTheStageSelect", .disturbance = Disturbance::CompositorKilledOnTheStageSelect,
            .gapsMs = {0}, .endings = {{1, {kAnyLines, kLost}, LogEnd::Lost}}, .session = Session::WaylandWithASeat,
            .killSignal = SIGTERM},
        // A player's quit there stays a quit.
        Row{.name = "QuitFromTheTitleOnWayland", .disturbance = Disturbance::QuitFromTheTitle, .gapsMs = {500},
            .endings = {{0, {kAnyLines}, LogEnd::ShutDown}}, .session = Session::WaylandWithASeat},
        // SDL's Wayland start-up faults on a compositor without a seat; the game asks first.
        Row{.name = "CompositorWithoutASeatAskedFor", .disturbance = Disturbance::NothingDone, .gapsMs = {0},
            .endings = {{1, {kNoKeyboard}, LogEnd::StartFailed}},
            .session = Session::WaylandWithoutASeat},
        Row{.name = "CompositorWithoutASeatAndNoXDisplay", .disturbance = Disturbance::NothingDone, .gapsMs = {0},
            .endings = {{1, {kNoKeyboard}, LogEnd::StartFailed}},
            .session = Session::WaylandWithoutASeatUnasked},
        // Beside an X display that answers, a compositor that does not holds nothing up: SDL takes X11.
        Row{.name = "X11BesideACompositorThatDoesNotAnswer", .disturbance = Disturbance::QuitFromTheTitle,
            .gapsMs = {500}, .endings = {{0, {}, LogEnd::ShutDown}}, .session = Session::X11BesideAStoppedCompositor},
        // Silence is no answer, within seconds; nor is a compositor without a seat a display, whatever
        // SDL_VIDEODRIVER lists after X11.
        Row{.name = "CompositorThatDoesNotAnswerAskedFor", .disturbance = Disturbance::NothingDone, .gapsMs = {0},
            .endings = {{1, {kNoAnswer}, LogEnd::StartFailed}}, .session = Session::StoppedCompositorAskedFor},
        Row{.name = "DeadXBesideACompositorThatDoesNotAnswer", .disturbance = Disturbance::NothingDone, .gapsMs = {0},
            .endings = {{1, {kNoDisplayBesideASilentCompositor}, LogEnd::StartFailed}},
            .session = Session::DeadXBesideAStoppedCompositor},
        Row{.name = "DeadXBesideACompositorWithoutASeat", .disturbance = Disturbance::NothingDone, .gapsMs = {0},
            .endings = {{1, {kNoDisplayBesideASeatlessCompositor}, LogEnd::StartFailed}},
            .session = Session::DeadXBesideACompositorWithoutASeat},
        Row{.name = "DeadXThenACompositorWithoutASeatAskedFor", .disturbance = Disturbance::NothingDone, .gapsMs = {0},
            .endings = {{1, {kNoDisplayBesideASeatlessCompositor}, LogEnd::StartFailed}},
            .session = Session::DeadXThenWaylandWithoutASeatAsked},
        // From the question for a seat to the first frame, a compositor that goes ends the game as
        // in play; so late, the game is in play already.
        Row{.name = "CompositorKilledWhileTheWindowOpens", .disturbance = Disturbance::CompositorKilledAtStart,
            .gapsMs = {0, 20, 100, 250, 400, 550, 700, 1000, 1500},
            .endings = {{1, {kAnyLines, kLost}, LogEnd::Absent, true}, {1, {kAnyLines, kLost}, LogEnd::Lost}},
            .session = Session::WaylandWithASeat},
        Row{.name = "CompositorKilledWhileTheWindowOpensOnAHandedOverConnection",
            .disturbance = Disturbance::CompositorKilledAtStart, .gapsMs = {100, 400, 700, 1000},
            .endings = {{1, {kAnyLines, kLost}, LogEnd::Absent}, {1, {kAnyLines, kLost}, LogEnd::Lost}},
            .session = Session::WaylandWithASeatHandedOver},
        Row{.name = "CompositorEndedWhileTheWindowOpens", .disturbance = Disturbance::CompositorKilledAtStart,
            .gapsMs = {100, 550}, .endings = {{1, {kAnyLines, kLost}, LogEnd::Absent}, {1, {kAnyLines, kLost}, LogEnd::Lost}},
            .session = Session::WaylandWithASeat, .killSignal = SIGTERM}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A start that fails says its one reason in one line, naming what is missing, and ends with code 1
// and its log closed: on no display at all, on an X server without GLX, and on one whose OpenGL
// stops short of 3.3 (Mesa's, as Xvfb's is, told to offer no more than 3.2).
TEST(Display, AStartThatFailsSaysItsOneReasonInOneLine) {
    if (!test_support::PrivateXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    const struct {
        const char* name;
        bool onAServer;
        std::vector<std::string> serverArgs;
        std::vector<std::string> env;
        std::string line;  // how it begins
        std::string missing;
    } cases[] = {
        {"no display at all", false, {}, {}, "No display was found ", "display"},
        {"an X server without GLX", true, {"-extension", "GLX"}, {}, "The window could not be created: ", "GLX"},
        {"OpenGL short of 3.3", true, {}, {"MESA_GL_VERSION_OVERRIDE=3.2"}, "d3d8: no OpenGL 3.3 context: ",
         "OpenGL 3.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<test_support::PrivateXServer> server;
        if (c.onAServer) {
            server = std::make_unique<test_support::PrivateXServer>(c.serverArgs);
            ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        }
        GameProcess game(server ? server->display() : "", nullptr, Program::Game, false, nullptr, c.env);
        EXPECT_EQ(game.WaitForEnd(), 1) << game.Stderr();
        EXPECT_TRUE(LogMatches(game.Log(), LogEnd::StartFailed)) << game.Log();
        const std::vector<std::string> lines = LinesOf(game.Stderr());
        EXPECT_EQ(lines.size(), 1u) << game.Stderr();
        if (lines.empty()) continue;
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.missing), std::string::npos) << lines[0];
    }
}

// A second game started from the first one's folder leaves the first one's log whole: it says
// once that the log is in use by another running game, naming the file, and plays on without one.
TEST(Display, ASecondGameInTheSameFolderLeavesTheFirstOnesLogWhole) {
    if (!test_support::PrivateXServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    test_support::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    GameProcess first(server.display());
    const unsigned long firstWindow = first.WindowInPlay(server.display());
    ASSERT_NE(firstWindow, 0u) << first.Stderr();
    // Its heading holds the memory free as it began, which the second would not write the same.
    const std::string before = first.Log();
    GameProcess second(server.display(), nullptr, Program::Game, false, &first);
    const unsigned long secondWindow = second.WindowInPlay(server.display());
    ASSERT_NE(secondWindow, 0u) << second.Stderr();

    // Each in its loop, then Esc in play and Esc again on the title.
    test_support::OtherClient other(server.display());
    ASSERT_TRUE(other.Connected());
    for (unsigned long window : {secondWindow, firstWindow}) {
        ASSERT_TRUE(other.Ping(window, 5min));
        other.PressKey(window, XK_Escape);
        std::this_thread::sleep_for(500ms);
        other.PressKey(window, XK_Escape);
    }
    EXPECT_EQ(second.WaitForEnd(), 0) << second.Stderr();
    EXPECT_EQ(first.WaitForEnd(), 0) << first.Stderr();

    const std::string log = first.Log();
    const auto count = [&log](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_TRUE(LogMatches(log, LogEnd::ShutDown)) << log.substr(log.size() > 400 ? log.size() - 400 : 0);
    EXPECT_EQ(log.rfind(before, 0), 0u) << "it begins with what it held as the second began:\n" << before;
    EXPECT_EQ(count("//  program : VARNELD"), 1u);
    EXPECT_EQ(count("desc:  InitSystem"), 1u);
    EXPECT_EQ(count("desc:  ExitSystem"), 1u);
    EXPECT_EQ(log.find('\0'), std::string::npos) << "nothing of it was written over";
    EXPECT_EQ(first.Stderr(), "");
    const std::string path = std::filesystem::canonical(first.Folder()).string() + "/profile.txt";
    EXPECT_EQ(second.Stderr(), path + " is in use by another running game; this one goes on without its log.\n");
}
