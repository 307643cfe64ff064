/*
 * Exercises the system side of the Win32 layer: the millisecond clock and its virtual replacement,
 * memory figures, handing all-zero pages back to the system, heap compaction, debug output gated
 * by VARNELD_DEBUG, bounded string calls, the single emulated drive, suspended threads, recursive
 * critical sections and font handles. Tests that install a testctl override, such as the virtual
 * clock or a memory figure, call testctl::Reset at their end so later tests see real values. The
 * page tests map anonymous memory and ask mincore which pages are still resident after the
 * release.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/win32/win32.h"
#include "tests/test_support.h"

// Even the first reading must be at least 17, so subtracting one 17 ms step from any reading
// cannot wrap below zero.
TEST(Clock, FirstReadingIsAFramePastZeroAndTimeNeverRunsBack) {
    DWORD first = timeGetTime();
    EXPECT_GE(first, 17u);
    DWORD second = timeGetTime();
    EXPECT_GE(second, first);
}

TEST(Clock, VirtualClockStepsOnEveryReading) {
    testctl::UseVirtualClock(1000, 2);
    EXPECT_EQ(timeGetTime(), 1000u);
    EXPECT_EQ(timeGetTime(), 1002u);
    // The virtual clock returns its value and then steps by 2, so it stands at 1004 here;
    // Sleep(10) moves it to 1014, and the next reading returns that.
    Sleep(10);
    EXPECT_EQ(timeGetTime(), 1014u);
    testctl::Reset();
}

TEST(Memory, AvailableMemoryIsReportedInSixtyFourBits) {
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    // Five times 2^32 bytes only comes back intact if dwAvailPhys is wider than 32 bits.
    testctl::OverrideAvailableMemory(5LL << 32);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPhys, static_cast<SIZE_T>(5ULL << 32));
    testctl::Reset();
}

// Eight pages, all written, two of them holding a byte that is not zero; the range handed over
// starts and ends inside a page, so only the six whole pages between can go.
TEST(Memory, WholeZeroPagesGoBackAndStillReadAsZeros) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t kPages = 8;
    void* mapped = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    std::memset(bytes, 0, kPages * page);
    bytes[2 * page + 7] = 0x5A;
    bytes[6 * page - 1] = 0xA5;

    // The range runs from byte 100 of page 0 to 100 bytes before the end of page 7, so only pages
    // 1 to 6 are whole; pages 2 and 5 hold a nonzero byte and stay, which leaves four pages
    // released.
    EXPECT_EQ(win32_ReleaseZeroPages(bytes + 100, kPages * page - 200), 4 * page) << "pages 1, 3, 4 and 6";
    std::vector<unsigned char> resident(kPages);
    ASSERT_EQ(mincore(bytes, kPages * page, resident.data()), 0);
    // Pages 0 and 7 stay because they lie only partly inside the range, and pages 2 and 5 stay
    // because of their nonzero bytes.
    const bool held[kPages] = {true, false, true, false, false, true, false, true};
    for (std::size_t i = 0; i < kPages; ++i) EXPECT_EQ((resident[i] & 1) != 0, held[i]) << "page " << i;
    // The byte scan runs after mincore because reading a page may make it resident again.
    for (std::size_t i = 0; i < kPages * page; ++i) {
        const unsigned char expected = i == 2 * page + 7 ? 0x5A : i == 6 * page - 1 ? 0xA5 : 0;
        ASSERT_EQ(bytes[i], expected) << "byte " << i;
    }
    bytes[3 * page + 1] = 9;  // a page given back takes writes again
    EXPECT_EQ(bytes[3 * page + 1], 9);
    EXPECT_EQ(win32_ReleaseZeroPages(bytes + 1, page), 0u) << "no whole page inside";
    EXPECT_EQ(win32_ReleaseZeroPages(nullptr, 0), 0u);
    munmap(mapped, kPages * page);
}

// Pages never touched are left alone: not read (a read can give a page memory) and not counted.
TEST(Memory, PagesNotResidentAreNotReadNorCounted) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t kPages = 6;
    void* mapped = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    // Only pages 1, 2 and 4 are written and so resident; pages 0, 3 and 5 are never touched.
    for (std::size_t i : {1u, 2u, 4u}) std::memset(bytes + i * page, 0, page);
    bytes[4 * page + 3] = 1;

    // Page 4 holds a nonzero byte and the untouched pages are skipped, so only pages 1 and 2
    // count.
    EXPECT_EQ(win32_ReleaseZeroPages(bytes, kPages * page), 2 * page) << "pages 1 and 2";
    std::vector<unsigned char> resident(kPages);
    ASSERT_EQ(mincore(bytes, kPages * page, resident.data()), 0);
    for (std::size_t i = 0; i < kPages; ++i) EXPECT_EQ((resident[i] & 1) != 0, i == 4) << "page " << i;
    EXPECT_EQ(bytes[4 * page + 3], 1);
    munmap(mapped, kPages * page);
}

// Blocks in use keep their place and bytes while the free ones between them go back; a handle
// that is not the process's heap compacts nothing.
TEST(Memory, CompactingTheHeapKeepsTheBlocksInUse) {
    constexpr std::size_t kBlocks = 64, kSize = 48 * 1024;
    std::vector<std::vector<unsigned char>> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) blocks.emplace_back(kSize, static_cast<unsigned char>(i + 1));
    std::vector<const unsigned char*> places;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        // Swapping with an empty vector frees each odd block's storage, leaving holes between the
        // even blocks.
        if (i % 2) std::vector<unsigned char>().swap(blocks[i]);
        places.push_back(blocks[i].data());
    }
    int other = 0;
    // A pointer to a local int is not the heap handle, so the call returns 0.
    EXPECT_EQ(HeapCompact(&other, 0), 0u);
    HeapCompact(GetProcessHeap(), 0);
    for (std::size_t i = 0; i < kBlocks; i += 2) {
        ASSERT_EQ(blocks[i].data(), places[i]) << "block " << i;
        for (unsigned char b : blocks[i]) ASSERT_EQ(b, static_cast<unsigned char>(i + 1)) << "block " << i;
    }
}

TEST(DebugOutput, ReachesStderrOnlyWhenVarneldDebugIsSet) {
    struct Case {
        const char* value;
        bool shown;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    // Unset, empty and "0" keep output off; the other values tested turn it on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        test_support::ScopedEnv debug("VARNELD_DEBUG", c.value);
        testing::internal::CaptureStderr();
        OutputDebugStringA("one line");
        OutputDebugStringA("its own end\n");
        // A newline is appended only to a line that lacks one.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown ? "one line\nits own end\n" : "");
    }
}

// Whoever wrote the text, stderr gets no control sequence: the debug copy keeps its own lines and
// tabs, a load report is one line.
TEST(DebugOutput, StderrLinesCarryNoControlSequence) {
    test_support::ScopedEnv debug("VARNELD_DEBUG", "1");
    testing::internal::CaptureStderr();
    // The escape byte, the BEL and the lone \xC4 byte become \x text, while the tab, the newline
    // and the complete UTF-8 character pass through; the missing final newline is added.
    OutputDebugStringA("x\x1B]0;title\x07\tend\nnext 匹\xC4");
    // A load report is "name: reason" on one line, so the newline inside the reason is written as
    // \x0A.
    win32_ReportLoadFailure("x\\a\x1B[2J.x", "cut\nshort");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "x\\x1B]0;title\\x07\tend\nnext 匹\\xC4\n"
              "x\\a\\x1B[2J.x: cut\\x0Ashort\n");
}

TEST(Strings, WsprintfCutsAtItsLimit) {
    char buffer[2048];
    std::string longText(3000, 'a');
    int n = wsprintfA(buffer, "%s", longText.c_str());
    // The formatted text is cut at 1023 characters plus the terminator, and the return counts what
    // was kept.
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(std::string(buffer).size(), 1023u);
    EXPECT_EQ(wsprintfA(buffer, "FPS:%d, MEMORY = %dKB", 58, 123), 22);
    EXPECT_STREQ(buffer, "FPS:58, MEMORY = 123KB");
    char small[4];
    lstrcpynA(small, "abcdef", sizeof small);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(lstrcmpiA("Samp", "SAMP"), 0);
}

TEST(Drives, OneFixedDriveStandsForTheCurrentFileSystem) {
    // Bit 2 is drive C, the only drive reported; it stands for the current file system, whose
    // directory is a POSIX path.
    EXPECT_EQ(GetLogicalDrives(), 1u << 2);
    EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_NO_ROOT_DIR);
    ULARGE_INTEGER freeBytes{};
    EXPECT_TRUE(GetDiskFreeSpaceExA("C:", &freeBytes, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceExA("D:", &freeBytes, nullptr, nullptr));
    char dir[MAX_PATH];
    EXPECT_GT(GetCurrentDirectoryA(MAX_PATH, dir), 0u);
    EXPECT_EQ(dir[0], '/');
}

namespace {
DWORD AddOne(LPVOID param) {
    auto* counter = static_cast<std::atomic<int>*>(param);
    // Returns the incremented count plus 40, so the single call here returns 41.
    return static_cast<DWORD>(++*counter + 40);
}
}  // namespace

TEST(Threads, SuspendedThreadRunsOnResumeAndReportsItsExitCode) {
    std::atomic<int> counter{0};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, AddOne, &counter, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // Created suspended, the thread has not run yet: the 20 ms wait times out and the counter is
    // still 0.
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    EXPECT_EQ(counter.load(), 0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    // ResumeThread returns the previous suspend count, which is 1.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 41u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, CriticalSectionsAreRecursive) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

TEST(Fonts, FontHandlesCarryTheirRequest) {
    HFONT font = CreateFontA(16, 16, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "ＭＳ ゴシック");
    ASSERT_NE(font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, font), nullptr);
    FontRequest request{};
    ASSERT_TRUE(GetFontRequest(font, &request));
    EXPECT_EQ(request.height, 16);
    EXPECT_EQ(request.width, 16);
    EXPECT_STREQ(request.faceName, "ＭＳ ゴシック");
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(GetFontRequest(font, &request));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_TRUE(DeleteDC(dc));
}
