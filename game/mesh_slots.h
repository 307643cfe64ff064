// Sixteen placeable static meshes that may follow one another's transform, and the ground under a
// body from the height table of a prototype ground (graphics/ground_heights.h). The field only
// resets the slots; nothing reads the heights in play.
#pragma once

#include "core/math.h"
#include "graphics/ground_heights.h"
#include "graphics/mesh.h"
#include "graphics/model_object.h"

constexpr int MESH_SLOT_COUNT = 16;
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

// Puts the body on the table's ground: height and normal of the triangle under it. False off the
// table.
// Nothing in the game calls it.
bool GroundUnder(MODEL_OBJECT* body);

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern MESH_SLOTS g_meshSlots;
