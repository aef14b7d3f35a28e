/*
 * Carries out savepoint work on the worker and reports it later: Execute keeps what Run returns in
 * m_outcome, and OnResult hands that value to the sink and returns it, ignoring its argument.
 */
#include "storage/TransactionOperation.h"

#include "storage/sql/StatementSet.h"

namespace ZkTorvane {

HRESULT CTransactionOperation::Execute() {
    // Without a processor or a set, m_outcome keeps its initial E_FAIL.
    if (GetProcessor() && m_set) m_outcome = Run(m_set, m_savepoint);
    return 1;
}

HRESULT CTransactionOperation::OnResult(HRESULT) {
    if (m_sink) m_sink(*GetTypeId(), m_outcome);
    return m_outcome;
}

HRESULT CBeginTransactionOperation::Run(CStatementSet* set, uint32_t savepoint) {
    // The schema check runs in its own transaction, before the outer savepoint.
    if (set->GetState() == CStatementSet::kNotVerified) set->Verify();
    return set->BeginTransaction(savepoint) ? S_OK : E_FAIL;
}

HRESULT CCommitTransactionOperation::Run(CStatementSet* set, uint32_t savepoint) {
    const HRESULT hr = set->CommitTransaction(savepoint);
    // Given back after a failed commit too; hr already holds the outcome.
    set->FreeSavepointId(savepoint);
    return hr;
}

HRESULT CRollbackTransactionOperation::Run(CStatementSet* set, uint32_t savepoint) {
    const HRESULT hr = set->RollbackTransaction(savepoint);
    set->FreeSavepointId(savepoint);
    return hr;
}

}  // namespace ZkTorvane
