// The standard mesh vertex and the helpers that make and fill vertex and index buffers.
#pragma once

#include "platform/d3d8/d3d8.h"

// Position, normal and one texture-coordinate pair: vertex format 274.
struct MESH_VERTEX {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MESH_VERTEX) == 32, "MESH_VERTEX is laid out as the vertex buffers hold it");

constexpr DWORD MESH_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

HRESULT CreateVertexBufferFVF(IDirect3DVertexBuffer8** ppVB, UINT nLength, DWORD dwFVF);
HRESULT CreateIndexBuffer16(IDirect3DIndexBuffer8** ppIB, UINT nLength);
HRESULT FillVertexBuffer(const void* pSource, IDirect3DVertexBuffer8** ppVB, UINT nLength);
HRESULT FillIndexBuffer(const void* pSource, IDirect3DIndexBuffer8** ppIB, UINT nLength);
