// The diagnostic log "profile.txt" and the small diagnostics beside it.
#pragma once

// Room for one quote: as long as the longest line the log writes.
constexpr int LOG_QUOTE_SIZE = 1024;
// A name or bytes taken from a file, made fit to be quoted in one line of the log, stderr or a
// message box (win32_EscapeText): line feeds and tabs are escaped too, so only the game's own line
// feeds end lines. Cut to its room between characters. Quoted for one statement:
// LogPrintf("Load -> %s", LOG_QUOTE(path).m_szText).
struct LOG_QUOTE {
    explicit LOG_QUOTE(const char* text);
    char m_szText[LOG_QUOTE_SIZE];
};

bool LogOpen();
bool LogClose();
bool LogLine(const char* text);
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LogSection(const char* name);
bool LogSeparator(bool thick);
// The functions here that take a file's name quote it (LOG_QUOTE); a line the caller formats
// quotes its names itself.
// "OpenError -> name", with the platform's reason for name's load beside it (LogLoadFailure).
bool LogOpenError(const char* name);
bool LogLoad(const char* name);
bool LogRelease(const char* name);
// A failed or partial load's own line with ": reason" beside it, the first time this log has the
// line with that reason; a load tried again for the same reason writes the bare line, so each
// reason is said once. No reason: the bare line.
void LogFailure(const char* line, const char* reason);
// LogFailure for the line "<caller> -> <name>", the reason formatted as printf does.
void LogFailureOf(const char* caller, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
// For a fault the load reads past (a value read as 0): "<caller> -> <name>: <reason>" the first
// time this log has it; a load tried again for the same reason writes nothing.
void LogOnceOf(const char* caller, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
// LogFailure with the platform's reason for this thread's last load of file (win32_LoadProblem):
// for the line written right after the platform call that loaded it failed.
void LogLoadFailure(const char* line, const char* file);
// For a load that has no line of its own in the log: the platform's reason for file, if its last
// load on this thread failed or was partial, on stderr as "<file>: <reason>", once a run.
void ReportLoadProblem(const char* file);
// Nothing in the game calls it.
int GetFreeMemory();
// The same in kilobytes, counted in 64 bits and clamped to int.
int GetFreeMemoryKB();
void ShowMessageBox(const char* caption, const char* text);

// Nothing in the game calls these.
void LogDirectories();
void LogDrives();
