#include <SDL2/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace {

struct Button {
    int id;
    const char* text;
};

std::vector<Button> ButtonsOf(UINT type) {
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

// SDL's box where a display can show one; -1 where none can.
int ShowSdlBox(HWND owner, const char* text, const char* caption, UINT type, const std::vector<Button>& buttons) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) return -1;
    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].id == IDCANCEL || buttons[i].id == IDNO) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({flags, buttons[i].id, buttons[i].text});
    }
    Uint32 kind = (type & 0xF0) == MB_ICONERROR        ? SDL_MESSAGEBOX_ERROR
                  : (type & 0xF0) == MB_ICONWARNING    ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData box{kind, win32::SdlWindowOf(owner), caption, text, static_cast<int>(data.size()),
                           data.data(), nullptr};
    int answer = -1;
    if (SDL_ShowMessageBox(&box, &answer) != 0) return -1;
    return answer < 0 ? buttons.back().id : answer;  // closed without a button: the last (cancel-like) one
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // Whoever built the texts, the box (or stderr in its place) shows no control sequence; the
    // lines of a text of several lines stay.
    const std::string shownText = win32::EscapeText(text ? text : "", true);
    const std::string shownCaption = win32::EscapeText(caption ? caption : "Error", true);
    const char* t = shownText.c_str();
    const char* c = shownCaption.c_str();
    auto buttons = ButtonsOf(type);
    int answer = buttons.front().id;
    if (testctl::TakeMessageBoxAnswer(&answer) || testctl::MessageBoxesScripted()) {
        // A test answers.
    } else {
        int shown = win32::EnsureVideo() ? ShowSdlBox(owner, t, c, type, buttons) : -1;
        if (shown < 0)
            std::fprintf(stderr, "[%s] %s (answered %s)\n", c, t, buttons.front().text);
        else
            answer = shown;
    }
    testctl::RecordMessageBox({c, t, type, answer});
    return answer;
}

// There is no file dialog here: both report that the user cancelled.
BOOL GetOpenFileNameA(OPENFILENAMEA*) { return FALSE; }
BOOL GetSaveFileNameA(OPENFILENAMEA*) { return FALSE; }
