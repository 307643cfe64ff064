#include "core/text_field.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "core/log.h"
#include "platform/win32/win32.h"

namespace {

constexpr int INT_BUFFER = 100;
constexpr int RECT_BUFFER = 256;
// Room for a quoted value, escaped; a longer one is cut and marked.
constexpr int QUOTE_BUFFER = 64;

// The blanks atoi skips before a number.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A value cut to its buffer, always terminated.
class VALUE_TEXT {
public:
    VALUE_TEXT(char* buffer, int capacity) : m_pBuffer(buffer), m_nCapacity(capacity), m_nLength(0) {
        if (m_nCapacity > 0) m_pBuffer[0] = '\0';
    }
    void Append(char c) {
        if (m_nLength + 1 >= m_nCapacity) return;
        m_pBuffer[m_nLength++] = c;
        m_pBuffer[m_nLength] = '\0';
    }
    // Drops the last character kept (the ',' a file reader takes with the value).
    void DropLast() {
        if (m_nLength > 0) m_pBuffer[--m_nLength] = '\0';
    }
    int Length() const { return m_nLength; }

private:
    char* m_pBuffer;
    int m_nCapacity;
    int m_nLength;
};

// Standing on a ':' skips nothing; otherwise the position ends just past the next ':', or on
// the terminator when there is none.
void SkipToValue(const char* text, int* pos) {
    int p = *pos;
    if (text[p] == ':') return;
    while (text[p] != '\0') {
        if (text[p++] == ':') break;
    }
    *pos = p;
}

// Copies up to (not including) a ',' or the end; the position is left there.
void CopyToComma(const char* text, int* pos, VALUE_TEXT* value) {
    int p = *pos;
    while (text[p] != ',' && text[p] != '\0') value->Append(text[p++]);
    *pos = p;
}

// The next value, its position left on the ',' after it; true when that ',' closes it.
bool TakeValue(const char* text, int* pos, VALUE_TEXT* value) {
    SkipToValue(text, pos);
    CopyToComma(text, pos, value);
    return text[*pos] == ',';
}

bool IsUsable(const char* text, const int* pos) { return text && pos && *pos >= 0; }

// One number of a rectangle: up to a ',' (taken) or, for the last one, a '}' (left).
int ParseRectNumber(const char* text, int* pos, bool last, const FIELD_SOURCE* source, const char* where) {
    char buffer[RECT_BUFFER];
    VALUE_TEXT value(buffer, sizeof buffer);
    int p = *pos;
    while (text[p] != ',' && text[p] != '\0' && !(last && text[p] == '}')) value.Append(text[p++]);
    const int number = FieldIntOf(text[p] != '\0' ? source : nullptr, where, buffer, value.Length());
    if (text[p] == ',') ++p;
    *pos = p;
    return number;
}

// Reads one value from a file into value: skips past the next ':', then takes everything up to
// and including the next ','. False when the file ended before the ':'.
bool ReadFileValue(FILE* file, VALUE_TEXT* value) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != ':') {
    }
    if (c == EOF) return false;
    while ((c = std::fgetc(file)) != EOF) {
        value->Append(static_cast<char>(c));
        if (c == ',') break;
    }
    return true;
}

// Just past the digits of the number at the start of value (blanks, a sign, digits, atoi's way),
// or 0 when it holds none.
int NumberEnd(const char* value, int length) {
    int i = 0;
    while (i < length && IsBlank(value[i])) ++i;
    if (i < length && (value[i] == '+' || value[i] == '-')) ++i;
    const int digits = i;
    while (i < length && value[i] >= '0' && value[i] <= '9') ++i;
    return i > digits ? i : 0;
}

// "<caller> -> <file>: <where>: '<value>' <what>", once a run, the value's bytes escaped
// without the blanks around them.
void SayValue(const FIELD_SOURCE* source, const char* where, const char* value, int length, const char* what) {
    int start = 0;
    int end = length;
    while (start < end && IsBlank(value[start])) ++start;
    while (end > start && IsBlank(value[end - 1])) --end;
    char quoted[QUOTE_BUFFER];
    std::size_t whole = win32_EscapeText(value + start, static_cast<std::size_t>(end - start), quoted, sizeof quoted);
    const bool named = where && where[0];
    LogOnceOf(source->m_pCaller, source->m_pFile, "%s%s'%s%s' %s", named ? where : "", named ? ": " : "", quoted,
              whole >= sizeof quoted ? "..." : "", what);
}

}  // namespace

void CheckFieldNumber(const FIELD_SOURCE* source, const char* where, const char* value, int length) {
    if (!source || !value || length < 0) return;
    int end = NumberEnd(value, length);
    if (end == 0) {
        SayValue(source, where, value, length, "is not a number (read as 0)");
        return;
    }
    // A number beyond int is said for its size (a count's by its loader), its whole text quoted.
    const long long number = FieldNumberOf(value, length);
    if (number < INT_MIN || number > INT_MAX) return;
    while (end < length && IsBlank(value[end])) ++end;
    if (end == length) return;
    char what[64];
    std::snprintf(what, sizeof what, "holds more than a number (read as %lld)", number);
    SayValue(source, where, value, length, what);
}

long long FieldNumberOf(const char* value, int length) {
    if (!value) return 0;
    int i = 0;
    while (i < length && IsBlank(value[i])) ++i;
    bool negative = false;
    if (i < length && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    // Counted towards the negative end, which holds one more.
    long long number = 0;
    for (; i < length && value[i] >= '0' && value[i] <= '9'; ++i) {
        const int digit = value[i] - '0';
        if (number < (LLONG_MIN + digit) / 10) {
            number = LLONG_MIN;
            break;
        }
        number = number * 10 - digit;
    }
    if (negative) return number;
    return number == LLONG_MIN ? LLONG_MAX : -number;
}

int FieldIntOf(const FIELD_SOURCE* source, const char* where, const char* value, int length) {
    CheckFieldNumber(source, where, value, length);
    const long long number = FieldNumberOf(value, length);
    if (number >= INT_MIN && number <= INT_MAX) return static_cast<int>(number);
    const int nearest = number < 0 ? INT_MIN : INT_MAX;
    if (source) {
        char what[48];
        std::snprintf(what, sizeof what, "is out of range (read as %d)", nearest);
        SayValue(source, where, value, length, what);
    }
    return nearest;
}

int ParseFieldInt(const char* text, int* pos, const FIELD_SOURCE* source, const char* where) {
    if (!IsUsable(text, pos)) return 0;
    char buffer[INT_BUFFER];
    VALUE_TEXT value(buffer, sizeof buffer);
    // The text read is judged: a value cut to its buffer counts as what is left of it.
    const bool closed = TakeValue(text, pos, &value);
    return FieldIntOf(closed ? source : nullptr, where, buffer, value.Length());
}

long long ParseFieldCount(const char* text, int* pos, const FIELD_SOURCE* source, const char* where) {
    if (!IsUsable(text, pos)) return 0;
    char buffer[INT_BUFFER];
    VALUE_TEXT value(buffer, sizeof buffer);
    if (TakeValue(text, pos, &value)) CheckFieldNumber(source, where, buffer, value.Length());
    return FieldNumberOf(buffer, value.Length());
}

void ParseFieldString(const char* text, int* pos, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    VALUE_TEXT value(out, capacity);
    if (!IsUsable(text, pos)) return;
    SkipToValue(text, pos);
    CopyToComma(text, pos, &value);
}

void ParseFieldRect(float out[4], const char* text, int* pos, const FIELD_SOURCE* source, const char* where) {
    if (!out) return;
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    if (!IsUsable(text, pos)) return;
    int p = *pos;
    while (text[p] != '\0') {
        if (text[p++] == '{') break;
    }
    *pos = p;
    // A '}' among the first three is taken like any other character.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(ParseRectNumber(text, pos, i == 3, source, where));
}

bool ParseFieldBool(const char* text, int* pos) {
    if (!IsUsable(text, pos)) return false;
    char buffer[INT_BUFFER];
    VALUE_TEXT value(buffer, sizeof buffer);
    SkipToValue(text, pos);
    int p = *pos;
    if (text[p] != ',') {
        while (text[p] != '\0') {
            char c = text[p++];
            value.Append(c);
            if (c == ',') break;
        }
    }
    *pos = p;
    return FieldNumberOf(buffer, value.Length()) != 0;
}

int ParseFieldIntUntil(const char* text, int pos, char delimiter) {
    if (!text || pos < 0) return 0;
    for (int i = 0; i <= pos; ++i) {
        if (text[i] == '\0') return 0;  // pos lies past the end
    }
    char buffer[INT_BUFFER];
    VALUE_TEXT value(buffer, sizeof buffer);
    for (int p = pos + 1; text[p] != delimiter && text[p] != '\0'; ++p) value.Append(text[p]);
    return FieldIntOf(nullptr, nullptr, buffer, value.Length());
}

int ReadFieldInt(FILE* file, const FIELD_SOURCE* source, const char* where) {
    if (!file) return 0;
    char buffer[INT_BUFFER];
    VALUE_TEXT value(buffer, sizeof buffer);
    ReadFileValue(file, &value);
    // Closed by its ',' (the buffer keeps it, unless the value was cut before it).
    const bool closed = value.Length() > 0 && buffer[value.Length() - 1] == ',';
    return FieldIntOf(closed ? source : nullptr, where, buffer, value.Length() - (closed ? 1 : 0));
}

bool ReadFieldBool(FILE* file) { return ReadFieldInt(file) != 0; }

void ReadFieldString(FILE* file, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    VALUE_TEXT value(out, capacity);
    if (!file) return;
    ReadFileValue(file, &value);
    if (value.Length() > 0 && out[value.Length() - 1] == ',') value.DropLast();
}

int FIELD_READER::Int(const char* where) {
    int value = ParseFieldInt(m_pText, &m_nPos, m_pSource, where);
    Expect(',');
    return value;
}

long long FIELD_READER::Count(const char* where) {
    long long value = ParseFieldCount(m_pText, &m_nPos, m_pSource, where);
    Expect(',');
    return value;
}

void FIELD_READER::String(char* out, int capacity) {
    ParseFieldString(m_pText, &m_nPos, out, capacity);
    Expect(',');
}

void FIELD_READER::Rect(float out[4], const char* where) {
    // A '{' after the next ':' means the values have slipped.
    int open = m_nPos;
    while (m_pText[open] != '\0' && m_pText[open] != '{' && m_pText[open] != ':') ++open;
    if (m_pText[open] != '{') {
        m_bComplete = false;
        return;
    }
    ParseFieldRect(out, m_pText, &m_nPos, m_pSource, where);
    Expect('}');
}

bool FIELD_READER::NextRecord() {
    while (m_pText[m_nPos] != '#') {
        if (m_pText[m_nPos] == '\0') return m_bComplete = false;
        ++m_nPos;
    }
    ++m_nPos;
    return true;
}

void FIELD_READER::Expect(char mark) {
    if (m_pText[m_nPos] != mark) m_bComplete = false;
}
