/*
 * Turns each call on the interface thread into an operation queued on the executor. S_OK from
 * Begin, Commit or Rollback means only that the operation was queued; how it ended is told later
 * through the outcome sink. Begin takes a savepoint number from the statement set, and the commit
 * or rollback that follows carries the same number. m_begun changes only after the executor has
 * accepted the operation.
 */
#include "storage/StorageTransaction.h"

#include <cassert>
#include <memory>

#include "foundation/command/CommandProcessor.h"
#include "platform/DebugOutput.h"
#include "storage/StorageCommand.h"
#include "storage/sql/StatementSet.h"

namespace ZkTorvane {

HRESULT CStorageTransaction::CreateInstance(CCommandProcessor* executor, CStatementSet* set,
                                            IStorageTransaction** ppOut, os::IUnknown* owner) {
    if (!ppOut) return E_POINTER;
    if (*ppOut || !executor || !set) return E_INVALIDARG;
    os::ComPtr<CStorageTransaction> created =
        os::ComObject<CStorageTransaction>::Create(executor, set, owner);
    if (!created) return E_FAIL;
    *ppOut = created.Detach();
    return S_OK;
}

CStorageTransaction::CStorageTransaction(CCommandProcessor* executor, CStatementSet* set,
                                         os::IUnknown* owner)
    : m_owner(owner), m_executor(executor), m_set(set) {}

CStorageTransaction::~CStorageTransaction() {
    ZK_ASSERT_THREAD(m_thread);
    // m_owner is released only after this body, so the executor can still be reached. The queued
    // commit gets the set, the number and the sink, not the transaction, which is gone when it
    // runs.
    if (m_begun) (void)Commit();
}

void CStorageTransaction::AssertValidState() const { assert(!m_begun || m_savepoint != 0); }

HRESULT CStorageTransaction::Begin() {
    ZK_ASSERT_THREAD(m_thread);
    os::DebugOutput(u"CStorageTransaction::Begin");
    if (m_begun || !m_executor || m_savepoint != 0) return E_FAIL;
    m_savepoint = m_set->AllocateSavepointId();
    // Zero means no number is held, so the transaction stays idle here and a later Begin may try
    // again.
    if (m_savepoint == 0) return E_FAIL;
    HRESULT hr = m_executor->Submit(
        std::make_unique<CBeginTransactionOperation>(m_set, m_savepoint, m_sink));
    if (FAILED(hr)) {
        // Nothing was queued: the number goes back, or every later Begin would fail.
        (void)m_set->FreeSavepointId(m_savepoint);
        m_savepoint = 0;
        return hr;
    }
    m_begun = true;
    AssertValidState();
    return S_OK;
}

HRESULT CStorageTransaction::IsBegun() {
    ZK_ASSERT_THREAD(m_thread);
    return m_begun ? S_OK : S_FALSE;
}

HRESULT CStorageTransaction::Commit() {
    ZK_ASSERT_THREAD(m_thread);
    os::DebugOutput(u"CStorageTransaction::Commit");
    if (!m_begun || !m_executor) return E_FAIL;
    HRESULT hr = m_executor->Submit(
        std::make_unique<CCommitTransactionOperation>(m_set, m_savepoint, m_sink));
    if (FAILED(hr)) return hr;
    // The number now travels with the queued operation, so it is forgotten here and not given back
    // as after a refused Begin.
    m_savepoint = 0;
    m_begun = false;
    AssertValidState();
    return S_OK;
}

HRESULT CStorageTransaction::Rollback() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_begun || !m_executor) return E_FAIL;
    HRESULT hr = m_executor->Submit(
        std::make_unique<CRollbackTransactionOperation>(m_set, m_savepoint, m_sink));
    if (FAILED(hr)) return hr;
    m_savepoint = 0;
    m_begun = false;
    AssertValidState();
    return S_OK;
}

HRESULT CStorageTransaction::Submit(std::unique_ptr<CStorageCommand> command) {
    ZK_ASSERT_THREAD(m_thread);
    // Marked before the move, while the command is still held here; a null command goes on
    // unmarked for the executor to answer.
    if (command && m_begun) command->SetTransaction(m_savepoint);
    return m_executor->Submit(std::move(command));
}

}  // namespace ZkTorvane
