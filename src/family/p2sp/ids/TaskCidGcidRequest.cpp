#include "family/p2sp/ids/TaskCidGcidRequest.h"

#include <cstring>

namespace ZkTorvane {
namespace {

// A request that calls nobody still names an interface for SetCallback.
constexpr os::IID kNoCallback = os::MakeGuid("5D7C9A31-E2B4-4F06-9C8D-3A1F6B0E7D25");

}  // namespace

CTaskCidGcidRequest::~CTaskCidGcidRequest() {
    if (m_setPending && m_task) m_task->SetIdRequestPending(false);
}

int CTaskCidGcidRequest::IsKindOf(const os::GUID& kind) {
    return kind == TaskCidGcidRequestKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CTaskCidGcidRequest::GetCallbackIid() const { return kNoCallback; }

HRESULT CTaskCidGcidRequest::SetTask(ITaskIdsOwner* task, bool finished) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_task = os::ComPtr<ITaskIdsOwner>(task);
    m_finished = finished;
    return 0;
}

std::optional<CHashId20> CTaskCidGcidRequest::ReadEngineId(const uint8_t* bytes, uint32_t length) {
    if (!bytes || length != CHashId20::kSize) return std::nullopt;
    static constexpr char kUnknown[] = "00000000000000000000";
    if (std::memcmp(bytes, kUnknown, CHashId20::kSize) == 0) return std::nullopt;
    const CHashId20 id(bytes, length);
    if (id.IsZero()) return std::nullopt;
    return id;
}

HRESULT CTaskCidGcidRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_task) return E_FAIL;
    // Another request of the task is with the engine: wait for it, without a
    // handle. Both kinds wait: a finished task asks on every refresh.
    if (m_task->IsIdRequestPending()) return E_PENDING;
    const int32_t engineTask = m_task->GetEngineTaskId();
    if (engineTask == NoEngineTask) return E_FAIL;
    if (CallEngine<&EngineFunctionTable::submit_get_part_cid_opt>(engineTask, 20u, m_cid.Put()) !=
            0 ||
        CallEngine<&EngineFunctionTable::submit_get_task_gcid_opt>(engineTask, 20u, m_gcid.Put()) !=
            0) {
        return E_FAIL;
    }
    m_task->SetIdRequestPending(true);
    m_setPending = true;
    return E_PENDING;
}

HRESULT CTaskCidGcidRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_cid.IsHeld()) {
        if (m_task->IsIdRequestPending()) return E_PENDING;
        return m_task->GetGcid() ? S_OK : kIdNotReceived;
    }
    uint8_t gcid[CHashId20::kSize] = {};
    uint8_t cid[CHashId20::kSize] = {};
    uint32_t gcidLength = CHashId20::kSize;
    uint32_t cidLength = CHashId20::kSize;
    for (const int32_t answer : {CallEngine<&EngineFunctionTable::query_get_task_gcid_result>(
                                     m_gcid.Get(), gcid, &gcidLength),
                                 CallEngine<&EngineFunctionTable::query_get_part_cid_result>(
                                     m_cid.Get(), cid, &cidLength)}) {
        if (answer != 0) return answer == EngineResultPending ? E_PENDING : E_FAIL;
    }
    if (!m_task->BelongsToTaskManager()) return S_OK;
    Apply(ReadEngineId(cid, cidLength), ReadEngineId(gcid, gcidLength));
    return S_OK;
}

void CTaskCidGcidRequest::Apply(const std::optional<CHashId20>& cid,
                                const std::optional<CHashId20>& gcid) {
    const std::optional<CHashId20> oldCid = m_task->GetCid();
    const std::optional<CHashId20> oldGcid = m_task->GetGcid();
    // A received id is stored and shown, a first one too. An unknown answer
    // changes nothing: it would wipe a link's CID, or a hashed one. Only a known
    // id replaced by another makes the resources start anew.
    if (cid) m_task->SetCid(cid, cid != oldCid);
    if (gcid) m_task->SetGcid(gcid, gcid != oldGcid);
    const bool replaced = (oldCid && cid && cid != oldCid) || (oldGcid && gcid && gcid != oldGcid);
    if (!cid && m_finished) m_task->StartLocalHash();
    if (replaced) m_task->ResetResources();
}

}  // namespace ZkTorvane
