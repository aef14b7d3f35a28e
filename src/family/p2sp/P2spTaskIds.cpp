// The CID and GCID of a P2SP task: from the engine's record, from the engine's
// id request, or hashed from the finished file.
#include <memory>

#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "family/p2sp/P2spTaskRecords.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "family/p2sp/ids/FileHashJob.h"
#include "foundation/command/CommandProcessor.h"
#include "task/basic/TaskBasic.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {

// The flag decides, not the bytes: the record's cid has meaning only while kP2spCidValid is set.
std::optional<CHashId20> CP2spTask::GetCid() {
    ZK_ASSERT_THREAD(m_thread);
    if (!(m_record.p2spFlags & kP2spCidValid)) return std::nullopt;
    return m_record.cid;
}

std::optional<CHashId20> CP2spTask::GetGcid() {
    ZK_ASSERT_THREAD(m_thread);
    if (!(m_record.p2spFlags & kP2spGcidValid)) return std::nullopt;
    return m_record.gcid;
}

// The record and the handled bit are updated on every call; changed controls only the database
// write and the event. The record must be updated first, because the write takes its bytes from
// there. An empty cid is written as null.
void CP2spTask::SetCid(const std::optional<CHashId20>& cid, bool changed) {
    ZK_ASSERT_THREAD(m_thread);
    (void)UpdateCid(cid);
    if (CP2spTaskExtra* extra = GetP2spExtra()) (void)extra->SetOptionBit(kOptionCidHandled, true);
    if (!changed) return;
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseCid(TaskId(), cid ? m_record.cid.Data() : nullptr);
    // The event needs a detail object, a SetFlag call that returns true, and services, so it can
    // be skipped although the id was stored.
    CP2spTaskStatusDetail* detail = GetP2spStatusDetail();
    if (detail && detail->SetFlag(kP2spDetailCidReceived, cid.has_value()) && Services())
        Services()->FireP2spStatusDetailChanged(detail, kP2spMaskCidReceived);
}

// Works like SetCid, with one addition: a known gcid also sets a hash-received flag, whether or
// not it changed.
void CP2spTask::SetGcid(const std::optional<CHashId20>& gcid, bool changed) {
    ZK_ASSERT_THREAD(m_thread);
    (void)UpdateGcid(gcid);
    if (CP2spTaskExtra* extra = GetP2spExtra()) (void)extra->SetOptionBit(kOptionGcidHandled, true);
    if (gcid) (void)AddHashReceivedFlags(kHashCidReceived);
    if (!changed) return;
    if (ITaskUpdateSink* sink = PersistentSink())
        (void)sink->UpdateTaskBaseGcid(TaskId(), gcid ? m_record.gcid.Data() : nullptr);
    CP2spTaskStatusDetail* detail = GetP2spStatusDetail();
    if (detail && detail->SetFlag(kP2spDetailGcidReceived, gcid.has_value()) && Services())
        Services()->FireP2spStatusDetailChanged(detail, kP2spMaskGcidReceived);
}

void CP2spTask::SetIdRequestPending(bool pending) {
    ZK_ASSERT_THREAD(m_thread);
    m_requestFlags =
        pending ? (m_requestFlags | kIdRequestPending) : (m_requestFlags & ~kIdRequestPending);
}

// Clearing the flag also marks the cid as handled, even when the hash produced none.
// StartLocalHash relies on the flag to keep a second job from starting.
void CP2spTask::SetLocalHashPending(bool pending) {
    ZK_ASSERT_THREAD(m_thread);
    m_requestFlags =
        pending ? (m_requestFlags | kLocalHashPending) : (m_requestFlags & ~kLocalHashPending);
    if (!pending) {
        if (CP2spTaskExtra* extra = GetP2spExtra())
            (void)extra->SetOptionBit(kOptionCidHandled, true);
    }
}

void CP2spTask::OnFinishedFileMissing() {
    ZK_ASSERT_THREAD(m_thread);
    CTaskBasic* basic = GetTaskBasic();
    // Acts only on a started task without a cid, so a report that arrives after the task has moved
    // on, or after an id came another way, changes nothing.
    if (!basic || basic->GetStatusValue() != TS_Started || GetCid()) return;
    // Keeps the basic object alive while the engine task is destroyed and the status changes.
    const os::ComPtr<CTaskBasic> held(basic);
    // Set before the status, so the reason is already in place when the task turns failed.
    if (CP2spTaskExtra* extra = GetP2spExtra()) extra->SetFailureErrorCode(kFailureFileMissing);
    DestroyEngineTask();
    basic->SetStatus(TS_Failed);
}

void CP2spTask::StartLocalHash() {
    ZK_ASSERT_THREAD(m_thread);
    // One hash at a time: every refresh of a finished task asks for one.
    IP2spTaskServices* services = Services();
    // A known cid makes hashing pointless, and without services there is no executor to run the
    // job.
    if ((m_requestFlags & kLocalHashPending) || GetCid() || !services) return;
    CCommandProcessor* executor = services->GetTaskServices()->GetCommandExecutor();
    if (!executor || FullFilePath().empty()) return;
    auto job = std::make_unique<CFileHashJob>();
    if (job->SetTask(this) != 0) return;
    // A refused job leaves nothing outstanding: a later refresh asks again.
    if (FAILED(executor->Submit(std::move(job)))) SetLocalHashPending(false);
}

// Drops the CDN counts and the head-first status, which describe the file the task had before its
// identity changed. Does nothing without an extra or a file operator.
void CP2spTask::ResetResources() {
    ZK_ASSERT_THREAD(m_thread);
    CP2spTaskExtra* extra = GetP2spExtra();
    CTaskFileOperator* fileOperator = extra ? extra->GetFileOperatorObject() : nullptr;
    if (!fileOperator) return;
    fileOperator->ClearCdnResourceCounts();
    (void)fileOperator->SetHeadFirstStatus(0);
}

void CP2spTask::RequestIds(bool finished) {
    ZK_ASSERT_THREAD(m_thread);
    // One request at a time, of either kind: a finished task is refreshed often.
    IP2spTaskServices* services = Services();
    if (IsIdRequestPending() || !services) return;
    CCommandProcessor* executor = services->GetTaskServices()->GetCommandExecutor();
    if (!executor) return;
    auto request = std::make_unique<CTaskCidGcidRequest>();
    (void)request->SetTask(this, finished);
    (void)executor->Submit(std::move(request));
}

// Merges the engine's record into the task. The order matters: the differences are worked out
// against the old record first, then ids and size are stored, and only then is a missing cid
// hashed locally and the resource state reset.
void CP2spTask::ApplyRecordIds(int32_t engineState, CFamilyResultInfoProcesser& view) {
    ZK_ASSERT_THREAD(m_thread);
    const P2spRecordIds ids = ReadP2spRecordIds(view);
    std::optional<CHashId20> cid = ids.cid;
    std::optional<CHashId20> gcid = ids.gcid;
    const uint64_t size = ids.fileSize;
    if (!GetTaskMgr()) return;
    // Both sizes must be known: 0 to 200 is a first answer, and 200 to 0 is no answer, but 200 to
    // 300 means another file.
    const bool sizeChanged =
        m_record.resourceSize != 0 && size != 0 && m_record.resourceSize != size;
    // A task the engine no longer transfers keeps the ids it has.
    if (engineState > 2) {
        // Fills gaps only: an id in the engine's answer still wins over the stored one.
        if (!cid) cid = GetCid();
        if (!gcid) gcid = GetGcid();
    }
    // Only another id replaces one: an unknown answer is no news about the file.
    const bool cidReplaced = cid && GetCid() && *cid != *GetCid();
    const bool gcidReplaced = gcid && GetGcid() && *gcid != *GetGcid();
    // One replaced part puts the others in doubt. If the cid differs and the engine, in state 2 or
    // lower, gives no gcid, the old gcid is cleared below instead of being paired with the new
    // cid.
    const bool identityChanged = sizeChanged || cidReplaced || gcidReplaced;
    // The comparison is evaluated before SetCid runs, so it still sees the old id.
    if (cid || identityChanged) SetCid(cid, cid != GetCid());
    if (gcid || identityChanged) SetGcid(gcid, gcid != GetGcid());
    CP2spTaskExtra* extra = GetP2spExtra();
    if (size != 0 || identityChanged) {
        // With a changed identity, size may be 0 here, which passes on an unknown size in place of
        // the old file's. The event is fired only if the stored value really moved.
        const uint64_t before = m_record.resourceSize;
        (void)SetResourceSize(size, true);
        CP2spTaskStatusDetail* detail = GetP2spStatusDetail();
        if (m_record.resourceSize != before && detail && detail->SetResourceSize(size) &&
            Services())
            Services()->GetTaskServices()->FireTaskStatusDetailChanged(detail,
                                                                       kCommonMaskResourceSize);
        if (extra) (void)extra->SetOptionBit(kOptionResourceSizeHandled, true);
    }
    // Checked after the ids are stored, so a cid from this very record prevents the hash.
    if (!GetCid() && engineState == 11) StartLocalHash();
    if (identityChanged) ResetResources();
}

}  // namespace ZkTorvane
