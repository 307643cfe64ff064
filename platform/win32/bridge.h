// What the other platform folders need of the window layer: the SDL window behind a window handle,
// the one file-name mapping and whole-file reads, the record of load problems, the escaping of
// quoted bytes, SDL's video start-up and the opened window that ends it. Game code never includes
// this.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

struct SDL_Window;

namespace win32 {

// Starts SDL's video and event subsystems once; false (with a line on stderr) when none is there,
// and also when SDL could only fall back to a driver that shows nothing though none was asked for
// (SDL_VIDEODRIVER): then a box says so too, where one can show.
bool EnsureVideo();

// Says on stderr, as one line, why the game cannot come up, unless a reason has been said already:
// the first is the true one, and what fails after it for want of it is no news.
void TellStartFailure(const std::string& line);

// The SDL window of a window made by CreateWindowExA, or null.
SDL_Window* SdlWindowOf(HWND window);

// The main window: the first one created and not yet destroyed, or null.
HWND MainWindow();

// Maps a game file name to a host path: '\' becomes '/', and a name that does not exist as
// written is matched case-insensitively, component by component. For a file to be created, the
// components that do not exist are kept as written.
std::string MapPath(const char* name);

// A host file opened by OpenRegularFile: fd is -1 when it was refused or could not be opened.
struct OpenedFile {
    int fd = -1;             // close-on-exec and blocking, for the caller to close
    std::uint64_t size = 0;  // when opened
    bool kernel = false;     // a kernel file, whose size tells nothing of what it holds
    bool notAFile = false;   // refused for being neither a regular file nor a directory
    std::string why;         // when fd is -1: "not a file", or "cannot be opened (<the system's reason>)"
};

// Opens a mapped path with open(2)'s flags and, when they create one, the mode, without waiting:
// what is not a regular file (a FIFO, a device, a socket) is refused unopened, or closed again
// should it take the file's place meanwhile; errno is EINVAL then, EISDIR for a directory. So is
// a kernel file (/proc, /sys and the like) to be written; one only read is opened so that a read
// which would wait fails instead.
OpenedFile OpenRegularFile(const std::string& path, int flags, unsigned mode = 0666);

// The most a data file read whole may hold: text (tables, scripts, effect definitions, shader
// sources; the game's largest is 1.2 KB) and anything else opened only to be read (pictures,
// models, collision meshes, sounds, fonts; the largest 1.5 MB).
constexpr std::uint64_t kLargestTextFile = 16u << 20;
constexpr std::uint64_t kLargestBinaryFile = 256u << 20;

// "too large (more than <limit> MB)".
std::string TooLarge(std::uint64_t limit);

// The bytes of an opened file as its open found it: no more than its size then, so that one which
// grew since is read no further (one that shrank, as far as it goes); a kernel file, which tells no
// true size, as far as it goes. A file larger than limit, or a kernel file that never ends, is
// refused "too large" once limit + 1 bytes have been seen, and one whose read fails "cannot be
// read (<the reason>)", with nothing in *bytes and errno set. Throws nothing.
bool ReadOpenedFile(const OpenedFile& file, std::uint64_t limit, std::string* bytes, std::string* why);

// Records why this thread's load of the game file name failed or was only partial ("" when it
// loaded whole), for win32_LoadProblem. Every platform call that loads a named file sets it.
void SetLoadProblem(const char* name, const std::string& reason);

// "cannot be opened (<the system's reason>)".
std::string OpenFailure(int error);

enum class FileRead { Whole, NotOpened, Refused };

// The whole of a game file, named as MapPath takes it, read once as ReadOpenedFile reads it.
// Otherwise nothing in *bytes and the reason in *why: NotOpened when it cannot be opened (the
// system's reason; a directory says so), Refused when it is not a regular file, is larger than
// limit bytes ("too large") or cannot be read.
FileRead ReadWholeFile(const char* name, std::uint64_t limit, std::string* bytes, std::string* why);

// win32_EscapeText as a string, for the platform's own messages that quote a file's bytes.
std::string EscapeText(std::string_view text, bool keepLayout = false);

// The real instant at which timeGetTime first returns reading, taking the counter's wrap into
// account: of the instants that give the reading, the one nearest the present.
std::chrono::steady_clock::time_point InstantOfReading(DWORD reading);

// Moves SDL's pending events into the message queue.
void PumpEvents();

// The window is open and its context made: the watch over the compositor that its opening needed
// ends. From here a lost compositor is heard as in play, on the game's own thread; the watch's
// signal could land inside the game's loads, in the middle of an allocation.
void WindowOpened();

}  // namespace win32
