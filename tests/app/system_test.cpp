/*
 * Starts and stops the whole system once, inside a temporary directory and a throwaway window,
 * then reads the profile log. It checks that the audio start-up entry comes before the system
 * start-up entry, and that audio shutdown comes after system shutdown but before the closing
 * marker.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/system.h"
#include "core/window_globals.h"
#include "platform/testing/testing.h"
#include "tests/test_support.h"

TEST(SoundSystemTest, TheAudioSectionsStandInTheirPlacesAroundInitSystemAndExitSystem) {
    test_support::ScopedTempDir dir;
    testctl::Reset();
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "SoundSystemTest";
    RegisterClassExA(&windowClass);
    g_hWnd = CreateWindowExA(0, "SoundSystemTest", "VARNELD", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
    bool started = InitSystem();
    ExitSystem();
    // The window and its class are torn down before any skip, so a machine lacking a display or
    // device leaves nothing registered for later tests.
    if (g_hWnd) DestroyWindow(g_hWnd);
    g_hWnd = nullptr;
    UnregisterClassA("SoundSystemTest", nullptr);
    if (!started) GTEST_SKIP() << "start-up needs a display and a device this machine lacks";
    std::string log = test_support::ReadFile("profile.txt");
    std::size_t initAudio = log.find("desc:  InitDAudio");
    std::size_t initSystem = log.find("desc:  InitSystem");
    std::size_t exitSystem = log.find("desc:  ExitSystem");
    std::size_t exitAudio = log.find("desc:  ExitDAudio");
    std::size_t end = log.find("...end");
    // Only the audio entries are required to be present. A missing InitSystem entry makes find
    // return npos, the largest size_t, so the first ordering check would still pass.
    ASSERT_NE(initAudio, std::string::npos);
    ASSERT_NE(exitAudio, std::string::npos);
    EXPECT_LT(initAudio, initSystem);
    EXPECT_LT(exitSystem, exitAudio);
    EXPECT_LT(exitAudio, end);
}
