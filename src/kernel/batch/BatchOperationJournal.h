// CBatchOperationJournal: while a host carries out a batch, it holds the
// category manager's task insertions and removals, and after the first of them
// the selection, unread-count and grouping events, and fires them aggregated
// at its flush: one TaskInserted or TaskRemoved per view and category with all
// its tasks, one selection, unread-count and grouping event per view. The first
// insertion or removal of an open period begins a storage transaction, which
// the flush commits before anything fires, so the storage commands between run
// in one transaction. A member of the kernel object; interface thread.
//
// Every recorded task, view and category is held by a reference until the
// flush (a task once per run of records of it, not once per entry), and views
// and categories are keyed by their full pointer.
//
// States:  closed --Start--> open --Flush--> closed
//          open --a record after more than kQuietMs of quiet (gap rule), or
//          FlushIfQuiet--> Flush, then Start: open and empty (closed when a
//          listener of that flush called End)
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/BatchOperationJournalInterfaces.h"
#include "kernel/batch/BatchJournalTaskMap.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageTransaction.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

class CBatchOperationJournal final : public IBatchOperationJournal {
public:
    // Makes the storage transaction of the journal; null when none can be had
    // (recording and firing go on without one).
    using TransactionFactory = std::function<os::ComPtr<IStorageTransaction>()>;
    // The longest quiet stretch between records an open journal holds.
    static constexpr uint32_t kQuietMs = 5000;

    // Closed, empty, no category manager, no transaction. Interface thread.
    explicit CBatchOperationJournal(TransactionFactory makeTransaction);
    // Flushes an open journal, then lets the transaction go.
    ~CBatchOperationJournal();
    CBatchOperationJournal(const CBatchOperationJournal&) = delete;
    CBatchOperationJournal& operator=(const CBatchOperationJournal&) = delete;

    // The lists the flush fires into; not counted (the category manager's counts
    // are the kernel's). REQUIRES: outlives the journal or is replaced first.
    // Interface thread.
    void SetCategoryMgr(IBatchJournalEventTarget* target);
    // 1 when open already (nothing changes); else opens it empty, the last
    // record tick now, and answers 0. Interface thread.
    uint32_t Start();
    // Closes the journal and fires what it holds (IBatchJournalEventTarget),
    // after committing the transaction when tasks were recorded: insertions
    // (views, then categories), removals, selection, unread-count and grouping
    // events. Listeners' events during the flush fire at once. S_OK after a
    // flush; S_FALSE when closed or nothing is pending (then closed); E_FAIL
    // without a category manager while events are pending, the journal staying
    // open with its records. Interface thread.
    [[nodiscard]] HRESULT Flush();
    // An open journal holding records quiet for more than kQuietMs since its
    // last record is flushed and opened again empty. True when it flushed.
    // Interface thread.
    bool FlushIfQuiet();
    // The host's end: Flush, and a quiet flush firing now (whose listener ends
    // the journal) leaves it closed instead of opening it again. Interface thread.
    [[nodiscard]] HRESULT End();
    // True while a quiet flush fires and End was not called since: the journal
    // is closed only to fire, and opens again after it. Interface thread.
    bool IsFlushingQuiet();
    // Lets the storage transaction go; REQUIRES a closed journal (a flush has
    // committed it), as at shut-down, before the executor stops. Interface thread.
    void ReleaseStorageTransaction();

    // IBatchOperationJournal. Interface thread.
    bool IsStarted() override;
    uint32_t RecordViewTaskIds(os::IUnknown* view, ITaskBasic** tasks, uint32_t count,
                               int32_t kind) override;
    uint32_t RecordCategoryTaskIds(os::IUnknown* category, ITaskBasic** tasks, uint32_t count,
                                   int32_t kind) override;
    uint32_t RecordObject(os::IUnknown* view, uint32_t kind) override;

private:
    using TaskMap = CBatchJournalTaskMap;
    // Views of one kind, each once, in the order of their first record.
    using ObjectList = std::vector<os::ComPtr<os::IUnknown>>;
    struct Records {
        TaskMap viewInserted;
        TaskMap viewRemoved;
        TaskMap categoryInserted;
        TaskMap categoryRemoved;
        ObjectList selected;
        ObjectList unread;
        ObjectList grouped;
        // The task an entry last took a reference to (see RecordTasks).
        ITaskBasic* lastHeld = nullptr;
    };

    // Appends tasks to object's entry of inserted (kind 1) or removed (kind 2).
    uint32_t RecordTasks(TaskMap* inserted, TaskMap* removed, os::IUnknown* object,
                         ITaskBasic** tasks, uint32_t count, int32_t kind);
    // The end of every taken record: after more than kQuietMs of quiet, Flush
    // (which fires this record too) and Start again; else the tick moves on.
    void ApplyGapRule();
    // Flush, then Start unless a listener ended the journal meanwhile.
    HRESULT FlushQuiet();
    void BeginStorageTransaction();
    void CommitStorageTransaction();
    // Fires each entry of map with its tasks, in key order.
    static void FireTasks(IBatchJournalEventTarget* target, TaskMap& map,
                          void (IBatchJournalEventTarget::*fire)(os::IUnknown*, ITaskBasic**,
                                                                 uint32_t));

    const TransactionFactory m_makeTransaction;
    bool m_open GUARDED_BY(m_thread) = false;
    uint32_t m_lastRecordTick GUARDED_BY(m_thread) = 0;
    uint32_t m_pendingKinds GUARDED_BY(m_thread) = 0;
    Records m_records GUARDED_BY(m_thread);
    IBatchJournalEventTarget* m_target GUARDED_BY(m_thread) = nullptr;
    // A quiet flush fires, not ended yet; the host's ends so far (see FlushQuiet).
    bool m_quietFlushing GUARDED_BY(m_thread) = false;
    uint32_t m_ends GUARDED_BY(m_thread) = 0;
    // Made on first need; kept across open periods.
    os::ComPtr<IStorageTransaction> m_transaction GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
