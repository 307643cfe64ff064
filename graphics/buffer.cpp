/*
 * Makes vertex and 16-bit index buffers in the default pool through the graphics device, releasing
 * any buffer the pointer already holds. Fill locks the given byte length, copies the source in and
 * unlocks. Create a buffer before filling it through the same pointer.
 */
#include "graphics/buffer.h"

#include <cstring>

#include "graphics/device.h"

HRESULT CreateVertexBufferFVF(IDirect3DVertexBuffer8** ppVB, UINT nLength, DWORD dwFVF) {
    // The old buffer is released and the pointer nulled first, so a failed create leaves null
    // rather than a released pointer.
    if (*ppVB) {
        (*ppVB)->Release();
        *ppVB = nullptr;
    }
    return GetGraphicsDevice()->CreateVertexBuffer(nLength, 0, dwFVF, D3DPOOL_DEFAULT, ppVB);
}

HRESULT CreateIndexBuffer16(IDirect3DIndexBuffer8** ppIB, UINT nLength) {
    if (*ppIB) {
        (*ppIB)->Release();
        *ppIB = nullptr;
    }
    return GetGraphicsDevice()->CreateIndexBuffer(nLength, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, ppIB);
}

HRESULT FillVertexBuffer(const void* pSource, IDirect3DVertexBuffer8** ppVB, UINT nLength) {
    // A null buffer returns D3DERR_INVALIDCALL without reading the source.
    if (!*ppVB) return D3DERR_INVALIDCALL;
    BYTE* pData = nullptr;
    HRESULT hr = (*ppVB)->Lock(0, nLength, &pData, 0);
    if (FAILED(hr)) return hr;
    // Copies nLength bytes, so the source must hold that many bytes.
    std::memcpy(pData, pSource, nLength);
    (*ppVB)->Unlock();
    // Returns Lock's result; Unlock's result is not passed on.
    return hr;
}

HRESULT FillIndexBuffer(const void* pSource, IDirect3DIndexBuffer8** ppIB, UINT nLength) {
    if (!*ppIB) return D3DERR_INVALIDCALL;
    BYTE* pData = nullptr;
    HRESULT hr = (*ppIB)->Lock(0, nLength, &pData, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(pData, pSource, nLength);
    (*ppIB)->Unlock();
    return hr;
}
