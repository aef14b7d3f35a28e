// The callbacks of a task's asynchronous requests: the stop (CTaskStopRequest,
// behind CTaskBasic::StopAsync) and the load (CTaskLoadOperation, behind
// CTaskBasic::LoadAsync). Each is told the request's end on the interface
// thread.
#pragma once

#include "engine/RequestCallback.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITaskStopCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("0C1642A4-6A4C-41C3-BC12-7BF5193753B5");

protected:
    ~ITaskStopCallback() = default;
};

struct ITaskLoadCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("973259C1-23E6-48AA-9E2D-7EEE4B70C807");

protected:
    ~ITaskLoadCallback() = default;
};

}  // namespace ZkTorvane
