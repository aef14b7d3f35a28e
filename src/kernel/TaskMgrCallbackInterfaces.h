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

// The list form of DestroyTaskAsync reports each task of its array once, refused
// or not, then Complete (S_OK when every accepted task's files went, S_FALSE
// when one's stayed or wait for its last data-file reference, or the failure
// that kept every task). Interface thread.
struct IDestroyTaskCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("D5A685A5-5661-4778-9CED-256EF32ADB3C");
    // result: S_OK deleted; 1 deleted with files left or postponed; a refusal
    // (kRefusedInStatus, kTaskDataFileInUse, E_UNEXPECTED for a type outside
    // 1 to 3) or the storage failure that kept the task.
    virtual HRESULT ItemDestroyed(os::IUnknown* source, ITaskBasic* basic, HRESULT result,
                                  uint32_t cookie) = 0;
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IDestroyTaskCallback() = default;
};

// The one-task form of DestroyTaskAsync: any object with this one operation
// after IUnknown's three, Complete with that task's result. It has no id: the
// object is called through the pointer the caller gave (CSingleFormCallback),
// whatever ids it answers.
struct IDestroyOneTaskCallback : os::IUnknown {
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IDestroyOneTaskCallback() = default;
};

// FindTaskAsync's list form reports each task found once, with the key it
// matched, then Complete. Interface thread.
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

// The one-key form of FindTaskAsync: any object with these two operations after
// IUnknown's three, called as IDestroyOneTaskCallback is (CSingleFormCallback).
struct IFindOneTaskCallback : os::IUnknown {
    virtual HRESULT ItemFound(os::IUnknown* source, uint32_t cookie, ITask* task) = 0;
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IFindOneTaskCallback() = default;
};

}  // namespace ZkTorvane
