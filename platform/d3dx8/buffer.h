// ID3DXBuffer: a reference-counted block of bytes the utility library hands out (assembled
// shaders, error text, adjacency, materials, bone tables).
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

constexpr IID IID_ID3DXBuffer = {0x932e6a7e, 0xc68e, 0x45dd, {0xa7, 0xbf, 0x53, 0xd1, 0x9c, 0x86, 0xdb, 0x1f}};

struct ID3DXBuffer : IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};
using LPD3DXBUFFER = ID3DXBuffer*;

// A zero-filled buffer of numBytes with one reference. E_OUTOFMEMORY when it cannot be had.
HRESULT WINAPI D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer);

namespace d3dx8 {

// A buffer holding a copy of size bytes from data (data may be null: zero-filled); null when the
// memory cannot be had. The caller owns the one reference.
ID3DXBuffer* CreateBuffer(const void* data, std::size_t size);

}  // namespace d3dx8
