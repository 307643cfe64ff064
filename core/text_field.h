// Readers of the text data files' one syntax: a value stands between a ':' and the next ','.
// Labels, spaces and line ends between a ',' and the next ':' are skipped unread.
#pragma once

#include <cstdio>

// Where a table's values come from, for the line that says one is not a number: the loader's
// name ("COMBO_TABLE::Load") and the file's.
struct FIELD_SOURCE {
    const char* m_pCaller;
    const char* m_pFile;
};

// When the value is not a number, says so once a run beside the loader's line:
// "<caller> -> <file>: <where>: '<value>' is not a number (read as 0)", the value's bytes escaped
// without the blanks around them; where names the value in the file ("list 0, entry 4"). A number
// within int with more than blanks after it ("0x10", "1e3", "5 6") is read as its start and said
// the same way: "'1e3' holds more than a number (read as 1)"; one beyond int is said for its size
// alone (FieldIntOf, or a count's loader). Nothing without a source.
void CheckFieldNumber(const FIELD_SOURCE* source, const char* where, const char* value, int length);
// The number a value holds as the readers take one (blanks, a sign, digits, atoi's way), in 64
// bits: a count so read keeps the file's own for the loader's line. Beyond 64 bits, the nearest.
long long FieldNumberOf(const char* value, int length);
// The same as an int, as every int reader reads a value: one beyond int reads as the nearest int.
// With a source, a value that is not a number, or holds more, is said (CheckFieldNumber), and so,
// once a run, is one beyond int: "<caller> -> <file>: <where>: '<value>' is out of range (read as
// 2147483647)".
int FieldIntOf(const FIELD_SOURCE* source, const char* where, const char* value, int length);

// The in-memory readers take the file's text, which ends at its first NUL (loaders terminate
// the buffer they read), and a running position. They skip to just past the next ':' (nothing
// when the position already stands on a ':'), read up to the next ',' and leave the position
// on that ','. At the end of the text they stop on the NUL; a missing value reads as 0 or "".
// Values longer than their buffer are cut, but the position still moves to the ','.
// With a source, a value closed by its ',' that is not a number, holds more, or lies beyond int,
// is said (FieldIntOf).
int ParseFieldInt(const char* text, int* pos, const FIELD_SOURCE* source = nullptr, const char* where = nullptr);
// As ParseFieldInt, for a count the loader names in its line: in 64 bits, nothing said of its size.
long long ParseFieldCount(const char* text, int* pos, const FIELD_SOURCE* source = nullptr,
                          const char* where = nullptr);
// out holds capacity bytes, the terminator included.
void ParseFieldString(const char* text, int* pos, char* out, int capacity);
// As ParseFieldInt, but a value that is not empty is read with its ',' (the position passes it).
// Nothing in the game calls it.
bool ParseFieldBool(const char* text, int* pos);
// The integer from one character after pos up to the delimiter; pos is not moved. Nothing in the
// game calls it.
int ParseFieldIntUntil(const char* text, int pos, char delimiter);

// The same syntax straight from an open file: skip past the next ':', read up to and including
// the next ','. They stop at the end of the file. Nothing in the game calls them.
int ReadFieldInt(FILE* file, const FIELD_SOURCE* source = nullptr, const char* where = nullptr);
bool ReadFieldBool(FILE* file);
void ReadFieldString(FILE* file, char* out, int capacity);

// The fields of one text, read in order as '#'-headed records; a value counts only when its
// closing mark stands under the position, so a text that ends early is seen as soon as the
// first value runs into its end. With a source, a number that is not one, or holds more, is said,
// where naming it.
class FIELD_READER {
public:
    explicit FIELD_READER(const char* text, const FIELD_SOURCE* source = nullptr)
        : m_pText(text), m_pSource(source), m_nPos(0), m_bComplete(true) {}

    int Int(const char* where = nullptr);
    long long Count(const char* where = nullptr);
    void String(char* out, int capacity);
    // Four integers in braces; the '{' must come before the next value's ':'.
    void Rect(float out[4], const char* where = nullptr);
    // Moves past the next '#'; false when the text ends first.
    bool NextRecord();
    bool IsComplete() const { return m_bComplete; }

private:
    void Expect(char mark);

    const char* m_pText;
    const FIELD_SOURCE* m_pSource;
    int m_nPos;
    bool m_bComplete;
};

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// Four integers in braces, {a,b,c,d}, as floats; the position is left on the '}'. With a
// source, each closed number that is not one, or holds more, is said, where naming the rectangle.
void ParseFieldRect(float out[4], const char* text, int* pos, const FIELD_SOURCE* source = nullptr,
                    const char* where = nullptr);
