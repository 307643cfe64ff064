// Private to this folder: what a HANDLE points at.
#pragma once

#include "platform/win32/types.h"

namespace win32 {

struct KernelObject {
    virtual ~KernelObject() = default;
};

}  // namespace win32
