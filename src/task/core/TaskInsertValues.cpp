/*
 * Flattens a live task into the values of its storage insert, casting unsigned sizes and times to
 * the signed types of the columns. It reads the basic if there is one, then the task record, then
 * the extra if it is a CTaskExtra. Values of a part the task lacks stay as the caller's struct
 * held them.
 */
#include "task/core/TaskInsertValues.h"

#include "task/basic/TaskBasic.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/core/TaskT.h"
#include "task/extra/TaskExtra.h"
#include "task/record/BlockInfoBlob.h"
#include "task/record/TaskExtraRecord.h"
#include "task/record/TaskRecord.h"

namespace ZkTorvane {

void FillTaskBaseInsertValues(CTaskT& task, TaskBaseInsertValues* pValues) {
    TaskBaseInsertValues& v = *pValues;
    const CTaskRecord& record = *task.GetTaskRecord();
    if (CTaskBasic* basic = task.GetTaskBasic()) {
        v.taskId = basic->GetTaskId();
        v.type = basic->GetTypeValue();
        v.status = basic->GetStatusValue();
        // The basic's other flag bits are masked out and do not reach the row.
        v.basicFlags = basic->GetFlags() & (CTaskBasic::kUserRead | CTaskBasic::kPlayable);
        v.removingToRecycleTime = StoredRemovingToRecycleTime(
            basic->IsInRecycleFlag(), basic->IsBackgroundFlag(), record.removingToRecycleTime);
        v.categoryId = static_cast<int32_t>(basic->GetCategoryId());
    }
    v.savePath = record.savePath;
    v.totalReceiveSize = static_cast<int64_t>(record.totalReceiveSize);
    v.totalSendSize = static_cast<int64_t>(record.totalSendSize);
    v.totalReceiveValidSize = static_cast<int64_t>(record.totalReceiveValidSize);
    // The stamp's full value is stored, not the seconds that GetCreationTime answers.
    v.creationTime = static_cast<int64_t>(record.creationTime.GetValue());
    // The committed bit lives in the same word and is left out, as it describes the object in
    // memory.
    v.recordFlags = record.flags & kTaskRecordFileCreated;
    v.resourceSize = static_cast<int64_t>(record.resourceSize);
    v.name = record.name;
    v.description = record.description;
    v.fileSafetyFlag = static_cast<int32_t>(record.fileSafetyFlag);
    v.ownerProductId = record.ownerWord;
    // Asked of the task and not read from the record, so that a run still under way counts: 100
    // stored seconds and a clock started 20 seconds ago give 120.
    v.downloadingPeriod = static_cast<int64_t>(task.GetDownloadingPeriod());

    // An extra of another class gives null here, and the insert then carries the basic and record
    // values alone.
    auto* extra = dynamic_cast<CTaskExtra*>(task.GetExtraCore());
    if (!extra) return;
    const CTaskExtraRecord& extraRecord = *extra->GetExtraRecord();
    v.failureErrorCode = static_cast<int32_t>(extraRecord.failureErrorCode);
    v.creationRequestType = static_cast<int32_t>(extraRecord.creationRequestType);
    v.extraFlags = extraRecord.flagWord & (kExtraRecordVipResourceEnableNecessary |
                                           kExtraRecordOpenOnComplete | kExtraRecordForbidden);
    v.specialType = static_cast<int32_t>(extraRecord.specialType);
    v.consumedVipSize = static_cast<int64_t>(extraRecord.consumedVipSize);
    // Through the extra, which keeps track of the channel information it hands out.
    os::ComPtr<ITaskChannelInfo> info;
    CTaskChannelInfo* channels = SUCCEEDED(extra->GetChannelInfo(info.Put()))
                                     ? os::ImplementationOf<CTaskChannelInfo>(info.Get())
                                     : nullptr;
    if (channels) v.blockInfo = EncodeBlockInfo(channels->Blocks());
    v.channelReceiveSizes = extra->GetChannelAccounting().StoredSizes();
    const std::vector<std::vector<uint8_t>> proxies = extra->GetProxies().SerializeEntries();
    // The position becomes a single bit: entry 0 is stored under 1 and entry 2 under 4. Empty
    // entries are left out.
    for (size_t kind = 0; kind < proxies.size(); ++kind) {
        if (!proxies[kind].empty()) v.proxies.push_back({1u << kind, proxies[kind]});
    }
    v.userData = extra->SaveUserData();
}

}  // namespace ZkTorvane
