// A private X server (Xvfb) for tests that need a real display connection to lose; it ends with
// the object, or with the process that started it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// True when the program is on the PATH.
inline bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Ends a server started here, and waits for it: at once with SIGKILL, as a crashing one ends. A
// stopped one goes on, to take the signal.
inline void EndServer(pid_t& pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    kill(pid, SIGCONT);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

class PrivateXServer {
public:
    static constexpr const char* kProgram = "Xvfb";

    static bool Available() { return OnPath(kProgram); }

    // Xvfb picks a free display number and writes it to the pipe once it takes connections; the
    // arguments given go to it too (such as "-extension", "GLX" for a server without GLX).
    explicit PrivateXServer(std::vector<std::string> extraArgs = {}) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {kProgram, "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                                         "-nolisten", "tcp"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            fcntl(fds[1], F_SETFD, 0);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execvp(kProgram, argv.data());
            _exit(127);
        }
        close(fds[1]);
        char digits[16];
        std::string number;
        ssize_t n;
        while ((n = read(fds[0], digits, sizeof digits)) > 0) {
            number.append(digits, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        number = number.substr(0, number.find('\n'));
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateXServer() { Kill(SIGTERM); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

    void Kill(int signal = SIGKILL) { EndServer(pid_, signal); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// What another client does to a window: kill the connection of the client that made it, as a
// crashed or disconnected server does, or destroy the window.
enum class OutsideBlow { KillItsConnection, DestroyIt };

inline bool StrikeFromOutside(const std::string& display, unsigned long window, OutsideBlow blow) {
    Display* other = XOpenDisplay(display.c_str());
    if (!other) return false;
    if (blow == OutsideBlow::KillItsConnection)
        XKillClient(other, window);
    else
        XDestroyWindow(other, window);
    XSync(other, False);
    XCloseDisplay(other);
    return true;
}

// Another client on the server, doing to a window what window managers and other programs do. Its
// own failures (a window already gone) are nobody's business.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool Connected() const { return display_ != nullptr; }

    // A frame of a window manager's takes the window in, at the screen's corner.
    unsigned long Reparent(unsigned long window) {
        Window frame = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow(display_, frame);
        XReparentWindow(display_, window, frame, 0, 0);
        XSync(display_, False);
        return frame;
    }
    void Unmap(unsigned long window) {
        XUnmapWindow(display_, window);
        XSync(display_, False);
    }
    void Destroy(unsigned long window) {
        XDestroyWindow(display_, window);
        XSync(display_, False);
    }
    // What a window manager's close button sends.
    void AskToClose(unsigned long window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &e);
        XSync(display_, False);
    }
    // A drag-and-drop message (XdndEnter, XdndPosition, ...) from a source window that does not
    // exist; the enter says the source has more types than fit in the message, so they are asked of it.
    void SendDragFromNowhere(unsigned long window, const char* message) {
        Window gone = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(display_, gone);
        SendDrag(window, message, gone, (5L << 24) | 1, {});
    }
    // An XdndEnter from a window that exists, naming its three types in the message itself (no
    // type list), none of them an atom.
    void SendDragOfTypesThatAreNotAtoms(unsigned long window) {
        Window source = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        SendDrag(window, "XdndEnter", source, 5L << 24, {0x1FFFFFF2L, 0x1FFFFFF3L, 0x1FFFFFF4L});
    }
    // A press and release of a key, as the keyboard's focus would send them; held for a while, a
    // game that reads the key's state once a frame sees it down.
    void PressKey(unsigned long window, KeySym key, std::chrono::milliseconds held = std::chrono::milliseconds(0)) {
        XEvent e{};
        e.xkey.display = display_;
        e.xkey.window = window;
        e.xkey.root = DefaultRootWindow(display_);
        e.xkey.time = CurrentTime;
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode(display_, key);
        for (int type : {KeyPress, KeyRelease}) {
            e.xkey.type = type;
            XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
            if (type == KeyPress && held.count() > 0) {
                XSync(display_, False);
                std::this_thread::sleep_for(held);
            }
        }
        XSync(display_, False);
    }

    // A property of the given size on the window, put there piece by piece, as a request has a
    // limit of its own.
    void SetLargeProperty(unsigned long window, Atom property, std::size_t bytes) {
        std::vector<unsigned char> piece(std::size_t{8} << 20, 'x');
        for (std::size_t put = 0; put < bytes; put += piece.size()) {
            int size = static_cast<int>(std::min(piece.size(), bytes - put));
            XChangeProperty(display_, window, property, XA_STRING, 8, put == 0 ? PropModeReplace : PropModeAppend,
                            piece.data(), size);
        }
        XSync(display_, False);
    }
    // What the server sends about selections, from nowhere: the answers (SelectionNotify) to a
    // request the window never made, naming no target and its PRIMARY property, between a request
    // for a selection it does not own and the word that it lost one.
    void SendSelectionEvents(unsigned long window, int answers) {
        Window requestor = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
        XEvent e{};
        e.xselectionrequest.type = SelectionRequest;
        e.xselectionrequest.owner = window;
        e.xselectionrequest.requestor = requestor;
        e.xselectionrequest.selection = clipboard;
        e.xselectionrequest.target = XA_STRING;
        e.xselectionrequest.property = XA_PRIMARY;
        e.xselectionrequest.time = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &e);
        for (int i = 0; i < answers; ++i) {
            e = {};
            e.xselection.type = SelectionNotify;
            e.xselection.requestor = window;
            e.xselection.selection = XA_PRIMARY;
            e.xselection.target = None;
            e.xselection.property = XA_PRIMARY;
            e.xselection.time = CurrentTime;
            XSendEvent(display_, window, False, NoEventMask, &e);
        }
        e = {};
        e.xselectionclear.type = SelectionClear;
        e.xselectionclear.window = window;
        e.xselectionclear.selection = clipboard;
        e.xselectionclear.time = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &e);
        XSync(display_, False);
    }
    // A window manager's ping (_NET_WM_PING), which the client answers to the root window from
    // its event loop, so once everything sent to it before is handled; false when no answer
    // came within the bound.
    bool Ping(unsigned long window, std::chrono::seconds bound) {
        Window root = DefaultRootWindow(display_);
        XSelectInput(display_, root, SubstructureNotifyMask);
        Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
        Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
        const long mark = ++pings_;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(ping);
        e.xclient.data.l[1] = mark;
        e.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display_, window, False, NoEventMask, &e);
        XFlush(display_);
        for (auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
            while (XPending(display_)) {
                XEvent answer;
                XNextEvent(display_, &answer);
                if (answer.type == ClientMessage && answer.xclient.window == root &&
                    answer.xclient.message_type == protocols && answer.xclient.data.l[0] == static_cast<long>(ping) &&
                    answer.xclient.data.l[1] == mark)
                    return true;
            }
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 100);
        }
        return false;
    }

private:
    // The message, its source, its second word (the protocol's version and flags) and three types.
    void SendDrag(unsigned long window, const char* message, Window source, long flags, std::array<long, 3> types) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(display_, message, False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = flags;
        for (int i = 0; i < 3; ++i) e.xclient.data.l[2 + i] = types[i];
        XSendEvent(display_, window, False, NoEventMask, &e);
        XSync(display_, False);
    }

    Display* display_;
    long pings_ = 0;
};

// The top-level window that the process pid made, or 0.
inline unsigned long WindowOfProcess(const std::string& display, pid_t pid) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return 0;
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    unsigned long found = 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (pidAtom != None && XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success &&
                data && format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = children[i];
            if (data) XFree(data);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

}  // namespace test_support
