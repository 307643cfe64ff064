/*
 * Backs ID3DXBuffer with a heap byte array owned by a Buffer object. CreateBuffer allocates the
 * array, optionally copies data into it, and wraps it. D3DXCreateBuffer turns that into HRESULT
 * codes and always asks for a zero-filled buffer.
 */
#include "platform/win32/com_object.h"
#include "platform/d3dx8/buffer.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

class Buffer final : public win32::ComObject<ID3DXBuffer, IID_ID3DXBuffer> {
public:
    Buffer(std::unique_ptr<std::byte[]> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}

    LPVOID GetBufferPointer() override { return bytes_.get(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(size_); }

private:
    ~Buffer() = default;

    std::unique_ptr<std::byte[]> bytes_;
    std::size_t size_;
};

}  // namespace

namespace d3dx8 {

ID3DXBuffer* CreateBuffer(const void* data, std::size_t size) {
    // Sizes beyond 32 bits are refused because GetBufferSize reports a DWORD and would cut them
    // short.
    if (size > 0xFFFFFFFFu) return nullptr;
    // Never a null pointer, even for an empty buffer, so callers can always write through it.
    std::unique_ptr<std::byte[]> bytes(new (std::nothrow) std::byte[size ? size : 1]());
    if (!bytes) return nullptr;
    if (data && size) std::memcpy(bytes.get(), data, size);
    return new (std::nothrow) Buffer(std::move(bytes), size);
}

}  // namespace d3dx8

HRESULT WINAPI D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer) {
    if (!buffer) return E_INVALIDARG;
    *buffer = d3dx8::CreateBuffer(nullptr, numBytes);
    return *buffer ? S_OK : E_OUTOFMEMORY;
}
