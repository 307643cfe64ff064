#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/bridge.h"
#include "platform/win32/kernel_object.h"
#include "platform/win32/win32.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name but for ASCII case, or "".
std::string FindFolded(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            if (found == name) break;
        }
    }
    ::closedir(d);
    return found;
}

struct FileObject : win32::KernelObject {
    int fd = -1;
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
    }
};

FileObject* FileOf(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    return dynamic_cast<FileObject*>(static_cast<win32::KernelObject*>(handle));
}

// A read-only text stream over memory, for Windows text mode: the CR of every CR LF is gone.
struct TextCookie {
    std::vector<char> data;
    std::size_t pos = 0;
};

ssize_t TextRead(void* cookie, char* buffer, size_t size) {
    auto* c = static_cast<TextCookie*>(cookie);
    std::size_t n = std::min(size, c->data.size() - c->pos);
    if (n == 0) return 0;  // an empty file has no storage to copy from
    std::memcpy(buffer, c->data.data() + c->pos, n);
    c->pos += n;
    return static_cast<ssize_t>(n);
}

int TextSeek(void* cookie, off64_t* offset, int whence) {
    auto* c = static_cast<TextCookie*>(cookie);
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(c->pos)
                                                               : static_cast<off64_t>(c->data.size());
    off64_t target = base + *offset;
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    c->pos = std::min(static_cast<std::size_t>(target), c->data.size());
    *offset = static_cast<off64_t>(c->pos);
    return 0;
}

int TextClose(void* cookie) {
    delete static_cast<TextCookie*>(cookie);
    return 0;
}

// Takes the descriptor, which is closed whatever comes of it.
FILE* OpenTextForReading(int fd, std::uint64_t size) {
    auto* cookie = new TextCookie;
    std::vector<char>& d = cookie->data;
    d.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    for (;;) {
        if (done == d.size()) d.resize(d.size() + 65536);  // grown since it was opened
        const ssize_t n = ::read(fd, d.data() + done, d.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    d.resize(done);
    std::size_t out = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i] == '\r' && i + 1 < d.size() && d[i + 1] == '\n') continue;
        d[out++] = d[i];
    }
    d.resize(out);
    cookie_io_functions_t io{TextRead, nullptr, TextSeek, TextClose};
    FILE* f = fopencookie(cookie, "r", io);
    if (!f) delete cookie;
    return f;
}

}  // namespace

namespace win32 {

OpenedFile OpenRegularFile(const std::string& path, int flags, unsigned mode) {
    OpenedFile file;
    const auto refuse = [&file](int error, bool notAFile) {
        file.notAFile = notAFile;
        file.why = notAFile ? "not a file" : OpenFailure(error);
        errno = error;
        return file;
    };
    // A FIFO waits in open for its other end and a device may act on being opened: look first.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return refuse(EISDIR, false);
        if (!S_ISREG(st.st_mode)) return refuse(EINVAL, true);
    }
    // Should one take the name's place meanwhile, it does not wait and is refused all the same.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) return refuse(errno, false);
    int error = 0;
    bool notAFile = false;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        notAFile = true;
    } else if (const int status = ::fcntl(fd, F_GETFL);
               status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = errno;  // the file's reads and writes are to wait as they always do
    }
    if (error) {
        ::close(fd);
        return refuse(error, notAFile);
    }
    file.fd = fd;
    file.size = static_cast<std::uint64_t>(st.st_size);
    return file;
}

std::string MapPath(const char* name) {
    if (!name) return {};
    std::string path(name);
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    if (path.empty() || Exists(path)) return path;

    // Walk the components, folding the case of any that does not exist as written.
    std::string result;
    std::size_t start = 0;
    if (path[0] == '/') {
        result = "/";
        start = 1;
    }
    bool missing = false;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        bool last = end == path.size();
        if (!part.empty()) {
            std::string dir = result;
            std::string candidate = result + part;
            if (!missing && !Exists(candidate) && part != "." && part != "..") {
                std::string folded = FindFolded(dir, part);
                if (!folded.empty())
                    candidate = result + folded;
                else
                    missing = true;  // what follows cannot exist either; keep it as written
            }
            result = candidate;
            if (!last) result += '/';
        } else if (!last && !result.empty() && result.back() != '/') {
            result += '/';
        }
        start = end + 1;
    }
    return result;
}

}  // namespace win32

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD creation, DWORD flags,
                   HANDLE) {
    if (!name) return INVALID_HANDLE_VALUE;
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    int oflags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creation) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    default: return INVALID_HANDLE_VALUE;
    }
    const win32::OpenedFile opened = win32::OpenRegularFile(win32::MapPath(name), oflags, 0644);
    win32::SetLoadProblem(name, opened.why);
    if (opened.fd < 0) return INVALID_HANDLE_VALUE;
    auto* file = new FileObject;
    file->fd = opened.fd;
    return static_cast<win32::KernelObject*>(file);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, void*) {
    FileObject* file = FileOf(handle);
    if (read) *read = 0;
    if (!file || (!buffer && toRead)) return FALSE;
    DWORD total = 0;
    while (total < toRead) {
        ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + total, toRead - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FALSE;
        }
        if (n == 0) break;  // end of file: a short read still succeeds
        total += static_cast<DWORD>(n);
    }
    if (read) *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, void*) {
    FileObject* file = FileOf(handle);
    if (written) *written = 0;
    if (!file || (!buffer && toWrite)) return FALSE;
    DWORD total = 0;
    while (total < toWrite) {
        ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + total, toWrite - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (written) *written = total;
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    FileObject* file = FileOf(handle);
    struct stat st {};
    if (!file || ::fstat(file->fd, &st) != 0) return INVALID_FILE_SIZE;
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    FileObject* file = FileOf(handle);
    if (!file) return INVALID_SET_FILE_POINTER;
    off_t offset = distanceHigh ? static_cast<off_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                     static_cast<DWORD>(distance))
                                : static_cast<off_t>(distance);
    int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(file->fd, offset, whence);
    if (pos < 0) return INVALID_SET_FILE_POINTER;
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(pos) >> 32);
    return static_cast<DWORD>(pos);
}

BOOL DeleteFileA(LPCSTR name) { return name && ::unlink(win32::MapPath(name).c_str()) == 0; }

DWORD GetFileAttributesA(LPCSTR name) {
    struct stat st {};
    if (!name || ::stat(win32::MapPath(name).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return ::access(win32::MapPath(name).c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE || handle == GetCurrentThread()) return FALSE;
    delete static_cast<win32::KernelObject*>(handle);
    return TRUE;
}

namespace {

// open(2)'s flags for an fopen mode, or -1 for a mode fopen refuses too.
int FlagsOfMode(const char* mode) {
    const bool both = std::strchr(mode, '+') != nullptr;
    int flags = both ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    switch (mode[0]) {
    case 'r': break;
    case 'w': flags |= O_CREAT | O_TRUNC; break;
    case 'a': flags |= O_CREAT | O_APPEND; break;
    default: return -1;
    }
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    return flags;
}

// The hold of a file opened to deny others' writes: an advisory lock, taken before the file is
// truncated, so that a second holder finds it held and leaves it whole. Where the file system
// keeps no such locks, the file is opened as without the hold.
bool HoldAgainstWriters(int fd, bool truncate, std::string* why) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        *why = "in use by another program";
        errno = EACCES;
        return false;
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        *why = win32::OpenFailure(errno);
        return false;
    }
    return true;
}

FILE* OpenMapped(const char* name, const char* mode, std::string* why, bool denyWrite = false) {
    const int flags = FlagsOfMode(mode);
    if (flags < 0) {
        *why = win32::OpenFailure(EINVAL);
        errno = EINVAL;
        return nullptr;
    }
    const win32::OpenedFile opened =
        win32::OpenRegularFile(win32::MapPath(name), denyWrite ? flags & ~O_TRUNC : flags);
    *why = opened.why;
    if (opened.fd < 0) return nullptr;
    if (denyWrite && !HoldAgainstWriters(opened.fd, (flags & O_TRUNC) != 0, why)) {
        const int error = errno;
        ::close(opened.fd);
        errno = error;
        return nullptr;
    }
    const bool both = std::strchr(mode, '+') != nullptr;
    FILE* file = nullptr;
    if (!std::strchr(mode, 'b') && mode[0] == 'r' && !both) {
        file = OpenTextForReading(opened.fd, opened.size);
    } else {
        const std::string hostMode = std::string(1, mode[0]) + (both ? "+" : "");
        file = ::fdopen(opened.fd, hostMode.c_str());
        if (!file) {
            const int error = errno;
            ::close(opened.fd);
            errno = error;
        }
    }
    if (!file) *why = win32::OpenFailure(errno);
    return file;
}

}  // namespace

FILE* win32_fopen(const char* name, const char* mode) { return win32_fsopen(name, mode, SH_DENYNO); }

FILE* win32_fsopen(const char* name, const char* mode, int share) {
    if (!name || !mode) return nullptr;
    std::string why;
    FILE* file = OpenMapped(name, mode, &why, share == SH_DENYWR || share == SH_DENYRW);
    const int error = errno;
    win32::SetLoadProblem(name, file ? std::string() : why);
    errno = error;  // the caller may still read it, as after fopen
    return file;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
    if (!name || !*name) return 0;
    std::string path = win32::MapPath(name);
    if (path[0] != '/') {
        char folder[4096];
        if (!::getcwd(folder, sizeof folder)) return 0;
        path = std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/") + path;
    }
    if (path.size() + 1 > size || !buffer) return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    if (filePart) {
        const std::size_t slash = path.rfind('/');
        *filePart = slash + 1 < path.size() ? buffer + slash + 1 : nullptr;
    }
    return static_cast<DWORD>(path.size());
}
