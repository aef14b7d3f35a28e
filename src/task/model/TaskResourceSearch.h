// ITaskResourceSearch: the resource-search sources a task must not use, the time
// of its last status change and the family's property check. Side interface of
// every task extra. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITaskResourceSearch : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("4D1CA04C-F029-4712-BDBE-B4E6BB02A404");

    // Records the switch for every new engine task; E_FAIL once the task has an
    // engine task or without a task.
    virtual HRESULT ForbidResourceSearchSource(uint32_t source, bool forbidden) = 0;
    // *pSeconds = the seconds of the last status-change stamp.
    virtual HRESULT GetLastStatusChangeTime(uint64_t* pSeconds) = 0;
    // The family's check of one property; S_OK or S_FALSE.
    virtual HRESULT IsPropertyVerify(uint32_t property, uint32_t value) = 0;

protected:
    ~ITaskResourceSearch() = default;
};

}  // namespace ZkTorvane
