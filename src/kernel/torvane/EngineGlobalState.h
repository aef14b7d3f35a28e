// CEngineGlobalState: the engine's global state as the kernel keeps it. The
// kernel timer's poll of the engine's global status record at its adaptive
// interval, the two speed-limit arbiters ticked after each poll, the data-flow
// monitor and the task-group figures fed from the record and the tasks in use,
// the events fired for what changed and the getters of the kernel's faces.
// Owned by the kernel object, which forwards its faces here; interface thread.
#pragma once

#include <cstdint>

#include "foundation/KernelResults.h"
#include "kernel/TorvaneInterfaces.h"
#include "kernel/events/TorvaneEventFirer.h"
#include "kernel/speed/ApplicationSpeedLimit.h"
#include "kernel/speed/DataFlowMonitor.h"
#include "kernel/speed/GlobalPollSchedule.h"
#include "kernel/speed/SpeedLimitModeArbiter.h"
#include "kernel/tasks/TaskGroupStatistics.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CGlobalStatusRecord;
class CTaskMgr;

class CEngineGlobalState final {
public:
    // REQUIRES: kernel, events and tasks outlive the state. The events are
    // fired with kernel as their sender. Interface thread.
    CEngineGlobalState(ITorvane* kernel, CTorvaneEventFirer* events, CTaskMgr* tasks);
    CEngineGlobalState(const CEngineGlobalState&) = delete;
    CEngineGlobalState& operator=(const CEngineGlobalState&) = delete;

    // A tick of the kernel timer while the engine runs: polls the engine's
    // global status once the poll interval has passed, takes what the record
    // says, and ticks both speed-limit arbiters. Interface thread.
    void OnTimer();
    // Sums the seven task groups afresh over the tasks in use and fires the
    // global speed events for the groups whose figures changed. Interface thread.
    void RefreshCategoryStatistics();
    // Adds the received bytes of a task leaving the kernel to group 6's total
    // when it has an extra with additional flag 0 clear and a status detail.
    // Interface thread.
    void AddTaskFlowToTotal(ITask* task);

    // The getters of the kernel's faces (ITorvane, ITorvane3, ITorvane5,
    // ITorvane7), answered as those faces say. Interface thread.
    HRESULT GetDhtStatus(uint32_t* pStatus);
    HRESULT GetUpnpStatus(uint32_t* pStatus);
    HRESULT GetNetworkQuality(int32_t* pQuality);
    HRESULT IsNated();
    HRESULT GetSpeedLimitStatusInfo(uint32_t* pStatus, uint32_t* pValue);
    HRESULT GetDownloadBandwidth(uint32_t* pSpeed);
    HRESULT GetUploadBandwidth(uint32_t* pSpeed);
    HRESULT GetBandwidth(uint32_t kind, uint32_t* pSpeed, uint64_t* pTotal);
    // After an engine restart: the flow counters join their totals. Interface thread.
    void FoldFlowCounters() {
        ZK_ASSERT_THREAD(m_thread);
        m_flowMonitor.FoldIntoTotals();
    }
    HRESULT GetTotalDataFlowRate(uint64_t* pThird, uint64_t* pUpload, uint64_t* pDownload,
                                 uint64_t* pTask);
    HRESULT GetFlowRateForTime(uint32_t kind, uint32_t offset, uint32_t mode, uint64_t* pBytes,
                               uint32_t* pTick);
    HRESULT GetGlobalDownloadSpeed(int32_t group, uint32_t* pSpeed);
    HRESULT GetGlobalUploadSpeed(int32_t group, uint32_t* pSpeed);
    HRESULT GetTaskTotalDownloadFlowRateInfo(int32_t group, uint32_t* pSpeed, uint64_t* pBytes);
    HRESULT GetTaskTotalUploadFlowRateInfo(int32_t group, uint32_t* pSpeed, uint64_t* pBytes);

    // The global status poll and the two speed-limit arbiters the timer ticks.
    const CGlobalPollSchedule& GetPollSchedule() const { return m_pollSchedule; }
    CSpeedLimitModeArbiter& GetSpeedLimitModeArbiter() { return m_modeArbiter; }
    CApplicationSpeedLimit& GetApplicationSpeedLimit() { return m_applicationLimit; }

private:
    // The engine's global status once: the interval adapted to its tick, the
    // network, speed-limit, flow and switch states taken, the record released.
    // Interface thread.
    void PollGlobalStatus(uint64_t now);
    // Feeds the data-flow monitor with the record and the tasks' received bytes,
    // firing the bandwidth and flow-rate events for what changed. Interface thread.
    void RefreshSpeedStatus(const CGlobalStatusRecord& record);
    // The seven groups' figures over the tasks in use. Interface thread.
    TaskGroupSums SumCategoryStatistics();

    ITorvane* const m_kernel;
    CTorvaneEventFirer* const m_events;
    CTaskMgr* const m_tasks;
    // The engine's global state as last read; kept across restarts.
    uint32_t m_dhtStatus GUARDED_BY(m_thread) = 0;
    uint32_t m_upnpStatus GUARDED_BY(m_thread) = 0;
    int32_t m_networkQuality GUARDED_BY(m_thread) = -1;
    HRESULT m_natState GUARDED_BY(m_thread) = kNatStateUnknown;
    uint32_t m_speedLimitStatus GUARDED_BY(m_thread) = 0;
    uint32_t m_speedLimitValue GUARDED_BY(m_thread) = 0;
    // The DHT and UPnP switches: -1 never set, else 0 off, 1 on (set by the
    // settings); their status is read only while on.
    int32_t m_dhtSwitch GUARDED_BY(m_thread) = -1;
    int32_t m_upnpSwitch GUARDED_BY(m_thread) = -1;
    CGlobalPollSchedule m_pollSchedule GUARDED_BY(m_thread);
    CDataFlowMonitor m_flowMonitor GUARDED_BY(m_thread);
    CTaskGroupStatistics m_groupStatistics GUARDED_BY(m_thread);
    CSpeedLimitModeArbiter m_modeArbiter GUARDED_BY(m_thread);
    CApplicationSpeedLimit m_applicationLimit GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
