// One refresh of a P2SP task from the engine: the engine's state becomes the
// task's status, and record, status detail, channels, file operator and name
// follow the engine's figures. Engine records are outside data: the set record
// is read through its length-checked views, the second query's record is
// bounded by its fields.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/EngineResultSet.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "family/p2sp/P2spTaskRecords.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "foundation/FileUtil.h"
#include "foundation/PathUtil.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/text/Text.h"
#include "task/basic/TaskBasic.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/extra/EngineErrorCode.h"
#include "task/extra/FailureDetailRequest.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {

namespace {

constexpr int32_t kEngineNoSuchTask = -12;
constexpr int32_t kEngineBusy = -26;
constexpr uint32_t kFailureEngineTaskLost = 16;
// The capability word's bit: the task supports the play-dispatch strategy.
constexpr uint32_t kCapabilityPlayDispatch = 0x2;

uint32_t MapState(int32_t state, bool forbidden, bool cidValid, bool* pStop, bool* pForbid) {
    *pStop = false;
    *pForbid = false;
    if (state < 0) return TS_Unknown;
    if (state <= 2) {
        *pStop = forbidden;
        return TS_Started;
    }
    if (state == 10 || state == 11) {
        if (forbidden) {
            *pForbid = true;
            return TS_Failed;
        }
        if (state == 10) return TS_Stopped;
        return cidValid ? TS_Succeeded : TS_Started;
    }
    return state == 12 ? TS_Failed : TS_Unknown;
}

// Equal texts, compared as bytes: a settled task's names are compared on every
// pass, and the element-wise comparison of char16_t texts is not vectorised.
bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Zeroes a record but for its name of 2 KiB, which the set record's copy
// writes exactly as far as the length it gives (the second query's record is
// zeroed whole before the engine fills it).
void ZeroAllButName(te_p2sp_task_info_ex* w) {
    std::memset(w, 0, offsetof(te_p2sp_task_info_ex, name));
    w->copied = 0;
    w->sent = 0;
}

// A u64 counter that the engine may restart lower (a recovered engine): only
// growth counts.
uint64_t Growth(uint64_t now, uint64_t before) { return now > before ? now - before : 0; }

// The engine's question why a task failed without a record. The engine keeps
// the code only as long as the engine task, so a task that loses its engine
// task meanwhile never hears it: the engine task stays until the answer is in,
// or the question ends without one (its time-out, the executor's shutdown).
class CFailureCodeWait : public IFailureErrorCodeCallback {
public:
    using Interfaces = os::InterfaceMap<IFailureErrorCodeCallback>;

    explicit CFailureCodeWait(CP2spTask* task)
        : m_task(task), m_engineTask(task->GetEngineTask()) {}

    // True until the answer is in. Interface thread.
    bool IsWaiting() const { return m_task != nullptr; }

    HRESULT Complete(os::IUnknown*, HRESULT, uint32_t) override {
        ZK_ASSERT_THREAD(m_thread);
        End();
        return S_OK;
    }

protected:
    // A question dropped unanswered (the executor deletes its requests at
    // shutdown) ends here; else the engine task and the task keep each other.
    ~CFailureCodeWait() {
        ZK_ASSERT_THREAD(m_thread);
        End();
    }

private:
    void End() {
        if (os::ComPtr<CP2spTask> task = std::move(m_task))
            task->OnFailureCodeWaitEnded(m_engineTask);
    }

    os::ComPtr<CP2spTask> m_task;
    const int32_t m_engineTask;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

// Asks the engine for the failure code, unless the question about this engine
// task is outstanding already: true while the answer is awaited.
bool AwaitFailureCode(CP2spTask* task, CP2spTaskExtra* extra) {
    if (task->IsFailureCodeAsked()) return true;
    os::ComPtr<CFailureCodeWait> wait = os::ComObject<CFailureCodeWait>::Create(task);
    const HRESULT hr =
        extra->RequestFailureErrorCodeAsync(static_cast<IFailureErrorCodeCallback*>(wait.Get()), 0);
    if (FAILED(hr) || !wait->IsWaiting()) return false;
    task->OnFailureCodeAsked(task->GetEngineTask());
    return true;
}

// Destroys the engine task now, or once the awaited failure code is in.
void DestroyEngineTaskAfter(CP2spTask* task, bool awaiting) {
    if (awaiting)
        task->KeepEngineTaskForAnswer();
    else
        task->DestroyEngineTask();
}

}  // namespace

int CP2spTask::RefreshTaskDetailStatus(int full, uint32_t* pTick) {
    ZK_ASSERT_THREAD(m_thread);
    if (pTick) *pTick = 0;
    const int32_t engineTask = GetEngineTask();
    CTaskBasic* basic = GetTaskBasic();
    if (engineTask == NoEngineTask || !basic) return 0;
    // Destroying the engine task may drop the last reference but ours, and a
    // status listener may shut the kernel down, which cuts the task from its
    // basic and its extra: the pass holds all three to its end.
    os::ComPtr<ITask> self(static_cast<ITask*>(this));
    const os::ComPtr<CTaskBasic> heldBasic(basic);
    CP2spTaskExtra* extra = GetP2spExtra();
    const os::ComPtr<CP2spTaskExtra> heldExtra(extra);

    const bool useSet = SkipsBlockRefresh() == 1;
    te_p2sp_task_info_ex work;
    ZeroAllButName(&work);
    CP2spTaskResultSet setRecord;
    CP2spTaskResultInfoProcesser view;
    bool haveSet = false;
    uint32_t tick = 0;
    int32_t answer = 0;
    if (useSet) {
        const te_query_options options{12, 0xFFFFFFFF, 0xFFFFFFFF};
        answer = CallEngine<&EngineFunctionTable::query_p2sp_task_info_set_u>(engineTask, &options,
                                                                              setRecord.Put());
        if (answer == 0 && setRecord.Get()) {
            // A record that fails its length check is not read: nothing changes.
            if (!ReadP2spSetRecord(setRecord.Get(), &view, &work)) return 0;
            tick = view.TaskInfo().GetTick();
            haveSet = true;
        }
    } else {
        std::memset(work.name, 0, sizeof work.name);
        answer =
            CallEngine<&EngineFunctionTable::query_p2sp_task_info_ex_u>(engineTask, &work, &tick);
        ClampP2spExRecord(&work);
    }
    if (os::IsDebugOutputOn())
        os::DebugOutput("PendingTrack : CDownloadInterface::QueryP2spTaskInfo(" +
                        std::to_string(engineTask) + ") : lResult = " + std::to_string(answer) +
                        ", task_status : " + std::to_string(work.state) +
                        ", recv_bytes : " + std::to_string(work.received) +
                        ", recv_valid_bytes : " + std::to_string(work.valid_received) +
                        ", dwTickTime : " + std::to_string(tick));
    if (answer != 0) {
        if (answer == EngineResultPending || answer == kEngineBusy) return 0;
        // No record came with the failure: the engine is asked for its code,
        // and the engine task stays until the answer.
        bool awaiting = false;
        if (extra && answer == kEngineNoSuchTask)
            extra->SetFailureErrorCode(kFailureEngineTaskLost);
        else if (extra)
            awaiting = AwaitFailureCode(this, extra);
        DestroyEngineTaskAfter(this, awaiting);
        basic->SetStatus(TS_Failed);
        return 0;
    }
    if (useSet && !haveSet) return 0;

    PollFileOperatorResources();
    const bool forbidden = extra && (extra->GetExtraRecord()->flagWord & kExtraRecordForbidden);
    bool stopEngine = false;
    bool forbid = false;
    uint32_t n = MapState(work.state, forbidden, GetCid().has_value(), &stopEngine, &forbid);
    if (stopEngine) (void)StopEngineTask();
    if (forbid && extra) extra->SetFailureErrorCode(kFailureForbidden);
    if (work.state == 11 && work.file_size == 0) {
        const std::u16string path = FullFilePath();
        const uint64_t size = path.empty() ? 0 : zk::win32::GetFileSize64(path.c_str());
        // A missing file answers all ones: its size is unknown, not huge.
        if (size != 0 && size != ~uint64_t{0}) {
            work.file_size = size;
            work.file_created = 1;
        }
    }
    if (GetUrlTraits().rtsp) work.using_resources = 1;
    if (n != TS_Started) {
        work.using_resources = work.additional_resources = work.total_resources =
            work.server_resources = 0;
    }

    uint32_t capability = 0;
    if (haveSet && extra && view.TaskInfo().GetCapability(&capability) == kRecordFieldValid)
        extra->SetPlayDispatchSupported((capability & kCapabilityPlayDispatch) != 0);

    const uint32_t s = basic->GetStatusValue();
    CTaskFileOperator* fileOperator = extra ? extra->GetFileOperatorObject() : nullptr;
    if (work.state <= 2 && fileOperator) {
        if (s == TS_StandBy || s == TS_StartPending) fileOperator->ApplyVideoHeadFirstTime();
        if (haveSet)
            fileOperator->UpdateHeadFirstStatus(view.Family());
        else
            fileOperator->PollHeadFirstStatus();
    }

    RefreshSizes(work);
    if (n == TS_Succeeded) SetCompletionTimeNow();
    bool awaitingFailureCode = false;
    if (n == TS_Failed && extra && !forbid) {
        if (haveSet)
            extra->SetFailureErrorCode(MapEngineErrorCode(int32_t(setRecord.Get()->failure_code)));
        else
            awaitingFailureCode = AwaitFailureCode(this, extra);
    }
    SetFileCreated(work.file_created != 0);

    if (haveSet) {
        ApplyRecordIds(work.state, view.Family());
    } else {
        RequestIds(work.state == 11);
        (void)SetResourceSize(work.file_size, false);
        if (work.file_size != 0 && extra)
            (void)extra->SetOptionBit(kOptionResourceSizeHandled, true);
    }
    if (work.received > 0 && work.file_size > 0 && fileOperator)
        fileOperator->ApplyDownloadPosition();

    if (extra) {
        extra->RefreshChannelDetailsFrom(!(!full && n == TS_Started),
                                         haveSet ? &view.Family() : nullptr);
        // The set record holds the channel figures: no further engine query.
        extra->RefreshChannelData(uint32_t(std::max<int32_t>(work.state, 0)), full != 0,
                                  haveSet ? &view.TaskInfo() : nullptr);
    }

    if (UpdateP2spFlag(kP2spOriginSupportsRange, work.origin_supports_ranges != 0) &&
        GetTaskMgr()) {
        if (IP2spTaskUpdateSink* sink = PersistentP2spSink())
            (void)sink->UpdateOriginResourceSupportRange(TaskId(),
                                                         work.origin_supports_ranges != 0);
    }
    RefreshName(work);

    // Status corrections.
    const bool preDownload = extra && extra->IsPreDownload();
    if (s == TS_StartWaiting && n == TS_Stopped) {
        if (!preDownload) DestroyEngineTask();
        n = TS_StartWaiting;
    } else if (n == TS_Succeeded || n == TS_Failed ||
               ((s == TS_StopPending || s == TS_StartWaiting) &&
                (n == TS_Stopped || n == TS_StandBy || n == TS_Unknown))) {
        if (!preDownload)
            DestroyEngineTaskAfter(this, awaitingFailureCode);
        else if (n != TS_Stopped)
            n = s;
    }

    uint32_t downloadSpeed = 0;
    RefreshStatusDetail(work, n, tick, &downloadSpeed);
    if (fileOperator) {
        if (haveSet) fileOperator->UpdateVipResourceInfo(view.Family());
        fileOperator->RestartMemberResourceQueries();
    }
    const bool skip = (s != TS_StopPending && n == TS_Stopped) ||
                      (s == TS_StartWaiting && n == TS_Started) ||
                      (s == TS_StopPending && n == TS_Started);
    if (!skip) basic->SetStatus(n);

    if (pTick) *pTick = tick;
    // A status listener that shut the kernel down cut the task loose: nothing
    // of it is stored or announced any more.
    if (GetTaskBasic() != basic) return 0;
    ITaskManagerServices* manager = GetTaskMgr();
    if (manager && (!extra || extra->IsPersistent()) && (full || !basic->IsActive())) {
        ITaskUpdateSink* sink = manager->GetUpdateSink();
        const HRESULT hr =
            sink ? sink->UpdateTaskBaseTotalReceiveSize(
                       TaskId(), int64_t(m_record.totalReceiveSize),
                       int64_t(m_record.totalReceiveValidSize), int64_t(m_record.totalSendSize),
                       int64_t(GetDownloadingPeriod()))
                 : E_FAIL;
        if (FAILED(hr)) return 0;
    }
    if (downloadSpeed > 0) (void)AddHashReceivedFlags(kHashGcidReceived);
    if (n == TS_Succeeded) (void)AddHashReceivedFlags(kHashCidReceived);
    return 1;
}

bool CP2spTask::IsFailureCodeAsked() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_failureCodeAskedFor != NoEngineTask && m_failureCodeAskedFor == GetEngineTask();
}

void CP2spTask::OnFailureCodeAsked(int32_t engineTask) {
    ZK_ASSERT_THREAD(m_thread);
    m_failureCodeAskedFor = engineTask;
}

void CP2spTask::OnFailureCodeWaitEnded(int32_t engineTask) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_failureCodeAskedFor == engineTask) m_failureCodeAskedFor = NoEngineTask;
    if (GetEngineTask() != engineTask || !IsEngineTaskKeptForAnswer()) return;
    const CTaskBasic* basic = GetTaskBasic();
    if (basic && basic->GetStatusValue() != TS_Failed) return;
    // Destroying the engine task may drop the last reference but the caller's.
    DestroyEngineTask();
}

void CP2spTask::RefreshSizes(const te_p2sp_task_info_ex& work) {
    ZK_ASSERT_THREAD(m_thread);
    (void)UpdateReceiveValidSize(work.valid_received, false);
    (void)UpdateP2spFlag(kP2spOriginResourceUsed, work.origin_used != 0);
    CP2spTaskStatusDetail* detail = GetP2spStatusDetail();
    if (!detail) return;
    uint64_t sent = 0;
    uint64_t received = 0;
    (void)detail->GetSendSize(&sent);
    (void)detail->GetReceiveSize(&received);
    // The totals grow by what the engine's counters grew since the last
    // refresh; a counter that restarted lower re-bases (the status detail takes
    // the engine's value below) without adding anything.
    (void)UpdateSendSize(m_record.totalSendSize + Growth(work.sent, sent), false);
    const int changed =
        UpdateReceiveSize(m_record.totalReceiveSize + Growth(work.received, received), false);
    if (changed || GetLastProgressTick() == 0) SetLastProgressTick(os::TickCount());
}

void CP2spTask::RefreshName(const te_p2sp_task_info_ex& work) {
    ZK_ASSERT_THREAD(m_thread);
    const std::u16string_view engineName = P2spEngineName(work);
    // The engine's name and the task's as they were when a pass found them to
    // agree (every pass once the name is set): nothing to do.
    if (m_nameSettled && SameText(engineName, m_lastEngineName) &&
        SameText(m_record.name, m_settledName))
        return;
    m_nameSettled = false;
    // No name (or one that is not a file name) from the engine leaves the task's as it is.
    if (engineName.empty() || !zk::win32::IsSinglePathComponent(engineName)) return;
    if (engineName != m_lastEngineName) {
        m_lastEngineName.assign(engineName);
        (void)SetName(m_lastEngineName.c_str());
        return;
    }
    // The task's name keeps its stem and takes the engine's extension; a name
    // that has both already (every pass once it is set) is left alone.
    const std::u16string_view current = os::TextView(m_record.name.c_str());
    const std::u16string_view stem = zk::win32::FileStemOf(current);
    const std::u16string_view extension = zk::win32::FileExtensionOf(engineName);
    const bool same = extension.empty()
                          ? m_record.name == stem
                          : m_record.name.size() == stem.size() + 1 + extension.size() &&
                                m_record.name.starts_with(stem) &&
                                m_record.name[stem.size()] == u'.' &&
                                m_record.name.ends_with(extension);
    if (same) {
        m_settledName = m_record.name;
        m_nameSettled = true;
        return;
    }
    std::u16string name(stem);
    if (!extension.empty()) name.append(u".").append(extension);
    if (!name.empty()) (void)SetName(name.c_str());
}

void CP2spTask::RefreshStatusDetail(const te_p2sp_task_info_ex& work, uint32_t n, uint32_t tick,
                                    uint32_t* pDownloadSpeed) {
    ZK_ASSERT_THREAD(m_thread);
    *pDownloadSpeed = 0;
    CP2spTaskStatusDetail* detail = GetP2spStatusDetail();
    if (!detail) return;
    CP2spTaskExtra* extra = GetP2spExtra();
    CTaskChannelInfo* channels = extra ? extra->ChannelInfo() : nullptr;
    uint32_t downloadSpeed = 0;
    uint32_t uploadSpeed = 0;
    if (n == TS_Started) {
        uint64_t size = 0;
        if (detail->GetReceiveSize(&size) == S_OK && size == 0) m_receiveSampler.Reset(0, tick);
        if (detail->GetSendSize(&size) == S_OK && size == 0) m_sendSampler.Reset(0, tick);
        m_receiveSampler.AddSample(work.received, tick);
        m_sendSampler.AddSample(work.sent, tick);
        downloadSpeed = m_receiveSampler.GetSpeed();
        uploadSpeed = m_sendSampler.GetSpeed();
        if (channels) {
            uint32_t channelMask = 0;
            channels->DistributeSpeed(downloadSpeed, &channelMask);
            if (channelMask && extra->IsChannelInfoTracked() == S_OK && GetTaskMgr())
                GetTaskMgr()->FireBlockInfoChanged(channels, channelMask);
        }
    } else {
        m_receiveSampler.Reset(work.received, tick);
        m_sendSampler.Reset(work.sent, tick);
        if (channels) channels->ResetSpeedSamplers(tick);
    }
    *pDownloadSpeed = downloadSpeed;

    uint32_t common = 0;
    uint32_t p2sp = 0;
    uint32_t viewMask = 0;
    auto mark = [](int changed, uint32_t* mask, uint32_t bits) {
        if (changed) *mask |= bits;
        return changed;
    };
    if (mark(detail->SetDownloadSpeed(downloadSpeed), &common, kCommonMaskDownloadSpeed)) {
        viewMask |= kTaskChangeDownloadSpeed;
        (void)SetDownloadingStartTick(downloadSpeed ? std::max<uint32_t>(os::TickCount(), 1) : 0);
    }
    if (mark(detail->SetUploadSpeed(uploadSpeed), &common, kCommonMaskUploadSpeed))
        viewMask |= kTaskChangeUploadSpeed;
    if (mark(detail->SetReceiveSize(work.received, false), &common, kCommonMaskReceiveSize))
        viewMask |= kTaskChangeReceiveSize;
    if (mark(detail->SetSendSize(work.sent), &common, kCommonMaskSendSize))
        viewMask |= kTaskChangeSendSize;
    if (mark(detail->SetDownloadingPeriod(GetDownloadingPeriod()), &common,
             kCommonMaskDownloadingPeriod))
        viewMask |= kTaskChangeDownloadingPeriod;
    if (mark(detail->SetTotalReceiveValidSize(m_record.totalReceiveValidSize, false), &common,
             kCommonMaskValidReceiveSize))
        viewMask |= kTaskChangeValidReceiveSize;
    uint64_t remaining = 0;
    if (downloadSpeed > 0 && work.file_size >= m_record.totalReceiveValidSize)
        remaining =
            (work.file_size - m_record.totalReceiveValidSize + downloadSpeed - 1) / downloadSpeed;
    if (mark(detail->SetRemainderPeriod(remaining), &common, kCommonMaskRemainingPeriod))
        viewMask |= kTaskChangeRemainingPeriod;
    if (mark(detail->SetFamilyCounter1(work.using_resources), &p2sp, kP2spMaskUsingResources))
        viewMask |= kTaskChangeUsingResources;
    mark(detail->SetFamilyCounter2(work.additional_resources), &p2sp, kP2spMaskAdditionalResources);
    if (mark(detail->SetFamilyCounter3(work.total_resources), &p2sp, kP2spMaskTotalResources))
        viewMask |= kTaskChangeTotalResources;
    mark(detail->SetFamilyCounter4(work.server_resources), &p2sp, kP2spMaskServerResources);
    mark(detail->SetFileCreated(m_record.flags & kTaskRecordFileCreated), &common,
         kCommonMaskFileCreated);
    if (mark(detail->SetResourceSize(m_record.resourceSize), &common, kCommonMaskResourceSize))
        viewMask |= kTaskChangeResourceSize;
    mark(detail->SetFlag(kP2spDetailOriginSupportsRange,
                         m_record.p2spFlags & kP2spOriginSupportsRange),
         &p2sp, kP2spMaskOriginSupportsRange);
    if (mark(detail->SetTotalSendSize(m_record.totalSendSize), &common, kCommonMaskTotalSendSize))
        viewMask |= kTaskChangeTotalSendSize;
    mark(detail->SetFlag(kP2spDetailOriginUsed, m_record.p2spFlags & kP2spOriginResourceUsed),
         &p2sp, kP2spMaskOriginUsed);

    ITaskManagerServices* manager = GetTaskMgr();
    IP2spTaskServices* services = Services();
    if (!services) return;
    if (common) services->GetTaskServices()->FireTaskStatusDetailChanged(detail, common);
    if (p2sp) services->FireP2spStatusDetailChanged(detail, p2sp);
    ITaskCategoryManager* categories = manager->GetCategoryMgr();
    if (viewMask && categories && categories->IsInitialized())
        categories->DispatchTaskChange(GetTaskBasic(), viewMask);
}

}  // namespace ZkTorvane
