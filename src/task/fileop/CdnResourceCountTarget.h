// What the CDN resource count request needs of a task file operator; the operator
// implements it. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "task/fileop/FileOperatorRequestTarget.h"

namespace ZkTorvane {

struct ICdnResourceCountTarget : IFileOperatorEngineTarget {
    virtual bool AreCdnResourceCountsValid() = 0;
    // Sets the count of one kind (creating its entry, disabled).
    virtual void SetCdnResourceCount(uint32_t kind, uint32_t count) = 0;
    virtual void SetCdnResourceCountsValid() = 0;

protected:
    ~ICdnResourceCountTarget() = default;
};

}  // namespace ZkTorvane
