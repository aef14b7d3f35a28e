/*
 * Keeps a task's status, recycle bit, flags and category link, and turns requests on the task into
 * operations of the task manager. Status and recycle bit share one byte, so code that writes one
 * must preserve the other. Setters change memory first, then tell listeners and write the stored
 * row through the manager's update sink. Status moves go through ChangeStatus, which also balances
 * the scheduler timer and starts a due gzip decode; start, stop, load, bind and redownload
 * requests go through RunOperation. The manager is held weakly, so it is looked up again after
 * calls that can run listeners.
 */
#include "task/basic/TaskBasic.h"

#include <cassert>
#include <utility>

#include "platform/DebugOutput.h"
#include "platform/com/Variant.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskStatusTransitions.h"
#include "task/core/TaskT.h"
#include "task/model/TaskExtraCore.h"
#include "task/property/TaskPropertyList.h"
#include "task/record/TaskExtraRecord.h"
#include "task/record/TaskRecord.h"

namespace ZkTorvane {

namespace {

// Stands in a record's removingToRecycleTime for "background", not for a time. Cast to int64_t for
// the row it becomes -1, and GetPropertyValue reports it as 0 instead of turning it into seconds.
constexpr uint64_t kBackgroundStamp = ~uint64_t{0};

// ChangeStatus compares this answer for the old and the new status to decide about the timer, so
// adding or dropping a case here changes when timer references are taken. Statuses past
// TS_Seeding, which mark a deletion, fall to the default and count as inactive.
bool IsActiveStatus(uint32_t status) {
    switch (status) {
        case TS_PreDownloading:
        case TS_StartWaiting:
        case TS_StartPending:
        case TS_Started:
        case TS_StopPending:
        case TS_Seeding:
            return true;
        default:
            return false;
    }
}

// The value goes in through the unsigned 64-bit member whatever the type says, so it suits 64-bit
// integer types such as VT_I8 and VT_UI8.
void StoreInteger(CTaskPropertyList* list, uint32_t id, os::VARTYPE type, uint64_t value) {
    os::VARIANT v;
    os::VariantInit(&v);
    v.vt = type;
    v.ullVal = value;
    list->SetValue(id, v);
}

void StoreDouble(CTaskPropertyList* list, uint32_t id, double value) {
    os::VARIANT v;
    os::VariantInit(&v);
    v.vt = os::VT_R8;
    v.dblVal = value;
    list->SetValue(id, v);
}

void StoreText(CTaskPropertyList* list, uint32_t id, const std::u16string& text) {
    os::ScopedVariant v;
    // The type is set only once the allocation's outcome is known: a failed allocation is stored
    // as VT_ERROR with E_OUTOFMEMORY, so a reader can tell it from an empty text.
    v.get()->bstrVal = os::SysAllocString(text);
    if (v.get()->bstrVal) {
        v.get()->vt = os::VT_BSTR;
    } else {
        v.get()->vt = os::VT_ERROR;
        v.get()->scode = E_OUTOFMEMORY;
    }
    list->SetValue(id, v.value());
}

// A figure of the status detail, 0 without one.
template <class D, class I, class T>
uint64_t ReadFigure(D* detail, HRESULT (I::*getter)(T*)) {
    // Starts at zero and the getter's result is dropped, so a getter that fails without writing
    // reads as 0. T comes from the getter's signature, which lets 32-bit and 64-bit figures share
    // this helper.
    T value{};
    if (detail) (void)(detail->*getter)(&value);
    return value;
}

}  // namespace

HRESULT CTaskBasic::Create(ITaskManagerServices* manager, os::ComPtr<CTaskBasic>* ppBasic) {
    *ppBasic = os::ComObject<CTaskBasic>::Create(manager);
    return *ppBasic ? S_OK : E_FAIL;
}

CTaskBasic::CTaskBasic(ITaskManagerServices* manager)
    : m_taskMgr(manager ? manager->GetWeakPtr() : os::WeakPtr<ITaskManagerServices>()),
      m_madeForTaskMgr(manager != nullptr) {}

ITaskManagerServices* CTaskBasic::GetTaskMgr() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_taskMgr.get();
}

HRESULT CTaskBasic::CheckTaskMgr() const {
    ZK_ASSERT_THREAD(m_thread);
    // S_OK does not promise a manager: a basic made without one passes too. Callers therefore
    // still test GetTaskMgr() before using it.
    return (m_madeForTaskMgr && !m_taskMgr.get()) ? kKernelNotReady : S_OK;
}

CTaskBasic::~CTaskBasic() {
    ZK_ASSERT_THREAD(m_thread);
    // m_task is released only after this body, so the task object is still alive here. Cutting its
    // link back keeps a task that others still hold from pointing at a dead basic.
    if (m_taskObject) m_taskObject->SetTaskBasic(nullptr);
}

// ITaskBasic.

HRESULT CTaskBasic::GetTask(ITask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    // The out pointer must be null on entry, so a reference the caller still holds there is not
    // overwritten and leaked.
    if (!ppTask || *ppTask) return E_INVALIDARG;
    if (!m_task) return kTaskObjectNotLoaded;
    return m_task->QueryInterface(ITask::kIid, reinterpret_cast<void**>(ppTask));
}

HRESULT CTaskBasic::GetId(int64_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    *pId = m_taskId;
    return S_OK;
}

HRESULT CTaskBasic::GetType(uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pType) return E_INVALIDARG;
    *pType = m_type;
    return S_OK;
}

HRESULT CTaskBasic::GetStatus(uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pStatus) return E_INVALIDARG;
    uint32_t status = GetStatusValue();
    *pStatus = (status == TS_Started && IsPreDownload()) ? TS_PreDownloading : status;
    return S_OK;
}

HRESULT CTaskBasic::IsInRecycle() {
    ZK_ASSERT_THREAD(m_thread);
    return IsInRecycleFlag() ? S_OK : S_FALSE;
}

HRESULT CTaskBasic::GetCategory(os::IUnknown** ppCategory) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCategory || *ppCategory) return E_INVALIDARG;
    // The link is weak, so a category that has gone gives E_FAIL just like a task that had none.
    ITaskCategory* category = m_category.get();
    if (!category) return E_FAIL;
    return category->QueryInterface(kCategoryIid, reinterpret_cast<void**>(ppCategory));
}

HRESULT CTaskBasic::SetUserRead(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    // An unchanged flag ends here with S_OK: no event, no category notice and no write.
    if (!StoreFlag(kUserRead, on)) return S_OK;
    Fire(TaskBasicEvent::UserReadChanged);
    // The manager is looked up afresh because a listener of the event above may have shut it down.
    if (GetTaskMgr()) {
        if (ITaskCategoryManager* categories = GetTaskMgr()->GetCategoryMgr())
            categories->OnTaskUserReadChanged(this);
        if (IsPersistent())
            (void)GetTaskMgr()->GetUpdateSink()->UpdateTaskBaseUserRead(m_taskId, on);
    }
    return S_OK;
}

HRESULT CTaskBasic::IsUserRead() {
    ZK_ASSERT_THREAD(m_thread);
    return (GetFlags() & kUserRead) ? S_OK : S_FALSE;
}

HRESULT CTaskBasic::SetPlayable(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    if (!StoreFlag(kPlayable, on)) return S_OK;
    Fire(TaskBasicEvent::PlayableChanged);
    // A task whose loaded extra is not persistent changes in memory and fires its event, but its
    // row is not touched.
    if (GetTaskMgr() && IsPersistent())
        (void)GetTaskMgr()->GetUpdateSink()->UpdateTaskBasePlayable(m_taskId, on);
    return S_OK;
}

HRESULT CTaskBasic::IsPlayable() {
    ZK_ASSERT_THREAD(m_thread);
    return (GetFlags() & kPlayable) ? S_OK : S_FALSE;
}

HRESULT CTaskBasic::SetBackground(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    // Unlike SetUserRead and SetPlayable, which answer S_OK, an unchanged flag answers S_FALSE
    // here, so a caller can tell that nothing happened.
    if (!StoreFlag(kBackground, on)) return S_FALSE;
    // RemovingToRecycleTime holds the removal stamp while the task is in the
    // recycle bin; writing -1 or 0 over it would reload the task outside the bin.
    if (IsInRecycleFlag()) return S_OK;
    // The background state is stored in the removal-time field: on gives the all-ones stamp,
    // written to the row as -1, and off gives 0.
    CChangeStamp stored(on ? kBackgroundStamp : 0);
    if (m_taskObject) {
        CTaskRecord* record = m_taskObject->GetTaskRecord();
        record->removingToRecycleTime = stored;
        // An uncommitted task has no row to update yet: its record now carries the stamp, and
        // neither the categories nor the listeners are told.
        if (!record->IsCommitted()) return S_OK;
    }
    // Without a task object the task was loaded from the database, so it is stored.
    if (ITaskCategoryManager* categories = LoadedCategories())
        categories->DispatchTaskChange(this, kTaskChangeStatus);
    if (!GetTaskMgr()) return S_OK;
    hr = GetTaskMgr()->GetUpdateSink()->UpdateTaskBaseRemovingToRecycleTime(
        m_taskId, static_cast<int64_t>(stored.GetValue()),
        static_cast<int64_t>(GetTaskMgr()->NextChangeStamp().GetValue()));
    // BackgroundChanged is fired only after the row was written, so a failed write returns its
    // error without the event.
    if (FAILED(hr)) return hr;
    GetTaskMgr()->FireTaskBasicEvent(TaskBasicEvent::BackgroundChanged, this);
    return S_OK;
}

HRESULT CTaskBasic::IsBackground() {
    ZK_ASSERT_THREAD(m_thread);
    return IsBackgroundFlag() ? S_OK : S_FALSE;
}

HRESULT CTaskBasic::StartAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return StartAsync2(false, callback, cookie);
}

HRESULT CTaskBasic::StopAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return RunOperation(TaskOperationKind::Stop, {}, callback, cookie);
}

HRESULT CTaskBasic::RemoveToRecycle() {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    // Only a settled task may go to the bin. The status is tested before the recycle bit, so a
    // task in another status is refused even when it is already in the bin.
    switch (GetStatusValue()) {
        case TS_Unknown:
        case TS_StandBy:
        case TS_Stopped:
        case TS_Succeeded:
        case TS_Failed:
            break;
        default:
            return kRefusedInStatus;
    }
    if (IsInRecycleFlag()) return S_OK;
    // Set before the event and the category notice, so listeners that ask already see the task in
    // the bin. The status in the low seven bits is kept.
    m_statusByte |= kInRecycle;
    CChangeStamp removal, changed;
    if (GetTaskMgr()) {
        // Two stamps are taken: removal is the time the task entered the bin, changed is the
        // change time for the row and for the extra's record. Without a manager both stay at their
        // default.
        removal = GetTaskMgr()->NextChangeStamp();
        changed = GetTaskMgr()->NextChangeStamp();
    }
    if (m_taskObject) m_taskObject->GetTaskRecord()->removingToRecycleTime = removal;
    Fire(TaskBasicEvent::InRecycleStateChanged);
    if (ITaskCategoryManager* categories = LoadedCategories())
        categories->DispatchTaskChange(this, kTaskChangeRecycle);
    if (GetTaskMgr() && IsPersistent()) {
        hr = GetTaskMgr()->GetUpdateSink()->UpdateTaskBaseRemovingToRecycleTime(
            m_taskId, StoredRemovingToRecycleTime(true, IsBackgroundFlag(), removal),
            static_cast<int64_t>(changed.GetValue()));
        if (FAILED(hr)) return hr;
    }
    // Reached only when the row was written or no write was due; a failed write returns above and
    // leaves the extra's change time as it was.
    if (ITaskExtraCore* extra = GetExtra()) extra->GetExtraRecord()->statusChangeTime = changed;
    return S_OK;
}

HRESULT CTaskBasic::RecoverFromRecycle() {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    if (!IsInRecycleFlag()) return S_OK;
    // Clears bit 7 alone, so the task comes back with the status it had: 0x83 becomes 0x03.
    m_statusByte &= static_cast<uint8_t>(~kInRecycle);
    if (m_taskObject) m_taskObject->GetTaskRecord()->removingToRecycleTime.Reset();
    Fire(TaskBasicEvent::InRecycleStateChanged);
    if (ITaskCategoryManager* categories = LoadedCategories())
        categories->DispatchTaskChange(this, kTaskChangeRecycle);
    if (GetTaskMgr() && IsPersistent()) {
        (void)GetTaskMgr()->GetUpdateSink()->UpdateTaskBaseRemovingToRecycleTime(
            m_taskId, 0, static_cast<int64_t>(GetTaskMgr()->NextChangeStamp().GetValue()));
    }
    return S_OK;
}

HRESULT CTaskBasic::LoadAsync(uint32_t level, os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    TaskOperationArgs args;
    args.level = level;
    return RunOperation(TaskOperationKind::Load, args, callback, cookie);
}

HRESULT CTaskBasic::IsDestroyed() {
    ZK_ASSERT_THREAD(m_thread);
    return (GetFlags() & kDestroyed) ? S_OK : S_FALSE;
}

HRESULT CTaskBasic::AddDataFileReference() {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    // The reference is counted by the manager's pin on the task, not in this object;
    // ReleaseDataFile gives it back.
    if (GetTaskMgr()) GetTaskMgr()->PinTask(this);
    return S_OK;
}

HRESULT CTaskBasic::ReleaseDataFile() {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    // S_OK is answered only when UnpinTask returns exactly 1; another result, or having no
    // manager, gives S_FALSE.
    return (GetTaskMgr() && GetTaskMgr()->UnpinTask(this) == 1) ? S_OK : S_FALSE;
}

void CTaskBasic::ResetForRedownload() {
    ZK_ASSERT_THREAD(m_thread);
    // Bypassing the state machine keeps the timer balanced here, because an inactive status is
    // replaced by StandBy, which is inactive too. An active task keeps its status, since dropping
    // it this way would leave its timer reference behind.
    if (!IsActive()) SetStatusBits(TS_StandBy);
    // Stored directly, so no UserReadChanged event is fired and no row is written.
    StoreFlag(kUserRead, false);
    if (m_taskObject) m_taskObject->ResetStatistics();
}

HRESULT CTaskBasic::StartBindTaskAsync(int32_t first, int32_t second, int32_t kind,
                                       os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    TaskOperationArgs args;
    args.bindFirst = first;
    args.bindSecond = second;
    args.bindKind = kind;
    return RunOperation(TaskOperationKind::Bind, args, callback, cookie);
}

HRESULT CTaskBasic::ReDownloadAsync(bool /*flag*/, os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    os::DebugOutput(std::string_view("ReDownloadAsync"));
    // Its files and rows are the destroy's now.
    if (IsBeingDestroyed()) return kRefusedInStatus;
    // This tests the stored status, so a pre-download held as Started is refused as well.
    switch (GetStatusValue()) {
        case TS_StartWaiting:
        case TS_StartPending:
        case TS_Started:
        case TS_StopPending:
        case TS_Seeding:
            return kRefusedInStatus;
        default:
            return RunOperation(TaskOperationKind::ReDownload, {}, callback, cookie);
    }
}

HRESULT CTaskBasic::StartAsync2(bool flag, os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    os::DebugOutput(std::string_view("StartAsync2"));
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    // Its rows and files are the deletion's: queued, the start would find no
    // task to load and leave the task waiting to start for good.
    if (IsBeingDestroyed()) return kEngineRequestTaskGone;
    // A task already waiting must not get a second start request, so only other statuses go on to
    // QueueStart, here without an existing engine task.
    if (GetStatusValue() != TS_StartWaiting)
        return QueueStart(flag, callback, cookie, NoEngineTask);
    // The callback is answered at once, before this method returns, with the caller's cookie. One
    // that does not offer ITaskStartCallback hears nothing; the S_FALSE result still tells the
    // caller.
    os::ComPtr<ITaskStartCallback> sink;
    if (callback && SUCCEEDED(callback->QueryInterface(ITaskStartCallback::kIid, sink.PutVoid())))
        sink->Complete(static_cast<ITaskBasic*>(this), kAlreadyStartWaiting, cookie);
    return S_FALSE;
}

// The state machine.

int CTaskBasic::SetStatus(uint32_t status) { return ChangeStatus(status, true); }

int CTaskBasic::SetStatusUnsaved(uint32_t status) { return ChangeStatus(status, false); }

int CTaskBasic::ChangeStatus(uint32_t status, bool save) {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t old = GetStatusValue();
    // The requested move, before a due decode turns Succeeded into Started.
    assert(IsStatusTransition(old, status));
    // Holds a counted reference, because listeners called below may unload the task object while
    // the decode still needs the extra.
    os::ComPtr<ITaskExtraCore> extra(GetExtra());
    const bool gzipDue = status == TS_Succeeded && extra && extra->NeedsGzipDecode();
    // A Started task asked to become Succeeded with a decode due ends up with status equal to old:
    // the block below is skipped, nothing is written or fired, and the decode still starts.
    if (gzipDue) status = TS_Started;
    int changed = 0;
    if (status != old) {
        changed = 1;
        (void)SetStatusBits(status);
        const bool active = IsActiveStatus(status);
        CChangeStamp stamp;
        if (GetTaskMgr()) {
            // Only crossing the edge of the active set touches the timer: StartWaiting to Started
            // does nothing, Started to Stopped drops a reference. Comparing both sides keeps
            // starts and stops paired.
            if (active != IsActiveStatus(old)) {
                if (active) {
                    GetTaskMgr()->StartSchedulerTimer();
                } else {
                    GetTaskMgr()->StopSchedulerTimer();
                }
            }
            // One stamp serves both the row and the extra's record, so the two agree on when the
            // status changed.
            stamp = GetTaskMgr()->NextChangeStamp();
            if (save && IsPersistent()) {
                (void)GetTaskMgr()->GetUpdateSink()->UpdateTaskBaseStatus(
                    m_taskId, static_cast<int32_t>(status), static_cast<int64_t>(stamp.GetValue()));
            }
        }
        if (extra) {
            CTaskExtraRecord* record = extra->GetExtraRecord();
            record->statusChangeTime = stamp;
            // A move to Failed keeps the code, which callers set beforehand; a move to another
            // status clears it, so an old failure does not cling to a restarted task.
            if (status != TS_Failed) record->failureErrorCode = 0;
            extra->SetPreviousStatus(old);
        }
        // Listeners run last, when status, row and record all hold the new state. They may change
        // the status again or shut the manager down, hence the second lookup between the two
        // calls.
        if (GetTaskMgr()) {
            GetTaskMgr()->NotifyTaskStatusToCategories(this);
            GetTaskMgr()->FireTaskBasicStatusChanged(this, old);
        }
    }
    if (!gzipDue) return changed;
    // Runs even when the status did not change, and uses the reference taken at the top.
    const HRESULT decode = extra->StartGzipDecode();
    // E_UNEXPECTED: no decode is due any more (a status listener settled it
    // meanwhile), so the download is simply complete.
    if (decode == E_UNEXPECTED && !extra->NeedsGzipDecode())
        return changed | ChangeStatus(TS_Succeeded, save);
    if (FAILED(decode)) {
        // Only the decode's end moves the task on from Started: a decode that
        // cannot start would leave it Started for good.
        extra->SetFailureErrorCode(kFailureGeneral);
        changed |= ChangeStatus(TS_Failed, save);
    }
    return changed;
}

int CTaskBasic::SetStatusBits(uint32_t status) {
    ZK_ASSERT_THREAD(m_thread);
    const uint8_t old = m_statusByte;
    // Keeps bit 7 and replaces the lower seven: byte 0x85 with status 3 becomes 0x83. No event,
    // timer change or write follows, so a caller that crosses the edge of the active set has to
    // balance the timer itself.
    m_statusByte = static_cast<uint8_t>((m_statusByte & kInRecycle) | (status & kStatusMask));
    return m_statusByte != old ? 1 : 0;
}

uint32_t CTaskBasic::GetStatusValue() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_statusByte & kStatusMask;
}

int64_t CTaskBasic::GetTaskId() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_taskId;
}
void CTaskBasic::SetTaskId(int64_t id) {
    ZK_ASSERT_THREAD(m_thread);
    m_taskId = id;
}
uint32_t CTaskBasic::GetTypeValue() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_type;
}
void CTaskBasic::SetType(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    // Only the low eight bits are kept: 0x102 would be stored as 2.
    m_type = static_cast<uint8_t>(type);
}
bool CTaskBasic::IsInRecycleFlag() const {
    ZK_ASSERT_THREAD(m_thread);
    return (m_statusByte & kInRecycle) != 0;
}
bool CTaskBasic::IsBackgroundFlag() const {
    ZK_ASSERT_THREAD(m_thread);
    return (m_flags & kBackground) != 0;
}

uint16_t CTaskBasic::GetFlags() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_flags;
}

void CTaskBasic::SetLoadingMarks(uint16_t marks, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    constexpr uint16_t kLoadingMarks = 0x3;
    // Limits the change to the two loading bits: marks of 0x6 act as 0x2, so kDestroyed (0x4)
    // cannot be set or cleared by this route.
    marks &= kLoadingMarks;
    m_flags = on ? static_cast<uint16_t>(m_flags | marks) : static_cast<uint16_t>(m_flags & ~marks);
}

void CTaskBasic::AddPlannedLoad() {
    ZK_ASSERT_THREAD(m_thread);
    ++m_plannedLoads;
}

void CTaskBasic::RemovePlannedLoad() {
    ZK_ASSERT_THREAD(m_thread);
    assert(m_plannedLoads > 0 && "a planned load removed that was never added");
    // Each call has to match one AddPlannedLoad. With two loads planned the first removal leaves 1
    // and stays silent; the second reaches 0 and tells the manager that the loads have ended.
    if (--m_plannedLoads == 0 && m_taskMgr) m_taskMgr->OnTaskLoadsEnded(this);
}

bool CTaskBasic::HasPlannedLoads() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_plannedLoads != 0;
}

// Copies stored state into memory, so it fires nothing and writes nothing. The loading marks, the
// destroyed flag and the status bits keep their values.
void CTaskBasic::SetLoadedFlags(bool inRecycle, bool background, bool userRead, bool playable) {
    ZK_ASSERT_THREAD(m_thread);
    m_statusByte = static_cast<uint8_t>(inRecycle ? (m_statusByte | kInRecycle)
                                                  : (m_statusByte & kStatusMask));
    StoreFlag(kBackground, background);
    StoreFlag(kUserRead, userRead);
    StoreFlag(kPlayable, playable);
}

void CTaskBasic::SetDestroyed() {
    ZK_ASSERT_THREAD(m_thread);
    StoreFlag(kDestroyed, true);
}

void CTaskBasic::SetCategory(ITaskCategory* category) {
    ZK_ASSERT_THREAD(m_thread);
    // Compares with the live link: once a category has gone it reads as null, so setting null then
    // counts as no change and fires no event.
    if (category == m_category.get()) return;
    m_category = category ? category->GetTaskLink() : os::WeakPtr<ITaskCategory>();
    Fire(TaskBasicEvent::CategoryChanged);
}

ITaskCategory* CTaskBasic::GetCategoryObject() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_category.get();
}

uint32_t CTaskBasic::GetCategoryId() const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskCategory* category = m_category.get();
    return category ? category->GetCategoryId() : 0xFFFFFFFF;
}

int CTaskBasic::HasCategoryUserName() const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskCategory* category = m_category.get();
    return (category && !category->GetCategoryUserName().empty()) ? 1 : 0;
}

std::u16string CTaskBasic::GetCategoryUserName() const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskCategory* category = m_category.get();
    return category ? category->GetCategoryUserName() : std::u16string();
}

void CTaskBasic::SetTaskObject(CTaskT* task) {
    ZK_ASSERT_THREAD(m_thread);
    // Set before the old task is released, so code run by that release finds the new task, or
    // none, and not the one going away.
    m_taskObject = task;
    // Last: the old task's final release may drop this basic's last reference.
    os::ComPtr<ITask> old = std::exchange(m_task, os::ComPtr<ITask>(task));
}

CTaskT* CTaskBasic::GetTaskObject() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_taskObject;
}

uint32_t CTaskBasic::GetLoadLevel() const {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_taskObject) return 0;
    return m_taskObject->GetExtraCore() ? 2 : 1;
}

bool CTaskBasic::IsActive() const {
    ZK_ASSERT_THREAD(m_thread);
    return IsActiveStatus(GetStatusValue());
}

bool CTaskBasic::IsBeingDestroyed() const {
    ZK_ASSERT_THREAD(m_thread);
    // GetStatusValue leaves out the recycle bit, so a task that is merely in the bin is not taken
    // for one being deleted.
    return GetStatusValue() > TS_Seeding || (GetFlags() & kDestroyed) != 0;
}

// Not the opposite of IsActive: StartWaiting is in both sets, because it holds a timer reference
// while no engine work has to be running.
bool CTaskBasic::IsIdleStatus() const {
    ZK_ASSERT_THREAD(m_thread);
    switch (GetStatusValue()) {
        case TS_StandBy:
        case TS_StartWaiting:
        case TS_Stopped:
        case TS_Succeeded:
        case TS_Failed:
            return true;
        default:
            return false;
    }
}

bool CTaskBasic::IsPreDownload() const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskExtraCore* extra = GetExtra();
    // Without a loaded extra the answer is false, so GetStatus then reports a Started task as
    // Started.
    return extra && extra->IsPreDownload();
}

bool CTaskBasic::IsStartWaitingWithEngineTask() const {
    ZK_ASSERT_THREAD(m_thread);
    return GetStatusValue() == TS_StartWaiting && m_taskObject &&
           m_taskObject->GetEngineTask() != NoEngineTask;
}

void CTaskBasic::RecoverTask() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_taskObject) m_taskObject->RecoverEngineTask();
}

int CTaskBasic::ReturnToStartWaiting() {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t status = GetStatusValue();
    if (status == TS_StartWaiting || status == TS_StartPending || status == TS_StopPending)
        return 1;
    // The engine task is stopped before the status changes, so listeners of StartWaiting do not
    // meet one still at work. A failed stop does not hold the move back.
    if (m_taskObject) (void)m_taskObject->StopEngineTask();
    SetStatus(TS_StartWaiting);
    return 1;
}

// Does not test for a running deletion or a start already waiting; StartAsync2 does that for
// outside callers, and other callers have to do it themselves.
HRESULT CTaskBasic::QueueStart(bool flag, os::IUnknown* callback, uint32_t cookie,
                               int32_t engineTaskId) {
    ZK_ASSERT_THREAD(m_thread);
    TaskOperationArgs args;
    args.flag = flag;
    args.engineTaskId = engineTaskId;
    return RunOperation(
        m_type == kTaskTypeBt ? TaskOperationKind::BtStart : TaskOperationKind::Start, args,
        callback, cookie);
}

HRESULT CTaskBasic::Duplicate(os::ComPtr<CTaskBasic>* ppCopy) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    // Filled in locally and handed over only at the end, so a failure on the way leaves *ppCopy
    // untouched and drops the half-made basic.
    os::ComPtr<CTaskBasic> copy;
    hr = Create(GetTaskMgr(), &copy);
    if (FAILED(hr)) return hr;
    ZK_ASSERT_THREAD(copy->m_thread);  // made here, on this thread
    // A basic made without a manager passes CheckTaskMgr but cannot be copied, since the new id
    // comes from the manager.
    if (!GetTaskMgr()) return E_FAIL;
    hr = GetTaskMgr()->NewTaskId(&copy->m_taskId);
    if (FAILED(hr)) return hr;
    copy->SetCategory(m_category.get());
    copy->m_type = m_type;
    copy->SetStatusBits(TS_StandBy);
    // Loading marks and the destroyed flag describe the original alone and are left out. The
    // recycle bit is not copied either, so a copy of a recycled task starts outside the bin.
    copy->m_flags = m_flags & (kPlayable | kUserRead | kBackground);
    *ppCopy = std::move(copy);
    return S_OK;
}

HRESULT CTaskBasic::GetPropertyValue(const uint32_t* ids, uint32_t count, CTaskPropertyList* list) {
    ZK_ASSERT_THREAD(m_thread);
    constexpr uint32_t kLastId = 21;
    CTaskRecord* record = m_taskObject ? m_taskObject->GetTaskRecord() : nullptr;
    ITaskStatusDetail* detail = m_taskObject ? m_taskObject->GetStatusDetailObject() : nullptr;
    // Values are stored in the order of ids. An id above 21 is skipped, but 16 ends the whole run:
    // {10, 16, 3} fills 10 only. A text id (0 to 2) without a task object ends it too, so ids
    // after it get no value.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = ids[i];
        if (id > kLastId) continue;
        if (id == 16) break;
        if (id <= 2) {
            if (!m_taskObject) break;
            StoreText(list, id,
                      id == 0   ? record->savePath
                      : id == 1 ? record->name
                                : record->description);
            continue;
        }
        uint64_t value = 0;
        os::VARTYPE type = os::VT_I8;
        // Received and sent sizes, speeds, the total resource count and the remaining period come
        // from the status detail, the totals and times from the record. Without a task object both
        // are null and these figures read as 0, while status and type still come from this basic.
        switch (id) {
            case 3:
                value = ReadFigure(detail, &ITaskStatusDetail::GetReceiveSize);
                break;
            case 4:
                value = ReadFigure(detail, &ITaskStatusDetail::GetSendSize);
                break;
            case 5:
                value = record ? record->totalReceiveValidSize : 0;
                break;
            case 6:
                value = record ? record->totalSendSize : 0;
                break;
            case 7:
                value = ReadFigure(detail, &ITaskStatusDetail::GetDownloadSpeed);
                break;
            case 8:
                value = ReadFigure(detail, &ITaskStatusDetail::GetUploadSpeed);
                break;
            case 9:
                value = record ? record->resourceSize : 0;
                break;
            case 10:
                // The stored status, without the PreDownloading mapping of GetStatus.
                value = GetStatusValue();
                break;
            case 11:
                value = m_taskObject ? m_taskObject->UsingResourceCount() : 0;
                break;
            case 12:
                value = ReadFigure(detail, &ITaskStatusDetail::GetTotalResourceCount);
                break;
            case 13:
                value = m_taskObject ? m_taskObject->GetDownloadingPeriod() : 0;
                break;
            case 14:
                value = ReadFigure(detail, &ITaskStatusDetail::GetRemainderPeriod);
                break;
            case 15:
                value = m_type;
                break;
            case 17:
                value = record ? record->creationTime.GetSeconds() : 0;
                break;
            case 18: {
                double progress = 0.0;
                // Received over total size: 50 of 200 gives 0.25. An unknown size (0) would divide
                // by zero, so progress is then 1.0 for a Succeeded task and 0.0 otherwise.
                if (record && record->resourceSize != 0) {
                    progress = static_cast<double>(record->totalReceiveValidSize) /
                               static_cast<double>(record->resourceSize);
                } else if (GetStatusValue() == TS_Succeeded) {
                    progress = 1.0;
                }
                StoreDouble(list, id, progress);
                // Skips StoreInteger below, which would store the unused integer 0 under the same
                // id.
                continue;
            }
            case 19:
                value = record ? record->completionTime.GetSeconds() : 0;
                break;
            case 20:
                // The field doubles as the background mark, which is not a time and is reported as
                // 0.
                value = (record && record->removingToRecycleTime.GetValue() != kBackgroundStamp)
                            ? record->removingToRecycleTime.GetSeconds()
                            : 0;
                break;
            case 21:
                type = os::VT_UI8;
                // Bytes still to come. The comparison keeps the unsigned subtraction from
                // wrapping: size 100 with 120 received gives 0, not a huge number.
                value = (record && record->resourceSize > record->totalReceiveValidSize)
                            ? record->resourceSize - record->totalReceiveValidSize
                            : 0;
                break;
        }
        StoreInteger(list, id, type, value);
    }
    return S_OK;
}

// Helpers.

ITaskExtraCore* CTaskBasic::GetExtra() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_taskObject ? m_taskObject->GetExtraCore() : nullptr;
}

bool CTaskBasic::IsPersistent() const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskExtraCore* extra = GetExtra();
    return !extra || extra->IsPersistent();
}

ITaskCategoryManager* CTaskBasic::LoadedCategories() const {
    ZK_ASSERT_THREAD(m_thread);
    if (!GetTaskMgr()) return nullptr;
    ITaskCategoryManager* categories = GetTaskMgr()->GetCategoryMgr();
    // Categories that are not initialised yet count as absent, so callers send them no change
    // notice.
    return (categories && categories->IsInitialized()) ? categories : nullptr;
}

bool CTaskBasic::StoreFlag(uint16_t bit, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    const uint16_t flags = on ? (m_flags | bit) : (m_flags & ~bit);
    // The answer drives the setters: false means the bit already had that value, and they return
    // before telling or writing anything.
    if (flags == m_flags) return false;
    m_flags = flags;
    return true;
}

void CTaskBasic::Fire(TaskBasicEvent event) {
    ZK_ASSERT_THREAD(m_thread);
    if (GetTaskMgr()) GetTaskMgr()->FireTaskBasicEvent(event, this);
}

HRESULT CTaskBasic::RunOperation(TaskOperationKind kind, const TaskOperationArgs& args,
                                 os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = CheckTaskMgr();
    if (FAILED(hr)) return hr;
    // Reached without a manager only by a basic that was made without one; there is nobody to
    // create the operation.
    if (!GetTaskMgr()) return E_FAIL;
    std::unique_ptr<ITaskOperation> operation = GetTaskMgr()->CreateOperation(kind, this, args);
    if (!operation) return E_OUTOFMEMORY;
    // The callback is tied to the operation before Prepare, so it is known by the time the work
    // begins. The cast picks the ITaskBasic base of an object that has several interfaces.
    hr = operation->SetCallback(callback, static_cast<ITaskBasic*>(this), cookie);
    if (FAILED(hr)) return hr;
    hr = operation->Prepare();
    // Tests for S_OK and not for failure: a success code such as S_FALSE from Prepare also ends
    // the request here, unsubmitted, and goes back to the caller.
    if (hr != S_OK) return hr;
    return operation->Submit();
}

}  // namespace ZkTorvane
