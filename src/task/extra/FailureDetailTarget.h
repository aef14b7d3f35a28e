// What the failure-detail request needs of a task extra; the common extra
// implements it. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct IFailureDetailTarget : os::IUnknown {
    // The extra's failure code (the first word of its record).
    virtual uint32_t GetStoredFailureCode() = 0;
    // The extra's failure-detail mark: a request of this extra is under way.
    virtual bool IsFailureDetailPending() = 0;
    virtual void SetFailureDetailPending(bool on) = 0;
    virtual bool HasTask() = 0;
    // The task's engine task, NoEngineTask without one (or without a task).
    virtual int32_t GetEngineTaskId() = 0;
    // True when the task has no task basic or its status is Failed.
    virtual bool IsTaskFailedOrWithoutBasic() = 0;
    // Maps the engine's code through the failure-code map and saves it.
    virtual void StoreEngineFailureCode(uint32_t engineCode) = 0;

protected:
    ~IFailureDetailTarget() = default;
};

}  // namespace ZkTorvane
