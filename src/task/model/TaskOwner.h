// ITaskOwner: which product owns a task, answered by the task and by its extra.
// The task keeps the owner word in its record; the extra forwards each call to
// its task's ITaskOwner. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITaskOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6255355D-708A-4456-B348-592903805E2D");

    // Stores id (bits 0-30) and the background bit (31) of the owner word. When
    // the word changed and the task is persistent, its column is written first:
    // a write that cannot be submitted is answered and the word stays as it
    // was. S_OK otherwise, also when equal; no event. The extra answers E_FAIL
    // without a task.
    virtual HRESULT SetOwnerProductId(uint32_t id, bool background) = 0;
    // *pId = the owner word's bits 0-30; E_INVALIDARG for null. The extra answers
    // E_FAIL without a task.
    virtual HRESULT GetOwnerProductId(uint32_t* pId) = 0;
    // S_OK when the owner is in the background; the extra without a task answers S_OK.
    virtual HRESULT IsOwnerBackground() = 0;

protected:
    ~ITaskOwner() = default;
};

}  // namespace ZkTorvane
