// A solid box that follows a placed object: eight corners in the owner's space, posed into the
// world with the owner's world matrix, and the twelve triangles of its faces. Stage objects carry
// and stop characters with it; every character keeps a small one that nothing collides with.
#pragma once

#include "core/math.h"
#include "graphics/model_object.h"
#include "platform/d3d8/d3d8.h"

// Position and diffuse colour.
constexpr DWORD HITBOX_FVF = 0x42;
// A probe whose both ends are farther than this from the box's centre hits nothing.
constexpr float HITBOX_PROBE_RANGE = 4000.0f;

struct HITBOX_VERTEX {
    float x, y, z;
    DWORD colour;
};

class HITBOX {
public:
    HITBOX();
    // Leaves the buffers alone: copies of a box share them, and only Delete releases them.
    ~HITBOX() {}

    bool Create(float x0, float y0, float z0, float x1, float y1, float z1);
    bool Delete();
    // Poses the box with the owner's world matrix; false when the box is not ready.
    bool Update(MODEL_OBJECT owner);
    bool Draw();
    // The segment a-b against faces first to last - 1: the index of the first face hit, or -1.
    // Mode 1 tests floors; any other mode tests walls.
    int Probe(int mode, int first, int last, VECTOR a, VECTOR b, VECTOR* hit, VECTOR* normal);
    // A character's body against the box: carried by the top, stopped by the underside, held off
    // the sides.
    bool Collide(MODEL_OBJECT* body);

    IDirect3DVertexBuffer8* m_pVB;
    IDirect3DIndexBuffer8* m_pIB;
    HITBOX_VERTEX m_vertices[8];
    VECTOR m_vWorldCorners[8];
    float m_fExtents[6];
    HITBOX_VERTEX m_localCorners[8];
    unsigned short m_wIndices[36];
    unsigned char m_bReady;
    MODEL_OBJECT m_owner;
    VECTOR m_vCentre;
};
