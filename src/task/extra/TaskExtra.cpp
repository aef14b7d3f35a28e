/*
 * Implements the settings, statistics and links that a download task keeps beside its basic data.
 * A typical setter checks the task manager, changes the value in memory, writes it through
 * PersistentSink when there is one, and fires a property event. RefreshChannelData feeds engine
 * figures into the channel accounting, announces changed blocks and stores them. Reference steps
 * drive ReviewHolders, which keeps the task alive while someone besides the task holds this
 * object, and FinalRelease undoes the links. Methods assert one thread, and the manager is a weak
 * link that may vanish, so its presence is tested before use.
 */
#include "task/extra/TaskExtra.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "engine/DownloadInterface.h"
#include "engine/EngineProxy.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/crypto/SecretSealer.h"
#include "platform/Clock.h"
#include "platform/text/Bstr.h"
#include "platform/text/Text.h"
#include "task/basic/TaskBasic.h"
#include "task/extra/AccelerationSupportedCallback.h"
#include "task/extra/DispatchStrategySupportRequest.h"
#include "task/extra/EngineErrorCode.h"
#include "task/extra/FailureDetailRequest.h"
#include "task/model/TaskAux.h"
#include "task/record/BlockInfoBlob.h"
#include "task/record/TaskExtraRecord.h"
#include "task/record/TaskRecord.h"
#include "task/record/UserDataBlob.h"

namespace ZkTorvane {

namespace {

// One bit per proxy kind, so this is the first value above the valid masks. With three kinds it
// would be 8, and masks 1 to 7 would pass the range test in GetProxy.
constexpr uint32_t kMaxProxyMask = 1u << CProtocolProxyList::kKindCount;
// CacheLockLevel that keeps a task's extra loaded.
constexpr uint32_t kCacheLockExtra = 2;

// S_FALSE is a success code, so SUCCEEDED is true for both answers. Callers have to compare with
// S_OK, as Duplicate does for IsOpenOnComplete.
HRESULT IsSet(bool value) { return value ? S_OK : S_FALSE; }

// The shape of the extra's engine questions: the request takes the callback,
// this extra as its source and the cookie, is prepared and, on 0, submitted.
// Else it is discarded and its preparation's answer returned.
template <class Request, class Target>
HRESULT AskEngine(CCommandProcessor* executor, Target* extra, ITaskExtra* source,
                  os::IUnknown* callback, uint32_t cookie) {
    if (!executor) return E_FAIL;
    auto request = std::make_unique<Request>(extra);
    // A callback without the request's interface is dropped; the question is still asked.
    (void)request->SetCallback(callback, source, cookie);
    const HRESULT hr = request->Prepare();
    // Anything but S_OK ends here, success codes included, and the request is destroyed with its
    // pointer. Past this point the executor owns it.
    if (hr != S_OK) return hr;
    return executor->Submit(std::move(request));
}

}  // namespace

CTaskExtra::~CTaskExtra() = default;

// ITaskExtraScriptOperations.

HRESULT CTaskExtra::GetTask(ITask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    // An out pointer must be given and must hold null. A pointer that already holds an interface
    // is refused, since overwriting it would lose that reference. The other interface getters here
    // keep the same rule.
    if (!ppTask || *ppTask) return E_INVALIDARG;
    if (!m_task) return E_FAIL;
    *ppTask = os::ComPtr<ITask>(m_task.Get()).Detach();
    return S_OK;
}

HRESULT CTaskExtra::SetProxy(uint32_t mask, IProxyInfo* proxy) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // The column is written whole from m_proxies, which lacks what it holds.
    if (m_proxyColumnUnopened) return kSecretUnavailable;
    const HRESULT changed = m_proxies.SetProxyByTypeMask(mask, proxy);
    if (FAILED(changed)) return changed;
    // 1 is the answer for a changed list. It is a success code as well, so the FAILED test above
    // lets it pass. Without a manager the change stays in memory, with no engine call, no write
    // and no event.
    if (changed != 1 || !m_taskMgr) return S_OK;
    // The engine refusing a proxy leaves the setting stored; the next engine
    // task gets it again.
    (void)ApplyAllProtocolProxies(m_proxies, EngineTaskId());
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseProxy(TaskId(), m_proxies);
    // Fired after memory and storage were updated, so a listener that reads the proxy back sees
    // the new one. A task without a sink still announces the change.
    FireExtraPropertyChanged(kExtraPropertyProxy);
    return S_OK;
}

// Fills one entry of the list while a task is loaded. Unlike SetProxy it does not touch the
// engine, the storage or the listeners.
bool CTaskExtra::LoadProxyRecord(uint32_t mask, std::span<const uint8_t> record) {
    ZK_ASSERT_THREAD(m_thread);
    return m_proxies.LoadEntry(mask, record);
}

HRESULT CTaskExtra::GetProxy(uint32_t mask, IProxyInfo** ppProxy) {
    ZK_ASSERT_THREAD(m_thread);
    if (mask == 0 || mask >= kMaxProxyMask || !ppProxy || *ppProxy) return E_INVALIDARG;
    if (m_proxyColumnUnopened) return kSecretUnavailable;
    CProxyInfo* proxy = m_proxies.GetProxyByTypeMask(mask);
    if (!proxy) return E_FAIL;
    // The list keeps its own proxy object. QueryInterface gives the caller a separate reference,
    // which the caller has to release.
    return static_cast<IProxyInfoSetting*>(proxy)->QueryInterface(
        IProxyInfo::kIid, reinterpret_cast<void**>(ppProxy));
}

HRESULT CTaskExtra::SetSpecialType(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // The update runs before the manager is tested, so an extra without a manager still remembers
    // the type. An unchanged type ends here too, without a write or an event.
    if (!UpdateSpecialType(type) || !m_taskMgr) return S_OK;
    CTaskBasic* basic = TaskBasic();
    // An engine that refuses the type keeps its own; the stored one is given to
    // the next engine task.
    (void)ApplySpecialTypeToEngine(type, basic && basic->IsBackgroundFlag(), EngineTaskId());
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseSpecialType(TaskId(), static_cast<int32_t>(type));
    FireExtraPropertyChanged(kExtraPropertySpecialType);
    return S_OK;
}

HRESULT CTaskExtra::GetSpecialType(uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pType) return E_INVALIDARG;
    *pType = GetExtraRecord()->specialType;
    return S_OK;
}

HRESULT CTaskExtra::RequestPlayDispatchSupportedAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_taskMgr) return E_FAIL;
    const HRESULT hr = AskEngine<CDispatchStrategySupportRequest>(
        m_taskMgr->GetCommandExecutor(), static_cast<IDispatchSupportTarget*>(this),
        static_cast<ITaskExtra*>(this), callback, cookie);
    // E_PENDING is turned into success for this question. RequestFailureErrorCodeAsync passes the
    // same answer on unchanged.
    return hr == E_PENDING ? S_OK : hr;
}

HRESULT CTaskExtra::IsPlayDispatchSupported() {
    ZK_ASSERT_THREAD(m_thread);
    // The state has three meanings: 1 is supported, 0 is not supported, and other values mean that
    // there is no answer yet, which is reported as E_FAIL and not as a no.
    if (m_playDispatchSupported == 1) return S_OK;
    return m_playDispatchSupported == 0 ? S_FALSE : E_FAIL;
}

HRESULT CTaskExtra::SetPlayDispatch(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = TaskBasic();
    // The refusal needs the task's status and engine task.
    if (!basic) return E_FAIL;
    const uint32_t status = basic->GetStatusValue();
    const int32_t engineTask = EngineTaskId();
    // Without an engine task the switch is accepted just in the idle states. In other states it is
    // refused before anything is changed.
    if (engineTask == NoEngineTask && !IsSettingsIdleStatus(status))
        return kNoEngineTaskForOperation;
    m_playDispatch = on;
    const HRESULT hr = ApplyPlayDispatch(on, status, engineTask);
    if (FAILED(hr)) return hr;
    FireExtraPropertyChanged(kExtraPropertyPlayDispatch);
    return S_OK;
}

HRESULT CTaskExtra::IsPlayDispatch() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(m_playDispatch);
}

HRESULT CTaskExtra::RequestFailureErrorCodeAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_taskMgr) return E_FAIL;
    return AskEngine<CFailureDetailRequest>(m_taskMgr->GetCommandExecutor(),
                                            static_cast<IFailureDetailTarget*>(this),
                                            static_cast<ITaskExtra*>(this), callback, cookie);
}

HRESULT CTaskExtra::GetFailureErrorCode(uint32_t* pCode) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCode) return E_INVALIDARG;
    *pCode = GetExtraRecord()->failureErrorCode;
    return S_OK;
}

HRESULT CTaskExtra::GetDuplicatedSourceTask(ITaskBasic** ppBasic) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppBasic || *ppBasic) return E_INVALIDARG;
    // The source is remembered by id and not by reference, so it may have gone since. Then, as
    // with -1 for no source, the answer is S_FALSE and *ppBasic stays null.
    CTaskBasic* source = m_duplicatedSourceTaskId == -1 || !m_taskMgr
                             ? nullptr
                             : m_taskMgr->FindTask(m_duplicatedSourceTaskId);
    if (!source) return S_FALSE;
    *ppBasic = os::ComPtr<ITaskBasic>(static_cast<ITaskBasic*>(source)).Detach();
    return S_OK;
}

HRESULT CTaskExtra::GetChannelInfo(ITaskChannelInfo** ppInfo) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppInfo || *ppInfo) return E_INVALIDARG;
    CTaskChannelInfo* info = ChannelInfo();
    if (!info) return E_FAIL;
    *ppInfo = os::ComPtr<ITaskChannelInfo>(static_cast<ITaskChannelInfo*>(info)).Detach();
    return S_OK;
}

HRESULT CTaskExtra::SetTemporary(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // No change, or no manager to act through, ends here as success and leaves the flag as it is.
    if (((m_flags & kExtraTemporary) != 0) == on || !m_taskMgr) return S_OK;
    if (!m_task) return E_FAIL;
    if (m_task->GetTaskRecord()->IsCommitted()) {
        // Once the task is committed the flag can go from on to off, but not back, and a
        // pre-download task may not change it at all. Before the commit both directions are free
        // and nothing is written.
        if (on || (m_flags & kExtraPreDownload)) return kTemporaryFixed;
        // A committed temporary task has no rows yet: they are written now.
        const HRESULT hr = m_task->CreateSaveCommand();
        // The flag is still set at this point, so a save that could not be started leaves the task
        // temporary.
        if (FAILED(hr)) return hr;
    }
    UpdateTemporary(on);
    FireExtraPropertyChanged(kExtraPropertyTemporary);
    return S_OK;
}

HRESULT CTaskExtra::IsTemporary() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(m_flags & kExtraTemporary);
}

HRESULT CTaskExtra::SetOpenOnComplete(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    if (((GetExtraRecord()->flagWord & kExtraRecordOpenOnComplete) != 0) == on || !m_taskMgr)
        return S_OK;
    if (!m_task) return E_FAIL;
    UpdateOpenOnComplete(on);
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseOpenOnComplete(TaskId(), on);
    FireExtraPropertyChanged(kExtraPropertyOpenOnComplete);
    return S_OK;
}

HRESULT CTaskExtra::IsOpenOnComplete() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(GetExtraRecord()->flagWord & kExtraRecordOpenOnComplete);
}

HRESULT CTaskExtra::GetPreviousStatus(uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pStatus) return E_INVALIDARG;
    *pStatus = m_previousStatus;
    return S_OK;
}

HRESULT CTaskExtra::TrackChannelInfo(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_channelInfoTracked == on) return S_OK;
    // Set before the refresh because RefreshChannelData fires the block event for a tracked extra.
    // Switching on thus delivers the current blocks at once, and switching off stays silent.
    m_channelInfoTracked = on;
    if (m_task) RefreshChannelData(kChannelRefreshOnDemand, true);
    return S_OK;
}

HRESULT CTaskExtra::IsChannelInfoTracked() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(m_channelInfoTracked);
}

HRESULT CTaskExtra::Accelerate(os::BSTR token) {
    ZK_ASSERT_THREAD(m_thread);
    m_accelerationToken = os::BstrToString(token);
    // A running engine task takes it now; a new one takes it with its settings.
    if (EngineTaskId() != NoEngineTask)
        (void)ApplyAccelerationToken(m_accelerationToken, EngineTaskId());
    return S_OK;
}

HRESULT CTaskExtra::RequestAccelerationSupportedAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // The answer is known at once; a caller waiting for it must still hear it.
    os::ComPtr<IAccelerationSupportedCallback> sink;
    // Complete is called before this method returns, so the caller must be ready for the answer
    // inside its own call. A missing callback, or one without the interface, is no error.
    if (callback &&
        SUCCEEDED(callback->QueryInterface(IAccelerationSupportedCallback::kIid, sink.PutVoid())) &&
        sink)
        (void)sink->Complete(static_cast<ITaskExtra*>(this), IsAccelerationSupported(), cookie);
    return S_OK;
}

HRESULT CTaskExtra::IsAccelerationSupported() {
    ZK_ASSERT_THREAD(m_thread);
    return S_OK;
}

HRESULT CTaskExtra::SetVipResourceEnableNecessary(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    if (!UpdateVipResourceEnableNecessary(on) || !m_taskMgr) return S_OK;
    if (!m_task) return E_FAIL;
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseVipResourceEnableNecessary(TaskId(), on);
    FireExtraPropertyChanged(kExtraPropertyVipResourceEnableNecessary);
    return S_OK;
}

HRESULT CTaskExtra::IsVipResourceEnableNecessary() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(GetExtraRecord()->flagWord & kExtraRecordVipResourceEnableNecessary);
}

HRESULT CTaskExtra::SetConsumedVipSize(uint64_t size) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    CTaskExtraRecord* record = GetExtraRecord();
    // An extra without a manager takes the size into memory and stops. With one, an equal size
    // ends here, so repeated reports cause no writes or events.
    if (record->consumedVipSize == size || !m_taskMgr) {
        record->consumedVipSize = size;
        return S_OK;
    }
    record->consumedVipSize = size;
    if (!m_task) return E_FAIL;
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseConsumedVipSize(TaskId(), static_cast<int64_t>(size));
    FireExtraPropertyChanged(kExtraPropertyConsumedVipSize);
    return S_OK;
}

HRESULT CTaskExtra::GetConsumedVipSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    *pSize = GetExtraRecord()->consumedVipSize;
    return S_OK;
}

// ITaskExtra.

HRESULT CTaskExtra::ApplySettingsToEngine() {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = TaskBasic();
    // The settings point into this object, at the proxy list and the socket record, and the lambda
    // captures this. They are meant for the duration of the call below.
    ExtraEngineSettings settings;
    settings.proxies = &m_proxies;
    settings.specialType = GetExtraRecord()->specialType;
    // Without a basic object the task counts as not in the background, and its status is given as
    // 0.
    settings.background = basic && basic->IsBackgroundFlag();
    settings.status = basic ? basic->GetStatusValue() : 0;
    if (m_socketConnect) {
        settings.socketConnect = &m_socketConnect->record;
        settings.socketConnectBytes = m_socketConnect->bytes;
    }
    settings.forbiddenSources = m_forbiddenSources;
    settings.accelerationToken = m_accelerationToken;
    settings.applyResourceSearchSwitch = [this](int32_t task, uint32_t kind, uint32_t value) {
        return ApplyResourceSearchSwitch(task, kind, value);
    };
    return ApplyExtraSettingsToEngine(settings, EngineTaskId());
}

HRESULT CTaskExtra::SetOptionBit(uint32_t bit, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    // The caller's bit is taken mod 32: a larger shift is undefined.
    const uint32_t mask = 1u << (bit % 32);
    // Bit 33 changes the same bit as bit 1, because 33 % 32 is 1. IsOptionBitSet reduces its
    // argument in the same way, so both agree on large numbers.
    m_optionBits = on ? (m_optionBits | mask) : (m_optionBits & ~mask);
    return S_OK;
}

// ITaskExtraCore.

int CTaskExtra::IsPersistent() {
    ZK_ASSERT_THREAD(m_thread);
    // Temporary and pre-download tasks have no stored rows to update. PersistentSink relies on
    // this answer to keep their changes in memory.
    if (m_flags & (kExtraTemporary | kExtraPreDownload)) return 0;
    // An extra without a task counts as persistent, while a task that is not committed yet does
    // not.
    return !m_task || m_task->GetTaskRecord()->IsCommitted();
}

int CTaskExtra::IsPreDownload() {
    ZK_ASSERT_THREAD(m_thread);
    return (m_flags & kExtraPreDownload) != 0;
}

void CTaskExtra::SetFailureErrorCode(uint32_t code) {
    ZK_ASSERT_THREAD(m_thread);
    // An unchanged code is not written again. No property event is fired for this value.
    if (!UpdateFailureErrorCode(code)) return;
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseFailureErrorCode(TaskId(), static_cast<int32_t>(code));
}

void CTaskExtra::SetPreviousStatus(uint32_t status) {
    ZK_ASSERT_THREAD(m_thread);
    m_previousStatus = status;
}

void CTaskExtra::SetTask(ITask* task) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_task.Get() == task) return;
    // The keeper's reference belongs to the old task, so it goes first. The old task itself moves
    // into a local and is released when the method ends, after the new links are in place; its
    // release therefore cannot meet a half-changed extra.
    m_keeperTaskReference = nullptr;
    os::ComPtr<ITask> previous = std::move(m_task);
    // Linked before the reference is counted: the task's reference step then
    // counts it as its owners'.
    m_task = os::ComPtr<ITask>::Adopt(task);
    // Adopt took the pointer without counting it, so this is the one reference that m_task owns.
    if (task) task->AddRef();
    // The raw interface belongs to the task just linked and has to be renewed together with
    // m_task.
    m_taskAux = AuxOf(task);
    // Held already, the extra enters the keeper with its new task.
    ReviewHolders(false);
}

void CTaskExtra::RefreshChannelData(uint32_t reason, bool force) {
    RefreshChannelData(reason, force, nullptr);
}

void CTaskExtra::RefreshChannelData(uint32_t reason, bool force, CTaskResultInfoProcesser* record) {
    ZK_ASSERT_THREAD(m_thread);
    const bool completion = reason == kChannelRefreshCompletion;
    const int32_t engineTask = EngineTaskId();
    CTaskBasic* basic = TaskBasic();
    // A completion goes on without an engine task, since the engine may have dropped it by then.
    // The other reasons need one to read figures from.
    if (!m_task || !basic || !m_taskMgr || (engineTask == NoEngineTask && !completion)) return;
    CTaskChannelInfo* info = ChannelInfo();
    if (!info) return;
    // A new run, or a task that is not started, has no figures to read: the accounting just marks
    // where the run begins. A completion is let through to the merge whatever the status.
    if (reason == kChannelRefreshNewRun || (basic->GetStatusValue() != TS_Started && !completion)) {
        m_channels.BeginRun();
    } else {
        ChannelRefreshInput input;
        input.engineTaskId = engineTask;
        input.reason = reason;
        input.merge.resourceSize = m_task->GetTaskRecord()->resourceSize;
        input.record = record;
        std::vector<TaskByteRange> complete;
        if (completion) {
            OnResourceSizeKnown(&complete);
            input.completeRanges = complete;
        }
        DescribeChannelRefresh(&input);
        ChannelRefreshResult result;
        // A failed read keeps the previous values; nothing downloaded leaves
        // nothing to store.
        const HRESULT hr = RefreshChannelFigures(input, &m_channels, info, &result);
        // Taken over before the result is tested, because this pair may have been read although
        // the rest of the refresh failed.
        if (result.cdnSaveModeRead) {
            m_cdnSaveMode[0] = result.cdnSaveMode[0];
            m_cdnSaveMode[1] = result.cdnSaveMode[1];
        }
        // S_FALSE ends here as well as an error, so in neither case does the store step below run,
        // even when forced.
        if (hr != S_OK) return;
        if (result.merged) RefreshFileChannels();
        // The event needs a tracked extra and at least one changed bit. An untracked extra still
        // has its figures updated and stored.
        if (m_channelInfoTracked && result.mask != 0)
            m_taskMgr->FireBlockInfoChanged(info, result.mask);
    }
    // Reasons 0 to 2 are the frequent ones: their blocks are stored only when forced.
    if (!force && reason <= 2) return;
    // Blocks and sizes go out in a single update, so a stored row does not combine the blocks of
    // one refresh with the sizes of another.
    if (ITaskUpdateSink* sink = PersistentSink()) {
        const std::vector<uint8_t> blob = EncodeBlockInfo(info->Blocks());
        const std::array<int64_t, kChannelCount> sizes = m_channels.StoredSizes();
        (void)sink->UpdateTaskBaseBlockInfo(TaskId(), blob, sizes);
    }
}

void CTaskExtra::ClearSocketConnectInfo() {
    ZK_ASSERT_THREAD(m_thread);
    m_socketConnect.reset();
}

HRESULT CTaskExtra::Duplicate(ITaskExtraCore** ppCopy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCopy || *ppCopy) return E_INVALIDARG;
    if (!m_taskMgr) return E_FAIL;
    os::ComPtr<ITaskExtra> made;
    HRESULT hr = CreateCopy(made.Put());
    if (FAILED(hr)) return hr;
    // CreateCopy hands back an interface, while the private fields below need the class itself.
    // Until Detach, made owns the copy, so an early return releases it half filled.
    auto* copy = dynamic_cast<CTaskExtra*>(made.Get());
    if (!copy) return E_FAIL;
    ZK_ASSERT_THREAD(copy->m_thread);  // made here, on this thread
    hr = m_proxies.CopyTo(&copy->m_proxies);
    if (FAILED(hr)) return hr;
    // These two flags are carried over and no others. A pending failure question belongs to the
    // source, and its flag must not block the copy from asking its own.
    copy->m_flags = m_flags & (kExtraTemporary | kExtraPreDownload);
    copy->m_playDispatchSupported = m_playDispatchSupported;
    copy->UpdateSpecialType(GetExtraRecord()->specialType);
    copy->UpdateOpenOnComplete(IsOpenOnComplete() == S_OK);
    copy->UpdateCreationRequestType(GetExtraRecord()->creationRequestType);
    copy->m_taskMgr = m_taskMgr;
    copy->m_madeForTaskMgr = m_madeForTaskMgr;
    // Role 2 marks the copy and role 1 its source. The source is marked last, when no step can
    // fail any more, so a failed duplication leaves it unchanged.
    copy->m_duplicateRole = 2;
    copy->m_duplicatedSourceTaskId = TaskId();
    m_duplicateRole = 1;
    *ppCopy = copy;
    (void)made.Detach();  // the reference goes with *ppCopy
    return S_OK;
}

// ITaskForbidden.

HRESULT CTaskExtra::SetForbidden(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    if (!UpdateForbidden(on) || !m_taskMgr) return S_OK;
    if (ITaskUpdateSink* sink = PersistentSink()) (void)sink->UpdateTaskBaseForbidden(TaskId(), on);
    FireExtraPropertyChanged(kExtraPropertyForbidden);
    return S_OK;
}

HRESULT CTaskExtra::IsForbidden() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(GetExtraRecord()->flagWord & kExtraRecordForbidden);
}

// ITaskSocketConnectInfo.

HRESULT CTaskExtra::SetSocketConnectInfo(const te_socket_connect_record* record,
                                         const uint8_t* block, uint32_t size) {
    ZK_ASSERT_THREAD(m_thread);
    // The block is only ever read with a record: without one nothing is kept.
    if (!record) {
        m_socketConnect.reset();
        return S_OK;
    }
    if (!m_socketConnect) m_socketConnect = std::make_unique<SocketConnect>();
    // The record and its bytes are copied, so the caller may free its own right after. A null
    // block empties the bytes whatever size says.
    m_socketConnect->record = *record;
    if (block)
        m_socketConnect->bytes.assign(block, block + size);
    else
        m_socketConnect->bytes.clear();
    return S_OK;
}

HRESULT CTaskExtra::GetSocketConnectInfo(te_socket_connect_record* pRecord, uint8_t** ppBlock,
                                         uint32_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pRecord || !ppBlock || *ppBlock || !pSize) return E_INVALIDARG;
    if (!m_socketConnect) return S_FALSE;
    const std::vector<uint8_t>& bytes = m_socketConnect->bytes;
    // At least one byte is allocated, so an empty block also comes back as memory to release. The
    // nothrow form turns a lack of memory into a return code, and the out values are written after
    // it succeeded.
    auto* block = new (std::nothrow) uint8_t[std::max<size_t>(bytes.size(), 1)];
    if (!block) return E_OUTOFMEMORY;
    std::copy(bytes.begin(), bytes.end(), block);
    *pRecord = m_socketConnect->record;
    *ppBlock = block;
    *pSize = static_cast<uint32_t>(bytes.size());
    return S_OK;
}

HRESULT CTaskExtra::ReleaseSocketConnectInfo(uint8_t* block) {
    ZK_ASSERT_THREAD(m_thread);
    // Matches the new[] in GetSocketConnectInfo, so the block has to come from there. Null is
    // allowed by the language.
    delete[] block;
    return S_OK;
}

HRESULT CTaskExtra::SetCreationRequestType(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    if (!UpdateCreationRequestType(type) || !m_taskMgr) return S_OK;
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseCreationRequestType(TaskId(), static_cast<int32_t>(type));
    FireExtraPropertyChanged(kExtraPropertyCreationRequestType);
    return S_OK;
}

HRESULT CTaskExtra::GetCreationRequestType(uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pType) return E_INVALIDARG;
    *pType = GetExtraRecord()->creationRequestType;
    return S_OK;
}

// ITaskAdditionalFlag.

HRESULT CTaskExtra::SetAdditionalFlag(uint32_t flag, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (flag != 0) return E_INVALIDARG;
    // Listeners get -1 when the flag was not set before, else its old value. With the flag still
    // off, a first call that turns it on reports -1, and turning it off again reports 1.
    const int32_t previous = m_additionalFlagSet ? int32_t(m_additionalFlag) : -1;
    m_additionalFlagSet = true;
    // Setting the value it already has counts as set from now on but fires nothing. The next real
    // change then reports 0 or 1 and not -1.
    if (m_additionalFlag == on) return S_FALSE;
    m_additionalFlag = on;
    if (m_taskMgr) m_taskMgr->FireAdditionFlagChanged(this, flag, previous);
    return S_OK;
}

HRESULT CTaskExtra::IsAdditionalFlagOn(uint32_t flag) {
    ZK_ASSERT_THREAD(m_thread);
    if (flag != 0) return E_INVALIDARG;
    return IsSet(m_additionalFlag);
}

HRESULT CTaskExtra::ReleaseDownloadFileList(os::BSTR* files, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (!files) return E_INVALIDARG;
    // The strings are freed one by one before the array that holds them. The count must be that of
    // the array, which must come from new[].
    for (uint32_t i = 0; i < count; ++i) os::SysFreeString(files[i]);
    delete[] files;
    return S_OK;
}

// ITaskOwner.

namespace {

os::ComPtr<ITaskOwner> OwnerOf(ITask* task) {
    ITaskOwner* owner = nullptr;
    // QueryInterface has already counted the reference, so it is adopted below and not counted
    // again.
    if (!task || FAILED(task->QueryInterface(ITaskOwner::kIid, reinterpret_cast<void**>(&owner))))
        return nullptr;
    return os::ComPtr<ITaskOwner>::Adopt(owner);
}

}  // namespace

HRESULT CTaskExtra::SetOwnerProductId(uint32_t id, bool background) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<ITaskOwner> owner = OwnerOf(m_task.Get());
    return owner ? owner->SetOwnerProductId(id, background) : E_FAIL;
}

HRESULT CTaskExtra::GetOwnerProductId(uint32_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<ITaskOwner> owner = OwnerOf(m_task.Get());
    return owner ? owner->GetOwnerProductId(pId) : E_FAIL;
}

HRESULT CTaskExtra::IsOwnerBackground() {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<ITaskOwner> owner = OwnerOf(m_task.Get());
    // With no owner to ask, the answer is S_OK, so the task counts as owned in the background. The
    // two product id methods fail in that case.
    return owner ? owner->IsOwnerBackground() : S_OK;
}

// ITaskUserData.

HRESULT CTaskExtra::GetCdnSaveModeInfo(uint32_t* pMode, uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pMode || !pValue) return E_INVALIDARG;
    *pMode = m_cdnSaveMode[0];
    *pValue = m_cdnSaveMode[1];
    return S_OK;
}

namespace {

// The value node of a VARIANT the store takes: integers as 64-bit, strings;
// empty for any other type.
CDataObjectRef UserDataNode(const os::VARIANT& value) {
    // Integers are widened by their signed members, so an iVal of -5 is stored as the 64-bit -5.
    // GetUserData therefore returns VT_I8 whatever width was given.
    os::VARIANT stored;
    os::VariantInit(&stored);
    switch (value.vt) {
        case os::VT_I1:
            stored.llVal = value.cVal;
            break;
        case os::VT_I2:
            stored.llVal = value.iVal;
            break;
        case os::VT_I4:
            stored.llVal = value.lVal;
            break;
        case os::VT_I8:
            stored.llVal = value.llVal;
            break;
        case os::VT_BSTR:
            return CDataObjectRef::CreateFromVariant(value);
        default:
            return {};
    }
    stored.vt = os::VT_I8;
    return CDataObjectRef::CreateFromVariant(stored);
}

std::string KeyOf(os::BSTR key) { return os::ToUtf8(os::BstrToString(key)); }

// The node of owner's key in the store, or an empty wrapper when it holds
// none. GetChild adds what is missing: each step looks before it goes down.
CDataObjectRef FindUserDataEntry(const CDataObjectRef& store, const os::GUID& owner, os::BSTR key) {
    if (store.IsEmpty() || !store.HasChild("UserData")) return {};
    const CDataObjectRef top = store.GetChild("UserData");
    const std::string ownerName = os::GuidToString(owner);
    if (!top.HasChild(ownerName.c_str())) return {};
    const CDataObjectRef ownerNode = top.GetChildByString(ownerName);
    const std::string keyName = KeyOf(key);
    // HasChild takes a C string and would stop at an embedded zero: a key made of a, a zero and b
    // would be looked up as a and find a stranger's value. Such keys are reported as not found.
    if (keyName.find('\0') != std::string::npos || !ownerNode.HasChild(keyName.c_str())) return {};
    return ownerNode.GetChildByString(keyName);
}

}  // namespace

HRESULT CTaskExtra::SetUserData(const os::GUID* owner, os::BSTR key, const os::VARIANT* value) {
    ZK_ASSERT_THREAD(m_thread);
    if (!owner || !key || !value) return E_INVALIDARG;
    if (!m_hasUserData) return E_FAIL;
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // VT_EMPTY clears the key: its node keeps no value, which reads as none.
    const bool clearing = value->vt == os::VT_EMPTY;
    const CDataObjectRef node = clearing ? CDataObjectRef::Create() : UserDataNode(*value);
    // The same empty wrapper has two causes: a clearing node that could not be created, or a value
    // type the store does not take.
    if (node.IsEmpty()) return clearing ? E_OUTOFMEMORY : E_INVALIDARG;
    // Clearing a key never stored adds nothing to the store.
    if (clearing && FindUserDataEntry(m_userData, *owner, key).IsEmpty()) return S_OK;
    if (m_userData.IsEmpty()) {
        m_userData = CDataObjectRef::Create();
        if (m_userData.IsEmpty()) return E_OUTOFMEMORY;
    }
    // The path is UserData, then the owner's GUID, then the key. GetChild creates the missing
    // steps, which is wanted here and is why reading goes through FindUserDataEntry instead.
    CDataObjectRef slot = m_userData.GetChild("UserData")
                              .GetChildByString(os::GuidToString(*owner))
                              .GetChildByString(KeyOf(key));
    if (slot.IsEmpty()) return E_FAIL;
    // An equal value ends here, so setting it again does not save the store.
    if (slot.Equals(node)) return S_OK;
    const HRESULT hr = slot.SetValue(node);
    if (FAILED(hr)) return hr;
    if (ITaskUpdateSink* sink = PersistentSink()) {
        // The whole store is written for one changed key. Empty bytes mean that it could not be
        // saved, and the stored column is then left as it is.
        const std::string bytes = SaveUserData();
        if (!bytes.empty()) (void)sink->UpdateTaskBaseUserData(TaskId(), bytes);
    }
    return S_OK;
}

std::string CTaskExtra::SaveUserData() {
    ZK_ASSERT_THREAD(m_thread);
    std::string bytes;
    if (!m_hasUserData) return bytes;
    // An empty store is saved as the data library saves an empty node.
    CDataObjectRef store = m_userData.IsEmpty() ? CDataObjectRef::Create() : m_userData;
    // Option and format must be set before the save. If either is refused, bytes stays empty,
    // which SetUserData takes as nothing to write.
    if (!store.IsEmpty() && SUCCEEDED(store.SetOption(zk_data::kOptionWholeTree, true)) &&
        store.SetFormat(zk_data::kFormatBinary))
        store.SaveToBytes(&bytes);
    return bytes;
}

HRESULT CTaskExtra::GetUserData(const os::GUID* owner, os::BSTR key, os::VARIANT* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!owner || !key || !pValue) return E_INVALIDARG;
    const CDataObjectRef node = FindUserDataEntry(m_userData, *owner, key);
    if (node.IsEmpty()) return E_FAIL;
    // A cleared key still has its node but no value in it. It falls to the default branch and
    // reads just like a key that was not stored.
    switch (node.GetValueType()) {
        case zk_data::kValueString: {
            // The caller gets its own copy of the text and has to free it. The VARIANT is not
            // touched until the copy exists.
            os::BSTR text = os::SysAllocString(node.GetString());
            if (!text) return E_OUTOFMEMORY;
            pValue->vt = os::VT_BSTR;
            pValue->bstrVal = text;
            return S_OK;
        }
        case zk_data::kValueInt64:
            pValue->vt = os::VT_I8;
            pValue->llVal = node.GetInt64();
            return S_OK;
        default:
            return E_FAIL;
    }
}

HRESULT CTaskExtra::CreateDataObject() {
    ZK_ASSERT_THREAD(m_thread);
    if (!CDownloadInterface::IsLoaded()) return kEngineNotLoaded;
    // Succeeds without the data library but leaves m_hasUserData as it is. When that is false,
    // SetUserData answers E_FAIL and SaveUserData gives no bytes.
    if (!IsZkDataPresent()) return S_OK;
    // Most tasks never store a value: the node waits for the first one.
    m_userData = CDataObjectRef();
    m_hasUserData = true;
    return S_OK;
}

// The engine questions' targets.

uint32_t CTaskExtra::GetStoredFailureCode() { return GetExtraRecord()->failureErrorCode; }

bool CTaskExtra::IsFailureDetailPending() {
    ZK_ASSERT_THREAD(m_thread);
    return (m_flags & kExtraFailureDetailPending) != 0;
}

void CTaskExtra::SetFailureDetailPending(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    (void)UpdateFlagBit(kExtraFailureDetailPending, on);
}

bool CTaskExtra::HasTask() {
    ZK_ASSERT_THREAD(m_thread);
    return m_task != nullptr;
}

int32_t CTaskExtra::GetEngineTaskId() { return EngineTaskId(); }

bool CTaskExtra::IsTaskFailedOrWithoutBasic() {
    CTaskBasic* basic = TaskBasic();
    return !basic || basic->GetStatusValue() == TS_Failed;
}

void CTaskExtra::StoreEngineFailureCode(uint32_t engineCode) {
    // The engine's code is translated first, so the record holds a mapped code. Going through
    // SetFailureErrorCode also saves it when it changed.
    SetFailureErrorCode(MapEngineErrorCode(static_cast<int32_t>(engineCode)));
}

int32_t CTaskExtra::GetPlayDispatchSupportedState() {
    ZK_ASSERT_THREAD(m_thread);
    return m_playDispatchSupported;
}

void CTaskExtra::SetPlayDispatchSupportedState(int32_t state) {
    ZK_ASSERT_THREAD(m_thread);
    m_playDispatchSupported = state;
}

// Loading.

void CTaskExtra::LoadChannelSizes(const std::array<uint64_t, kDownloadChannelCount>& sizes) {
    std::array<StoredChannelSize, kChannelCount> pairs;
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        // A size above the largest signed 64-bit value would turn negative in the cast, so it is
        // cut to that maximum first.
        const int64_t size = static_cast<int64_t>(
            std::min<uint64_t>(sizes[i], uint64_t(std::numeric_limits<int64_t>::max())));
        // A single stored number serves as both capacity and stored size, so 30 becomes {30, 30}.
        pairs[i] = {size, size};
    }
    LoadChannelSizes(pairs);
}

void CTaskExtra::LoadChannelSizes(std::span<const StoredChannelSize, kChannelCount> sizes) {
    ZK_ASSERT_THREAD(m_thread);
    m_channels.LoadChannelSizes(sizes, ChannelInfo());
}

void CTaskExtra::SetBlocks(std::vector<CLoadedBlock> blocks) {
    ZK_ASSERT_THREAD(m_thread);
    CTaskChannelInfo* info = ChannelInfo();
    if (!info) return;
    std::vector<ChannelBlock> kept;
    kept.reserve(blocks.size());
    for (const CLoadedBlock& block : blocks)
        kept.push_back({block.start, block.end, static_cast<int32_t>(block.channel)});
    // Replaces the whole list. The accounting is not told, so its counters have to be loaded
    // separately through LoadChannelSizes.
    info->SetBlocks(std::move(kept));
}

bool CTaskExtra::SetProxyRecord(uint32_t kindMask, std::span<const uint8_t> record) {
    return LoadProxyRecord(kindMask, record);
}

void CTaskExtra::MarkProxyColumnUnopened() {
    ZK_ASSERT_THREAD(m_thread);
    // From now on SetProxy and GetProxy answer kSecretUnavailable. This keeps a list that lacks
    // the column's contents from being written over them.
    m_proxyColumnUnopened = true;
}

void CTaskExtra::LoadUserData(std::span<const uint8_t> bytes) {
    ZK_ASSERT_THREAD(m_thread);
    CDataObjectRef loaded;
    // A blob the data library cannot read leaves the store as it was.
    if (LoadTaskUserData(bytes, &loaded) == 0 && !loaded.IsEmpty()) {
        // The loaded store replaces the current one whole; values set earlier are not merged into
        // it.
        m_userData = std::move(loaded);
        m_hasUserData = true;
    }
}

// Starts the speed measurement again from the current tick and drops the socket connect data in
// the same step, so that data does not reach the settings of a later engine task.
void CTaskExtra::ResetChannelSamplers() {
    ZK_ASSERT_THREAD(m_thread);
    if (CTaskChannelInfo* info = ChannelInfo()) info->ResetSpeedSamplers(os::TickCount());
    ClearSocketConnectInfo();
}

void CTaskExtra::ResetStatistics() {
    ZK_ASSERT_THREAD(m_thread);
    m_channels.ResetStatistics(ChannelInfo());
    m_cdnSaveMode[0] = m_cdnSaveMode[1] = 0;
    (void)UpdateFailureErrorCode(0);
}

// ITaskResourceSearch.

HRESULT CTaskExtra::ForbidResourceSearchSource(uint32_t source, bool forbidden) {
    ZK_ASSERT_THREAD(m_thread);
    // The list reaches the engine through ApplySettingsToEngine, so it is closed once an engine
    // task exists.
    if (!m_task || EngineTaskId() != NoEngineTask) return E_FAIL;
    // A source has at most one entry, and a later call overwrites its value. Allowing it again
    // keeps the entry with false and does not remove it.
    auto it = std::find_if(m_forbiddenSources.begin(), m_forbiddenSources.end(),
                           [source](const ForbiddenSearchSource& s) { return s.first == source; });
    if (it != m_forbiddenSources.end())
        it->second = forbidden;
    else
        m_forbiddenSources.emplace_back(source, forbidden);
    return S_OK;
}

HRESULT CTaskExtra::GetLastStatusChangeTime(uint64_t* pSeconds) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSeconds) return E_INVALIDARG;
    *pSeconds = GetExtraRecord()->statusChangeTime.GetSeconds();
    return S_OK;
}

// Links and record updates.

void CTaskExtra::SetTaskMgr(ITaskManagerServices* manager) {
    ZK_ASSERT_THREAD(m_thread);
    m_taskMgr = manager ? manager->GetWeakPtr() : os::WeakPtr<ITaskManagerServices>();
    // Remembers that there was a manager even after the weak link has gone dead. CheckTaskMgr
    // needs this to tell a lost manager from one that was not given.
    m_madeForTaskMgr = manager != nullptr;
    // Held already, the extra enters its manager's keeper now.
    ReviewHolders(false);
}

ITaskManagerServices* CTaskExtra::GetTaskMgr() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_taskMgr.get();
}

CCommandProcessor* CTaskExtra::GetCommandExecutor() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_taskMgr ? m_taskMgr->GetCommandExecutor() : nullptr;
}

// Clears the link and its memory, so setters afterwards work as for an extra without a manager.
// ForgetTaskMgr alone leaves the mark, and setters then answer kKernelNotReady.
void CTaskExtra::DetachFromTaskMgr() {
    ZK_ASSERT_THREAD(m_thread);
    ForgetTaskMgr();
    m_madeForTaskMgr = false;
}

void CTaskExtra::ForgetTaskMgr() {
    ZK_ASSERT_THREAD(m_thread);
    m_taskMgr = os::WeakPtr<ITaskManagerServices>();
}

HRESULT CTaskExtra::CheckTaskMgr() const {
    ZK_ASSERT_THREAD(m_thread);
    // Without the mark the answer is S_OK, and callers still have to test m_taskMgr themselves.
    // With the mark, a dead link becomes an error, so a change is not silently kept from storage.
    return (m_madeForTaskMgr && !m_taskMgr.get()) ? kKernelNotReady : S_OK;
}

uint32_t* CTaskExtra::GetKeeperEntry() {
    ZK_ASSERT_THREAD(m_thread);
    return &m_keeperPosition;
}

bool CTaskExtra::IsHeldBesidesItsTask() const {
    ZK_ASSERT_THREAD(m_thread);
    // One reference is the task's own, so a count of 2 or more means that somebody else holds this
    // object.
    return m_references > 1;
}

int CTaskExtra::CanUnload() {
    ZK_ASSERT_THREAD(m_thread);
    // Someone still holding the extra would lose it, and an extra that is not stored could not be
    // loaded again.
    if (m_references > 1 || !IsPersistent()) return 0;
    if (!m_task) return 1;
    const CTaskRecord* record = m_task->GetTaskRecord();
    return record->IsCommitted() && record->cacheLockLevel != kCacheLockExtra;
}

// The Update methods change memory and answer 1 for a change, 0 for none. Callers use the answer
// to skip needless writes and events.
int CTaskExtra::UpdateFailureErrorCode(uint32_t code) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t& stored = GetExtraRecord()->failureErrorCode;
    if (stored == code) return 0;
    stored = code;
    return 1;
}

int CTaskExtra::UpdateSpecialType(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t& stored = GetExtraRecord()->specialType;
    if (stored == type) return 0;
    stored = type;
    return 1;
}

int CTaskExtra::UpdateCreationRequestType(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t& stored = GetExtraRecord()->creationRequestType;
    if (stored == type) return 0;
    stored = type;
    return 1;
}

// These two flags live in m_flags of this object, while the three after them are bits of the
// record's flagWord.
int CTaskExtra::UpdateTemporary(bool on) { return UpdateFlagBit(kExtraTemporary, on); }
int CTaskExtra::UpdatePreDownload(bool on) { return UpdateFlagBit(kExtraPreDownload, on); }

int CTaskExtra::UpdateOpenOnComplete(bool on) {
    return UpdateRecordBit(kExtraRecordOpenOnComplete, on);
}

int CTaskExtra::UpdateVipResourceEnableNecessary(bool on) {
    return UpdateRecordBit(kExtraRecordVipResourceEnableNecessary, on);
}

int CTaskExtra::UpdateForbidden(bool on) { return UpdateRecordBit(kExtraRecordForbidden, on); }

const CProtocolProxyList& CTaskExtra::GetProxies() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_proxies;
}

CTaskChannelAccounting& CTaskExtra::GetChannelAccounting() {
    ZK_ASSERT_THREAD(m_thread);
    return m_channels;
}

void CTaskExtra::SetPlayDispatchSupported(bool supported) {
    ZK_ASSERT_THREAD(m_thread);
    m_playDispatchSupported = supported ? 1 : 0;
}

uint32_t CTaskExtra::GetOptionBits() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_optionBits;
}

bool CTaskExtra::IsOptionBitSet(uint32_t bit) const {
    ZK_ASSERT_THREAD(m_thread);
    return (m_optionBits & (1u << (bit % 32))) != 0;
}

HRESULT CTaskExtra::ChangeStatisticsReferenceUrl(const char16_t* url, uint32_t codePage) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url) return E_INVALIDARG;
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    CTaskExtraRecord* record = GetExtraRecord();
    // Both values must match to skip the write: the same address with another code page is a
    // change.
    if (record->statisticsReferenceUrl == url && record->statisticsReferenceUrlCodePage == codePage)
        return S_OK;
    // Memory follows the file: a refused write leaves both as they were.
    if (ITaskUpdateSink* sink = PersistentSink()) {
        HRESULT hr = sink->UpdateTaskBaseStatisticsReferenceUrl(TaskId(), url, codePage);
        if (FAILED(hr)) return hr;
    }
    record->statisticsReferenceUrl = url;
    record->statisticsReferenceUrlCodePage = codePage;
    // An extra without a sink, such as that of a temporary task, gets here too: then memory alone
    // has changed.
    if (m_taskMgr) OnStatisticsReferenceUrlChanged();
    return S_OK;
}

uint32_t CTaskExtra::GetDuplicateRole() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_duplicateRole;
}

int64_t CTaskExtra::GetDuplicatedSourceTaskId() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_duplicatedSourceTaskId;
}

// Reference steps.

void CTaskExtra::OnReferenceStep(uint32_t from, uint32_t to) {
    ZK_ASSERT_THREAD(m_thread);
    m_references = to;
    // The count is stored first because ReviewHolders decides by it. A falling count is passed on
    // as a release.
    ReviewHolders(to < from);
}

void CTaskExtra::ReviewHolders(bool released) {
    ZK_ASSERT_THREAD(m_thread);
    // FinalRelease drops references itself; without this stop the steps it causes could enter the
    // extra into the keeper again.
    if (m_goingAway) return;
    const bool held = IsHeldBesidesItsTask();
    // Going from 1 to 2 references enters the keeper, and going back to 1 leaves it. Further
    // holders change nothing, because the keeper's reference is already set.
    if (held && !m_keeperTaskReference && m_taskMgr && m_task) {
        // A task being built has no id yet: it enters once it is registered.
        CTaskBasic* basic = TaskBasic();
        if (!basic || basic->GetTaskId() == -1) return;
        // Set before RegisterTask, so a reference step caused by that call finds the reference in
        // place and does not register a second time.
        m_keeperTaskReference = m_task;
        m_taskMgr->RegisterTask(basic);
    } else if (!held && (m_keeperTaskReference || (released && m_keeperPosition != 0))) {
        // A detached extra has no task manager left to tell.
        if (m_taskMgr) m_taskMgr->OnExtraReleased(TaskBasic());
        m_keeperPosition = 0;
        // The member is emptied before the reference is released. That release may end the task
        // and with it this extra, so it comes last and no member is used after it.
        os::ComPtr<ITask> dropped = std::move(m_keeperTaskReference);
    }
}

void CTaskExtra::FinalRelease() {
    ZK_ASSERT_THREAD(m_thread);
    // Must come first, since the steps below can cause reference steps that reach ReviewHolders.
    m_goingAway = true;
    // The channel information holds the task, which held this extra: left
    // holding it, the task (and so the four objects) could never be unloaded.
    // A caller may keep the information past this extra: it is cut from it.
    if (m_channelInfo) m_channelInfo->CutFromExtra();
    m_keeperTaskReference = nullptr;
    // A raw pointer into the task, cleared before the task's reference is released at the end of
    // this method.
    m_taskAux = nullptr;
    os::ComPtr<ITask> task = std::move(m_task);
}

uint32_t CTaskExtra::CountTaskReferences(const ITask* task) const {
    ZK_ASSERT_THREAD(m_thread);
    // Counts up to two references: the extra's own link and the one its channel information holds.
    // The keeper's reference is left out, so the task sees it as held from outside.
    uint32_t count = m_task.Get() == task ? 1 : 0;
    if (m_channelInfo && m_channelInfo->HoldsTaskForItsExtraOnly(task)) ++count;
    return count;
}

// Helpers.

CTaskChannelInfo* CTaskExtra::ChannelInfo() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_channelInfo) return m_channelInfo;
    // Created on first use and then kept. The creation may give null, so callers test the result
    // and the next call tries again.
    m_channelInfo = CreateChannelInfo();
    // The information took its task reference before the extra kept it: one
    // step of the task there and back lets the task count it as its owners'.
    if (m_channelInfo && m_task) os::ComPtr<ITask> recount(m_task);
    return m_channelInfo;
}

CTaskBasic* CTaskExtra::TaskBasic() const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskBasic* raw = nullptr;
    if (!m_task || FAILED(m_task->GetBasic(&raw))) return nullptr;
    // The task holds its basic: no reference is needed beyond this call.
    os::ComPtr<ITaskBasic> basic = os::ComPtr<ITaskBasic>::Adopt(raw);
    return os::ImplementationOf<CTaskBasic>(basic.Get());
}

ITaskAux* CTaskExtra::AuxOf(ITask* task) {
    ITaskAux* aux = nullptr;
    if (!task || FAILED(task->QueryInterface(ITaskAux::kIid, reinterpret_cast<void**>(&aux))))
        return nullptr;
    // The task's own interface: m_task keeps it alive, no second reference.
    os::ComPtr<ITaskAux> held = os::ComPtr<ITaskAux>::Adopt(aux);
    return held.Get();
}

int32_t CTaskExtra::EngineTaskId() const {
    ZK_ASSERT_THREAD(m_thread);
    int32_t id = NoEngineTask;
    // A failed question counts as no engine task, whatever was left in id.
    if (!m_taskAux || FAILED(m_taskAux->GetEngineTaskId(&id))) return NoEngineTask;
    return id;
}

ITaskUpdateSink* CTaskExtra::PersistentSink() {
    ZK_ASSERT_THREAD(m_thread);
    // Null means that nothing is to be stored: no manager, a task without rows, or no basic object
    // and so no id for the row. Callers take it as a reason to skip the write, not as an error.
    if (!m_taskMgr || !IsPersistent() || !TaskBasic()) return nullptr;
    return m_taskMgr->GetUpdateSink();
}

int64_t CTaskExtra::TaskId() const {
    CTaskBasic* basic = TaskBasic();
    return basic ? basic->GetTaskId() : -1;
}

int CTaskExtra::UpdateRecordBit(uint32_t bit, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t& word = GetExtraRecord()->flagWord;
    // The masked word is compared with 0 first because it yields the bit's own value: bit 4 gives
    // 4, which would not equal true.
    if (((word & bit) != 0) == on) return 0;
    word = on ? (word | bit) : (word & ~bit);
    return 1;
}

int CTaskExtra::UpdateFlagBit(uint32_t bit, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (((m_flags & bit) != 0) == on) return 0;
    m_flags = on ? (m_flags | bit) : (m_flags & ~bit);
    return 1;
}

void CTaskExtra::FireExtraPropertyChanged(ExtraProperty property) {
    ZK_ASSERT_THREAD(m_thread);
    // Silent without a manager or a task, so setters may call it without testing either.
    if (m_taskMgr && m_task) m_taskMgr->FireExtraPropertyChanged(m_task.Get(), property);
}

}  // namespace ZkTorvane
