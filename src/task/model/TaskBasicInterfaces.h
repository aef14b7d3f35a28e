// ITaskBasic, ITaskBasic2, ITaskBasic3: the always-loaded part of every task (id,
// family, status, recycle state, user flags, category), implemented by
// CTaskBasic; the scripts reach it as "Mabrin.Torvane.TaskBasic.Class".
// ITaskStartCallback is how the start-like operations report. Interface thread.
#pragma once

#include <cstdint>

#include "engine/EngineRequest.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITask;

// TaskStatus.
enum TaskStatus : uint32_t {
    TS_Unknown = 0,
    TS_StandBy = 1,
    TS_PreDownloading = 2,
    TS_StartWaiting = 3,
    TS_StartPending = 4,
    TS_Started = 5,
    TS_StopPending = 6,
    TS_Stopped = 7,
    TS_Succeeded = 8,
    TS_Failed = 9,
    TS_Seeding = 10,
};

// TaskType.
constexpr uint32_t kTaskTypeP2sp = 1;
constexpr uint32_t kTaskTypeBt = 2;
constexpr uint32_t kTaskTypeEmule = 3;

// Completion of the start, bind and redownload operations: Complete(source,
// result, cookie).
struct ITaskStartCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("8B2C80D2-4F31-46F0-B02C-D4C0042D1860");

protected:
    ~ITaskStartCallback() = default;
};

// Out pointers are non-null and, for interfaces, point to null on entry
// (E_INVALIDARG otherwise). Is... answer S_OK or S_FALSE. The ...Async operations
// create their command with this object as source, prepare it and submit it; a
// preparation that answers non-zero is answered as it is and nothing is queued.
struct ITaskBasic : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("8A667E2A-AD03-48D0-BF22-8458B0BB6ECF");

    // *ppTask = the task object with a reference; kTaskObjectNotLoaded when it is not loaded.
    virtual HRESULT GetTask(ITask** ppTask) = 0;
    virtual HRESULT GetId(int64_t* pId) = 0;
    virtual HRESULT GetType(uint32_t* pType) = 0;
    // A Started pre-download task answers TS_PreDownloading.
    virtual HRESULT GetStatus(uint32_t* pStatus) = 0;
    virtual HRESULT IsInRecycle() = 0;
    // *ppCategory = the category as ICategory; E_FAIL when the task has none.
    virtual HRESULT GetCategory(os::IUnknown** ppCategory) = 0;
    // Always S_OK.
    virtual HRESULT SetUserRead(bool on) = 0;
    virtual HRESULT IsUserRead() = 0;
    // Always S_OK.
    virtual HRESULT SetPlayable(bool on) = 0;
    virtual HRESULT IsPlayable() = 0;
    // S_FALSE when the flag did not change.
    virtual HRESULT SetBackground(bool on) = 0;
    virtual HRESULT IsBackground() = 0;
    // StartAsync2(false, callback, cookie).
    virtual HRESULT StartAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT StopAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // kRefusedInStatus unless the status is Unknown, StandBy, Stopped, Succeeded or Failed.
    virtual HRESULT RemoveToRecycle() = 0;
    // Always S_OK; a background task comes back as a plain one.
    virtual HRESULT RecoverFromRecycle() = 0;
    virtual HRESULT LoadAsync(uint32_t level, os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT IsDestroyed() = 0;
    // Pins the task in the task manager; S_OK.
    virtual HRESULT AddDataFileReference() = 0;
    // Drops one pin; S_FALSE when the task was not pinned.
    virtual HRESULT ReleaseDataFile() = 0;

    // Internal: back to StandBy without the state machine, not user-read, and the
    // task object's statistics forgotten (memory only). An active status stays:
    // a start taken meanwhile owns it, and bits alone would skip its accounting.
    virtual void ResetForRedownload() = 0;

protected:
    ~ITaskBasic() = default;
};

// The task enumerator: an ordered snapshot of basics.
struct IEnumTask : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("2D897EF6-7247-416E-A023-D82B776C10DD");
    // Hands out up to count basics from the cursor on into ppBasics (each slot
    // null on entry) and sets *pFetched: S_OK when count were handed out,
    // kFewerElementsThanAsked otherwise; E_INVALIDARG for count 0, a null
    // array or pFetched, or a slot that is not null.
    virtual HRESULT Next(uint32_t count, ITaskBasic** ppBasics, uint32_t* pFetched) = 0;
    // Moves the cursor count elements on; kFewerElementsThanAsked (cursor at
    // the end) when fewer remain.
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    // *ppClone = a copy of the elements with the cursor where this one's is.
    virtual HRESULT Clone(IEnumTask** ppClone) = 0;

protected:
    ~IEnumTask() = default;
};

struct ITaskBasic2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("60C0D67A-FEC5-4C04-8054-A3E6D1B0DE47");
    // Queues the bind request.
    virtual HRESULT StartBindTaskAsync(int32_t first, int32_t second, int32_t kind,
                                       os::IUnknown* callback, uint32_t cookie) = 0;

protected:
    ~ITaskBasic2() = default;
};

struct ITaskBasic3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("38BB3B78-3D9A-4B25-8FD9-4E1534C8160B");
    // kRefusedInStatus while the task is waiting, starting, running, stopping or seeding;
    // the flag is not used.
    virtual HRESULT ReDownloadAsync(bool flag, os::IUnknown* callback, uint32_t cookie) = 0;
    // S_FALSE, with the callback told kAlreadyStartWaiting, when the task already waits to
    // start; kEngineRequestTaskGone, no callback and the status unchanged, for a task
    // deleted or being deleted; flag lets the start go beyond the started-task limit.
    virtual HRESULT StartAsync2(bool flag, os::IUnknown* callback, uint32_t cookie) = 0;

protected:
    ~ITaskBasic3() = default;
};

}  // namespace ZkTorvane
