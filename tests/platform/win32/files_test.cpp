#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <malloc.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"
#include "tests/address_limit.h"
#include "tests/test_support.h"

using test_support::ReadFile;
using test_support::ScopedTempDir;
using test_support::WriteFile;

TEST(FileNames, BackslashesAndCaseMapToTheFileOnDisk) {
    ScopedTempDir dir;
    WriteFile("x/object/Box.x", "box");
    WriteFile("image/title3.bmp", "t");
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"x\\object\\Box.x", "x/object/Box.x"},
        {"X\\OBJECT\\box.X", "x/object/Box.x"},
        {"Image\\Title3.BMP", "image/title3.bmp"},
        {"image/title3.bmp", "image/title3.bmp"},
        {".\\image\\TITLE3.bmp", "./image/title3.bmp"},
        // What does not exist keeps the rest as written, so a new file can be created there.
        {"IMAGE\\new\\File.txt", "image/new/File.txt"},
        {"missing\\a.txt", "missing/a.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(win32::MapPath(c.given), c.expected) << c.given;
}

TEST(FileNames, TextModeDropsTheCarriageReturnOfEachLineEnd) {
    ScopedTempDir dir;
    WriteFile("Chara.TXT", "a:1,\r\nb:2,\r\n\rc\r");
    FILE* text = win32_fopen("chara.txt", "r");
    ASSERT_NE(text, nullptr);
    char buffer[64] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer, text);
    EXPECT_EQ(std::string(buffer, n), "a:1,\nb:2,\n\rc\r");
    // Seeking works on the converted text.
    ASSERT_EQ(std::fseek(text, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(text), static_cast<long>(n));
    std::fclose(text);

    FILE* binary = win32_fopen("CHARA.txt", "rb");
    ASSERT_NE(binary, nullptr);
    n = std::fread(buffer, 1, sizeof buffer, binary);
    EXPECT_EQ(n, 15u);
    std::fclose(binary);
}

TEST(FileNames, FoldersAreNotOpenedAsFiles) {
    ScopedTempDir dir;
    WriteFile("image/a.bmp", "x");
    EXPECT_EQ(win32_fopen("image", "rb"), nullptr);
    EXPECT_EQ(CreateFileA("IMAGE", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

namespace {

// One way the game opens a file by name: whether it opened, and the reason it left.
struct Opening {
    const char* what;
    bool (*open)(const char* name, std::string* why);
    bool writes = false;
};

bool OpenStream(const char* name, const char* mode, std::string* why) {
    FILE* file = win32_fopen(name, mode);
    *why = win32_LoadProblem(name);
    if (file) std::fclose(file);
    return file != nullptr;
}

bool OpenHandle(const char* name, DWORD access, DWORD creation, std::string* why) {
    HANDLE file = CreateFileA(name, access, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    *why = win32_LoadProblem(name);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return file != INVALID_HANDLE_VALUE;
}

const Opening kOpenings[] = {
    {"win32_fopen rb", [](const char* n, std::string* why) { return OpenStream(n, "rb", why); }},
    {"win32_fopen r", [](const char* n, std::string* why) { return OpenStream(n, "r", why); }},
    {"win32_fopen wb", [](const char* n, std::string* why) { return OpenStream(n, "wb", why); }, true},
    {"win32_fopen w", [](const char* n, std::string* why) { return OpenStream(n, "w", why); }, true},
    {"win32_fopen r+b", [](const char* n, std::string* why) { return OpenStream(n, "r+b", why); }, true},
    {"win32_fopen a", [](const char* n, std::string* why) { return OpenStream(n, "a", why); }, true},
    {"CreateFileA to read",
     [](const char* n, std::string* why) { return OpenHandle(n, GENERIC_READ, OPEN_EXISTING, why); }},
    {"CreateFileA to write",
     [](const char* n, std::string* why) { return OpenHandle(n, GENERIC_WRITE, CREATE_ALWAYS, why); }, true},
    {"the whole-file reader", [](const char* n, std::string* why) {
         std::string bytes;
         const win32::FileRead read = win32::ReadWholeFile(n, 1 << 20, &bytes, why);
         EXPECT_TRUE(read == win32::FileRead::Whole || read == win32::FileRead::Refused) << *why;
         return read == win32::FileRead::Whole;
     }},
};

// Opens on a thread of its own. An open that still waits after minutes (on a FIFO without its
// other end) fails the test, and the FIFO's other end is opened until the thread goes on.
bool OpenWithoutWaiting(const Opening& way, const char* name, std::string* why) {
    auto opened = std::async(std::launch::async, [&way, name, why] { return way.open(name, why); });
    if (opened.wait_for(std::chrono::minutes(2)) == std::future_status::timeout) {
        ADD_FAILURE() << way.what << " waits in open on " << name;
        while (opened.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
            const int end = ::open(name, O_RDWR | O_NONBLOCK);
            if (end >= 0) ::close(end);
        }
    }
    return opened.get();
}

}  // namespace

// A FIFO nobody writes, a device and a socket in a data file's place: every way of opening refuses
// them at once, as not a file, and a new name is still created.
TEST(FileNames, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    ScopedTempDir dir;
    ASSERT_EQ(::mkfifo("fifo.bin", 0644), 0);
    std::filesystem::create_symlink("/dev/null", "device.bin");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.bin");
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    for (const Opening& way : kOpenings) {
        for (const char* name : {"fifo.bin", "device.bin", "socket.bin"}) {
            std::string why;
            EXPECT_FALSE(OpenWithoutWaiting(way, name, &why)) << way.what << ": " << name;
            EXPECT_EQ(why, "not a file") << way.what << ": " << name;
        }
    }
    struct stat st {};
    EXPECT_TRUE(::stat("fifo.bin", &st) == 0 && S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
    ::close(listener);

    std::string why = "?";
    EXPECT_TRUE(OpenStream("new.txt", "w", &why));
    EXPECT_EQ(why, "");
    EXPECT_TRUE(OpenHandle("New.bin", GENERIC_WRITE, CREATE_ALWAYS, &why));
    EXPECT_EQ(why, "");
    EXPECT_TRUE(std::filesystem::is_regular_file("new.txt") && std::filesystem::is_regular_file("New.bin"));
}

// The kernel's files look regular but are made up as they are read, and writing one acts on the
// system: this process's name here. (The kernel's log would show a read that waits, but reading it
// takes the messages from the system's own log.)
TEST(FileNames, AKernelFileIsNeverOpenedToBeWrittenAndIsReadWithoutWaiting) {
    ScopedTempDir dir;
    std::filesystem::create_symlink("/proc/self/comm", "comm.txt");
    const std::string name = ReadFile("/proc/self/comm");
    for (const Opening& way : kOpenings) {
        std::string why;
        const bool opened = OpenWithoutWaiting(way, "comm.txt", &why);
        EXPECT_EQ(opened, !way.writes) << way.what;
        EXPECT_EQ(why, way.writes ? "not a file" : "") << way.what;
    }
    EXPECT_EQ(ReadFile("/proc/self/comm"), name);

    // Read as far as it goes, and measured as what it holds, not as the size 0 it tells.
    for (const char* mode : {"r", "rb"}) {
        FILE* stream = win32_fopen("comm.txt", mode);
        ASSERT_NE(stream, nullptr) << mode << ": " << win32_LoadProblem("comm.txt");
        ASSERT_EQ(std::fseek(stream, 0, SEEK_END), 0) << mode;
        EXPECT_EQ(std::ftell(stream), static_cast<long>(name.size())) << mode;
        std::rewind(stream);
        char buffer[64] = {};
        EXPECT_EQ(std::string(buffer, std::fread(buffer, 1, sizeof buffer, stream)), name) << mode;
        std::fclose(stream);
    }
    HANDLE handle = CreateFileA("comm.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << win32_LoadProblem("comm.txt");
    EXPECT_EQ(GetFileSize(handle, nullptr), name.size());
    char buffer[64] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(handle, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), name);
    CloseHandle(handle);
    const win32::OpenedFile file = win32::OpenRegularFile("comm.txt", O_RDONLY);
    ASSERT_GE(file.fd, 0);
    EXPECT_NE(::fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0) << "a read that would wait fails instead";
    ::close(file.fd);
}

// Another program swaps a FIFO and the file back and forth under the name while the game opens
// it to append, as the log is: each open finds the file or refuses the FIFO as not a file.
TEST(FileNames, AFifoSwappedInAtAnyMomentIsNotAFile) {
    ScopedTempDir dir;
    WriteFile("profile.txt", "");
    ASSERT_EQ(::mkfifo("other", 0644), 0);
    std::atomic<bool> over{false};
    std::thread swapper([&over] {
        while (!over) ::renameat2(AT_FDCWD, "profile.txt", AT_FDCWD, "other", RENAME_EXCHANGE);
    });
    auto opens = std::async(std::launch::async, [] {
        std::map<std::string, int> reasons;
        for (int i = 0; i < 50000; ++i) {
            std::string why;
            OpenStream("profile.txt", "a", &why);
            ++reasons[why];
        }
        return reasons;
    });
    if (opens.wait_for(std::chrono::minutes(3)) == std::future_status::timeout) {
        ADD_FAILURE() << "an open waits on the FIFO";
        while (opens.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
            for (const char* name : {"profile.txt", "other"}) {
                const int end = ::open(name, O_RDWR | O_NONBLOCK);
                if (end >= 0) ::close(end);
            }
        }
    }
    over = true;
    swapper.join();
    const std::map<std::string, int> reasons = opens.get();
    for (const auto& [why, count] : reasons)
        EXPECT_TRUE(why.empty() || why == "not a file") << count << " opens: " << why;
    EXPECT_TRUE(reasons.contains("")) << "the file was opened too";
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The allocator's count of the bytes it holds for the program.
std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

}  // namespace

TEST(FileReads, ATextFileHeldForReadingCostsItsSizeOnce) {
    ScopedTempDir dir;
    const std::size_t size = 12u << 20;
    WriteFile("big.txt", std::string(size, 'a'));
    const std::size_t before = LiveHeapBytes();
    FILE* text = win32_fopen("big.txt", "r");
    const std::size_t held = LiveHeapBytes() - before;
    ASSERT_NE(text, nullptr) << win32_LoadProblem("big.txt");
    std::fclose(text);
    EXPECT_GE(held, size) << "the text is held";
    EXPECT_LT(held, size + size / 8) << "bytes held for a text of " << size;
}

// A file larger than any data file (a sparse one, which holds nothing but says 100 GB), or one
// that never ends (the kernel's map of this process's pages), is refused before it is held.
TEST(FileReads, AFileLargerThanAnyDataFileOrEndlessIsRefusedAsTooLarge) {
    if (!address_limit::RunsUnderLimit(2ull << 30)) return;
    ScopedTempDir dir;
    const struct {
        const char* name;
        std::uint64_t size;
    } files[] = {
        {"huge.bin", 100ull << 30},
        {"text.txt", win32::kLargestTextFile},
        {"past_text.txt", win32::kLargestTextFile + 1},
        {"past_binary.bin", win32::kLargestBinaryFile + 1},
    };
    for (const auto& f : files) {
        const int fd = ::open(f.name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(f.size)), 0);
        ::close(fd);
    }
    std::filesystem::create_symlink("/proc/self/pagemap", "endless.txt");
    const std::string text = "too large (more than 16 MB)", binary = "too large (more than 256 MB)";
    const auto readText = [](const char* n, std::string* why) { return OpenStream(n, "r", why); };
    const auto readBinary = [](const char* n, std::string* why) { return OpenStream(n, "rb", why); };
    const auto readHandle = [](const char* n, std::string* why) {
        return OpenHandle(n, GENERIC_READ, OPEN_EXISTING, why);
    };
    const auto readWhole = [](const char* n, std::string* why) {
        std::string bytes;
        *why = "";
        return win32::ReadWholeFile(n, win32::kLargestBinaryFile, &bytes, why) == win32::FileRead::Whole;
    };
    const struct {
        const char* name;
        bool (*open)(const char* name, std::string* why);
        std::string why;  // "" for one that opens
    } cases[] = {
        {"huge.bin", readText, text},       {"huge.bin", readBinary, binary},
        {"huge.bin", readHandle, binary},   {"endless.txt", readText, text},
        {"text.txt", readText, ""},         {"past_text.txt", readText, text},
        {"past_text.txt", readBinary, ""},  {"past_binary.bin", readBinary, binary},
        {"past_binary.bin", readHandle, binary},
        // A kernel file read whole is read as far as it goes, never taken for the size 0 it tells.
        {"endless.txt", readBinary, binary},  {"endless.txt", readHandle, binary},
        {"endless.txt", readWhole, binary},   {"huge.bin", readWhole, binary},
        {"past_binary.bin", readWhole, binary},
    };
    for (const auto& c : cases) {
        std::string why = "?";
        EXPECT_EQ(c.open(c.name, &why), c.why.empty()) << c.name << ": " << why;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

namespace {

// How many bytes one way of reading a file whole takes of it, each read as the game reads: the size
// it is told first, then the bytes up to the end. False when the file was refused (*why says why).
struct Measured {
    std::uint64_t told = 0;
    std::uint64_t read = 0;
};

// Reads in slices, and stops once past what was told, so that a read without bound costs no more.
bool MeasureHandle(const char* name, Measured* m, std::string* why) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    *why = win32_LoadProblem(name);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    m->told = GetFileSize(file, &high) | static_cast<std::uint64_t>(high) << 32;
    static char slice[1 << 16];
    DWORD got = 0;
    while (m->read <= m->told && ReadFile(file, slice, sizeof slice, &got, nullptr) && got) m->read += got;
    CloseHandle(file);
    return true;
}

// As the collision files are read: the size from fseek and ftell, then fread.
bool MeasureStream(const char* name, Measured* m, std::string* why) {
    FILE* file = win32_fopen(name, "rb");
    *why = win32_LoadProblem(name);
    if (!file) return false;
    if (std::fseek(file, 0, SEEK_END) == 0) m->told = static_cast<std::uint64_t>(std::ftell(file));
    std::rewind(file);
    static char slice[1 << 16];
    while (m->read <= m->told) {
        const std::size_t got = std::fread(slice, 1, sizeof slice, file);
        if (!got) break;
        m->read += got;
    }
    std::fclose(file);
    return true;
}

}  // namespace

// Another program makes the file 1 MB and 1 GB by turns while the game opens and reads it: each
// open either refuses it as too large or reads it within what it was told, never past the bound.
TEST(FileReads, AFileThatGrowsAfterItsOpenIsReadNoFurtherThanItsOpenAllowed) {
    ScopedTempDir dir;
    WriteFile("grows.bin", std::string(1u << 20, 'g'));
    const test_support::SizeFlipper flipper("grows.bin", 1u << 20, 1u << 30);
    const struct {
        const char* what;
        bool (*measure)(const char* name, Measured* m, std::string* why);
    } ways[] = {{"CreateFileA, GetFileSize, ReadFile", MeasureHandle}, {"rb, fseek, ftell, fread", MeasureStream}};
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (const auto& way : ways) {
        int opened = 0;
        // Each way stops at its first fault, and the others are still tried.
        [&] {
            for (int i = 0; i < 1000 && std::chrono::steady_clock::now() < end; ++i) {
                Measured m;
                std::string why;
                if (!way.measure("grows.bin", &m, &why)) {
                    ASSERT_EQ(why, "too large (more than 256 MB)") << way.what;
                    continue;
                }
                ++opened;
                ASSERT_LE(m.told, win32::kLargestBinaryFile) << way.what << ": told after " << opened << " opens";
                ASSERT_LE(m.read, m.told) << way.what << ": read after " << opened << " opens";
            }
        }();
        EXPECT_GT(opened, 0) << way.what;
    }
}

TEST(FileHandles, WriteThenReadBackWholeAndInParts) {
    ScopedTempDir dir;
    HANDLE out = CreateFileA("bin\\..\\Data.bin", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(out, INVALID_HANDLE_VALUE) << "a missing folder cannot hold a new file";

    out = CreateFileA("Data.bin", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out, "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    EXPECT_TRUE(CloseHandle(out));

    HANDLE in = CreateFileA("DATA.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(in, nullptr), 10u);
    char buffer[16] = {};
    DWORD read = 0;
    EXPECT_EQ(SetFilePointer(in, 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(ReadFile(in, buffer, 16, &read, nullptr));  // a short read at the end still succeeds
    EXPECT_EQ(std::string(buffer, read), "456789");
    EXPECT_TRUE(CloseHandle(in));

    EXPECT_EQ(CreateFileA("nothing.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadFile(INVALID_HANDLE_VALUE, buffer, 1, &read, nullptr), FALSE);
}

// A file opened to deny others' writes is left whole by a second such opening, which is refused
// and told why; readers still read it, and once it is closed the next holder truncates it.
TEST(FileHandles, AFileHeldAgainstWritersIsLeftWholeByASecondHolder) {
    ScopedTempDir dir;
    FILE* first = win32_fsopen("Profile.txt", "wb", SH_DENYWR);
    ASSERT_NE(first, nullptr);
    std::fputs("first", first);
    std::fflush(first);
    for (int share : {SH_DENYWR, SH_DENYRW}) {
        errno = 0;
        EXPECT_EQ(win32_fsopen("profile.TXT", "wb", share), nullptr);
        EXPECT_EQ(errno, EACCES);
        EXPECT_STREQ(win32_LoadProblem("profile.TXT"), "in use by another program");
    }
    EXPECT_EQ(ReadFile("Profile.txt"), "first");
    FILE* reader = win32_fsopen("Profile.txt", "rb", SH_DENYNO);
    ASSERT_NE(reader, nullptr);
    std::fclose(reader);
    std::fclose(first);
    FILE* next = win32_fsopen("Profile.txt", "wb", SH_DENYWR);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ReadFile("Profile.txt"), "");
    std::fclose(next);
}
