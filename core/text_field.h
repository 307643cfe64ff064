// Readers of the text data files' one syntax: a value stands between a ':' and the next ','.
// Labels, spaces and line ends between a ',' and the next ':' are skipped unread.
#pragma once

#include <cstdio>

// The in-memory readers take the file's text, which ends at its first NUL (loaders terminate
// the buffer they read), and a running position. They skip to just past the next ':' (nothing
// when the position already stands on a ':'), read up to the next ',' and leave the position
// on that ','. At the end of the text they stop on the NUL; a missing value reads as 0 or "".
// Values longer than their buffer are cut, but the position still moves to the ','.
int ParseFieldInt(const char* text, int* pos);
// out holds capacity bytes, the terminator included.
void ParseFieldString(const char* text, int* pos, char* out, int capacity);
// Four integers in braces, {a,b,c,d}, as floats; the position is left on the '}'.
void ParseFieldRect(float out[4], const char* text, int* pos);
// As ParseFieldInt, but a value that is not empty is read with its ',' (the position passes it).
bool ParseFieldBool(const char* text, int* pos);
// The integer from one character after pos up to the delimiter; pos is not moved.
int ParseFieldIntUntil(const char* text, int pos, char delimiter);

// The same syntax straight from an open file: skip past the next ':', read up to and including
// the next ','. They stop at the end of the file.
int ReadFieldInt(FILE* file);
bool ReadFieldBool(FILE* file);
void ReadFieldString(FILE* file, char* out, int capacity);

// The fields of one text, read in order as '#'-headed records; a value counts only when its
// closing mark stands under the position, so a text that ends early is seen as soon as the
// first value runs into its end.
class FIELD_READER {
public:
    explicit FIELD_READER(const char* text) : m_pText(text), m_nPos(0), m_bComplete(true) {}

    int Int();
    void String(char* out, int capacity);
    // Four integers in braces; the '{' must come before the next value's ':'.
    void Rect(float out[4]);
    // Moves past the next '#'; false when the text ends first.
    bool NextRecord();
    bool IsComplete() const { return m_bComplete; }

private:
    void Expect(char mark);

    const char* m_pText;
    int m_nPos;
    bool m_bComplete;
};
