#include <unistd.h>

#include <climits>
#include <string>

#include "platform/win32/win32.h"

// The game's data folders lie beside the executable, so it runs from there.
int main() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        if (chdir(dir.c_str()) != 0) return 1;
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
}
