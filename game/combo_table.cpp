#include "game/combo_table.h"

#include <cstdio>
#include <new>
#include <type_traits>

#include "core/log.h"
#include "core/text_field.h"
#include "game/chara_table.h"
#include "game/motion_table.h"
#include "platform/win32/win32.h"

// Characters copy their tables whole, between type objects, templates and live enemies.
static_assert(std::is_trivially_copyable_v<COMBO_TABLE>);

namespace {

constexpr int WHERE_SIZE = 64;

// The integer from the character after the position (past the ',' it stands on) up to the next
// ',', which is left under the position; false when the text ends first. One that is not a
// number or lies beyond int is said, named by its list and entry.
bool ReadMotionNumber(const char* text, int* pos, int* value, const FIELD_SOURCE& source, int list, long long entry) {
    int p = *pos;
    if (text[p] == '\0') return false;
    int start = ++p;
    while (text[p] != ',') {
        if (text[p] == '\0') return false;
        ++p;
    }
    char where[WHERE_SIZE];
    std::snprintf(where, sizeof where, "list %d, entry %lld", list, entry);
    *value = FieldIntOf(&source, where, text + start, p - start);
    *pos = p;
    return true;
}

// A count or length, in 64 bits as the file has it: its value must be closed by its ',' and
// not be negative.
bool ReadCount(const char* text, int* pos, long long* value, const FIELD_SOURCE& source, const char* where) {
    *value = ParseFieldCount(text, pos, &source, where);
    return text[*pos] == ',' && *value >= 0;
}

bool ReadList(const char* text, int* pos, COMBO_LIST* list, const char* name, int index) {
    const FIELD_SOURCE source = {"COMBO_TABLE::Load", name};
    char where[WHERE_SIZE];
    std::snprintf(where, sizeof where, "list %d length", index);
    long long length = 0;
    if (!ReadCount(text, pos, &length, source, where)) return false;
    if (length > COMBO_LIST_LENGTH)
        LogFailureOf("COMBO_TABLE::Load", name, "list %d has %lld motions, the first %d kept", index, length,
                  COMBO_LIST_LENGTH);
    // Entries past the room are still read over, so the lists after this one stay in step.
    for (long long j = 0; j < length; ++j) {
        int value = 0;
        if (!ReadMotionNumber(text, pos, &value, source, index, j)) return false;
        if (j < COMBO_LIST_LENGTH) list->m_nMotions[j] = value;
    }
    list->m_nLength = length < COMBO_LIST_LENGTH ? static_cast<int>(length) : COMBO_LIST_LENGTH;
    return true;
}

}  // namespace

bool COMBO_TABLE::Load(const char* name) {
    if (!name) return false;
    FILE* file = OpenTableFile(name);
    if (!file) return false;
    char* text = ReadTableText(file, name);
    std::fclose(file);
    if (!text) return false;
    bool parsed = Parse(text, name);
    delete[] text;
    return parsed;
}

bool COMBO_TABLE::Parse(const char* text, const char* name) {
    if (!text) return false;
    if (!name) name = "";
    int pos = 0;
    const FIELD_SOURCE source = {"COMBO_TABLE::Load", name};
    long long written = 0;
    if (!ReadCount(text, &pos, &written, source, "list count")) {
        LogFailureOf("COMBO_TABLE::Load", name, "no list count");
        return false;
    }
    if (written > COMBO_LIST_COUNT)
        LogFailureOf("COMBO_TABLE::Load", name, "%lld lists, the first %d kept", written, COMBO_LIST_COUNT);
    const int count = written < COMBO_LIST_COUNT ? static_cast<int>(written) : COMBO_LIST_COUNT;
    // Read aside first, so a damaged file leaves the table as it was.
    COMBO_LIST* lists = new (std::nothrow) COMBO_LIST[COMBO_LIST_COUNT]();
    if (!lists) {
        LogFailureOf("COMBO_TABLE::Load", name, "no memory");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!ReadList(text, &pos, &lists[i], name, i)) {
            LogFailureOf("COMBO_TABLE::Load", name, "the text ends in list %d of %d", i, count);
            delete[] lists;
            return false;
        }
    }
    m_nCount = count;
    for (int i = 0; i < count; ++i) m_lists[i] = lists[i];
    delete[] lists;
    return true;
}

int COMBO_TABLE::EntryAt(int pos) const {
    if (m_nCount <= 0) return -1;
    int length = m_lists[0].m_nLength;
    if (length > COMBO_LIST_LENGTH) length = COMBO_LIST_LENGTH;
    if (pos < 0 || pos >= length) return -1;
    return m_lists[0].m_nMotions[pos];
}

bool COMBO_TABLE::Step(MOTION_TABLE& motion) {
    // A list without its -1 ends at its length.
    if (m_nPos < 0 || m_nPos >= COMBO_LIST_LENGTH || EntryAt(m_nPos + 1) == -1) return false;
    if (motion.GetMotion() == EntryAt(m_nPos) || m_nPos == 0) {
        m_nPos += 1;
        motion.Set(EntryAt(m_nPos));
    }
    return true;
}

bool COMBO_TABLE::Reset(MOTION_TABLE& motion) {
    if (m_nPos == 0) return true;
    if (motion.GetMotion() != EntryAt(m_nPos)) {
        m_nPos = 0;
        return true;
    }
    return false;
}
