// The enemies of the field: one list of live enemies, each only the per-instance part of a
// character with a link, drawn through the type object of its kind. The list also decides every
// contact between characters: weapon hits, pushing apart, knocking over, the spin's area knock.
// Its operations work on the statics and ignore the object they are called on.
#pragma once

#include "core/math.h"
#include "game/chara.h"
#include "game/chara_table.h"

// Ids of live enemies run from 1 to CHARA_ID_LIMIT.
constexpr int CHARA_ID_LIMIT = 10000;
// Removed when they fall below this height.
constexpr float CHARA_FLOOR = -10000.0f;

class CHARA_LIST : public CHARA {
public:
    CHARA_LIST();

    bool LoadTypes();
    bool DeleteAll();
    // False only when no memory is left, or the type is beyond the templates.
    bool Spawn(int type, VECTOR position, float heading);
    int NewId();
    bool UpdateAll();
    bool CollideAll(CHARA& player);
    bool HitOthers(CHARA& a);
    // The contact of this character with the other; returns false.
    bool Hit(CHARA& other);
    // The attacker's weapon against the victim; true when it landed.
    bool AttackHit(CHARA_PART& attacker, CHARA_PART& victim);
    // Moves q out of p when they touch; true when they touched.
    bool PushApart(CHARA_PART& p, CHARA_PART& q);
    // Every live enemy strictly nearer than radius to centre enters state; returns false.
    bool AreaKnock(VECTOR centre, float radius, int state);
    bool DrawAll();
    void FreeAll();
    // Unlinks node after prev and frees it.
    void Unlink(CHARA_LIST* prev, CHARA_LIST* node);
    // True for id 0 and for an id that a live enemy has.
    // Nothing in the game calls it.
    bool FindById(int id);

    CHARA_LIST* m_pNext;
};

extern int g_nEnemyCount;

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern CHARA_LIST g_charaListHead;
extern CHARA g_charaTypes[CHARA_TABLE_SIZE];
extern CHARA_PART g_charaParts[CHARA_TABLE_SIZE];
extern CHARA_LIST* g_pCharaListTail;
