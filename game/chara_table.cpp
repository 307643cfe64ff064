/*
 * Loads the character table from a text file: the file is opened, read whole into a buffer,
 * closed, and then parsed. The parse reads a record count and then each record's number, three
 * names, two bone numbers and a scale into a scratch array. Only when every record is read are
 * they copied into the table, so a failure leaves the table unchanged. CharaTypeCount and
 * IsCharaType clamp the stored count, so callers see at most CHARA_TABLE_SIZE types.
 */
#include "game/chara_table.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/log.h"
#include "core/text_field.h"
#include "platform/win32/win32.h"

CHARA_TABLE g_charaTable;

namespace {

// Each numeric field gets its own label, such as "record 3, scale", for the reader's messages.
// Returns false when no next record starts or the reader reports the record incomplete.
bool ReadRecord(FIELD_READER* reader, CHARA_DATA* data, int index) {
    if (!reader->NextRecord()) return false;
    char where[4][48];
    const char* const values[4] = {"number", "bone A", "bone B", "scale"};
    for (int v = 0; v < 4; ++v) std::snprintf(where[v], sizeof where[v], "record %d, %s", index, values[v]);
    data->m_nNumber = reader->Int(where[0]);
    reader->String(data->m_szModel, CHARA_NAME_SIZE);
    reader->String(data->m_szMotion, CHARA_NAME_SIZE);
    reader->String(data->m_szCombo, CHARA_NAME_SIZE);
    data->m_nWeaponBoneA = reader->Int(where[1]);
    data->m_nWeaponBoneB = reader->Int(where[2]);
    // The file holds the scale as an integer, so 2 becomes 2.0f and fractional scales cannot be
    // written.
    data->m_fScale = static_cast<float>(reader->Int(where[3]));
    return reader->IsComplete();
}

}  // namespace

int CharaTypeCount(const CHARA_TABLE* table) {
    if (!table || table->m_nCount < 0) return 0;
    // A negative count gives 0 and a count of 200 gives 128.
    return table->m_nCount < CHARA_TABLE_SIZE ? table->m_nCount : CHARA_TABLE_SIZE;
}

bool IsCharaType(const CHARA_TABLE* table, int type) { return type >= 0 && type < CharaTypeCount(table); }

char* ReadTableText(FILE* file, const char* name) {
    if (!file) return nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // Sizes of INT_MAX or more are refused, so the size + 1 below cannot overflow. The seek back
    // to the start also runs here, and its failure is logged like the others.
    if (size < 0 || size >= INT_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        LogPrintf("ReadTableText -> %s", LOG_QUOTE(name).m_szText);
        return nullptr;
    }
    char* text = new (std::nothrow) char[static_cast<std::size_t>(size) + 1];
    if (!text) {
        LogPrintf("ReadTableText -> %s (no memory for %ld bytes)", LOG_QUOTE(name).m_szText, size);
        return nullptr;
    }
    std::size_t read = std::fread(text, 1, static_cast<std::size_t>(size), file);
    // The buffer holds size + 1 bytes, so read, which is at most size, always has room for the
    // terminator.
    text[read] = '\0';
    return text;
}

FILE* OpenTableFile(const char* name) {
    FILE* file = win32_fopen(name, "r");
    if (!file) {
        char reason[256];
        std::snprintf(reason, sizeof reason, "table not read: %s", win32_LoadProblem(name));
        win32_ReportLoadFailure(name, reason);
    }
    return file;
}

bool ParseCharaTable(CHARA_TABLE* table, const char* text, const char* name) {
    if (!table || !text) return false;
    if (!name) name = "";
    const FIELD_SOURCE source = {"LoadCharaTable", name};
    FIELD_READER reader(text, &source);
    // The count is read in 64 bits, so a huge value is clamped below rather than wrapping.
    const long long written = reader.Count("record count");
    if (!reader.IsComplete() || written < 0) {
        LogFailureOf("LoadCharaTable", name, "no record count");
        return false;
    }
    if (written > CHARA_TABLE_SIZE)
        LogFailureOf("LoadCharaTable", name, "%lld records, the first %d kept", written, CHARA_TABLE_SIZE);
    // For example, a file stating 300 records is logged above and reads 128.
    const int count = written < CHARA_TABLE_SIZE ? static_cast<int>(written) : CHARA_TABLE_SIZE;
    // Read aside first, so a damaged file leaves the table as it was.
    CHARA_DATA* records = new (std::nothrow) CHARA_DATA[CHARA_TABLE_SIZE]();
    if (!records) {
        LogFailureOf("LoadCharaTable", name, "no memory");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!ReadRecord(&reader, &records[i], i)) {
            LogFailureOf("LoadCharaTable", name, "the text ends in record %d of %d", i, count);
            delete[] records;
            return false;
        }
    }
    // Records at count and beyond keep whatever the table held before.
    table->m_nCount = count;
    for (int i = 0; i < count; ++i) table->m_records[i] = records[i];
    delete[] records;
    return true;
}

bool LoadCharaTable(CHARA_TABLE* table, const char* name) {
    if (!table || !name) return false;
    FILE* file = OpenTableFile(name);
    if (!file) return false;
    char* text = ReadTableText(file, name);
    // The file is closed before parsing, whether or not the read succeeded.
    std::fclose(file);
    if (!text) return false;
    bool parsed = ParseCharaTable(table, text, name);
    delete[] text;
    return parsed;
}
