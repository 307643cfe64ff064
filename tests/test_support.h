// Small helpers shared by the tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace test_support {

// A fresh folder that becomes the current one for the test's life; removed afterwards.
class ScopedTempDir {
public:
    ScopedTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varneld-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        path_ = made ? made : ".";
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScopedTempDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Sets an environment variable (or, given nullptr, removes it) for a scope; the old value comes back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Points every descriptor of this process open on path at /dev/full, as if the disk filled up
// under the file; false when none is open there (or no /dev/full exists).
inline bool FillDiskUnder(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(path, ec);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (ec || full < 0) {
        if (full >= 0) ::close(full);
        return false;
    }
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) != file || linkError) continue;
        any = ::dup2(full, std::atoi(entry.path().filename().c_str())) >= 0 || any;
    }
    ::close(full);
    return any;
}

// Another program that makes an existing file small and large by turns, as fast as it can, for
// the flipper's life: what the small size held stays, and what the large one adds is a hole.
class SizeFlipper {
public:
    SizeFlipper(const std::filesystem::path& path, std::uint64_t small, std::uint64_t large)
        : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)), thread_([this, small, large] {
              for (bool big = true; fd_ >= 0 && !over_; big = !big)
                  if (::ftruncate(fd_, static_cast<off_t>(big ? large : small)) != 0) break;
          }) {}
    ~SizeFlipper() {
        over_ = true;
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    SizeFlipper(const SizeFlipper&) = delete;
    SizeFlipper& operator=(const SizeFlipper&) = delete;

private:
    const int fd_;
    std::atomic<bool> over_{false};
    std::thread thread_;  // last: it starts on the members above
};

}  // namespace test_support
