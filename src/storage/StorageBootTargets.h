// What the storage bootstrap raises once the stored high-water marks are known:
// the task manager's task-id counter and the category manager's category and
// view id counters, so that no id handed out later repeats a stored one. The
// managers implement them; the boot command holds each with a reference.
// Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITaskIdCounterOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("0F3C9A71-6E2B-4D58-9B14-C7A2E8D5F063");
    // Raises the counter above value (a full task id is reduced to its counter
    // part); never lowers it.
    virtual void RaiseTaskIdCounter(uint64_t value) = 0;

protected:
    ~ITaskIdCounterOwner() = default;
};

struct ICategoryIdCounterOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("7B2E4D19-A0C3-4F86-8D57-3E91B6C0A4F2");
    // Raise the category / view id counter above id; never lower it.
    virtual void RaiseCategoryIdCounter(uint32_t id) = 0;
    virtual void RaiseViewIdCounter(uint32_t id) = 0;

protected:
    ~ICategoryIdCounterOwner() = default;
};

}  // namespace ZkTorvane
