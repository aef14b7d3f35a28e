// The P2SP task as its insert reads it: its own rows and the outcome.
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {

// Answers null for a task without services, so a caller has to check before using the store.
CConfigurationStore* CP2spTask::GetConfigurationStore() {
    ZK_ASSERT_THREAD(m_thread);
    IP2spTaskServices* services = Services();
    return services ? services->GetTaskServices()->GetConfigurationStore() : nullptr;
}

// The result code is not looked at: only rowsKept decides, and OnInsertNotKept runs when it is
// false.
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
    // An id goes out only while its valid bit is set; otherwise the field of v stays as the caller
    // passed it in.
    if (r.p2spFlags & kP2spCidValid) v->cid = r.cid;
    if (r.p2spFlags & kP2spGcidValid) v->gcid = r.gcid;
    v->namingType = static_cast<int32_t>(r.namingType);
    // Only these two bits go out. The id bits are masked off because the copies above already
    // depend on them.
    v->taskFlags = r.p2spFlags & (kP2spOriginSupportsRange | kP2spFileNameFixed);
    CP2spTaskExtra* extra = GetP2spExtra();
    if (!extra) return;
    const CP2spTaskExtraRecord& e = extra->GetP2spRecord();
    // A fresh Extra comes first, so nothing of an earlier fill remains and the reference below has
    // an object to bind to.
    v->extra = P2spTaskInsertValues::Extra();
    P2spTaskInsertValues::Extra& x = *v->extra;
    x.resourceQueryCid = e.resourceQueryCid;
    // The record's numbers are unsigned and the insert's are signed, so a value above the signed
    // maximum turns negative: a 32-bit 0xFFFFFFFF goes out as -1.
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
    // Without a file operator, optionalChannelDataSize and headFirst keep what the fresh Extra
    // gave them.
    if (CTaskFileOperator* fileOperator = extra->FindFileOperator()) {
        x.optionalChannelDataSize = fileOperator->SaveOptionalChannelDataSize();
        uint32_t status = 0;
        (void)fileOperator->GetHeadFirstStatus(&status);
        x.headFirst =
            HeadFirstValues{fileOperator->GetVideoHeadFirstTime(), static_cast<int32_t>(status)};
    }
}

}  // namespace ZkTorvane
