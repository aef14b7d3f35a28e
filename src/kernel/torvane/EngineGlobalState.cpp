/*
 * Polls the engine for its global status record and turns what changed into events for the
 * kernel's listeners. OnTimer asks the schedule whether a poll is due; PollGlobalStatus then
 * fetches the record, moves the schedule on and fires an event list when the matching read reports
 * true. Byte counters go through RefreshSpeedStatus and the flow monitor, while
 * RefreshCategoryStatistics, which OnTimer does not call itself, sums the tasks by group. The
 * getters answer from stored fields or pass the question to the flow monitor or the group
 * statistics, and the whole object belongs to one thread.
 */
#include "kernel/torvane/EngineGlobalState.h"

#include "engine/EngineResultSet.h"
#include "kernel/speed/GlobalStatusRecord.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "platform/Clock.h"
#include "task/core/TaskT.h"

namespace ZkTorvane {

CEngineGlobalState::CEngineGlobalState(ITorvane* kernel, CTorvaneEventFirer* events,
                                       CTaskMgr* tasks)
    : m_kernel(kernel), m_events(events), m_tasks(tasks) {}

void CEngineGlobalState::OnTimer() {
    ZK_ASSERT_THREAD(m_thread);
    // The 64-bit tick: the wait for the next poll never stalls across the u32 wrap.
    const uint64_t now = os::TickCount64();
    // Until the poll is due, nothing below runs, the arbiter and the application limit included.
    if (!m_pollSchedule.IsDue(now)) return;
    PollGlobalStatus(now);
    // These two run on each due tick, even when the poll returned early for lack of a usable
    // record.
    m_modeArbiter.Apply(false);
    m_applicationLimit.Apply(false);
}

void CEngineGlobalState::PollGlobalStatus(uint64_t now) {
    ZK_ASSERT_THREAD(m_thread);
    const te_query_options options{sizeof(te_query_options), 0xFFFFFFFF, 0xFFFFFFFF};
    // Gives the record back at the end of the poll, whatever it held.
    CGlobalResultSet result;
    const int32_t answer =
        CallEngine<&EngineFunctionTable::query_global_info_set>(&options, result.Put());
    // The record is built on what result holds; result is declared first and so is destroyed after
    // it.
    const CGlobalStatusRecord record(result.Get());
    // Without a record the schedule is left untouched and no event fires.
    if (!record.IsPresent()) return;
    // A record too short for the tick still moves the next poll on, unadapted.
    uint32_t engineTick = 0;
    const bool hasTick = record.GetTick(&engineTick);
    m_pollSchedule.Reschedule(now, hasTick ? &engineTick : nullptr);
    // Checked only after the rescheduling, so a failed answer that still brought a record moves
    // the next poll on but changes no status field.
    if (answer != 0 || !record.CheckLength(__FILE__, "CTorvane::OnTimer", __LINE__)) return;

    ITorvane* self = m_kernel;
    // The && order matters: with no listener the read is skipped, and this poll leaves the stored
    // quality as it was.
    if (m_events->List<INetworkQualityEvents>().GetCount() != 0 &&
        record.ReadNetworkQuality(&m_networkQuality))
        (void)m_events->List<INetworkQualityEvents>().Fire(
            &INetworkQualityEvents::NetworkQualityChanged, self);
    if (m_events->List<INatedEvents>().GetCount() != 0 && record.ReadNatState(&m_natState))
        (void)m_events->List<INatedEvents>().Fire(&INatedEvents::NatedChanged, self);
    // Kept whether or not anyone listens: its getter answers it.
    if (record.ReadSpeedLimitStatus(&m_speedLimitStatus, &m_speedLimitValue))
        (void)m_events->List<ISpeedLimitStatusInfoEvents>().Fire(
            &ISpeedLimitStatusInfoEvents::SpeedLimitStatusInfoChanged, self);
    RefreshSpeedStatus(record);
    // Besides a listener, this needs the switch above 0; at 0 or below the record's DHT status
    // isn't even read.
    if (m_dhtSwitch > 0 && m_events->List<IDhtStatusEvents>().GetCount() != 0 &&
        record.ReadDhtStatus(&m_dhtStatus))
        (void)m_events->List<IDhtStatusEvents>().Fire(&IDhtStatusEvents::DhtStatusChanged, self);
    if (m_upnpSwitch > 0 && m_events->List<IUpnpStatusEvents>().GetCount() != 0 &&
        record.ReadUpnpStatus(&m_upnpStatus))
        (void)m_events->List<IUpnpStatusEvents>().Fire(&IUpnpStatusEvents::UpnpStatusChanged, self);
}

void CEngineGlobalState::RefreshSpeedStatus(const CGlobalStatusRecord& record) {
    ZK_ASSERT_THREAD(m_thread);
    // Returning before Update leaves the flow monitor's figures as they were.
    if (!record.HasByteCounters()) return;
    uint64_t taskSum = 0;
    m_tasks->ForEachTaskInUse([&taskSum](CTaskBasic* basic) {
        const CTaskT* task = basic->GetTaskObject();
        ITaskStatusDetail* detail = task ? task->GetStatusDetailObject() : nullptr;
        uint64_t received = 0;
        // Tasks without a task object, a detail or a successful answer add nothing: sizes of 100
        // and 50 with one failing task between them give 150.
        if (detail && detail->GetReceiveSize(&received) == S_OK) taskSum += received;
    });
    // One bit mask of changes decides which of the four lists below fire; 0 means none of them.
    const uint32_t changes = m_flowMonitor.Update(record, taskSum);
    if (changes == 0) return;
    ITorvane* self = m_kernel;
    if (changes & CDataFlowMonitor::kDownloadSpeedChanged)
        (void)m_events->List<IDownloadBandwidthEvents>().Fire(
            &IDownloadBandwidthEvents::DownloadBandwidthChanged, self);
    if (changes & CDataFlowMonitor::kUploadSpeedChanged)
        (void)m_events->List<IUploadBandwidthEvents>().Fire(
            &IUploadBandwidthEvents::UploadBandwidthChanged, self);
    // The change bits are translated into this list's own flags; a result of 0 skips the event, so
    // listeners get at least one flag.
    if (const uint32_t flags = CDataFlowMonitor::FlowRateFlags(changes))
        (void)m_events->List<IFlowRateEvents>().Fire(&IFlowRateEvents::FlowRateChanged, self,
                                                     flags);
    if (const uint32_t flags = CDataFlowMonitor::BandwidthFlags(changes))
        (void)m_events->List<IBandwidthEvents>().Fire(&IBandwidthEvents::Changed, self, flags);
}

TaskGroupSums CEngineGlobalState::SumCategoryStatistics() {
    ZK_ASSERT_THREAD(m_thread);
    TaskGroupSums sums{};
    // The lambda adds into the local sums by reference, so each call starts from zero and nothing
    // carries over from the last one.
    m_tasks->ForEachTaskInUse([&sums](CTaskBasic* basic) { AddTaskToGroups(basic, &sums); });
    return sums;
}

void CEngineGlobalState::RefreshCategoryStatistics() {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t downloadMask = 0;
    uint32_t uploadMask = 0;
    // Take receives the fresh sums and fills both masks; a mask that stays 0 fires no event, so a
    // change in downloads alone leaves upload listeners alone.
    m_groupStatistics.Take(SumCategoryStatistics(), &downloadMask, &uploadMask);
    if (downloadMask != 0)
        (void)m_events->List<IGlobalDownloadSpeedEvents>().Fire(
            &IGlobalDownloadSpeedEvents::GlobalDownloadSpeedChanged, m_kernel, downloadMask);
    if (uploadMask != 0)
        (void)m_events->List<IGlobalUploadSpeedEvents>().Fire(
            &IGlobalUploadSpeedEvents::GlobalUploadSpeedChanged, m_kernel, uploadMask);
}

void CEngineGlobalState::AddTaskFlowToTotal(ITask* task) {
    ZK_ASSERT_THREAD(m_thread);
    // The flow is read from the task here, so the task must still be usable when this is called.
    m_groupStatistics.AddRemovedTaskReceived(RemovedTaskFlow(task));
}

HRESULT CEngineGlobalState::GetDhtStatus(uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    // Like the other status getters, this answers the stored value and asks the engine nothing.
    if (!pStatus) return E_INVALIDARG;
    *pStatus = m_dhtStatus;
    return S_OK;
}

HRESULT CEngineGlobalState::GetUpnpStatus(uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pStatus) return E_INVALIDARG;
    *pStatus = m_upnpStatus;
    return S_OK;
}

HRESULT CEngineGlobalState::GetNetworkQuality(int32_t* pQuality) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pQuality) return E_INVALIDARG;
    *pQuality = m_networkQuality;
    return S_OK;
}

HRESULT CEngineGlobalState::IsNated() {
    ZK_ASSERT_THREAD(m_thread);
    // The stored state is itself the return code, so there is no out parameter to check.
    return m_natState;
}

HRESULT CEngineGlobalState::GetSpeedLimitStatusInfo(uint32_t* pStatus, uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    // Both pointers are checked before either is written, so a refused call leaves the caller's
    // values alone.
    if (!pStatus || !pValue) return E_INVALIDARG;
    *pStatus = m_speedLimitStatus;
    *pValue = m_speedLimitValue;
    return S_OK;
}

HRESULT CEngineGlobalState::GetDownloadBandwidth(uint32_t* pSpeed) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSpeed) return E_INVALIDARG;
    *pSpeed = m_flowMonitor.GetDownloadBandwidth();
    return S_OK;
}

HRESULT CEngineGlobalState::GetUploadBandwidth(uint32_t* pSpeed) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSpeed) return E_INVALIDARG;
    *pSpeed = m_flowMonitor.GetUploadBandwidth();
    return S_OK;
}

HRESULT CEngineGlobalState::GetBandwidth(uint32_t kind, uint32_t* pSpeed, uint64_t* pTotal) {
    ZK_ASSERT_THREAD(m_thread);
    return m_flowMonitor.GetBandwidth(kind, pSpeed, pTotal);
}

HRESULT CEngineGlobalState::GetTotalDataFlowRate(uint64_t* pThird, uint64_t* pUpload,
                                                 uint64_t* pDownload, uint64_t* pTask) {
    ZK_ASSERT_THREAD(m_thread);
    return m_flowMonitor.GetTotalDataFlowRate(pThird, pUpload, pDownload, pTask);
}

HRESULT CEngineGlobalState::GetFlowRateForTime(uint32_t kind, uint32_t offset, uint32_t mode,
                                               uint64_t* pBytes, uint32_t* pTick) {
    ZK_ASSERT_THREAD(m_thread);
    // The cast lets an unsigned offset carry a negative one: 0xFFFFFFFF reaches the monitor as -1.
    return m_flowMonitor.GetFlowRateForTime(kind, static_cast<int32_t>(offset), mode, pBytes,
                                            pTick);
}

HRESULT CEngineGlobalState::GetGlobalDownloadSpeed(int32_t group, uint32_t* pSpeed) {
    ZK_ASSERT_THREAD(m_thread);
    return m_groupStatistics.GetDownloadSpeed(group, pSpeed);
}

HRESULT CEngineGlobalState::GetGlobalUploadSpeed(int32_t group, uint32_t* pSpeed) {
    ZK_ASSERT_THREAD(m_thread);
    return m_groupStatistics.GetUploadSpeed(group, pSpeed);
}

HRESULT CEngineGlobalState::GetTaskTotalDownloadFlowRateInfo(int32_t group, uint32_t* pSpeed,
                                                             uint64_t* pBytes) {
    ZK_ASSERT_THREAD(m_thread);
    // The group isn't checked here; the caller gets whatever code the group statistics return.
    return m_groupStatistics.GetDownloadFlow(group, pSpeed, pBytes);
}

HRESULT CEngineGlobalState::GetTaskTotalUploadFlowRateInfo(int32_t group, uint32_t* pSpeed,
                                                           uint64_t* pBytes) {
    ZK_ASSERT_THREAD(m_thread);
    return m_groupStatistics.GetUploadFlow(group, pSpeed, pBytes);
}

}  // namespace ZkTorvane
