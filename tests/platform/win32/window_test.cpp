/*
 * Tests the window and message side of the Win32 layer: class registration, window geometry and
 * titles, the posted-message queue with WM_QUIT, keys scripted on the virtual clock, message
 * waits, clock readings mapped to steady_clock instants across the 32-bit wrap, scripted message
 * boxes, refusal without a display, and the empty menu calls. The WindowTest fixture resets the
 * testctl hooks, registers a class whose procedure logs every message into g_seen, and creates a
 * window sized for a 640×480 client area. TearDown destroys the window while it still has an SDL
 * window, drains the queue and resets again, so no state carries over into the next test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace {

// Holds each message the recording procedure sees, in order; after WM_ACTIVATE it appends 1000
// when the high word of wParam is set (minimised) or 1001 otherwise.
std::vector<UINT> g_seen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(message);
    if (message == WM_ACTIVATE) g_seen.push_back(HIWORD(wParam) ? 1000 : 1001);
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::Reset();
        g_seen.clear();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "WindowTest";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        RECT r = {0, 0, 640, 480};
        // The outer size is the 640×480 client area grown for the frame, the caption and a menu
        // bar.
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, TRUE);
        window_ = CreateWindowExA(0, "WindowTest", "VARNELD", WS_OVERLAPPEDWINDOW, 10, 20, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (win32::SdlWindowOf(window_)) DestroyWindow(window_);
        UnregisterClassA("WindowTest", nullptr);
        MSG m;
        // Draining the queue keeps posted messages and WM_QUIT from reaching the next test.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        testctl::Reset();
    }
    HWND window_ = nullptr;
};

}  // namespace

TEST_F(WindowTest, RegisteringAClassTwiceFails) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "WindowTest";
    // The fixture has already registered "WindowTest", so this second registration returns 0.
    EXPECT_EQ(RegisterClassExA(&wc), 0);
}

TEST_F(WindowTest, OuterRectangleHoldsAClientAreaWithAMenuBarsRoom) {
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window_, &outer));
    RECT border = {0, 0, 0, 0};
    AdjustWindowRect(&border, WS_OVERLAPPEDWINDOW, TRUE);
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 20);
    EXPECT_EQ((outer.right - outer.left) - (border.right - border.left), 640);
    EXPECT_EQ((outer.bottom - outer.top) - (border.bottom - border.top), 480);
    // Without a menu the real client area is one menu bar taller.
    RECT client{};
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480 + GetSystemMetrics(SM_CYMENU));
}

TEST_F(WindowTest, ShowingActivatesAtOnceAndTitleRoundTrips) {
    // WM_ACTIVATE is delivered during ShowWindow itself, so its record is already at the end of
    // g_seen when the call returns.
    ShowWindow(window_, SW_SHOWNORMAL);
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[g_seen.size() - 2], WM_ACTIVATE);
    EXPECT_EQ(g_seen.back(), 1001u) << "activated, not minimised";

    char title[256];
    EXPECT_EQ(GetWindowTextA(window_, title, sizeof title), 7);
    EXPECT_STREQ(title, "VARNELD");
    SetWindowTextA(window_, "");
    GetWindowTextA(window_, title, sizeof title);
    EXPECT_STREQ(title, "");
    char small[4];
    SetWindowTextA(window_, "FPS:58, MEMORY = 1KB");
    // A 4-byte buffer takes three characters and the terminator, and the return counts only the
    // three.
    EXPECT_EQ(GetWindowTextA(window_, small, sizeof small), 3);
    EXPECT_STREQ(small, "FPS");

    g_seen.clear();
    ShowWindow(window_, SW_MINIMIZE);
    EXPECT_EQ(g_seen.back(), 1000u) << "minimised";
    EXPECT_TRUE(IsIconic(window_));
}

TEST_F(WindowTest, QueueDeliversPostedMessagesInOrderAndQuitLast) {
    PostMessageA(window_, WM_USER + 1, 0, 0);
    // Although WM_QUIT is posted between the two messages, it comes out only after both.
    PostQuitMessage(3);
    PostMessageA(window_, WM_USER + 2, 0, 0);

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1) << "peeking leaves the message in the queue";
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1);
    g_seen.clear();
    DispatchMessageA(&msg);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], WM_USER + 1);

    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 2);
    // GetMessageA returns FALSE for WM_QUIT and passes the code 3 in wParam; after that the queue
    // is empty.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowTest, ScheduledKeysArriveAsMessagesAndKeyStateOnTheVirtualClock) {
    // The virtual clock starts at 100, and with scripted keys the keyboard input comes only from
    // the schedule; at 100 no key is due yet.
    testctl::UseVirtualClock(100);
    testctl::ScriptKeys(true);
    testctl::ScheduleKey(150, VK_ESCAPE, true);
    testctl::ScheduleKey(160, VK_ESCAPE, false);
    testctl::ScheduleKey(160, VK_LSHIFT, true);

    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);

    // At 150 the Escape press is due; it arrives as WM_KEYDOWN addressed to the window, and
    // GetAsyncKeyState sets bit 0x8000 while the key is held.
    testctl::AdvanceClock(50);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(msg.hwnd, window_);
    EXPECT_NE(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0);

    // Waiting with nothing real to come moves the virtual clock to the next key.
    ASSERT_TRUE(WaitMessage());
    EXPECT_EQ(testctl::PeekVirtualClock(), 160u);
    // Two keys are due at 160, and the Escape release is the first one taken.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYUP);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0) << "either shift counts as shift";
    EXPECT_EQ(GetAsyncKeyState(VK_RSHIFT), 0);
}

TEST_F(WindowTest, MessageWaitEndsAtOnceForAWaitingMessageAndNeverWaitsOnTheVirtualClock) {
    // With an empty queue a zero timeout ends in WAIT_TIMEOUT; with a message waiting, even
    // INFINITE returns WAIT_OBJECT_0 at once.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    PostMessageA(window_, WM_USER, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER)) << "the wait leaves the message in the queue";

    HANDLE handle = GetCurrentThread();
    // Passing any handle makes the wait fail, since only the message queue is waited on.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, QS_ALLINPUT), WAIT_FAILED) << "handles are not waited on";

    // On the virtual clock a timed wait returns at once and leaves the clock to the test...
    testctl::UseVirtualClock(100);
    testctl::ScriptKeys(true);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 16, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(testctl::PeekVirtualClock(), 100u);
    // ...and a key the clock has reached is a message waiting.
    testctl::ScheduleKey(100, VK_SPACE, true);
    // A key scheduled at the clock's current 100 counts as due, so the wait reports a message
    // without moving the clock.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 16, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(testctl::PeekVirtualClock(), 100u);
}

namespace {

// Moves the real counter so that it wraps to 0 in about ms milliseconds (0: it has just wrapped).
void WrapRealClockIn(DWORD ms) {
    // Clearing the shift first makes the timeGetTime call below return the unshifted count.
    testctl::ShiftRealClock(0);
    // In unsigned DWORD arithmetic the next reading lands near 2^32 - ms: with ms = 2 and an
    // unshifted reading of 5000, the shift is 2^32 - 5002, the next reading is about 2^32 - 2, and
    // it wraps to 0 some 2 ms later.
    testctl::ShiftRealClock(0u - ms - timeGetTime());
}

}  // namespace

TEST(ClockInstant, EachReadingStartsOneMillisecondAfterThePreviousAlsoAcrossTheWrap) {
    const struct {
        const char* name;
        bool shift;
        DWORD wrapIn;
    } cases[] = {{"as started", false, 0}, {"before the wrap", true, 2}, {"after the wrap", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shift) WrapRealClockIn(c.wrapIn);
        const DWORD before = timeGetTime();
        const auto now = std::chrono::steady_clock::now();
        const DWORD after = timeGetTime();
        // A reading R stands for the millisecond that starts at its instant, so now lies between
        // the instant of before and the instant of after + 1.
        EXPECT_LE(win32::InstantOfReading(before), now);
        EXPECT_LT(now, win32::InstantOfReading(after + 1));
        // The differences stay 5 ms even when after + 5 or before - 5 crosses 0, so instants are
        // counted across the wrap.
        EXPECT_EQ(win32::InstantOfReading(after + 5) - win32::InstantOfReading(after), std::chrono::milliseconds(5));
        EXPECT_EQ(win32::InstantOfReading(before) - win32::InstantOfReading(before - 5), std::chrono::milliseconds(5));
    }
    testctl::Reset();
}

TEST(ClockInstant, ATimedWaitAcrossTheWrapLastsItsTime) {
    for (DWORD wrapIn : {2u, 0u}) {
        testctl::Reset();
        WrapRealClockIn(wrapIn);
        const DWORD start = timeGetTime();
        // On the real clock the 10 ms wait actually passes, and the unsigned difference below
        // stays right when the counter wraps during it.
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT), DWORD(WAIT_TIMEOUT));
        EXPECT_GE(timeGetTime() - start, 10u) << "the wrap due " << wrapIn << " ms after the start";
    }
    testctl::Reset();
}

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnsweredByScript) {
    testctl::ScriptMessageBoxes(true);
    // Scripted boxes take their answers from a queue and record every call; here the first box
    // gets IDCANCEL.
    testctl::PushMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(window_, "終了します", "確認", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(window_, "text", "caption", MB_OK), IDOK) << "no answer waiting: the first button";
    auto boxes = testctl::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "確認");
    EXPECT_EQ(boxes[0].text, "終了します");
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL);
    EXPECT_EQ(boxes[0].answer, IDCANCEL);
}

TEST(MessageBox, WithoutADisplayItAnswersOkAndDoesNotBlock) {
    testctl::Reset();
    EXPECT_EQ(MessageBoxA(nullptr, "no display here", "Test", MB_OKCANCEL), IDOK);
    EXPECT_EQ(testctl::MessageBoxes().size(), 1u);
    testctl::Reset();
}

// Whoever built the texts, a box shows no control sequence; a text's own lines stay.
TEST(MessageBox, ItShowsNoControlSequenceWhoeverBuiltItsText) {
    testctl::Reset();
    testing::internal::CaptureStderr();
    // Both strings hold control bytes, and the text also holds a newline that must survive.
    EXPECT_EQ(MessageBoxA(nullptr, "line\x1B[2J\nnext\x9B", "\x1B]0;title\x07", MB_OK), IDOK);
    const std::string written = testing::internal::GetCapturedStderr();
    const auto boxes = testctl::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "\\x1B]0;title\\x07");
    EXPECT_EQ(boxes[0].text, "line\\x1B[2J\nnext\\x9B");
    // The box is also written to stderr as "[caption] text (answered OK)", with the same escapes
    // as the record.
    EXPECT_EQ(written, "[\\x1B]0;title\\x07] line\\x1B[2J\nnext\\x9B (answered OK)\n");
    testctl::Reset();
}

// Run in a fresh process, since video starts once per process: no display, no driver asked for.
TEST(NoDisplay, SdlsFallbackToAnUnseenDriverIsRefusedWithAMessage) {
    // The threadsafe style runs the child by executing the test binary again rather than by
    // forking mid-run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if EnsureVideo fails, exactly one error box captioned "No display"
    // was shown, and no window could be created; its stderr must also name
    // SDL_VIDEODRIVER=offscreen.
    EXPECT_EXIT(
        {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) unsetenv(name);
            testctl::ScriptMessageBoxes(true);
            bool up = win32::EnsureVideo();
            auto boxes = testctl::MessageBoxes();
            bool told = boxes.size() == 1 && boxes[0].caption == "No display" && boxes[0].type == (MB_OK | MB_ICONERROR);
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "NoDisplay";
            RegisterClassExA(&wc);
            HWND window = CreateWindowExA(0, "NoDisplay", "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                          nullptr, nullptr);
            std::exit(!up && told && !window ? 0 : 1);
        },
        testing::ExitedWithCode(0), "No display was found.*SDL_VIDEODRIVER=offscreen");
}

TEST(Menu, WindowsHaveNoMenuItems) {
    EXPECT_EQ(GetMenu(nullptr), nullptr);
    EXPECT_EQ(CheckMenuItem(nullptr, 1, MF_CHECKED), MF_DOESNOTEXIST);
}
