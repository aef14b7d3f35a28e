/*
 * Puts the host's start, ask and end calls, the timer tick and the shut-down on top of one
 * CBatchOperationJournal, and tells listeners when the journal opens or closes. Calls are checked
 * to come on one thread, so the journal needs no lock here.
 */
#include "kernel/batch/KernelBatchJournal.h"

#include "foundation/command/CommandProcessor.h"
#include "storage/StorageTransaction.h"
#include "storage/sql/StatementSet.h"

namespace ZkTorvane {

CKernelBatchJournal::CKernelBatchJournal(ITorvane* kernel, CTorvaneEventFirer* events,
                                         CCommandProcessor* executor, CStatementSet* statements)
    : m_kernel(kernel), m_events(events), m_journal([executor, statements] {
          // Runs when the journal asks for a transaction, not in this constructor; a failed
          // creation gives it a null pointer.
          os::ComPtr<IStorageTransaction> transaction;
          if (FAILED(CStorageTransaction::CreateInstance(executor, statements, transaction.Put())))
              return os::ComPtr<IStorageTransaction>();
          return transaction;
      }) {}

void CKernelBatchJournal::SetCategoryMgr(IBatchJournalEventTarget* target) {
    ZK_ASSERT_THREAD(m_thread);
    m_journal.SetCategoryMgr(target);
}

HRESULT CKernelBatchJournal::StartBatchOperationJournal() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_journal.Start() != 0) return S_FALSE;
    (void)m_events->FireTorvanePropertyChanged(m_kernel, kPropertyId);
    return S_OK;
}

HRESULT CKernelBatchJournal::IsBatchOperationJournalStarted() {
    ZK_ASSERT_THREAD(m_thread);
    return m_journal.IsStarted() ? S_OK : S_FALSE;
}

HRESULT CKernelBatchJournal::EndBatchOperationJournal() {
    ZK_ASSERT_THREAD(m_thread);
    // A quiet flush closes the journal only while it fires: a listener's end
    // then ends the open journal the host knows.
    if (!m_journal.IsStarted() && !m_journal.IsFlushingQuiet()) return S_FALSE;
    const HRESULT hr = m_journal.End();
    // Decided by the journal's state, not by hr: an empty journal closes with S_FALSE and is
    // announced, while a failed flush leaves it open and is not.
    if (!m_journal.IsStarted()) (void)m_events->FireTorvanePropertyChanged(m_kernel, kPropertyId);
    return hr;
}

void CKernelBatchJournal::OnTimer() {
    ZK_ASSERT_THREAD(m_thread);
    (void)m_journal.FlushIfQuiet();
}

void CKernelBatchJournal::Shutdown() {
    ZK_ASSERT_THREAD(m_thread);
    (void)EndBatchOperationJournal();
    // Comes after the end, whose flush still has to commit on this transaction.
    m_journal.ReleaseStorageTransaction();
}

CBatchOperationJournal* CKernelBatchJournal::GetJournal() {
    ZK_ASSERT_THREAD(m_thread);
    return &m_journal;
}

}  // namespace ZkTorvane
