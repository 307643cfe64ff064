// The stage script: a small text program that places a stage's cells, water and props and the
// player's start. One static interpreter reads the whole file, then finds, parses and runs one
// statement after another. Its syntax is rigid: one statement a line, "Name(values);", no blanks
// outside the values, with "#if(F1==t&F2!=f);", "#elseif(...);", "#else;" and "#endif;" lines.
#pragma once

#include <cstddef>

constexpr int SCRIPT_TEXT_SIZE = 65536;
// The file, the 128 bytes counted behind it and the 64 cleared beyond them fit in the text.
constexpr int SCRIPT_FILE_LIMIT = SCRIPT_TEXT_SIZE - 192;
constexpr int SCRIPT_WORD_SIZE = 256;  // statements, words and values hold 255 characters
constexpr int SCRIPT_ARGS = 16;
constexpr int SCRIPT_TERMS = 100;
constexpr int SCRIPT_COMMANDS = 7;  // the last record is empty
constexpr int SCRIPT_FLAGS = 1000;
constexpr int SCRIPT_SLOTS = 64;
// The object types that have a mesh; the script places no others.
constexpr int SCRIPT_OBJECT_TYPES = 6;
// Water meshes one run may place.
constexpr int SCRIPT_BUMP_WAVE_LIMIT = 64;
// Message boxes one run shows; a badly damaged script logs the rest.
constexpr int SCRIPT_BOX_LIMIT = 8;

enum {
    SCRIPT_ARG_BOOL = 1,
    SCRIPT_ARG_INT = 2,
    SCRIPT_ARG_STRING = 3,
};

struct SCRIPT_COMMAND {
    char m_szName[SCRIPT_WORD_SIZE];
    int m_nArgs;
    int m_nKinds[SCRIPT_ARGS];
};

// No constructor: the static starts zero-filled.
class STAGE_SCRIPT {
public:
    // False when the file cannot be opened or is too large to hold; damaged statements are
    // logged and skipped, the rest runs.
    bool Run(const char* file);
    // False at the end of the text.
    bool ReadStatement();
    void ParseCommand(const char* statement);
    void Directive(const char* statement);
    bool Condition(const char* statement);
    // False for an index outside the six commands, and when the command refuses its values.
    bool Execute(int index);
    // Runs the current command and, when it succeeds, reads the next statement.
    // Nothing in the game calls it.
    bool Step();

    // Nothing in the game calls it.
    bool Init();
    bool AddCell(int slot, int x, int y, int z, const char* name);
    bool AddCellDecCreate(int slot, int x, int y, int z, const char* name);
    bool AddBumpWave(int number, float x, float y, float z, float scale, const char* mesh);
    bool SetPos(float x, float y, float z);
    bool AddObject(unsigned char type, float x, float y, float z, float heading, float scale);

    char m_szText[SCRIPT_TEXT_SIZE];
    int m_nLength;  // the file's size + 128: the last readable index
    int m_nPos;
    char m_szWord[SCRIPT_WORD_SIZE];
    int m_nCommand;
    char m_szArgs[SCRIPT_ARGS][SCRIPT_WORD_SIZE];
    int m_nArgs[SCRIPT_ARGS];
    int m_nTermFlag[SCRIPT_TERMS];
    int m_nTermJoin[SCRIPT_TERMS];  // 1 "&", 0 "|"
    int m_nTermOp[SCRIPT_TERMS];    // 2 "==", 3 "!="
    int m_nTerms;
    char m_szDirective[SCRIPT_WORD_SIZE];
    unsigned char m_bTermValue[SCRIPT_TERMS];  // 1 "t", 0 "f"
    bool m_bTaken;

    // Where the current statement's ";" lies: no reader goes past it.
    int m_nStatementEnd;
    // The last statement read was a known command whose values all read cleanly.
    bool m_bCommandReady;
    int m_nBumpWaves;  // placed by this run
    int m_nBoxes;      // shown by this run
    // A directive sent reading on to the next '#': that statement is read at once.
    bool m_bFollow;
    // The file being run, named in every complaint of the run; empty for text put in place.
    char m_szFile[SCRIPT_WORD_SIZE];

private:
    // Empty: a ':' on the line; Missing: no terminator before the ';'; Damaged: not a whole
    // number; Range: a number outside int.
    enum class Read { Ok, Empty, Missing, TooLong, Damaged, Range };
    Read ReadWord(char terminator, char* out);
    Read ReadInt(char terminator, int* value);
    Read ReadBool(char terminator, int* value);
    // The next '#' from index from on, bounded by the text; past the end when there is none.
    int FindHash(int from) const;
    // Past the current statement's ";" and the line feed after it.
    void SkipStatement();
    void RefuseStatement(const char* why);
    // A log line on the current statement, naming the file and the line.
    void Complain(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Whether anything but blanks is left from index from to the end of the text.
    bool HasTextFrom(int from) const;
    int LineOf(int index) const;
    bool CheckCell(const char* command, int slot, const char* name);
    bool CheckPath(const char* command, const char* name);
    // False once this run has shown its share of boxes.
    bool MayShowBox();
    // The steps of Condition: the text up to ')' with its terms counted into m_nTerms, then one
    // pass over it for each part of the terms. Each is false, with the reason in why, when the
    // condition is damaged.
    bool ReadConditionText(char* text, char* why, size_t size);
    bool ReadTermFlags(const char* text, int length, char* why, size_t size);
    bool ReadTermOperators(const char* text, int length, char* why, size_t size);
    bool ReadTermValues(const char* text, int length, char* why, size_t size);
    bool ReadTermJoins(const char* text, int length, char* why, size_t size);
    // Whether the terms read hold.
    bool TermsHold() const;
};

extern STAGE_SCRIPT g_stageScript;

// The condition flags the "#if" terms read. Nothing in the game sets them: a term on a flag that
// was never set never holds.
// Nothing in the game calls these.
void SetScriptFlag(int number, bool value);
void ClearScriptFlags();

// The switched-off compacting pass: from a '/' to the line's end, blanks, tabs, bells, vertical
// tabs, form feeds and carriage returns are dropped, and so is the line feed of a line left
// empty. Returns the new length; the rest of the length is cleared.
// Nothing in the game calls it.
int CompactScriptText(char* text, int length);

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern const SCRIPT_COMMAND g_scriptCommands[SCRIPT_COMMANDS];
// A name the script may open or write: relative, inside the data folder (no "..", no drive, no
// leading separator), not empty, and short enough for the suffixes the commands add.
bool IsScriptDataPath(const char* name);
