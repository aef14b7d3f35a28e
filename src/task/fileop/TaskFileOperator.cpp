#include "task/fileop/TaskFileOperator.h"

#include <new>

#include "engine/DownloadInterfaceQueryClass.h"
#include "foundation/CommandProcessor.h"
#include "platform/Clock.h"
#include "storage/TaskStorageCommand.h"
#include "task/fileop/PlayUrl.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kTaskTypeBt = 2;
constexpr uint32_t kTaskStartPending = 4;
constexpr uint32_t kTaskStarted = 5;
// The engine answers at most this many byte-count entries.
constexpr uint32_t kByteCountEntries = 10;
// Member resources are given to the engine again after strictly more than this.
constexpr uint32_t kRefreshIntervalMs = 30000;

// Interface thread.
uint16_t g_playPort = 0;

}  // namespace

HRESULT CTaskFileOperator::Create(ITaskFileOperatorOwner* owner, CTaskFileOperator** ppOperator) {
    if (!owner || !ppOperator) return E_INVALIDARG;
    *ppOperator = new (std::nothrow) CTaskFileOperator(owner);
    return *ppOperator ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTaskFileOperator::QueryInterface(const os::IID& iid, void** ppv) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppv) return E_POINTER;
    if (iid == os::kNullGuid) {
        *ppv = this;
        return S_OK;
    }
    if (iid == os::IUnknown::kIid || iid == ITaskFileOperator4::kIid) {
        *ppv = static_cast<ITaskFileOperator4*>(this);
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

HRESULT CTaskFileOperator::GetPlayUrl(os::BSTR* pUrl) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pUrl || *pUrl) return E_INVALIDARG;
    const int32_t fileIndex = m_owner->GetFileIndex();
    if (m_playId == 0 || g_playPort == 0 || fileIndex < 0) return E_FAIL;
    *pUrl = os::SysAllocString(
        BuildPlayUrl(g_playPort, m_playId, uint32_t(fileIndex), m_owner->GetFileName()));
    return *pUrl ? S_OK : E_OUTOFMEMORY;
}

int CTaskFileOperator::SetPlayId(uint64_t playId) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_playId == playId) return 0;
    m_playId = playId;
    return 1;
}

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

HRESULT CTaskFileOperator::SetDownloadPosition(uint64_t position) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_downloadPosition != position) {
        m_downloadPosition = position;
        m_flags &= ~kDownloadPositionApplied;
    }
    return S_OK;
}

bool CTaskFileOperator::GetEngineTarget(int32_t* pEngineTask, uint32_t* pFileIndex) {
    *pEngineTask = m_owner->GetEngineTaskId();
    const int32_t fileIndex = m_owner->GetFileIndex();
    if (*pEngineTask == NoEngineTask || fileIndex < 0) return false;
    *pFileIndex = uint32_t(fileIndex);
    return true;
}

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
        m_headFirstRequest.Release();
    }
}

void CTaskFileOperator::UpdateHeadFirstStatus(CFamilyResultInfoProcesser& record) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t status = 0;
    if (record.GetHeadFirstStatus(&status) == kRecordFieldValid) OnHeadFirstStatus(status);
}

void CTaskFileOperator::OnHeadFirstStatus(uint32_t status) {
    if (!SetHeadFirstStatus(status) || !m_owner->HasTaskMgr()) return;
    StoreHeadFirst(true, int32_t(status));
    m_owner->FireHeadFirstStatusChanged(this);
}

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
    if (SUCCEEDED(built)) executor->Submit(std::move(command));
}

void CTaskFileOperator::ApplyDownloadPosition() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (m_downloadPosition == kNoDownloadPosition || (m_flags & kDownloadPositionApplied) ||
        !GetEngineTarget(&engineTask, &fileIndex)) {
        return;
    }
    const uint32_t status = m_owner->GetTaskStatus();
    if (status != kTaskStartPending && status != kTaskStarted) return;
    CallEngine<&EngineFunctionTable::set_play_position>(
        engineTask, fileIndex, uint32_t(m_downloadPosition), uint32_t(m_downloadPosition >> 32));
    m_flags |= kDownloadPositionApplied;
}

void CTaskFileOperator::UpdateOptionalChannelDataSize(CFamilyResultInfoProcesser& record) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_byteCounts.Update(record)) m_flags &= ~kByteCountsSaved;
}

void CTaskFileOperator::QueryResourceDataBytes() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (!GetEngineTarget(&engineTask, &fileIndex)) return;
    te_byte_count_entry entries[kByteCountEntries] = {};
    uint32_t count = kByteCountEntries;
    if (CallEngine<&EngineFunctionTable::get_data_bytes_of_resource>(engineTask, fileIndex, &count,
                                                                     entries) != 0) {
        return;
    }
    bool changed = false;
    for (uint32_t i = 0; i < count && i < kByteCountEntries; ++i) {
        changed = m_byteCounts.Apply(entries[i].resource_type, entries[i].bytes) || changed;
    }
    if (changed) m_flags &= ~kByteCountsSaved;
}

uint64_t CTaskFileOperator::GetResourceTypeBytes(uint32_t resourceType) const {
    return m_byteCounts.GetResourceTypeBytes(resourceType);
}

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

void CTaskFileOperator::SaveByteCounts() {
    ZK_ASSERT_THREAD(m_thread);
    if ((m_flags & kByteCountsSaved) || !m_owner->IsPersistent()) return;
    CCommandProcessor* executor = m_owner->GetCommandExecutor();
    if (!executor) return;
    auto command = std::make_unique<CTaskPropertyUpdateCommand>(0);
    const int64_t task = int64_t(m_owner->GetTaskId());
    std::vector<uint8_t> blob = m_byteCounts.SaveOptionalChannelDataSize();
    const HRESULT built =
        m_owner->GetTaskType() == kTaskTypeBt
            ? command->UpdateBtFileOptionalChannelDataSize(task, m_owner->GetFileIndex(),
                                                           std::move(blob))
            : command->UpdateTaskBaseOptionalChannelDataSize(task, std::move(blob));
    if (SUCCEEDED(built) && SUCCEEDED(executor->Submit(std::move(command)))) {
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

void CTaskFileOperator::UpdateRemoteTaskStatus(CFamilyResultInfoProcesser& record) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t state = 0;
    if (record.GetRemoteTaskState(&state) != kRecordFieldValid || state > 3) return;
    if (state == m_remoteTaskStatus) return;
    m_remoteTaskStatus = state;
    m_owner->FireRemoteTaskStatusChanged(this);
}

HRESULT CTaskFileOperator::EnableVipResource(bool on) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_vipResourcesEnabled == on) return S_OK;
    const HRESULT counted = m_owner->CountVipResourceUse(on);
    if (FAILED(counted)) return counted;
    m_vipResourcesEnabled = on;
    m_refreshDue = true;
    const int32_t engineTask = m_owner->GetEngineTaskId();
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

HRESULT CTaskFileOperator::AddCdnResource(uint32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    const HRESULT result = m_cdnResources.SetEnabled(kind, true);
    if (result == S_OK) m_refreshDue = true;
    return result;
}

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
    if (m_owner->GetEngineTaskId() == NoEngineTask) return;
    const uint32_t now = os::TickCount();
    if (!m_refreshDue && now - m_lastRefreshTime <= kRefreshIntervalMs) return;
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (m_owner->IsFileSelected() && GetEngineTarget(&engineTask, &fileIndex)) {
        if (m_vipResourcesEnabled) {
            CallEngine<&EngineFunctionTable::add_member_cdn_resources>(engineTask, fileIndex);
        }
        for (uint32_t kind : m_cdnResources.GetEnabledKinds()) {
            CallEngine<&EngineFunctionTable::add_resources>(engineTask, fileIndex, kind);
        }
    }
    m_lastRefreshTime = now;
    m_refreshDue = false;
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

void CTaskFileOperator::RestartMemberResourceQueries() {
    ZK_ASSERT_THREAD(m_thread);
    int32_t engineTask = 0;
    uint32_t fileIndex = 0;
    if (!GetEngineTarget(&engineTask, &fileIndex)) return;
    m_resourceEntries.CollectAnswers(false);
    m_resourceEntries.SubmitQueries(engineTask, fileIndex, false);
}

}  // namespace ZkTorvane
