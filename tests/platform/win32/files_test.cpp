#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"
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
