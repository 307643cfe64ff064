// The pattern sequences (effects/anim_pattern.h). Nothing in the game calls them.
#include "effects/anim_pattern.h"

#include <climits>
#include <cstdio>
#include <new>

#include "core/log.h"
#include "core/text_field.h"
#include "platform/win32/win32.h"

namespace {

// Room for 99 characters of one number plus the NUL that ends it.
constexpr int NUMBER_SIZE = 100;

// Frees each sequence's entry array and then the array itself; count must not exceed the array's
// length. Sequences never filled hold null entry pointers, and delete[] on null does nothing.
void FreeSequences(PATTERN_SEQUENCE* sequences, int count) {
    if (!sequences) return;
    for (int i = 0; i < count; ++i) delete[] sequences[i].m_pEntries;
    delete[] sequences;
}

// Characters up to the stop mark (consumed) as the int readers take them; false when the file
// ends first. One that is not a number or lies beyond int is said, with where.
bool ReadNumberUntil(std::FILE* file, char stop, int* out, const FIELD_SOURCE& source, const char* where) {
    char buffer[NUMBER_SIZE];
    int length = 0;
    for (;;) {
        int c = std::fgetc(file);
        if (c == EOF) return false;
        if (c == stop) break;
        // Longer values are cut; their ends do not count.
        if (length < NUMBER_SIZE - 1) buffer[length++] = static_cast<char>(c);
    }
    // length never passes 99, so the NUL always lands inside the buffer.
    buffer[length] = '\0';
    *out = FieldIntOf(&source, where, buffer, length);
    return true;
}

// Skips anything up to the next '{', then reads the value up to ',' and the wait up to '}':
// "{7,30}" gives value 7 and wait 30. False when the file ends before any of these marks.
bool ReadEntry(std::FILE* file, PATTERN_ENTRY* entry, const FIELD_SOURCE& source, int sequence, int index) {
    int c = 0;
    while ((c = std::fgetc(file)) != '{')
        if (c == EOF) return false;
    char where[2][64];
    std::snprintf(where[0], sizeof where[0], "sequence %d, entry %d, value", sequence, index);
    std::snprintf(where[1], sizeof where[1], "sequence %d, entry %d, wait", sequence, index);
    // The && keeps the order: the wait is read only after the value's ',' has been found.
    return ReadNumberUntil(file, ',', &entry->m_nValue, source, where[0]) &&
           ReadNumberUntil(file, '}', &entry->m_nWait, source, where[1]);
}

// A count read with ReadFieldInt counts only when its ',' was there before the end.
bool ReadCount(std::FILE* file, int most, int* out, const FIELD_SOURCE& source, const char* where) {
    *out = ReadFieldInt(file, &source, where);
    // Fails on a negative count, on one above most, and on a read that reached the end of the
    // file.
    return !std::feof(file) && *out >= 0 && *out <= most;
}

}  // namespace

PATTERN::PATTERN()
    : m_nSequences(0), m_nFlags(0), m_nTick(0), m_nPosition(0), m_nSequence(0), m_pSequences(nullptr) {}

PATTERN::~PATTERN() { Release(); }

void PATTERN::Release() {
    FreeSequences(m_pSequences, m_nSequences);
    m_pSequences = nullptr;
    m_nSequences = 0;
}

// The layout is a sequence count, then for each sequence an entry count followed by that many
// {value,wait} entries. Everything is read into a fresh array, which replaces the loaded one only
// after the whole file has parsed.
bool PATTERN::Load(const char* path) {
    if (!path) return false;
    std::FILE* file = win32_fopen(path, "r");
    if (!file) return false;
    const FIELD_SOURCE source = {"PATTERN::Load", path};
    int count = 0;
    if (!ReadCount(file, PATTERN_SEQUENCE_MAX, &count, source, "sequence count")) {
        LogPrintf("PATTERN::Load -> %s (no sequence count)", LOG_QUOTE(path).m_szText);
        std::fclose(file);
        return false;
    }
    // At least one element, so a count of 0 still gives a non-null array; the () value-initialises
    // each sequence, so every m_pEntries stays null until it is allocated.
    auto* sequences = new (std::nothrow) PATTERN_SEQUENCE[count > 0 ? count : 1]();
    bool ok = sequences != nullptr;
    if (!ok) LogPrintf("PATTERN::Load -> %s (no memory)", LOG_QUOTE(path).m_szText);
    for (int i = 0; ok && i < count; ++i) {
        int entries = 0;
        char where[64];
        std::snprintf(where, sizeof where, "sequence %d, entry count", i);
        if (!ReadCount(file, PATTERN_ENTRY_MAX, &entries, source, where)) {
            LogPrintf("PATTERN::Load -> %s (no entry count for sequence %d)", LOG_QUOTE(path).m_szText, i);
            ok = false;
            break;
        }
        // The same minimum of one element; m_nCount keeps the true count, so the spare element of
        // an empty sequence is never read.
        sequences[i].m_pEntries = new (std::nothrow) PATTERN_ENTRY[entries > 0 ? entries : 1]();
        if (!sequences[i].m_pEntries) {
            LogPrintf("PATTERN::Load -> %s (no memory)", LOG_QUOTE(path).m_szText);
            ok = false;
            break;
        }
        sequences[i].m_nCount = entries;
        for (int j = 0; j < entries; ++j) {
            if (!ReadEntry(file, &sequences[i].m_pEntries[j], source, i, j)) {
                LogPrintf("PATTERN::Load -> %s (the file ends in entry %d of sequence %d)", LOG_QUOTE(path).m_szText,
                          j, i);
                ok = false;
                break;
            }
        }
    }
    std::fclose(file);
    if (!ok) {
        // Frees by the full count, not by how far the loop got: sequences it never reached still
        // hold null entries.
        FreeSequences(sequences, count);
        return false;
    }
    // The old sequences are freed only now, once the new ones are complete.
    Release();
    m_pSequences = sequences;
    m_nSequences = count;
    return true;
}

// Counts a tick and moves on once the current entry's wait is below it. After Play, with a wait of
// 2, Steps 1 and 2 return that entry and Step 3 returns the next. Step advances whether or not
// PLAYING is set; the flag only feeds IsStopped.
int PATTERN::Step() {
    // A wait of INT_MAX never ends, nor does a stopped pattern's count; the tick stops short of overflow.
    if (m_nTick < INT_MAX) m_nTick += 1;
    if (m_nSequence < 0 || m_nSequence >= m_nSequences) return 0;
    const PATTERN_SEQUENCE& sequence = m_pSequences[m_nSequence];
    if (m_nPosition < 0 || m_nPosition >= sequence.m_nCount) return 0;
    if (sequence.m_pEntries[m_nPosition].m_nWait < m_nTick) {
        m_nPosition += 1;
        if (m_nPosition >= sequence.m_nCount) {
            // A sequence without an end marker holds its last entry.
            m_nFlags &= ~PATTERN_PLAYING;
            m_nPosition = sequence.m_nCount - 1;
        } else if (sequence.m_pEntries[m_nPosition].m_nValue == PATTERN_END_HOLD) {
            m_nFlags &= ~PATTERN_PLAYING;
            m_nPosition -= 1;
        } else if (sequence.m_pEntries[m_nPosition].m_nValue == PATTERN_END_REWIND) {
            m_nFlags &= ~PATTERN_PLAYING;
            // A rewind restarts at entry 0 and keeps stepping, even though the playing flag is
            // cleared.
            m_nPosition = 0;
        }
        m_nTick = 0;
    }
    return sequence.m_pEntries[m_nPosition].m_nValue;
}

// Applies the same bounds as Step but counts no tick.
int PATTERN::GetValue() {
    if (m_nSequence < 0 || m_nSequence >= m_nSequences) return 0;
    const PATTERN_SEQUENCE& sequence = m_pSequences[m_nSequence];
    if (m_nPosition < 0 || m_nPosition >= sequence.m_nCount) return 0;
    return sequence.m_pEntries[m_nPosition].m_nValue;
}

// There is no range check here; an out-of-range sequence makes Step and GetValue return 0.
bool PATTERN::SetSequence(int n) {
    m_nSequence = n;
    return true;
}

// start is not checked either. The tick restarts, so the first entry gets its full wait.
bool PATTERN::Play(int start) {
    m_nTick = 0;
    m_nPosition = start;
    m_nFlags |= PATTERN_PLAYING;
    return true;
}

bool PATTERN::IsStopped() { return (m_nFlags & PATTERN_PLAYING) == 0; }

int PATTERN::GetSequence() { return m_nSequence; }

int PATTERN::GetPosition() { return m_nPosition; }

bool PATTERN::Init() { return true; }
