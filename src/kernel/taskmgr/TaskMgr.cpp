/*
 * Runs the life of download tasks on one thread: creation, loading from storage, lookup, deletion
 * and periodic refresh. Loads and deletions are checked and planned here as commands, then
 * submitted to the owner's executor; when planning leaves nothing to run, the call returns S_FALSE
 * instead. Loaded tasks enter the keeper through RegisterTask, lookups and validity checks ask
 * that same keeper, and PurgeTask takes a deleted task out. Uninitialize empties this shared state
 * and cuts the weak pointers, after which the stored list may be loaded again.
 */
#include "kernel/taskmgr/TaskMgr.h"

#include <new>
#include <vector>

#include "family/bt/BtTaskInterfaces.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "kernel/taskmgr/DestroyTaskAdapter.h"
#include "kernel/taskmgr/TaskDestroyCommand.h"
#include "kernel/taskmgr/TaskFindOperation.h"
#include "storage/StorageTransaction.h"
#include "storage/schema/TableVersionRegistry.h"
#include "storage/task/TaskListLoadCommand.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/core/TaskT.h"
#include "task/load/CallerTaskLoadCommand.h"
#include "task/load/LoadedTaskBasic.h"
#include "task/load/TaskLoadEntryPoints.h"
#include "task/load/TaskSearchLoader.h"
#include "task/model/EnumTask.h"
#include "task/model/TaskAdditionalFlag.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/record/LiveRecordCounters.h"
#include "task/request/TaskCommandOperation.h"

namespace ZkTorvane {

// The timer receives two callables instead of values: one asks the owner for its message window at
// the moment it is called, the other leads a tick back to OnTimer. Initialized is fired from the
// body, when the members it may touch have been constructed.
CTaskMgr::CTaskMgr(ITorvaneInternal* owner)
    : m_owner(owner),
      m_timer([owner] { return owner->GetMessageWindow(); }, [this] { OnTimer(); }) {
    m_events.List<ITaskMgrEvents>().Fire(&ITaskMgrEvents::Initialized, Self());
}

// An explicit Uninitialize may have run before this. The second run finds the keeper and pins
// already emptied, and its events reach only sinks attached since, because the first run released
// the listeners.
CTaskMgr::~CTaskMgr() { Uninitialize(); }

void CTaskMgr::Uninitialize() {
    ZK_ASSERT_THREAD(m_thread);
    // Listeners hear this while the tasks are still in the keeper, so they can still look them up;
    // by the time Uninitialized is fired the keeper has been cleared.
    m_events.List<ITaskMgrEvents>().Fire(&ITaskMgrEvents::Uninitializing, Self());
    // The timer stops before the keeper is cleared, so that no tick starts a refresh pass over
    // tasks that are being let go.
    m_timer.Reset();
    m_keeper.Clear();
    m_events.List<ITaskMgrEvents>().Fire(&ITaskMgrEvents::Uninitialized, Self());
    // The listeners go after Uninitialized has been fired; released any earlier, they would miss
    // it.
    m_events.ReleaseListeners();
    m_pins.Clear();
    // A start after this one reads its stored tasks again.
    m_loadedInitially = false;
    // A load cut short by the shutdown may not report back here. Left set, the flag would make
    // LoadInitiallyAsync answer E_PENDING after a restart.
    m_loadingInitially = false;
    // The basics callers still hold answer kKernelNotReady from now on, as do
    // those of a run before a restart.
    m_weakServices.InvalidateWeakPtrs();
}

// Events.

HRESULT CTaskMgr::AttachEvent(os::IUnknown* sink) {
    ZK_ASSERT_THREAD(m_thread);
    return m_events.AttachEvent(sink);
}

// The sink must be the one given to AttachEvent. Sinks still attached at Uninitialize are dropped
// there, without a call to this method.
HRESULT CTaskMgr::DetachEvent(os::IUnknown* sink) {
    ZK_ASSERT_THREAD(m_thread);
    return m_events.DetachEvent(sink);
}

// Creation, by CTaskCreation.

HRESULT CTaskMgr::CreateP2spTask(const char16_t* url, const char16_t* referenceUrl,
                                 const char16_t* folder, const char16_t* name,
                                 const char16_t* description, IP2spTask** ppTask) {
    // Shares its path with CreateP2spTaskEx: kNoCodePage stands in for both the URL's and the
    // reference URL's code page. Creation() checks the thread, which is why the creating methods
    // carry no check of their own.
    return Creation().CreateP2sp(url, referenceUrl, folder, name, description, kNoCodePage,
                                 kNoCodePage, ppTask);
}

HRESULT CTaskMgr::CreateP2spTaskEx(const char16_t* url, const char16_t* referenceUrl,
                                   const char16_t* folder, const char16_t* name,
                                   const char16_t* description, uint32_t urlCodePage,
                                   uint32_t referenceCodePage, IP2spTask** ppTask) {
    return Creation().CreateP2sp(url, referenceUrl, folder, name, description, urlCodePage,
                                 referenceCodePage, ppTask);
}

HRESULT CTaskMgr::CreatePreDownloadP2spTask(const char16_t* url, const char16_t* referenceUrl,
                                            IP2spTask** ppTask) {
    // The task is made without folder, name or description; the caller supplies just the two URLs,
    // and both code pages are kNoCodePage.
    return Creation().CreatePreDownloadP2sp(url, referenceUrl, kNoCodePage, kNoCodePage, ppTask);
}

HRESULT CTaskMgr::CreatePreDownloadP2spTaskEx(const char16_t* url, const char16_t* referenceUrl,
                                              uint32_t urlCodePage, uint32_t referenceCodePage,
                                              IP2spTask** ppTask) {
    return Creation().CreatePreDownloadP2sp(url, referenceUrl, urlCodePage, referenceCodePage,
                                            ppTask);
}

HRESULT CTaskMgr::CreateImportedP2spTask(IP2spTaskImporterResult* result, IP2spTask** ppTask) {
    return Creation().CreateImportedP2spTask(result, ppTask);
}

HRESULT CTaskMgr::CreateBtTask(const char16_t* seedFile, IBtSeedFileInfo* info,
                               const char16_t* folder, const char16_t* name,
                               const uint32_t* indexes, uint32_t indexCount,
                               const char16_t* const* trackers, uint32_t trackerCount,
                               IBtTask** ppTask) {
    return Creation().CreateBtTask(seedFile, info, folder, name, indexes, indexCount, trackers,
                                   trackerCount, ppTask);
}

HRESULT CTaskMgr::CreateImportedBtTask(IBtTaskImporterResult* result, IBtSeedFileInfo* info,
                                       const uint32_t* indexes, uint32_t indexCount,
                                       const char16_t* const* trackers, uint32_t trackerCount,
                                       IBtTask** ppTask) {
    return Creation().CreateImportedBtTask(result, info, indexes, indexCount, trackers,
                                           trackerCount, ppTask);
}

HRESULT CTaskMgr::CreateEmuleTask(const char16_t* link, const char16_t* referenceUrl,
                                  const char16_t* folder, const char16_t* name,
                                  const char16_t* description, IEmuleTask** ppTask) {
    return Creation().CreateEmuleTask(link, referenceUrl, folder, name, description, ppTask);
}

HRESULT CTaskMgr::CreateImportedEmuleTask(IEmuleTaskImporterResult* result, IEmuleTask** ppTask) {
    return Creation().CreateImportedEmuleTask(result, ppTask);
}

HRESULT CTaskMgr::CreateDuplicatedTask(ITask* task, ITask** ppCopy) {
    return Creation().CreateDuplicatedTask(task, ppCopy);
}

// Loading.

HRESULT CTaskMgr::LoadInitiallyAsync(os::IUnknown* callback, uint32_t cookie) {
    // The command is planned first and submitted second. While planning, it asks this object, as
    // its load target, what is already known; its rows come back through AddLoadedTaskBasic and
    // its end through OnLoadedInitially.
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = GetCommandExecutor();
    // Tested before the command is made, so without an executor the callback is not registered and
    // the loading flag stays clear.
    if (!executor) return E_UNEXPECTED;
    // The list is being read for an earlier caller, who hears it: this call is
    // refused, so it hears nothing.
    if (m_loadingInitially) return E_PENDING;
    auto command = std::make_unique<CTaskListLoadCommand>();
    // A callback without the interface is never called; the load still runs.
    (void)command->SetCallback(callback, Self(), cookie);
    // A result other than 0 means there is nothing to submit. The command is destroyed on return
    // and m_loadingInitially stays false, so a later call is not refused with E_PENDING.
    if (command->QueueStatements(this) != 0) return S_FALSE;
    // Set before Submit: should the load finish inside that call, OnLoadedInitially clears the
    // flag and nothing sets it again afterwards.
    m_loadingInitially = true;
    // The command is gone from this function once moved, whatever Submit returns, so only the
    // result may be used below.
    const HRESULT hr = executor->Submit(std::unique_ptr<CCommand>(std::move(command)));
    // E_PENDING: taken over by the start-up still queued, and completed with it.
    if (FAILED(hr) && hr != E_PENDING) m_loadingInitially = false;
    return hr;
}

HRESULT CTaskMgr::LoadTaskAsync(ITaskBasic** basics, uint32_t count, uint32_t level,
                                os::IUnknown* callback, uint32_t cookie) {
    // Works in three stages: check every basic, plan the load into a command, submit what is left
    // to do. A failure in the first two stages returns before anything reaches the executor.
    ZK_ASSERT_THREAD(m_thread);
    if (!basics || count == 0) return E_INVALIDARG;
    // Every element is checked before anything is planned: a stale basic
    // (from before a restart) or a foreign object must neither be cast nor
    // replace the live basic under its id.
    for (uint32_t i = 0; i < count; ++i) {
        // One bad element refuses the whole call. With three basics of which the second is stale,
        // the loop returns at i = 1 and the first is not loaded either.
        if (!m_keeper.FindKept(basics[i])) return E_INVALIDARG;
    }
    // From here on the arguments are known to be good, so E_UNEXPECTED tells the caller about the
    // state of the kernel and not about its array.
    CCommandProcessor* executor = GetCommandExecutor();
    if (!executor) return E_UNEXPECTED;
    // The registry may be absent. The command is then made with a null sealer instead of being
    // refused.
    CTableVersionRegistry* database = m_owner->GetTableVersionRegistry();
    auto command =
        std::make_unique<CCallerTaskLoadCommand>(this, database ? &database->GetSealer() : nullptr);
    (void)command->SetCallback(callback, Self(), cookie);
    // Planning has three outcomes: a failure is returned as it is, S_FALSE means no command is
    // needed, and any other success goes on to Submit. The SUCCEEDED or FAILED macros alone would
    // not tell S_FALSE from S_OK.
    HRESULT hr = LoadTasksByInterface(command.get(), basics, count, static_cast<int32_t>(level));
    if (FAILED(hr)) return hr;
    // Every task was loaded already: reported and completed while planned.
    if (hr == S_FALSE) return S_FALSE;
    return executor->Submit(std::unique_ptr<CCommand>(std::move(command)));
}

HRESULT CTaskMgr::LoadViewTasksAsync(ILoadViewTaskList* list, uint32_t first, uint32_t count,
                                     int32_t level, os::IUnknown* callback, os::IUnknown* source,
                                     uint32_t cookie) {
    // Differs from LoadTaskAsync in that the tasks come from a range of the caller's list, and in
    // that the callback is given the caller's source object instead of this manager.
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = GetCommandExecutor();
    if (!executor) return E_UNEXPECTED;
    CTableVersionRegistry* database = m_owner->GetTableVersionRegistry();
    auto command =
        std::make_unique<CCallerTaskLoadCommand>(this, database ? &database->GetSealer() : nullptr);
    (void)command->SetCallback(callback, source, cookie);
    // An empty range, or every task loaded already: completed while planned.
    if (LoadViewTasks(command.get(), list, first, count, level) == 1) return S_FALSE;
    // Reached for any planning result other than 1, so the executor's answer becomes the caller's.
    return executor->Submit(std::unique_ptr<CCommand>(std::move(command)));
}

bool CTaskMgr::IsLoadedInitially() {
    ZK_ASSERT_THREAD(m_thread);
    return m_loadedInitially;
}

// Tells the start-up load which stored ids already have a basic here, for instance a task created
// before the list was read. A second basic under the same id would break the rule that the keeper
// holds one object per id.
bool CTaskMgr::IsTaskKnown(int64_t taskId) {
    ZK_ASSERT_THREAD(m_thread);
    return m_keeper.Find(taskId) != nullptr;
}

// Turns one stored row into a live basic. On failure *ppBasic is null and the keeper is unchanged;
// on success the caller receives a reference of its own through Detach, which it must release.
HRESULT CTaskMgr::AddLoadedTaskBasic(const CLoadedTaskBasicRow& row, os::IUnknown** ppBasic) {
    ZK_ASSERT_THREAD(m_thread);
    *ppBasic = nullptr;
    os::ComPtr<CTaskBasic> basic;
    HRESULT hr = CreateLoadedTaskBasic(this, row, &basic);
    if (FAILED(hr)) return hr;
    // The category is set from the row before the basic is registered, so whoever finds it through
    // the keeper or hears Initialized sees it in its place. Without a category manager the step is
    // skipped and the load goes on.
    if (IKernelCategoryMgr* categories = m_owner->GetCategoryMgr())
        categories->PlaceLoadedTask(basic.Get(), row.categoryId);
    RegisterTask(basic.Get());
    // Fired after RegisterTask, so a listener that asks for the task by id from inside the event
    // finds it.
    m_events.List<ITaskBasicEvents>().Fire(&ITaskBasicEvents::Initialized, basic.Get());
    *ppBasic = static_cast<ITaskBasic*>(basic.Detach());
    return S_OK;
}

void CTaskMgr::OnLoadedInitially(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    // Cleared for failure and success alike, since in both cases no load is under way any more and
    // a further call must be let through.
    m_loadingInitially = false;
    // A list that failed leaves stored tasks unread: the next call reads it again.
    if (FAILED(result)) return;
    m_ids.Raise(static_cast<uint64_t>(-1));
    m_loadedInitially = true;
    // The flag is already set at this point, so a category manager that asks IsLoadedInitially
    // from within the call gets true.
    if (IKernelCategoryMgr* categories = m_owner->GetCategoryMgr())
        categories->OnTasksLoadedInitially();
}

// Deletion.

HRESULT CTaskMgr::DestroyTaskAsync(ITaskBasic* task, uint32_t mode, os::IUnknown* callback,
                                   uint32_t cookie) {
    // The form for one task builds a one-element array and uses the array form, so both share the
    // same checks and the same command.
    ZK_ASSERT_THREAD(m_thread);
    if (!task) return E_INVALIDARG;
    os::ComPtr<CDestroyTaskAdapter> adapter;
    // The adapter stands between this form's callback and the IDestroyTaskCallback that the array
    // form is given. Without a callback none is made, and null is passed on.
    if (callback) adapter = os::ComObject<CDestroyTaskAdapter>::Create(callback);
    ITaskBasic* tasks[] = {task};
    return DestroyTaskAsync(tasks, 1, mode,
                            adapter ? static_cast<IDestroyTaskCallback*>(adapter.Get()) : nullptr,
                            cookie);
}

HRESULT CTaskMgr::DestroyTaskAsync(ITaskBasic** tasks, uint32_t count, uint32_t mode,
                                   os::IUnknown* callback, uint32_t cookie) {
    // Checks each element, plans with Prepare, then submits. Nothing has been changed or reported
    // when one of the early error returns is taken.
    ZK_ASSERT_THREAD(m_thread);
    constexpr uint32_t kLastMode = 4;
    // Modes 0 to 4 are accepted; 5 and above are refused here, before the value reaches the
    // remover settings as an int.
    if (!tasks || count == 0 || mode > kLastMode) return E_INVALIDARG;
    // Every element is checked before anything is fired. A basic is this
    // manager's when the keeper holds that very object under its id; nothing
    // else is cast, so a foreign object is only ever asked through its interface.
    std::vector<ITaskBasic*> faces(count);
    // Runs parallel to faces: index i describes the same task in both. A null entry here marks a
    // task that was destroyed earlier and has nothing but its interface left.
    std::vector<CTaskBasic*> basics(count);
    // For a kept task followed by one destroyed earlier, basics ends as {pointer, null} and both
    // go to Prepare. A null or foreign element in either place makes the whole call return
    // E_INVALIDARG.
    for (uint32_t i = 0; i < count; ++i) {
        os::ComPtr<ITaskBasic> face;
        faces[i] = tasks[i];
        basics[i] = m_keeper.FindKept(tasks[i], &face);
        if (basics[i]) continue;
        // Ours once, destroyed since (the keeper let it go): reported as destroyed.
        if (!face || face->IsDestroyed() != S_OK) return E_INVALIDARG;
    }
    CCommandProcessor* executor = GetCommandExecutor();
    if (!executor) return E_UNEXPECTED;
    // The settings take the BitTorrent folder as it is now, so a deletion already planned is not
    // redirected by a later SetBtConfigurationFilePath.
    DestroyRemoverSettings settings;
    settings.mode = static_cast<int>(mode);
    settings.btConfigFolder = m_btConfigurationPath;
    // The nothrow form yields null when the command's memory cannot be had, which becomes
    // E_OUTOFMEMORY below instead of an exception leaving a COM-style method.
    auto command = std::unique_ptr<CTaskDestroyCommand>(new (std::nothrow)
                                                            CTaskDestroyCommand(this, settings));
    if (!command) return E_OUTOFMEMORY;
    (void)command->SetCallback(callback, Self(), cookie);
    // Both vectors are handed over so that Prepare can deal with the destroyed tasks too. A result
    // other than 0 leaves nothing to submit.
    if (command->Prepare(faces, basics) != 0) return S_FALSE;
    // A refused command puts its tasks back and reports them as it goes.
    HRESULT hr = executor->Submit(std::unique_ptr<CCommand>(std::move(command)));
    if (FAILED(hr)) return hr;
    // Success codes of Submit are folded into S_OK, so that S_FALSE from this method keeps its one
    // meaning: nothing was left to queue.
    return S_OK;
}

void CTaskMgr::RemoveTaskFromViews(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (IKernelCategoryMgr* categories = m_owner->GetCategoryMgr())
        categories->RemoveTaskFromViews(basic);
}

void CTaskMgr::PurgeTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    // Marked before the keeper lets go, because that may release the last reference. Callers still
    // holding the basic then see it as destroyed, which is what DestroyTaskAsync relies on to tell
    // it from a foreign object.
    basic->SetDestroyed();
    m_keeper.Purge(basic);
}

void CTaskMgr::FireTaskBasicUninitialized(CTaskBasic* basic) {
    Events().FireTaskBasicUninitialized(basic);
}

void CTaskMgr::FireTaskDestroyed(CTaskBasic* basic) { Events().FireTaskDestroyed(Self(), basic); }

// Finding by key.

HRESULT CTaskMgr::FindTaskAsync(uint32_t kind, const char16_t* key, uint32_t flags,
                                os::IUnknown* callback, uint32_t cookie) {
    // FindServices gathers the manager, its owner and the executor into one bundle for the search;
    // this form and the array form differ only in the function that receives it.
    ZK_ASSERT_THREAD(m_thread);
    return FindOneTaskAsync(FindServices(), kind, key, flags, callback, cookie);
}
HRESULT CTaskMgr::FindTaskAsync(uint32_t kind, const char16_t* const* keys, uint32_t count,
                                uint32_t flags, os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return FindTasksAsync(FindServices(), kind, keys, count, flags, callback, cookie);
}

// Lookups.

HRESULT CTaskMgr::EnumTask(int32_t kind, IEnumTask** ppEnum) {
    ZK_ASSERT_THREAD(m_thread);
    // *ppEnum must be null on entry. A pointer still set is refused, since overwriting it would
    // lose the reference it holds.
    if (kind < 0 || kind > 2 || !ppEnum || *ppEnum) return E_INVALIDARG;
    os::ComPtr<CEnumTask> enumerator;
    HRESULT hr = CEnumTask::CreateInstance(&enumerator);
    if (FAILED(hr)) return hr;
    // Kind 0 takes every known basic, 1 those whose task is in use, 2 those whose extras are in
    // use. The list is a copy, so tasks that come or go later do not disturb the enumerator.
    const std::vector<os::ComPtr<CTaskBasic>> basics = kind == 0   ? m_keeper.CopyAll()
                                                       : kind == 1 ? m_keeper.CopyTasksInUse()
                                                                   : m_keeper.CopyExtrasInUse();
    for (const os::ComPtr<CTaskBasic>& basic : basics) enumerator->Add(basic.Get());
    *ppEnum = os::ComPtr<IEnumTask>(enumerator.Get()).Detach();
    return S_OK;
}

// An unknown id gives E_FAIL and leaves *ppBasic null. A found basic is returned with a reference
// for the caller, unlike FindTask, whose plain pointer carries none.
HRESULT CTaskMgr::GetTaskFromId(uint64_t id, ITaskBasic** ppBasic) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppBasic || *ppBasic) return E_INVALIDARG;
    CTaskBasic* basic = m_keeper.Find(static_cast<int64_t>(id));
    if (!basic) return E_FAIL;
    *ppBasic = os::ComPtr<ITaskBasic>(static_cast<ITaskBasic*>(basic)).Detach();
    return S_OK;
}

HRESULT CTaskMgr::GetInstanceCounts(uint32_t* pTasks, uint32_t* pExtras) {
    ZK_ASSERT_THREAD(m_thread);
    // Both pointers are required. The figures come from the record counters and not from the
    // keeper, so they need not match the number of basics EnumTask returns.
    if (!pTasks || !pExtras) return E_INVALIDARG;
    *pTasks = GetTaskRecordCount();
    *pExtras = GetTaskExtraRecordCount();
    return S_OK;
}

// Returns null for an unknown id. The pointer is borrowed from the keeper: a caller that may
// outlast a purge or Uninitialize must take its own reference.
CTaskBasic* CTaskMgr::FindTask(int64_t id) {
    ZK_ASSERT_THREAD(m_thread);
    return m_keeper.Find(id);
}

std::vector<os::ComPtr<CTaskBasic>> CTaskMgr::CollectTasksOfCategory(uint32_t categoryId) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_keeper.CopyOfCategory(categoryId);
}

CTaskBasic* CTaskMgr::FindKeptBasic(os::IUnknown* object) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_keeper.FindKept(object);
}

TaskSearchLoadServices CTaskMgr::GetSearchLoadServices() {
    ZK_ASSERT_THREAD(m_thread);
    return {this, this, this};
}

// Ids, stamps and the keeper.

void CTaskMgr::RaiseTaskIdCounter(uint64_t value) {
    ZK_ASSERT_THREAD(m_thread);
    m_ids.Raise(value);
}

os::WeakPtr<ITaskManagerServices> CTaskMgr::GetWeakPtr() {
    ZK_ASSERT_THREAD(m_thread);
    return m_weakServices.GetWeakPtr();
}

CChangeStamp CTaskMgr::NextChangeStamp() {
    ZK_ASSERT_THREAD(m_thread);
    return m_changeStamp.Next();
}

// pId must not be null, as it is written without a check. The id is handed out here but the task
// is not known until RegisterTask.
HRESULT CTaskMgr::NewTaskId(int64_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    *pId = m_ids.NewTaskId();
    return S_OK;
}

void CTaskMgr::RegisterTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    // Brings the counter up to the task's own id, so that a stored task with id 57 does not see 57
    // given to a new task by NewTaskId.
    m_ids.Raise(static_cast<uint64_t>(basic->GetTaskId()));
    m_keeper.Enter(basic);
}

void CTaskMgr::OnTaskReleased(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    m_keeper.OnTaskReleased(basic);
}

void CTaskMgr::OnExtraReleased(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    m_keeper.OnExtraReleased(basic);
}

void CTaskMgr::OnTaskLoadsEnded(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    m_keeper.OnTaskLoadsEnded(basic);
}

void CTaskMgr::OnEngineRecovered() {
    ZK_ASSERT_THREAD(m_thread);
    // Walks a copy whose entries hold references, so a recovery that changes the in-use list
    // neither breaks the loop nor frees a basic still to be visited.
    for (const os::ComPtr<CTaskBasic>& basic : m_keeper.CopyTasksInUse()) basic->RecoverTask();
}

// Pins.

int CTaskMgr::PinTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    m_pins.Pin(basic);
    return 1;
}

// Returns 1 when a pin was released and 0 when there was none or it had to be put back. With two
// pins, the first call just lowers the count; the second takes the last one and may yield a job
// for the files waiting to be deleted.
int CTaskMgr::UnpinTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    std::unique_ptr<CFileDeleteJob> job;
    if (!m_pins.Unpin(basic, &job)) return 0;
    CCommandProcessor* executor = GetCommandExecutor();
    // No job means no files were waiting, so the release is complete. Without an executor there is
    // nothing to submit to, and the pin is gone as well.
    if (!job || !executor) return 1;
    // Files and mode are copied out first because Submit takes the job over; after a refusal it
    // can no longer be asked for them.
    const std::vector<RemovalTarget> files = job->GetFileList();
    const int mode = job->GetMode();
    if (SUCCEEDED(executor->Submit(std::unique_ptr<CCommand>(std::move(job))))) return 1;
    // The deletion was not queued: the last pin and its files stay for a later unpin.
    m_pins.Pin(basic);
    (void)m_pins.SetPendingFileDeletion(basic, files, mode);
    return 0;
}

int32_t CTaskMgr::GetPinCount(CTaskBasic* basic) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_pins.GetPinCount(basic);
}

bool CTaskMgr::SetPendingFileDeletion(CTaskBasic* basic, const std::vector<RemovalTarget>& files,
                                      int mode) {
    ZK_ASSERT_THREAD(m_thread);
    return m_pins.SetPendingFileDeletion(basic, files, mode);
}

// The owner's services.

void CTaskMgr::NotifyTaskStatusToCategories(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    ITaskCategoryManager* categories = GetCategoryMgr();
    // The manager may exist before it is initialized; a status change in that time is not
    // dispatched.
    if (categories && categories->IsInitialized())
        (void)categories->DispatchTaskChange(basic, kTaskChangeStatus);
}

void CTaskMgr::AddTaskFlowToTotal(ITask* task) {
    ZK_ASSERT_THREAD(m_thread);
    m_owner->AddTaskFlowToTotal(task);
}

ITaskCategoryManager* CTaskMgr::GetCategoryMgr() {
    ZK_ASSERT_THREAD(m_thread);
    return m_owner->GetCategoryMgr();
}

CCommandProcessor* CTaskMgr::GetCommandExecutor() {
    ZK_ASSERT_THREAD(m_thread);
    return m_owner->GetCommandExecutor();
}

CConfigurationStore* CTaskMgr::GetConfigurationStore() {
    ZK_ASSERT_THREAD(m_thread);
    return m_owner->GetConfigurationStore();
}

ITaskUpdateSink* CTaskMgr::GetUpdateSink() {
    ZK_ASSERT_THREAD(m_thread);
    // The executor is read once, at the first call, and later calls return the same submitter.
    if (!m_updateSink) m_updateSink = std::make_unique<CTaskUpdateSubmitter>(GetCommandExecutor());
    return m_updateSink.get();
}

IP2spTaskUpdateSink* CTaskMgr::GetP2spUpdateSink() {
    ZK_ASSERT_THREAD(m_thread);
    // A submitter separate from the one in GetUpdateSink, for the P2SP updates. OpenRefreshPass
    // covers the other one and not this.
    if (!m_p2spUpdateSink)
        m_p2spUpdateSink = std::make_unique<CP2spTaskUpdateSubmitter>(GetCommandExecutor());
    return m_p2spUpdateSink.get();
}

std::unique_ptr<ITaskOperation> CTaskMgr::CreateOperation(TaskOperationKind kind, CTaskBasic* basic,
                                                          const TaskOperationArgs& args) {
    ZK_ASSERT_THREAD(m_thread);
    // Made from the folder set at this moment. SetBtConfigurationFilePath drops the object on a
    // change, so the next operation builds it again with the new path.
    if (!m_removers)
        m_removers = std::make_unique<CReDownloadFileRemovers>(m_btConfigurationPath, nullptr);
    CTableVersionRegistry* database = m_owner->GetTableVersionRegistry();
    // The manager fills two roles in the bundle: it reports on loads and supplies the started-task
    // limits. The sealer is null when the owner has no table registry.
    TaskCommandServices services;
    services.executor = GetCommandExecutor();
    services.removers = m_removers.get();
    services.loads = this;
    services.sealer = database ? &database->GetSealer() : nullptr;
    services.limits = this;
    return CreateTaskCommandOperation(kind, basic, args, services);
}

ITaskLoadFamily* CTaskMgr::GetLoadFamily(uint32_t type) {
    // An unlisted type gives null, which the caller must test. The returned families are members
    // of the manager, so they must not be deleted or kept beyond its life.
    ZK_ASSERT_THREAD(m_thread);
    switch (type) {
        case 1:
            return &m_p2spLoads;
        case 2:
            return &m_btLoads;
        case 3:
            return &m_emuleLoads;
        default:
            return nullptr;
    }
}

// Settings.

uint32_t CTaskMgr::GetStartedTaskLimit(uint32_t queue) {
    ZK_ASSERT_THREAD(m_thread);
    // Two queues exist, 0 and 1. Asking about queue 2 gives kUnlimited instead of reading past the
    // array, and setting it is ignored.
    return queue < 2 ? m_queues.startedTaskLimits[queue] : kUnlimited;
}

void CTaskMgr::SetStartedTaskLimit(uint32_t queue, uint32_t limit) {
    ZK_ASSERT_THREAD(m_thread);
    if (queue < 2) m_queues.startedTaskLimits[queue] = limit;
}

uint32_t CTaskMgr::GetSmartMoveTimeout(uint32_t queue) const {
    ZK_ASSERT_THREAD(m_thread);
    return queue < 2 ? m_queues.smartMoveTimeouts[queue] : kUnlimited;
}

void CTaskMgr::SetSmartMoveTimeout(uint32_t queue, uint32_t seconds) {
    ZK_ASSERT_THREAD(m_thread);
    // Out-of-range queues are dropped silently, which matches GetSmartMoveTimeout answering
    // kUnlimited for them.
    if (queue < 2) m_queues.smartMoveTimeouts[queue] = seconds;
}

// False when there is no category manager or no view for the queue. *pCount is then left
// untouched, so read it only after true. The basic plays no part in the count.
bool CTaskMgr::GetQueueActiveTaskCount(uint32_t queue, CTaskBasic*, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    IKernelCategoryMgr* categories = m_owner->GetCategoryMgr();
    IStartQueueView* view = categories ? categories->GetStartQueueView(queue) : nullptr;
    if (!view) return false;
    *pCount = view->GetActiveTaskCount();
    return true;
}

bool CTaskMgr::SetBtConfigurationFilePath(const std::u16string& path) {
    ZK_ASSERT_THREAD(m_thread);
    // Setting the same path again returns early and keeps the existing removers.
    if (path == m_btConfigurationPath) return false;
    m_btConfigurationPath = path;
    m_removers.reset();
    return true;
}

std::u16string CTaskMgr::GetBtConfigurationFolder() {
    ZK_ASSERT_THREAD(m_thread);
    return m_btConfigurationPath;
}

uint32_t CTaskMgr::GetScheduledSeedingPeriod() {
    ZK_ASSERT_THREAD(m_thread);
    return m_scheduledSeedingPeriod;
}

// Returns null when the transaction cannot be made, so callers must test the result before using
// it.
os::ComPtr<IStorageTransaction> CTaskMgr::CreateStorageTransaction() {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<IStorageTransaction> transaction;
    if (FAILED(CStorageTransaction::CreateInstance(
            GetCommandExecutor(), m_owner->GetTableVersionRegistry(), transaction.Put())))
        return nullptr;
    return transaction;
}

// The scheduler (the refresh pass and its timer).

void CTaskMgr::StartSchedulerTimer() {
    ZK_ASSERT_THREAD(m_thread);
    // Starts are counted: after two calls, two StopSchedulerTimer calls are needed to give both
    // references back.
    m_timer.AddReference();
}

void CTaskMgr::StopSchedulerTimer() {
    ZK_ASSERT_THREAD(m_thread);
    m_timer.ReleaseReference();
}

// The pass is a named local, so it lives until the refresh has returned. A temporary would end at
// its own line and leave the writes outside it.
void CTaskMgr::OnTimer() {
    // The block-info writes of the pass reach the file as one command.
    const CTaskUpdateSubmitter::CRefreshPass pass = OpenRefreshPass();
    Refresh().OnTimer();
}

void CTaskMgr::RefreshTasks(int full) {
    const CTaskUpdateSubmitter::CRefreshPass pass = OpenRefreshPass();
    Refresh().Run(full);
}

CTaskUpdateSubmitter::CRefreshPass CTaskMgr::OpenRefreshPass() {
    // GetUpdateSink is called for its side effect of making the submitter, without which
    // m_updateSink could still be null. The member is then used because the pass needs the
    // concrete type, not the interface the getter returns.
    ZK_ASSERT_THREAD(m_thread);
    (void)GetUpdateSink();
    return CTaskUpdateSubmitter::CRefreshPass(*m_updateSink);
}

bool CTaskMgr::ProcessWindowMessage(os::HWND, uint32_t message, os::WPARAM wParam, os::LPARAM,
                                    os::LRESULT*) {
    ZK_ASSERT_THREAD(m_thread);
    // The message and its wParam are enough for the timer to recognise its own; the result pointer
    // is not written, even when true is returned.
    return m_timer.ProcessWindowMessage(message, static_cast<uintptr_t>(wParam));
}

// Firers, by the event lists.

void CTaskMgr::FireTaskBasicStatusChanged(CTaskBasic* basic, uint32_t previousStatus) {
    // The firers that go through Events() have the thread checked there, so they carry no check of
    // their own.
    Events().FireTaskBasicStatusChanged(basic, previousStatus);
}

void CTaskMgr::FireTaskBasicEvent(TaskBasicEvent event, CTaskBasic* basic) {
    Events().FireTaskBasicEvent(event, basic);
}

void CTaskMgr::FireTaskNameChanged(ITask* task) { Events().FireTaskNameChanged(task); }

void CTaskMgr::FireTaskSavePathChanged(ITask* task) { Events().FireTaskSavePathChanged(task); }

void CTaskMgr::FireTaskDescriptionChanged(ITask* task) {
    Events().FireTaskDescriptionChanged(task);
}

void CTaskMgr::FireTaskFileSafetyFlagChanged(ITask* task) {
    Events().FireTaskFileSafetyFlagChanged(task);
}

void CTaskMgr::FireExtraPropertyChanged(ITask* task, uint32_t property) {
    Events().FireExtraPropertyChanged(task, property);
}

void CTaskMgr::FireTaskPreStarted(ITask* task) {
    ZK_ASSERT_THREAD(m_thread);
    // A foreground start runs the engine's process thread a start-up held
    // back: without it nothing polls the engine and the task never moves on.
    os::ComPtr<ITaskBasic> basic;
    // A null task, or one that yields no basic, leaves basic null and is treated below as a
    // foreground start.
    if (task) (void)task->GetBasic(basic.Put());
    // Any answer but S_OK counts as foreground, error codes included, so a doubtful case starts
    // the thread. This comes before the event, so listeners are called with the start already
    // requested.
    if (!basic || basic->IsBackground() != S_OK) m_owner->StartEngineProcessThread();
    m_events.FireTaskPreStarted(task);
}

void CTaskMgr::FireP2pUploadAllowed(ITask* task) { Events().FireP2pUploadAllowed(task); }

void CTaskMgr::FireTaskStatusDetailChanged(ITaskStatusDetail* detail, uint32_t mask) {
    Events().FireTaskStatusDetailChanged(detail, mask);
}

void CTaskMgr::FireUrlChanged(IP2spTask* task) { Events().FireUrlChanged(task); }

void CTaskMgr::FireP2spExtraPropertyChanged(IP2spTask* task, uint32_t property) {
    Events().FireP2spExtraPropertyChanged(task, property);
}

void CTaskMgr::FireP2spStatusDetailChanged(IP2spTaskStatusDetail* detail, uint32_t mask) {
    Events().FireP2spStatusDetailChanged(detail, mask);
}

// The event argument selects which BitTorrent task event is fired, so the several kinds share one
// entry; FireBtFileEvent does the same for files.
void CTaskMgr::FireBtTaskEvent(BtTaskEvent event, IBtTask* task) {
    Events().FireBtTaskEvent(event, task);
}

void CTaskMgr::FireBtExtraPropertyChanged(IBtTask* task, uint32_t property) {
    Events().FireBtExtraPropertyChanged(task, property);
}

void CTaskMgr::FireBtFileEvent(BtFileEvent event, IBtFile* file) {
    Events().FireBtFileEvent(event, file);
}

void CTaskMgr::FireBtStatusDetailChanged(IBtTaskStatusDetail* detail, uint32_t mask) {
    Events().FireBtStatusDetailChanged(detail, mask);
}

void CTaskMgr::FireEmuleTaskStatusDetailChanged(IEmuleTaskStatusDetail* detail, uint32_t mask) {
    Events().FireEmuleTaskStatusDetailChanged(detail, mask);
}

void CTaskMgr::FireEmuleTaskExtraPropertyChanged(IEmuleTask* task, uint32_t property) {
    Events().FireEmuleTaskExtraPropertyChanged(task, property);
}

void CTaskMgr::FireBlockInfoChanged(CTaskChannelInfo* info, uint32_t mask) {
    Events().FireBlockInfoChanged(info, mask);
}

void CTaskMgr::FireAdditionFlagChanged(ITaskAdditionalFlag* extra, uint32_t flag,
                                       int32_t previous) {
    Events().FireAdditionFlagChanged(extra, flag, previous);
}

void CTaskMgr::FireRemoteTaskStatusChanged(ITaskFileOperator3* fileOperator) {
    Events().FireRemoteTaskStatusChanged(fileOperator);
}

void CTaskMgr::FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) {
    Events().FireHeadFirstStatusChanged(fileOperator);
}

}  // namespace ZkTorvane
