// ITask: the task object of every family (CBtTask, CEmuleTask, CP2spTask on the
// common layer CTaskT). The script operations come first; a family interface
// (IBtTask, IEmuleTask, IP2spTask) repeats them through ITaskScriptOperations and
// adds its own. The internal operations after the reserved ones are how the
// common layer drives the family code. Interface thread; the task keeper of the
// task manager ends the object's life.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct ITaskBasic;
struct ITaskExtra;
struct ITaskStatusDetail;
struct CTaskRecord;

// The script operations of ITask, in slot order. It has no interface id and
// QueryInterface never answers it: it only lets ITask and the family interface
// share one declaration, so one override in the object serves both. Out pointers
// are non-null and point to null on entry (E_INVALIDARG otherwise); strings
// handed out belong to the caller; Is... answer S_OK or S_FALSE. Once the task
// manager the task was made for has shut down, SetSavePath, SetDescription,
// SetFileSafetyFlag, Rename and ITaskOwner::SetOwnerProductId answer
// kKernelNotReady and change nothing. Interface thread.
struct ITaskScriptOperations : os::IUnknown {
    // *ppBasic = the task's ITaskBasic with a reference.
    virtual HRESULT GetBasic(ITaskBasic** ppBasic) = 0;
    // *ppExtra = the extra with a reference; kExtraNotLoaded when it is not loaded.
    virtual HRESULT GetExtra(ITaskExtra** ppExtra) = 0;
    // *ppDetail = the status detail with a reference (created on first use).
    virtual HRESULT GetStatusDetail(ITaskStatusDetail** ppDetail) = 0;
    // Queues the insert of the task's rows once; S_OK when already committed.
    virtual HRESULT Commit() = 0;
    virtual HRESULT IsCommited() = 0;
    // *pPath = a copy of the save path; kTaskWithoutBasic without a TaskBasic.
    virtual HRESULT GetSavePath(os::BSTR* pPath) = 0;
    // Sets the folder the task's files go in, normalised to end in one
    // separator. E_INVALIDARG, nothing changed, for a null, empty or relative
    // folder or one holding a NUL. When the folder differs and the task is
    // persistent, its column is written first: a write storage refuses is
    // answered and memory stays as it was; then memory changes and the views and
    // the task manager's listeners hear of it. S_OK otherwise, also when the
    // folder is the same (never S_FALSE); either way the family then tells the
    // engine that a succeeded task's data moved.
    virtual HRESULT SetSavePath(os::BSTR path) = 0;
    // *pName = a copy of the name, null for an empty name.
    virtual HRESULT GetName(os::BSTR* pName) = 0;
    // Sets the task's description. E_INVALIDARG for null, kTaskWithoutBasic
    // without a TaskBasic. When it differs and the task is persistent, its
    // column is written first: a write that cannot be submitted is answered,
    // memory stays as it was and nothing is announced; then the views and the
    // task manager's listeners hear of it once. S_OK otherwise, also when equal.
    // A submitted write the file does not keep brings the old text back, heard
    // as the change was.
    virtual HRESULT SetDescription(os::BSTR description) = 0;
    virtual HRESULT GetDescription(os::BSTR* pDescription) = 0;
    // Memory only; a task with a non-zero level is never unloaded. S_FALSE when equal.
    virtual HRESULT SetCacheLockLevel(uint32_t level) = 0;
    virtual HRESULT GetCacheLockLevel(uint32_t* pLevel) = 0;
    // S_OK when the engine can continue the task's data.
    virtual HRESULT IsContinuable() = 0;
    // The three times: *pSeconds = the change stamp's seconds (stamp >> 24).
    virtual HRESULT GetCreationTime(uint64_t* pSeconds) = 0;
    virtual HRESULT GetCompletionTime(uint64_t* pSeconds) = 0;
    virtual HRESULT GetRemovingToRecycleTime(uint64_t* pSeconds) = 0;
    // Sets the file-safety flag as SetDescription sets the description: the
    // column first, a write that cannot be submitted answered with memory as it
    // was and nothing heard; else the task manager's listeners hear the change
    // once (FileSafetyFlagChanged). S_OK otherwise, also when equal.
    virtual HRESULT SetFileSafetyFlag(uint32_t flag) = 0;
    virtual HRESULT GetFileSafetyFlag(uint32_t* pFlag) = 0;
    // Moves a succeeded task's file or folder to the new name beside it, never
    // over another file. E_INVALIDARG for null or a name that is not one path
    // component; kNotAllowedInStatus unless the task is Succeeded; S_OK at once
    // for its own name; kFileNotFound when the file is missing, kTargetNameExists
    // when the name is taken, E_FAIL for a path the task cannot build or another
    // failure of the move. The name is then stored as the common name setter
    // stores it; a write that cannot be submitted moves the file back and is
    // answered, name and file as they were. Then the engine hears of the move.
    virtual HRESULT Rename(os::BSTR name) = 0;

protected:
    ~ITaskScriptOperations() = default;
};

struct ITask : ITaskScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("BA172B52-68F5-4898-9A9E-934D0EEB9145");

    // Four reserved slots: E_FAIL whatever the arguments.
    virtual HRESULT Reserved1(uintptr_t a, uintptr_t b, uintptr_t c) = 0;
    virtual HRESULT Reserved2(uintptr_t a, uintptr_t b) = 0;
    virtual HRESULT Reserved3(uintptr_t a, uintptr_t b, uintptr_t c) = 0;
    virtual HRESULT Reserved4(uintptr_t a) = 0;

    // Internal operations. "Family" marks a body each family gives; "common" one
    // the common layer gives and a family may extend. Interface thread.

    // Family: reads the engine task's state, maps it to a status through
    // CTaskBasic::SetStatus and updates record, status detail and extra. full asks
    // for the complete refresh (the final release sets it). *pTick (in/out) gets
    // the engine's tick of the answer, 0 when none was read. Answers 1 after an
    // engine answer was processed, else 0.
    virtual int RefreshTaskDetailStatus(int full, uint32_t* pTick) = 0;
    // Family: creates or continues the engine task. *pEngineTaskId (in/out) holds
    // an engine task to adopt or NoEngineTask; it is NoEngineTask afterwards, and
    // a given engine task that was not adopted is deleted. On success the task
    // stores the engine task id, runs SyncStatusDetailFlags and takes one
    // reference on itself and one on its extra (DestroyEngineTask drops them).
    // kEngineTaskCreatedAnew when the data file existed but the engine task had to start
    // from nothing.
    virtual HRESULT CreateEngineTask(int32_t* pEngineTaskId) = 0;
    // Family: creates the family extra and links it (load level 2).
    virtual HRESULT CreateExtra() = 0;
    // Family: builds and submits the insert of the task's rows; called by Commit.
    virtual HRESULT CreateSaveCommand() = 0;
    // Common: the status detail's receive and send sizes become 0.
    virtual void ResetTransferSizes() = 0;
    // Family: hook after start_task.
    virtual void OnEngineTaskStarted() = 0;
    // Common: the status chain and restart after an engine crash.
    virtual void RecoverEngineTask() = 0;
    // Family: deletes the data files when the engine task is destroyed while the
    // task is forbidden.
    virtual void DeleteDataFiles() = 0;
    // Family: non-zero when a resource-size change must not refresh the extra's
    // channel data.
    virtual int SkipsBlockRefresh() = 0;
    // Common: forgets every statistic for a new download (memory only).
    virtual void ResetStatistics() = 0;
    // Family: CTaskT::SyncStatusDetailFromRecord plus the family's flags.
    virtual void SyncStatusDetailFlags() = 0;
    // Common: the embedded task record (its family part follows the common part).
    virtual CTaskRecord* GetTaskRecord() = 0;
    // Family: *ppCopy = a new task object of the family with this one's family
    // data, with one reference (for CTaskT::Duplicate).
    virtual HRESULT CreateCopy(ITask** ppCopy) = 0;
    // Common: creates the engine task when missing (*pEngineTaskId as for
    // CreateEngineTask) and gives it the task's settings.
    virtual HRESULT EnsureEngineTask(int32_t* pEngineTaskId) = 0;
    // Common: the task's and then the extra's OnEngineTaskStarted, while an
    // engine task exists.
    virtual void NotifyEngineTaskStarted() = 0;
    // Common: forward to the extra's hooks of the same names.
    virtual void OnEngineTaskStopping() = 0;
    virtual void OnEngineTaskStopped() = 0;
    virtual void OnEngineTaskDeleting() = 0;
    virtual void OnEngineTaskDeleted() = 0;
    // Family: tells the engine that a finished download moved.
    virtual HRESULT NotifyHubMoved(const std::u16string& oldPath,
                                   const std::u16string& newPath) = 0;
    // Common: completion (completion time, sizes, status Succeeded).
    virtual void OnSucceeded() = 0;
    // Family (eD2k and P2SP; BitTorrent does nothing): periodic work of the task
    // file operator.
    virtual void PollFileOperatorResources() = 0;

protected:
    ~ITask() = default;
};

}  // namespace ZkTorvane
