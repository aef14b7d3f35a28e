// The callbacks of the task manager's batch deletion and key search, which
// callers implement: item calls first, then one Complete. The source is the
// task manager; the cookie is the caller's, handed back unchanged. Interface
// thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITask;
struct ITaskBasic;

struct IDestroyTaskCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("D5A685A5-5661-4778-9CED-256EF32ADB3C");
    // One task of the batch is gone (result S_OK) or was refused.
    virtual HRESULT ItemDestroyed(os::IUnknown* source, ITaskBasic* basic, HRESULT result,
                                  uint32_t cookie) = 0;
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IDestroyTaskCallback() = default;
};

struct IFindTaskCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6726A706-C710-4FBC-926D-DBD962F90EAF");
    // A task matched key number keyIndex of the search. key is the caller's
    // key as searched: a NUL-terminated URL for key kinds 0 and 3, the 20
    // (kind 1) or 16 (kind 2) key bytes otherwise.
    virtual HRESULT ItemFound(os::IUnknown* source, uint32_t cookie, ITask* task,
                              const char16_t* key, uint32_t keyIndex) = 0;
    // result: S_OK when something was found, S_FALSE when nothing, else the failure.
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IFindTaskCallback() = default;
};

}  // namespace ZkTorvane
