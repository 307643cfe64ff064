#include "app/app.h"

#include <cstdio>

#include "app/system.h"
#include "core/frame_timer.h"
#include "core/key_pad.h"
#include "core/log.h"
#include "game/scene.h"
#include "graphics/device.h"

namespace {

constexpr int CLIENT_WIDTH = 640;
constexpr int CLIENT_HEIGHT = 480;
constexpr UINT WM_CONFIRM_QUIT = 107;  // no standard message; nothing in the game sends it

bool RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(101));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "Samp";
    return RegisterClassExA(&wc) != 0;
}

// Without the display nothing can be released in order, but the log keeps what it had.
void CloseLogForLostDisplay() {
    LogPrintf("The connection to the display was lost");
    LogClose();
}

// Runs until the quit message arrives and returns its exit code.
int RunMessageLoop() {
    MSG msg{};
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) return static_cast<int>(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (g_bActive) {
            // Between frames the thread sleeps until the next is due or a message comes.
            if (g_frameTimer.IsFrameDue())
                DoFrame();
            else
                MsgWaitForMultipleObjects(0, nullptr, FALSE, g_frameTimer.TimeToNextFrame(), QS_ALLINPUT);
        } else {
            WaitMessage();
        }
    }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    g_hInstance = instance;
    if (!RegisterWindowClass(instance)) return 0;
    win32_SetDisplayLostHook(CloseLogForLostDisplay);

    RECT rect = {0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, TRUE);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    g_hWnd = CreateWindowExA(0, "Samp", "VARNELD", WS_OVERLAPPEDWINDOW, GetSystemMetrics(SM_CXSCREEN) / 2 - 320,
                             GetSystemMetrics(SM_CYSCREEN) / 2 - 240, width, height, nullptr, nullptr, instance,
                             nullptr);
    ShowWindow(g_hWnd, showCommand);
    UpdateWindow(g_hWnd);

    // The game cannot run without the device, the audio and the shared resources.
    if (!InitSystem()) {
        LogPrintf("InitSystem -> failed");
        ExitSystem();
        // Where the platform knows why, it has said so; a failure it has not told is told here.
        if (!win32_StartFailureTold())
            std::fprintf(stderr, "VARNELD could not start: the graphics device or the audio did not come up "
                                 "(see profile.txt).\n");
        return 1;
    }
    InitGame();
    int exitCode = RunMessageLoop();
    ExitGame();
    ExitSystem();
    return exitCode;
}

LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        g_bActive = HIWORD(wParam) == 0 ? 1 : 0;
        return 0;
    case WM_CONFIRM_QUIT: {
        int answer = MessageBoxA(g_hWnd, "終了します", "確認", MB_OKCANCEL);
        PostQuitMessage(0);
        return answer == IDOK ? 1 : 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            if (g_nScene != SCENE_TITLE) {
                DeleteScene(g_nScene);
                SetScene(SCENE_TITLE);
            } else {
                PostQuitMessage(0);
            }
        }
        return 0;
    case WM_COMMAND:
        return 0;
    case WM_INITMENUPOPUP:
        DoFrame();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void DoFrame() {
    g_keyPad.Update(0);
    UpdateScene();
    // The very first frame has drawn nothing yet, so it is not shown.
    if (g_frameTimer.IsFrameDone()) {
        if (IDirect3DDevice8* device = GetGraphicsDevice()) device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    g_frameTimer.EndFrame();
}

bool ToggleMenuCheck(UINT itemId, bool* marked) {
    HMENU menu = GetMenu(g_hWnd);
    DWORD previous = CheckMenuItem(menu, itemId, MF_BYCOMMAND | MF_CHECKED);
    if (previous == MF_DOESNOTEXIST) return true;
    if (!(previous & MF_CHECKED)) {
        *marked = true;
        return false;
    }
    CheckMenuItem(menu, itemId, MF_BYCOMMAND | MF_UNCHECKED);
    *marked = false;
    return true;
}
