/*
 * Tests the FILE_HANDLE wrapper and the file helpers inside a temporary directory. It covers
 * mapping of backslashes and letter case, whole-file and zero-padded reads, truncating writes,
 * repeated close and reopen, failed opens and the lines they log, existence probes, directory
 * trimming and cancelled dialogs. The fixture resets test control around each test. It closes the
 * log so that profile.txt can be read back and the next test starts with no log open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/file.h"
#include "core/log.h"
#include "platform/testing/testing.h"
#include "tests/test_support.h"

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { testctl::Reset(); }
    void TearDown() override {
        // Closing here means a test that opened the log and failed partway does not leave it open
        // for the next test.
        LogClose();
        testctl::Reset();
    }
    // The log's text so far (closes it).
    static std::string LogText() {
        LogClose();
        return test_support::ReadFile("profile.txt");
    }
    test_support::ScopedTempDir dir_;
};

std::string Bytes(int n) {
    std::string s;
    // The bytes start at 1 and step by 7, so neighbouring bytes differ and a zero-filled or
    // shifted buffer would not compare equal.
    for (int i = 0; i < n; ++i) s += static_cast<char>(i * 7 + 1);
    return s;
}

}  // namespace

TEST_F(FileTest, ReadOfZeroBytesReadsTheWholeFile) {
    test_support::WriteFile("data/file.bin", Bytes(100));
    FILE_HANDLE file;
    // The file sits at data/file.bin on disk, so the backslash and the capital letters in the
    // request must be mapped to find it.
    ASSERT_TRUE(file.OpenRead("Data\\FILE.bin", 0)) << "'\\' and case are mapped";
    EXPECT_EQ(file.GetSize(), 100u);
    char* buffer = nullptr;
    // A size of 0 asks for the whole file. Read allocates the buffer and the caller frees it with
    // delete[].
    EXPECT_TRUE(file.Read(&buffer, 0));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer, 100), Bytes(100));
    delete[] buffer;
}

TEST_F(FileTest, ReadPastTheEndSucceedsAndLeavesTheTailZero) {
    test_support::WriteFile("short.bin", "abc");
    FILE_HANDLE file;
    ASSERT_TRUE(file.OpenRead("short.bin", 1));
    char* buffer = nullptr;
    // Asking for 8 bytes of a 3-byte file still succeeds. It returns "abc" followed by five zero
    // bytes.
    EXPECT_TRUE(file.Read(&buffer, 8));
    EXPECT_EQ(std::string(buffer, 8), std::string("abc\0\0\0\0\0", 8));
    delete[] buffer;
}

TEST_F(FileTest, WriteStoresExactlyTheCallersBytes) {
    {
        FILE_HANDLE file;
        ASSERT_TRUE(file.OpenWrite("out.bin", 0));
        EXPECT_EQ(file.GetSize(), 0u);
        EXPECT_TRUE(file.Write("0123456789", 10));
    }
    EXPECT_EQ(test_support::ReadFile("out.bin"), "0123456789");
    FILE_HANDLE again;
    // Mode 1 on an existing file leaves it empty.
    ASSERT_TRUE(again.OpenWrite("out.bin", 1));
    again.Close();
    EXPECT_EQ(test_support::ReadFile("out.bin"), "") << "always a new empty file";
}

TEST_F(FileTest, CloseThenDestructionClosesOnce) {
    test_support::WriteFile("a.bin", "a");
    FILE_HANDLE file;
    ASSERT_TRUE(file.OpenRead("a.bin", 0));
    file.Close();
    EXPECT_EQ(file.m_hFile, INVALID_HANDLE_VALUE);
    // A second Close on an already invalid handle changes nothing.
    file.Close();
    EXPECT_EQ(file.m_hFile, INVALID_HANDLE_VALUE);
}

TEST_F(FileTest, SecondOpenClosesTheFirstHandle) {
    test_support::WriteFile("a.bin", "a");
    test_support::WriteFile("b.bin", "bb");
    FILE_HANDLE file;
    ASSERT_TRUE(file.OpenRead("a.bin", 0));
    // Reopening replaces the first handle, so the size now reports b.bin's 2 bytes.
    ASSERT_TRUE(file.OpenRead("b.bin", 0));
    EXPECT_EQ(file.GetSize(), 2u);
}

TEST_F(FileTest, FailedOpensLogAndLeaveTheWrapperClosed) {
    test_support::WriteFile("there.bin", "x");
    struct Case {
        bool write;
        const char* name;
        int mode;
        const char* logged;
    } cases[] = {
        {false, "there.bin", 2, "OpenError -> there.bin\n"},
        {false, "missing.bin", 0, "OpenError -> missing.bin: cannot be opened (No such file or directory)\n"},
        {false, "there.bin", -1, "OpenError -> there.bin\n"},
        {true, "no_folder\\out.bin", 0, "OpenError -> CreateFile Function\n"},
        {true, "out.bin", 7, "OpenError -> CreateFile Function\n"},
    };
    // Read modes 2 and −1 log only the name. A missing file also logs the system's reason. Write
    // failures, whether into a missing folder or with mode 7, log the CreateFile line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is reopened for each case because LogText closes it.
        ASSERT_TRUE(LogOpen());
        FILE_HANDLE file;
        EXPECT_FALSE(c.write ? file.OpenWrite(c.name, c.mode) : file.OpenRead(c.name, c.mode));
        EXPECT_EQ(file.m_hFile, INVALID_HANDLE_VALUE);
        EXPECT_NE(LogText().find(c.logged), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists("out.bin")) << "mode 7 opens nothing";
}

TEST_F(FileTest, ExistenceFollowsWhetherTheFileOpens) {
    test_support::WriteFile("x/object/box.x", "xof ");
    ASSERT_TRUE(LogOpen());
    EXPECT_TRUE(FileExists("x\\object\\box.x"));
    EXPECT_TRUE(FileExists("X\\Object\\BOX.X"));
    EXPECT_FALSE(FileExists("x\\object\\ball.x"));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_EQ(LogText().find("OpenError"), std::string::npos) << "the probe writes nothing to the log";
}

TEST_F(FileTest, DirectoryPartKeepsEverythingUpToTheLastBackslash) {
    // A 300-character folder followed by a 100-character name is still trimmed at its last
    // backslash.
    std::string longFolder = std::string(300, 'd') + "\\";
    struct Case {
        std::string path;
        std::string folder;
    } cases[] = {
        {"x\\object\\box.x", "x\\object\\"},
        {"box.x", ""},
        {"\\", "\\"},
        {"", ""},
        {"a\\b\\", "a\\b\\"},
        {longFolder + std::string(100, 'f'), longFolder},
    };
    for (const Case& c : cases) {
        std::string buffer = c.path;
        // Trimming happens in place. A path without a backslash becomes empty, and a trailing
        // backslash is kept.
        GetDirectoryPart(buffer.data());
        EXPECT_EQ(std::string(buffer.c_str()), c.folder) << c.path.substr(0, 40);
    }
}

TEST_F(FileTest, FileDialogsClearTheBufferAndReportACancel) {
    char file[FILE_DIALOG_BUFFER];
    std::memset(file, 'z', sizeof file);
    // Under test control the dialog reports a cancel by returning false. Every byte of the buffer
    // is zeroed, not just the first.
    EXPECT_FALSE(ShowOpenFileDialog(nullptr, file, "Open", "All\0*.*\0", "x"));
    for (char c : file) ASSERT_EQ(c, '\0');
    std::memset(file, 'z', sizeof file);
    EXPECT_FALSE(ShowSaveFileDialog(nullptr, file, "Save", "All\0*.*\0", "x"));
    for (char c : file) ASSERT_EQ(c, '\0');
}
