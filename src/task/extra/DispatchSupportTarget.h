// What the dispatch-strategy support request needs of a task extra; the common
// extra implements it. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

// The extra's play-dispatch-supported state.
constexpr int32_t kPlayDispatchUnknown = -1;
constexpr int32_t kPlayDispatchNotSupported = 0;
constexpr int32_t kPlayDispatchSupported = 1;

struct IDispatchSupportTarget : os::IUnknown {
    virtual bool HasTask() = 0;
    // The task's engine task, NoEngineTask without one (or without a task).
    virtual int32_t GetEngineTaskId() = 0;
    virtual int32_t GetPlayDispatchSupportedState() = 0;
    virtual void SetPlayDispatchSupportedState(int32_t state) = 0;

protected:
    ~IDispatchSupportTarget() = default;
};

}  // namespace ZkTorvane
