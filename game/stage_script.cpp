/*
 * Runs stage scripts. Run reads the whole file into the one interpreter's zero-filled text buffer
 * and loops ReadStatement. ReadStatement gathers the characters up to the next ';' and passes a
 * statement that starts with '#' to Directive and any other to ParseCommand, whose values are read
 * straight from the text between m_nPos and m_nStatementEnd. When every value reads cleanly,
 * Execute dispatches by the command's index in g_scriptCommands. Conditional blocks rest on the
 * single m_bTaken and on jumps to the next '#', with m_bFollow making the jumped-to statement read
 * at once; faults are logged through Complain.
 */
#include "game/stage_script.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/window_globals.h"
#include "core/log.h"
#include "effects/lake.h"
#include "game/cell.h"
#include "game/cell_set.h"
#include "game/field.h"
#include "game/field_object.h"
#include "platform/win32/win32.h"

// The one interpreter; every Run resets its position and counters and reuses its text buffer.
STAGE_SCRIPT g_stageScript;

// Execute's case numbers are the indices of this table, so the order must match it; each record
// gives the name, the value count and the kinds in order, and string values fill m_szArgs in the
// order they appear.
const SCRIPT_COMMAND g_scriptCommands[SCRIPT_COMMANDS] = {
    {"Init", 0, {}},
    {"AddCell", 5, {SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_STRING}},
    {"AddCellDecCreate", 5, {SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_STRING}},
    {"AddBumpWave", 6,
     {SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_STRING}},
    {"SetPos", 3, {SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT}},
    {"AddObject", 6, {SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT, SCRIPT_ARG_INT}},
    {"", 0, {}},
};

namespace {

// The compacting pass (comments and blanks squeezed out, the result kept as a ".scr" file)
// stays switched off: the scripts are run as written.
constexpr bool kCompactScript = false;

// The empty last record is left out of the search, so an empty command word, as in "();", matches
// nothing.
constexpr int kLookupCommands = SCRIPT_COMMANDS - 1;
constexpr int kPathSize = 260;
// The longest suffix a command adds to a base name: "_w.dec".
constexpr int kSuffixLength = 6;
// A condition's reason for refusal, with room to spare.
constexpr int kWhySize = 96;
// A condition's flag numbers are read from at most this many leading digits.
constexpr int kFlagDigits = 15;

// Whether a flag was ever set, kept apart from its value so an unset flag can read as -1 rather
// than as false.
bool g_bScriptFlagSet[SCRIPT_FLAGS];
unsigned char g_bScriptFlag[SCRIPT_FLAGS];

// Texts of the message boxes for an unknown command, a condition that fails to read and a cell
// that fails to load.
const char kUnknownCommandText[] = "該当する関数がありません。\nテキストファイルを見直してください";
const char kConditionFailedText[] = "条件式(!=,==)のコンパイルに失敗しました";
const char kLoadFailedCaption[] = "読み込みに失敗";

// The file's size on disk, asked before it is read; -1 when it cannot be told.
long long SizeOnDisk(const char* file) {
    // Opened with no access rights, only to ask the size; the sharing flags let a file that is
    // already open be asked too.
    HANDLE handle = CreateFileA(file, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    DWORD high = 0;
    const DWORD low = GetFileSize(handle, &high);
    CloseHandle(handle);
    if (low == INVALID_FILE_SIZE && high == 0) return -1;
    // The two halves joined: high 1 and low 5 give 4294967301.
    return static_cast<long long>(high) << 32 | low;
}

void LogScriptTooLarge(const char* file) {
    LogFailureOf("STAGE_SCRIPT", file, "the script is larger than %d bytes and is not run", SCRIPT_FILE_LIMIT);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// The leading decimal number of a value, as atoi reads it: blanks before it allowed, whatever
// follows its digits ignored. False when the value does not start with a number.
bool ParseInt(const char* text, int length, int* value, bool* inRange) {
    int i = 0;
    while (i < length && IsBlank(text[i])) ++i;
    bool negative = false;
    // A '+' is consumed as well and leaves the number positive.
    if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int digits = 0;
    long long number = 0;
    *inRange = true;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        // Once the number passes 2147483648 it stops growing, so the long long cannot overflow
        // however many digits follow, while they still count as digits; "-2147483648" still fits,
        // since the cap lets exactly 2147483648 through before it is negated.
        if (number <= 2147483648LL) number = number * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0) return false;
    if (negative) number = -number;
    // "99999999999" ends above int range and reports inRange false, with value left untouched.
    if (number < -2147483648LL || number > 2147483647LL) {
        *inRange = false;
        return true;
    }
    *value = static_cast<int>(number);
    return true;
}

// 24 x, 24 y, 24 z in integers, as the cells are placed; false when a product leaves int range.
bool CellOffset(int x, int y, int z, VECTOR* offset) {
    // The products are taken in long long: x = 3 gives 72, while x = 100000000 gives 2400000000
    // and is refused.
    long long products[3] = {24LL * x, 24LL * y, 24LL * z};
    for (long long p : products)
        if (p < -2147483648LL || p > 2147483647LL) return false;
    *offset = VECTOR(static_cast<float>(static_cast<int>(products[0])), static_cast<float>(static_cast<int>(products[1])),
                     static_cast<float>(static_cast<int>(products[2])));
    return true;
}

struct CELL_FILES {
    char floorMesh[kPathSize];
    char wallMesh[kPathSize];
    char wallDec[kPathSize];
    char floorDec[kPathSize];
};

// From base "st1": "st1_h.x", "st1_w.x", "st1_w.dec" and "st1_h.dec"; IsScriptDataPath keeps the
// base short enough for each to fit in kPathSize.
void MakeCellFiles(const char* name, CELL_FILES* files) {
    std::snprintf(files->floorMesh, kPathSize, "%s_h.x", name);
    std::snprintf(files->wallMesh, kPathSize, "%s_w.x", name);
    std::snprintf(files->wallDec, kPathSize, "%s_w.dec", name);
    std::snprintf(files->floorDec, kPathSize, "%s_h.dec", name);
}

void ShowLoadFailed(const char* name, const CELL_FILES& files) {
    // Room for the base and the four names run together, with no separators between them.
    char text[kPathSize * 5 + 8];
    std::snprintf(text, sizeof text, "%s%s%s%s%s", name, files.floorMesh, files.wallMesh, files.wallDec, files.floorDec);
    // The names are the script's bytes.
    char shown[sizeof text * 4];
    win32_EscapeText(text, std::strlen(text), shown, sizeof shown);
    MessageBoxA(g_hWnd, shown, kLoadFailedCaption, MB_OK);
}

// The wall and floor cells of a slot from the files of a base name, placed at offset.
void LoadSlot(int slot, const char* name, VECTOR offset, bool reportFailure) {
    CELL_FILES files;
    MakeCellFiles(name, &files);
    // The slot must already be checked against SCRIPT_SLOTS; CheckCell does that for both commands
    // that call here.
    CELL& wall = g_wallCells[slot];
    CELL& floor = g_heightCells[slot];
    // A slot named again takes the new cells instead of keeping the old ones' memory.
    wall.Release();
    floor.Release();
    // Each cell that fails shows its own box, so a slot whose wall and floor both fail shows two;
    // these boxes are not counted by MayShowBox.
    if (!wall.Load(files.wallMesh, files.wallDec) && reportFailure) ShowLoadFailed(name, files);
    if (!floor.Load(files.floorMesh, files.floorDec) && reportFailure) ShowLoadFailed(name, files);
    // The offset is set even when a load failed.
    wall.m_collision.m_vOffset = offset;
    floor.m_collision.m_vOffset = offset;
}

// The two cells that build ".dec" files, made at the first use.
CELL* DecBuildCells() {
    // A function-local static, so the cells are built at the first call and then shared by every
    // AddCellDecCreate, which releases them after each use.
    static CELL cells[2];
    return cells;
}

}  // namespace

void SetScriptFlag(int number, bool value) {
    // Numbers outside 0 to 999 are dropped without a word.
    if (number < 0 || number >= SCRIPT_FLAGS) return;
    // Marking the flag as set makes GetScriptFlag return 0 or 1 instead of -1.
    g_bScriptFlagSet[number] = true;
    g_bScriptFlag[number] = value ? 1 : 0;
}

void ClearScriptFlags() {
    // Every flag goes back to never set, so every condition term on it fails again.
    std::memset(g_bScriptFlagSet, 0, sizeof g_bScriptFlagSet);
    std::memset(g_bScriptFlag, 0, sizeof g_bScriptFlag);
}

// -1 while the flag is not set, else 0 or 1; -1 also for a number outside 0 to 999.
static int GetScriptFlag(int number) {
    if (number < 0 || number >= SCRIPT_FLAGS || !g_bScriptFlagSet[number]) return -1;
    return g_bScriptFlag[number];
}

bool IsScriptDataPath(const char* name) {
    if (!name || !name[0]) return false;
    int length = static_cast<int>(std::strlen(name));
    // The longest suffix must still fit with its NUL: a base of 253 characters plus "_w.dec" makes
    // 259 and passes, while 254 is refused.
    if (length + kSuffixLength >= kPathSize) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    int start = 0;
    // The loop runs onto the terminating NUL, so the last path component is checked like the
    // others.
    for (int i = 0; i <= length; ++i) {
        char c = name[i];
        // Control characters and ':', which would name a drive or stream, are refused anywhere in
        // the name.
        if (c != 0 && (static_cast<unsigned char>(c) < 0x20 || c == ':')) return false;
        if (c == 0 || c == '\\' || c == '/') {
            // Only a component that is exactly ".." is refused: "maps/../x" fails, while "a..b"
            // and "..." pass.
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

int CompactScriptText(char* text, int length) {
    if (!text || length <= 0) return 0;
    bool inComment = false;
    bool lineEmpty = true;
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        // A line feed is dropped only when nothing on its line was kept, and it ends any comment.
        if (c == '\n') {
            if (lineEmpty) text[i] = 0;
            inComment = false;
            lineEmpty = true;
            continue;
        }
        // A single '/' starts a comment that runs to the line's end.
        if (c == '/') inComment = true;
        // Spaces are dropped everywhere, including inside string values.
        if (inComment || c == '\t' || c == '\a' || c == '\v' || c == '\f' || c == '\r' || c == ' ') text[i] = 0;
        if (text[i] != 0) lineEmpty = false;
    }
    // A second pass moves the kept bytes together: "A(1); //x\n\n" becomes "A(1);\n".
    int out = 0;
    for (int i = 0; i < length; ++i)
        if (text[i] != 0) text[out++] = text[i];
    std::memset(text + out, 0, static_cast<size_t>(length - out));
    return out;
}

bool STAGE_SCRIPT::Run(const char* file) {
    Init();
    // The position, the open-block flag and the per-run counters start afresh, so the box and
    // water limits count each run on its own.
    m_nPos = 0;
    // A block left open by the last script must not decide this one's first "#if".
    m_bTaken = false;
    m_nBumpWaves = 0;
    m_nBoxes = 0;
    m_bCommandReady = false;
    m_bFollow = false;
    // The name is kept for every complaint of the run, cut to the field's size.
    std::snprintf(m_szFile, sizeof m_szFile, "%s", file ? file : "");
    // Text mode drops at most every other byte (the CR of each CR LF): a file of more than twice
    // the limit cannot fit, and is not read at all.
    if (file && SizeOnDisk(file) > 2LL * SCRIPT_FILE_LIMIT) {
        LogScriptTooLarge(file);
        return false;
    }
    FILE* in = file ? win32_fopen(file, "r") : nullptr;
    if (!in) {
        LogOpenError(file ? file : "");
        return false;
    }
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    // The size is checked again once the file is open, since only the measured length decides what
    // fits the buffer.
    if (size < 0 || size > SCRIPT_FILE_LIMIT) {
        std::fclose(in);
        LogScriptTooLarge(file);
        return false;
    }
    // m_nLength is the last index the readers look at; with the largest file, 65344 bytes, it is
    // 65472, and clearing 64 more bytes fills exactly the 65536 of the text.
    m_nLength = static_cast<int>(size) + 128;
    std::memset(m_szText, 0, static_cast<size_t>(m_nLength) + 64);
    // Text mode may read fewer bytes than the size; everything past them stays zero, which the
    // readers take as no text, so the count is not needed.
    size_t read = std::fread(m_szText, 1, static_cast<size_t>(m_nLength), in);
    std::fclose(in);
    (void)read;

    // Never taken while kCompactScript is false; when on, it writes the compacted text beside the
    // script.
    if (kCompactScript) {
        CompactScriptText(m_szText, m_nLength);
        char compacted[kPathSize];
        std::snprintf(compacted, sizeof compacted, "%s", file);
        size_t nameLength = std::strlen(compacted);
        // The last three characters become "scr": "stage1.txt" gives "stage1.scr".
        if (nameLength >= 3) std::memcpy(compacted + nameLength - 3, "scr", 3);
        FILE* out = win32_fopen(compacted, "w");
        if (!out) {
            LogOpenError(compacted);
            return true;
        }
        std::fputs(m_szText, out);
        std::fclose(out);
    }

    // A file of nothing but blanks is logged but still counts as run.
    if (!HasTextFrom(0)) {
        LogFailureOf("STAGE_SCRIPT", file, "the script is empty");
        return true;
    }
    // A refused statement leaves m_bCommandReady false, so only statements that read cleanly
    // execute.
    while (ReadStatement())
        if (m_bCommandReady) Execute(m_nCommand);
    return true;
}

int STAGE_SCRIPT::FindHash(int from) const {
    if (from < 0) from = 0;
    // Every '#' in the text counts, wherever it stands.
    for (int i = from; i <= m_nLength; ++i)
        if (m_szText[i] == '#') return i;
    // One past the end, so the next ReadStatement finds nothing left and ends the run.
    return m_nLength + 1;
}

int STAGE_SCRIPT::LineOf(int index) const {
    // Line feeds before the index plus one; complaints pass the ';' of the statement.
    int line = 1;
    for (int i = 0; i < index && i <= m_nLength; ++i)
        if (m_szText[i] == '\n') ++line;
    return line;
}

void STAGE_SCRIPT::SkipStatement() {
    m_nPos = m_nStatementEnd + 1;
    // The line feed after the ';' is skipped too, so the next statement begins on the next line.
    if (m_nPos <= m_nLength && m_szText[m_nPos] == '\n') ++m_nPos;
}

void STAGE_SCRIPT::Complain(const char* format, ...) {
    char text[SCRIPT_WORD_SIZE * 2 + 128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The words and statements a complaint quotes are the script's bytes, escaped here, once.
    char quoted[sizeof text * 4];
    win32_EscapeText(text, std::strlen(text), quoted, sizeof quoted);
    // A stage run again says each fault once.
    char line[LOG_QUOTE_SIZE + 64];
    // The file name is followed by a space only when one is set, and the line is that of the
    // statement's ';'.
    std::snprintf(line, sizeof line, "STAGE_SCRIPT -> %s%sline %d", LOG_QUOTE(m_szFile).m_szText,
                  m_szFile[0] ? " " : "", LineOf(m_nStatementEnd));
    LogFailure(line, quoted);
}

bool STAGE_SCRIPT::HasTextFrom(int from) const {
    // NUL bytes count as no text, so the zero fill behind the file is never mistaken for a
    // statement.
    for (int i = from < 0 ? 0 : from; i <= m_nLength; ++i)
        if (m_szText[i] != 0 && !IsBlank(m_szText[i])) return true;
    return false;
}

void STAGE_SCRIPT::RefuseStatement(const char* why) {
    Complain("%s", why);
    // Clearing the flag keeps Run from executing the refused statement.
    m_bCommandReady = false;
    SkipStatement();
}

bool STAGE_SCRIPT::ReadStatement() {
    m_bCommandReady = false;
    // Loops while a directive has jumped to the next '#', so that statement is read in the same
    // call and Run's loop sees its command.
    do {
        m_bFollow = false;
        char statement[SCRIPT_WORD_SIZE];
        int k = 0;
        int first = m_nPos;  // where the statement's first character lies
        for (;;) {
            int index = m_nPos + k;
            // The end of the text came before any ';'.
            if (index > m_nLength) {
                // A file cut short ends in the middle of its last statement, which is dropped.
                if (HasTextFrom(first)) {
                    int start = first;
                    while (m_szText[start] == 0 || IsBlank(m_szText[start])) ++start;
                    int length = 0;
                    while (length < 40 && m_szText[start + length] != 0 && m_szText[start + length] != '\n') ++length;
                    // Pointing the statement end at the dropped text makes the complaint name its
                    // line.
                    m_nStatementEnd = start;
                    Complain("the script ends inside a statement, with no ';' after \"%.*s\"", length, m_szText + start);
                }
                return false;
            }
            char c = m_szText[index];
            // A line feed moves m_nPos on instead of adding to k, so m_nPos + k stays the index
            // being read; line feeds before a statement leave m_nPos on its first character.
            if (c == '\n') {
                ++m_nPos;
                continue;
            }
            if (c == ';') break;
            if (k == 0) first = index;
            // Characters past 255 are counted but not stored, so the length check below still sees
            // them.
            if (k < SCRIPT_WORD_SIZE - 1) statement[k] = c;
            ++k;
        }
        m_nStatementEnd = m_nPos + k;
        // k counts every character but the ';', so 256 or more is refused.
        if (k >= SCRIPT_WORD_SIZE) {
            RefuseStatement("the statement is longer than 255 characters");
            return true;
        }
        statement[k] = 0;
        // Only the first character is judged here; ParseCommand reads its values from the text
        // itself.
        if (statement[0] == '#')
            Directive(statement);
        else
            ParseCommand(statement);
    } while (m_bFollow);
    return true;
}

STAGE_SCRIPT::Read STAGE_SCRIPT::ReadWord(char terminator, char* out) {
    out[0] = 0;
    // A ':' anywhere from m_nPos to the line's end, even after the ';', makes the read Empty and
    // consumes nothing.
    for (int i = m_nPos; i <= m_nLength && m_szText[i] != '\n'; ++i)
        if (m_szText[i] == ':') return Read::Empty;
    int length = 0;
    int i = m_nPos;
    for (; i < m_nStatementEnd && m_szText[i] != terminator; ++i) {
        // Quotation marks are dropped wherever they stand: "\"st1\"" reads as st1.
        if (m_szText[i] == '"') continue;
        if (length >= SCRIPT_WORD_SIZE - 1) return Read::TooLong;
        out[length++] = m_szText[i];
    }
    out[length] = 0;
    // No terminator before the ';': out keeps what was read and m_nPos stays put.
    if (i >= m_nStatementEnd) return Read::Missing;
    // Past the terminator, ready for the next value.
    m_nPos = i + 1;
    return Read::Ok;
}

STAGE_SCRIPT::Read STAGE_SCRIPT::ReadInt(char terminator, int* value) {
    int i = m_nPos;
    while (i < m_nStatementEnd && m_szText[i] != terminator) ++i;
    if (i >= m_nStatementEnd) return Read::Missing;
    int length = i - m_nPos;
    if (length >= SCRIPT_WORD_SIZE) return Read::TooLong;
    bool inRange = true;
    if (!ParseInt(m_szText + m_nPos, length, value, &inRange)) return Read::Damaged;
    if (!inRange) return Read::Range;
    m_nPos = i + 1;
    return Read::Ok;
}

STAGE_SCRIPT::Read STAGE_SCRIPT::ReadBool(char terminator, int* value) {
    int i = m_nPos;
    while (i < m_nStatementEnd && m_szText[i] != terminator) ++i;
    if (i >= m_nStatementEnd) return Read::Missing;
    int length = i - m_nPos;
    if (length >= SCRIPT_WORD_SIZE) return Read::TooLong;
    *value = length == 4 && std::memcmp(m_szText + m_nPos, "true", 4) == 0 ? 1 : 0;
    m_nPos = i + 1;
    return Read::Ok;
}

void STAGE_SCRIPT::ParseCommand(const char* statement) {
    m_bCommandReady = false;
    m_szWord[0] = 0;
    // The string values are cleared, so a value read as Empty stays an empty name.
    for (int i = 0; i < 3; ++i) m_szArgs[i][0] = 0;

    Read word = ReadWord('(', m_szWord);
    if (word == Read::TooLong) {
        RefuseStatement("the command word is longer than 255 characters");
        return;
    }
    int command = -1;
    if (word != Read::Empty)
        for (int i = 0; i < kLookupCommands; ++i)
            if (std::strcmp(m_szWord, g_scriptCommands[i].m_szName) == 0) command = i;
    if (command < 0) {
        if (word == Read::Empty) m_szWord[0] = 0;
        // The box is limited per run; the log line below is written each time.
        if (MayShowBox()) {
            char caption[SCRIPT_WORD_SIZE * 4];
            win32_EscapeText(m_szWord, std::strlen(m_szWord), caption, sizeof caption);
            ShowMessageBox(caption, kUnknownCommandText);
        }
        Complain("unknown command \"%s\"", m_szWord);
        SkipStatement();
        return;
    }
    // A known name with no '(' before the ';'.
    if (word == Read::Missing) {
        RefuseStatement("no '(' after the command word");
        return;
    }
    m_nCommand = command;
    for (int i = 0; i < 4; ++i) m_nArgs[i] = -1;

    const SCRIPT_COMMAND& record = g_scriptCommands[command];
    char why[SCRIPT_WORD_SIZE + 128];
    if (record.m_nArgs == 0) {
        // "Init" must be followed by exactly "()" and then the ';'.
        if (m_szText[m_nPos] != ')' || m_nPos + 1 != m_nStatementEnd) {
            std::snprintf(why, sizeof why, "%s takes no values", record.m_szName);
            RefuseStatement(why);
            return;
        }
        // From the ')' past ')', ';' and the line feed: "Init();\n" with ')' at index 5 leaves
        // m_nPos at 8.
        m_nPos += 3;
        m_bCommandReady = true;
        return;
    }
    int strings = 0;
    for (int i = 0; i < record.m_nArgs; ++i) {
        // Every value but the last ends at ',', the last at ')'.
        char terminator = i < record.m_nArgs - 1 ? ',' : ')';
        Read result = Read::Ok;
        switch (record.m_nKinds[i]) {
        case SCRIPT_ARG_BOOL:
            result = ReadBool(terminator, &m_nArgs[i]);
            break;
        case SCRIPT_ARG_INT:
            result = ReadInt(terminator, &m_nArgs[i]);
            break;
        case SCRIPT_ARG_STRING:
            result = ReadWord(terminator, m_szArgs[strings]);
            // A comma inside the last string means more values than the command takes, reported as
            // a count mismatch.
            if (result == Read::Ok && std::strchr(m_szArgs[strings], ',')) result = Read::Missing;
            // A ':' on the line gives an empty string, which is accepted.
            if (result == Read::Empty) result = Read::Ok;
            // Counts string values only, so the first string of any command lands in m_szArgs[0].
            ++strings;
            break;
        default:
            break;
        }
        if (result == Read::Ok) continue;
        if (result == Read::Missing)
            std::snprintf(why, sizeof why, "%s takes exactly %d values", record.m_szName, record.m_nArgs);
        else if (result == Read::TooLong)
            std::snprintf(why, sizeof why, "value %d of %s is longer than 255 characters", i + 1, record.m_szName);
        else if (result == Read::Range)
            std::snprintf(why, sizeof why, "value %d of %s is out of range", i + 1, record.m_szName);
        else
            std::snprintf(why, sizeof why, "value %d of %s is not a whole number", i + 1, record.m_szName);
        RefuseStatement(why);
        return;
    }
    // Text between ')' and ';', as in "SetPos(1,2,3)x;", is refused.
    if (m_nPos != m_nStatementEnd) {
        std::snprintf(why, sizeof why, "text after the values of %s", record.m_szName);
        RefuseStatement(why);
        return;
    }
    // m_nPos sits on the ';'; two steps pass it and the line feed.
    m_nPos += 2;
    m_bCommandReady = true;
}

void STAGE_SCRIPT::Directive(const char* statement) {
    m_bCommandReady = false;
    // "#else" and "#endif" take no parentheses and are matched whole; the others are read up to
    // '('.
    bool exact = std::strcmp(statement, "#else") == 0 || std::strcmp(statement, "#endif") == 0;
    if (exact) {
        std::snprintf(m_szDirective, sizeof m_szDirective, "%s", statement);
    } else if (ReadWord('(', m_szDirective) != Read::Ok) {
        m_szDirective[0] = 0;
    }

    // A condition is weighed only while no branch of the block has been taken; otherwise the
    // fall-through below jumps to the next '#' without a complaint.
    if (std::strcmp(m_szDirective, "#if") == 0 && !m_bTaken) {
        if (Condition(statement)) m_bTaken = true;
        return;
    }
    if (std::strcmp(m_szDirective, "#elseif") == 0 && !m_bTaken) {
        if (Condition(statement)) m_bTaken = true;
        return;
    }
    if (exact && std::strcmp(m_szDirective, "#else") == 0) {
        if (!m_bTaken) {
            // No branch taken yet: the lines under "#else" run and the block counts as taken.
            m_nPos = m_nStatementEnd + 1;
            m_bTaken = true;
        } else {
            // A branch already ran, so reading jumps to the next '#', which ends the block.
            m_nPos = FindHash(m_nPos + 1);
        }
        return;
    }
    if (exact && std::strcmp(m_szDirective, "#endif") == 0) {
        m_nPos = m_nStatementEnd + 1;
        // Clearing the flag lets the next "#if" be weighed.
        m_bTaken = false;
        return;
    }
    // Only a word that is none of the four is complained of; a skipped "#if" or "#elseif" is
    // passed over quietly.
    if (std::strcmp(m_szDirective, "#if") != 0 && std::strcmp(m_szDirective, "#elseif") != 0)
        Complain("unknown directive \"%s\"", statement);
    m_nPos = FindHash(m_nPos + 1);
    m_bFollow = true;
}

bool STAGE_SCRIPT::Condition(const char* statement) {
    char text[SCRIPT_WORD_SIZE];
    char why[kWhySize];
    // The steps run in order and the first that fails stops the others, so why holds its reason;
    // each step scans the text from its start.
    bool damaged = !ReadConditionText(text, why, sizeof why);
    if (!damaged) {
        const int length = static_cast<int>(std::strlen(text));
        damaged = !ReadTermFlags(text, length, why, sizeof why) || !ReadTermOperators(text, length, why, sizeof why) ||
                  !ReadTermValues(text, length, why, sizeof why) || !ReadTermJoins(text, length, why, sizeof why);
    }

    bool holds = false;
    if (damaged) {
        // A damaged condition is logged and treated as false.
        Complain("%s: %s", why, statement);
    } else {
        holds = TermsHold();
    }
    if (holds) {
        // Past the statement, so the lines under it run.
        SkipStatement();
        return true;
    }
    // On to the next directive, read at once through m_bFollow.
    m_nPos = FindHash(m_nPos);
    m_bFollow = true;
    return false;
}

bool STAGE_SCRIPT::ReadConditionText(char* text, char* why, size_t size) {
    Read read = ReadWord(')', text);
    // A ':' on the line gives no terms, and a condition of no terms holds, so "#if(:);" always
    // takes its branch.
    if (read == Read::Empty) text[0] = 0;
    if (read == Read::Missing) {
        std::snprintf(why, size, "the condition has no ')'");
        return false;
    }
    if (read == Read::TooLong) {
        std::snprintf(why, size, "the condition is longer than %d characters", SCRIPT_WORD_SIZE - 1);
        return false;
    }
    int terms = 0;
    // Terms are counted by their 'F' characters: "F1==t&F2!=f" has 2.
    for (const char* p = text; *p; ++p)
        if (*p == 'F') ++terms;
    if (terms > SCRIPT_TERMS) {
        std::snprintf(why, size, "the condition has more than %d terms", SCRIPT_TERMS);
        return false;
    }
    m_nTerms = terms;
    return true;
}

// Flag numbers: after each "F", up to the next '!', '=' or '&'.
bool STAGE_SCRIPT::ReadTermFlags(const char* text, int length, char* why, size_t size) {
    int p = 0;
    for (int t = 0; t < m_nTerms; ++t) {
        while (p < length && text[p] != 'F') ++p;
        int start = ++p;
        while (p < length && text[p] != '!' && text[p] != '=' && text[p] != '&') ++p;
        // The leading digits, one more than a flag number may have to tell one too long.
        int digits = 0;
        long long number = 0;
        // Up to 16 digits are read, one more than kFlagDigits, so a number too long shows as too
        // long while still fitting a long long; "F0012" reads 12, and anything after the digits,
        // as in "F12x==t", is ignored.
        while (start + digits < p && digits <= kFlagDigits && text[start + digits] >= '0' && text[start + digits] <= '9')
            number = number * 10 + (text[start + digits++] - '0');
        if (digits == 0) {
            std::snprintf(why, size, "a condition term has no flag number");
            return false;
        }
        // "F1000" is refused, since the flags run from 0 to 999.
        if (digits > kFlagDigits || number >= SCRIPT_FLAGS) {
            std::snprintf(why, size, "a condition flag number lies outside 0 to %d", SCRIPT_FLAGS - 1);
            return false;
        }
        m_nTermFlag[t] = static_cast<int>(number);
    }
    return true;
}

// Operators: the next '=' or '!', stepping over the character after it.
bool STAGE_SCRIPT::ReadTermOperators(const char* text, int length, char* why, size_t size) {
    int p = 0;
    for (int t = 0; t < m_nTerms; ++t) {
        while (p < length && text[p] != '=' && text[p] != '!') ++p;
        if (p >= length) {
            // The box is limited per run.
            if (MayShowBox()) MessageBoxA(g_hWnd, kConditionFailedText, "", MB_OK);
            std::snprintf(why, size, "a condition term has no operator");
            return false;
        }
        // "==" is stored as 2 and "!=" as 3, whichever character is found first.
        m_nTermOp[t] = text[p] == '=' ? 2 : 3;
        // Steps over both characters of the operator: in "F1!=t" the '!' at 2 moves p to 4.
        p += 2;
    }
    return true;
}

// Expected values: the next 't' or 'f', then on to the next ')', '&' or '|'.
bool STAGE_SCRIPT::ReadTermValues(const char* text, int length, char* why, size_t size) {
    int p = 0;
    for (int t = 0; t < m_nTerms; ++t) {
        while (p < length && text[p] != 't' && text[p] != 'f') ++p;
        if (p >= length) {
            std::snprintf(why, size, "a condition term has no value t or f");
            return false;
        }
        m_bTermValue[t] = text[p] == 't' ? 1 : 0;
        while (p < length && text[p] != ')' && text[p] != '&' && text[p] != '|') ++p;
    }
    return true;
}

// Connectives between the terms.
bool STAGE_SCRIPT::ReadTermJoins(const char* text, int length, char* why, size_t size) {
    int p = 0;
    // n terms need n - 1 connectives.
    for (int t = 0; t + 1 < m_nTerms; ++t) {
        while (p < length && text[p] != '&' && text[p] != '|') ++p;
        if (p >= length) {
            std::snprintf(why, size, "condition terms without '&' or '|' between them");
            return false;
        }
        // '&' is stored as 1, '|' as 0.
        m_nTermJoin[t] = text[p] == '&' ? 1 : 0;
        ++p;
    }
    return true;
}

// "&" binds before "|"; a term on a flag never set does not hold.
bool STAGE_SCRIPT::TermsHold() const {
    const int terms = m_nTerms;
    bool group = true;
    // A condition with no terms holds.
    bool holds = terms == 0;
    for (int t = 0; t < terms; ++t) {
        int flag = GetScriptFlag(m_nTermFlag[t]);
        // A flag never set fails the term for "==" and for "!=" alike.
        bool term = flag >= 0 && (m_nTermOp[t] == 2 ? flag == m_bTermValue[t] : flag != m_bTermValue[t]);
        group = group && term;
        // A '|' or the last term closes the '&' group into the result: with flags 1 = 1, 2 = 0, 3
        // = 1, "F1==t&F2==t|F3==t" gives a false group, then true, so it holds.
        if (t + 1 == terms || m_nTermJoin[t] == 0) {
            holds = holds || group;
            group = true;
        }
    }
    return holds;
}

bool STAGE_SCRIPT::Execute(int index) {
    switch (index) {
    case 0:
        return Init();
    case 1:
        return AddCell(m_nArgs[0], m_nArgs[1], m_nArgs[2], m_nArgs[3], m_szArgs[0]);
    case 2:
        return AddCellDecCreate(m_nArgs[0], m_nArgs[1], m_nArgs[2], m_nArgs[3], m_szArgs[0]);
    case 3:
        // Script values are whole numbers turned into floats here; the first value of AddBumpWave
        // stays an int.
        return AddBumpWave(m_nArgs[0], static_cast<float>(m_nArgs[1]), static_cast<float>(m_nArgs[2]),
                           static_cast<float>(m_nArgs[3]), static_cast<float>(m_nArgs[4]), m_szArgs[0]);
    case 4:
        return SetPos(static_cast<float>(m_nArgs[0]), static_cast<float>(m_nArgs[1]), static_cast<float>(m_nArgs[2]));
    case 5:
        // Checked before the cast to unsigned char, which would otherwise turn 256 into 0.
        if (m_nArgs[0] < 0 || m_nArgs[0] >= SCRIPT_OBJECT_TYPES) {
            Complain("AddObject: type %d is not one of 0 to %d", m_nArgs[0], SCRIPT_OBJECT_TYPES - 1);
            return false;
        }
        return AddObject(static_cast<unsigned char>(m_nArgs[0] & 0xFF), static_cast<float>(m_nArgs[1]),
                         static_cast<float>(m_nArgs[2]), static_cast<float>(m_nArgs[3]), static_cast<float>(m_nArgs[4]),
                         static_cast<float>(m_nArgs[5]));
    default:
        return false;
    }
}

bool STAGE_SCRIPT::Step() {
    // Runs whatever m_nCommand was last set to, then reads on.
    if (!Execute(m_nCommand)) return false;
    return ReadStatement();
}

bool STAGE_SCRIPT::Init() { return true; }

bool STAGE_SCRIPT::MayShowBox() {
    // The count is reset by each Run, so each run shows at most SCRIPT_BOX_LIMIT of the boxes it
    // counts.
    if (m_nBoxes >= SCRIPT_BOX_LIMIT) return false;
    ++m_nBoxes;
    return true;
}

bool STAGE_SCRIPT::CheckCell(const char* command, int slot, const char* name) {
    // The slot is checked first, since LoadSlot indexes the cell arrays with it.
    if (slot < 0 || slot >= SCRIPT_SLOTS) {
        Complain("%s: slot %d is not one of 0 to %d", command, slot, SCRIPT_SLOTS - 1);
        return false;
    }
    return CheckPath(command, name);
}

bool STAGE_SCRIPT::CheckPath(const char* command, const char* name) {
    if (IsScriptDataPath(name)) return true;
    Complain("%s: \"%s\" is not a file name inside the data folder", command, name ? name : "");
    return false;
}

bool STAGE_SCRIPT::AddCell(int slot, int x, int y, int z, const char* name) {
    VECTOR offset;
    if (!CheckCell("AddCell", slot, name)) return false;
    if (!CellOffset(x, y, z, &offset)) {
        Complain("AddCell: the offset (%d, %d, %d) is out of range", x, y, z);
        return false;
    }
    // A failed load of either cell shows a box.
    LoadSlot(slot, name, offset, true);
    return true;
}

bool STAGE_SCRIPT::AddCellDecCreate(int slot, int x, int y, int z, const char* name) {
    VECTOR offset;
    if (!CheckCell("AddCellDecCreate", slot, name)) return false;
    if (!CellOffset(x, y, z, &offset)) {
        Complain("AddCellDecCreate: the offset (%d, %d, %d) is out of range", x, y, z);
        return false;
    }
    CELL_FILES files;
    MakeCellFiles(name, &files);
    CELL* cells = DecBuildCells();
    CELL& floor = cells[0];
    CELL& wall = cells[1];
    // The offset is set on the build cells before their meshes are loaded and built.
    floor.m_collision.m_vOffset = offset;
    wall.m_collision.m_vOffset = offset;
    floor.LoadAndBuild(files.floorMesh);
    wall.LoadAndBuild(files.wallMesh);
    // Both ".dec" files are written before the slot is loaded.
    floor.m_collision.WriteDec(files.floorDec);
    wall.m_collision.WriteDec(files.wallDec);
    // The slot is then loaded from the same four names WriteDec was given, with no box on failure.
    LoadSlot(slot, name, offset, false);
    // The shared build cells are emptied for the next command.
    floor.Release();
    wall.Release();
    return true;
}

bool STAGE_SCRIPT::AddBumpWave(int number, float x, float y, float z, float scale, const char* mesh) {
    if (!CheckPath("AddBumpWave", mesh)) return false;
    // The path is checked first, so a bad name does not use up one of the run's water meshes.
    if (m_nBumpWaves >= SCRIPT_BUMP_WAVE_LIMIT) {
        Complain("AddBumpWave: more than %d water meshes", SCRIPT_BUMP_WAVE_LIMIT);
        return false;
    }
    ++m_nBumpWaves;
    g_bumpWaves.Add(mesh, number, VECTOR(x, y, z), scale);
    return true;
}

bool STAGE_SCRIPT::SetPos(float x, float y, float z) {
    // Writes the player's body position directly, so a later SetPos replaces an earlier one.
    g_field.m_player.m_part.m_body.m_vPos = VECTOR(x, y, z);
    return true;
}

bool STAGE_SCRIPT::AddObject(unsigned char type, float x, float y, float z, float heading, float scale) {
    // Checked again for callers that do not come through Execute.
    if (type >= SCRIPT_OBJECT_TYPES) return false;
    return g_fieldObjects.Spawn(type, VECTOR(x, y, z), heading, scale);
}
