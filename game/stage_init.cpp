/*
 * Reads the stage's start-up values: a script string, then the player type, enemy limit and spawn
 * interval, each ending in ','. Parsing fills a local copy, so text that ends early leaves the
 * caller's record unchanged. After a successful parse, a player type missing from the character
 * table is logged once but still kept.
 */
#include "game/stage_init.h"

#include <cstdio>

#include "core/log.h"
#include "core/text_field.h"
#include "game/chara_table.h"
#include "platform/win32/win32.h"

// Belongs with the field, which builds the stage from it.
STAGE_INIT g_stageInit;

namespace {

// A value is there only when its ',' closes it.
bool IsClosed(const char* text, int pos) { return text[pos] == ','; }

// The player is made from his type's record (CHARA::Create); without one the field has none.
void CheckPlayerType(int type, const CHARA_TABLE* characters, const char* name) {
    // A null table skips the check.
    if (!characters || IsCharaType(characters, type)) return;
    const int types = CharaTypeCount(characters);
    // For example, a table of 3 types gives "types 0 to 2" in the message.
    if (types == 0)
        LogOnceOf("LoadStageInit", name, "player type: %d names no character (the character table holds none)", type);
    else
        LogOnceOf("LoadStageInit", name, "player type: %d names no character (the character table holds types 0 to %d)",
                  type, types - 1);
}

}  // namespace

bool ParseStageInit(STAGE_INIT* init, const char* text, const char* name, const CHARA_TABLE* characters) {
    if (!init || !text) return false;
    const FIELD_SOURCE source = {"LoadStageInit", name ? name : ""};
    STAGE_INIT read{};
    int pos = 0;
    ParseFieldString(text, &pos, read.m_szScript, STAGE_SCRIPT_SIZE);
    // Parsing goes on after a missing ',' but only fails once all four values are tried.
    bool complete = IsClosed(text, pos);
    read.m_nPlayerType = ParseFieldInt(text, &pos, &source, "player type");
    complete = complete && IsClosed(text, pos);
    read.m_nEnemyLimit = ParseFieldInt(text, &pos, &source, "enemy limit");
    complete = complete && IsClosed(text, pos);
    read.m_nSpawnInterval = ParseFieldInt(text, &pos, &source, "spawn interval");
    complete = complete && IsClosed(text, pos);
    if (!complete) {
        LogFailureOf("LoadStageInit", name ? name : "", "the text ends before the four values");
        return false;
    }
    *init = read;
    // The bad type is stored and the result is still true; only the log tells of it.
    CheckPlayerType(read.m_nPlayerType, characters, source.m_pFile);
    return true;
}

bool LoadStageInit(STAGE_INIT* init, const char* name, const CHARA_TABLE* characters) {
    if (!init || !name) return false;
    FILE* file = OpenTableFile(name);
    if (!file) return false;
    // The file is closed before parsing, and the text is freed whether or not parsing succeeds.
    char* text = ReadTableText(file, name);
    std::fclose(file);
    if (!text) return false;
    bool parsed = ParseStageInit(init, text, name, characters);
    delete[] text;
    return parsed;
}
