// The callbacks of the storage commands the kernel's callers wait for: the end
// of the asynchronous initialisation (CStorageBootCommand), told on the
// interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

// The kernel initialisation's callback.
struct IKernelInitializeCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("1B6B4540-19BE-459A-B862-EE4A655121CE");
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IKernelInitializeCallback() = default;
};

}  // namespace ZkTorvane
