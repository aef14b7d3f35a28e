/*
 * Passes a stored file path to the engine's credit import and maps the engine's later answer to
 * the request's result. SetCreditFile has to run before Submit, which receives the handle that
 * Query then asks about.
 */
#include "family/emule/ImportUserCreditRequest.h"

#include "family/helper/FamilyRequestCallbacks.h"

namespace ZkTorvane {

int CImportUserCreditRequest::IsKindOf(const os::GUID& kind) {
    return kind == ImportUserCreditRequestKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CImportUserCreditRequest::GetCallbackIid() const {
    return IImportUserCreditCallback::kIid;
}

HRESULT CImportUserCreditRequest::SetCreditFile(std::u16string path) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_path = std::move(path);
    return 0;
}

HRESULT CImportUserCreditRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_import_clients_credit_opt_u>(
            m_path.c_str(), static_cast<uint32_t>(m_path.size()), m_handle.Put()));
}

HRESULT CImportUserCreditRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint32_t answer = 0;
    const HRESULT hr =
        MapEngineQueryResult(CallEngine<&EngineFunctionTable::query_import_clients_credit_result>(
                                 m_handle.Get(), &answer),
                             &m_handle);
    // The answer counts only once the query itself maps to S_OK. Any other code is returned as it
    // is, so the initial 0 is not mistaken for a finished import.
    if (hr != S_OK) return hr;
    return answer == 0 ? S_OK : E_FAIL;
}

}  // namespace ZkTorvane
