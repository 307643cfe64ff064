// A window of a class of its own, for tests that need a window handle; gone with the object.
#pragma once

#include "platform/win32/win32.h"

namespace test_support {

class ScopedTestWindow {
public:
    // x, y and the outer size as CreateWindowExA takes them.
    explicit ScopedTestWindow(const char* className, int x = 0, int y = 0, int width = 648, int height = 526,
                              WNDPROC proc = DefWindowProcA)
        : className_(className) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = className;
        RegisterClassExA(&wc);
        window_ = CreateWindowExA(0, className, "VARNELD", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                                  nullptr, nullptr, nullptr);
    }
    ~ScopedTestWindow() {
        if (window_) DestroyWindow(window_);
        UnregisterClassA(className_, nullptr);
    }
    ScopedTestWindow(const ScopedTestWindow&) = delete;
    ScopedTestWindow& operator=(const ScopedTestWindow&) = delete;

    HWND get() const { return window_; }

private:
    const char* className_;
    HWND window_ = nullptr;
};

}  // namespace test_support
