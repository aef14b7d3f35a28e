// CTaskT: the part of a task object the three families share (CBtTask,
// CEmuleTask, CP2spTask derive from it through CTaskInterfacesT). It holds the
// engine task id, the links to the basic, the extra, the status detail and the
// task manager, the common ITask bodies, the engine-task life cycle, the record
// setters and the reference steps that let the task keeper unload idle tasks.
// Interface thread; the basic holds the object, the keeper ends its life.
//
// Engine task: none (-12) -> CreateEngineTask (AdoptEngineTask: references on
// the task and its extra) -> start_task -> stop_task (id kept) -> delete_task
// (DestroyEngineTask: id -12, references dropped).
//
// References: the basic holds one. The step 1->2 (someone else holds the task)
// enters it in the keeper and takes a second basic reference; 2->1 tells the
// keeper and drops it. The final release runs with the count held at 1 and
// ignores the steps it causes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/DownloadInterface.h"
#include "foundation/KernelResults.h"
#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/model/Task.h"
#include "task/model/TaskAux.h"
#include "task/model/TaskExtraCore.h"
#include "task/model/TaskOwner.h"
#include "task/model/TaskStatusDetail.h"
#include "task/record/StoredColumn.h"
#include "task/record/TaskRecord.h"
#include "task/services/TaskServices.h"
#include "task/status/TaskStatusDetailWriter.h"

namespace ZkTorvane {

class CTaskBasic;

// Longest full path Rename builds, as the engine's path fields allow.
constexpr size_t kMaxRenamePath = 1024;

// Hash-received bits.
constexpr uint8_t kHashCidReceived = 1;
constexpr uint8_t kHashGcidReceived = 2;

class CTaskT : public ITaskOwner, public ITaskAux, public ITask {
public:
    CTaskT(const CTaskT&) = delete;
    CTaskT& operator=(const CTaskT&) = delete;

    // ITaskScriptOperations: the common bodies. Interface thread.
    HRESULT GetBasic(ITaskBasic** ppBasic) override;
    HRESULT GetExtra(ITaskExtra** ppExtra) override;
    // Writes the task's rows once (CreateSaveCommand). A save that cannot be
    // built or submitted is undone at once (OnInsertNotKept) and answered; one
    // whose rows the file does not keep is undone when it completes.
    HRESULT Commit() override;
    HRESULT IsCommited() override;
    // The insert of Commit was not built, not submitted, or did not keep the
    // task's rows: the task is no longer committed, so that the next Commit builds the insert
    // again, and the views hear it through the commit change (kTaskChangeCommit), as they heard the
    // commit. Interface thread.
    void OnInsertNotKept();
    HRESULT GetSavePath(os::BSTR* pPath) override;
    HRESULT SetSavePath(os::BSTR path) override;
    HRESULT GetName(os::BSTR* pName) override;
    HRESULT SetDescription(os::BSTR description) override;
    HRESULT GetDescription(os::BSTR* pDescription) override;
    HRESULT SetCacheLockLevel(uint32_t level) override;
    HRESULT GetCacheLockLevel(uint32_t* pLevel) override;
    HRESULT GetCreationTime(uint64_t* pSeconds) override;
    HRESULT GetCompletionTime(uint64_t* pSeconds) override;
    HRESULT GetRemovingToRecycleTime(uint64_t* pSeconds) override;
    HRESULT SetFileSafetyFlag(uint32_t flag) override;
    HRESULT GetFileSafetyFlag(uint32_t* pFlag) override;
    // The family's step is PrepareRename.
    HRESULT Rename(os::BSTR name) override;
    HRESULT Reserved1(uintptr_t, uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved2(uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved3(uintptr_t, uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved4(uintptr_t) override { return E_FAIL; }

    // ITaskOwner. Interface thread.
    HRESULT SetOwnerProductId(uint32_t id, bool background) override;
    HRESULT GetOwnerProductId(uint32_t* pId) override;
    HRESULT IsOwnerBackground() override;
    // ITaskAux. Interface thread.
    HRESULT GetEngineTaskId(int32_t* pEngineTaskId) override;

    // ITask internal operations with common bodies. Interface thread.
    void ResetTransferSizes() override;
    void RecoverEngineTask() override;
    void ResetStatistics() override;
    CTaskRecord* GetTaskRecord() override;
    HRESULT EnsureEngineTask(int32_t* pEngineTaskId) override;
    void NotifyEngineTaskStarted() override;
    void OnEngineTaskStopping() override;
    void OnEngineTaskStopped() override;
    void OnEngineTaskDeleting() override;
    void OnEngineTaskDeleted() override;
    void OnSucceeded() override;

    // The engine task. Interface thread.
    // S_OK without an engine task or when the engine answers 0 or -3; the id is kept.
    HRESULT StopEngineTask();
    // Deletes the engine task and drops the references AdoptEngineTask took.
    void DestroyEngineTask();
    // The engine task of a failed task stays only until the engine answers a
    // question about it (the engine forgets the answer with the task): the next
    // StartTask destroys it first, so that the task runs on a new engine task.
    // DestroyEngineTask clears the mark.
    void KeepEngineTaskForAnswer();
    bool IsEngineTaskKeptForAnswer() const;
    // Refuses a forbidden task (Failed, failure code 17, E_FAIL); else creates
    // or continues the engine task and starts it. Answers EnsureEngineTask's
    // result, which refuses a name that is not joinable (failure code 22,
    // E_INVALIDARG, no engine task). A given engine task is adopted or deleted.
    HRESULT StartTask(int32_t* pEngineTaskId);
    // For the families' CreateEngineTask: stores the id, runs
    // SyncStatusDetailFlags and takes the references DestroyEngineTask drops.
    void AdoptEngineTask(int32_t engineTaskId);
    // For the families' engine-task creations: an answer that says a file is in
    // the way becomes the task's failure code (kFailurePathTaken); any other
    // leaves the code as it is.
    void NoteEngineCreationAnswer(int32_t answer);
    // For every path that refuses a given engine task: deletes *pEngineTaskId
    // (unless NoEngineTask) and sets it to NoEngineTask. The caller handed the
    // task over, so one not adopted would stay in the engine.
    static void DropGivenEngineTask(int32_t* pEngineTaskId);
    int32_t GetEngineTask() const;
    // The task's file entries: 1 here, the torrent's files for BitTorrent.
    virtual uint32_t GetFileEntryCount() const { return 1; }

    // Links and life. Interface thread.
    // A new task of its task manager: new id, StandBy, keeper, creation time.
    [[nodiscard]] HRESULT RegisterNewTask();
    // *ppCopy = a copy of this task (new basic, extra and task object) entered
    // in the keeper, with one reference; E_FAIL without a task manager.
    [[nodiscard]] HRESULT Duplicate(os::ComPtr<ITask>* ppCopy);
    // 1 when nobody but its owners holds the task (IsHeldBesidesOwners), it is
    // committed, its extra (if any) persistent and its cache lock level 0.
    int CanUnload() const;
    // True while somebody besides its owners holds the task: its basic and
    // what its extra holds on it (ITaskExtraCore::CountTaskReferences) are
    // the owners' references, so a task only they hold may be unloaded.
    bool IsHeldBesidesOwners() const;
    // Tells the keeper when the task comes to be held besides its owners
    // (RegisterTask, with a second reference on the basic) or no longer is
    // (OnTaskReleased), also after a release that leaves a task the keeper
    // listed as in use with its owners alone. Every reference step runs it
    // (released: a step down), and so does every change of what the owners
    // hold (the extra's link and its channel information) and of the manager.
    void ReviewHolders(bool released);
    void SetTaskBasic(CTaskBasic* basic);
    CTaskBasic* GetTaskBasic() const;
    void SetExtra(ITaskExtraCore* extra);
    ITaskExtraCore* GetExtraCore() const;
    // The family's status detail (counted), detached when this task goes away.
    template <class Detail>
    void SetStatusDetail(Detail* detail) {
        SetStatusDetail(detail, detail);
    }
    void SetStatusDetail(ITaskStatusDetail* detail, ITaskStatusDetailWriter* writer);
    // The figures of the record in the status detail (the families'
    // SyncStatusDetailFlags start with it).
    void SyncStatusDetailFromRecord();
    ITaskStatusDetail* GetStatusDetailObject() const;
    void SetTaskMgr(ITaskManagerServices* manager);
    ITaskManagerServices* GetTaskMgr() const;
    uint32_t* GetKeeperEntry();
    // The task leaves the kernel (DetachTask): forgets the task manager, so
    // that no later reference step reaches it (the keeper's purge that follows
    // takes the keeper position off); its setters then change memory only.
    void DetachFromTaskMgr();
    // The task manager lets go of the task at its shut-down: forgets it, so
    // that no later reference step reaches it; the setters that would store a
    // column are then refused (kKernelNotReady), as for a manager gone.
    void ForgetTaskMgr();
    // ORs CID (1) and GCID (2) in; fires P2pUploadAllowed when both become set.
    // 1 when both are set.
    int AddHashReceivedFlags(uint8_t bits);
    uint32_t GetLastProgressTick() const;
    void SetLastProgressTick(uint32_t tick);
    uint32_t GetContinuability() const;
    void SetContinuability(uint32_t state);

    // Set-if-changed record setters: 1 when the stored value changed. Memory only.
    int UpdateName(const std::u16string& name);
    int UpdateDescription(const std::u16string& description);
    // Normalised to end in exactly one separator (an empty path stays empty).
    int UpdateSavePath(const std::u16string& path);
    int UpdateFileCreated(bool created);
    // Not forced, only a larger value is taken.
    int UpdateReceiveValidSize(uint64_t size, bool force);
    // 0 is ignored unless forced.
    int UpdateReceiveSize(uint64_t size, bool force);
    int UpdateSendSize(uint64_t size, bool force);
    int UpdateResourceSize(uint64_t size, bool force);
    int UpdateCompletionTime(CChangeStamp time);
    int UpdateDownloadingPeriod(uint64_t seconds);
    int UpdateRemovingToRecycleTime(CChangeStamp time);
    int UpdateCreationTime(CChangeStamp time);
    int UpdateFileSafetyFlag(uint32_t flag);
    // The owner word: id & 0x7FFFFFFF, bit 31 for a background owner.
    int UpdateOwnerProductId(uint32_t id, bool background);

    // Persisted setters: memory, then the column when it changed and the task
    // is persistent in its task manager.
    // E_INVALIDARG for null or for a name that is not one path component
    // (nothing changes); S_FALSE unchanged or without a task manager (memory
    // only). A write that cannot be submitted is answered, the name stays and
    // nothing is announced. A submitted write that the file does not keep
    // brings the name back to the file's once no other write of it is under
    // way, announced as the change was (change mask and NameChanged); when
    // renames alone changed the name since, the file goes back with it.
    HRESULT SetName(const char16_t* name);
    void SetFileCreated(bool created);
    // 1 when persisted.
    int SetResourceSize(uint64_t size, bool force);
    void SetCompletionTimeNow();
    // The columns Description (kUpdateTaskBaseDescription), FileSafetyFlag
    // (kUpdateTaskBaseFileSafetyFlag) and OwnerProductId
    // (kUpdateTaskBaseOwnerProductId): memory, then the column when it changed
    // and the task is persistent in its task manager. S_FALSE unchanged; a
    // write that cannot be submitted is answered and memory goes back to what
    // it was. A submitted write that the file does not keep (a held lock, a
    // full disk) brings memory back to the file's value once no other write of
    // it is under way, announced as the change was (the description's change
    // mask and DescriptionChanged, FileSafetyFlagChanged; the owner id has no
    // event).
    HRESULT SaveDescription(const std::u16string& description);
    HRESULT SaveFileSafetyFlag(uint32_t flag);
    HRESULT SaveOwnerProductId(uint32_t id, bool background);

    // The body of ITask::SetSavePath for a folder already read (the contract
    // is there): the views hear kTaskChangeSavePath, the task manager fires
    // SavePathChanged, then, changed or not, OnSavePathChanged(the folder
    // before). A family's refresh that sees the folder move uses it too.
    HRESULT ChangeSavePath(const std::u16string& folder);
    // The body of ITask::SetDescription for a text already read. The
    // description is saved (SaveDescription); when it changed and the task has
    // a task manager, the views hear kTaskChangeDescription (once their
    // categories are loaded) and DescriptionChanged fires once.
    HRESULT ChangeDescription(const std::u16string& description);
    // The body of ITask::Rename for a name already read. S_OK once the file
    // moved and the name's write was submitted; its outcome arrives later
    // (SetName).
    HRESULT RenameFile(const std::u16string& name);

    // True when the name may be joined to the save folder, empty (not named
    // yet) or one path component, and the save folder has no ".." step. A
    // stored place that is neither came from a damaged or hostile row.
    bool HasJoinablePlace() const;

    // Seconds downloaded, the running clock included.
    uint64_t GetDownloadingPeriod() const;
    // The count of resources the engine task uses, which the views show; 0
    // unless the family counts them (P2SP reads it from its status detail).
    virtual uint32_t UsingResourceCount() const { return 0; }
    // Bytes a second from the status detail; 0 without one.
    uint32_t GetCurrentDownloadSpeed() const;
    uint32_t GetCurrentUploadSpeed() const;
    // Starts (non-zero tick, clock stopped) or stops (0) the clock; 1 when it did.
    int SetDownloadingStartTick(uint32_t tick);

protected:
    // record: the family's record, which this layer reads and writes (the family
    // constructs it after this base; it is only used later).
    explicit CTaskT(CTaskRecord* record);
    ~CTaskT();

    // os::ComObject hooks.
    void OnReferenceStep(uint32_t from, uint32_t to);
    void FinalRelease();

    // Writes go out for a task of a task manager without an extra or with a
    // persistent one; null otherwise.
    ITaskUpdateSink* PersistentSink() const;
    // The category manager once its categories are loaded, else null.
    ITaskCategoryManager* LoadedCategories() const;
    // The last step of RecoverEngineTask, once the engine task of a starting or
    // running task was lost, the status walked to StartWaiting or Stopped and
    // the four engine-task hooks ran: starts the task again through its basic
    // (a task waiting in the queue stays there). A family whose task starts
    // its engine task another way overrides it. Interface thread.
    virtual void RestartAfterLostEngineTask();
    // The last step of ChangeSavePath: the family's note to the engine (a
    // succeeded task's file moved from oldFolder). Interface thread.
    virtual void OnSavePathChanged(const std::u16string& oldFolder) { (void)oldFolder; }
    // The family's step of Rename before the move, for a name that is one path
    // component and not the task's own: *pFrom and *pTo = the full paths of the
    // file or folder under its name and under newName, once whatever holds the
    // file let go of it. The default joins each name to the save folder and
    // answers E_FAIL for a folder that is not absolute, a stored name that is
    // not one component, or a path longer than kMaxRenamePath. Interface thread.
    virtual HRESULT PrepareRename(const std::u16string& newName, std::u16string* pFrom,
                                  std::u16string* pTo);

private:
    // The name a Rename moved the file to, and whether the engine heard of
    // the move (the Rename has finished).
    struct RenamedFile {
        std::u16string name;
        bool engineTold = false;
    };

    HRESULT CopyText(const std::u16string& text, bool emptyAsNull, os::BSTR* pText) const;
    // kKernelNotReady once the task manager the task was made for has shut
    // down: the setters that would store a column then change nothing.
    HRESULT CheckTaskMgr() const;
    // Submits the write of a record field that was `before` through
    // submit(done), tracked in column (see the Save setters).
    template <class T, class Submit>
    HRESULT SubmitTrackedWrite(CStoredColumn<T> CTaskT::*column, T CTaskRecord::*field,
                               const T& before, void (CTaskT::*announce)(), Submit submit);
    void AnnounceDescription();
    void AnnounceFileSafetyFlag();
    // SetName; fileMoved: a Rename moved the file to the new name.
    HRESULT StoreName(const char16_t* name, bool fileMoved);
    // Announces the name that replaced `from`.
    void AnnounceName(const std::u16string& from);
    // The name went back from `shown` to the file's; a file a Rename moved
    // to `shown` goes back with it, never over another file.
    void OnNameNotKept(const std::u16string& shown);

    uint32_t m_keeperPosition GUARDED_BY(m_thread) = 0;
    // The live count, as the reference steps report it (created at 1).
    uint32_t m_references GUARDED_BY(m_thread) = 1;
    int32_t m_engineTaskId GUARDED_BY(m_thread) = NoEngineTask;
    uint32_t m_lastProgressTick GUARDED_BY(m_thread) = 0;
    uint32_t m_continuability GUARDED_BY(m_thread) = 0;
    uint8_t m_hashReceived GUARDED_BY(m_thread) = 0;
    bool m_goingAway GUARDED_BY(m_thread) = false;
    os::ComPtr<CTaskBasic> m_basic GUARDED_BY(m_thread);
    // The second basic reference while someone besides the basic holds the task.
    os::ComPtr<CTaskBasic> m_keeperBasicReference GUARDED_BY(m_thread);
    os::ComPtr<ITaskExtraCore> m_extra GUARDED_BY(m_thread);
    os::ComPtr<ITaskStatusDetail> m_statusDetail GUARDED_BY(m_thread);
    ITaskStatusDetailWriter* m_statusDetailWriter GUARDED_BY(m_thread) =
        nullptr;  // the same object
    // The references an engine task holds on the task and its extra.
    os::ComPtr<ITask> m_engineTaskSelf GUARDED_BY(m_thread);
    bool m_engineTaskKeptForAnswer GUARDED_BY(m_thread) = false;
    os::ComPtr<ITaskExtraCore> m_engineTaskExtra GUARDED_BY(m_thread);
    // Cut when the manager shuts down: a caller may hold the object past it.
    os::WeakPtr<ITaskManagerServices> m_taskMgr GUARDED_BY(m_thread);
    // Set for a task of a task manager until a deletion detaches it: with the
    // weak pointer cut, the manager has shut down.
    bool m_madeForTaskMgr GUARDED_BY(m_thread) = false;
    CTaskRecord* m_record GUARDED_BY(m_thread);
    // The file's side of the columns the Save setters write.
    CStoredColumn<std::u16string> m_storedDescription GUARDED_BY(m_thread);
    CStoredColumn<uint32_t> m_storedFileSafetyFlag GUARDED_BY(m_thread);
    CStoredColumn<uint32_t> m_storedOwnerWord GUARDED_BY(m_thread);
    CStoredColumn<std::u16string> m_storedName GUARDED_BY(m_thread);
    // Set while renames alone changed the name since the file's value: the
    // file sits under the name the last of them gave it.
    std::optional<RenamedFile> m_renamedFile GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
    // The writes' outcomes reach the task only while it lives.
    os::WeakPtrFactory<CTaskT> m_weakFactory{this};
};

// Merges a family interface's repeated script slots with CTaskT's bodies: one
// override here serves both. The family gives the rest.
template <class... Family>
class CTaskInterfacesT : public Family..., public CTaskT {
public:
    HRESULT GetBasic(ITaskBasic** p) override { return CTaskT::GetBasic(p); }
    HRESULT GetExtra(ITaskExtra** p) override { return CTaskT::GetExtra(p); }
    HRESULT Commit() override { return CTaskT::Commit(); }
    HRESULT IsCommited() override { return CTaskT::IsCommited(); }
    HRESULT GetSavePath(os::BSTR* p) override { return CTaskT::GetSavePath(p); }
    HRESULT SetSavePath(os::BSTR p) override { return CTaskT::SetSavePath(p); }
    HRESULT GetName(os::BSTR* p) override { return CTaskT::GetName(p); }
    HRESULT SetDescription(os::BSTR d) override { return CTaskT::SetDescription(d); }
    HRESULT GetDescription(os::BSTR* p) override { return CTaskT::GetDescription(p); }
    HRESULT SetCacheLockLevel(uint32_t l) override { return CTaskT::SetCacheLockLevel(l); }
    HRESULT GetCacheLockLevel(uint32_t* p) override { return CTaskT::GetCacheLockLevel(p); }
    HRESULT GetCreationTime(uint64_t* p) override { return CTaskT::GetCreationTime(p); }
    HRESULT GetCompletionTime(uint64_t* p) override { return CTaskT::GetCompletionTime(p); }
    HRESULT GetRemovingToRecycleTime(uint64_t* p) override {
        return CTaskT::GetRemovingToRecycleTime(p);
    }
    HRESULT SetFileSafetyFlag(uint32_t f) override { return CTaskT::SetFileSafetyFlag(f); }
    HRESULT GetFileSafetyFlag(uint32_t* p) override { return CTaskT::GetFileSafetyFlag(p); }
    HRESULT Rename(os::BSTR n) override { return CTaskT::Rename(n); }

protected:
    explicit CTaskInterfacesT(CTaskRecord* record) : CTaskT(record) {}
    ~CTaskInterfacesT() = default;
};

}  // namespace ZkTorvane
