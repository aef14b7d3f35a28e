#include "task/resource/ResourceSubmission.h"

namespace ZkTorvane {

void CResourceSubmission::Reset() {
    m_handle.Release();
    m_accepted = false;
}

bool CResourceSubmission::CollectAnswer() {
    int32_t value = -1;
    const int32_t answer =
        CallEngine<&EngineFunctionTable::query_opt_result_long>(m_handle.Get(), &value);
    if (answer == EngineResultPending) return false;
    // A handle the engine no longer knows is not given back again.
    if (answer == NoEngineOperation) {
        m_handle.Forget();
    } else {
        m_handle.Release();
    }
    m_accepted = answer == 0 && value == 0;
    return true;
}

}  // namespace ZkTorvane
