/*
 * Keeps one task's record, its engine task and its links to basic, extra and task manager in step
 * with storage and listeners. A start runs through StartTask, EnsureEngineTask and
 * CreateEngineTask, and AdoptEngineTask records the result together with a reference of the task
 * to itself, which DestroyEngineTask drops. The Update setters change memory alone, while tracked
 * writes also go to storage and put the old value back if it is not kept. ReviewHolders compares
 * the reference count with the owners' share to decide whether the task manager's keeper holds the
 * basic.
 */
#include "task/core/TaskT.h"

#include <string>
#include <utility>

#include "engine/DownloadInterface.h"
#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "foundation/StoreIfChanged.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskBasic.h"
#include "task/extra/EngineErrorCode.h"
#include "task/model/TaskAdditionalFlag.h"
#include "task/record/TaskExtraRecord.h"

namespace ZkTorvane {

namespace {

using zk::win32::StoreIfChanged;

constexpr char16_t kSeparator = u'/';

// The path with exactly one trailing separator; an empty path stays empty.
std::u16string WithOneTrailingSeparator(const std::u16string& path) {
    // Without this test an empty path would turn into the root folder.
    if (path.empty()) return path;
    const size_t end = path.find_last_not_of(kSeparator);
    // For "/a//" two characters are kept and the result is "/a/". A path of separators alone keeps
    // none and becomes a single "/".
    const size_t kept = end == std::u16string::npos ? 0 : end + 1;
    // One allocation: a folder is stored once per task at load.
    std::u16string folder;
    folder.reserve(kept + 1);
    folder.append(path, 0, kept).push_back(kSeparator);
    return folder;
}

// The text after the last '.', empty without one.
std::u16string ExtensionOf(const std::u16string& name) {
    // Only the last dot counts, so "a.tar.gz" gives "gz". A name ending in a dot gives the same
    // empty text as one without a dot.
    size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

int StoreStamp(CChangeStamp* field, CChangeStamp value) { return field->Assign(value); }

// What a failed move of Rename answers for the system's error.
HRESULT RenameFailure(uint32_t error) {
    switch (error) {
        case os::kErrorFileNotFound:
        case os::kErrorPathNotFound:
            return kFileNotFound;
        case os::kErrorFileExists:
        case os::kErrorAlreadyExists:
            return kTargetNameExists;
        default:
            return E_FAIL;
    }
}

// Elapsed whole seconds since start, through a wrap of the tick counter.
uint64_t SecondsSince(uint32_t start) {
    // The 32-bit difference stays right across the wrap: a start at 0xFFFFFC18 and a tick of 1000
    // lie 2000 ms apart, which is 2 seconds. This holds for spans below 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(os::TickCount() - start) / 1000;
}

}  // namespace

// The record is kept as a pointer and used without null checks, so it must be valid for as long as
// the task lives.
CTaskT::CTaskT(CTaskRecord* record) : m_record(record) {}

CTaskT::~CTaskT() {
    ZK_ASSERT_THREAD(m_thread);
    // A script may keep the detail; it must not reach this task any more.
    if (m_statusDetailWriter) m_statusDetailWriter->DetachTask();
}

// ITaskScriptOperations.

HRESULT CTaskT::GetBasic(ITaskBasic** ppBasic) {
    ZK_ASSERT_THREAD(m_thread);
    // A target that already holds an interface is refused as well, since overwriting it would leak
    // that reference. On success the caller owns the one QueryInterface adds.
    if (!ppBasic || *ppBasic) return E_INVALIDARG;
    if (!m_basic) return kTaskWithoutBasic;
    return static_cast<ITaskBasic*>(m_basic.Get())
        ->QueryInterface(ITaskBasic::kIid, reinterpret_cast<void**>(ppBasic));
}

HRESULT CTaskT::GetExtra(ITaskExtra** ppExtra) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppExtra || *ppExtra) return E_INVALIDARG;
    if (!m_extra) return kExtraNotLoaded;
    return m_extra->QueryInterface(ITaskExtra::kIid, reinterpret_cast<void**>(ppExtra));
}

// Makes a new task a stored one. A repeated call finds the flag and answers S_OK at once. A task
// whose extra is not persistent is committed in memory and gets no rows.
HRESULT CTaskT::Commit() {
    ZK_ASSERT_THREAD(m_thread);
    os::DebugOutput(std::string_view("CTaskT< TBase >::Commit"));
    if (m_record->IsCommitted()) return S_OK;
    if (!m_taskMgr) return E_FAIL;
    if (ITaskCategoryManager* categories = LoadedCategories())
        categories->DispatchTaskChange(m_basic.Get(), kTaskChangeCommit);
    // Set before CreateSaveCommand, because OnInsertNotKept acts only on a task that carries the
    // flag and has to be able to take it back.
    m_record->flags |= kTaskRecordCommitted;
    if (m_extra && !m_extra->IsPersistent()) return S_OK;
    HRESULT hr = CreateSaveCommand();
    // A committed task without rows would never be written again.
    if (FAILED(hr)) OnInsertNotKept();
    return FAILED(hr) ? hr : S_OK;
}

// Takes back a commit whose insert failed. With the flag cleared, a later Commit tries again
// instead of answering S_OK, and the categories get the same notice that Commit sent.
void CTaskT::OnInsertNotKept() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_record->IsCommitted()) return;
    m_record->flags &= ~kTaskRecordCommitted;
    if (ITaskCategoryManager* categories = LoadedCategories())
        categories->DispatchTaskChange(m_basic.Get(), kTaskChangeCommit);
}

// S_FALSE passes SUCCEEDED, so a caller has to compare the answer with S_OK.
HRESULT CTaskT::IsCommited() {
    ZK_ASSERT_THREAD(m_thread);
    return m_record->IsCommitted() ? S_OK : S_FALSE;
}

HRESULT CTaskT::GetSavePath(os::BSTR* pPath) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyText(m_record->savePath, false, pPath);
}

// An empty name answers S_OK and leaves *pName null, while an empty save path or description comes
// back as an allocated empty string.
HRESULT CTaskT::GetName(os::BSTR* pName) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyText(m_record->name, true, pName);
}

HRESULT CTaskT::GetDescription(os::BSTR* pDescription) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyText(m_record->description, false, pDescription);
}

// The level is replaced, not counted, so two holders setting 1 are undone by a single 0. Any level
// but 0 makes CanUnload answer 0.
HRESULT CTaskT::SetCacheLockLevel(uint32_t level) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record->cacheLockLevel, level) ? S_OK : S_FALSE;
}

HRESULT CTaskT::GetCacheLockLevel(uint32_t* pLevel) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pLevel) return E_INVALIDARG;
    *pLevel = m_record->cacheLockLevel;
    return S_OK;
}

HRESULT CTaskT::GetCreationTime(uint64_t* pSeconds) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSeconds) return E_INVALIDARG;
    *pSeconds = m_record->creationTime.GetSeconds();
    return S_OK;
}

HRESULT CTaskT::GetCompletionTime(uint64_t* pSeconds) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSeconds) return E_INVALIDARG;
    *pSeconds = m_record->completionTime.GetSeconds();
    return S_OK;
}

HRESULT CTaskT::GetRemovingToRecycleTime(uint64_t* pSeconds) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSeconds) return E_INVALIDARG;
    *pSeconds = m_record->removingToRecycleTime.GetSeconds();
    return S_OK;
}

HRESULT CTaskT::GetFileSafetyFlag(uint32_t* pFlag) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pFlag) return E_INVALIDARG;
    *pFlag = m_record->fileSafetyFlag;
    return S_OK;
}

// ITaskOwner, ITaskAux.

HRESULT CTaskT::GetOwnerProductId(uint32_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    *pId = m_record->ownerWord & kOwnerProductIdMask;
    return S_OK;
}

HRESULT CTaskT::IsOwnerBackground() {
    ZK_ASSERT_THREAD(m_thread);
    return (m_record->ownerWord & kOwnerBackground) ? S_OK : S_FALSE;
}

HRESULT CTaskT::GetEngineTaskId(int32_t* pEngineTaskId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pEngineTaskId) return E_INVALIDARG;
    *pEngineTaskId = m_engineTaskId;
    return S_OK;
}

// ITask internal operations.

void CTaskT::ResetTransferSizes() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_statusDetailWriter) return;
    // Only the sizes shown by the status detail go back to zero here. The record's totals belong
    // to ResetStatistics.
    m_statusDetailWriter->SetReceiveSize(0, true);
    m_statusDetailWriter->SetSendSize(0);
}

// Brings the task to an orderly end of its engine task and starts it again if it had been running.
// A task that was already stopping ends as Stopped, and in other states the engine task is simply
// destroyed.
void CTaskT::RecoverEngineTask() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_engineTaskId == NoEngineTask || !m_basic) return;
    // Destroying the engine task drops a reference that may be the last but ours.
    os::ComPtr<ITask> self(static_cast<ITask*>(this));
    os::ComPtr<CTaskBasic> basic = m_basic;
    // The queue starts a task through its basic, which a pre-download cannot take:
    // a pre-download stops, as a background task does, and its family starts it again.
    const bool preDownload = m_extra && m_extra->IsPreDownload();
    // Remembered because the steps below overwrite the status, and only a task that was
    // start-pending or started goes through the stop hooks and the restart.
    const uint32_t before = basic->GetStatusValue();
    // The status moves one step at a time: StartPending becomes Started and then StartWaiting. For
    // a background task or a pre-download, Started becomes StopPending and then Stopped.
    if (basic->GetStatusValue() == TS_StartPending) basic->SetStatus(TS_Started);
    if (basic->GetStatusValue() == TS_Started) {
        const bool waits = !preDownload && !basic->IsBackgroundFlag();
        basic->SetStatus(waits ? TS_StartWaiting : TS_StopPending);
    }
    if (basic->GetStatusValue() == TS_StopPending) basic->SetStatus(TS_Stopped);
    DestroyEngineTask();
    if (before != TS_StartPending && before != TS_Started) return;
    // The engine task died without these.
    OnEngineTaskStopping();
    OnEngineTaskStopped();
    OnEngineTaskDeleting();
    OnEngineTaskDeleted();
    RestartAfterLostEngineTask();
}

void CTaskT::RestartAfterLostEngineTask() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_basic) (void)m_basic->StartAsync(nullptr, 0);
}

// Forgets what an earlier download achieved, for when the engine had to create its task anew and
// old totals would describe data it does not count. Name, folder, resource size and creation time
// stay, and a running downloading clock is not stopped.
void CTaskT::ResetStatistics() {
    ZK_ASSERT_THREAD(m_thread);
    m_record->totalReceiveSize = 0;
    m_record->totalSendSize = 0;
    m_record->flags &= ~kTaskRecordFileCreated;
    m_record->completionTime.Reset();
    m_record->downloadingPeriod = 0;
    m_record->totalReceiveValidSize = 0;
    if (m_statusDetailWriter) m_statusDetailWriter->SetTotalReceiveValidSize(0, true);
    if (m_extra) {
        m_extra->ResetForRedownload();
        m_extra->ClearSocketConnectInfo();
    }
}

CTaskRecord* CTaskT::GetTaskRecord() {
    ZK_ASSERT_THREAD(m_thread);
    return m_record;
}

// Leaves the task with an engine task, or answers why it has none. The caller may bring one in
// *pEngineTaskId. Whatever id is still there after creation is deleted, so a family that adopts it
// must set the variable to NoEngineTask, or the engine task now in use would be deleted with it.
HRESULT CTaskT::EnsureEngineTask(int32_t* pEngineTaskId) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_extra) {
        // Option bits 0 to 2 are cleared on each call, even when the engine task exists already.
        for (uint32_t bit = 0; bit < 3; ++bit) (void)m_extra->SetOptionBit(bit, false);
    }
    HRESULT hr = S_OK;
    if (m_engineTaskId == NoEngineTask) {
        // The engine joins the name to the save folder.
        if (!HasJoinablePlace()) {
            DropGivenEngineTask(pEngineTaskId);
            if (m_extra) m_extra->SetFailureErrorCode(kFailureUnsafeName);
            return E_INVALIDARG;
        }
        hr = CreateEngineTask(pEngineTaskId);
        // Done before the settings are applied, so the extra is reset first and then passes its
        // settings on to the new engine task.
        if (hr == kEngineTaskCreatedAnew) ResetStatistics();
    }
    // The task has its engine task already, or the family did not adopt it.
    DropGivenEngineTask(pEngineTaskId);
    if (m_engineTaskId == NoEngineTask) return hr;
    // Also reached with an engine task that existed before: the shown sizes begin at zero again
    // and the extra's settings are applied once more.
    ResetTransferSizes();
    if (m_extra) (void)m_extra->ApplySettingsToEngine();
    return hr;
}

void CTaskT::NotifyEngineTaskStarted() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_engineTaskId == NoEngineTask) return;
    OnEngineTaskStarted();
    if (m_extra) m_extra->OnEngineTaskStarted();
}

void CTaskT::OnEngineTaskStopping() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_extra) m_extra->OnEngineTaskStopping();
}

void CTaskT::OnEngineTaskStopped() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_extra) m_extra->OnEngineTaskStopped();
}

void CTaskT::OnEngineTaskDeleting() {
    ZK_ASSERT_THREAD(m_thread);
    // The hash bits belong to the engine task that is going. Cleared, they let
    // AddHashReceivedFlags announce the upload again for the next one.
    m_hashReceived = 0;
    // DestroyEngineTask calls this before delete_task, so the flow is added while the engine task
    // still exists.
    if (m_taskMgr) m_taskMgr->AddTaskFlowToTotal(this);
    if (m_extra) m_extra->OnEngineTaskDeleting();
}

void CTaskT::OnEngineTaskDeleted() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_extra) m_extra->OnEngineTaskDeleted();
}

// Settles a finished download: both received totals become the resource size, the status turns to
// Succeeded, and the totals go to storage in one write if either of them changed.
void CTaskT::OnSucceeded() {
    ZK_ASSERT_THREAD(m_thread);
    SetCompletionTimeNow();
    const uint64_t size = m_record->resourceSize;
    // A single | makes both updates run, where || would skip the second once the first reports a
    // change. The force argument lets the valid size go down to the resource size and lets a size
    // of 0 be stored.
    const int changed = UpdateReceiveValidSize(size, true) | UpdateReceiveSize(size, true);
    if (m_statusDetail) SyncStatusDetailFlags();
    if (m_extra) m_extra->RefreshChannelData(kChannelRefreshSucceeded, true);
    // The status changes after the sizes and the completion time, so whoever reacts to Succeeded
    // reads final values.
    if (m_basic) m_basic->SetStatus(TS_Succeeded);
    ITaskUpdateSink* sink = PersistentSink();
    if (!changed || !sink) return;
    (void)sink->UpdateTaskBaseTotalReceiveSize(
        m_basic ? m_basic->GetTaskId() : -1, static_cast<int64_t>(m_record->totalReceiveSize),
        static_cast<int64_t>(m_record->totalReceiveValidSize),
        static_cast<int64_t>(m_record->totalSendSize),
        static_cast<int64_t>(GetDownloadingPeriod()));
}

// The engine task.

HRESULT CTaskT::StopEngineTask() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_engineTaskId == NoEngineTask) return S_OK;
    OnEngineTaskStopping();
    const int32_t result = CallEngine<&EngineFunctionTable::stop_task>(m_engineTaskId);
    os::DebugOutput("PendingTrack : StopTask(" + std::to_string(m_engineTaskId) +
                    "), lResult = " + std::to_string(result));
    // Runs whatever stop_task answered, so that each stopping hook is followed by its stopped
    // hook.
    OnEngineTaskStopped();
    return (result == 0 || result == -3) ? S_OK : E_FAIL;
}

// Ends the engine task and all the state tied to it. Without one it does nothing, which lets
// FinalRelease and the recovery call it freely.
void CTaskT::DestroyEngineTask() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_engineTaskId == NoEngineTask) return;
    // The hook needs an engine task that still exists. Its counterpart below runs after the
    // delete, but before m_engineTaskId is cleared.
    OnEngineTaskDeleting();
    (void)CallEngine<&EngineFunctionTable::delete_task>(m_engineTaskId);
    OnEngineTaskDeleted();
    // Stops the downloading clock, which adds the seconds of this run to the stored period.
    SetDownloadingStartTick(0);
    m_engineTaskId = NoEngineTask;
    m_engineTaskKeptForAnswer = false;
    // The files of a forbidden task go only after the engine has been told to delete its task, as
    // it may have them open until then.
    if (m_extra && (m_extra->GetExtraRecord()->flagWord & kExtraRecordForbidden)) DeleteDataFiles();
    m_engineTaskExtra = nullptr;
    // Last: it may be the reference that keeps this object alive.
    os::ComPtr<ITask> self = std::move(m_engineTaskSelf);
}

void CTaskT::KeepEngineTaskForAnswer() {
    ZK_ASSERT_THREAD(m_thread);
    // Without an engine task the mark is not set, since it would stay behind and make StartTask
    // destroy the next one.
    if (m_engineTaskId != NoEngineTask) m_engineTaskKeptForAnswer = true;
}

bool CTaskT::IsEngineTaskKeptForAnswer() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_engineTaskKeptForAnswer;
}

// Refuses a forbidden task, clears away an engine task kept for an answer, then ensures an engine
// task and starts it. The value returned is that of EnsureEngineTask, so it says whether an engine
// task could be had, not whether the engine agreed to start it.
HRESULT CTaskT::StartTask(int32_t* pEngineTaskId) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_basic && m_extra && (m_extra->GetExtraRecord()->flagWord & kExtraRecordForbidden)) {
        // Holds the task through DestroyEngineTask, which may drop the last other reference,
        // because m_extra and m_basic are still used afterwards. If there was an engine task,
        // destroying it also deletes the data files, as it tests the same flag.
        os::ComPtr<ITask> self(static_cast<ITask*>(this));
        DropGivenEngineTask(pEngineTaskId);
        (void)StopEngineTask();
        DestroyEngineTask();
        m_extra->SetFailureErrorCode(kFailureForbidden);
        m_basic->SetStatus(TS_Failed);
        return E_FAIL;
    }
    // A failed engine task kept for an answer would run on with its failure;
    // destroying it may drop the last reference but ours.
    os::ComPtr<ITask> self;
    if (m_engineTaskKeptForAnswer) {
        self = os::ComPtr<ITask>(static_cast<ITask*>(this));
        DestroyEngineTask();
    }
    (void)zk::win32::CreateDirectoryTree(m_record->savePath.c_str());
    // Listeners hear of the start before the engine task is made, and also when making it then
    // fails.
    if (m_taskMgr) m_taskMgr->FireTaskPreStarted(this);
    HRESULT hr = EnsureEngineTask(pEngineTaskId);
    if (m_engineTaskId == NoEngineTask) return hr;
    const int32_t started = CallEngine<&EngineFunctionTable::start_task>(m_engineTaskId);
    // Neither started nor running already: the next refresh reports the status.
    if (started != 0 && started != -2) return hr;
    NotifyEngineTaskStarted();
    if (m_continuability == 2) m_continuability = 0;
    m_lastProgressTick = 0;
    return hr;
}

void CTaskT::AdoptEngineTask(int32_t engineTaskId) {
    ZK_ASSERT_THREAD(m_thread);
    m_engineTaskId = engineTaskId;
    SyncStatusDetailFlags();
    // While it has an engine task the task holds a reference to itself, so it cannot vanish when
    // the last outside holder lets go. DestroyEngineTask ends this cycle.
    m_engineTaskSelf = os::ComPtr<ITask>(static_cast<ITask*>(this));
    // Remembers the extra this engine task belongs to, as SetExtra may put another one into
    // m_extra in the meantime.
    m_engineTaskExtra = m_extra;
}

void CTaskT::NoteEngineCreationAnswer(int32_t answer) {
    ZK_ASSERT_THREAD(m_thread);
    // Only an answer that maps to a taken path is recorded. Other answers leave the extra's
    // failure code as it was.
    if (m_extra && MapEngineErrorCode(answer) == kFailurePathTaken)
        m_extra->SetFailureErrorCode(kFailurePathTaken);
}

void CTaskT::DropGivenEngineTask(int32_t* pEngineTaskId) {
    // A null pointer means the caller brought no engine task. The variable is cleared after the
    // delete, so the id cannot be used or deleted a second time.
    if (!pEngineTaskId || *pEngineTaskId == NoEngineTask) return;
    (void)CallEngine<&EngineFunctionTable::delete_task>(*pEngineTaskId);
    *pEngineTaskId = NoEngineTask;
}

int32_t CTaskT::GetEngineTask() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_engineTaskId;
}

// Links and life.

HRESULT CTaskT::RegisterNewTask() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_taskMgr || !m_basic) return E_FAIL;
    int64_t id = -1;
    HRESULT hr = m_taskMgr->NewTaskId(&id);
    if (FAILED(hr)) return hr;
    // The id has to be set before ReviewHolders below, which passes over a basic whose id is still
    // -1.
    m_basic->SetTaskId(id);
    m_basic->SetStatusBits(TS_StandBy);
    os::ComPtr<ITaskAdditionalFlag> flags;
    if (m_extra && SUCCEEDED(m_extra->QueryInterface(ITaskAdditionalFlag::kIid, flags.PutVoid())))
        (void)flags->SetAdditionalFlag(0, false);
    // Held by its builder, the task enters as held; else as it stands.
    ReviewHolders(false);
    // ReviewHolders has registered the task already if it took the keeper's reference, so this
    // covers a task nobody else holds.
    if (!m_keeperBasicReference) m_taskMgr->RegisterTask(m_basic.Get());
    m_record->creationTime = m_taskMgr->NextChangeStamp();
    return S_OK;
}

// Builds a separate task with copies of the basic and the extra. Registration comes last, so a
// failure on the way leaves nothing registered and *ppCopy untouched. Totals, record flags and
// completion time are not copied here, and the copy gets a creation stamp of its own.
HRESULT CTaskT::Duplicate(os::ComPtr<ITask>* ppCopy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_taskMgr || !m_basic) return E_FAIL;
    os::ComPtr<CTaskBasic> basic;
    HRESULT hr = m_basic->Duplicate(&basic);
    if (FAILED(hr)) return hr;
    os::ComPtr<ITaskExtraCore> extra;
    if (m_extra) {
        hr = m_extra->Duplicate(extra.Put());
        if (FAILED(hr)) return hr;
    }
    os::ComPtr<ITask> copy;
    hr = CreateCopy(copy.Put());
    if (FAILED(hr)) return hr;
    // The family's copy is a task object on this layer.
    CTaskT* task = static_cast<CTaskT*>(copy.Get());
    ZK_ASSERT_THREAD(task->m_thread);  // made here, on this thread
    CTaskRecord* record = task->m_record;
    record->presetValue = m_record->presetValue;
    record->description = m_record->description;
    record->name = m_record->name;
    record->savePath = m_record->savePath;
    task->UpdateResourceSize(m_record->resourceSize, false);
    record->creationTime = m_taskMgr->NextChangeStamp();
    record->fileSafetyFlag = m_record->fileSafetyFlag;
    // A value with all bits set marks a background task and is no time. The copy takes over that
    // mark, while a real removal time becomes 0.
    const bool background = m_record->removingToRecycleTime.GetValue() == ~uint64_t{0};
    record->removingToRecycleTime = CChangeStamp(background ? ~uint64_t{0} : 0);
    task->SetTaskMgr(m_taskMgr.get());
    task->SetTaskBasic(basic.Get());
    // Basic and task point at each other, and both links have to stand before RegisterTask shows
    // the copy to others.
    basic->SetTaskObject(task);
    if (extra) extra->SetTask(copy.Get());
    task->SetExtra(extra.Get());
    m_taskMgr->RegisterTask(basic.Get());
    *ppCopy = std::move(copy);
    return S_OK;
}

// Answers 1 only for a task that can be loaded again from its rows and that nobody uses: an
// uncommitted or non-persistent one exists in memory alone.
int CTaskT::CanUnload() const {
    ZK_ASSERT_THREAD(m_thread);
    return (!IsHeldBesidesOwners() && m_record->IsCommitted() &&
            (!m_extra || m_extra->IsPersistent()) && m_record->cacheLockLevel == 0)
               ? 1
               : 0;
}

void CTaskT::SetTaskBasic(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    // The old basic is released at the end of the function, when m_basic already holds the new
    // one, so code run by that release does not meet a half-changed task.
    os::ComPtr<CTaskBasic> old = std::exchange(m_basic, os::ComPtr<CTaskBasic>(basic));
}

CTaskBasic* CTaskT::GetTaskBasic() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_basic.Get();
}

void CTaskT::SetExtra(ITaskExtraCore* extra) {
    ZK_ASSERT_THREAD(m_thread);
    m_extra = os::ComPtr<ITaskExtraCore>(extra);
    // What the extra holds on the task counts as the owners' from now on.
    ReviewHolders(false);
}

ITaskExtraCore* CTaskT::GetExtraCore() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_extra.Get();
}

void CTaskT::SetStatusDetail(ITaskStatusDetail* detail, ITaskStatusDetailWriter* writer) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_statusDetailWriter && m_statusDetailWriter != writer) m_statusDetailWriter->DetachTask();
    m_statusDetail = os::ComPtr<ITaskStatusDetail>(detail);
    // The writer comes and goes with its detail: clearing the detail clears it too, and later
    // updates skip it.
    m_statusDetailWriter = detail ? writer : nullptr;
}

void CTaskT::SyncStatusDetailFromRecord() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_statusDetailWriter) return;
    m_statusDetailWriter->SetTotalReceiveValidSize(m_record->totalReceiveValidSize, true);
    m_statusDetailWriter->SetTotalSendSize(m_record->totalSendSize);
    m_statusDetailWriter->SetResourceSize(m_record->resourceSize);
    m_statusDetailWriter->SetFileCreated((m_record->flags & kTaskRecordFileCreated) != 0);
    m_statusDetailWriter->SetDownloadingPeriod(GetDownloadingPeriod());
}

ITaskStatusDetail* CTaskT::GetStatusDetailObject() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_statusDetail.Get();
}

void CTaskT::SetTaskMgr(ITaskManagerServices* manager) {
    ZK_ASSERT_THREAD(m_thread);
    // Held weakly: the task does not keep the manager alive and sees null once it is gone.
    m_taskMgr = manager ? manager->GetWeakPtr() : os::WeakPtr<ITaskManagerServices>();
    // Remembered apart from the pointer, so that CheckTaskMgr can tell a task that lost its
    // manager from one made without.
    m_madeForTaskMgr = manager != nullptr;
    // Held already, the task enters its manager's keeper now.
    ReviewHolders(false);
}

ITaskManagerServices* CTaskT::GetTaskMgr() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_taskMgr.get();
}

// Unlike ForgetTaskMgr alone, this also clears m_madeForTaskMgr. A detached task goes on taking
// changes in memory, while one that merely lost its manager answers kKernelNotReady to setters
// such as SetSavePath.
void CTaskT::DetachFromTaskMgr() {
    ZK_ASSERT_THREAD(m_thread);
    ForgetTaskMgr();
    m_madeForTaskMgr = false;
}

void CTaskT::ForgetTaskMgr() {
    ZK_ASSERT_THREAD(m_thread);
    m_taskMgr = os::WeakPtr<ITaskManagerServices>();
}

uint32_t* CTaskT::GetKeeperEntry() {
    ZK_ASSERT_THREAD(m_thread);
    // The keeper writes its position through this pointer. ReviewHolders reads 0 as no entry and
    // sets it back to 0 on release.
    return &m_keeperPosition;
}

// Announces the upload once, at the step from one hash to both: the first bit alone fires nothing,
// the second fires, and repeats are silent. Bits other than these two are dropped. The answer
// tells whether both are there now, not whether something changed.
int CTaskT::AddHashReceivedFlags(uint8_t bits) {
    ZK_ASSERT_THREAD(m_thread);
    constexpr uint8_t kBoth = kHashCidReceived | kHashGcidReceived;
    const bool before = (m_hashReceived & kBoth) == kBoth;
    m_hashReceived |= bits & kBoth;
    const bool now = (m_hashReceived & kBoth) == kBoth;
    if (now && !before && m_taskMgr) m_taskMgr->FireP2pUploadAllowed(this);
    return now ? 1 : 0;
}

uint32_t CTaskT::GetLastProgressTick() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_lastProgressTick;
}
void CTaskT::SetLastProgressTick(uint32_t tick) {
    ZK_ASSERT_THREAD(m_thread);
    m_lastProgressTick = tick;
}
uint32_t CTaskT::GetContinuability() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_continuability;
}
void CTaskT::SetContinuability(uint32_t state) {
    ZK_ASSERT_THREAD(m_thread);
    m_continuability = state;
}

// Set-if-changed setters.

int CTaskT::UpdateName(const std::u16string& name) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record->name, name);
}

int CTaskT::UpdateDescription(const std::u16string& description) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record->description, description);
}

int CTaskT::UpdateSavePath(const std::u16string& path) {
    ZK_ASSERT_THREAD(m_thread);
    // Normalised before the comparison, so "/a" over a stored "/a/" counts as no change.
    return StoreIfChanged(&m_record->savePath, WithOneTrailingSeparator(path));
}

HRESULT CTaskT::SetSavePath(os::BSTR path) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    if (!path) return E_INVALIDARG;
    return ChangeSavePath(os::BstrToString(path));
}

// Asks storage first, then changes memory, then tells the listeners, so a refused write returns
// with the task as it was. An accepted write is not followed further, unlike those of
// SubmitTrackedWrite.
HRESULT CTaskT::ChangeSavePath(const std::u16string& folder) {
    ZK_ASSERT_THREAD(m_thread);
    // A folder the engine writes to must not depend on the working directory.
    if (!zk::win32::IsUsableFolder(folder)) return E_INVALIDARG;
    // A copy and not a reference, because OnSavePathChanged needs the old folder after the record
    // has changed.
    const std::u16string oldFolder = m_record->savePath;
    const std::u16string normalised = WithOneTrailingSeparator(folder);
    if (normalised != oldFolder) {
        if (ITaskUpdateSink* sink = PersistentSink()) {
            HRESULT hr = sink->UpdateTaskBaseSavePath(m_basic ? m_basic->GetTaskId() : -1,
                                                      normalised.c_str());
            if (FAILED(hr)) return hr;
        }
        m_record->savePath = normalised;
        if (ITaskCategoryManager* categories = LoadedCategories())
            categories->DispatchTaskChange(m_basic.Get(), kTaskChangeSavePath);
        if (m_taskMgr) m_taskMgr->FireTaskSavePathChanged(this);
    }
    // Called for an unchanged folder as well, so the hook has to cope with both folders being
    // equal.
    OnSavePathChanged(oldFolder);
    return S_OK;
}

int CTaskT::UpdateFileCreated(bool created) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record->flags, created ? (m_record->flags | kTaskRecordFileCreated)
                                                    : (m_record->flags & ~kTaskRecordFileCreated));
}

int CTaskT::UpdateReceiveValidSize(uint64_t size, bool force) {
    ZK_ASSERT_THREAD(m_thread);
    // Without force this total can only grow: over a stored 500, a size of 400 is ignored and 600
    // is taken.
    if (!force && size <= m_record->totalReceiveValidSize) return 0;
    return StoreIfChanged(&m_record->totalReceiveValidSize, size);
}

int CTaskT::UpdateReceiveSize(uint64_t size, bool force) {
    ZK_ASSERT_THREAD(m_thread);
    // Zero is ignored unless forced, but a smaller size above zero does replace a larger one,
    // unlike in UpdateReceiveValidSize.
    return (size != 0 || force) ? StoreIfChanged(&m_record->totalReceiveSize, size) : 0;
}

int CTaskT::UpdateSendSize(uint64_t size, bool force) {
    ZK_ASSERT_THREAD(m_thread);
    return (size != 0 || force) ? StoreIfChanged(&m_record->totalSendSize, size) : 0;
}

int CTaskT::UpdateResourceSize(uint64_t size, bool force) {
    ZK_ASSERT_THREAD(m_thread);
    return (size != 0 || force) ? StoreIfChanged(&m_record->resourceSize, size) : 0;
}

int CTaskT::UpdateCompletionTime(CChangeStamp time) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreStamp(&m_record->completionTime, time);
}

int CTaskT::UpdateDownloadingPeriod(uint64_t seconds) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record->downloadingPeriod, seconds);
}

int CTaskT::UpdateRemovingToRecycleTime(CChangeStamp time) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreStamp(&m_record->removingToRecycleTime, time);
}

int CTaskT::UpdateCreationTime(CChangeStamp time) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreStamp(&m_record->creationTime, time);
}

int CTaskT::UpdateFileSafetyFlag(uint32_t flag) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreIfChanged(&m_record->fileSafetyFlag, flag);
}

int CTaskT::UpdateOwnerProductId(uint32_t id, bool background) {
    ZK_ASSERT_THREAD(m_thread);
    // The id is masked before the background bit joins it, so id bits outside the mask are
    // dropped. GetOwnerProductId and IsOwnerBackground take the word apart again.
    return StoreIfChanged(&m_record->ownerWord,
                          (id & kOwnerProductIdMask) | (background ? kOwnerBackground : 0));
}

// Persisted setters.

HRESULT CTaskT::SetName(const char16_t* name) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreName(name, false);
}

// Asked before the engine joins folder and name, because UpdateName and UpdateSavePath store their
// text unchecked. An empty name passes, as the task may not have one yet.
bool CTaskT::HasJoinablePlace() const {
    ZK_ASSERT_THREAD(m_thread);
    if (zk::win32::HasParentStep(m_record->savePath)) return false;
    return m_record->name.empty() || zk::win32::IsSinglePathComponent(m_record->name);
}

// Submits a write for a value that memory already holds, and puts memory right if the file does
// not keep it. The caller passes what memory held before. With a change from "a" to "b", a refused
// submit restores "a" at once and returns the failure, while a later bad outcome restores the
// column's file value and calls announce, if given.
template <class T, class Submit>
HRESULT CTaskT::SubmitTrackedWrite(CStoredColumn<T> CTaskT::*column, T CTaskRecord::*field,
                                   const T& before, void (CTaskT::*announce)(), Submit submit) {
    ZK_ASSERT_THREAD(m_thread);
    // Copied now, because memory may hold a newer value when the outcome arrives.
    const T written = m_record->*field;
    // Accepted before it goes out: its outcome may arrive inside the submit.
    (this->*column).OnWriteAccepted(before);
    // The callback holds the task weakly: an outstanding write does not keep it alive, and an
    // outcome that comes after its end is dropped.
    const HRESULT hr =
        submit([task = m_weakFactory.GetWeakPtr(), column, field, written, announce](bool kept) {
            CTaskT* self = task.get();
            if (!self) return;
            ZK_ASSERT_THREAD(self->m_thread);
            // During the final release, links such as m_basic are being taken down, so nothing is
            // put back or announced any more.
            if (self->m_goingAway) return;
            CStoredColumn<T>& stored = self->*column;
            // Only once every write of the column has ended is the file's value known;
            // a later change the file kept stays.
            if (!stored.OnWriteDone(kept, written)) return;
            T& memory = self->m_record->*field;
            if (memory == stored.FileValue()) return;
            memory = stored.FileValue();
            if (announce) (self->*announce)();
        });
    // A write that was not submitted has no outcome to wait for, and memory
    // keeps what it held.
    if (FAILED(hr)) {
        (this->*column).OnWriteWithdrawn();
        // No announcement here: listeners have not heard of the new value yet, and the caller gets
        // the failure.
        m_record->*field = before;
    }
    return hr;
}

// Changes the name in memory, submits the write and announces it. The caller passes fileMoved as
// true when it has already moved the file on disk. S_FALSE means the name was the same, or there
// is no task manager and it changed in memory alone.
HRESULT CTaskT::StoreName(const char16_t* name, bool fileMoved) {
    ZK_ASSERT_THREAD(m_thread);
    // The name is joined to the save folder: anything else could leave it.
    if (!name || !zk::win32::IsSinglePathComponent(name)) return E_INVALIDARG;
    if (m_record->name == name) return S_FALSE;
    // A name not kept takes the file back only when renames alone moved it
    // since the file's value: another change leaves the file's place unknown.
    if (!fileMoved) {
        m_renamedFile.reset();
    } else if (m_renamedFile || !m_storedName.HasWritesUnderWay()) {
        m_renamedFile = RenamedFile{name};
    }
    if (!m_taskMgr) {
        (void)UpdateName(name);
        return S_FALSE;
    }
    const std::u16string before = m_record->name;
    (void)UpdateName(name);
    if (ITaskUpdateSink* sink = PersistentSink()) {
        const int64_t taskId = m_basic ? m_basic->GetTaskId() : -1;
        // No announce function is given, because announcing a name that went back also needs the
        // name shown until then. The wrapper below notes it before calling done, and compares
        // afterwards.
        HRESULT hr = SubmitTrackedWrite(
            &CTaskT::m_storedName, &CTaskRecord::name, before, nullptr, [&](TaskWriteDone done) {
                // What the name was before the outcome tells whether it went back.
                auto follow = [task = m_weakFactory.GetWeakPtr(),
                               done = std::move(done)](bool kept) {
                    CTaskT* self = task.get();
                    if (!self) return;
                    ZK_ASSERT_THREAD(self->m_thread);
                    const std::u16string shown = self->m_record->name;
                    done(kept);
                    if (self->m_record->name != shown) self->OnNameNotKept(shown);
                };
                return sink->UpdateTaskBaseName(taskId, name, std::move(follow));
            });
        if (FAILED(hr)) {
            // SubmitTrackedWrite has put the old name back, so no outcome will come that could
            // need this note.
            m_renamedFile.reset();
            return hr;
        }
    }
    AnnounceName(before);
    return S_OK;
}

void CTaskT::AnnounceName(const std::u16string& from) {
    ZK_ASSERT_THREAD(m_thread);
    if (ITaskCategoryManager* categories = LoadedCategories()) {
        // Going from a.txt to b.txt reports the name alone, and from a.txt to a.zip the extension
        // as well.
        const bool extensionChanged = ExtensionOf(m_record->name) != ExtensionOf(from);
        categories->DispatchTaskChange(
            m_basic.Get(),
            kTaskChangeName | (extensionChanged ? kTaskChangeNameExtension : TaskChange{0}));
    }
    if (m_taskMgr) m_taskMgr->FireTaskNameChanged(this);
}

void CTaskT::OnNameNotKept(const std::u16string& shown) {
    ZK_ASSERT_THREAD(m_thread);
    // The file is moved back only if the noted rename is the one being undone and RenameFile had
    // finished with it. Otherwise the file's place is not this function's to change.
    if (m_renamedFile && m_renamedFile->engineTold && m_renamedFile->name == shown) {
        const std::u16string& folder = m_record->savePath;
        const std::u16string from = folder + shown;
        // The record already holds the name the file kept, so this is the place the data file came
        // from.
        const std::u16string to = folder + m_record->name;
        if (os::RenameNoReplace(from, to)) {
            (void)NotifyHubMoved(from, to);
        } else {
            // Left where it is rather than lost: the stored name no longer finds it.
            os::DebugOutput(
                u"CTaskT::Rename: the name was not stored and the file could not go "
                u"back; it stays at " +
                from);
        }
    }
    m_renamedFile.reset();
    AnnounceName(shown);
}

void CTaskT::AnnounceDescription() {
    ZK_ASSERT_THREAD(m_thread);
    if (ITaskCategoryManager* categories = LoadedCategories())
        categories->DispatchTaskChange(m_basic.Get(), kTaskChangeDescription);
    if (m_taskMgr) m_taskMgr->FireTaskDescriptionChanged(this);
}

void CTaskT::AnnounceFileSafetyFlag() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_taskMgr) m_taskMgr->FireTaskFileSafetyFlagChanged(this);
}

HRESULT CTaskT::SaveDescription(const std::u16string& description) {
    ZK_ASSERT_THREAD(m_thread);
    const std::u16string before = m_record->description;
    // An unchanged text submits nothing, and S_FALSE lets ChangeDescription leave out the
    // announcement.
    if (!UpdateDescription(description)) return S_FALSE;
    ITaskUpdateSink* sink = PersistentSink();
    if (!sink) return S_OK;
    const int64_t taskId = m_basic ? m_basic->GetTaskId() : -1;
    return SubmitTrackedWrite(&CTaskT::m_storedDescription, &CTaskRecord::description, before,
                              &CTaskT::AnnounceDescription, [&](TaskWriteDone done) {
                                  return sink->UpdateTaskBaseDescription(
                                      taskId, description.c_str(), std::move(done));
                              });
}

HRESULT CTaskT::ChangeDescription(const std::u16string& description) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_basic) return kTaskWithoutBasic;
    HRESULT hr = SaveDescription(description);
    if (FAILED(hr)) return hr;
    // Announced only for a change the file was asked to keep.
    if (hr == S_OK && m_taskMgr) AnnounceDescription();
    return S_OK;
}

HRESULT CTaskT::SetDescription(os::BSTR description) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    if (!description) return E_INVALIDARG;
    return ChangeDescription(os::BstrToString(description));
}

HRESULT CTaskT::SetFileSafetyFlag(uint32_t flag) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    hr = SaveFileSafetyFlag(flag);
    if (FAILED(hr)) return hr;
    // Announced only for a change the file was asked to keep.
    if (hr == S_OK && m_taskMgr) AnnounceFileSafetyFlag();
    return S_OK;
}

HRESULT CTaskT::SetOwnerProductId(uint32_t id, bool background) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    hr = SaveOwnerProductId(id, background);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTaskT::Rename(os::BSTR name) {
    ZK_ASSERT_THREAD(m_thread);
    // Moved without the row, the file would be lost to the next start.
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    if (!name) return E_INVALIDARG;
    return RenameFile(os::BstrToString(name));
}

// Moves the file first and stores the name second, undoing the move if the name does not stand.
// Only a succeeded task may be renamed this way.
HRESULT CTaskT::RenameFile(const std::u16string& name) {
    ZK_ASSERT_THREAD(m_thread);
    // Names come from scripts: they may only name a file beside the old one.
    if (!zk::win32::IsSinglePathComponent(name)) return E_INVALIDARG;
    if (!m_basic || m_basic->GetStatusValue() != TS_Succeeded) return kNotAllowedInStatus;
    if (name == m_record->name) return S_OK;
    std::u16string from;
    std::u16string to;
    HRESULT hr = PrepareRename(name, &from, &to);
    if (FAILED(hr)) return hr;
    // Never over another file: the system's move would replace it.
    if (!os::RenameNoReplace(from, to)) return RenameFailure(os::GetLastError());
    // Comes after the move, since that is the step that finds the target name taken, and at that
    // point nothing has been stored yet.
    hr = StoreName(name.c_str(), true);
    // The row keeps the old name (refused, or not kept inside the submit), and
    // so does the file.
    if (FAILED(hr) || m_record->name != name) {
        (void)os::RenameNoReplace(to, from);
        return hr;
    }
    (void)NotifyHubMoved(from, to);
    // From here on a name that goes back takes the file with it. Until this line RenameFile undoes
    // the move itself, and OnNameNotKept, finding engineTold unset, leaves the file alone.
    if (m_renamedFile) m_renamedFile->engineTold = true;
    return S_OK;
}

// Builds both paths by plain joining, which relies on the folder ending in a separator, as
// UpdateSavePath and ChangeSavePath store it: "/a/" and "b.txt" give "/a/b.txt".
HRESULT CTaskT::PrepareRename(const std::u16string& newName, std::u16string* pFrom,
                              std::u16string* pTo) {
    ZK_ASSERT_THREAD(m_thread);
    const std::u16string& folder = m_record->savePath;
    // The move must not depend on the working directory nor leave the folder.
    if (!zk::win32::IsUsableFolder(folder) || !zk::win32::IsSinglePathComponent(m_record->name))
        return E_FAIL;
    *pFrom = folder + m_record->name;
    *pTo = folder + newName;
    // Both ends of the move have to fit, and a length of exactly kMaxRenamePath still passes.
    return (pFrom->size() <= kMaxRenamePath && pTo->size() <= kMaxRenamePath) ? S_OK : E_FAIL;
}

HRESULT CTaskT::SaveFileSafetyFlag(uint32_t flag) {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t before = m_record->fileSafetyFlag;
    if (!UpdateFileSafetyFlag(flag)) return S_FALSE;
    ITaskUpdateSink* sink = PersistentSink();
    if (!sink) return S_OK;
    const int64_t taskId = m_basic ? m_basic->GetTaskId() : -1;
    return SubmitTrackedWrite(&CTaskT::m_storedFileSafetyFlag, &CTaskRecord::fileSafetyFlag, before,
                              &CTaskT::AnnounceFileSafetyFlag, [&](TaskWriteDone done) {
                                  return sink->UpdateTaskBaseFileSafetyFlag(
                                      taskId, static_cast<int32_t>(flag), std::move(done));
                              });
}

HRESULT CTaskT::SaveOwnerProductId(uint32_t id, bool background) {
    ZK_ASSERT_THREAD(m_thread);
    // The whole packed word is tracked, so the id and the background mark go back together if the
    // write is not kept.
    const uint32_t before = m_record->ownerWord;
    if (!UpdateOwnerProductId(id, background)) return S_FALSE;
    ITaskUpdateSink* sink = PersistentSink();
    if (!sink) return S_OK;
    const int64_t taskId = m_basic ? m_basic->GetTaskId() : -1;
    return SubmitTrackedWrite(&CTaskT::m_storedOwnerWord, &CTaskRecord::ownerWord, before, nullptr,
                              [&](TaskWriteDone done) {
                                  return sink->UpdateTaskBaseOwnerProductId(taskId, id, background,
                                                                            std::move(done));
                              });
}

void CTaskT::SetFileCreated(bool created) {
    ZK_ASSERT_THREAD(m_thread);
    if (!UpdateFileCreated(created)) return;
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseFileCreated(m_basic ? m_basic->GetTaskId() : -1, created);
}

// Answers 1 only if a write was submitted. A new size on a task without a sink changes the record
// and still answers 0.
int CTaskT::SetResourceSize(uint64_t size, bool force) {
    ZK_ASSERT_THREAD(m_thread);
    if (!UpdateResourceSize(size, force)) return 0;
    if (m_extra && !SkipsBlockRefresh())
        m_extra->RefreshChannelData(kChannelRefreshResourceSize, true);
    ITaskUpdateSink* sink = PersistentSink();
    if (!sink) return 0;
    return SUCCEEDED(sink->UpdateTaskBaseResourceSize(m_basic ? m_basic->GetTaskId() : -1,
                                                      static_cast<int64_t>(size)))
               ? 1
               : 0;
}

void CTaskT::SetCompletionTimeNow() {
    ZK_ASSERT_THREAD(m_thread);
    // Stamps come from the task manager, so without one the completion time stays as it is.
    if (!m_taskMgr) return;
    if (!UpdateCompletionTime(m_taskMgr->NextChangeStamp())) return;
    if (ITaskCategoryManager* categories = LoadedCategories())
        categories->DispatchTaskChange(m_basic.Get(), kTaskChangeCompletionTime);
    if (ITaskUpdateSink* sink = PersistentSink()) {
        (void)sink->UpdateTaskBaseCompletionTime(
            m_basic ? m_basic->GetTaskId() : -1,
            static_cast<int64_t>(m_record->completionTime.GetValue()));
    }
}

// The downloading clock.

uint64_t CTaskT::GetDownloadingPeriod() const {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t start = m_record->downloadingStartTick;
    // A start tick of 0 means the clock stands still. With 60 stored seconds and a start 5 seconds
    // ago this gives 65 and leaves the record unchanged.
    return m_record->downloadingPeriod + (start == 0 ? 0 : SecondsSince(start));
}

uint32_t CTaskT::GetCurrentDownloadSpeed() const {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t speed = 0;
    // Any answer other than S_OK counts as no speed, S_FALSE included.
    if (m_statusDetail && m_statusDetail->GetDownloadSpeed(&speed) != S_OK) speed = 0;
    return speed;
}

uint32_t CTaskT::GetCurrentUploadSpeed() const {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t speed = 0;
    if (m_statusDetail && m_statusDetail->GetUploadSpeed(&speed) != S_OK) speed = 0;
    return speed;
}

// A tick above 0 starts the downloading clock and 0 stops it. The answer is 1 only if that changed
// something.
int CTaskT::SetDownloadingStartTick(uint32_t tick) {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t start = m_record->downloadingStartTick;
    if (tick == start) return 0;
    if (tick != 0) {
        // A clock already running keeps its first start, or the seconds since then would be lost.
        if (start != 0) return 0;
        m_record->downloadingStartTick = tick;
        return 1;
    }
    // Whole seconds are added, so a run of 2500 ms counts as 2.
    m_record->downloadingPeriod += SecondsSince(start);
    m_record->downloadingStartTick = 0;
    return 1;
}

// Reference steps.

void CTaskT::OnReferenceStep(uint32_t from, uint32_t to) {
    ZK_ASSERT_THREAD(m_thread);
    // Stored before the review, which compares this count with the owners' share. A falling count
    // is passed on as a release.
    m_references = to;
    ReviewHolders(to < from);
}

bool CTaskT::IsHeldBesidesOwners() const {
    ZK_ASSERT_THREAD(m_thread);
    // One reference is expected from an owner, plus those the extra reports. If the extra has two,
    // the owners make 3, and a count of 4 means someone else holds the task.
    const uint32_t owners = 1 + (m_extra ? m_extra->CountTaskReferences(this) : 0);
    return m_references > owners;
}

// Puts the task into the keeper when someone besides its owners holds it, and takes it out when
// the last of them lets go. m_keeperBasicReference records which of the two applies, so repeated
// reviews change nothing.
void CTaskT::ReviewHolders(bool released) {
    ZK_ASSERT_THREAD(m_thread);
    // Going away: a listener's reference must neither enter the keeper nor
    // hold the basic.
    if (m_goingAway) return;
    const bool held = IsHeldBesidesOwners();
    // A task being built has no id yet: it enters once it is registered.
    if (held && !m_keeperBasicReference && m_taskMgr && m_basic && m_basic->GetTaskId() != -1) {
        // Set before the call, since a reference step inside RegisterTask would come back here and
        // must find the task entered already.
        m_keeperBasicReference = m_basic;
        m_taskMgr->RegisterTask(m_basic.Get());
    } else if (!held && (m_keeperBasicReference || (released && m_keeperPosition != 0))) {
        // A detached task has no task manager left to tell.
        if (m_taskMgr) m_taskMgr->OnTaskReleased(m_basic.Get());
        m_keeperPosition = 0;
        // Moved out of the member first, so that a review set off by this release finds it empty.
        os::ComPtr<CTaskBasic> dropped = std::move(m_keeperBasicReference);
    }
}

void CTaskT::FinalRelease() {
    ZK_ASSERT_THREAD(m_thread);
    // Set first, because the steps below take and drop references, and those must no longer enter
    // the keeper.
    m_goingAway = true;
    uint32_t tick = 0;
    (void)RefreshTaskDetailStatus(1, &tick);
    // Comes after the refresh, which would find no engine task any more.
    DestroyEngineTask();
    // Someone else may still hold the extra, so its link back to this task is cut.
    if (m_extra) m_extra->SetTask(nullptr);
    // m_basic is empty from here on, while the basic itself lives until the function ends, past
    // the release of the keeper's reference.
    os::ComPtr<CTaskBasic> basic = std::move(m_basic);
    m_keeperBasicReference = nullptr;
}

// Helpers.

HRESULT CTaskT::CheckTaskMgr() const {
    ZK_ASSERT_THREAD(m_thread);
    // Fails only for a task that was given a manager which has since gone. One made without a
    // manager, or detached from it, passes, and its setters then change memory alone.
    return (m_madeForTaskMgr && !m_taskMgr.get()) ? kKernelNotReady : S_OK;
}

ITaskUpdateSink* CTaskT::PersistentSink() const {
    ZK_ASSERT_THREAD(m_thread);
    // Null tells the callers to keep a change in memory. A task without an extra counts as
    // persistent, and the committed flag is not looked at, so writes made before the commit also
    // go to the sink.
    if (!m_taskMgr || (m_extra && !m_extra->IsPersistent())) return nullptr;
    return m_taskMgr->GetUpdateSink();
}

ITaskCategoryManager* CTaskT::LoadedCategories() const {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_taskMgr) return nullptr;
    ITaskCategoryManager* categories = m_taskMgr->GetCategoryMgr();
    // A category manager that is not initialised counts as none, so changes made before then are
    // not dispatched to it.
    return (categories && categories->IsInitialized()) ? categories : nullptr;
}

HRESULT CTaskT::CopyText(const std::u16string& text, bool emptyAsNull, os::BSTR* pText) const {
    ZK_ASSERT_THREAD(m_thread);
    if (!pText || *pText) return E_INVALIDARG;
    if (!m_basic) return kTaskWithoutBasic;
    // *pText is null at this point, as checked above, so null is what the caller gets for an empty
    // text.
    if (emptyAsNull && text.empty()) return S_OK;
    *pText = os::SysAllocString(text);
    // An empty text also gets an allocated string, so null here can only mean that memory ran out.
    return *pText ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ZkTorvane
