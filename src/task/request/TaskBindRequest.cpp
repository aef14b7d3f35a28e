/*
 * Brings a bind to the point where the task's start can be queued on an engine task. Submit
 * creates that engine task when the kind asks for it and goes straight on to Query, which is
 * polled until the creation is finished and then queues the start. Ownership of a created engine
 * task moves from the request to the start at that moment, and the callback follows if the start
 * is accepted.
 */
#include "task/request/TaskBindRequest.h"

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

namespace {
constexpr int32_t kBindCreatesTransferTask = 1;
constexpr int32_t kBindNamesEngineTask = 2;
}  // namespace

CTaskBindRequest::CTaskBindRequest(CTaskBasic* basic, int32_t first, int32_t second, int32_t kind)
    : m_basic(basic),
      m_first(first),
      m_second(second),
      m_kind(kind),
      m_engineTaskId(kind == kBindNamesEngineTask ? first : NoEngineTask) {}

// Covers the paths that end before the handover, such as a failed query or a timeout while the
// creation is pending.
CTaskBindRequest::~CTaskBindRequest() {
    if (m_createdEngineTask != NoEngineTask)
        (void)CallEngine<&EngineFunctionTable::delete_task>(m_createdEngineTask);
}

int CTaskBindRequest::IsKindOf(const os::GUID& kind) {
    return kind == kTaskBindRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CTaskBindRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (m_kind == kBindCreatesTransferTask) {
        int32_t created = NoEngineTask;
        const int32_t answer = CallEngine<&EngineFunctionTable::submit_create_transfer_task_opt>(
            static_cast<uint32_t>(m_first), static_cast<uint32_t>(m_second), m_handle.Put(),
            &created);
        if (answer != 0 || created == NoEngineTask) return kEngineTaskNotCreated;
        // One id is for the start, the other marks what the destructor must delete, so clearing
        // the second later does not lose the first.
        m_engineTaskId = m_createdEngineTask = created;
    }
    return Query();
}

HRESULT CTaskBindRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Kind 2 never fills the handle and goes directly to the start. For kind 1 the handle is kept
    // while the engine answers pending, so the next poll can ask again.
    if (m_handle.IsHeld()) {
        uint32_t created = 1;
        const int32_t answer = CallEngine<&EngineFunctionTable::query_create_transfer_task_result>(
            m_handle.Get(), &created);
        if (answer == EngineResultPending) return E_PENDING;
        m_handle.Release();
        if (answer != 0 || created == 0) return kEngineTaskNotCreated;
    }
    os::ComPtr<os::IUnknown> callback;
    uint32_t cookie = 0;
    (void)GetCallback(callback.Put(), nullptr, &cookie);
    // The start owns the engine task from here, whatever it answers.
    m_createdEngineTask = NoEngineTask;
    // When this fails the callback stays with the request, which can then report the failure
    // itself.
    const HRESULT hr = m_basic->QueueStart(false, callback.Get(), cookie, m_engineTaskId);
    // A start that was queued (or answered at once) tells the callback itself.
    if (SUCCEEDED(hr)) (void)SetCallback(nullptr, nullptr, 0);
    return hr;
}

bool CTaskBindRequest::IsTargetGone() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return m_basic->IsDestroyed() == S_OK;
}

}  // namespace ZkTorvane
