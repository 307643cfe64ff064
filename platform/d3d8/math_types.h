// The Direct3D 8 value types that the math library, the device and the game share.
#pragma once

#include "platform/win32/types.h"

// Three packed floats, used as a position, a direction or a normal.
struct D3DVECTOR {
    float x;
    float y;
    float z;
};

struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};

// The named fields and m share storage: m[r][c] is row r+1, column c+1, so m[3][0] is the same
// float as _41.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

using D3DCOLOR = DWORD;

// Each channel is masked to its low eight bits before shifting, so D3DCOLOR_ARGB(0xff, 0x100, 0,
// 0) gives 0xFF000000: red wraps to zero and does not spill into alpha.
#define D3DCOLOR_ARGB(a, r, g, b) \
    ((D3DCOLOR)((((a) & 0xff) << 24) | (((r) & 0xff) << 16) | (((g) & 0xff) << 8) | ((b) & 0xff)))
#define D3DCOLOR_RGBA(r, g, b, a) D3DCOLOR_ARGB(a, r, g, b)
// Alpha is forced to 0xff.
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xff, r, g, b)
// Each float channel is scaled by 255 and truncated, so 0.5 gives 127 and 1.0 gives 255.
#define D3DCOLOR_COLORVALUE(r, g, b, a) \
    D3DCOLOR_RGBA((DWORD)((r) * 255.f), (DWORD)((g) * 255.f), (DWORD)((b) * 255.f), (DWORD)((a) * 255.f))
