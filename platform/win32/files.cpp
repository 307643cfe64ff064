#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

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

// What a file opened only to be read gives: its bytes up to its size when opened, and no further
// should it grow meanwhile. A kernel file, which tells no true size, and a text, whose line ends
// change, are held whole from the open instead.
class ReadView {
public:
    ReadView(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    explicit ReadView(std::string held) : held_(std::move(held)), size_(held_.size()) {}
    ~ReadView() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadView(const ReadView&) = delete;
    ReadView& operator=(const ReadView&) = delete;

    std::uint64_t Size() const { return size_; }

    // As read(2): a short read at the end, 0 past it.
    ssize_t Read(char* buffer, std::size_t count) {
        if (pos_ >= size_) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - pos_));
        ssize_t n = static_cast<ssize_t>(count);
        if (fd_ < 0) {
            std::memcpy(buffer, held_.data() + pos_, count);
        } else {
            do n = ::pread(fd_, buffer, count, static_cast<off_t>(pos_));
            while (n < 0 && errno == EINTR);
            if (n < 0) return -1;
        }
        pos_ += static_cast<std::uint64_t>(n);
        return n;
    }

    // As lseek(2); the position may pass the end, where reads give nothing.
    off64_t Seek(off64_t offset, int whence) {
        const off64_t base = whence == SEEK_SET ? 0 : static_cast<off64_t>(whence == SEEK_CUR ? pos_ : size_);
        if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0) {
            errno = EINVAL;
            return -1;
        }
        pos_ = static_cast<std::uint64_t>(base + offset);
        return static_cast<off64_t>(pos_);
    }

private:
    int fd_ = -1;  // read in place, or -1 for the bytes held
    std::string held_;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
};

struct FileObject : win32::KernelObject {
    int fd = -1;                   // of a handle that writes, or is opened for no access
    std::unique_ptr<ReadView> view;  // of a handle only read
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
    }
};

FileObject* FileOf(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    return dynamic_cast<FileObject*>(static_cast<win32::KernelObject*>(handle));
}

// Not in every kernel's headers.
constexpr unsigned long kConfigFsMagic = 0x62656570;
constexpr unsigned long kFuseControlMagic = 0x65735543;

// Kernel interfaces dressed as files: what they hold is made up as it is read, may never end,
// and writing to them acts on the system.
bool IsPseudoFileSystem(const struct statfs& fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case kConfigFsMagic:
    case kFuseControlMagic:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case RDTGROUP_SUPER_MAGIC: return true;
    default: return false;
    }
}

bool OnPseudoFileSystem(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && IsPseudoFileSystem(fs);
}

bool OnPseudoFileSystem(const std::string& path) {
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 && IsPseudoFileSystem(fs);
}

// Takes the descriptor, which is closed whatever comes of it: a view of the file within limit, or
// null with the reason and errno. A text has the CR of every CR LF dropped, as Windows text mode.
std::unique_ptr<ReadView> OpenView(const win32::OpenedFile& opened, std::uint64_t limit, bool text, std::string* why) {
    const auto refuse = [&opened, why](int error, std::string reason) {
        if (opened.fd >= 0) ::close(opened.fd);
        *why = std::move(reason);
        errno = error;
        return std::unique_ptr<ReadView>();
    };
    if (opened.size > limit) return refuse(EFBIG, win32::TooLarge(limit));
    if (!text && !opened.kernel) {
        auto* view = new (std::nothrow) ReadView(opened.fd, opened.size);
        return view ? std::unique_ptr<ReadView>(view) : refuse(ENOMEM, win32::OpenFailure(ENOMEM));
    }
    std::string d;
    if (!win32::ReadOpenedFile(opened, limit, &d, why)) return refuse(errno, *why);
    ::close(opened.fd);
    if (text) {
        std::size_t out = 0;
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (d[i] == '\r' && i + 1 < d.size() && d[i + 1] == '\n') continue;
            d[out++] = d[i];
        }
        d.resize(out);
    }
    auto* view = new (std::nothrow) ReadView(std::move(d));
    if (!view) {
        *why = win32::OpenFailure(ENOMEM);
        errno = ENOMEM;
    }
    return std::unique_ptr<ReadView>(view);
}

ssize_t ViewRead(void* cookie, char* buffer, size_t size) { return static_cast<ReadView*>(cookie)->Read(buffer, size); }

int ViewSeek(void* cookie, off64_t* offset, int whence) {
    const off64_t pos = static_cast<ReadView*>(cookie)->Seek(*offset, whence);
    if (pos < 0) return -1;
    *offset = pos;
    return 0;
}

int ViewClose(void* cookie) {
    delete static_cast<ReadView*>(cookie);
    return 0;
}

// A read-only stream over the view, which it takes.
FILE* OpenViewStream(std::unique_ptr<ReadView> view, std::string* why) {
    cookie_io_functions_t io{ViewRead, nullptr, ViewSeek, ViewClose};
    FILE* f = fopencookie(view.get(), "r", io);
    if (!f) {
        *why = win32::OpenFailure(errno);
        return nullptr;
    }
    view.release();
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
    const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC);
    // A FIFO waits in open for its other end and a device may act on being opened: look first.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return refuse(EISDIR, false);
        if (!S_ISREG(st.st_mode)) return refuse(EINVAL, true);
        if (writes && OnPseudoFileSystem(path)) return refuse(EINVAL, true);
    }
    // Should one take the name's place meanwhile, it does not wait and is refused all the same: a
    // FIFO without a reader, or a socket, fails to open for writing with ENXIO.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) return errno == ENXIO ? refuse(EINVAL, true) : refuse(errno, false);
    const bool measured = ::fstat(fd, &st) == 0;
    const bool pseudo = measured && S_ISREG(st.st_mode) && OnPseudoFileSystem(fd);
    int error = 0;
    bool notAFile = false;
    if (!measured) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode) || (pseudo && writes)) {
        error = EINVAL;
        notAFile = true;
    } else if (pseudo) {
        // A kernel file's read may wait for ever (the kernel's log): it fails instead.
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
    file.kernel = pseudo;
    return file;
}

std::string TooLarge(std::uint64_t limit) { return "too large (more than " + std::to_string(limit >> 20) + " MB)"; }

bool ReadOpenedFile(const OpenedFile& file, std::uint64_t limit, std::string* bytes, std::string* why) {
    bytes->clear();
    const auto fail = [bytes, why](int error, std::string reason) {
        *why = std::move(reason);
        bytes->clear();
        bytes->shrink_to_fit();
        errno = error;
        return false;
    };
    if (file.size > limit) return fail(EFBIG, TooLarge(limit));
    try {
        bytes->resize(static_cast<std::size_t>(file.size));
        std::size_t done = 0;
        // Past the size a kernel file tells: whether it holds more, read aside, so that one which
        // holds what it tells costs no more. Pages, as a kernel file may take only whole entries.
        char more[4096];
        for (;;) {
            const bool full = done == bytes->size();
            if (full && !file.kernel) break;  // what it held at the open; whatever it grew by is not read
            const ssize_t n = full ? ::read(file.fd, more, sizeof more)
                                   : ::read(file.fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(errno, "cannot be read (" + std::string(std::strerror(errno)) + ")");
            if (n == 0) break;
            const auto got = static_cast<std::size_t>(n);
            if (full) {
                if (done + got > limit) return fail(EFBIG, TooLarge(limit));
                const std::uint64_t grown = done + std::max(done / 2, got) + sizeof more - 1;
                bytes->resize(static_cast<std::size_t>(std::min(grown / sizeof more * sizeof more, limit)));
                std::memcpy(bytes->data() + done, more, got);
            }
            done += got;
        }
        if (done != bytes->size()) {
            bytes->resize(done);
            bytes->shrink_to_fit();
        }
        return true;
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM, "cannot be read (" + std::string(std::strerror(ENOMEM)) + ")");
    }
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
    try {
        win32::OpenedFile opened = win32::OpenRegularFile(win32::MapPath(name), oflags, 0644);
        // A handle only read is read whole by the game: none may be larger than a data file can
        // be, nor give more than the open allowed.
        std::unique_ptr<ReadView> view;
        if (opened.fd >= 0 && read && !write) {
            view = OpenView(opened, win32::kLargestBinaryFile, false, &opened.why);
            opened.fd = -1;
            if (!view) {
                win32::SetLoadProblem(name, opened.why);
                return INVALID_HANDLE_VALUE;
            }
        }
        win32::SetLoadProblem(name, opened.why);
        if (opened.fd < 0 && !view) return INVALID_HANDLE_VALUE;
        auto* file = new (std::nothrow) FileObject;
        if (!file) {
            if (opened.fd >= 0) ::close(opened.fd);
            win32::SetLoadProblem(name, win32::OpenFailure(ENOMEM));
            return INVALID_HANDLE_VALUE;
        }
        file->fd = opened.fd;
        file->view = std::move(view);
        return static_cast<win32::KernelObject*>(file);
    } catch (const std::bad_alloc&) {
        return INVALID_HANDLE_VALUE;
    }
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, void*) {
    FileObject* file = FileOf(handle);
    if (read) *read = 0;
    if (!file || (!buffer && toRead)) return FALSE;
    DWORD total = 0;
    while (total < toRead) {
        char* const at = static_cast<char*>(buffer) + total;
        const ssize_t n = file->view ? file->view->Read(at, toRead - total) : ::read(file->fd, at, toRead - total);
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
    if (!file || (!file->view && ::fstat(file->fd, &st) != 0)) return INVALID_FILE_SIZE;
    // Of a handle only read, the size its open allowed, whatever the file holds since.
    const std::uint64_t size = file->view ? file->view->Size() : static_cast<std::uint64_t>(st.st_size);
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
    const off_t pos = file->view ? file->view->Seek(offset, whence) : ::lseek(file->fd, offset, whence);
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
    if (mode[0] == 'r' && !both) {
        // What is only read is read whole by the game, no further than its open allowed.
        const bool text = !std::strchr(mode, 'b');
        std::unique_ptr<ReadView> view =
            OpenView(opened, text ? win32::kLargestTextFile : win32::kLargestBinaryFile, text, why);
        return view ? OpenViewStream(std::move(view), why) : nullptr;
    }
    const char hostMode[] = {mode[0], both ? '+' : '\0', '\0'};
    FILE* file = ::fdopen(opened.fd, hostMode);
    if (!file) {
        const int error = errno;
        ::close(opened.fd);
        *why = win32::OpenFailure(error);
        errno = error;
    }
    return file;
}

}  // namespace

FILE* win32_fopen(const char* name, const char* mode) { return win32_fsopen(name, mode, SH_DENYNO); }

FILE* win32_fsopen(const char* name, const char* mode, int share) {
    if (!name || !mode) return nullptr;
    try {
        std::string why;
        FILE* file = OpenMapped(name, mode, &why, share == SH_DENYWR || share == SH_DENYRW);
        const int error = errno;
        win32::SetLoadProblem(name, file ? std::string() : why);
        errno = error;  // the caller may still read it, as after fopen
        return file;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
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
