#include "game/motion_table.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/log.h"
#include "core/text_field.h"
#include "game/chara_table.h"
#include "platform/win32/win32.h"

// Characters copy their tables whole, between type objects, templates and live enemies.
static_assert(std::is_trivially_copyable_v<MOTION_TABLE>);

namespace {

// Reads the motion file's running position; every step stops at the end of the text instead
// of scanning past it.
class MOTION_READER {
public:
    MOTION_READER(const char* text, const char* name) : m_pText(text), m_nPos(0), m_source{"MOTION_TABLE::Load", name} {}

    bool SkipPast(char c) {
        while (m_pText[m_nPos] != c) {
            if (m_pText[m_nPos] == '\0') return false;
            ++m_nPos;
        }
        ++m_nPos;
        return true;
    }
    // One character on, past the ';' that ended the last value.
    bool Step() {
        if (m_pText[m_nPos] == '\0') return false;
        ++m_nPos;
        return true;
    }
    // Looks first at the character after the position, so a ';' that ends its line takes the
    // next line with it; the position stays on the line feed.
    bool SkipToLineFeed() {
        do {
            if (m_pText[m_nPos] == '\0') return false;
            ++m_nPos;
        } while (m_pText[m_nPos] != '\n');
        return true;
    }
    // The integer from the position up to the delimiter, which is left under the position; one
    // that is not a number or lies beyond int is said, with where (FieldIntOf).
    bool Number(char delimiter, int* value, const char* where) {
        int start = 0;
        if (!Value(delimiter, &start)) return false;
        *value = FieldIntOf(&m_source, where, m_pText + start, m_nPos - start);
        return true;
    }
    // The same in 64 bits, for a count the loader's line gives as the file has it.
    bool Count(char delimiter, long long* value, const char* where) {
        int start = 0;
        if (!Value(delimiter, &start)) return false;
        CheckFieldNumber(&m_source, where, m_pText + start, m_nPos - start);
        *value = FieldNumberOf(m_pText + start, m_nPos - start);
        return true;
    }

private:
    // Moves the position to the delimiter; start is left where the value begins.
    bool Value(char delimiter, int* start) {
        *start = m_nPos;
        while (m_pText[m_nPos] != delimiter) {
            if (m_pText[m_nPos] == '\0') return false;
            ++m_nPos;
        }
        return true;
    }

    const char* m_pText;
    int m_nPos;
    FIELD_SOURCE m_source;
};

bool ReadEntry(MOTION_READER* reader, MOTION_ENTRY* entry, int index) {
    char where[4][48];
    const char* const values[4] = {"start", "end", "loop", "hit"};
    for (int v = 0; v < 4; ++v) std::snprintf(where[v], sizeof where[v], "motion %d, %s", index, values[v]);
    int loop = 0;
    if (!reader->Number(',', &entry->m_nStart, where[0]) || !reader->Step()) return false;
    if (!reader->Number(',', &entry->m_nEnd, where[1]) || !reader->Step()) return false;
    if (!reader->Number(',', &loop, where[2]) || !reader->Step()) return false;
    if (!reader->Number(';', &entry->m_nHit, where[3])) return false;
    entry->m_bLoop = loop != 0;
    return true;
}

}  // namespace

bool MOTION_TABLE::Load(const char* name) {
    if (!name) return false;
    char path[MOTION_NAME_SIZE];
    if (std::strlen(name) >= sizeof path) {
        LogOpenError(name);
        return false;
    }
    std::strcpy(path, name);
    FILE* file = win32_fopen(path, "r");
    if (!file) {
        LogOpenError(path);
        return false;
    }
    char* text = ReadTableText(file, path);
    std::fclose(file);
    if (!text) return false;
    bool parsed = Parse(text, path);
    delete[] text;
    return parsed;
}

bool MOTION_TABLE::Parse(const char* text, const char* name) {
    if (!text) return false;
    if (!name) name = "";
    MOTION_READER reader(text, name);
    long long written = 0;
    if (!reader.SkipPast(':') || !reader.Count(';', &written, "motion count") || written < 0) {
        LogFailureOf("MOTION_TABLE::Load", name, "no motion count");
        return false;
    }
    if (written > MOTION_TABLE_SIZE)
        LogFailureOf("MOTION_TABLE::Load", name, "%lld motions, the first %d kept", written, MOTION_TABLE_SIZE);
    const int count = written < MOTION_TABLE_SIZE ? static_cast<int>(written) : MOTION_TABLE_SIZE;
    // Read aside first, so a damaged file leaves the table as it was.
    MOTION_ENTRY entries[MOTION_TABLE_SIZE] = {};
    for (int i = 0; i < count; ++i) {
        bool read = reader.Step() && (i == 0 || reader.SkipToLineFeed()) && ReadEntry(&reader, &entries[i], i);
        if (!read) {
            LogFailureOf("MOTION_TABLE::Load", name, "the text ends in motion %d of %d", i, count);
            return false;
        }
    }
    m_nCount = count;
    for (int i = 0; i < count; ++i) m_entries[i] = entries[i];
    return true;
}

bool MOTION_TABLE::HasMotion(int i) const { return i >= 0 && i < m_nCount && i < MOTION_TABLE_SIZE; }

bool MOTION_TABLE::Set(int i) {
    if (!HasMotion(i)) return false;
    m_nMotion = i;
    m_nFrame = m_entries[i].m_nStart;
    m_nHit = m_entries[i].m_nHit;
    m_bFinished = false;
    return true;
}

bool MOTION_TABLE::Advance() {
    if (m_bFinished) return false;
    // Wraps rather than overflows when no motion ever stops the count.
    m_nFrame = static_cast<int>(static_cast<unsigned int>(m_nFrame) + 1u);
    if (AtEnd()) {
        if (m_entries[m_nMotion].m_bLoop)
            m_nFrame = m_entries[m_nMotion].m_nStart;
        else
            m_bFinished = true;
    }
    return true;
}

bool MOTION_TABLE::AtEnd() {
    if (!HasMotion(m_nMotion)) return false;
    if (m_entries[m_nMotion].m_nEnd > m_nFrame) return false;
    m_nHit = 0;
    return true;
}

int MOTION_TABLE::GetFrame() { return m_nFrame; }

int MOTION_TABLE::GetMotion() { return m_nMotion; }

int MOTION_TABLE::IsHitActive() { return m_nHit; }

bool MOTION_TABLE::Release() { return true; }

int MOTION_TABLE::GetCount() { return m_nCount; }

bool MOTION_TABLE::SetFrame(int) { return true; }
