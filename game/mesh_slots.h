// Sixteen placeable static meshes that may follow one another's transform, and the height table
// of a prototype ground. The field only resets the slots; nothing reads the heights in play.
#pragma once

#include "core/math.h"
#include "graphics/mesh.h"
#include "graphics/model_object.h"

constexpr int MESH_SLOT_COUNT = 16;
constexpr int GROUND_CELLS = 40;
constexpr float GROUND_CELL_SIZE = 32.0f;

class MESH_SLOT {
public:
    MESH_SLOT() : m_pLinkA(nullptr), m_nReserved(0), m_pLinkB(nullptr), m_bLoaded(false) {}

    // Multiplies in the linked slot's matrix, then lets that slot follow its own link.
    // Nothing in the game calls it.
    void ApplyLinks();

    VECTOR m_vSetA;
    VECTOR m_vSetB;
    MATRIX m_matWorld;
    MODEL_OBJECT m_object;
    MESH_SLOT* m_pLinkA;
    int m_nReserved;
    MESH_SLOT* m_pLinkB;
    bool m_bLoaded;

private:
    // Nothing in the game calls it.
    void ApplyLinks(int depth);
};

class MESH_SLOTS {
public:
    // Every record zero, every mesh released.
    void Reset();
    // Returns false always; a slot past the last is ignored.
    // Nothing in the game calls these.
    bool Set(unsigned char slot, VECTOR a, VECTOR b);
    void LoadMesh(unsigned char slot, const char* path);
    void Update();
    void Draw();

    MESH_SLOT m_slots[MESH_SLOT_COUNT];
    MESH m_meshes[MESH_SLOT_COUNT];
};

extern MESH_SLOTS g_meshSlots;

// Row r runs against z (z = 640 - 32 r), column c with x (x = -640 + 32 c); heights 0 to 80.
extern float GROUND_HEIGHTS[GROUND_CELLS][GROUND_CELLS];

// Puts the body on the table's ground: height and normal of the triangle under it. False off the
// table.
// Nothing in the game calls it.
bool GroundUnder(MODEL_OBJECT* body);
