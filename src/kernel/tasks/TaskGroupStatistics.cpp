/*
 * Sums the speeds and byte counts of tasks into overlapping groups and keeps the last sums for
 * readers. AddTaskToGroups adds one task at a time into sums the caller owns; Take then compares
 * the finished sums with the kept ones, stores what differs and reports the changed groups as
 * bits. The getters read the kept values, so they show the state of the last Take. Bytes of
 * removed tasks go a separate way: RemovedTaskFlow works out one task's amount, and
 * m_removedReceived joins the kept bytes only when kOwnFlow's download flow is read.
 */
#include "kernel/tasks/TaskGroupStatistics.h"

#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/model/TaskAdditionalFlag.h"

namespace ZkTorvane {
namespace {

// The values index the sums and m_groups and are the bit positions in Take's masks: kOwnFlow, 6,
// is bit value 64.
enum Group { kAll, kOrdinary, kBackground, kTemporary, kPreDownload, kUserCategory, kOwnFlow };

// True when the extra's additional flag 0 is clear. Read without a counted
// reference: taking one would register the task with the keeper and, let go,
// put it on the releasable list, for every task on every pass.
bool IsAdditionalFlagClear(ITaskExtraCore* extra) {
    // Any result but S_OK counts as clear, an error included.
    return extra->GetAdditionalFlags()->IsAdditionalFlagOn(0) != S_OK;
}

void Add(TaskGroupFlow* group, const TaskGroupFlow& task) {
    group->download += task.download;
    group->upload += task.upload;
    group->received += task.received;
    group->sent += task.sent;
}

}  // namespace

void AddTaskToGroups(CTaskBasic* basic, TaskGroupSums* pSums) {
    CTaskT* task = basic->GetTaskObject();
    if (!task) return;
    ITaskStatusDetail* detail = task->GetStatusDetailObject();
    TaskGroupFlow flow;
    // Bytes count only with an engine task, whatever the status: a stopped task that still has one
    // goes on adding its bytes.
    if (detail && task->GetEngineTask() != NoEngineTask) {
        if (detail->GetReceiveSize(&flow.received) != S_OK) flow.received = 0;
        if (detail->GetSendSize(&flow.sent) != S_OK) flow.sent = 0;
    }
    switch (basic->GetStatusValue()) {
        case TS_PreDownloading:
        case TS_Started:
            flow.download = task->GetCurrentDownloadSpeed();
            flow.upload = task->GetCurrentUploadSpeed();
            break;
        case TS_Succeeded:
        case TS_Seeding:
            flow.upload = task->GetCurrentUploadSpeed();
            break;
        default:
            break;
    }
    // A flow of zeros would change no sum, so the extra and the category need no look.
    if (flow == TaskGroupFlow{}) return;

    TaskGroupSums& sums = *pSums;
    Add(&sums[kAll], flow);
    ITaskExtraCore* extra = task->GetExtraCore();
    // The first match wins, so a task lands in just one of these four groups: one marked
    // pre-download, temporary and background counts in kPreDownload alone.
    if (extra && extra->IsPreDownload())
        Add(&sums[kPreDownload], flow);
    else if (extra && extra->IsTemporary() == S_OK)
        Add(&sums[kTemporary], flow);
    else if (basic->IsBackgroundFlag())
        Add(&sums[kBackground], flow);
    else
        Add(&sums[kOrdinary], flow);
    if (basic->HasCategoryUserName()) Add(&sums[kUserCategory], flow);
    if (extra && IsAdditionalFlagClear(extra)) Add(&sums[kOwnFlow], flow);
}

uint64_t RemovedTaskFlow(ITask* task) {
    if (!task) return 0;
    os::ComPtr<ITaskExtra> extra;
    os::ComPtr<ITaskStatusDetail> detail;
    if (task->GetExtra(extra.Put()) != S_OK || !extra) return 0;
    if (task->GetStatusDetail(detail.Put()) != S_OK || !detail) return 0;
    os::ComPtr<ITaskAdditionalFlag> flag;
    // When the query fails the flag counts as clear and the bytes are still returned; only a flag
    // reported on gives 0 here.
    if (SUCCEEDED(extra->QueryInterface(ITaskAdditionalFlag::kIid, flag.PutVoid())) && flag &&
        flag->IsAdditionalFlagOn(0) == S_OK)
        return 0;
    uint64_t received = 0;
    return detail->GetReceiveSize(&received) == S_OK ? received : 0;
}

void CTaskGroupStatistics::Take(const TaskGroupSums& sums, uint32_t* pDownloadMask,
                                uint32_t* pUploadMask) {
    ZK_ASSERT_THREAD(m_thread);
    *pDownloadMask = 0;
    *pUploadMask = 0;
    for (int32_t g = 0; g < kTaskGroupCount; ++g) {
        TaskGroupFlow& kept = m_groups[g];
        const TaskGroupFlow& sum = sums[g];
        // Speed and bytes share the group's bit: a speed still at 0 with received going from 0 to
        // 7 marks the group.
        if (kept.download != sum.download || kept.received != sum.received) {
            kept.download = sum.download;
            kept.received = sum.received;
            *pDownloadMask |= 1u << g;
        }
        if (kept.upload != sum.upload || kept.sent != sum.sent) {
            kept.upload = sum.upload;
            kept.sent = sum.sent;
            *pUploadMask |= 1u << g;
        }
    }
}

HRESULT CTaskGroupStatistics::GetDownloadSpeed(int32_t group, uint32_t* pSpeed) const {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSpeed || !IsGroup(group)) return E_INVALIDARG;
    *pSpeed = m_groups[group].download;
    return S_OK;
}

HRESULT CTaskGroupStatistics::GetUploadSpeed(int32_t group, uint32_t* pSpeed) const {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSpeed || !IsGroup(group)) return E_INVALIDARG;
    *pSpeed = m_groups[group].upload;
    return S_OK;
}

HRESULT CTaskGroupStatistics::GetDownloadFlow(int32_t group, uint32_t* pSpeed,
                                              uint64_t* pBytes) const {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSpeed || !pBytes) return E_INVALIDARG;
    // Unlike in the speed getters, an unknown group succeeds and leaves both outputs untouched, so
    // the caller must set them beforehand.
    if (!IsGroup(group)) return S_OK;
    *pSpeed = m_groups[group].download;
    *pBytes = m_groups[group].received + (group == kOwnFlow ? m_removedReceived : 0);
    return S_OK;
}

HRESULT CTaskGroupStatistics::GetUploadFlow(int32_t group, uint32_t* pSpeed,
                                            uint64_t* pBytes) const {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSpeed || !pBytes) return E_INVALIDARG;
    if (!IsGroup(group)) return S_OK;
    *pSpeed = m_groups[group].upload;
    *pBytes = m_groups[group].sent;
    return S_OK;
}

}  // namespace ZkTorvane
