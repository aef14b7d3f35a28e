/*
 * Keeps the P2SP settings of a task and carries them to the download engine, the stored columns
 * and the listeners. A typical setter checks its input, stores the value in m_record and stops if
 * nothing changed; otherwise OnSettingChanged runs the matching Apply step, writes the column and
 * fires the event. Without an engine task the Apply steps do nothing, and ApplySettingsToEngine
 * runs them all once there is one. The object also owns the file operator, whose byte counts feed
 * the channel information, and caches the engine's hub information. The state is tied to one
 * thread, which the methods assert.
 */
#include "family/p2sp/P2spTaskExtra.h"

#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "engine/DownloadInterface.h"
#include "family/helper/HelperText.h"
#include "family/p2sp/P2spTask.h"
#include "family/url/ValdrunLink.h"
#include "foundation/PathUtil.h"
#include "foundation/StoreIfChanged.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/crypto/SecretSealer.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/text/BstrOut.h"
#include "task/basic/TaskBasic.h"
#include "task/channel/TaskChannelDetail.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/file/GzipDecodeOperation.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/record/RequestHeaderText.h"

namespace ZkTorvane {

namespace {

using zk::win32::StoreIfChanged;

// Sets or clears one flag and returns nonzero only if the word changed, which the setters use to
// stop early. Clearing flag 4 in the word 5 stores 1; clearing it again changes nothing and
// returns 0.
int StoreFlag(uint32_t* word, uint32_t flag, bool on) {
    return StoreIfChanged(word, on ? (*word | flag) : (*word & ~flag));
}

// S_FALSE is a success code too, so callers must compare the answer with S_OK instead of using
// SUCCEEDED.
HRESULT IsSet(bool value) { return value ? S_OK : S_FALSE; }

HRESULT EngineAnswer(int32_t answer) { return answer == 0 ? S_OK : E_FAIL; }

}  // namespace

// The channel information of a P2SP task: a tracked channel's size is the task
// file operator's byte count of its resource type.
class CP2spTaskChannelInfo : public CTaskChannelInfo {
public:
    CP2spTaskChannelInfo(ITask* task, CP2spTaskExtra* extra)
        : CTaskChannelInfo(task), m_extra(extra) {}

    // Reads counts the file operator already has and does not ask the engine, so the operator must
    // be brought up to date first, as RefreshChannelDetailsFrom does. Without an operator or a
    // resource type the detail keeps its old size.
    void RefreshChannelDetail(CTaskChannelDetail* detail) override {
        CTaskFileOperator* fileOperator = m_extra->FindFileOperator();
        uint32_t type = 0;
        if (!fileOperator || FAILED(detail->GetResourceType(&type))) return;
        detail->UpdateDownloadSize(fileOperator->GetResourceTypeBytes(type), os::TickCount());
    }

private:
    CP2spTaskExtra* m_extra;  // holds this object; reached only until it cuts this
};

namespace {

// The thread-count and cookie calls answer -2 for a task that refuses them now.
HRESULT RunningRefusal(int32_t answer) {
    // The refusal gets its own code so that a setting the engine will not take now can be told
    // from a failed call.
    if (answer == -2) return kEngineRefusedSetting;
    return EngineAnswer(answer);
}

}  // namespace

CP2spTaskExtra::CP2spTaskExtra(IP2spTaskServices* manager) : m_services(manager) {}

CP2spTaskExtra::~CP2spTaskExtra() {
    // The operator's owner is going: its first reference goes with it.
    if (m_fileOperator) (void)m_fileOperator->InternalRelease();
}

// Links task and extra in both directions. The task is touched only after the data object exists,
// so a failure leaves it without a half-made extra.
HRESULT CP2spTaskExtra::CreateForTask(CP2spTask* task, IP2spTaskServices* manager,
                                      os::ComPtr<CP2spTaskExtra>* ppExtra) {
    if (!task || !ppExtra) return E_INVALIDARG;
    os::ComPtr<CP2spTaskExtra> extra = os::ComObject<CP2spTaskExtra>::Create(manager);
    if (!extra || FAILED(extra->CreateDataObject())) return E_FAIL;
    task->SetExtra(extra.Get());
    extra->SetTask(task);
    // With a null manager the extra has no task manager. Services() then returns null, and no
    // column is written and no event is fired.
    extra->SetTaskMgr(manager ? manager->GetTaskServices() : nullptr);
    *ppExtra = std::move(extra);
    return S_OK;
}

// Setters.

template <class StoreColumn>
HRESULT CP2spTaskExtra::OnSettingChanged(HRESULT (CP2spTaskExtra::*engineStep)(), StoreColumn store,
                                         P2spExtraProperty property) {
    // Runs after the setter has changed m_record, since the engine steps read their values from
    // there. The order is engine, column, event. Without a task manager the value stays in the
    // record alone.
    ZK_ASSERT_THREAD(m_thread);
    if (!GetTaskMgr()) return S_OK;
    // The engine keeps its own value when it refuses; the next engine task
    // gets the stored one.
    (void)(this->*engineStep)();
    // A column of the common sink's or of the P2SP one's, as store takes.
    auto* sink = [&] {
        // The sink is chosen at compile time by the type that store accepts. A lambda taking
        // IP2spTaskUpdateSink* cannot be called with an ITaskUpdateSink*, so it gets the P2SP
        // sink. The branch not taken is discarded, which lets the two branches return different
        // types.
        if constexpr (std::is_invocable_v<StoreColumn, ITaskUpdateSink*, int64_t>)
            return PersistentSink();
        else
            return PersistentP2spSink();
    }();
    // A task that is not persistent has no sink; its change is still announced.
    if (sink) {
        const HRESULT hr = store(sink, static_cast<int64_t>(TaskBasic()->GetTaskId()));
        // A failed write returns before the event is fired, though the record and perhaps the
        // engine already have the new value.
        if (FAILED(hr)) return hr;
    }
    if (CP2spTask* task = P2spTask(); task && Services())
        Services()->FireP2spExtraPropertyChanged(task, property);
    return S_OK;
}

HRESULT CP2spTaskExtra::SetOriginResourceRetryStrategy(uint32_t times, uint32_t interval) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // The single | is deliberate: both stores must run. With || a change from 3 and 10 to 5 and 20
    // would store the 5 and skip the 20.
    if (!(StoreIfChanged(&m_record.originResourceRetryTimes, times) |
          StoreIfChanged(&m_record.originResourceRetryInterval, interval)))
        return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyRetryStrategy,
        [&](IP2spTaskUpdateSink* s, int64_t id) {
            return s->UpdateOriginResourceRetry(id, times, interval);
        },
        kP2spPropertyRetryStrategy);
}

HRESULT CP2spTaskExtra::SetResourceUsageStrategy(uint32_t strategy) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // An unchanged value ends here, with no engine call, no write and no event. The number is
    // stored as given; ApplyUsageStrategy narrows it for the engine.
    if (!StoreIfChanged(&m_record.resourceUsageStrategy, strategy)) return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyUsageStrategy,
        [&](IP2spTaskUpdateSink* s, int64_t id) {
            return s->UpdateResourceUsageStrategy(id, strategy);
        },
        kP2spPropertyUsageStrategy);
}

HRESULT CP2spTaskExtra::SetResourceReportStrategy(uint32_t strategy) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // Any number is stored, but ApplyReportStrategy sends everything except 1 as 0.
    if (!StoreIfChanged(&m_record.resourceReportStrategy, strategy)) return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyReportStrategy,
        [&](IP2spTaskUpdateSink* s, int64_t id) {
            return s->UpdateResourceReportStrategy(id, strategy);
        },
        kP2spPropertyReportStrategy);
}

HRESULT CP2spTaskExtra::SetResourceQueryInfo(const uint8_t* cid, uint64_t size) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // cid has no length of its own: the caller must supply CHashId20::kSize readable bytes.
    if (!cid) return E_INVALIDARG;
    // As with the retry strategy, | makes sure the size is stored even when the id has already
    // changed.
    if (!(StoreIfChanged(&m_record.resourceQueryCid, CHashId20(cid, CHashId20::kSize)) |
          StoreIfChanged(&m_record.resourceQuerySize, size)))
        return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyResourceQuery,
        [&](IP2spTaskUpdateSink* s, int64_t id) {
            ZK_ASSERT_THREAD(m_thread);
            return s->UpdateResourceQueryCid(id, m_record.resourceQueryCid.Data(), size);
        },
        kP2spPropertyResourceQuery);
}

// The record already holds the new URL when this runs, so it only passes the URL on and announces
// it. Unlike OnSettingChanged, it writes no column.
void CP2spTaskExtra::OnStatisticsReferenceUrlChanged() {
    ZK_ASSERT_THREAD(m_thread);
    // The engine keeps its own URL when it refuses; the next engine task gets
    // the stored one.
    (void)ApplyStatisticsUrl();
    if (CP2spTask* task = P2spTask(); task && Services())
        Services()->FireP2spExtraPropertyChanged(task, kP2spPropertyStatisticsUrl);
}

HRESULT CP2spTaskExtra::SetOriginResourceThreadCount(uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    if (!StoreIfChanged(&m_record.originResourceThreadCount, count)) return S_OK;
    // The engine may refuse a new thread count for now. OnSettingChanged ignores that answer, so
    // the setter can succeed while the current engine task keeps its old count.
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyThreadCount,
        [&](IP2spTaskUpdateSink* s, int64_t id) {
            return s->UpdateOriginResourceThreadCount(id, count);
        },
        kP2spPropertyThreadCount);
}

HRESULT CP2spTaskExtra::SetCookie(const char16_t* cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // A line break would start a header of the caller's choosing in the engine's requests.
    if (!cookie || !IsSingleHeaderLine(cookie)) return E_INVALIDARG;
    // A stored cookie that could not be opened is not overwritten. This check must come before the
    // store, or the record would change in spite of the refusal.
    if (IsUnopened(kP2spPropertyCookie)) return kSecretUnavailable;
    if (!StoreIfChanged(&m_record.cookie, std::u16string(cookie))) return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyCookie,
        [&](IP2spTaskUpdateSink* s, int64_t id) { return s->UpdateCookie(id, cookie); },
        kP2spPropertyCookie);
}

HRESULT CP2spTaskExtra::ExcludeReferenceFromRequest(bool exclude) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // No column is written for this flag: the store step below just answers S_OK.
    // ApplyReferenceSend refuses while the task is started, and then the new value waits for the
    // next engine task.
    if (!StoreFlag(&m_record.p2spFlags, kP2spExtraReferenceExcluded, exclude)) return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyReferenceSend, [](IP2spTaskUpdateSink*, int64_t) { return S_OK; },
        kP2spPropertyReferenceExcluded);
}

HRESULT CP2spTaskExtra::SetIssueHub(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // As with the reference flag, the engine and the listeners hear of the change but no column is
    // written.
    if (!StoreFlag(&m_record.p2spFlags, kP2spExtraIssueHub, on)) return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyHubType, [](IP2spTaskUpdateSink*, int64_t) { return S_OK; },
        kP2spPropertyIssueHub);
}

HRESULT CP2spTaskExtra::SetDownloadSpeedLimit(uint32_t limit) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    if (!StoreIfChanged(&m_record.downloadSpeedLimit, limit)) return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplySpeedLimit,
        [&](IP2spTaskUpdateSink* s, int64_t id) { return s->UpdateDownloadSpeedLimit(id, limit); },
        kP2spPropertySpeedLimit);
}

HRESULT CP2spTaskExtra::SetOriginRequestHeader(const char16_t* header) {
    ZK_ASSERT_THREAD(m_thread);
    if (const HRESULT hr = CheckTaskMgr(); FAILED(hr)) return hr;
    // The text joins the engine's request headers as it is.
    if (header && !IsRequestHeaderText(header)) return E_INVALIDARG;
    if (IsUnopened(kP2spPropertyRequestHeader)) return kSecretUnavailable;
    if (!StoreIfChanged(&m_record.httpRequestHeader, std::u16string(header ? header : u"")))
        return S_OK;
    return OnSettingChanged(
        &CP2spTaskExtra::ApplyRequestHeader,
        [&](IP2spTaskUpdateSink* s, int64_t id) {
            ZK_ASSERT_THREAD(m_thread);
            return s->UpdateHttpRequestHeader(id, m_record.httpRequestHeader);
        },
        kP2spPropertyRequestHeader);
}

// Getters.

HRESULT CP2spTaskExtra::GetOriginResourceRetryStrategy(uint32_t* pTimes, uint32_t* pInterval) {
    ZK_ASSERT_THREAD(m_thread);
    // Both pointers are required, and neither value is written if one of them is missing.
    if (!pTimes || !pInterval) return E_INVALIDARG;
    *pTimes = m_record.originResourceRetryTimes;
    *pInterval = m_record.originResourceRetryInterval;
    return S_OK;
}

namespace {

// Shared by the plain number getters, so they all answer a null pointer the same way.
HRESULT ReadValue(uint32_t value, uint32_t* pValue) {
    if (!pValue) return E_INVALIDARG;
    *pValue = value;
    return S_OK;
}

}  // namespace

HRESULT CP2spTaskExtra::GetResourceUsageStrategy(uint32_t* p) {
    ZK_ASSERT_THREAD(m_thread);
    return ReadValue(m_record.resourceUsageStrategy, p);
}
HRESULT CP2spTaskExtra::GetResourceReportStrategy(uint32_t* p) {
    ZK_ASSERT_THREAD(m_thread);
    return ReadValue(m_record.resourceReportStrategy, p);
}
HRESULT CP2spTaskExtra::GetOriginResourceThreadCount(uint32_t* p) {
    ZK_ASSERT_THREAD(m_thread);
    return ReadValue(m_record.originResourceThreadCount, p);
}
HRESULT CP2spTaskExtra::GetDownloadSpeedLimit(uint32_t* p) {
    ZK_ASSERT_THREAD(m_thread);
    return ReadValue(m_record.downloadSpeedLimit, p);
}

HRESULT CP2spTaskExtra::GetResourceQueryCid(uint8_t* pCid) {
    ZK_ASSERT_THREAD(m_thread);
    // The caller's buffer must have room for CHashId20::kSize bytes; its size cannot be checked
    // here.
    if (!pCid) return E_INVALIDARG;
    std::memcpy(pCid, m_record.resourceQueryCid.Data(), CHashId20::kSize);
    return S_OK;
}

HRESULT CP2spTaskExtra::GetResourceQueryInfo(uint8_t* pCid, uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCid || !pSize) return E_INVALIDARG;
    std::memcpy(pCid, m_record.resourceQueryCid.Data(), CHashId20::kSize);
    *pSize = m_record.resourceQuerySize;
    return S_OK;
}

HRESULT CP2spTaskExtra::GetStatisticsReferenceUrl(os::BSTR* pUrl, uint32_t* pCodePage) {
    ZK_ASSERT_THREAD(m_thread);
    // The code page is optional and is written only after the URL has been copied, so a failed
    // copy leaves it untouched.
    HRESULT hr = os::CopyToBstrOut(m_record.statisticsReferenceUrl, pUrl);
    if (FAILED(hr)) return hr;
    if (pCodePage) *pCodePage = m_record.statisticsReferenceUrlCodePage;
    return S_OK;
}

HRESULT CP2spTaskExtra::GetCookie(os::BSTR* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    // An unopened cookie is reported as unavailable and not as empty, so the caller does not take
    // it for a task without a cookie.
    if (IsUnopened(kP2spPropertyCookie)) return kSecretUnavailable;
    return os::CopyToBstrOut(m_record.cookie, pCookie);
}

HRESULT CP2spTaskExtra::GetOriginRequestHeader(os::BSTR* pHeader) {
    ZK_ASSERT_THREAD(m_thread);
    if (IsUnopened(kP2spPropertyRequestHeader)) return kSecretUnavailable;
    return os::CopyToBstrOut(m_record.httpRequestHeader, pHeader);
}

void CP2spTaskExtra::MarkSecretUnopened(P2spExtraProperty property) {
    ZK_ASSERT_THREAD(m_thread);
    // One bit per property: property number 3 sets the value 8. The numbers used here must stay
    // below 32, the width of the shifted value.
    m_unopenedSecrets |= 1u << property;
}

bool CP2spTaskExtra::IsUnopened(P2spExtraProperty property) const {
    ZK_ASSERT_THREAD(m_thread);
    return (m_unopenedSecrets & (1u << property)) != 0;
}

HRESULT CP2spTaskExtra::IsReferenceExcludedFromRequest() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(m_record.p2spFlags & kP2spExtraReferenceExcluded);
}

HRESULT CP2spTaskExtra::IsIssueHub() {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(m_record.p2spFlags & kP2spExtraIssueHub);
}

HRESULT CP2spTaskExtra::GetReceiveOriginResourceSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    *pSize = m_record.receiveOriginResourceSize;
    // Zero stands for a size not yet known. It is written to *pSize, but the answer is E_FAIL.
    return *pSize ? S_OK : E_FAIL;
}

HRESULT CP2spTaskExtra::GetFileOperator(ITaskFileOperator4** ppOperator) {
    ZK_ASSERT_THREAD(m_thread);
    // *ppOperator must be null on entry, so a reference the caller still holds there is not lost.
    if (!ppOperator || *ppOperator) return E_INVALIDARG;
    // The operator is created on first use. The ComPtr below adds a reference and Detach passes it
    // to the caller, while the extra keeps its own until its destructor.
    CTaskFileOperator* fileOperator = GetFileOperatorObject();
    if (!fileOperator) return E_OUTOFMEMORY;
    *ppOperator = os::ComPtr<ITaskFileOperator4>(fileOperator).Detach();
    return S_OK;
}

// Requests.

HRESULT CP2spTaskExtra::RequestReceiveOriginResourceSizeAsync(os::IUnknown* callback,
                                                              uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Without an executor nothing could run the request, so this is checked before one is made.
    CCommandProcessor* executor = Executor();
    if (!executor) return E_FAIL;
    auto request = std::make_unique<CReceiveOriginResourceSizeRequest>();
    // The callback is optional; without one the request still runs and its result can be read
    // later from the record.
    HRESULT hr = callback
                     ? request->SetCallback(callback, static_cast<IP2spTaskExtra*>(this), cookie)
                     : S_OK;
    if (FAILED(hr)) return hr;
    // A known count completes the request at once (the callback hears 0).
    if (request->SetExtra(this) == 1) return S_FALSE;
    return executor->Submit(std::move(request));
}

uint64_t CP2spTaskExtra::GetReceiveOriginResourceSize() {
    ZK_ASSERT_THREAD(m_thread);
    return m_record.receiveOriginResourceSize;
}

int32_t CP2spTaskExtra::GetEngineTaskId() {
    ZK_ASSERT_THREAD(m_thread);
    return EngineTaskId();
}

void CP2spTaskExtra::SetReceiveOriginResourceSize(uint64_t size) {
    ZK_ASSERT_THREAD(m_thread);
    // The engine reported this value, so there is no engine step here and no event. It is stored
    // and, for a persistent task, written to its column with the result ignored.
    if (!StoreIfChanged(&m_record.receiveOriginResourceSize, size)) return;
    if (IP2spTaskUpdateSink* sink = PersistentP2spSink())
        (void)sink->UpdateReceiveOriginResourceSize(TaskBasic()->GetTaskId(), size);
}

HRESULT CP2spTaskExtra::RequeryResourceInfo() {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t engineTask = EngineTaskId();
    // S_OK below means only that there was an engine task to ask. The engine's own answer is
    // dropped.
    if (engineTask == NoEngineTask) return kNoEngineTaskForOperation;
    (void)CallEngine<&EngineFunctionTable::re_query_task_resource_info>(engineTask);
    return S_OK;
}

// Meant to be polled. The first call submits a request and answers E_PENDING, later calls ask for
// its result, and a complete result is cached and handed out from then on. The output buffers must
// hold CHashId20::kSize bytes each and are written only on S_OK.
HRESULT CP2spTaskExtra::GetResourceHubInfo(uint8_t* pCid, uint8_t* pGcid, uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCid || !pGcid || !pSize) return E_INVALIDARG;
    auto handOut = [&](const HubInfo& info) {
        std::memcpy(pCid, info.cid.Data(), CHashId20::kSize);
        std::memcpy(pGcid, info.gcid.Data(), CHashId20::kSize);
        *pSize = info.size;
        return S_OK;
    };
    // The cached result comes before the engine check, so it can still be read after the engine
    // task is gone.
    if (m_hubInfo) return handOut(*m_hubInfo);
    const int32_t engineTask = EngineTaskId();
    if (engineTask == NoEngineTask) return E_FAIL;
    // Nothing else asks the engine: the first call submits the request.
    if (!m_hubRequest.IsHeld()) {
        const int32_t submitted = CallEngine<&EngineFunctionTable::submit_get_res_hub_info_opt>(
            engineTask, 20u, 20u, m_hubRequest.Put());
        return submitted == 0 ? E_PENDING : E_FAIL;
    }
    uint32_t state = 0;
    uint8_t cid[CHashId20::kSize] = {};
    uint8_t gcid[CHashId20::kSize] = {};
    uint64_t size = 0;
    const int32_t answer = CallEngine<&EngineFunctionTable::query_get_res_hub_info_result>(
        m_hubRequest.Get(), &state, cid, 20u, gcid, 20u, &size);
    // The request stays held while it is pending, so the next call asks about the same one.
    if (answer == EngineResultPending) return E_PENDING;
    // A finished request is released whatever its answer, which lets a later call submit a new
    // one.
    m_hubRequest.Release();
    // A failed request is reported as pending: the caller polls again, and since no request is
    // held by then, that call submits a fresh one.
    if (answer != 0) return E_PENDING;
    HubInfo info{CHashId20(cid, sizeof cid), CHashId20(gcid, sizeof gcid), size};
    // An all-zero id is an absent one.
    if (state != 1 || info.cid.IsZero() || info.gcid.IsZero() || size == 0) return E_FAIL;
    // Only a complete result gets this far. An incomplete one is not cached, so the next call asks
    // the engine again.
    m_hubInfo = std::make_unique<HubInfo>(info);
    return handOut(info);
}

// Side interfaces.

HRESULT CP2spTaskExtra::GetDownloadFileList(os::BSTR** pFiles, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pFiles || *pFiles || !pCount) return E_INVALIDARG;
    CP2spTask* task = P2spTask();
    // S_FALSE means there are no files yet. pFiles and pCount are left as they were, so the caller
    // must not read a list after it.
    if (!task || !(task->GetP2spRecord().flags & kTaskRecordFileCreated)) return S_FALSE;
    const std::u16string& name = task->GetP2spRecord().name;
    CTaskBasic* basic = TaskBasic();
    const bool finished = basic && basic->GetStatusValue() == TS_Succeeded;
    // For "a.zip" a finished task lists just "a.zip". Any other status lists the two working
    // files, "a.zip.vd" and "a.zip.vd.cfg".
    const uint32_t count = finished ? 1 : 2;
    // The trailing parentheses set every entry to null, so the cleanup below can tell filled
    // entries from empty ones when an allocation fails halfway.
    auto* files = new (std::nothrow) os::BSTR[count]();
    if (!files) return E_OUTOFMEMORY;
    files[0] = os::SysAllocString(finished ? name : name + u".vd");
    if (!finished) files[1] = os::SysAllocString(name + u".vd.cfg");
    // All entries are checked before the outputs are written, so the caller gets a whole list or
    // none.
    for (uint32_t i = 0; i < count; ++i) {
        if (!files[i]) {
            (void)ReleaseDownloadFileList(files, count);
            return E_OUTOFMEMORY;
        }
    }
    *pFiles = files;
    *pCount = count;
    return S_OK;
}

// The first argument is ignored; only the option bit decides the answer.
HRESULT CP2spTaskExtra::IsPropertyVerify(uint32_t, uint32_t bit) {
    ZK_ASSERT_THREAD(m_thread);
    return IsSet(IsOptionBitSet(bit));
}

// ITaskExtra internal operations.

HRESULT CP2spTaskExtra::ApplySettingsToEngine() {
    // Brings an engine task up to the stored settings. The base class goes first and its result is
    // the one returned.
    ZK_ASSERT_THREAD(m_thread);
    const HRESULT hr = CTaskExtra::ApplySettingsToEngine();
    using Step = HRESULT (CP2spTaskExtra::*)();
    // Steps run in this order. The step of a new setting must be added here as well, or a value
    // stored while there was no engine task would not reach the next one.
    static constexpr Step kSteps[] = {
        &CP2spTaskExtra::ApplyRetryStrategy,  &CP2spTaskExtra::ApplyUsageStrategy,
        &CP2spTaskExtra::ApplyReportStrategy, &CP2spTaskExtra::ApplyResourceQuery,
        &CP2spTaskExtra::ApplyStatisticsUrl,  &CP2spTaskExtra::ApplySpecialUrlMark,
        &CP2spTaskExtra::ApplyThreadCount,    &CP2spTaskExtra::ApplyCookie,
        &CP2spTaskExtra::ApplyReferenceSend,  &CP2spTaskExtra::ApplyHubType,
        &CP2spTaskExtra::ApplySpeedLimit,     &CP2spTaskExtra::ApplyRequestHeader,
    };
    // Results are dropped so that one refused setting does not keep the later ones from being
    // applied.
    for (Step step : kSteps) (void)(this->*step)();
    return hr;
}

CTaskChannelInfo* CP2spTaskExtra::CreateChannelInfo() {
    ZK_ASSERT_THREAD(m_thread);
    // Made on first use and kept. If there is no task yet, nothing is stored and a later call
    // tries again. The returned pointer is borrowed, as m_channelInfo holds the reference.
    if (!m_channelInfo) {
        CP2spTask* task = P2spTask();
        if (!task) return nullptr;
        m_channelInfo =
            os::ComObject<CP2spTaskChannelInfo>::Create(static_cast<ITask*>(task), this);
    }
    return m_channelInfo.Get();
}

void CP2spTaskExtra::OnEngineTaskStopped() {
    ZK_ASSERT_THREAD(m_thread);
    // The samplers start again from the present time, so the pause is not counted in the next
    // speed.
    if (CTaskChannelInfo* info = ChannelInfo()) info->ResetSpeedSamplers(os::TickCount());
    if (m_fileOperator) m_fileOperator->ReleaseEngineResources();
}

void CP2spTaskExtra::OnEngineTaskDeleted() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_fileOperator) m_fileOperator->OnEngineTaskDeleted();
}

// Answers 1 only when the engine hands out socket connection data that is not empty and the task's
// name has the extension "gzip" in any letter case. "page.GZIP" passes, while "page.gz" fails at
// the length check.
int CP2spTaskExtra::NeedsGzipDecode() {
    ZK_ASSERT_THREAD(m_thread);
    te_socket_connect_record record{};
    uint8_t* block = nullptr;
    uint32_t size = 0;
    // Only S_OK counts here, since another success code need not come with a block. The block is
    // released at once because just its size matters below.
    if (GetSocketConnectInfo(&record, &block, &size) != S_OK) return 0;
    (void)ReleaseSocketConnectInfo(block);
    CP2spTask* task = P2spTask();
    if (size == 0 || !task) return 0;
    std::u16string extension;
    zk::win32::GetFileExtension(&extension, task->GetP2spRecord().name.c_str());
    if (extension.size() != 4) return 0;
    static constexpr char16_t kGzip[] = u"gzip";
    for (size_t i = 0; i < 4; ++i) {
        const char16_t c = extension[i];
        // Only the letters A to Z are folded to lower case, so the result does not depend on the
        // system's language.
        if ((c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c) != kGzip[i]) return 0;
    }
    return 1;
}

HRESULT CP2spTaskExtra::StartGzipDecode() {
    ZK_ASSERT_THREAD(m_thread);
    // The status machine calls this on success: a failed check must not throw
    // through it.
    if (!NeedsGzipDecode()) {
        os::DebugOutput(std::string_view("CP2spTaskExtra::StartGzipDecode: no decode is due"));
        return E_UNEXPECTED;
    }
    // Every failure is answered: the status machine fails the task, which would
    // otherwise stay Started with no decode to end it.
    auto operation = std::make_unique<CGzipDecodeOperation>();
    HRESULT hr = operation->Init(this);
    if (FAILED(hr)) return hr;
    // Until Submit takes it over, the operation belongs to this function and is destroyed on the
    // early returns.
    CCommandProcessor* executor = Executor();
    if (!GetTaskMgr() || !executor) return E_FAIL;
    hr = executor->Submit(std::move(operation));
    // Other success codes are turned into S_OK, so the caller sees either S_OK or a failure.
    return FAILED(hr) ? hr : S_OK;
}

void CP2spTaskExtra::ResetForRedownload() {
    ZK_ASSERT_THREAD(m_thread);
    // The statistics are reset even if no file operator was ever made. An existing operator stays
    // in place: its channel byte counts are replaced by an empty set and its head-first status
    // returns to 0.
    ResetStatistics();
    if (!m_fileOperator) return;
    m_fileOperator->LoadOptionalChannelDataSize({});
    (void)m_fileOperator->SetHeadFirstStatus(0);
}

// Copies settings, not progress: the received byte count is left out. Unlike CreateForTask, it
// sets neither a task nor a task manager on the copy, so the caller has to attach them.
HRESULT CP2spTaskExtra::CreateCopy(ITaskExtra** ppCopy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCopy || *ppCopy) return E_INVALIDARG;
    // m_services is passed on directly and not through Services(), which would give null for an
    // extra without a task manager.
    os::ComPtr<CP2spTaskExtra> copy = os::ComObject<CP2spTaskExtra>::Create(m_services);
    if (!copy || FAILED(copy->CreateDataObject())) return E_FAIL;
    ZK_ASSERT_THREAD(copy->m_thread);  // made here, on this thread
    CP2spTaskExtraRecord& r = copy->m_record;
    r.resourceReportStrategy = m_record.resourceReportStrategy;
    r.resourceUsageStrategy = m_record.resourceUsageStrategy;
    r.originResourceRetryTimes = m_record.originResourceRetryTimes;
    r.originResourceRetryInterval = m_record.originResourceRetryInterval;
    r.originResourceThreadCount = m_record.originResourceThreadCount;
    r.resourceQueryCid = m_record.resourceQueryCid;
    r.p2spFlags = m_record.p2spFlags;
    r.downloadSpeedLimit = m_record.downloadSpeedLimit;
    r.statisticsReferenceUrl = m_record.statisticsReferenceUrl;
    r.statisticsReferenceUrlCodePage = m_record.statisticsReferenceUrlCodePage;
    r.cookie = m_record.cookie;
    *ppCopy = static_cast<ITaskExtraCore*>(copy.Detach());
    return S_OK;
}

HRESULT CP2spTaskExtra::ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind,
                                                  uint32_t value) {
    ZK_ASSERT_THREAD(m_thread);
    // The engine's switch is the reverse of value: 0 is sent as 1, and anything else as 0. The
    // engine task is the one passed in, not the extra's own.
    return EngineAnswer(CallEngine<&EngineFunctionTable::switch_p2p_search_some_kind_of_res>(
        engineTaskId, 0u, kind, value == 0 ? 1u : 0u));
}

void CP2spTaskExtra::OnResourceSizeKnown(std::vector<TaskByteRange>* pRanges) {
    ZK_ASSERT_THREAD(m_thread);
    CP2spTask* task = P2spTask();
    // Adds the whole resource as one range, {0, 1000} for a size of 1000. An unknown size of 0
    // adds nothing, so no empty range gets into the list.
    if (task && task->GetP2spRecord().resourceSize)
        pRanges->push_back({0, task->GetP2spRecord().resourceSize});
}

HRESULT CP2spTaskExtra::RefreshChannelDetails(int full, CTaskResultInfoProcesser*) {
    ZK_ASSERT_THREAD(m_thread);
    // full decides whether the counts are saved. The result processer is ignored, so the byte
    // counts are always queried by the operator.
    RefreshChannelDetailsFrom(full != 0, nullptr);
    return S_OK;
}

void CP2spTaskExtra::RefreshChannelDetailsFrom(bool save, CFamilyResultInfoProcesser* view) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_fileOperator) return;
    // The operator's counts must be renewed first, from the view if there is one and otherwise by
    // a query, because the details refreshed below are computed from them.
    if (view)
        m_fileOperator->UpdateOptionalChannelDataSize(*view);
    else
        m_fileOperator->QueryResourceDataBytes();
    if (CTaskChannelInfo* info = ChannelInfo()) {
        for (const auto& detail : info->GetTrackedDetails())
            info->RefreshChannelDetail(detail.Get());
    }
    // Saving comes last, so the new counts are written. It is skipped for an extra without a
    // manager or a basic.
    if (save && GetTaskMgr() && TaskBasic()) m_fileOperator->SaveByteCounts();
}

// The file operator and its owner.

CTaskFileOperator* CP2spTaskExtra::GetFileOperatorObject() {
    ZK_ASSERT_THREAD(m_thread);
    // After a failed creation the pointer is set back to null, so the failure is visible to the
    // caller and the next call tries again.
    if (!m_fileOperator && FAILED(CTaskFileOperator::Create(&m_fileOperatorOwner, &m_fileOperator)))
        m_fileOperator = nullptr;
    return m_fileOperator;
}

IP2spTaskServices* CP2spTaskExtra::Services() {
    ZK_ASSERT_THREAD(m_thread);
    // m_services is a plain pointer handed out only while a task manager is set. Code that talks
    // to the services should come through here and be ready for null.
    return GetTaskMgr() ? m_services : nullptr;
}

CCommandProcessor* CP2spTaskExtra::Executor() {
    ZK_ASSERT_THREAD(m_thread);
    IP2spTaskServices* services = Services();
    return services ? services->GetTaskServices()->GetCommandExecutor() : nullptr;
}

// These owner methods answer the file operator's questions from the task. The task is looked up on
// each call and may be missing, in which case the name is empty.
std::u16string CP2spTaskExtra::FileOperatorOwner::GetFileName() {
    CP2spTask* task = m_extra->P2spTask();
    return task ? task->GetP2spRecord().name : std::u16string();
}
CCommandProcessor* CP2spTaskExtra::FileOperatorOwner::GetCommandExecutor() {
    return m_extra->Executor();
}
bool CP2spTaskExtra::FileOperatorOwner::SkipsBlockRefresh() {
    CP2spTask* task = m_extra->P2spTask();
    return task && task->SkipsBlockRefresh() != 0;
}
void CP2spTaskExtra::FileOperatorOwner::SetGcid(const uint8_t* gcid) {
    CP2spTask* task = m_extra->P2spTask();
    if (!task || !gcid) return;
    const CHashId20 id(gcid, CHashId20::kSize);
    // An all-zero id means no id and must not replace one the task already has.
    if (id.IsZero()) return;
    // The second argument tells the task whether the id differs from its present one. It is worked
    // out before the call, so it still compares against the old id.
    task->SetGcid(id, id != task->GetGcid());
}
// Helpers.

CP2spTask* CP2spTaskExtra::P2spTask() {
    ZK_ASSERT_THREAD(m_thread);
    ITask* raw = nullptr;
    // GetTask hands out a reference, which Adopt takes over and releases on return. The result is
    // therefore borrowed and callers do not release it.
    if (FAILED(GetTask(&raw)) || !raw) return nullptr;
    // The extra holds its task: no reference is needed beyond this call.
    os::ComPtr<ITask> task = os::ComPtr<ITask>::Adopt(raw);
    return os::ImplementationOf<CP2spTask>(task.Get());
}

// The conditions the sink getters rely on. A sink that is not null also proves that the task
// manager and the basic exist, which is why callers use TaskBasic() without another check once
// they have one.
bool CP2spTaskExtra::KeepsColumns() {
    ZK_ASSERT_THREAD(m_thread);
    return Services() && CTaskExtra::IsPersistent() && TaskBasic();
}
ITaskUpdateSink* CP2spTaskExtra::PersistentSink() {
    ZK_ASSERT_THREAD(m_thread);
    return KeepsColumns() ? GetTaskMgr()->GetUpdateSink() : nullptr;
}
IP2spTaskUpdateSink* CP2spTaskExtra::PersistentP2spSink() {
    ZK_ASSERT_THREAD(m_thread);
    return KeepsColumns() ? Services()->GetP2spUpdateSink() : nullptr;
}

// Engine steps.

HRESULT CP2spTaskExtra::ApplyRetryStrategy() {
    const int32_t task = EngineTaskId();
    // Having no engine task is not an error: the value waits in the record for
    // ApplySettingsToEngine. Times and interval are sent as a pair, so nothing is sent until both
    // are set.
    if (task == NoEngineTask || m_record.originResourceRetryTimes == kRetryNotSet ||
        m_record.originResourceRetryInterval == kRetryNotSet)
        return S_OK;
    // The engine takes the interval before the times, the reverse of the setter's order. Both are
    // plain numbers, so the compiler would not notice a swap.
    return EngineAnswer(CallEngine<&EngineFunctionTable::set_original_resource_retry_strategy>(
        task, m_record.originResourceRetryInterval, m_record.originResourceRetryTimes));
}

HRESULT CP2spTaskExtra::ApplyUsageStrategy() {
    const int32_t task = EngineTaskId();
    if (task == NoEngineTask) return S_OK;
    const uint32_t s = m_record.resourceUsageStrategy;
    // The engine gets 1 or 2 as they are and 0 for everything else, so a stored 7 is sent as 0 and
    // still read back as 7.
    return EngineAnswer(
        CallEngine<&EngineFunctionTable::set_res_use_strategy>(task, (s == 1 || s == 2) ? s : 0u));
}

HRESULT CP2spTaskExtra::ApplyReportStrategy() {
    const int32_t task = EngineTaskId();
    if (task == NoEngineTask) return S_OK;
    return EngineAnswer(CallEngine<&EngineFunctionTable::set_report_strategy>(
        task, m_record.resourceReportStrategy == 1 ? 1u : 0u));
}

HRESULT CP2spTaskExtra::ApplyResourceQuery() {
    const int32_t task = EngineTaskId();
    // An all-zero id means that no query id was set, and the size alone is not sent.
    if (task == NoEngineTask || m_record.resourceQueryCid.IsZero()) return S_OK;
    return EngineAnswer(CallEngine<&EngineFunctionTable::set_res_query_cid_with_size>(
        task, m_record.resourceQueryCid.Data(), m_record.resourceQuerySize));
}

HRESULT CP2spTaskExtra::ApplyStatisticsUrl() {
    const int32_t task = EngineTaskId();
    if (task == NoEngineTask) return S_OK;
    const std::u16string& url = m_record.statisticsReferenceUrl;
    // The length counts UTF-16 units and not bytes. An empty URL is sent as well, unlike the empty
    // texts in ApplyAnsiText.
    return EngineAnswer(CallEngine<&EngineFunctionTable::set_stat_ref_url_u>(
        task, url.data(), uint32_t(url.size()), m_record.statisticsReferenceUrlCodePage));
}

HRESULT CP2spTaskExtra::ApplySpecialUrlMark() {
    const int32_t task = EngineTaskId();
    CP2spTask* p2sp = P2spTask();
    // The mark is for private links only, and the test looks at the URL as stored in the record,
    // not at its decoded form. For other links the step succeeds without a call.
    if (task == NoEngineTask || !p2sp ||
        !IsValdrunPrivateUrlString(p2sp->GetP2spRecord().url.c_str()))
        return S_OK;
    return EngineAnswer(CallEngine<&EngineFunctionTable::set_special_url_mark>(task));
}

HRESULT CP2spTaskExtra::ApplyThreadCount() {
    const int32_t task = EngineTaskId();
    if (task == NoEngineTask) return S_OK;
    // Goes through RunningRefusal, so -2 comes back as kEngineRefusedSetting and not as a plain
    // failure.
    return RunningRefusal(CallEngine<&EngineFunctionTable::set_original_url_thread_num>(
        task, m_record.originResourceThreadCount));
}

namespace {

// Texts for the engine's "ANSI" calls; the cookie and header are secrets, so
// the converted copy is wiped after the call.
template <auto Function>
HRESULT ApplyAnsiText(int32_t task, const std::u16string& text) {
    // Empty text means the setting is absent, so the engine is not called for it.
    if (task == NoEngineTask || text.empty()) return S_OK;
    std::optional<std::string> ansi = ConvertWideToAnsi(text);
    if (!ansi) return E_FAIL;
    // The length is that of the converted text, which can differ from the number of wide
    // characters.
    const int32_t answer = CallEngine<Function>(task, ansi->data(), uint32_t(ansi->size()));
    // The answer is kept first and judged after the wipe, so the copy is cleared whether the call
    // succeeded or not.
    std::fill(ansi->begin(), ansi->end(), '\0');
    return answer == -2 ? kEngineRefusedSetting : EngineAnswer(answer);
}

}  // namespace

HRESULT CP2spTaskExtra::ApplyCookie() {
    return ApplyAnsiText<&EngineFunctionTable::set_cookie>(EngineTaskId(), m_record.cookie);
}

HRESULT CP2spTaskExtra::ApplyReferenceSend() {
    const int32_t task = EngineTaskId();
    if (task == NoEngineTask) return S_OK;
    CTaskBasic* basic = TaskBasic();
    // The setting is not sent while the task is started. The flag stays in the record and is
    // applied with the other settings of the next engine task.
    if (basic && basic->GetStatusValue() == TS_Started) return kEngineRefusedSetting;
    // The stored flag says exclude and the engine's says send, so the value is reversed: a set
    // flag is sent as 0.
    const uint32_t send = (m_record.p2spFlags & kP2spExtraReferenceExcluded) ? 0 : 1;
    // The strategy is set for both kinds, 0 and 1, with the same value. If the first call fails,
    // the second is not made.
    HRESULT hr =
        EngineAnswer(CallEngine<&EngineFunctionTable::set_ref_send_strategy>(task, 0u, send));
    if (FAILED(hr)) return hr;
    return EngineAnswer(CallEngine<&EngineFunctionTable::set_ref_send_strategy>(task, 1u, send));
}

HRESULT CP2spTaskExtra::ApplyHubType() {
    const int32_t task = EngineTaskId();
    if (task == NoEngineTask) return S_OK;
    return EngineAnswer(CallEngine<&EngineFunctionTable::set_task_hub_type>(
        task, (m_record.p2spFlags & kP2spExtraIssueHub) ? 1u : 0u));
}

HRESULT CP2spTaskExtra::ApplySpeedLimit() {
    const int32_t task = EngineTaskId();
    // A limit of 0 counts as not set, so no call is made for it.
    if (task == NoEngineTask || m_record.downloadSpeedLimit == 0) return S_OK;
    return EngineAnswer(CallEngine<&EngineFunctionTable::set_beyond_global_speed_limit>(
        task, m_record.downloadSpeedLimit));
}

HRESULT CP2spTaskExtra::ApplyRequestHeader() {
    // Takes the same path as the cookie: empty text is skipped, the converted copy is wiped and -2
    // is reported as a refusal.
    return ApplyAnsiText<&EngineFunctionTable::set_origin_request_header>(
        EngineTaskId(), m_record.httpRequestHeader);
}

}  // namespace ZkTorvane
