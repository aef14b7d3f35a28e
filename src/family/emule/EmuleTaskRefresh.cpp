// The eD2k refresh: one engine query per pass, mapped to the task's status, its
// record, status detail, save path and name, CID and GCID, the extra's channels
// and the file operator.
#include <cstring>
#include <string>

#include "engine/DownloadInterface.h"
#include "engine/DownloadInterfaceQueryClass.h"
#include "engine/EngineResultSet.h"
#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskExtra.h"
#include "family/emule/EmuleTaskStatusDetail.h"
#include "foundation/PathUtil.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskBasic.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/extra/EngineErrorCode.h"
#include "task/record/TaskExtraRecord.h"

namespace ZkTorvane {

namespace {

constexpr te_query_options kQueryOptions{12, 0xFFFFFFFF, 0xFFFFFFFF};
// Ends the task with kFailureNoEngineTask, since there is no engine failure code to map.
constexpr int32_t kEngineNoTask = -12;
// Handled like a pending answer: the pass returns 0 and leaves the status and the engine task
// alone.
constexpr int32_t kEngineIgnore = -26;
constexpr uint32_t kFailureNoEngineTask = 16;
constexpr uint32_t kCapabilityPlayDispatch = 0x2;

// Common status-detail change mask and view mask bits.
struct DetailMasks {
    // Each mask feeds its own announcement at the end of RefreshStatusDetail. One changed value
    // may set a bit in two of them, and a mask left at 0 sends nothing.
    uint32_t common = 0;
    uint32_t emule = 0;
    uint32_t view = 0;
};

// States 0 to 2 all count as started. A stop becomes TS_Failed when the task is forbidden, and a
// negative or unlisted state gives TS_Unknown.
uint32_t StatusOfEngineState(int32_t state, bool forbidden) {
    if (state < 0) return TS_Unknown;
    if (state <= 2) return TS_Started;
    if (state == TE_TASK_STATE_STOPPED) return forbidden ? TS_Failed : TS_Stopped;
    if (state == TE_TASK_STATE_COMPLETE) return TS_Succeeded;
    if (state == TE_TASK_STATE_FAILED) return TS_Failed;
    return TS_Unknown;
}

// "Not received": the all-zero id and the engine's text of twenty '0' characters.
bool IsUnreceivedId(const uint8_t* id) {
    static const uint8_t kZeroText[CHashId20::kSize] = {'0', '0', '0', '0', '0', '0', '0',
                                                        '0', '0', '0', '0', '0', '0', '0',
                                                        '0', '0', '0', '0', '0', '0'};
    static const uint8_t kZero[CHashId20::kSize] = {};
    // Exactly twenty bytes are compared, with no terminator expected. Either form makes the
    // callers keep the id they already have.
    return std::memcmp(id, kZeroText, CHashId20::kSize) == 0 ||
           std::memcmp(id, kZero, CHashId20::kSize) == 0;
}

// Compares whole components, split at either separator: "/a/../b/" gives an empty part, "a" and
// then "..", and is refused, while "/a..b/" passes. A relative folder or one with an embedded null
// is refused before the split.
bool IsAbsoluteWithoutDots(const std::u16string& folder) {
    if (folder.empty() || folder.front() != u'/') return false;
    if (folder.find(u'\0') != std::u16string::npos) return false;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find_first_of(u"/\\", start);
        if (end == std::u16string::npos) end = folder.size();
        const std::u16string_view part(folder.data() + start, end - start);
        if (part == u"." || part == u"..") return false;
        // Steps over the separator. For "/d/" the start goes 0, 1, 3, and 3 is the size, so a
        // trailing separator ends the loop.
        start = end + 1;
    }
    return true;
}

// True when the engine's path is the task's folder and name already, so that
// taking it would change nothing (the common pass, which then copies nothing):
// a folder that ends in exactly one '/' (as the save path is kept) and a name
// of one component are what the path splits back into.
bool IsTaskPath(const CEmuleTaskResultInfoProcesser& views, const std::u16string& folder,
                const std::u16string& name) {
    // The root "/" passes with size 1; "/d//" does not, and so takes the slower path through
    // TakeEnginePath.
    const size_t size = folder.size();
    if (size == 0 || folder[size - 1] != u'/' || (size > 1 && folder[size - 2] == u'/'))
        return false;
    return zk::win32::IsSinglePathComponent(name) && views.NameEquals(folder, name);
}

// The difference of a counter that may have restarted lower: only growth counts.
uint64_t Growth(uint64_t now, uint64_t before) { return now > before ? now - before : 0; }

}  // namespace

// Compares the status on entry (s) with the engine's (n) and carries the record into the task in a
// fixed order: extra and record first, then the status, then the status detail and the stored
// totals. Returns 1 only when the pass reached its end. A 0 does not mean that nothing changed,
// since a failed write of the totals also gives 0 after the record and detail were updated.
int CEmuleTask::RefreshTaskDetailStatus(int full, uint32_t* pTick) {
    if (pTick) *pTick = 0;
    CTaskBasic* basic = GetTaskBasic();
    const int32_t engineTask = GetEngineTask();
    if (engineTask == NoEngineTask || !basic) return 0;
    const uint32_t s = basic->GetStatusValue();
    // A finished task is not queried again, so the work done on success below belongs to the pass
    // that first sees it.
    if (s == TS_Succeeded) return 0;
    // A status change or the engine task's end may drop every other reference,
    // and a status listener may shut the kernel down, which cuts the task from
    // its basic and its extra: the pass holds all three to its end.
    os::ComPtr<ITask> self(static_cast<ITask*>(this));
    os::ComPtr<CTaskBasic> heldBasic(basic);

    CEmuleTaskResultSet set;
    const int32_t answer = CallEngine<&EngineFunctionTable::query_emule_task_info_set_u>(
        engineTask, &kQueryOptions, set.Put());
    // The record is outside data: nothing of it is read unless its length holds.
    te_emule_task_info info{};
    CEmuleTaskResultInfoProcesser views;
    bool haveRecord = false;
    // Both the version check and the copy must succeed. Otherwise haveRecord stays false, and even
    // an answer of 0 ends the pass before any field is used.
    if (set.Get() && CheckEmuleTaskInfoVersion(set.Get(), __FILE__, __func__, __LINE__)) {
        views.Attach(set.Get());
        haveRecord = views.TaskInfo().CopyFixedPart(&info);
    }
    if (os::IsDebugOutputOn())
        os::DebugOutput("PendingTrack : CDownloadInterface::QueryEmuleTaskInfo(" +
                        std::to_string(engineTask) + ") : lResult = " + std::to_string(answer) +
                        ", task_status : " + std::to_string(haveRecord ? info.state : 0) +
                        ", recv_bytes : " + std::to_string(haveRecord ? info.received : 0) +
                        ", complete_bytes : " +
                        std::to_string(haveRecord ? info.valid_received : 0) + ", dwTickCount : 0");

    CEmuleTaskExtra* extra = EmuleExtra();
    const os::ComPtr<CEmuleTaskExtra> heldExtra(extra);
    if (answer != 0) {
        if (answer == EngineResultPending || answer == kEngineIgnore) return 0;
        // The failure code is set before SetStatus, so a status listener already finds the reason.
        // An error without a readable record leaves the code untouched but still fails the task.
        if (answer == kEngineNoTask) {
            if (extra) extra->SetFailureErrorCode(kFailureNoEngineTask);
        } else if (haveRecord && extra) {
            extra->SetFailureErrorCode(MapEngineErrorCode(static_cast<int32_t>(info.failure_code)));
        }
        basic->SetStatus(TS_Failed);
        DestroyEngineTask();
        return 0;
    }
    if (!haveRecord) return 0;

    PollFileOperatorResources();
    if (pTick) *pTick = info.header.tick;

    const bool forbidden =
        extra && (extra->GetExtraRecord()->flagWord & kExtraRecordForbidden) != 0;
    uint32_t n = StatusOfEngineState(info.state, forbidden);
    // A forbidden stop also maps to TS_Failed, so it is remembered apart: it gets
    // kFailureForbidden below instead of a code mapped from the record.
    const bool forbiddenStop = forbidden && info.state == TE_TASK_STATE_STOPPED;
    // Peer and speed figures make sense only for a running task. Just the local copy is cleared,
    // which the status detail reads; views still give the record's own values.
    if (n != TS_Started) {
        info.total_peers = info.connected_peers = info.connected_seeds = 0;
        info.transferring_peers = info.p2sp_download_speed = 0;
    }
    uint32_t capability = 0;
    // A record without a valid capability field leaves the earlier setting in place.
    if (extra && views.TaskInfo().GetCapability(&capability) == kRecordFieldValid)
        extra->SetPlayDispatchSupported((capability & kCapabilityPlayDispatch) != 0);
    CTaskFileOperator* fileOperator = extra ? extra->GetFileOperatorObject() : nullptr;
    if (fileOperator && info.state <= 2) {
        // Applied while the task's own status has not reached TS_Started; later passes only update
        // the head's status.
        if (s != TS_Started) fileOperator->ApplyVideoHeadFirstTime();
        fileOperator->UpdateHeadFirstStatus(views.Family());
    }
    if (extra) {
        // The first argument is 0 only for a started task in a pass that is not full; a full pass,
        // or any other status, gives 1.
        extra->RefreshChannelDetailsFromView((!full && n == TS_Started) ? 0 : 1, &views.Family());
        // The record holds the channel figures: no engine call of their own.
        extra->RefreshChannelData(static_cast<uint32_t>(info.state < 0 ? 0 : info.state), full != 0,
                                  &views.TaskInfo());
    }
    // The record's valid size and, below, its file-created flag and resource size must be set
    // before RefreshStatusDetail, which takes them from the record.
    UpdateReceiveValidSize(info.valid_received, false);
    if (fileOperator) fileOperator->UpdateRemoteTaskStatus(views.Family());
    if (n == TS_Succeeded) SetCompletionTimeNow();
    if (extra && forbiddenStop) {
        extra->SetFailureErrorCode(kFailureForbidden);
    } else if (extra && n == TS_Failed) {
        extra->SetFailureErrorCode(MapEngineErrorCode(static_cast<int32_t>(info.failure_code)));
    }
    SetFileCreated(info.file_created != 0);
    (void)SetResourceSize(info.file_size, false);
    // Waits until the engine has counted at least one byte.
    if (fileOperator && info.received > 0) fileOperator->ApplyDownloadPosition();
    if (!IsTaskPath(views, m_emuleRecord.savePath, m_emuleRecord.name)) {
        std::u16string enginePath;
        if (views.GetName(&enginePath) && !enginePath.empty() && enginePath[0] != 0)
            TakeEnginePath(enginePath);
    }
    // The ids are stored before SetStatus, so they are kept even if a listener cuts the task loose
    // there.
    RefreshCid(views.Family());
    RefreshGcid(views.Family());

    // Three pairs leave the basic's status alone. With s TS_StartWaiting and n TS_Started it stays
    // waiting here, while s TS_StopPending and n TS_Stopped is none of them and sets TS_Stopped.
    const bool keep = (s != TS_StopPending && n == TS_Stopped) ||
                      (s == TS_StartWaiting && n == TS_Started) ||
                      (s == TS_StopPending && n == TS_Started);
    if (!keep) basic->SetStatus(n);
    // A status listener that shut the kernel down cut the task loose: nothing
    // of it is stored or announced any more.
    if (GetTaskBasic() != basic) return 0;
    const bool preDownload = extra && extra->IsPreDownload();
    // From here on n only steers the rest of the pass, as the basic's status is already decided. A
    // waiting task whose engine task is stopped loses that engine task, unless it is a
    // pre-download, and is shown as waiting.
    if (s == TS_StartWaiting && n == TS_Stopped) {
        if (!preDownload) DestroyEngineTask();
        n = TS_StartWaiting;
    } else if (n == TS_Failed || ((s == TS_StopPending || s == TS_StartWaiting) &&
                                  (n == TS_Stopped || n == TS_StandBy || n == TS_Unknown))) {
        if (!preDownload) DestroyEngineTask();
        // A pre-download keeps its engine task and goes on with its old status: s TS_StartWaiting
        // and n TS_Unknown gives TS_StartWaiting again.
        if (preDownload && n != TS_Stopped) n = s;
    }

    const uint32_t speed = RefreshStatusDetail(n, info);

    ITaskManagerServices* manager = GetTaskMgr();
    // The totals are written on a full pass or for an inactive basic, and not for a task whose
    // extra is not persistent. A missing sink counts as a failed write.
    if ((!extra || extra->IsPersistent()) && manager && (full || !basic->IsActive())) {
        ITaskUpdateSink* sink = manager->GetUpdateSink();
        const HRESULT hr = sink
                               ? sink->UpdateTaskBaseTotalReceiveSize(
                                     TaskId(), static_cast<int64_t>(m_emuleRecord.totalReceiveSize),
                                     static_cast<int64_t>(m_emuleRecord.totalReceiveValidSize),
                                     static_cast<int64_t>(m_emuleRecord.totalSendSize),
                                     static_cast<int64_t>(GetDownloadingPeriod()))
                               : E_FAIL;
        // Leaves out the file operator's last updates and the hash flags, although the detail is
        // already refreshed.
        if (FAILED(hr)) return 0;
    }
    if (fileOperator) {
        fileOperator->UpdateVipResourceInfo(views.Family());
        fileOperator->RestartMemberResourceQueries();
    }
    // The speed is what RefreshStatusDetail sampled, and is 0 when the task has no status detail.
    if (speed > 0) AddHashReceivedFlags(kHashGcidReceived);
    if (n == TS_Succeeded) AddHashReceivedFlags(kHashCidReceived);
    return 1;
}

// Moves the engine's figures into the status detail, gathers what changed and announces it only
// after every field is set, so that listeners see one consistent state. Returns the download
// speed. Without a detail the totals do not grow either, because the previous counters they are
// measured from are kept there.
uint32_t CEmuleTask::RefreshStatusDetail(uint32_t n, const te_emule_task_info& info) {
    CEmuleTaskStatusDetail* detail = EmuleDetail();
    if (!detail) return 0;
    DetailMasks masks;
    const uint32_t tick = info.header.tick;
    // Read before the setters below overwrite them; a getter that fails leaves 0.
    uint64_t previousReceive = 0, previousSend = 0;
    (void)detail->GetReceiveSize(&previousReceive);
    (void)detail->GetSendSize(&previousSend);
    // An engine counter that restarted lower adds nothing and becomes the new base.
    const uint64_t receivedGrowth = Growth(info.received, previousReceive);
    const uint64_t sentGrowth = Growth(info.sent, previousSend);
    if (detail->SetReceiveSize(info.received, info.received < previousReceive)) {
        masks.common |= 0x1;
        masks.view |= kTaskChangeReceiveSize;
    }
    if (detail->SetSendSize(info.sent)) {
        masks.common |= 0x2;
        masks.view |= kTaskChangeSendSize;
    }
    const uint64_t totalBefore = m_emuleRecord.totalReceiveSize;
    // With a previous counter of 1000 and a total of 5000, a counter now at 1500 makes the total
    // 5500. A counter that fell to 200 leaves it at 5000.
    UpdateSendSize(m_emuleRecord.totalSendSize + sentGrowth, false);
    const int totalChanged = UpdateReceiveSize(totalBefore + receivedGrowth, false);
    // The 0 check starts the tick on the first pass even if no byte has arrived; after that only a
    // changed total moves it.
    if (totalChanged || GetLastProgressTick() == 0) SetLastProgressTick(os::TickCount());

    CEmuleTaskExtra* extra = EmuleExtra();
    CTaskChannelInfo* channels = extra ? extra->ChannelInfo() : nullptr;
    ITaskManagerServices* manager = GetTaskMgr();
    uint32_t down = 0, up = 0;
    // Data an importer found on disk is not speed: an imported task samples
    // only once a pass before this one has counted bytes.
    if (n == TS_Started && (!m_imported || totalBefore != 0)) {
        // With nothing counted before this pass, the base is set to zero at this tick in place of
        // whatever the sampler held.
        if (previousReceive == 0) m_downloadSampler.SetBase(0, tick);
        if (previousSend == 0) m_uploadSampler.SetBase(0, tick);
        // Samples are timed by the engine's tick from the record, not by os::TickCount; the two
        // clocks must not be mixed in one sampler.
        m_downloadSampler.AddSample(info.received, tick);
        m_uploadSampler.AddSample(info.sent, tick);
        down = m_downloadSampler.GetSpeed();
        up = m_uploadSampler.GetSpeed();
        uint32_t channelMask = 0;
        if (channels) channels->DistributeSpeed(down, &channelMask);
        if (channelMask && manager) manager->FireBlockInfoChanged(channels, channelMask);
    } else {
        // Resetting to the current counter keeps bytes counted so far from appearing as speed
        // later. An import that finds 5000 bytes with totalBefore 0 lands here; the next started
        // pass has totalBefore 5000 and samples from there.
        m_downloadSampler.Reset(info.received, tick);
        m_uploadSampler.Reset(info.sent, tick);
        if (channels) channels->ResetSpeedSamplers(tick);
    }
    if (detail->SetDownloadSpeed(down)) {
        masks.common |= 0x10;
        masks.view |= kTaskChangeDownloadSpeed;
        // 0 stands for no download running, so the lowest bit is forced on to keep a clock reading
        // of 0 from being taken for it: 4000 is stored as 4001.
        SetDownloadingStartTick(down ? (os::TickCount() | 1) : 0);
    }
    if (detail->SetUploadSpeed(up)) {
        masks.common |= 0x20;
        masks.view |= kTaskChangeUploadSpeed;
    }
    // Set without a comparison, so every pass of an unfinished task announces the period.
    if (n != TS_Succeeded) {
        detail->SetDownloadingPeriod(GetDownloadingPeriod());
        masks.common |= 0x200;
        masks.view |= kTaskChangeDownloadingPeriod;
    }
    if (detail->SetTotalReceiveValidSize(info.valid_received, false)) {
        masks.common |= 0x4;
        masks.view |= kTaskChangeValidReceiveSize;
    }
    // Valid bytes beyond the size (a larger file than announced) leave nothing to wait for.
    const uint64_t size = m_emuleRecord.resourceSize;
    const uint64_t valid = m_emuleRecord.totalReceiveValidSize;
    // Rounds up to whole seconds of work at the current speed: 10000 bytes with 4000 valid at 2500
    // gives (6000 + 2499) / 2500 = 3. The test for a speed of 0 comes first and also prevents a
    // division by zero.
    const uint64_t remaining = (down == 0 || valid >= size) ? 0 : (size - valid + down - 1) / down;
    if (detail->SetRemainderPeriod(remaining)) {
        masks.common |= 0x400;
        masks.view |= kTaskChangeRemainingPeriod;
    }
    // The caller cleared the peer counts of a task that is not running, so a stop shows up here as
    // a change to 0.
    if (detail->SetConnectedPeerCount(info.connected_peers)) {
        masks.emule |= kEmuleDetailConnectedPeers;
        masks.view |= kTaskChangeUsingResources;
    }
    if (detail->SetTransferingPeerCount(info.transferring_peers))
        masks.emule |= kEmuleDetailTransferringPeers;
    if (detail->SetTotalPeerCount(info.total_peers)) {
        masks.emule |= kEmuleDetailTotalPeers;
        masks.view |= kTaskChangeTotalResources;
    }
    if (detail->SetConnectedSeedPeerCount(info.connected_seeds))
        masks.emule |= kEmuleDetailConnectedSeeds;
    if (detail->SetFileCreated((m_emuleRecord.flags & kTaskRecordFileCreated) != 0))
        masks.common |= 0x80;
    if (detail->SetResourceSize(size)) {
        masks.common |= 0x40;
        masks.view |= kTaskChangeResourceSize;
    }
    if (detail->SetP2spDownloadSpeed(info.p2sp_download_speed))
        masks.emule |= kEmuleDetailP2spSpeed;
    if (detail->SetTotalSendSize(m_emuleRecord.totalSendSize)) {
        masks.common |= 0x8;
        masks.view |= kTaskChangeTotalSendSize;
    }
    // Without a manager the detail is still up to date; there is just nobody to tell.
    if (!manager) return down;
    if (masks.common) manager->FireTaskStatusDetailChanged(detail, masks.common);
    if (masks.emule) manager->FireEmuleTaskStatusDetailChanged(detail, masks.emule);
    if (masks.view) {
        if (ITaskCategoryManager* categories = LoadedCategories())
            categories->DispatchTaskChange(GetTaskBasic(), masks.view);
    }
    return down;
}

// Splits at the last separator, which stays with the folder: "/d/out/Show.avi" gives "/d/out/" and
// "Show.avi". A path without a separator gives two empty parts, and the empty folder is refused.
void CEmuleTask::TakeEnginePath(const std::u16string& path) {
    const size_t cut = path.find_last_of(u"/\\");
    const std::u16string folder = cut == std::u16string::npos ? u"" : path.substr(0, cut + 1);
    const std::u16string name = cut == std::u16string::npos ? u"" : path.substr(cut + 1);
    // The engine's path decides where the task's file is moved and deleted: a
    // relative folder, a ".." or a name that is no single component is not taken.
    if (!IsAbsoluteWithoutDots(folder) || !zk::win32::IsSinglePathComponent(name)) {
        // Folder and name stay as they were, so the same engine path is examined and refused again
        // on the next pass that reports it.
        os::DebugOutput("CEmuleTask::RefreshTaskDetailStatus : engine path refused");
        return;
    }
    (void)ChangeSavePath(folder);
    (void)SetName(name.c_str());
}

// Takes the id only if the field is valid, marked present and not one of the two placeholder
// forms; otherwise an id received earlier stays. The option bit is set on every such pass, even
// when the id has not changed.
void CEmuleTask::RefreshCid(CFamilyResultInfoProcesser& view) {
    uint32_t present = 0;
    uint8_t id[CHashId20::kSize] = {};
    if (view.GetCid(&present, id) != kRecordFieldValid || !present || IsUnreceivedId(id)) return;
    (void)StoreId(&m_emuleRecord.cid, CEmuleTaskRecord::kCidValid, id, false);
    if (CEmuleTaskExtra* extra = EmuleExtra())
        (void)extra->SetOptionBit(kEmuleOptionCidReported, true);
}

// Follows the same rules as RefreshCid, but also adds a hash flag, and does so only when the task
// has an extra.
void CEmuleTask::RefreshGcid(CFamilyResultInfoProcesser& view) {
    uint32_t present = 0;
    uint8_t id[CHashId20::kSize] = {};
    if (view.GetGcid(&present, id) != kRecordFieldValid || !present || IsUnreceivedId(id)) return;
    (void)StoreId(&m_emuleRecord.gcid, CEmuleTaskRecord::kGcidValid, id, true);
    if (CEmuleTaskExtra* extra = EmuleExtra()) {
        (void)extra->SetOptionBit(kEmuleOptionGcidReported, true);
        AddHashReceivedFlags(kHashCidReceived);
    }
}

// Lets a caller supply the id without an engine record; gcid must point to 20 readable bytes. True
// means the id was accepted, even if it equals the stored one, and the reported option bit is not
// touched.
bool CEmuleTask::TakeGcid(const uint8_t* gcid) {
    if (!gcid || IsUnreceivedId(gcid)) return false;
    (void)StoreId(&m_emuleRecord.gcid, CEmuleTaskRecord::kGcidValid, gcid, true);
    return true;
}

// Updates the record first, then the database, then the detail and its listeners, so whoever is
// told finds the new id in the record. Returns 1 for a change and 0 for an id already held, which
// is neither written nor announced again.
int CEmuleTask::StoreId(CHashId20* field, uint32_t validBit, const uint8_t* id, bool gcid) {
    const CHashId20 value(id, CHashId20::kSize);
    // The first id counts as a change even if its bytes equal what the field held, because the
    // valid bit was still off.
    const bool changed = !(m_emuleRecord.idFlags & validBit) || !(*field == value);
    *field = value;
    m_emuleRecord.idFlags |= validBit;
    ITaskManagerServices* manager = GetTaskMgr();
    // A task without a manager still keeps the id in its record and reports the change.
    if (!changed || !manager) return changed ? 1 : 0;
    // The sink may be null; the detail is then updated and announced all the same.
    if (ITaskUpdateSink* sink = PersistentSink()) {
        (void)(gcid ? sink->UpdateTaskBaseGcid(TaskId(), id)
                    : sink->UpdateTaskBaseCid(TaskId(), id));
    }
    if (CEmuleTaskStatusDetail* detail = EmuleDetail()) {
        if (gcid)
            detail->SetGcidReceived(true);
        else
            detail->SetCidReceived(true);
        manager->FireEmuleTaskStatusDetailChanged(
            detail, gcid ? kEmuleDetailGcidReceived : kEmuleDetailCidReceived);
    }
    return 1;
}

}  // namespace ZkTorvane
