// The diagnostic log "profile.txt" and the small diagnostics beside it.
#pragma once

bool LogOpen();
bool LogClose();
bool LogLine(const char* text);
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LogSection(const char* name);
bool LogSeparator(bool thick);
bool LogBlankLines(int n);
bool LogOpenError(const char* name);
bool LogLoad(const char* name);
bool LogRelease(const char* name);
// A failed or partial load's own line with ": reason" beside it, the first time this log has the
// line; a load tried again writes the bare line, so the reason is said once. No reason: the bare line.
void LogFailure(const char* line, const char* reason);
int GetFreeMemory();
// The same in kilobytes, counted in 64 bits and clamped to int.
int GetFreeMemoryKB();
void ShowMessageBox(const char* caption, const char* text);

void LogDirectories();
void LogDrives();
