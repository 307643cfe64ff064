// A private Wayland compositor (weston) for tests that need a compositor to lose, or one without a
// seat: headless (no seat), or nested in a private X server, whose keyboard its seat offers. It has
// a runtime folder and a socket of its own, draws in software, and ends with the object, or with
// the process that started it.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/test_x_server.h"

namespace test_support {

class PrivateCompositor {
public:
    static constexpr const char* kProgram = "weston";
    static constexpr const char* kSocket = "varneld-compositor";

    enum class Backend { Headless, NestedInX };

    static bool Available() { return OnPath(kProgram); }

    // Started once its socket takes connections (a client that connects before its start-up ends
    // is answered after it); xDisplay is the server it is nested in. The kiosk shell starts no
    // clients of its own.
    explicit PrivateCompositor(Backend backend, const std::string& xDisplay = "") {
        char pattern[] = "/tmp/varneld-runtime-XXXXXX";
        if (!mkdtemp(pattern)) return;
        runtimeDir_ = pattern;
        const std::string runtime = "XDG_RUNTIME_DIR=" + runtimeDir_, display = "DISPLAY=" + xDisplay;
        const std::string log = runtimeDir_ + "/weston.log";
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("WAYLAND_SOCKET");
            putenv(const_cast<char*>(runtime.c_str()));
            if (backend == Backend::NestedInX)
                putenv(const_cast<char*>(display.c_str()));
            else
                unsetenv("DISPLAY");
            const std::string socket = std::string("--socket=") + kSocket, logTo = "--log=" + log;
            execlp(kProgram, kProgram,
                   backend == Backend::Headless ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
                   "--use-pixman", "--shell=kiosk-shell.so", "--no-config", "--idle-time=0", socket.c_str(),
                   logTo.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string socketPath = runtimeDir_ + "/" + kSocket;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
             std::chrono::steady_clock::now() < end;) {
            if (TakesConnections(socketPath)) {
                up_ = true;
                break;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PrivateCompositor() {
        Kill(SIGTERM);
        std::error_code ec;
        if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ec);
    }
    PrivateCompositor(const PrivateCompositor&) = delete;
    PrivateCompositor& operator=(const PrivateCompositor&) = delete;

    bool Up() const { return up_; }
    const std::string& runtimeDir() const { return runtimeDir_; }
    // What it said, for a test that fails.
    std::string Log() const {
        std::string text, path = runtimeDir_ + "/weston.log";
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

    // Nested, the window on the X server that shows its output and takes the keys for its seat,
    // once there is one (it is the server's only client window); 0 otherwise.
    static unsigned long OutputWindow(const std::string& xDisplay) {
        Display* d = XOpenDisplay(xDisplay.c_str());
        if (!d) return 0;
        Window root = 0, parent = 0, found = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children) XFree(children);
        }
        XCloseDisplay(d);
        return found;
    }

    // SIGTERM ends it in order.
    void Kill(int signal = SIGKILL) { EndServer(pid_, signal); }
    // As Ctrl+Z leaves it: its socket takes connections, and nothing answers them.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGSTOP);
        int status = 0;
        waitpid(pid_, &status, WUNTRACED);
    }

private:
    // Its socket's file comes before it listens.
    static bool TakesConnections(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool taken = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) close(fd);
        return taken;
    }

    pid_t pid_ = -1;
    bool up_ = false;
    std::string runtimeDir_;
};

}  // namespace test_support
