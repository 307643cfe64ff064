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
