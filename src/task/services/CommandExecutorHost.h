// What a task-layer object needs of the kernel to run its commands: the kernel's
// command executor. The kernel's internal face answers it; holders keep a
// reference on it for as long as they may submit. Interface thread.
#pragma once

#include "foundation/command/CommandProcessor.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

struct ICommandExecutorHost : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6D0F3A52-9C1E-4B7A-8E25-31F4C6B7D980");
    // The executor commands are submitted to; null once the kernel has none.
    virtual CCommandProcessor* GetCommandExecutor() = 0;

protected:
    ~ICommandExecutorHost() = default;
};

}  // namespace ZkTorvane
