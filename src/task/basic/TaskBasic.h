// CTaskBasic: the always-loaded part of a task (id, family, status, recycle
// state, user flags, category) and the status state machine through which every
// status change passes. The task manager keeps one per task for the kernel's
// whole run; the task object may be loaded and unloaded beside it. Interface
// thread; the last reference ends it.
//
// Status changes (SetStatus; "active" = PreDownloading, StartWaiting,
// StartPending, Started, StopPending, Seeding):
//   StandBy          <- RegisterNewTask, ResetForRedownload (bits only, unless active)
//   StartWaiting     <- start requests (limit reached), ReturnToStartWaiting,
//                       RecoverEngineTask (Started, neither background nor
//                       pre-download)
//   StartPending     <- start requests
//   Started..Seeding <- the families' refresh; Succeeded becomes Started while a
//                       gzip decode is due
//   StopPending, Stopped <- stop request, RecoverEngineTask
//   Failed           <- StartTask (forbidden), engine-task creation, start requests,
//                       the loader (a stored name that is not a file name; unsaved
//                       unless a start of this run wrote an active status), a due
//                       gzip decode that cannot start, the decode's failed check
// Entering the active set takes a scheduler-timer reference, leaving it drops one.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/KernelResults.h"
#include "foundation/RecordMemory.h"
#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CTaskT;
class CTaskPropertyList;
struct ITaskExtraCore;

// A basic lives as long as its task is known: in record memory.
class CTaskBasic : public ITaskBasic,
                   public ITaskBasic2,
                   public ITaskBasic3,
                   public CRecordMemoryObject {
public:
    using Interfaces = os::InterfaceMap<ITaskBasic, ITaskBasic2, ITaskBasic3>;

    // Flag word bits.
    static constexpr uint16_t kLoadingMarks = 0x3;
    static constexpr uint16_t kDestroyed = 0x4;
    static constexpr uint16_t kUserRead = 0x8;
    static constexpr uint16_t kBackground = 0x10;
    static constexpr uint16_t kPlayable = 0x20;

    CTaskBasic(const CTaskBasic&) = delete;
    CTaskBasic& operator=(const CTaskBasic&) = delete;

    // *ppBasic = a new basic of manager (not counted, and null for a basic
    // that reports nothing and writes nothing) with one reference; E_FAIL when
    // it cannot be made. A caller may hold the basic past the manager: once the
    // manager shut down, every call that would reach it answers
    // kKernelNotReady and changes nothing. Interface thread.
    [[nodiscard]] static HRESULT Create(ITaskManagerServices* manager,
                                        os::ComPtr<CTaskBasic>* ppBasic);

    // The task manager the basic was made for, null for none and once it shut
    // down; read again after each event, whose listeners may shut it down.
    // Interface thread.
    ITaskManagerServices* GetTaskMgr() const;

    // ITaskBasic. Interface thread.
    HRESULT GetTask(ITask** ppTask) override;
    HRESULT GetId(int64_t* pId) override;
    HRESULT GetType(uint32_t* pType) override;
    HRESULT GetStatus(uint32_t* pStatus) override;
    HRESULT IsInRecycle() override;
    HRESULT GetCategory(os::IUnknown** ppCategory) override;
    HRESULT SetUserRead(bool on) override;
    HRESULT IsUserRead() override;
    HRESULT SetPlayable(bool on) override;
    HRESULT IsPlayable() override;
    HRESULT SetBackground(bool on) override;
    HRESULT IsBackground() override;
    HRESULT StartAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT StopAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT RemoveToRecycle() override;
    HRESULT RecoverFromRecycle() override;
    HRESULT LoadAsync(uint32_t level, os::IUnknown* callback, uint32_t cookie) override;
    HRESULT IsDestroyed() override;
    HRESULT AddDataFileReference() override;
    HRESULT ReleaseDataFile() override;
    void ResetForRedownload() override;
    // ITaskBasic2. Interface thread.
    HRESULT StartBindTaskAsync(int32_t first, int32_t second, int32_t kind, os::IUnknown* callback,
                               uint32_t cookie) override;
    // ITaskBasic3. Interface thread.
    HRESULT ReDownloadAsync(bool flag, os::IUnknown* callback, uint32_t cookie) override;
    HRESULT StartAsync2(bool flag, os::IUnknown* callback, uint32_t cookie) override;

    // The state machine: 1 when the status changed, else 0 (a due gzip decode
    // starts either way). Interface thread.
    int SetStatus(uint32_t status);
    // SetStatus without writing the status: a task the loader refuses keeps
    // its stored row as it was. Interface thread.
    int SetStatusUnsaved(uint32_t status);
    // Stores the status bits without the state machine (new, loaded,
    // redownloaded and deleted tasks), keeping the in-recycle bit; 1 when the
    // status byte changed. Interface thread.
    int SetStatusBits(uint32_t status);
    uint32_t GetStatusValue() const;

    int64_t GetTaskId() const;
    void SetTaskId(int64_t id);
    uint32_t GetTypeValue() const;
    void SetType(uint32_t type);
    bool IsInRecycleFlag() const;
    bool IsBackgroundFlag() const;
    uint16_t GetFlags() const;
    // Flags as loaded: in-recycle, background, user read, playable.
    void SetLoadedFlags(bool inRecycle, bool background, bool userRead, bool playable);
    // Sets (on) or clears the loading marks (bits 0 and 1 of the flag word).
    void SetLoadingMarks(uint16_t marks, bool on);
    // Counts the loads planned for this basic, from their planning until they
    // have reported it (a load waiting behind another one's holds no mark): the
    // keeper's trim leaves the task while any is. Interface thread.
    void AddPlannedLoad();
    void RemovePlannedLoad();
    bool HasPlannedLoads() const;
    // Set by the task manager's destroy operation.
    void SetDestroyed();

    // Links the category (null: none) and fires CategoryChanged when it
    // changed. The link is weak: it reads as none once the category has gone.
    void SetCategory(ITaskCategory* category);
    // The linked category (not counted), null when none or gone.
    ITaskCategory* GetCategoryObject() const;
    // The category's id, -1 when none.
    uint32_t GetCategoryId() const;
    // 1 when there is a category with a user name that is not empty.
    int HasCategoryUserName() const;
    // The category's user name, empty without a category.
    std::u16string GetCategoryUserName() const;

    // Links the task object (counted), or unlinks it (null). Interface thread.
    void SetTaskObject(CTaskT* task);
    CTaskT* GetTaskObject() const;
    // 0 without a task object, 1 without an extra, 2 with both.
    uint32_t GetLoadLevel() const;

    bool IsActive() const;
    bool IsIdleStatus() const;
    // True once a destroy took the task: it marks it with a status past
    // TS_Seeding while the deletion runs, then purges it.
    bool IsBeingDestroyed() const;
    bool IsPreDownload() const;
    bool IsStartWaitingWithEngineTask() const;
    // The task object's RecoverEngineTask when it is loaded.
    void RecoverTask();
    // Unless StartWaiting, StartPending or StopPending: stops the engine task and
    // sets StartWaiting. Answers 1.
    int ReturnToStartWaiting();
    // Creates, prepares and submits the start request (BitTorrent's for type 2).
    HRESULT QueueStart(bool flag, os::IUnknown* callback, uint32_t cookie, int32_t engineTaskId);
    // *ppCopy = a new StandBy basic for a copy of this task, with a new id.
    [[nodiscard]] HRESULT Duplicate(os::ComPtr<CTaskBasic>* ppCopy);
    // Fills list with the values of ids for the views; always S_OK.
    HRESULT GetPropertyValue(const uint32_t* ids, uint32_t count, CTaskPropertyList* list);

protected:
    explicit CTaskBasic(ITaskManagerServices* manager);
    ~CTaskBasic();

private:
    static constexpr uint8_t kStatusMask = 0x7F;
    static constexpr uint8_t kInRecycle = 0x80;

    // kKernelNotReady once the task manager the basic was made for shut down,
    // else S_OK.
    HRESULT CheckTaskMgr() const;
    // The extra when the task object and its extra are loaded, else null.
    ITaskExtraCore* GetExtra() const;
    // Changes are written without a task object, without an extra, or when the
    // extra is persistent.
    bool IsPersistent() const;
    // The category manager once the categories are loaded, else null.
    ITaskCategoryManager* LoadedCategories() const;
    // The state machine of SetStatus; save writes the new status.
    int ChangeStatus(uint32_t status, bool save);
    // Sets or clears one flag bit; true when it changed.
    bool StoreFlag(uint16_t bit, bool on);
    void Fire(TaskBasicEvent event);
    // The asynchronous shape: create, SetCallback, Prepare, Submit.
    HRESULT RunOperation(TaskOperationKind kind, const TaskOperationArgs& args,
                         os::IUnknown* callback, uint32_t cookie);

    // The manager, cut when it shuts down; m_madeForTaskMgr tells that from a
    // basic made without one.
    const os::WeakPtr<ITaskManagerServices> m_taskMgr;
    const bool m_madeForTaskMgr;
    int64_t m_taskId GUARDED_BY(m_thread) = -1;
    os::WeakPtr<ITaskCategory> m_category GUARDED_BY(m_thread);
    uint8_t m_type GUARDED_BY(m_thread) = 0;
    uint8_t m_statusByte GUARDED_BY(m_thread) = 0;
    uint16_t m_flags GUARDED_BY(m_thread) = 0;
    uint32_t m_plannedLoads GUARDED_BY(m_thread) = 0;
    // The task object, counted through its ITask; m_taskObject is the same object.
    os::ComPtr<ITask> m_task GUARDED_BY(m_thread);
    CTaskT* m_taskObject GUARDED_BY(m_thread) = nullptr;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
