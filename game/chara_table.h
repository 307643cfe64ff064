// The character table "chara.txt": every character type, the player's and the enemies', with
// its model, motion and combo files, weapon bones and scale. A record's index is the type number.
#pragma once

#include <cstdio>

constexpr int CHARA_TABLE_SIZE = 128;
constexpr int CHARA_NAME_SIZE = 260;

struct CHARA_DATA {
    int m_nNumber;  // kept as the file gives it; nothing reads it
    char m_szModel[CHARA_NAME_SIZE];
    char m_szMotion[CHARA_NAME_SIZE];
    char m_szCombo[CHARA_NAME_SIZE];
    int m_nWeaponBoneA;
    int m_nWeaponBoneB;
    float m_fScale;  // written in the file as an integer
};

struct CHARA_TABLE {
    int m_nCount;
    CHARA_DATA m_records[CHARA_TABLE_SIZE];
};

extern CHARA_TABLE g_charaTable;

// The records of table that name a character: its count, within 0 and CHARA_TABLE_SIZE.
int CharaTypeCount(const CHARA_TABLE* table);
// Whether type is one of them, the only types a character is made from.
bool IsCharaType(const CHARA_TABLE* table, int type);

// False when the file does not open or its text is damaged (a negative count, or the text ends
// before the records its count calls for); the table is then left as it was, and damage is
// logged. A count above CHARA_TABLE_SIZE keeps the first CHARA_TABLE_SIZE records. Names longer
// than their fields are cut.
bool LoadCharaTable(CHARA_TABLE* table, const char* name);

// The tables' whole-file read: the rest of an open file into a new[] buffer the caller
// delete[]s, NUL-terminated after the bytes actually read (a text-mode read drops CRs, so that
// can be fewer than the file's length). Null, logged with name, when it cannot be read.
char* ReadTableText(FILE* file, const char* name);
// A table file opened for reading; when it does not open, stderr says so, once for the file,
// as the game's log has no line for it.
FILE* OpenTableFile(const char* name);

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// The same over text already in memory, NUL-terminated; name is only for the log.
bool ParseCharaTable(CHARA_TABLE* table, const char* text, const char* name);
