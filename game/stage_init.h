// The stage record "init%d%d.txt": the stage script, the player's character type, the enemy
// limit and the spawn interval of one stage.
#pragma once

constexpr int STAGE_SCRIPT_SIZE = 260;

struct STAGE_INIT {
    char m_szScript[STAGE_SCRIPT_SIZE];
    int m_nPlayerType;
    int m_nEnemyLimit;
    int m_nSpawnInterval;  // frames between two spawns
};

extern STAGE_INIT g_stageInit;

struct CHARA_TABLE;

// False when the file does not open or its text ends before the four values; the record is
// then left as it was, and damage is logged. A script name longer than its field is cut. With
// characters, the table the record's player type is read against, a type it has no record for
// is read as it is and said once a run beside the loader's line:
// "LoadStageInit -> init00.txt: player type: 3 names no character (the character table holds
// types 0 to 2)".
bool LoadStageInit(STAGE_INIT* init, const char* name, const CHARA_TABLE* characters = nullptr);

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// The same over text already in memory, NUL-terminated; name is only for the log.
bool ParseStageInit(STAGE_INIT* init, const char* text, const char* name, const CHARA_TABLE* characters = nullptr);
