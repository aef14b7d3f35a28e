// What the CDN resource count request needs of a task file operator; the operator
// implements it. Interface thread.
#pragma once

#include <cstdint>

#include "platform/Com.h"

namespace ZkTorvane {

struct ICdnResourceCountTarget : os::IUnknown {
    // The engine task of the operator's task, NoEngineTask without one.
    virtual int32_t GetEngineTaskId() = 0;
    virtual uint32_t GetFileIndex() = 0;
    // True when the task has an engine task and its status is none of
    // StartWaiting, StartPending, StopPending, Stopped, Succeeded and Failed.
    virtual bool PassesStatusGuard() = 0;
    virtual bool AreCdnResourceCountsValid() = 0;
    // Sets the count of one kind (creating its entry, disabled).
    virtual void SetCdnResourceCount(uint32_t kind, uint32_t count) = 0;
    virtual void SetCdnResourceCountsValid() = 0;

protected:
    ~ICdnResourceCountTarget() = default;
};

}  // namespace ZkTorvane
