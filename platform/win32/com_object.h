// Reference counting and QueryInterface for a platform object that hands out one interface (and,
// optionally, the interface it derives from); the object frees itself on its last Release. Counts
// are atomic: resources may be released on any thread.
#pragma once

#include <atomic>

#include "platform/win32/types.h"

namespace win32 {

template <class Interface, const IID& kInterfaceId, const IID& kParentId = IID_IUnknown>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == kParentId || riid == kInterfaceId) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace win32
