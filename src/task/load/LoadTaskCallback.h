// The callback a caller of the task manager's task load implements: one
// ItemLoaded per task that reached the level asked for, then Complete.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITask;

struct ILoadTaskCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("B2CE5716-E483-4552-B0DB-AFCF02D816B4");
    virtual HRESULT ItemLoaded(os::IUnknown* source, uint32_t cookie, ITask* task) = 0;
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~ILoadTaskCallback() = default;
};

}  // namespace ZkTorvane
