// The display connection: the X display's, or the Wayland compositor's. Xlib's own handlers end
// the process through exit() on any error, and the exit handlers then shut SDL down over the same
// connection: on a dead one, or from inside the error callback, that waits for ever. Here the
// game's handlers are in place before SDL's video starts, so SDL keeps them as the ones it puts
// back, and Xlib's never run: a lost connection ends the process at once; a window that another
// program destroyed reaches its window procedure as WM_DESTROY, so the program can still end in
// order; any other failed request is told once per kind and play goes on. The game takes no drops
// and uses no selection, and no drag-and-drop or selection message reaches SDL. A compositor's
// connection is told lost by its socket, or by libwayland once SDL has read from it (SDL then
// sends a quit, which is looked into first), and while the window opens by a thread that watches
// its socket; the rest is X11's alone.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"
#include "platform/win32/window.h"

// Xlib's hook for converting events as they come off the wire; its own header, Xlibint.h, clashes
// with the Windows types here.
struct _xEvent;
extern "C" Bool (*XESetWireToEvent(Display*, int, Bool (*)(Display*, XEvent*, _xEvent*)))(Display*, XEvent*, _xEvent*);

namespace {

void (*g_displayLostHook)() = nullptr;

// Once a window is gone, the requests already made on it and its shut-down fail in many ways.
bool g_aWindowIsGone = false;
std::vector<HWND> g_goneUntold;
// The X windows of windows already destroyed here: late answers about them are expected.
std::vector<unsigned long> g_formerWindows;
// The kinds of failed request already told: error, major and minor request code.
std::set<std::tuple<int, int, int>> g_toldErrors;

// The sockets of SDL's display connections, for telling from inside a signal handler whether the
// server hung up, each with its file's identity: once closed, or its number reused for another
// file, it is not one of them any more. None are watched once the video is down.
struct DisplaySocket {
    int fd;
    dev_t device;
    ino_t inode;
};
constexpr int kMaxDisplaySockets = 8;
DisplaySocket g_displaySockets[kMaxDisplaySockets];
std::atomic<int> g_displaySocketCount = 0;
struct sigaction g_previousCrashActions[3];
constexpr int kCrashSignals[3] = {SIGSEGV, SIGBUS, SIGABRT};
// The thread that runs the shut-down for a lost display, 0 until one does.
std::atomic<pid_t> g_endingThread = 0;

bool MarkGone(unsigned long nativeId) {
    HWND__* w = win32::WindowOfNativeId(nativeId);
    if (!w) return false;
    if (!w->destroyedOutside) {
        w->destroyedOutside = true;
        g_goneUntold.push_back(w);
    }
    g_aWindowIsGone = true;
    return true;
}

constexpr char kLostLine[] = "The connection to the display was lost; VARNELD ends.\n";

// The hook closes files from a process in an unknown state; should it block (a lock that another
// thread holds), the end comes anyway.
void EndWithinSeconds() {
    struct sigaction quit{};
    quit.sa_handler = [](int) { _exit(1); };
    sigemptyset(&quit.sa_mask);
    sigaction(SIGALRM, &quit, nullptr);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    ::alarm(3);
}

using win32::EndForLostDisplay;

void EndAgain(int) { EndForLostDisplay(); }

// A fault from here on arrives as a second one does, whichever thread has it and whatever began
// the ending: the crash handler that began it, its own signal still blocked, would leave a fault
// on this thread to the kernel, which ends the process by that signal.
void EndAgainOnAFault() {
    struct sigaction again{};
    again.sa_handler = EndAgain;
    again.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&again.sa_mask);
    sigset_t faults;
    sigemptyset(&faults);
    for (int signal : kCrashSignals) {
        sigaction(signal, &again, nullptr);
        sigaddset(&faults, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}

int EndOnLostConnection(Display*) { EndForLostDisplay(); }

bool AboutAWindowOfOurs(const XErrorEvent& error) {
    // Extension errors on it (GLX's bad drawable) name the window too.
    bool noSuchWindow = error.error_code == BadWindow || error.error_code == BadDrawable ||
                        error.error_code >= FirstExtensionError;
    if (!noSuchWindow) return false;
    return MarkGone(error.resourceid) ||
           std::find(g_formerWindows.begin(), g_formerWindows.end(), error.resourceid) != g_formerWindows.end();
}

void TellOnce(Display* display, const XErrorEvent& error) {
    if (!g_toldErrors.insert({error.error_code, error.request_code, error.minor_code}).second) return;
    char what[160] = "";
    XGetErrorText(display, error.error_code, what, sizeof what);
    std::string request = std::to_string(error.request_code);
    char name[80] = "";
    // Xlib's error database names the core requests; an extension's is told by its numbers.
    if (error.request_code < 128)
        XGetErrorDatabaseText(display, "XRequest", request.c_str(), "", name, sizeof name);
    else
        request += "." + std::to_string(error.minor_code);
    std::fprintf(stderr, "The display refused a request of VARNELD (%s: %s); play goes on.\n",
                 *name ? name : ("request " + request).c_str(), what);
    std::fflush(stderr);
}

// SDL's short-lived handlers catch the errors they expect; every other one comes here, and none
// goes on to Xlib's handler, which would end the process from inside Xlib.
int OnXError(Display* display, XErrorEvent* error) {
    if (AboutAWindowOfOurs(*error) || g_aWindowIsGone) return 0;
    TellOnce(display, *error);
    return 0;
}

// The compositor's socket, known before any handler may look for it.
char g_waylandSocketPath[sizeof(sockaddr_un::sun_path)] = "";

bool IsDisplaySocket(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    if (peer.ss_family == AF_UNIX) {
        const auto* path = reinterpret_cast<const sockaddr_un*>(&peer)->sun_path;
        std::size_t size = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
        static constexpr char kServerPath[] = ".X11-unix/X";
        // An abstract address begins with a zero byte.
        if (std::search(path, path + size, kServerPath, kServerPath + sizeof kServerPath - 1) != path + size) return true;
        const std::size_t wayland = std::strlen(g_waylandSocketPath);
        return wayland > 0 && size >= wayland && std::memcmp(path, g_waylandSocketPath, wayland) == 0 &&
               (size == wayland || path[wayland] == '\0');
    }
    int port = peer.ss_family == AF_INET    ? ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port)
               : peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port)
                                            : 0;
    return port >= 6000 && port < 6100;
}

bool SameFile(const DisplaySocket& socket) {
    struct stat now{};
    return fstat(socket.fd, &now) == 0 && now.st_dev == socket.device && now.st_ino == socket.inode;
}

// Only calls that are safe in a signal handler, here and below.
bool DisplayHungUp() {
    for (int i = 0, count = g_displaySocketCount; i < count; ++i)
        if (SameFile(g_displaySockets[i]) && win32::SocketHungUp(g_displaySockets[i].fd)) return true;
    return false;
}

// Before the video is up its sockets are not known yet.
bool ADisplaySocketHungUp() {
    for (int fd = 0; fd < 1024; ++fd)
        if (IsDisplaySocket(fd) && win32::SocketHungUp(fd)) return true;
    return false;
}

struct sigaction g_previousPipeAction;

// A write to the connection once the server has hung up raises SIGPIPE, perhaps while SDL's
// video still starts; any other broken pipe goes on as before.
void OnBrokenPipe(int, siginfo_t*, void*) {
    if (ADisplaySocketHungUp()) EndForLostDisplay();
    sigaction(SIGPIPE, &g_previousPipeAction, nullptr);
    raise(SIGPIPE);
}

void OnCrash(int signal, siginfo_t* info, void*);

bool OursHandles(int signal) {
    struct sigaction current{};
    return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnCrash;
}

void PutBackCrashHandlers() {
    for (int i = 0; i < 3; ++i)
        if (OursHandles(kCrashSignals[i])) sigaction(kCrashSignals[i], &g_previousCrashActions[i], nullptr);
}

// The GL driver may fault on the replies that a dead connection no longer gives.
void OnCrash(int signal, siginfo_t* info, void*) {
    if (DisplayHungUp()) EndForLostDisplay();
    // Not about the display: the handler before ours takes the fault when it comes again.
    for (int i = 0; i < 3; ++i)
        if (kCrashSignals[i] == signal) sigaction(signal, &g_previousCrashActions[i], nullptr);
    if (info->si_code <= 0) raise(signal);
}

// The crash handler runs on the alternate stack, so a stack overflow still reaches it and the
// handler before it (a sanitizer's runs there too). A thread that has one keeps it.
void GiveThisThreadASignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    static constexpr std::size_t kSize = 64 * 1024;
    alignas(16) static char memory[kSize];
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSize;
    sigaltstack(&stack, nullptr);
}

// Once: a second time, the handler before ours would be ours.
void CatchCrashesOfALostDisplay() {
    GiveThisThreadASignalStack();
    struct sigaction action{};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        if (!OursHandles(kCrashSignals[i])) sigaction(kCrashSignals[i], &action, &g_previousCrashActions[i]);
}

// The compositor's socket under the watch while the window opens, or -1; a socket handed over need
// not name the compositor's.
int g_watchedSocket = -1;

bool RecordDisplaySocket(int fd, int* count) {
    struct stat file{};
    if (*count >= kMaxDisplaySockets || fstat(fd, &file) != 0) return false;
    g_displaySockets[(*count)++] = {fd, file.st_dev, file.st_ino};
    return true;
}

void WatchForCrashesOfALostDisplay() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (IsDisplaySocket(fd) || fd == g_watchedSocket) RecordDisplaySocket(fd, &count);
    g_displaySocketCount = count;
    CatchCrashesOfALostDisplay();
    int fds[kMaxDisplaySockets];
    for (int i = 0; i < count; ++i) fds[i] = g_displaySockets[i].fd;
    if (auto hook = testctl::Faults().displaySockets) hook(fds, count);
}

// SDL's handling of drags trusts what the source says (a type that is no atom ends in a null
// name), and its reader of dropped data takes the window's PRIMARY property whole on any answer
// about a selection, however large another program made it. The game takes no drops and neither
// asks for nor owns a selection, so Xlib drops those messages as they arrive, before any queue.
constexpr const char* kDropMessages[] = {"XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished"};
constexpr int kSelectionEvents[] = {SelectionClear, SelectionRequest, SelectionNotify};
// The event types whose conversion passes through here: the drag messages are client messages.
constexpr int kFilteredTypes[] = {ClientMessage, SelectionClear, SelectionRequest, SelectionNotify};
using WireToEvent = Bool (*)(Display*, XEvent*, _xEvent*);
struct RefusalFilter {
    Display* display;
    WireToEvent previous[std::size(kFilteredTypes)];
    Atom dropMessages[std::size(kDropMessages)];
};
std::vector<RefusalFilter> g_refusalFilters;

const RefusalFilter* RefusalFilterOf(Display* display) {
    for (const RefusalFilter& filter : g_refusalFilters)
        if (filter.display == display) return &filter;
    return nullptr;
}

bool IsRefused(const RefusalFilter& filter, const XEvent& event) {
    if (std::find(std::begin(kSelectionEvents), std::end(kSelectionEvents), event.type) != std::end(kSelectionEvents))
        return true;
    return event.type == ClientMessage && std::find(std::begin(filter.dropMessages), std::end(filter.dropMessages),
                                                    event.xclient.message_type) != std::end(filter.dropMessages);
}

// Each type's own previous converter still does the conversion.
template <std::size_t kIndex>
Bool ConvertAllButRefused(Display* display, XEvent* event, _xEvent* wire) {
    const RefusalFilter* filter = RefusalFilterOf(display);
    WireToEvent previous = filter ? filter->previous[kIndex] : nullptr;
    if (!previous || !previous(display, event, wire)) return False;
    return IsRefused(*filter, *event) ? False : True;
}

template <std::size_t... kIndex>
void ConvertThroughFilter(RefusalFilter& filter, std::index_sequence<kIndex...>) {
    ((filter.previous[kIndex] = XESetWireToEvent(filter.display, kFilteredTypes[kIndex], ConvertAllButRefused<kIndex>)),
     ...);
}

Bool QueuedRefused(Display* display, XEvent* event, XPointer) {
    const RefusalFilter* filter = RefusalFilterOf(display);
    return filter && IsRefused(*filter, *event) ? True : False;
}

bool X11InfoOf(SDL_Window* window, SDL_SysWMinfo* info) {
    SDL_VERSION(&info->version);
    return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

// The watch over the compositor's socket while the window opens: a thread waits on the socket and
// on a pipe that stops it, and tells the game's thread of a hang-up by a signal, as that thread
// may be inside SDL's loop.
constexpr int kHangUpSignal = SIGUSR1;

void OnHangUpSeen(int) {
    // An ending already under way goes on.
    if (g_endingThread == 0) EndForLostDisplay();
}

class HangUpWatch {
public:
    explicit HangUpWatch(int fd) : game_(pthread_self()) {
        struct sigaction action{};
        action.sa_handler = OnHangUpSeen;
        sigemptyset(&action.sa_mask);
        sigaction(kHangUpSignal, &action, nullptr);
        if (pipe2(stop_, O_CLOEXEC) != 0) return;
        thread_ = std::thread([this, fd] { Watch(fd); });
    }
    // Joined, it can send nothing more, and what it sent has been taken.
    ~HangUpWatch() {
        if (thread_.joinable()) {
            ssize_t written = write(stop_[1], "", 1);
            (void)written;
            thread_.join();
        }
        for (int fd : stop_)
            if (fd >= 0) close(fd);
    }
    HangUpWatch(const HangUpWatch&) = delete;
    HangUpWatch& operator=(const HangUpWatch&) = delete;

private:
    void Watch(int fd) {
        // Only the hang-up: what the compositor sends waits unread.
        pollfd p[2] = {{fd, POLLRDHUP, 0}, {stop_[0], POLLIN, 0}};
        while (poll(p, 2, -1) < 0 && errno == EINTR) {
        }
        if (p[1].revents == 0 && (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR))) pthread_kill(game_, kHangUpSignal);
    }

    pthread_t game_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

std::unique_ptr<HangUpWatch> g_hangUpWatch;

}  // namespace

void win32_SetDisplayLostHook(void (*hook)()) { g_displayLostHook = hook; }

namespace win32 {

// Reached from Xlib's I/O-error handler, from the crash handler and from the broken pipe's,
// perhaps from two at once on two threads: the first runs the shut-down; a second waits for it to
// end the process, or, on the same thread (a fault inside the first), ends it at once. Only calls
// that are safe in a signal handler, until the hook.
[[noreturn]] void EndForLostDisplay() {
    const pid_t self = gettid();
    pid_t first = 0;
    if (!g_endingThread.compare_exchange_strong(first, self)) {
        if (first == self) _exit(1);
        for (;;) pause();
    }
    EndAgainOnAFault();
    EndWithinSeconds();
    ssize_t written = write(2, kLostLine, sizeof kLostLine - 1);
    (void)written;
    if (auto hook = std::exchange(g_displayLostHook, nullptr)) hook();
    if (auto fault = testctl::Faults().displayLostHookRan) fault();
    std::fflush(nullptr);
    // Not exit(): its handlers would talk to the dead connection.
    _exit(1);
}

bool SocketHungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool XDisplayAnswers() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

// A fault inside SDL's start-up on the dead connection is a lost display too.
void WatchForAHangUp(int fd) {
    g_hangUpWatch.reset();
    g_watchedSocket = fd;
    int count = g_displaySocketCount;
    if (RecordDisplaySocket(fd, &count)) g_displaySocketCount = count;
    CatchCrashesOfALostDisplay();
    g_hangUpWatch = std::make_unique<HangUpWatch>(fd);
}

void StopWatchingForAHangUp() {
    g_hangUpWatch.reset();
    g_watchedSocket = -1;
}

void GuardDisplay() {
    const std::string wayland = WaylandSocketPath();
    if (wayland.size() < sizeof g_waylandSocketPath)
        std::memcpy(g_waylandSocketPath, wayland.c_str(), wayland.size() + 1);
    XSetIOErrorHandler(EndOnLostConnection);
    XSetErrorHandler(OnXError);
    struct sigaction action{};
    action.sa_sigaction = OnBrokenPipe;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, &g_previousPipeAction);
}

void WatchDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "wayland") == 0) WatchForCrashesOfALostDisplay();
    if (!driver || SDL_strcmp(driver, "x11") != 0) return;
    XSetIOErrorHandler(EndOnLostConnection);
    WatchForCrashesOfALostDisplay();
    // The raw events carry the window's destruction, which SDL does not report.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void StopWatchingDisplay() {
    g_displaySocketCount = 0;
    PutBackCrashHandlers();
    // Their connections are closed.
    g_refusalFilters.clear();
}

void EndIfDisplayLost() {
    if (DisplayHungUp() || WaylandConnectionFailed(SdlWindowOf(MainWindow()))) EndForLostDisplay();
}

void RefuseDropsAndSelections(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, &info)) return;
    Display* display = info.info.x11.display;
    if (!RefusalFilterOf(display)) {
        RefusalFilter filter{display, {}, {}};
        XInternAtoms(display, const_cast<char**>(kDropMessages), static_cast<int>(std::size(kDropMessages)), False,
                     filter.dropMessages);
        g_refusalFilters.push_back(filter);
        ConvertThroughFilter(g_refusalFilters.back(), std::make_index_sequence<std::size(kFilteredTypes)>());
    }
    // Those that came while the window was made.
    XEvent refused;
    while (XCheckIfEvent(display, &refused, QueuedRefused, nullptr)) {
    }
}

unsigned long NativeWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    return X11InfoOf(window, &info) ? info.info.x11.window : 0;
}

void DestroySdlWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    Display* display = X11InfoOf(window, &info) ? info.info.x11.display : nullptr;
    if (display) {
        g_formerWindows.push_back(info.info.x11.window);
        // SDL hides a shown window first and waits for the server's word that it is unmapped; a
        // window that the server no longer has would never get it, so the word is put in the queue.
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) {
            XEvent unmapped{};
            unmapped.xunmap.type = UnmapNotify;
            unmapped.xunmap.send_event = True;
            unmapped.xunmap.display = display;
            unmapped.xunmap.event = unmapped.xunmap.window = info.info.x11.window;
            XPutBackEvent(display, &unmapped);
        }
    }
    SDL_DestroyWindow(window);
    // Its failures come back while it is still known here.
    if (display) XSync(display, False);
}

void TakeNativeEvent(const SDL_SysWMmsg* msg) {
    if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify)
        MarkGone(msg->msg.x11.event.xdestroywindow.window);
}

void TellWindowsDestroyedOutside() {
    for (HWND window : std::exchange(g_goneUntold, {})) {
        if (!LiveWindow(window)) continue;
        std::fputs("The window was destroyed by another program.\n", stderr);
        std::fflush(stderr);
        Post(window, WM_DESTROY, 0, 0);
    }
}

}  // namespace win32
