// The task manager's faces to its clients: ITaskMgr and ITaskMgr2 (the task
// enumerator IEnumTask they hand out is the task model's). Strings are UTF-16 and stay the
// caller's; out interfaces carry one reference for the caller and must be
// non-null and point to null on entry (E_INVALIDARG otherwise). Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TaskMgrCallbackInterfaces.h"
#include "platform/com/Com.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

struct IBtSeedFileInfo;
struct IBtTask;
struct IBtTaskImporterResult;
struct IEmuleTask;
struct IEmuleTaskImporterResult;
struct IP2spTask;
struct IP2spTaskImporterResult;
struct ITask;
struct ITaskBasic;

// The creations: E_INVALIDARG for a missing argument (nothing made),
// kKernelNotReady before the kernel's asynchronous start-up has completed,
// a family's failure unchanged; on S_OK the task is registered with status
// StandBy, the TaskBasic list has heard Initialized and the manager's list
// TaskCreated, and nothing is written until the task is committed.
struct ITaskMgr : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("D883F084-E2E3-486E-BE06-7A95D3B6659C");
    // S_OK when a list took (or gave up) sink, kNoEventListTookListener when
    // none answers its interface, E_INVALIDARG for null.
    virtual HRESULT AttachEvent(os::IUnknown* sink) = 0;
    virtual HRESULT DetachEvent(os::IUnknown* sink) = 0;
    // A non-empty URL and non-null folder, name and description (the
    // reference URL may be null).
    virtual HRESULT CreateP2spTask(const char16_t* url, const char16_t* referenceUrl,
                                   const char16_t* folder, const char16_t* name,
                                   const char16_t* description, IP2spTask** ppTask) = 0;
    // A non-empty URL.
    virtual HRESULT CreatePreDownloadP2spTask(const char16_t* url, const char16_t* referenceUrl,
                                              IP2spTask** ppTask) = 0;
    virtual HRESULT CreateImportedP2spTask(IP2spTaskImporterResult* result, IP2spTask** ppTask) = 0;
    // Non-null seed file, information, folder and index array; the name, the
    // count and the trackers may be null or 0.
    virtual HRESULT CreateBtTask(const char16_t* seedFile, IBtSeedFileInfo* info,
                                 const char16_t* folder, const char16_t* name,
                                 const uint32_t* indexes, uint32_t indexCount,
                                 const char16_t* const* trackers, uint32_t trackerCount,
                                 IBtTask** ppTask) = 0;
    // Non-null result, information and index array and a non-zero count.
    virtual HRESULT CreateImportedBtTask(IBtTaskImporterResult* result, IBtSeedFileInfo* info,
                                         const uint32_t* indexes, uint32_t indexCount,
                                         const char16_t* const* trackers, uint32_t trackerCount,
                                         IBtTask** ppTask) = 0;
    // Non-null link, folder, name and description (the reference URL may be null).
    virtual HRESULT CreateEmuleTask(const char16_t* link, const char16_t* referenceUrl,
                                    const char16_t* folder, const char16_t* name,
                                    const char16_t* description, IEmuleTask** ppTask) = 0;
    virtual HRESULT CreateImportedEmuleTask(IEmuleTaskImporterResult* result,
                                            IEmuleTask** ppTask) = 0;
    // *ppCopy = a task of the same family and settings with a new id;
    // kTaskWithoutExtra when task has no extra. No readiness check.
    virtual HRESULT CreateDuplicatedTask(ITask* task, ITask** ppCopy) = 0;
    // The list form's deletion of one task; callback (may be null) is any
    // object with IDestroyOneTaskCallback's one operation, called with that
    // task's result without being asked for an id. E_INVALIDARG for a null
    // task; else the list form's answer.
    virtual HRESULT DestroyTaskAsync(ITaskBasic* task, uint32_t mode, os::IUnknown* callback,
                                     uint32_t cookie) = 0;
    virtual HRESULT LoadInitiallyAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT LoadTaskAsync(ITaskBasic** basics, uint32_t count, uint32_t level,
                                  os::IUnknown* callback, uint32_t cookie) = 0;
    // kind 0: every task by ascending id; 1: tasks in use; 2: extras in use.
    virtual HRESULT EnumTask(int32_t kind, IEnumTask** ppEnum) = 0;
    virtual HRESULT FindTaskAsync(uint32_t keyKind, const char16_t* key, uint32_t flags,
                                  os::IUnknown* callback, uint32_t cookie) = 0;
    // E_FAIL for an id the manager does not hold.
    virtual HRESULT GetTaskFromId(uint64_t id, ITaskBasic** ppBasic) = 0;
    // The live task and task-extra records of the three families. S_OK.
    virtual HRESULT GetInstanceCounts(uint32_t* pTasks, uint32_t* pExtras) = 0;

protected:
    ~ITaskMgr() = default;
};

struct ITaskMgr2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("F44B609F-6B28-4017-82C9-AA91F3378EDC");
    // Deletes the tasks for good: out of the views and the manager, their engine
    // tasks, their rows and, by mode, their files (0 keeps every file; 1 and 2
    // delete, a pinned task's files at its last data-file reference; 3 and 4
    // refuse a pinned task). callback (may be null) is asked for
    // IDestroyTaskCallback. S_OK queued; S_FALSE when no task was accepted
    // (every report made, Complete too); E_INVALIDARG, nothing fired, for a
    // null array, count 0, a mode above 4 or an element that is not a basic of
    // this manager; E_OUTOFMEMORY when the deletion cannot be made; the
    // executor's refusal, once every accepted task is put back and reported
    // E_ABORT, Complete too. A task being destroyed already (by another call)
    // is refused as not idle; one named twice is reported twice, with one result.
    virtual HRESULT DestroyTaskAsync(ITaskBasic** tasks, uint32_t count, uint32_t mode,
                                     os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT FindTaskAsync(uint32_t keyKind, const char16_t* const* keys, uint32_t count,
                                  uint32_t flags, os::IUnknown* callback, uint32_t cookie) = 0;
    // As ITaskMgr's, with the URLs' code pages (-1: unknown).
    virtual HRESULT CreateP2spTaskEx(const char16_t* url, const char16_t* referenceUrl,
                                     const char16_t* folder, const char16_t* name,
                                     const char16_t* description, uint32_t urlCodePage,
                                     uint32_t referenceCodePage, IP2spTask** ppTask) = 0;
    virtual HRESULT CreatePreDownloadP2spTaskEx(const char16_t* url, const char16_t* referenceUrl,
                                                uint32_t urlCodePage, uint32_t referenceCodePage,
                                                IP2spTask** ppTask) = 0;

protected:
    ~ITaskMgr2() = default;
};

}  // namespace ZkTorvane
