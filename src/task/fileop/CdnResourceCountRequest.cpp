/*
 * Fetches the resource counts of one file from the engine and stores them in the target. Prepare
 * ends the request at once when the counts are already valid. Otherwise Submit obtains an engine
 * handle and Query reads its answer, submitting again while the state is not complete.
 */
#include "task/fileop/CdnResourceCountRequest.h"

#include <vector>

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

namespace {
constexpr uint32_t kCountsComplete = 2;
}  // namespace

CCdnResourceCountRequest::CCdnResourceCountRequest(ICdnResourceCountTarget* target)
    : m_target(target) {}

int CCdnResourceCountRequest::IsKindOf(const os::GUID& kind) {
    return kind == kCdnResourceCountRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CCdnResourceCountRequest::Prepare(uint32_t room) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Submit and Query use m_target unchecked, so null has to stop here.
    if (!m_target) return E_INVALIDARG;
    if (m_target->AreCdnResourceCountsValid()) {
        Complete(S_OK);
        return S_FALSE;
    }
    m_room = room;
    return S_OK;
}

HRESULT CCdnResourceCountRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_target->PassesStatusGuard()) return E_FAIL;
    return MapEngineSubmitResult(CallEngine<&EngineFunctionTable::submit_get_count_of_resource>(
        m_target->GetEngineTaskId(), m_target->GetFileIndex(), m_handle.Put()));
}

HRESULT CCdnResourceCountRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    std::vector<te_resource_count_entry> entries(m_room);
    // Goes in as the room and comes back as the engine's own number of entries.
    uint32_t count = m_room;
    uint32_t state = 0;
    const HRESULT hr =
        MapEngineQueryResult(CallEngine<&EngineFunctionTable::query_get_count_of_resource>(
                                 m_handle.Get(), &count, entries.data(), &state),
                             &m_handle);
    if (hr != S_OK) return hr;
    if (state == kCountsComplete) {
        // Entries past the room were never written: a larger claim is refused whole.
        if (count > m_room) return E_FAIL;
        for (uint32_t i = 0; i < count; ++i)
            m_target->SetCdnResourceCount(entries[i].key, entries[i].value);
        // Marked valid only after every entry is stored.
        m_target->SetCdnResourceCountsValid();
        return S_OK;
    }
    // Released first, because Submit puts the new handle into the same member.
    m_handle.Release();
    if (!m_target->PassesStatusGuard()) return E_FAIL;
    return Submit();
}

}  // namespace ZkTorvane
