// Whole-file reads and writes through a file handle, a file-existence probe, and the path and
// file-dialog helpers.
#pragma once

#include "platform/win32/win32.h"

class FILE_HANDLE {
public:
    // Nothing in the game calls it.
    FILE_HANDLE();
    // Nothing in the game calls it.
    ~FILE_HANDLE();
    FILE_HANDLE(const FILE_HANDLE&) = delete;
    FILE_HANDLE& operator=(const FILE_HANDLE&) = delete;

    // Mode 0 is a normal open, 1 a sequential scan; any other mode opens nothing.
    // Nothing in the game calls these.
    bool OpenRead(const char* name, int mode);
    bool OpenWrite(const char* name, int mode);
    unsigned int GetSize();
    // n = 0 reads the whole file. The buffer is allocated with new[] and is the caller's to
    // delete[], also after a failed read (it is null when it could not be allocated).
    // Nothing in the game calls these.
    bool Read(char** buffer, unsigned int n);
    bool Write(const void* data, unsigned int n);
    void Close();

    HANDLE m_hFile;
    unsigned int m_dwSize;
};

bool FileExists(const char* path);
// Cuts the path after its last '\' (kept); a path without one becomes empty.
// Nothing in the game calls it.
void GetDirectoryPart(char* path);

constexpr int FILE_DIALOG_BUFFER = 260;
// file: FILE_DIALOG_BUFFER bytes, cleared and then filled with the chosen name.
// Nothing in the game calls these.
bool ShowOpenFileDialog(HWND owner, char* file, const char* title, const char* filter, const char* defaultExt);
bool ShowSaveFileDialog(HWND owner, char* file, const char* title, const char* filter, const char* defaultExt);
