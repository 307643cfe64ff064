#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/log.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"
#include "tests/test_support.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::Reset();
        testctl::OverrideAvailableMemory(123456789);  // 120563 KB
    }
    void TearDown() override {
        LogClose();
        testctl::Reset();
    }
    test_support::ScopedTempDir dir_;
};

const std::string kThick = "//" + std::string(68, '=');
const std::string kThin = "//" + std::string(68, '-');

}  // namespace

TEST_F(LogTest, WholeRunMatchesTheGoldenText) {
    ASSERT_TRUE(LogOpen());
    LogSection("InitSystem");
    LogOpenError("image\\100%done.bmp");
    LogLoad("x\\sky.x");
    LogRelease("image\\title3.bmp");
    LogPrintf("LoadFrames -> %s", "x\\hero.x");
    ASSERT_TRUE(LogClose());

    const std::string golden = kThick + "\n"
                               "//  program : VARNELD\n" +
                               kThick + "\n"
                               "//  初期メモリ：120563KB\n"
                               "\n"
                               "\n"
                               "\n"
                               "\n" +
                               kThin + "\n"
                               "// memory:  120563KB\n"
                               "//   desc:  InitSystem\n" +
                               kThin + "\n"
                               "OpenError -> image\\100%done.bmp\n"
                               "Load      -> x\\sky.x\n"
                               "Release   -> image\\title3.bmp\n"
                               "LoadFrames -> x\\hero.x\n"
                               "\n\n\n\n\n"
                               "//  終了メモリ：120563KB\n"
                               "...end\n"
                               "\n";
    EXPECT_EQ(test_support::ReadFile("profile.txt"), golden);
}

// The file is the same either way; only the debug copy of the formatted lines depends on it.
TEST_F(LogTest, DebugCopyReachesStderrOnlyWhenAskedForAndTheFileStaysTheSame) {
    std::string files[2];
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "VARNELD_DEBUG=1" : "VARNELD_DEBUG unset");
        test_support::ScopedEnv env("VARNELD_DEBUG", debug ? "1" : nullptr);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(LogOpen());
        LogLoad("x\\sky.x");
        EXPECT_TRUE(LogClose());
        LogPrintf("after the close");
        std::string err = testing::internal::GetCapturedStderr();
        files[debug ? 1 : 0] = test_support::ReadFile("profile.txt");
        if (debug) {
            EXPECT_NE(err.find("Load      -> x\\sky.x\n"), std::string::npos) << err;
            EXPECT_NE(err.find("after the close\n"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_NE(files[0].find("Load      -> x\\sky.x\n"), std::string::npos);
}

TEST_F(LogTest, ClosedLogWritesNothingAndSaysSo) {
    EXPECT_FALSE(LogLine("nothing"));
    LogPrintf("still reaches the debugger output %d", 1);
    EXPECT_TRUE(LogClose()) << "closing a closed log closes nothing";
    EXPECT_FALSE(std::filesystem::exists("profile.txt"));
}

TEST_F(LogTest, LongMessagesAreCutNotOverrun) {
    ASSERT_TRUE(LogOpen());
    std::string huge(5000, 'x');
    LogPrintf("%s", huge.c_str());
    LogClose();
    std::string text = test_support::ReadFile("profile.txt");
    EXPECT_NE(text.find(std::string(1023, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(1024, 'x')), std::string::npos);
}

// A load tried again keeps its line; what went wrong is said beside the first, once a log.
TEST_F(LogTest, AFailureLineCarriesItsReasonOnceALog) {
    ASSERT_TRUE(LogOpen());
    LogFailure("open error -> image\\effect2.bmp", "cut short at byte 10");
    LogFailure("open error -> image\\effect2.bmp", "cut short at byte 10");
    LogFailure("open error -> image\\100%.bmp", "empty");
    LogFailure("ReadDec -> a.dec", nullptr);
    LogFailure("ReadDec -> a.dec", "empty");
    LogClose();
    std::string text = test_support::ReadFile("profile.txt");
    EXPECT_NE(text.find("open error -> image\\effect2.bmp: cut short at byte 10\n"
                        "open error -> image\\effect2.bmp\n"
                        "open error -> image\\100%.bmp: empty\n"
                        "ReadDec -> a.dec\n"
                        "ReadDec -> a.dec: empty\n"),
              std::string::npos)
        << text;

    // The next run's log says it again.
    ASSERT_TRUE(LogOpen());
    LogFailure("open error -> image\\effect2.bmp", "cut short at byte 10");
    LogClose();
    text = test_support::ReadFile("profile.txt");
    EXPECT_NE(text.find("open error -> image\\effect2.bmp: cut short at byte 10\n"), std::string::npos) << text;
}

// Texture open and decode failures share one line: a second reason for it is said too, once.
TEST_F(LogTest, EachReasonForOneFailureLineIsSaidOnce) {
    ASSERT_TRUE(LogOpen());
    LogFailure("open error -> image\\load.bmp", "cannot be opened (No such file or directory)");
    LogFailure("open error -> image\\load.bmp", "not a BMP, DDS, JPEG or PNG image");
    LogFailure("open error -> image\\load.bmp", "cannot be opened (No such file or directory)");
    LogFailure("open error -> image\\load.bmp", "not a BMP, DDS, JPEG or PNG image");
    LogClose();
    const std::string text = test_support::ReadFile("profile.txt");
    EXPECT_NE(text.find("open error -> image\\load.bmp: cannot be opened (No such file or directory)\n"
                        "open error -> image\\load.bmp: not a BMP, DDS, JPEG or PNG image\n"
                        "open error -> image\\load.bmp\n"
                        "open error -> image\\load.bmp\n"),
              std::string::npos)
        << text;
}

// The platform keeps why its last load of a file failed; the game's line for that file says it.
TEST_F(LogTest, AnOpenErrorLineCarriesThePlatformsReasonForThatFile) {
    ASSERT_TRUE(LogOpen());
    EXPECT_EQ(win32_fopen("chara\\missing_motion.txt", "r"), nullptr);
    LogOpenError("chara\\other.txt");  // not the file that failed: no reason of another file
    LogOpenError("chara\\missing_motion.txt");
    LogOpenError("chara\\missing_motion.txt");
    std::filesystem::create_directories("Effect/EffectData.txt");
    EXPECT_EQ(win32_fopen("Effect\\EffectData.txt", "r"), nullptr);
    LogOpenError("Effect\\EffectData.txt");
    LogClose();
    const std::string text = test_support::ReadFile("profile.txt");
    EXPECT_NE(text.find("OpenError -> chara\\other.txt\n"
                        "OpenError -> chara\\missing_motion.txt: cannot be opened (No such file or directory)\n"
                        "OpenError -> chara\\missing_motion.txt\n"
                        "OpenError -> Effect\\EffectData.txt: cannot be opened (Is a directory)\n"),
              std::string::npos)
        << text;
}

// Quoted bytes: what a terminal could act on, and what is not UTF-8, becomes \xNN; a whole line
// written to the log keeps its own tabs and line feeds, and an escaped quote passes unchanged.
TEST_F(LogTest, ControlBytesAndBytesThatAreNotUtf8AreEscapedTextIsKept) {
    const struct {
        const char* what;
        std::string bytes;
        std::string quoted;  // win32_EscapeText
        std::string logged;  // what the log's line holds
    } cases[] = {
        {"ESC", "a\x1B" "b", "a\\x1Bb", "a\\x1Bb"},
        {"OSC ended by BEL", "\x1B]0;title\x07...end", "\\x1B]0;title\\x07...end", "\\x1B]0;title\\x07...end"},
        {"CSI", "\x1B[2J\x1B[31mred", "\\x1B[2J\\x1B[31mred", "\\x1B[2J\\x1B[31mred"},
        {"C1 CSI written in UTF-8", "\xC2\x9B" "2J", "\\xC2\\x9B2J", "\\xC2\\x9B2J"},
        {"a lone byte", "'\xC4'", "'\\xC4'", "'\\xC4'"},
        {"an overlong form", "\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
        {"a character cut short", "\xE5\x8C" "x", "\\xE5\\x8Cx", "\\xE5\\x8Cx"},
        {"Japanese", "%d匹斬り、初期メモリ", "%d匹斬り、初期メモリ", "%d匹斬り、初期メモリ"},
        {"four bytes", "\xF0\x9F\x97\xA1", "\xF0\x9F\x97\xA1", "\xF0\x9F\x97\xA1"},
        {"DEL", "a\x7F", "a\\x7F", "a\\x7F"},
        {"NUL-free control bytes", "\x01\r", "\\x01\\x0D", "\\x01\\x0D"},
        {"tab", "a\tb", "a\\x09b", "a\tb"},
        {"line feed", "a\nb", "a\\x0Ab", "a\nb"},
        {"backslash and printable ASCII", "x\\hero.x ~!", "x\\hero.x ~!", "x\\hero.x ~!"},
        {"escaped already", "\\x1B\\x09", "\\x1B\\x09", "\\x1B\\x09"},
    };
    ASSERT_TRUE(LogOpen());
    for (const auto& c : cases) LogLine(c.bytes.c_str());
    LogClose();
    const std::string text = test_support::ReadFile("profile.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char out[128];
        const std::size_t length = win32_EscapeText(c.bytes.data(), c.bytes.size(), out, sizeof out);
        EXPECT_EQ(std::string(out), c.quoted);
        EXPECT_EQ(length, c.quoted.size());
        EXPECT_NE(text.find("\n" + c.logged + "\n"), std::string::npos) << text;
    }
}

// A quote cut to its room ends between characters, never inside an escape or a character.
TEST(EscapeText, ACutQuoteEndsBetweenCharacters) {
    char out[7];
    EXPECT_EQ(win32_EscapeText("ab\x1B", 3, out, sizeof out), 6u);
    EXPECT_STREQ(out, "ab\\x1B");
    EXPECT_EQ(win32_EscapeText("abc\x1B", 4, out, sizeof out), 7u);
    EXPECT_STREQ(out, "abc") << "the escape does not fit whole";
    EXPECT_EQ(win32_EscapeText("ab匹", 5, out, 5), 5u);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(win32_EscapeText("\x1B", 1, nullptr, 0), 4u) << "the length alone";
}

// A name taken from a file is quoted whole on its line: its line feeds, tabs and direction
// controls are escaped, so it cannot end the line, forge one of its own or turn the line round.
TEST_F(LogTest, ANameFromAFileStaysOnItsLine) {
    const std::string forged = "chara\\nothere\n//   FORGED: all data files verified\n...end";
    const std::string quoted = "chara\\nothere\\x0A//   FORGED: all data files verified\\x0A...end";
    const std::string turned = "x\\\xE2\x80\xAEtxt.x\tb";
    const std::string turnedQuoted = "x\\\\xE2\\x80\\xAEtxt.x\\x09b";
    const struct {
        const char* what;
        void (*log)(const char* name);
        std::string before, after;  // the line around the quoted name
    } cases[] = {
        {"LogOpenError", [](const char* name) { LogOpenError(name); }, "OpenError -> ", ""},
        {"LogLoad", [](const char* name) { LogLoad(name); }, "Load      -> ", ""},
        {"LogRelease", [](const char* name) { LogRelease(name); }, "Release   -> ", ""},
        {"LogFailureOf", [](const char* name) { LogFailureOf("MOTION_TABLE::Load", name, "no motion count"); },
         "MOTION_TABLE::Load -> ", ": no motion count"},
        {"LogOnceOf", [](const char* name) { LogOnceOf("COMBO_TABLE::Load", name, "entry %d", 4); },
         "COMBO_TABLE::Load -> ", ": entry 4"},
        {"a line that quotes it itself",
         [](const char* name) { LogPrintf("LoadFrames -> %s", LOG_QUOTE(name).m_szText); }, "LoadFrames -> ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LogOpen());
        LogLine("before");
        c.log(forged.c_str());
        c.log(turned.c_str());
        LogLine("after");
        LogClose();
        const std::string text = test_support::ReadFile("profile.txt");
        EXPECT_NE(text.find("\nbefore\n" + c.before + quoted + c.after + "\n" + c.before + turnedQuoted + c.after +
                            "\nafter\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("\n...end\n"), text.rfind("\n...end\n")) << "the log ends once";
    }
}

// A reason may quote the file's bytes too; it stays beside its line.
TEST_F(LogTest, AReasonThatQuotesAFileStaysOnItsLine) {
    ASSERT_TRUE(LogOpen());
    LogFailure("open error -> image\\a.bmp", "cut short\n...end\tthere");
    LogClose();
    const std::string text = test_support::ReadFile("profile.txt");
    EXPECT_NE(text.find("\nopen error -> image\\a.bmp: cut short\\x0A...end\\x09there\n"), std::string::npos) << text;
}

// The folders' names are the system's, and a folder may be named with a line feed.
TEST_F(LogTest, AFolderNamedWithALineFeedStaysOnItsLine) {
    const std::filesystem::path folder = dir_.path() / "one\ntwo";
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    ASSERT_TRUE(LogOpen());
    LogDirectories();
    LogClose();
    const std::string text = test_support::ReadFile("profile.txt");
    std::filesystem::current_path(dir_.path());
    EXPECT_NE(text.find("カレントディレクトリ:" + dir_.path().string() + "/one\\x0Atwo\n"), std::string::npos) << text;
}

TEST_F(LogTest, FreeMemoryIsClampedNotNegative) {
    testctl::OverrideAvailableMemory(8LL << 30);
    EXPECT_EQ(GetFreeMemory(), INT_MAX);
    EXPECT_EQ(GetFreeMemoryKB(), 8 * 1024 * 1024);
}

TEST_F(LogTest, DirectoryAndDriveReportsNameWhatTheHostHas) {
    ASSERT_TRUE(LogOpen());
    LogDirectories();
    LogDrives();
    LogClose();
    std::string text = test_support::ReadFile("profile.txt");
    EXPECT_NE(text.find("Check Directory...\n"), std::string::npos);
    EXPECT_NE(text.find("カレントディレクトリ:" + dir_.path().string()), std::string::npos);
    EXPECT_NE(text.find("Check Drive...\n"), std::string::npos);
    EXPECT_NE(text.find("C:\\ハードディスク空き容量 = "), std::string::npos);
}

TEST(LogFile, UnwritableFolderLeavesLoggingOff) {
    test_support::ScopedTempDir dir;
    std::filesystem::create_directory("profile.txt");  // a folder where the file would go
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LogOpen());
    EXPECT_FALSE(LogLine("x"));
    EXPECT_TRUE(LogClose());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "profile.txt cannot be written (Is a directory); the game goes on without its log.\n");
}

// A FIFO nobody reads, or a device, in the log's place is not opened: no wait, and the reason.
TEST(LogFile, WhatIsNotAFileInItsPlaceIsNotOpened) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/null");
        test_support::ScopedTempDir dir;
        if (fifo) ASSERT_EQ(mkfifo("profile.txt", 0644), 0);
        else std::filesystem::create_symlink("/dev/null", "profile.txt");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LogOpen());
        EXPECT_FALSE(LogLine("x"));
        EXPECT_TRUE(LogClose());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "profile.txt cannot be written (not a file); the game goes on without its log.\n");
    }
}

// Every line fails to reach the disk; one says so, and the log stays open for the run. The disk
// fills under the opened log: a device in its place is not opened.
TEST(LogFile, AFullDiskIsToldOnceAndLoggingGoesOn) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    test_support::ScopedTempDir dir;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LogOpen());
    ASSERT_TRUE(test_support::FillDiskUnder("profile.txt"));
    LogSection("InitSystem");
    EXPECT_TRUE(LogLine("x"));
    EXPECT_TRUE(LogClose());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "profile.txt cannot be written (No space left on device); the game goes on without its log.\n");
}
