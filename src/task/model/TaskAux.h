// ITaskAux: the task's engine task id for in-process clients. Answered by every
// task object. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITaskAux : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("16A540F9-6311-4D5D-85D0-A58D283E5182");

    // *pEngineTaskId = the engine task id, NoEngineTask (-12) when the task has
    // none; E_INVALIDARG for null.
    virtual HRESULT GetEngineTaskId(int32_t* pEngineTaskId) = 0;

protected:
    ~ITaskAux() = default;
};

}  // namespace ZkTorvane
