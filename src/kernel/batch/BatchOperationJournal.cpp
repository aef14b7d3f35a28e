/*
 * Gathers the events of a batch and fires them aggregated into the category manager. Records enter
 * through RecordTasks and RecordObject, which set a bit in m_pendingKinds and end in ApplyGapRule;
 * that either moves the tick on or flushes. Flush takes the records out of the members, closes the
 * journal, commits the storage transaction and only then fires, so listeners may call back into
 * the journal. FlushQuiet wraps Flush to open the journal again, unless End was called meanwhile.
 */
#include "kernel/batch/BatchOperationJournal.h"

#include <algorithm>
#include <utility>

#include "platform/Clock.h"

namespace ZkTorvane {

namespace {

constexpr uint32_t kTaskKinds = kJournalTaskInserted | kJournalTaskRemoved;

}  // namespace

CBatchOperationJournal::CBatchOperationJournal(TransactionFactory makeTransaction)
    : m_makeTransaction(std::move(makeTransaction)) {}

CBatchOperationJournal::~CBatchOperationJournal() {
    ZK_ASSERT_THREAD(m_thread);
    // Fires into m_target, so the category manager must still be alive here if records are
    // pending.
    if (m_open) (void)Flush();
    m_transaction = nullptr;
}

void CBatchOperationJournal::SetCategoryMgr(IBatchJournalEventTarget* target) {
    ZK_ASSERT_THREAD(m_thread);
    m_target = target;
}

uint32_t CBatchOperationJournal::Start() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_open) return 1;
    m_open = true;
    m_lastRecordTick = os::TickCount();
    m_pendingKinds = 0;
    // Clears lastHeld along with the lists: a pointer left from an earlier period would make the
    // next record of that task take no reference.
    m_records = Records();
    return 0;
}

bool CBatchOperationJournal::IsStarted() {
    ZK_ASSERT_THREAD(m_thread);
    return m_open;
}

uint32_t CBatchOperationJournal::RecordViewTaskIds(os::IUnknown* view, ITaskBasic** tasks,
                                                   uint32_t count, int32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    return RecordTasks(&m_records.viewInserted, &m_records.viewRemoved, view, tasks, count, kind);
}

uint32_t CBatchOperationJournal::RecordCategoryTaskIds(os::IUnknown* category, ITaskBasic** tasks,
                                                       uint32_t count, int32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    return RecordTasks(&m_records.categoryInserted, &m_records.categoryRemoved, category, tasks,
                       count, kind);
}

uint32_t CBatchOperationJournal::RecordTasks(TaskMap* inserted, TaskMap* removed,
                                             os::IUnknown* object, ITaskBasic** tasks,
                                             uint32_t count, int32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    // A record of a closed journal would sit unfired until the next Start empties it.
    if (!m_open || !object || (count != 0 && !tasks)) return 0;
    // Exactly one kind is taken; both bits together are refused, since a record goes into one map.
    if (kind != kJournalTaskInserted && kind != kJournalTaskRemoved) return 0;
    // Tested before this record's bit is set below, so only the first insertion or removal of an
    // open period begins the transaction. A count of 0 makes no entry but still begins it and
    // marks the kind pending.
    if (!(m_pendingKinds & kTaskKinds)) BeginStorageTransaction();
    if (count != 0) {
        TaskMap::Entry& entry =
            (kind == kJournalTaskInserted ? inserted : removed)->EntryOf(object);
        // Task A recorded for two views and then a category, one call each, is listed three times
        // but held once, by the first view's entry. Calls with A and B for two views hold A, B, A,
        // B, as the run breaks at each change. One reference is enough because the entries of a
        // period are let go together.
        for (uint32_t i = 0; i < count; ++i) {
            entry.tasks.push_back(tasks[i]);
            // One reference per run of records of a task (its views and its
            // category record it in turn): the run's first entry holds it.
            if (tasks[i] == m_records.lastHeld) continue;
            entry.held.emplace_back(tasks[i]);
            m_records.lastHeld = tasks[i];
        }
    }
    m_pendingKinds |= static_cast<uint32_t>(kind);
    // Last, so that a flush started here also fires the record just stored.
    ApplyGapRule();
    return 1;
}

uint32_t CBatchOperationJournal::RecordObject(os::IUnknown* view, uint32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    // Held only once a task insertion or removal has been: alone, it fires at once.
    if (!m_open || m_pendingKinds == 0 || !view) return 0;
    ObjectList* list = kind == kJournalTaskSelectedChanged      ? &m_records.selected
                       : kind == kJournalUnreadTaskCountChanged ? &m_records.unread
                       : kind == kJournalTaskGrouped            ? &m_records.grouped
                                                                : nullptr;
    if (!list) return 0;
    m_pendingKinds |= kind;
    if (std::none_of(list->begin(), list->end(),
                     [view](const os::ComPtr<os::IUnknown>& held) { return held.Get() == view; }))
        list->emplace_back(view);
    ApplyGapRule();
    return 1;
}

void CBatchOperationJournal::ApplyGapRule() {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t now = os::TickCount();
    // The unsigned difference survives the tick's wrap: from 4294967000 to 704 it gives 1000,
    // still within kQuietMs. A gap of exactly 5000 does not flush.
    if (static_cast<uint32_t>(now - m_lastRecordTick) <= kQuietMs) {
        m_lastRecordTick = now;
        return;
    }
    // Without a category manager the flush fails and the records keep accumulating.
    (void)FlushQuiet();
}

// If Flush fails for want of a category manager, the journal is still open and Start leaves its
// records alone. Likewise, a journal that a listener has opened and left open keeps what it
// recorded.
HRESULT CBatchOperationJournal::FlushQuiet() {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t ends = m_ends;
    const bool outer = std::exchange(m_quietFlushing, true);
    const HRESULT hr = Flush();
    m_quietFlushing = outer;
    // A listener that ended the batch while the events fired keeps it ended.
    if (m_ends == ends) (void)Start();
    return hr;
}

HRESULT CBatchOperationJournal::End() {
    ZK_ASSERT_THREAD(m_thread);
    // Raised before the flush so that a FlushQuiet further up the stack sees the change and does
    // not start again. In that case the journal is usually closed already and Flush answers
    // S_FALSE.
    ++m_ends;
    m_quietFlushing = false;
    return Flush();
}

bool CBatchOperationJournal::IsFlushingQuiet() {
    ZK_ASSERT_THREAD(m_thread);
    return m_quietFlushing;
}

bool CBatchOperationJournal::FlushIfQuiet() {
    ZK_ASSERT_THREAD(m_thread);
    // An open journal with nothing pending is left as it is, however long it has been quiet. This
    // also rules out S_FALSE from the flush below, so success there means events were fired.
    if (!m_open || m_pendingKinds == 0) return false;
    if (static_cast<uint32_t>(os::TickCount() - m_lastRecordTick) <= kQuietMs) return false;
    return SUCCEEDED(FlushQuiet());
}

void CBatchOperationJournal::ReleaseStorageTransaction() {
    ZK_ASSERT_THREAD(m_thread);
    m_transaction = nullptr;
}

void CBatchOperationJournal::BeginStorageTransaction() {
    ZK_ASSERT_THREAD(m_thread);
    // A transaction from an earlier period is used again; if the factory gave null, the next
    // period's first task record asks it once more.
    if (!m_transaction && m_makeTransaction) m_transaction = m_makeTransaction();
    // A transaction that cannot be had or begun leaves the commands to run on their own.
    if (m_transaction && m_transaction->IsBegun() == S_FALSE) (void)m_transaction->Begin();
}

void CBatchOperationJournal::CommitStorageTransaction() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_transaction) (void)m_transaction->Commit();
}

HRESULT CBatchOperationJournal::Flush() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_open || m_pendingKinds == 0) {
        m_open = false;
        return S_FALSE;
    }
    // Kept in a local, so a listener that replaces the category manager does not redirect the rest
    // of this flush. The null test comes before the records are taken out, which leaves them in
    // place on failure.
    IBatchJournalEventTarget* const target = m_target;
    if (!target) return E_FAIL;
    // Closed before anything fires: what listeners raise now fires at once, and
    // a Start of theirs opens an empty journal.
    Records records = std::exchange(m_records, Records());
    const uint32_t kinds = std::exchange(m_pendingKinds, 0);
    m_open = false;
    if (kinds & kTaskKinds) CommitStorageTransaction();
    // The order between kinds is fixed and not that of recording: a task removed from a view and
    // then inserted again within one period is fired as inserted first, then removed.
    if (kinds & kJournalTaskInserted) {
        FireTasks(target, records.viewInserted, &IBatchJournalEventTarget::FireViewTaskInserted);
        FireTasks(target, records.categoryInserted,
                  &IBatchJournalEventTarget::FireCategoryTaskInserted);
    }
    if (kinds & kJournalTaskRemoved) {
        FireTasks(target, records.viewRemoved, &IBatchJournalEventTarget::FireViewTaskRemoved);
        FireTasks(target, records.categoryRemoved,
                  &IBatchJournalEventTarget::FireCategoryTaskRemoved);
    }
    for (const os::ComPtr<os::IUnknown>& view : records.selected)
        target->FireViewTaskSelectedChanged(view.Get());
    for (const os::ComPtr<os::IUnknown>& view : records.unread)
        target->FireViewUnreadTaskCountChanged(view.Get());
    for (const os::ComPtr<os::IUnknown>& view : records.grouped)
        target->FireViewTaskGrouped(view.Get());
    return S_OK;
}

void CBatchOperationJournal::FireTasks(IBatchJournalEventTarget* target, TaskMap& map,
                                       void (IBatchJournalEventTarget::*fire)(os::IUnknown*,
                                                                              ITaskBasic**,
                                                                              uint32_t)) {
    // The map belongs to the running Flush, not to m_records, so a listener that records anew
    // cannot change it during the walk. Entries are made only for a count above 0, so no event
    // goes out without tasks.
    map.ForEachInKeyOrder([&](TaskMap::Entry& entry) {
        (target->*fire)(entry.object.Get(), entry.tasks.data(),
                        static_cast<uint32_t>(entry.tasks.size()));
    });
}

}  // namespace ZkTorvane
