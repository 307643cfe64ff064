// The stage's props: a car that drives around, a plate that rocks, a box that slides, a lift and
// boxes without behaviour. Each is a mesh with a hit box that characters stand on and are held
// off, moved by the update handler of its type. One self-linked list of value-initialised nodes;
// its operations are called on g_fieldObjects.
#pragma once

#include "core/math.h"
#include "game/hit_box.h"
#include "graphics/mesh.h"
#include "graphics/model_object.h"

struct CHARA_PART;

constexpr int FIELD_OBJECT_TYPES = 6;  // the types with a mesh
constexpr int FIELD_OBJECT_TABLE = 16;
constexpr int FIELD_OBJECT_UPDATE_HANDLERS = 14;
constexpr int FIELD_OBJECT_CONTACT_HANDLERS = 13;
// The most objects the list holds at once.
constexpr int FIELD_OBJECT_LIMIT = 1024;
// An object that falls below this height is removed.
constexpr float FIELD_OBJECT_FLOOR = -10000.0f;

class FIELD_OBJECT {
public:
    void LoadMeshes();
    void DeleteAll();
    // False when no memory is left, the list is full or the type has no handlers.
    bool Spawn(unsigned char type, VECTOR position, float heading, float scale);
    bool UpdateAll();
    // The hit boxes against one character's body, then removal and the ground collision.
    bool CollideAll(CHARA_PART* part);
    bool DrawAll();
    void FreeAll();
    // Unlinks the node after previous and frees it.
    void Unlink(FIELD_OBJECT* previous, FIELD_OBJECT* node);

    void UpdateDrive();
    void UpdateTilt();
    void UpdateSlide();
    void UpdateLift();
    void UpdateNone();
    // True would remove the object.
    bool ContactNone(CHARA_PART* part);

    MODEL_OBJECT m_body;
    HITBOX m_hitBox;
    FIELD_OBJECT* m_pNext;
    int m_nTimer;
    int m_nType;
    float m_fTargetHeading;
};

typedef void (FIELD_OBJECT::*FIELD_OBJECT_UPDATE)();
typedef bool (FIELD_OBJECT::*FIELD_OBJECT_CONTACT)(CHARA_PART* part);

extern FIELD_OBJECT g_fieldObjects;

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
extern FIELD_OBJECT g_fieldObjectHead;
extern FIELD_OBJECT* g_pFieldObjectTail;
extern MESH g_fieldObjectMeshes[FIELD_OBJECT_TABLE];
extern const char* const g_szFieldObjectFile[FIELD_OBJECT_TYPES];
extern const unsigned char g_nFieldObjectShader[FIELD_OBJECT_TABLE];
extern const float g_fieldObjectExtents[FIELD_OBJECT_TABLE][6];
extern const unsigned char g_bFieldObjectGround[FIELD_OBJECT_TABLE];
extern const FIELD_OBJECT_UPDATE g_pfnFieldObjectUpdate[FIELD_OBJECT_UPDATE_HANDLERS];
extern const FIELD_OBJECT_CONTACT g_pfnFieldObjectContact[FIELD_OBJECT_CONTACT_HANDLERS];
// Objects in the list now.
int CountFieldObjects();
