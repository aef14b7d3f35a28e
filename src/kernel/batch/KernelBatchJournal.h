// CKernelBatchJournal: the kernel's batch operation journal as the host drives
// it. Its three kernel methods open, ask and end the journal, firing
// PropertyChanged(24) when it opens or closes; the kernel timer flushes a
// journal left quiet, and the shut-down ends it and lets its transaction go
// while the executor still runs. Owned by the kernel object, which forwards
// here; interface thread.
#pragma once

#include <cstdint>

#include "kernel/BatchOperationJournalInterfaces.h"
#include "kernel/TorvaneInterfaces.h"
#include "kernel/batch/BatchOperationJournal.h"
#include "kernel/events/TorvaneEventFirer.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommandProcessor;
class CStatementSet;

class CKernelBatchJournal final {
public:
    // The id of PropertyChanged for the journal's state.
    static constexpr uint32_t kPropertyId = 24;

    // The journal's transactions run on executor over statements. REQUIRES:
    // every pointer outlives the object; kernel is the events' sender.
    // Interface thread.
    CKernelBatchJournal(ITorvane* kernel, CTorvaneEventFirer* events, CCommandProcessor* executor,
                        CStatementSet* statements);
    CKernelBatchJournal(const CKernelBatchJournal&) = delete;
    CKernelBatchJournal& operator=(const CKernelBatchJournal&) = delete;

    // The category manager's lists, which the journal fires into. Interface thread.
    void SetCategoryMgr(IBatchJournalEventTarget* target);
    // S_FALSE when open already; else opens it, fires PropertyChanged(24), S_OK.
    // Interface thread.
    HRESULT StartBatchOperationJournal();
    // S_OK while open, else S_FALSE. Interface thread.
    HRESULT IsBatchOperationJournalStarted();
    // S_FALSE when not open (a quiet flush firing counts as open: its
    // listener's end keeps the journal closed after it); else flushes it
    // (CBatchOperationJournal::Flush) and answers the flush: S_OK after firing, S_FALSE with
    // nothing recorded, E_FAIL without a category manager (still open). PropertyChanged(24) fires
    // when it closed. Interface thread.
    HRESULT EndBatchOperationJournal();
    // The kernel timer's tick: a journal quiet for more than 5000 ms flushes
    // and stays open. Interface thread.
    void OnTimer();
    // Shut-down, before the executor stops: ends an open journal as
    // EndBatchOperationJournal does and lets its transaction go, so no savepoint
    // outlives the executor. Interface thread.
    void Shutdown();
    // The journal the category manager's router offers its events to.
    // Interface thread.
    CBatchOperationJournal* GetJournal();

private:
    ITorvane* const m_kernel;
    CTorvaneEventFirer* const m_events;
    CBatchOperationJournal m_journal GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
