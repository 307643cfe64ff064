/*
 * Tests the program's shell: the window procedure, start-up and shut-down with their log, frame
 * presentation, and how failures end or spare a run. Most tests build a GameRun, set controls on
 * it through testctl or d3d8test, such as scheduled closes, key taps, injected failures or a frame
 * hook, and then call Run. They then check the exit code, g_nScene, the log text and the captured
 * stderr. Program state is global, so each test leaves the scene, present count and device
 * controls as its checks need them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/frame_timer.h"
#include "app/system.h"
#include "game/scene.h"
#include "platform/d3d8/d3d8.h"
#include "tests/app/harness.h"

using app_test::GameRun;

namespace {

// A complete log opens with the banner, has the InitSystem section before the ExitSystem one, ends
// with "...end" and a blank line, and holds no carriage return and no OpenError.
void ExpectCompleteLog(const std::string& log) {
    const std::string thick = "//" + std::string(68, '=');
    // rfind from position 0 can only match at the start, so this is a prefix test.
    ASSERT_EQ(log.rfind(thick + "\n//  program : VARNELD\n", 0), 0u) << log;
    EXPECT_NE(log.find("//   desc:  InitSystem\n"), std::string::npos);
    EXPECT_NE(log.find("//   desc:  ExitSystem\n"), std::string::npos);
    EXPECT_LT(log.find("desc:  InitSystem"), log.find("desc:  ExitSystem"));
    // Without this guard, size() - 8 wraps on a short log and substr throws.
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log.substr(log.size() - 8), "...end\n\n");
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_EQ(log.find("OpenError"), std::string::npos) << log;
}

// The game runs to its end all the same and says once why there is no log.
void ExpectToldOnceAndPlayedOn(void (*spoilTheLog)()) {
    GameRun run;
    // The log is spoiled after the harness is set up and before Run opens the log.
    spoilTheLog();
    testctl::ScheduleClose(200);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.Run(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string told = "profile.txt cannot be written (";
    ASSERT_NE(err.find(told), std::string::npos) << err;
    // A second search starting one past the first hit must find nothing, so the reason is given
    // exactly once.
    EXPECT_EQ(err.find(told, err.find(told) + 1), std::string::npos) << "told once: " << err;
    // The close comes at 200 while the boot scene, the field, is still on.
    EXPECT_EQ(g_nScene, 1) << "the field was on";
}

}  // namespace

TEST(Shell, EscapeInTheFieldGoesToTheTitleAndEscapeOnTheTitleQuits) {
    GameRun run;
    // The taps are timed on the virtual clock: the first leaves the field for the title, and the
    // second, 100 later, quits from the title.
    GameRun::Tap(1500, VK_ESCAPE);
    GameRun::Tap(1600, VK_ESCAPE);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(g_nScene, 0);
    // Frames ran for over a second, so the title shows the rate.
    EXPECT_EQ(GameRun::WindowTitle().rfind("FPS:", 0), 0u) << GameRun::WindowTitle();
    ExpectCompleteLog(run.Log());
}

TEST(Shell, TheCloseBoxEndsTheProgramLikeEscapeOnTheTitle) {
    GameRun run;
    testctl::ScheduleClose(200);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(g_nScene, 1) << "the field was still on";
    ExpectCompleteLog(run.Log());
}

TEST(Shell, MessageOneHundredSevenAsksAndEitherAnswerQuits) {
    for (int answer : {IDOK, IDCANCEL}) {
        // Reset clears the boxes and the message queue left by the previous answer.
        testctl::Reset();
        testctl::ScriptMessageBoxes(true);
        testctl::PushMessageBoxAnswer(answer);
        // OK returns 1 and Cancel returns 0, but both post WM_QUIT.
        EXPECT_EQ(WndProc(nullptr, 107, 0, 0), answer == IDOK ? 1 : 0);
        auto boxes = testctl::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "確認");
        EXPECT_EQ(boxes[0].text, "終了します");
        MSG msg{};
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_QUIT);
    }
}

TEST(Shell, MinimisingStopsFramesAndOnlyMinimisingDoes) {
    // Starting from 0 shows that the first activation sets the flag.
    g_bActive = 0;
    WndProc(nullptr, WM_ACTIVATE, MAKELONG(WA_ACTIVE, 0), 0);
    EXPECT_EQ(g_bActive, 1);
    WndProc(nullptr, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 0), 0);
    EXPECT_EQ(g_bActive, 1) << "losing the focus keeps the game running";
    // A nonzero high word of wParam marks the window as minimised, and only this clears the flag.
    WndProc(nullptr, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 1), 0);
    EXPECT_EQ(g_bActive, 0);
}

TEST(Shell, AFailedClassRegistrationReturnsZeroBeforeAnything) {
    GameRun run;
    // Registration fails first, so no window is made and no log file is written.
    testctl::InjectFailure("RegisterClassExA");
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_FALSE(std::filesystem::exists("profile.txt"));
}

TEST(Shell, ClientSizeIsTheWindowLessItsDecoration) {
    GameRun run;
    testctl::ScheduleClose(50);
    run.Run();
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    bool marked = true;
    EXPECT_TRUE(ToggleMenuCheck(1, &marked)) << "the window has no menu item";
    EXPECT_TRUE(marked);
}

TEST(Shell, TheFirstFrameIsNotPresentedAndEveryLaterOneIs) {
    GameRun run;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = "Samp";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    // The window is built by hand so that InitSystem and DoFrame can be driven one frame at a time
    // without Run's loop.
    g_hWnd = CreateWindowExA(0, "Samp", "VARNELD", WS_OVERLAPPEDWINDOW, 0, 0, 648, 545, nullptr, nullptr, nullptr,
                             nullptr);
    ShowWindow(g_hWnd, SW_SHOWNORMAL);
    ASSERT_TRUE(InitSystem());
    // The first frame completes but presents nothing.
    DoFrame();
    EXPECT_EQ(testctl::PresentCount(), 0);
    EXPECT_TRUE(g_frameTimer.IsFrameDone());
    DoFrame();
    EXPECT_EQ(testctl::PresentCount(), 1);
    DoFrame();
    EXPECT_EQ(testctl::PresentCount(), 2);
    ExitSystem();
    ExpectCompleteLog(run.Log());
}

TEST(Shell, AFrameHookCanEndTheRun) {
    GameRun run;
    testctl::SetFrameHook([](int present) {
        // Posting quit at the fifth present stops the loop with exactly five presents.
        if (present == 5) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(testctl::PresentCount(), 5);
    ExpectCompleteLog(run.Log());
}

TEST(Shell, WithoutAGraphicsDeviceTheGameDoesNotRunOn) {
    GameRun run;
    // Both the hardware and the reference device are refused, so start-up has no device.
    d3d8test::FailCreateDevice(D3DDEVTYPE_HAL, 0);
    d3d8test::FailCreateDevice(D3DDEVTYPE_REF, 0);
    testing::internal::CaptureStderr();
    EXPECT_NE(run.Run(), 0);
    // The platform has no reason to give for a refusal of its own: the game's line is the one.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("VARNELD could not start: ", 0), 0u) << err;
    // The only newline is the last character, so stderr holds exactly one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    // Device controls are cleared so that later tests can create devices.
    d3d8test::ResetControls();
    EXPECT_EQ(testctl::PresentCount(), 0);
    std::string log = run.Log();
    EXPECT_NE(log.find("InitSystem -> failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("desc:  InitSystem"), std::string::npos) << "start-up stopped before its section";
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log.substr(log.size() - 8), "...end\n\n") << "the log is still closed properly";
}

TEST(Shell, InAReadOnlyFolderTheGameSaysOnceThatItHasNoLogAndPlaysOn) {
    // A directory at the log's path makes the file impossible to open.
    ExpectToldOnceAndPlayedOn([] { std::filesystem::create_directory("profile.txt"); });
}

// The disk fills under the open log at the first frame: a device in its place is not opened.
TEST(Shell, OnAFullDiskTheGameSaysOnceThatItsLogIsLostAndPlaysOn) {
    ExpectToldOnceAndPlayedOn([] {
        testctl::SetFrameHook([](int present) {
            if (present == 1) {
                // The disk fills only once the first frame has been presented, after the log is
                // already open.
                EXPECT_TRUE(test_support::FillDiskUnder("profile.txt"));
            }
        });
    });
}

// In a fresh process, since video starts once per process. Should the game run unseen after all,
// the frame hook ends it with code 0 and the test fails.
TEST(Shell, WithoutADisplayTheGameSaysSoAndEndsWithAFailure) {
    // Threadsafe style re-runs the test binary, so the child starts video fresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "VARNELD_DEBUG"})
                unsetenv(name);
            int code;
            {
                GameRun run;
                testctl::SetFrameHook([](int present) {
                    // If the game runs anyway, it quits here with code 0 and fails the expected
                    // exit code 1.
                    if (present >= 10) PostQuitMessage(0);
                });
                code = run.Run();
            }
            std::exit(code);
        },
        testing::ExitedWithCode(1), "No display was found[^\n]*\n$");
}
