/*
 * Serves one file of a download task: it keeps the file's play id, head-first, byte-count and
 * member-resource state, passes it to the engine and stores some of it. Facts about the task, such
 * as its engine task, file index and status, are asked of the owner on each use and not cached.
 * The Apply, Poll, Refresh and Save methods can be called again and again; flags, tick times and
 * the engine target decide whether they act. Asynchronous requests take this object as their
 * target and write answers back through its setters. The state has no lock and relies on a single
 * thread.
 */
#include "task/fileop/TaskFileOperator.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "engine/DownloadInterfaceQueryClass.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "storage/task/TaskStorageCommand.h"
#include "task/fileop/CdnResourceCountRequest.h"
#include "task/fileop/PlayUrl.h"
#include "task/fileop/PlayUrlRequest.h"
#include "task/fileop/VipResourceInfoListRequest.h"
#include "task/fileop/VipResourceInfoStatusRequest.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/verify/TaskVerificationInfo.h"
#include "task/verify/TaskVerificationRecord.h"
#include "task/vip/VipResourceInfo.h"

namespace ZkTorvane {
namespace {

// The resource type AddServerResource gives its server.
constexpr uint32_t kAddServerResourceType = 8;
// A CDN resource count request without a room of its own asks for this many kinds.
constexpr uint32_t kDefaultCdnKinds = 10;
constexpr uint32_t kMaxCdnKinds = 1024;
// Member-resource answers are collected after strictly more than this.
constexpr uint32_t kPollIntervalMs = 10000;
// The engine answers at most this many byte-count entries.
constexpr uint32_t kByteCountEntries = 10;
// Member resources are given to the engine again after strictly more than this.
constexpr uint32_t kRefreshIntervalMs = 30000;

// Interface thread.
uint16_t g_playPort = 0;

// Every pointer of the caller's array is there.
template <class Info>
bool AreAllGiven(Info* const* infos, uint32_t count) {
    // A null array fails even when count is 0. A non-null array with count 0 passes, and a
    // replacing call can use that to empty its list.
    return infos && std::all_of(infos, infos + count, [](Info* info) { return info != nullptr; });
}

}  // namespace

// Bad arguments leave *ppOperator untouched; after a failed allocation it is null.
HRESULT CTaskFileOperator::Create(ITaskFileOperatorOwner* owner, CTaskFileOperator** ppOperator) {
    if (!owner || !ppOperator) return E_INVALIDARG;
    *ppOperator = new (std::nothrow) CTaskFileOperator(owner);
    return *ppOperator ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTaskFileOperator::QueryInterface(const os::IID& iid, void** ppv) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppv) return E_POINTER;
    // The null IID hands out the object itself as a CTaskFileOperator pointer and adds no
    // reference, so the caller must not release it on account of this call.
    if (iid == os::kNullGuid) {
        *ppv = this;
        return S_OK;
    }
    // IUnknown and ITaskFileOperator answer with the same pointer, because COM compares IUnknown
    // pointers to tell whether two interfaces belong to one object. The explicit casts matter:
    // each base interface may sit at another address, and a void pointer cannot be adjusted later.
    if (iid == os::IUnknown::kIid || iid == ITaskFileOperator::kIid) {
        *ppv = static_cast<ITaskFileOperator*>(this);
    } else if (iid == ITaskFileOperator2::kIid) {
        *ppv = static_cast<ITaskFileOperator2*>(this);
    } else if (iid == ITaskFileOperator3::kIid) {
        *ppv = static_cast<ITaskFileOperator3*>(this);
    } else if (iid == ITaskFileOperator4::kIid) {
        *ppv = static_cast<ITaskFileOperator4*>(this);
    } else if (iid == ITaskFileOperator5::kIid) {
        *ppv = static_cast<ITaskFileOperator5*>(this);
    } else if (iid == ITaskFileOperator6::kIid) {
        *ppv = static_cast<ITaskFileOperator6*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    InternalAddRef();
    return S_OK;
}

uint32_t CTaskFileOperator::InternalAddRef() {
    ZK_ASSERT_THREAD(m_thread);
    // The first reference is the owner's own. The second means that somebody else uses the
    // operator, and only then does the operator hold its owner. Going from 1 to 2 takes that
    // reference, 2 to 3 takes none, and InternalRelease gives it back on the way from 2 to 1.
    // Holding the owner from the start would make a cycle in which neither could end.
    if (++m_refs == 2) m_owner->AddRefOwner();
    return uint32_t(m_refs);
}

uint32_t CTaskFileOperator::InternalRelease() {
    ZK_ASSERT_THREAD(m_thread);
    // Letting go of the owner may end the owner and, with its reference, this
    // operator: nothing of the object is touched after that call.
    const int32_t refs = --m_refs;
    if (refs == 1) {
        m_owner->ReleaseOwner();
    } else if (refs == 0) {
        delete this;
    }
    return uint32_t(refs);
}

// *pUrl must be null on entry, so that a string the caller still owns is not overwritten. E_FAIL
// until both the play id and the port are known, which RequestPlayUrlAsync brings about. On
// success the caller owns the string.
HRESULT CTaskFileOperator::GetPlayUrl(os::BSTR* pUrl) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pUrl || *pUrl) return E_INVALIDARG;
    const int32_t fileIndex = m_owner->GetFileIndex();
    if (m_playId == 0 || g_playPort == 0 || fileIndex < 0) return E_FAIL;
    *pUrl = os::SysAllocString(
        BuildPlayUrl(g_playPort, m_playId, uint32_t(fileIndex), m_owner->GetFileName()));
    return *pUrl ? S_OK : E_OUTOFMEMORY;
}

// Answers 1 for a change and 0 when the id was already set. Id 0 means that there is none.
int CTaskFileOperator::SetPlayId(uint64_t playId) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_playId == playId) return 0;
    m_playId = playId;
    return 1;
}

// The port belongs to the process and not to one file: once a request has stored it here, requests
// of other operators need not ask the engine for it.
void CTaskFileOperator::SetPlayPort(uint16_t port) { g_playPort = port; }
uint16_t CTaskFileOperator::GetPlayPort() { return g_playPort; }

int CTaskFileOperator::SetVideoHeadFirstTime(int32_t time) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_videoHeadFirstTime == time) return 0;
    m_videoHeadFirstTime = time;
    return 1;
}

int CTaskFileOperator::SetHeadFirstStatus(uint32_t status) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_headFirstStatus == status) return 0;
    m_headFirstStatus = status;
    return 1;
}

// The time is sent to the engine even when it is unchanged, but written to storage only on a
// change, so repeated calls cost no further commands.
HRESULT CTaskFileOperator::SetDownloadVideoFileTime(int32_t time) {
    ZK_ASSERT_THREAD(m_thread);
    const int changed = SetVideoHeadFirstTime(time);
    ApplyVideoHeadFirstTime();
    if (changed) StoreHeadFirst(false, time);
    return S_OK;
}

HRESULT CTaskFileOperator::GetHeadFirstStatus(uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pStatus) return E_INVALIDARG;
    *pStatus = m_headFirstStatus;
    return S_OK;
}

HRESULT CTaskFileOperator::GetLogicFileIndex(uint32_t* pIndex) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pIndex) return E_INVALIDARG;
    *pIndex = m_owner->GetLogicFileIndex();
    return S_OK;
}

// Only remembers the position; ApplyDownloadPosition sends it. A different value clears the
// applied flag and so makes it due again, while the same value causes no second send.
HRESULT CTaskFileOperator::SetDownloadPosition(uint64_t position) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_downloadPosition != position) {
        m_downloadPosition = position;
        m_flags &= ~kDownloadPositionApplied;
    }
    return S_OK;
}

// True only with both an engine task and a file index of 0 or more; the other methods use this as
// their test for whether the engine can be addressed. On false *pFileIndex is not written, though
// *pEngineTask is. The sign is checked before the cast, since -1 would turn into 4294967295.
bool CTaskFileOperator::GetEngineTarget(int32_t* pEngineTask, uint32_t* pFileIndex) {
    *pEngineTask = m_owner->GetEngineTaskId();
    const int32_t fileIndex = m_owner->GetFileIndex();
    if (*pEngineTask == NoEngineTask || fileIndex < 0) return false;
    *pFileIndex = uint32_t(fileIndex);
    return true;
}

// A time of -1 means that no head-first time is set, and the engine is then neither told nor
// asked.
bool CTaskFileOperator::IsHeadFirstApplicable() {
    return m_videoHeadFirstTime != -1 && m_owner->IsFileSelected() && m_owner->IsFileActive();
}

void CTaskFileOperator::ApplyVideoHeadFirstTime() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (!GetEngineTarget(&engineTask, &fileIndex) || !IsHeadFirstApplicable()) return;
    CallEngine<&EngineFunctionTable::set_need_download_video_file_index>(
        engineTask, fileIndex, uint32_t(m_videoHeadFirstTime));
}

// Keeps one query in flight: each call collects the answer to the earlier query and then starts
// the next, so a status arrives at least one call after it was asked for. While the answer is
// pending the handle is kept and nothing new is started. Any other answer frees the handle, but
// only 0 carries a status worth reporting.
void CTaskFileOperator::PollHeadFirstStatus() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (!GetEngineTarget(&engineTask, &fileIndex) || !IsHeadFirstApplicable()) return;
    if (m_headFirstRequest.IsHeld()) {
        uint32_t status = 0;
        const int32_t answer = CallEngine<&EngineFunctionTable::query_get_head_first_status_result>(
            m_headFirstRequest.Get(), &status);
        if (answer == EngineResultPending) return;
        m_headFirstRequest.Release();
        if (answer == 0) OnHeadFirstStatus(status);
    }
    if (CallEngine<&EngineFunctionTable::submit_get_head_first_status_opt>(
            engineTask, fileIndex, m_headFirstRequest.Put()) != 0) {
        // Leaves the handle empty after a refusal, so the next call starts a new query and does
        // not poll one that never began.
        m_headFirstRequest.Release();
    }
}

// A second way in for the same status, from a result record. Both ways meet in OnHeadFirstStatus,
// so a status already seen through one is not announced again through the other.
void CTaskFileOperator::UpdateHeadFirstStatus(CFamilyResultInfoProcesser& record) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t status = 0;
    if (record.GetHeadFirstStatus(&status) == kRecordFieldValid) OnHeadFirstStatus(status);
}

// SetHeadFirstStatus comes first and filters repeats. Without a task manager the new value is
// still kept for GetHeadFirstStatus, but it is neither stored nor fired. Storing comes before the
// event.
void CTaskFileOperator::OnHeadFirstStatus(uint32_t status) {
    if (!SetHeadFirstStatus(status) || !m_owner->HasTaskMgr()) return;
    StoreHeadFirst(true, int32_t(status));
    m_owner->FireHeadFirstStatusChanged(this);
}

// status chooses which of two values is written: true for the head-first status, false for the
// head-first time. Without an executor, or for a task that is not persistent, nothing is written.
void CTaskFileOperator::StoreHeadFirst(bool status, int32_t value) {
    CCommandProcessor* executor = m_owner->GetCommandExecutor();
    if (!executor || !m_owner->IsPersistent()) return;
    auto command = std::make_unique<CTaskHeadFirstUpdateCommand>();
    const int64_t task = int64_t(m_owner->GetTaskId());
    // BtFile rows are keyed by the primitive index, not by the file's position.
    const int32_t fileIndex = m_owner->GetFileIndex();
    const uint32_t type = m_owner->GetTaskType();
    const HRESULT built = status ? command->UpdateVideoHeadFirstStatus(task, fileIndex, value, type)
                                 : command->UpdateVideoHeadFirstTime(task, fileIndex, value, type);
    // A command that could not be built is dropped here and never reaches the executor.
    if (SUCCEEDED(built)) executor->Submit(std::move(command));
}

// Sends a position once, and only while the task is starting or started. Every early return leaves
// the applied flag clear, so a later call tries again when the engine task or the status is there.
void CTaskFileOperator::ApplyDownloadPosition() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (m_downloadPosition == kNoDownloadPosition || (m_flags & kDownloadPositionApplied) ||
        !GetEngineTarget(&engineTask, &fileIndex)) {
        return;
    }
    const uint32_t status = m_owner->GetTaskStatus();
    if (status != TS_StartPending && status != TS_Started) return;
    // The 64-bit position travels as its low and high halves: 0x100000005 is sent as 5 and 1.
    CallEngine<&EngineFunctionTable::set_play_position>(
        engineTask, fileIndex, uint32_t(m_downloadPosition), uint32_t(m_downloadPosition >> 32));
    m_flags |= kDownloadPositionApplied;
}

void CTaskFileOperator::UpdateOptionalChannelDataSize(CFamilyResultInfoProcesser& record) {
    ZK_ASSERT_THREAD(m_thread);
    // The flag is cleared only when a count really changed, which spares SaveByteCounts a write
    // after each unchanged record.
    if (m_byteCounts.Update(record)) m_flags &= ~kByteCountsSaved;
}

// Takes the byte counts from the engine directly, as a second source beside the records that
// UpdateOptionalChannelDataSize reads. Without an engine target or on an engine error the counts
// stay as they are.
void CTaskFileOperator::QueryResourceDataBytes() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (!GetEngineTarget(&engineTask, &fileIndex)) return;
    te_byte_count_entry entries[kByteCountEntries] = {};
    // Goes in as the room in entries and comes back as the engine's count.
    uint32_t count = kByteCountEntries;
    if (CallEngine<&EngineFunctionTable::get_data_bytes_of_resource>(engineTask, fileIndex, &count,
                                                                     entries) != 0) {
        return;
    }
    bool changed = false;
    // Bounded by the array as well as by the returned count, so an answer of 12 would still read
    // only the 10 entries there are.
    for (uint32_t i = 0; i < count && i < kByteCountEntries; ++i) {
        // Apply stands to the left of the "||" on purpose of evaluation: the other way round, the
        // first change would short-circuit the rest and their counts would be lost.
        changed = m_byteCounts.Apply(entries[i].resource_type, entries[i].bytes) || changed;
    }
    if (changed) m_flags &= ~kByteCountsSaved;
}

uint64_t CTaskFileOperator::GetResourceTypeBytes(uint32_t resourceType) const {
    return m_byteCounts.GetResourceTypeBytes(resourceType);
}

// A type without any count gives E_FAIL, which keeps it apart from a type whose count is 0; the
// kNoCount mark itself does not reach the caller.
HRESULT CTaskFileOperator::GetResourceDownloadSize(uint32_t resourceType, uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    const uint64_t bytes = m_byteCounts.GetResourceTypeBytes(resourceType);
    if (bytes == CResourceByteCounts::kNoCount) return E_FAIL;
    *pSize = bytes;
    return S_OK;
}

std::vector<uint8_t> CTaskFileOperator::SaveOptionalChannelDataSize() const {
    return m_byteCounts.SaveOptionalChannelDataSize();
}

void CTaskFileOperator::LoadOptionalChannelDataSize(std::span<const uint8_t> blob) {
    ZK_ASSERT_THREAD(m_thread);
    m_byteCounts.LoadOptionalChannelDataSize(blob);
}

// Writes only when counts changed since the last accepted write. A missing executor, a command
// that cannot be built or a refused submission leaves the flag clear, so the next call tries
// again.
void CTaskFileOperator::SaveByteCounts() {
    ZK_ASSERT_THREAD(m_thread);
    if ((m_flags & kByteCountsSaved) || !m_owner->IsPersistent()) return;
    CCommandProcessor* executor = m_owner->GetCommandExecutor();
    if (!executor) return;
    auto command = std::make_unique<CTaskPropertyUpdateCommand>(0);
    const int64_t task = int64_t(m_owner->GetTaskId());
    std::vector<uint8_t> blob = m_byteCounts.SaveOptionalChannelDataSize();
    // A file of a BT task is written under the task id and its file index; for other task types
    // the counts go with the task itself, and the task id is enough.
    const HRESULT built =
        m_owner->GetTaskType() == kTaskTypeBt
            ? command->UpdateBtFileOptionalChannelDataSize(task, m_owner->GetFileIndex(),
                                                           std::move(blob))
            : command->UpdateTaskBaseOptionalChannelDataSize(task, std::move(blob));
    if (SUCCEEDED(built) && SUCCEEDED(executor->Submit(std::move(command)))) {
        // Says that the executor accepted the command, not that the command has already run.
        m_flags |= kByteCountsSaved;
    }
}

HRESULT CTaskFileOperator::TrackRemoteTaskStatus(bool track) {
    ZK_ASSERT_THREAD(m_thread);
    m_remoteTaskStatusTracked = track;
    return S_OK;
}

HRESULT CTaskFileOperator::IsRemoteTaskStatusTracked() {
    ZK_ASSERT_THREAD(m_thread);
    return m_remoteTaskStatusTracked ? S_OK : S_FALSE;
}

HRESULT CTaskFileOperator::GetRemoteTaskStatus(uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pStatus) return E_INVALIDARG;
    if (m_remoteTaskStatus == kNoRemoteTaskStatus) return E_FAIL;
    *pStatus = m_remoteTaskStatus;
    return S_OK;
}

// Accepts the states 0 to 3. A higher number or an invalid field leaves the last known status in
// place, and the owner hears only of a real change. The status is stored before the event, so a
// listener that calls GetRemoteTaskStatus gets the new one.
void CTaskFileOperator::UpdateRemoteTaskStatus(CFamilyResultInfoProcesser& record) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t state = 0;
    if (record.GetRemoteTaskState(&state) != kRecordFieldValid || state > 3) return;
    if (state == m_remoteTaskStatus) return;
    m_remoteTaskStatus = state;
    m_owner->FireRemoteTaskStatusChanged(this);
}

// The owner counts the use of these resources, and the switch must agree with that count. An
// unchanged value therefore returns before the owner is asked, so a file is not counted twice, and
// a refusal by the owner leaves the switch as it was.
HRESULT CTaskFileOperator::EnableVipResource(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_vipResourcesEnabled == on) return S_OK;
    const HRESULT counted = m_owner->CountVipResourceUse(on);
    if (FAILED(counted)) return counted;
    m_vipResourcesEnabled = on;
    // Makes the next RefreshMemberResources act at once, without waiting for its interval.
    m_refreshDue = true;
    const int32_t engineTask = m_owner->GetEngineTaskId();
    // The discard names only the engine task and no file, so it reaches beyond this file. It is
    // made only when the owner answered a switch-off with S_FALSE; a plain S_OK leaves the
    // engine's resources alone.
    if (counted == S_FALSE && !on && engineTask != NoEngineTask) {
        CallEngine<&EngineFunctionTable::discard_member_cdn_resource>(engineTask);
    }
    return S_OK;
}

HRESULT CTaskFileOperator::IsVipResourceEnabled() {
    ZK_ASSERT_THREAD(m_thread);
    return m_vipResourcesEnabled ? S_OK : S_FALSE;
}

void CTaskFileOperator::SetCdnResourceCounts(std::span<const te_resource_count_entry> counts) {
    ZK_ASSERT_THREAD(m_thread);
    m_cdnResources.SetCounts(counts);
}

HRESULT CTaskFileOperator::GetCdnResourceCount(uint32_t kind, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    return m_cdnResources.GetCount(kind, pCount);
}

// Only marks the kind as enabled. The engine learns of it in the next RefreshMemberResources,
// which the due flag brings forward when SetEnabled answered S_OK.
HRESULT CTaskFileOperator::AddCdnResource(uint32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    const HRESULT result = m_cdnResources.SetEnabled(kind, true);
    if (result == S_OK) m_refreshDue = true;
    return result;
}

// Unlike adding, removing calls the engine at once: RefreshMemberResources only adds the kinds
// still enabled and would not take this one back.
HRESULT CTaskFileOperator::RemoveCdnResoure(uint32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    const HRESULT result = m_cdnResources.SetEnabled(kind, false);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (result == S_OK && GetEngineTarget(&engineTask, &fileIndex)) {
        CallEngine<&EngineFunctionTable::discard_resources>(engineTask, fileIndex, kind);
    }
    return result;
}

HRESULT CTaskFileOperator::IsCdnResourceEnabled(uint32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    return m_cdnResources.IsEnabled(kind);
}

void CTaskFileOperator::ClearCdnResourceCounts() {
    ZK_ASSERT_THREAD(m_thread);
    m_cdnResources.Clear();
}

void CTaskFileOperator::RefreshMemberResources() {
    ZK_ASSERT_THREAD(m_thread);
    // Timing first: it reads this object only, and most passes stop there.
    const uint32_t now = os::TickCount();
    // Unsigned subtraction stays right when the tick count wraps: with the last refresh at
    // 0xFFFFFF00 and now at 0x100 the difference is 0x200, or 512 ms. Exactly 30000 ms is still
    // too early.
    if (!m_refreshDue && now - m_lastRefreshTime <= kRefreshIntervalMs) return;
    // Returns without touching the time or the due flag, so a due refresh is not lost and runs
    // once an engine task exists.
    if (m_owner->GetEngineTaskId() == NoEngineTask) return;
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (m_owner->IsFileSelected() && GetEngineTarget(&engineTask, &fileIndex)) {
        if (m_vipResourcesEnabled) {
            CallEngine<&EngineFunctionTable::add_member_cdn_resources>(engineTask, fileIndex);
        }
        Resend(m_vipServers);
        for (uint32_t kind : m_cdnResources.GetEnabledKinds()) {
            CallEngine<&EngineFunctionTable::add_resources>(engineTask, fileIndex, kind);
        }
    }
    // Also reached for a file that is not selected: the pass then counts as done, and the next one
    // waits for the interval or for a new change.
    m_lastRefreshTime = now;
    m_refreshDue = false;
}

void CTaskFileOperator::PollMemberResourceInfo() {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t now = os::TickCount();
    if (!m_pollDue && now - m_lastPollTime <= kPollIntervalMs) return;
    if (m_owner->GetEngineTaskId() == NoEngineTask) return;
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (m_owner->IsFileSelected() && GetEngineTarget(&engineTask, &fileIndex)) {
        // The order matters: the answers of earlier queries are collected first, so that the
        // resends work with up-to-date entries, and new queries go out last for a later pass to
        // collect.
        m_resourceEntries.CollectAnswers(true);
        Resend(m_offlineServers);
        Resend(m_offlinePeers);
        m_resourceEntries.SubmitQueries(engineTask, fileIndex, true);
    }
    m_lastPollTime = now;
    m_pollDue = false;
}

// Looks up the engine target itself. Without one nothing is sent and the list stays as it is for a
// later pass.
template <class Resource>
void CTaskFileOperator::Resend(const std::vector<os::ComPtr<Resource>>& list) {
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (!GetEngineTarget(&engineTask, &fileIndex)) return;
    for (const os::ComPtr<Resource>& resource : list)
        resource->Resend(m_resourceEntries, engineTask, fileIndex);
}

// Does nothing without an engine target, so callers may drop a resource from its list whether or
// not an engine task exists.
template <class Resource>
void CTaskFileOperator::TakeBack(Resource* resource) {
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (GetEngineTarget(&engineTask, &fileIndex)) resource->TakeBack(engineTask, fileIndex);
}

// Each listed resource accounts for one reference on its type in m_resourceEntries, and exactly
// one is dropped for each here. With takeBack false the engine is not told, which is how the
// Release methods use it. Taking back must come before the list is cleared, while the resources
// still exist.
template <class Resource>
void CTaskFileOperator::ClearResources(std::vector<os::ComPtr<Resource>>* list, bool takeBack) {
    for (const os::ComPtr<Resource>& resource : *list) {
        if (takeBack) TakeBack(resource.Get());
        m_resourceEntries.DropReferences(resource->GetType(), 1);
    }
    list->clear();
}

void CTaskFileOperator::ReleaseOfflinePeerResources() {
    ZK_ASSERT_THREAD(m_thread);
    ClearResources(&m_offlinePeers, false);
}

void CTaskFileOperator::ReleaseVipServerResources() {
    ZK_ASSERT_THREAD(m_thread);
    ClearResources(&m_vipServers, false);
}

void CTaskFileOperator::ReleaseOfflineServerResources() {
    ZK_ASSERT_THREAD(m_thread);
    ClearResources(&m_offlineServers, false);
}

// Forgets what was set up for the engine, in one go. Servers and peers are dropped without a call
// to take each of them back, but the switch-off below may still make the engine discard the member
// resources.
void CTaskFileOperator::ReleaseEngineResources() {
    ZK_ASSERT_THREAD(m_thread);
    (void)SetPlayId(0);
    // The list and the status are reset together, so that both getters answer E_FAIL until new
    // information arrives.
    SetVipResourceInfoList(nullptr);
    SetVipStatus(kNoVipStatus);
    // A switch-off that changed lowers the owner's count of files using them.
    (void)EnableVipResource(false);
    ReleaseOfflinePeerResources();
    ClearCdnResourceCounts();
    ReleaseVipServerResources();
    ReleaseOfflineServerResources();
}

// A play id belongs to one engine task. Clearing it makes GetPlayUrl fail and a later play URL
// request ask again, instead of building a URL with the dead task's id.
void CTaskFileOperator::OnEngineTaskDeleted() {
    ZK_ASSERT_THREAD(m_thread);
    FoldCurrentIntoSaved();
    (void)SetPlayId(0);
}

// In these four statuses new resources are handled at once. In any other status the due flag set
// by the caller stays up, and the next PollMemberResourceInfo acts without waiting for its
// interval.
void CTaskFileOperator::PollNowWhenAccepting() {
    const uint32_t status = m_owner->GetTaskStatus();
    if (status == TS_StandBy || status == TS_PreDownloading || status == TS_Started ||
        status == TS_Seeding) {
        PollMemberResourceInfo();
    }
}

// Expects infos already checked for null entries. Running out of memory midway keeps the servers
// added so far, each with its reference, so list and references still agree.
template <class Resource>
HRESULT CTaskFileOperator::AddServerResources(std::vector<os::ComPtr<Resource>>* list,
                                              IVipServerInfo* const* infos, uint32_t count,
                                              bool duplicates) {
    for (uint32_t i = 0; i < count; ++i) {
        os::ComPtr<Resource> resource = Resource::Create();
        if (!resource) return E_OUTOFMEMORY;
        resource->Fill(infos[i]);
        // With duplicates allowed the search is skipped and every given server gets its own place.
        // Otherwise a URL already listed, even one added earlier in this same call, is reset and
        // not listed twice.
        if (!duplicates) {
            const auto same = std::find_if(list->begin(), list->end(), [&](const auto& listed) {
                return listed->IsSameUrl(*resource);
            });
            // Sent again as it is: the new copy's reference URL and cookie are not taken.
            if (same != list->end()) {
                (*same)->Reset();
                continue;
            }
        }
        // Paired with the push below: one listed resource, one reference on its type, which
        // removal or clearing drops again.
        m_resourceEntries.AddReference(resource->GetType());
        list->push_back(std::move(resource));
        // Each list raises the flag that its own pass reads: VIP servers are sent by
        // RefreshMemberResources, offline servers by PollMemberResourceInfo.
        if constexpr (std::is_same_v<Resource, CVipServerResource>) {
            m_refreshDue = true;
        } else {
            m_pollDue = true;
        }
    }
    return S_OK;
}

// Null infos removes the whole list, whatever count says. Within an array, null entries and
// unknown URLs are skipped. Each entry removes only the first match, so if a list holds a URL
// twice, one entry leaves one of them.
template <class Resource>
HRESULT CTaskFileOperator::RemoveServerResources(std::vector<os::ComPtr<Resource>>* list,
                                                 IVipServerInfo* const* infos, uint32_t count) {
    if (!infos) {
        ClearResources(list, true);
        return S_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!infos[i]) continue;
        // The probe is never listed and takes no reference; it exists so that the given URL can be
        // compared as a resource of the same type.
        os::ComPtr<Resource> probe = Resource::Create();
        if (!probe) return E_FAIL;
        probe->Fill(infos[i]);
        const auto same = std::find_if(list->begin(), list->end(), [&](const auto& listed) {
            return listed->IsSameUrl(*probe);
        });
        if (same == list->end()) continue;
        // The engine and the reference count come first, because erase ends the iterator and may
        // destroy the resource it points to.
        TakeBack(same->Get());
        m_resourceEntries.DropReferences((*same)->GetType(), 1);
        list->erase(same);
    }
    return S_OK;
}

HRESULT CTaskFileOperator::AddOffLineServerResource(IVipServerInfo* const* infos, uint32_t count,
                                                    bool replace) {
    ZK_ASSERT_THREAD(m_thread);
    // Checked before the list is cleared, so a call with bad arguments changes nothing.
    if (!AreAllGiven(infos, count)) return E_INVALIDARG;
    if (replace) ClearResources(&m_offlineServers, true);
    const HRESULT hr = AddServerResources(&m_offlineServers, infos, count, false);
    // Needed although AddServerResources raises the flag too: it does so only for newly listed
    // servers, not for those it merely reset.
    m_pollDue = true;
    PollNowWhenAccepting();
    return hr;
}

HRESULT CTaskFileOperator::RemoveOfflineServerResource(IVipServerInfo* const* infos,
                                                       uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    return RemoveServerResources(&m_offlineServers, infos, count);
}

HRESULT CTaskFileOperator::AddVipServerResource(IVipServerInfo* const* infos, uint32_t count,
                                                bool replace) {
    ZK_ASSERT_THREAD(m_thread);
    if (!AreAllGiven(infos, count)) return E_INVALIDARG;
    // The replacing list is taken as given, repeated URLs and all.
    if (replace) ClearResources(&m_vipServers, true);
    return AddServerResources(&m_vipServers, infos, count, replace);
}

HRESULT CTaskFileOperator::RemoveVipServerResource(IVipServerInfo* const* infos, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    return RemoveServerResources(&m_vipServers, infos, count);
}

// Replaces in place, so a peer that keeps its position need not be taken back from the engine.
// Take the list A, B, D and a replacing call with A, C. A stays in place 0 and is reset; B is
// taken back and its place filled with C; D is left over, taken back and cut off. The result is A,
// C. Without replace, known peers are updated and reset, and new ones are appended.
HRESULT CTaskFileOperator::AddOfflinePeerResource(IVipPeerInfo* const* infos, uint32_t count,
                                                  bool replace) {
    ZK_ASSERT_THREAD(m_thread);
    if (!AreAllGiven(infos, count)) return E_INVALIDARG;
    // Places [0, settled) hold the peers of this call (or, without replace, the
    // list as it was); the places after them are reused and then cut off.
    size_t settled = replace ? 0 : m_offlinePeers.size();
    // All references go first because each place used below adds one again; the peers themselves
    // stay listed so that their places can be compared and reused.
    if (replace) {
        for (const auto& peer : m_offlinePeers)
            m_resourceEntries.DropReferences(peer->GetType(), 1);
    }
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < count; ++i) {
        os::ComPtr<COfflinePeerResource> given = COfflinePeerResource::Create();
        if (!given) {
            hr = E_OUTOFMEMORY;
            // Leaves only the loop: the places not settled have lost their references and must
            // still be taken back and cut off below.
            break;
        }
        given->Fill(infos[i]);
        // Computed anew in each round, since a push_back may move the list and settled grows. Only
        // settled places are searched; a match further on is an old peer waiting to be replaced.
        const auto settledEnd = m_offlinePeers.begin() + std::ptrdiff_t(settled);
        const auto same = std::find_if(m_offlinePeers.begin(), settledEnd, [&](const auto& listed) {
            return listed->IsSamePeer(*given);
        });
        if (same != settledEnd) {
            (*same)->Fill(infos[i]);
            (*same)->Reset();
            continue;
        }
        // No old place is left to reuse, which is the case for each new peer when replace is
        // false.
        if (settled == m_offlinePeers.size()) {
            m_offlinePeers.push_back(std::move(given));
        } else {
            COfflinePeerResource* place = m_offlinePeers[settled].Get();
            // Must come before Fill, which overwrites the identity by which the engine knows the
            // old peer.
            if (!place->IsSamePeer(*given)) TakeBack(place);
            place->Fill(infos[i]);
            place->Reset();
        }
        // Read from the list, because given may have been moved from above.
        m_resourceEntries.AddReference(m_offlinePeers[settled]->GetType());
        ++settled;
        m_pollDue = true;
    }
    // Only a replacing call leaves places behind, whose references are gone already.
    for (size_t i = settled; i < m_offlinePeers.size(); ++i) TakeBack(m_offlinePeers[i].Get());
    m_offlinePeers.resize(settled);
    return hr;
}

// peerIds is one packed run of count ids, each kPeerIdSize bytes long, without separators. Null
// removes all peers and count is then ignored; ids not in the list are skipped.
HRESULT CTaskFileOperator::RemoveOfflinePeerResource(const uint8_t* peerIds, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    os::DebugOutput(u"CTaskFileOperator::RemoveOfflinePeerResource()!!");
    if (!peerIds) {
        ClearResources(&m_offlinePeers, true);
        return S_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Widened before the multiplication, so that on a 64-bit build a large i does not wrap in
        // 32 bits.
        const uint8_t* id = peerIds + size_t(i) * CVipPeerInfo::kPeerIdSize;
        const auto same = std::find_if(m_offlinePeers.begin(), m_offlinePeers.end(),
                                       [&](const auto& listed) { return listed->HasPeerId(id); });
        if (same == m_offlinePeers.end()) continue;
        TakeBack(same->Get());
        m_resourceEntries.DropReferences((*same)->GetType(), 1);
        m_offlinePeers.erase(same);
    }
    return S_OK;
}

// *ppSetting must be null on entry. Detach passes the reference on, so the new object belongs to
// the caller, who fills it and can then hand it to one of the Add or Remove methods.
HRESULT CTaskFileOperator::CreateVipServerInfoSetting(IVipServerInfoSetting** ppSetting) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppSetting || *ppSetting) return E_INVALIDARG;
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    if (!info) return E_OUTOFMEMORY;
    *ppSetting = os::ComPtr<IVipServerInfoSetting>(info.Get()).Detach();
    return S_OK;
}

HRESULT CTaskFileOperator::CreateVipPeerInfoSetting(IVipPeerInfoSetting** ppSetting) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppSetting || *ppSetting) return E_INVALIDARG;
    os::ComPtr<CVipPeerInfo> info = CVipPeerInfo::Create();
    if (!info) return E_OUTOFMEMORY;
    *ppSetting = os::ComPtr<IVipPeerInfoSetting>(info.Get()).Detach();
    return S_OK;
}

// Leaves at most one offline server: a null or empty url removes them all, and any other url
// replaces the whole list with this one server. Every check is made before the list is touched, so
// a refused cookie keeps the old servers.
HRESULT CTaskFileOperator::AddServerResource(const char16_t* url, const char16_t* referenceUrl,
                                             const char16_t* cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url || !*url) return RemoveOfflineServerResource(nullptr, 0);
    os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
    if (!info) return E_FAIL;
    info->SetUrl(url);
    if (referenceUrl) info->SetReferenceUrl(referenceUrl);
    // A refused cookie refuses the server: without it the source would be asked wrongly.
    if (cookie && FAILED(info->SetCookie(cookie))) return E_INVALIDARG;
    info->SetResourceType(kAddServerResourceType);
    IVipServerInfo* infos[] = {info.Get()};
    const HRESULT hr = AddOffLineServerResource(infos, 1, true);
    // Raised once more because the call above may already have polled, which clears the flag; the
    // next PollMemberResourceInfo then runs without waiting.
    m_pollDue = true;
    return hr;
}

HRESULT CTaskFileOperator::GetResourceStatusDetail(uint32_t resourceType, uint32_t index,
                                                   IResourceStatusDetail** ppDetail) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppDetail || *ppDetail) return E_INVALIDARG;
    // Details are given only while the task is started; in any other status the call fails even if
    // entries are still held.
    if (m_owner->GetTaskStatus() != TS_Started) return E_FAIL;
    return m_resourceEntries.GetResourceStatusDetail(resourceType, index, ppDetail);
}

HRESULT CTaskFileOperator::SetTaskVerificationInfo(ITaskVerificationInfo* info) {
    ZK_ASSERT_THREAD(m_thread);
    if (!info) return E_INVALIDARG;
    int32_t engineTask = m_owner->GetEngineTaskId();
    uint32_t fileIndex = 0;
    // A missing engine task gets its own result code, so the caller can tell it from the plain
    // E_FAIL for a file index that is negative.
    if (engineTask == NoEngineTask) return kVerificationWithoutEngineTask;
    if (!GetEngineTarget(&engineTask, &fileIndex)) return E_FAIL;
    return SendTaskVerificationInfo(engineTask, fileIndex, info);
}

HRESULT CTaskFileOperator::CreateTaskVerificationInfo(ITaskVerificationInfoSetting** ppInfo) {
    ZK_ASSERT_THREAD(m_thread);
    return CTaskVerificationInfo::Create(ppInfo);
}

HRESULT CTaskFileOperator::GetTaskExtra(ITaskExtra** ppExtra) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppExtra || *ppExtra) return E_INVALIDARG;
    return m_owner->GetTaskExtra(ppExtra);
}

HRESULT CTaskFileOperator::GetFileIndex(int32_t* pIndex) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pIndex) return E_INVALIDARG;
    *pIndex = m_owner->GetFileIndex();
    return S_OK;
}

// The unsigned form, for callers that cannot take a negative index: -1 becomes 0, which looks just
// like the first file. PassesStatusGuard answers false for a negative index and so tells the two
// apart.
uint32_t CTaskFileOperator::GetFileIndex() {
    ZK_ASSERT_THREAD(m_thread);
    return uint32_t(std::max(m_owner->GetFileIndex(), 0));
}

bool CTaskFileOperator::PassesStatusGuard() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (!GetEngineTarget(&engineTask, &fileIndex)) return false;
    // The listed statuses refuse and all others pass, so a status added to the enumeration later
    // would pass unless it is listed here.
    switch (m_owner->GetTaskStatus()) {
        case TS_StartWaiting:
        case TS_StartPending:
        case TS_StopPending:
        case TS_Stopped:
        case TS_Succeeded:
        case TS_Failed:
            return false;
        default:
            return true;
    }
}

void CTaskFileOperator::SetCdnResourceCount(uint32_t kind, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    const te_resource_count_entry entry{kind, count};
    // Remembered and put back below, so that setting the count of one kind does not change whether
    // the counts as a whole are held to be valid.
    const bool valid = m_cdnResources.AreCountsValid();
    m_cdnResources.SetCounts(std::span(&entry, 1));
    m_cdnResources.SetCountsValid(valid);
}

void CTaskFileOperator::SetVipStatus(uint32_t status) {
    ZK_ASSERT_THREAD(m_thread);
    m_vipStatus = status;
}

void CTaskFileOperator::SetVipResourceCount(uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    // Capped here, and the record path also goes through this setter, so both sources obey the
    // same limit.
    m_vipResourceCount = std::min(count, kMaxVipResourceCount);
}

// Null drops the list, after which GetVipResourceInfoList answers E_FAIL.
void CTaskFileOperator::SetVipResourceInfoList(IVipResourceInfoList* list) {
    ZK_ASSERT_THREAD(m_thread);
    m_vipResourceList = os::ComPtr<IVipResourceInfoList>(list);
}

HRESULT CTaskFileOperator::GetVipResourceInfoStatus(uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pStatus) return E_INVALIDARG;
    if (m_vipStatus == kNoVipStatus) return E_FAIL;
    *pStatus = m_vipStatus;
    return S_OK;
}

// The caller gets a reference of its own: the member is copied and the copy detached, so the list
// outlives a later replacement here. *ppList must be null on entry.
HRESULT CTaskFileOperator::GetVipResourceInfoList(IVipResourceInfoList** ppList) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppList || *ppList) return E_INVALIDARG;
    if (!m_vipResourceList) return E_FAIL;
    *ppList = os::ComPtr<IVipResourceInfoList>(m_vipResourceList).Detach();
    return S_OK;
}

// Takes status, count and list from one record. Both fields must be valid before anything is
// changed, because the status is derived from the state and the count together.
void CTaskFileOperator::UpdateVipResourceInfo(CFamilyResultInfoProcesser& record) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t state = 0;
    uint32_t count = 0;
    const te_vip_resource_entry* entries = nullptr;
    if (record.GetPassthrough(&state) != kRecordFieldValid ||
        record.GetVipResourceEntries(&count, &entries) != kRecordFieldValid) {
        return;
    }
    const uint32_t status = VipStatusFromEngine(state, count);
    if (status == kVipStatusWithResources) SetVipResourceCount(count);
    m_vipStatus = status;
    // Stays null for a status that has no list, and the move at the end then clears the old one.
    os::ComPtr<IVipResourceInfoList> list;
    if (VipStatusHasList(status) &&
        FAILED(CVipResourceInfoList::BuildFromEntries(count, entries, list.Put()))) {
        return;
    }
    m_vipResourceList = std::move(list);
}

// Null for a file that is not selected, which makes the VIP status, VIP list and CDN count
// requests fail with E_FAIL. RequestPlayUrlAsync asks the owner directly and so also works for an
// unselected file.
CCommandProcessor* CTaskFileOperator::GetRequestExecutor() {
    return m_owner->IsFileSelected() ? m_owner->GetCommandExecutor() : nullptr;
}

// Only S_OK from Prepare leads to a submission. S_FALSE, meaning already answered, and errors go
// back to the caller unchanged, and the request is destroyed on return.
HRESULT CTaskFileOperator::SubmitRequest(CCommandProcessor* executor, HRESULT prepared,
                                         std::unique_ptr<CEngineRequest> request) {
    if (prepared != S_OK) return prepared;
    return executor->Submit(std::move(request));
}

HRESULT CTaskFileOperator::RequestPlayUrlAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = m_owner->GetCommandExecutor();
    if (!executor) return E_FAIL;
    // The callback is set before Prepare, since Prepare may complete the request at once. The
    // caller must therefore expect its callback before this method has returned.
    auto request = std::make_unique<CPlayUrlRequest>(this);
    (void)request->SetCallback(callback, static_cast<ITaskFileOperator*>(this), cookie);
    // A statement of its own: written as an argument next to std::move(request), it could be
    // evaluated after the move and call through an empty pointer.
    const HRESULT prepared = request->Prepare();
    return SubmitRequest(executor, prepared, std::move(request));
}

HRESULT CTaskFileOperator::RequestVipResourceInfoStatusAsync(bool resubmit, os::IUnknown* callback,
                                                             uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = GetRequestExecutor();
    if (!executor) return E_FAIL;
    auto request = std::make_unique<CVipResourceInfoStatusRequest>(this);
    (void)request->SetCallback(callback, static_cast<ITaskFileOperator*>(this), cookie);
    const HRESULT prepared = request->Prepare(resubmit);
    return SubmitRequest(executor, prepared, std::move(request));
}

HRESULT CTaskFileOperator::RequestVipResourceInfoListAsync(os::IUnknown* callback,
                                                           uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = GetRequestExecutor();
    if (!executor) return E_FAIL;
    auto request = std::make_unique<CVipResourceInfoListRequest>(this);
    (void)request->SetCallback(callback, static_cast<ITaskFileOperator*>(this), cookie);
    const HRESULT prepared = request->Prepare();
    return SubmitRequest(executor, prepared, std::move(request));
}

HRESULT CTaskFileOperator::RequestCdnResourceCountAsync(uint32_t maxCount, os::IUnknown* callback,
                                                        uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = GetRequestExecutor();
    if (!executor) return E_FAIL;
    // This request names its sender as ITaskFileOperator3, while the others use ITaskFileOperator;
    // a callback that casts the pointer has to know the difference.
    auto request = std::make_unique<CCdnResourceCountRequest>(this);
    (void)request->SetCallback(callback, static_cast<ITaskFileOperator3*>(this), cookie);
    // The room is the caller's number: kept within what any file can have.
    const uint32_t room = maxCount ? std::min(maxCount, kMaxCdnKinds) : kDefaultCdnKinds;
    // By now a maxCount of 0 has become 10, 200 has stayed 200 and 5000 has been cut to 1024.
    const HRESULT prepared = request->Prepare(room);
    return SubmitRequest(executor, prepared, std::move(request));
}

HRESULT CTaskFileOperator::TrackResourceStatusDetail(uint32_t resourceType, bool track) {
    ZK_ASSERT_THREAD(m_thread);
    m_resourceEntries.Track(resourceType, track);
    return S_OK;
}

HRESULT CTaskFileOperator::GetResourceCount(uint32_t resourceType, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    return m_resourceEntries.GetResourceCount(resourceType, pCount);
}

// Collects and asks again at once, without a look at the interval or at whether the file is
// selected, and sends no servers or peers. The poll time and the due flag stay untouched, so
// PollMemberResourceInfo keeps its own rhythm.
void CTaskFileOperator::RestartMemberResourceQueries() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (!GetEngineTarget(&engineTask, &fileIndex)) return;
    m_resourceEntries.CollectAnswers(false);
    m_resourceEntries.SubmitQueries(engineTask, fileIndex, false);
}

}  // namespace ZkTorvane
