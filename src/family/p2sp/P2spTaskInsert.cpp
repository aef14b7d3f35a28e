// The P2SP task as its insert reads it.
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "task/basic/TaskBasic.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/record/BlockInfoBlob.h"

namespace ZkTorvane {

void CP2spTask::GetTaskBaseValues(TaskBaseInsertValues* v) {
    ZK_ASSERT_THREAD(m_thread);
    const CP2spTaskRecord& r = m_record;
    if (CTaskBasic* basic = GetTaskBasic()) {
        v->taskId = basic->GetTaskId();
        v->type = basic->GetTypeValue();
        v->statusByte =
            static_cast<uint8_t>(basic->GetStatusValue() | (basic->IsInRecycleFlag() ? 0x80 : 0));
        v->basicFlags = basic->GetFlags() &
                        (CTaskBasic::kUserRead | CTaskBasic::kBackground | CTaskBasic::kPlayable);
        v->categoryId = static_cast<int32_t>(basic->GetCategoryId());
    }
    v->savePath = r.savePath;
    v->totalReceiveSize = static_cast<int64_t>(r.totalReceiveSize);
    v->totalSendSize = static_cast<int64_t>(r.totalSendSize);
    v->totalReceiveValidSize = static_cast<int64_t>(r.totalReceiveValidSize);
    v->creationTime = static_cast<int64_t>(r.creationTime.GetValue());
    v->recordFlags = r.flags & kTaskRecordFileCreated;
    v->resourceSize = static_cast<int64_t>(r.resourceSize);
    v->name = r.name;
    v->description = r.description;
    v->fileSafetyFlag = static_cast<int32_t>(r.fileSafetyFlag);
    v->ownerProductId = r.ownerWord;
    v->downloadingPeriod = static_cast<int64_t>(GetDownloadingPeriod());
    CP2spTaskExtra* extra = GetP2spExtra();
    if (!extra) return;
    const CP2spTaskExtraRecord& e = extra->GetP2spRecord();
    v->failureErrorCode = static_cast<int32_t>(e.failureErrorCode);
    v->creationRequestType = static_cast<int32_t>(e.creationRequestType);
    v->extraFlags = e.flagWord & (kExtraRecordVipResourceEnableNecessary |
                                  kExtraRecordOpenOnComplete | kExtraRecordForbidden);
    v->specialType = static_cast<int32_t>(e.specialType);
    v->consumedVipSize = static_cast<int64_t>(e.consumedVipSize);
    if (CTaskChannelInfo* info = extra->ChannelInfo())
        v->blockInfo = EncodeBlockInfo(info->Blocks());
    v->channelReceiveSizes = extra->GetChannelAccounting().StoredSizes();
    std::vector<std::vector<uint8_t>> proxies = extra->GetProxies().SerializeEntries();
    for (uint32_t kind = 0; kind < proxies.size(); ++kind) {
        if (!proxies[kind].empty()) v->proxies.push_back({1u << kind, std::move(proxies[kind])});
    }
    v->userData = extra->SaveUserData();
}

CConfigurationStore* CP2spTask::GetConfigurationStore() {
    ZK_ASSERT_THREAD(m_thread);
    return m_services && GetTaskMgr() ? m_services->GetTaskServices()->GetConfigurationStore()
                                      : nullptr;
}

void CP2spTask::OnInsertCompleted(HRESULT, bool rowsKept) {
    ZK_ASSERT_THREAD(m_thread);
    if (!rowsKept) OnInsertNotKept();
}

void CP2spTask::GetP2spValues(P2spTaskInsertValues* v) {
    ZK_ASSERT_THREAD(m_thread);
    const CP2spTaskRecord& r = m_record;
    v->url = r.url;
    v->referenceUrl = r.referenceUrl;
    v->urlCodePage = r.urlCodePage;
    v->referenceUrlCodePage = r.referenceUrlCodePage;
    if (r.p2spFlags & kP2spCidValid) v->cid = r.cid;
    if (r.p2spFlags & kP2spGcidValid) v->gcid = r.gcid;
    v->namingType = static_cast<int32_t>(r.namingType);
    v->taskFlags = r.p2spFlags & (kP2spOriginSupportsRange | kP2spFileNameFixed);
    CP2spTaskExtra* extra = GetP2spExtra();
    if (!extra) return;
    const CP2spTaskExtraRecord& e = extra->GetP2spRecord();
    v->extra = P2spTaskInsertValues::Extra();
    P2spTaskInsertValues::Extra& x = *v->extra;
    x.resourceQueryCid = e.resourceQueryCid;
    x.resourceQuerySize = static_cast<int64_t>(e.resourceQuerySize);
    x.statisticsReferenceUrl = e.statisticsReferenceUrl;
    x.statisticsReferenceUrlCodePage = e.statisticsReferenceUrlCodePage;
    x.resourceUsageStrategy = static_cast<int32_t>(e.resourceUsageStrategy);
    x.resourceReportStrategy = static_cast<int32_t>(e.resourceReportStrategy);
    x.cookie = e.cookie;
    x.receiveOriginResourceSize = static_cast<int64_t>(e.receiveOriginResourceSize);
    x.originResourceRetryInterval = static_cast<int32_t>(e.originResourceRetryInterval);
    x.originResourceRetryTimes = static_cast<int32_t>(e.originResourceRetryTimes);
    x.originResourceThreadCount = static_cast<int32_t>(e.originResourceThreadCount);
    x.downloadSpeedLimit = static_cast<int32_t>(e.downloadSpeedLimit);
    x.httpRequestHeader = e.httpRequestHeader;
    if (CTaskFileOperator* fileOperator = extra->FindFileOperator()) {
        x.optionalChannelDataSize = fileOperator->SaveOptionalChannelDataSize();
        uint32_t status = 0;
        (void)fileOperator->GetHeadFirstStatus(&status);
        x.headFirst =
            HeadFirstValues{fileOperator->GetVideoHeadFirstTime(), static_cast<int32_t>(status)};
    }
}

}  // namespace ZkTorvane
