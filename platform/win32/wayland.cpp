// The Wayland compositor, where SDL takes one. SDL's Wayland start-up faults on a compositor that
// offers no seat (its mouse is set up whether or not an input device exists), and waits without end
// on one that does not answer, so the compositor is asked first, on a connection of its own, for a
// few seconds at most. One that offers a seat stays connected while the window opens, and its
// socket is watched (display.cpp). A lost compositor ends the game as a lost X display does; here
// is only what tells one.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/window.h"

namespace {

// How long the compositor may take to answer the question; silence counts as no answer.
constexpr auto kAnswerDeadline = std::chrono::seconds(2);

// The compositor's connection watched while the window opens: the question's own, kept, or the
// one handed over to SDL.
wl_display* g_asked = nullptr;
int g_watched = -1;

void Watch(int fd) {
    g_watched = fd;
    win32::WatchForAHangUp(fd);
}

// libwayland takes the number whole; only a socket is a connection.
void WatchTheHandedOverSocket(const char* number) {
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(number, &end, 10);
    struct stat file{};
    if (errno != 0 || *end != '\0' || fd < 0 || fd > INT32_MAX || fstat(static_cast<int>(fd), &file) != 0 ||
        !S_ISSOCK(file.st_mode))
        return;
    Watch(static_cast<int>(fd));
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

std::string Lowered(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(SDL_tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The next name of a comma-separated driver list, taken off its front.
std::string_view NextDriver(std::string_view* list) {
    const std::string_view name = list->substr(0, list->find(','));
    list->remove_prefix(std::min(list->size(), name.size() + 1));
    return name;
}

// SDL tries the asked drivers, a comma-separated list spelt in any case, in their order, and
// takes the first that starts; X11 starts where DISPLAY names a display that answers.
win32::WaylandTurn TurnInAskedList(std::string_view asked) {
    bool afterX11 = false;
    while (!asked.empty()) {
        const std::string lower = Lowered(NextDriver(&asked));
        if (lower == "wayland") return afterX11 ? win32::WaylandTurn::AfterX11 : win32::WaylandTurn::First;
        if (lower == "x11") afterX11 = afterX11 || IsSet("DISPLAY");
        // These always start.
        if (lower == "offscreen" || lower == "dummy") break;
    }
    return win32::WaylandTurn::Never;
}

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

void OnSynced(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }

constexpr wl_callback_listener kSyncListener = {OnSynced};

// Without waiting: a listener whose queue is full takes no connection, and is as silent as one
// that never reads. -1 with errno set otherwise.
int ConnectWithoutWaiting(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

enum class Answer { Given, Silent, Failed };

// libwayland's roundtrip, with a deadline.
Answer AwaitTheAnswer(wl_display* display, const bool& synced) {
    const int fd = wl_display_get_fd(display);
    const auto end = std::chrono::steady_clock::now() + kAnswerDeadline;
    while (!synced) {
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return Answer::Failed;
            continue;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return Answer::Failed;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR) continue;
            return Answer::Silent;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return Answer::Failed;
    }
    return Answer::Given;
}

}  // namespace

namespace win32 {

std::string WaylandSocketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name && *name ? name : "wayland-0";
    if (path.front() == '/') return path;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? std::string(runtime) + "/" + path : std::string();
}

// Unasked, SDL tries X11 before Wayland.
WaylandTurn SdlTurnOfWayland(const char* asked) {
    if (asked && *asked) return TurnInAskedList(asked);
    return IsSet("DISPLAY") ? WaylandTurn::AfterX11 : WaylandTurn::First;
}

std::string DriversBesideWayland(const char* asked) {
    if (!asked || !*asked) return "x11";
    std::string kept;
    for (std::string_view rest = asked; !rest.empty();) {
        const std::string_view name = NextDriver(&rest);
        if (Lowered(name) == "wayland") continue;
        if (!kept.empty()) kept += ',';
        kept += name;
    }
    return kept;
}

WaylandSeat AskCompositorForASeat() {
    // A socket handed over serves one connection, SDL's: it can only be watched. Without a place
    // for the socket there is no compositor to ask, and libwayland would say so again when SDL tries.
    if (IsSet("WAYLAND_SOCKET")) {
        WatchTheHandedOverSocket(std::getenv("WAYLAND_SOCKET"));
        return WaylandSeat::Unknown;
    }
    const std::string path = WaylandSocketPath();
    struct stat socket{};
    if (path.empty() || stat(path.c_str(), &socket) != 0 || !S_ISSOCK(socket.st_mode)) return WaylandSeat::Unknown;
    const int fd = ConnectWithoutWaiting(path);
    if (fd < 0) return errno == EAGAIN ? WaylandSeat::Silent : WaylandSeat::Unknown;
    // It owns the socket from here on, also when it fails.
    wl_display* display = wl_display_connect_to_fd(fd);
    if (!display) return WaylandSeat::Unknown;
    bool seat = false, synced = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_callback* sync = wl_display_sync(display);
    Answer answer = Answer::Failed;
    if (registry && sync && wl_registry_add_listener(registry, &kRegistryListener, &seat) == 0 &&
        wl_callback_add_listener(sync, &kSyncListener, &synced) == 0)
        answer = AwaitTheAnswer(display, synced);
    if (sync) wl_callback_destroy(sync);
    if (registry) wl_registry_destroy(registry);
    const bool hungUp = answer == Answer::Failed && win32::SocketHungUp(fd);
    if (answer == Answer::Given && seat) {
        g_asked = display;
        Watch(fd);
        return WaylandSeat::Offered;
    }
    wl_display_disconnect(display);
    if (hungUp) return WaylandSeat::Lost;
    // SDL's own connection fails on a compositor that refuses the question, without a fault.
    if (answer == Answer::Failed) return WaylandSeat::Unknown;
    return answer == Answer::Silent ? WaylandSeat::Silent : WaylandSeat::Missing;
}

bool LetGoOfTheCompositor() {
    if (g_watched < 0) return false;
    StopWatchingForAHangUp();
    const bool hungUp = SocketHungUp(g_watched);
    if (g_asked) wl_display_disconnect(g_asked);
    g_asked = nullptr;
    g_watched = -1;
    return hungUp;
}

bool WaylandConnectionFailed(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    return info.info.wl.display && wl_display_get_error(info.info.wl.display) != 0;
}

}  // namespace win32
