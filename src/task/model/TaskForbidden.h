// ITaskForbidden: the extra's forbidden flag (record flag word bit 2). A
// forbidden task fails at start and its data files go with its engine task.
// Side interface of every task extra. Interface thread.
#pragma once

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITaskForbidden : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("AB918644-C29A-4418-95A6-FE60E3DDA331");

    // Always S_OK.
    virtual HRESULT SetForbidden(bool on) = 0;
    virtual HRESULT IsForbidden() = 0;

protected:
    ~ITaskForbidden() = default;
};

}  // namespace ZkTorvane
