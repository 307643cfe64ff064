// The Wayland compositor, where SDL takes one. SDL's Wayland start-up faults on a compositor that
// offers no seat (its mouse is set up whether or not an input device exists), so the compositor
// is asked first, on a connection of its own. A lost compositor ends the game as a lost X display
// does (display.cpp); here is only what tells one.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <sys/stat.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/window.h"

namespace {

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// SDL tries the asked drivers, a comma-separated list spelt in any case, in their order, and
// takes the first that starts; X11 starts where DISPLAY names a display that answers.
win32::WaylandTurn TurnInAskedList(std::string_view asked) {
    bool afterX11 = false;
    while (!asked.empty()) {
        std::string lower(asked.substr(0, asked.find(',')));
        asked.remove_prefix(std::min(asked.size(), lower.size() + 1));
        for (char& c : lower) c = static_cast<char>(SDL_tolower(static_cast<unsigned char>(c)));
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

WaylandSeat AskCompositorForASeat() {
    // A socket handed over serves one connection, SDL's. Without a place for the socket there is
    // no compositor to ask, and libwayland would say so again when SDL tries.
    const std::string path = WaylandSocketPath();
    struct stat socket{};
    if (IsSet("WAYLAND_SOCKET") || path.empty() || stat(path.c_str(), &socket) != 0 || !S_ISSOCK(socket.st_mode))
        return WaylandSeat::Unknown;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return WaylandSeat::Unknown;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    bool answered = registry && wl_registry_add_listener(registry, &kRegistryListener, &seat) == 0 &&
                    wl_display_roundtrip(display) >= 0;
    if (registry) wl_registry_destroy(registry);
    wl_display_disconnect(display);
    // SDL's own connection fails on a compositor that does not answer, without a fault.
    if (!answered) return WaylandSeat::Unknown;
    return seat ? WaylandSeat::Offered : WaylandSeat::Missing;
}

bool WaylandConnectionFailed(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    return info.info.wl.display && wl_display_get_error(info.info.wl.display) != 0;
}

}  // namespace win32
