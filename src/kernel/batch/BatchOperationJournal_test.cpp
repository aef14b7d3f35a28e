/*
 * Runs CBatchOperationJournal against two fakes, a storage transaction and an event target, that
 * write into one shared log, so a single vector comparison checks both what happened and in which
 * order. A test opens the journal with Start, records task arrays or object changes for named
 * views and categories, then flushes it or advances the fake clock. A record call answers 1 when
 * the journal took the record and 0 when it did not. The first task record of a period begins the
 * transaction, and the flush commits it before the target hears of any event.
 */
#include "kernel/batch/BatchOperationJournal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "task/basic/TaskBasic.h"
#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

// A view or category as the journal sees it: an object with a name.
struct INamed : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5D0C4A1E-7B39-4F6A-9C2E-1A8B3E6D4F70");
    virtual const std::string& Name() = 0;

protected:
    // Protected and non-virtual, so a view cannot be deleted through an INamed pointer; its life
    // is left to the reference count.
    ~INamed() = default;
};

// Leaves the reference counting to os::ComObject<CNamed>, which is what the tests create. The
// protected destructor keeps a bare CNamed from being declared as a local variable.
class CNamed : public INamed {
public:
    using Interfaces = os::InterfaceMap<INamed>;
    explicit CNamed(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() override { return m_name; }

protected:
    ~CNamed() = default;

private:
    std::string m_name;
};

// The downcast is unchecked. It holds because the views and categories recorded in these tests are
// CNamed objects; recording an object of another type would make it undefined behavior.
std::string NameOf(os::IUnknown* object) { return static_cast<INamed*>(object)->Name(); }

// The category side: logs each event with the object's name (read from the
// object, so a freed one shows under ASan) and keeps the tasks it was given.
class CEventTarget final : public IBatchJournalEventTarget {
public:
    explicit CEventTarget(std::vector<std::string>* log) : m_log(log) {}
    void FireViewTaskInserted(os::IUnknown* view, ITaskBasic** tasks, uint32_t count) override {
        Tasks("ViewInserted", view, tasks, count);
    }
    void FireViewTaskRemoved(os::IUnknown* view, ITaskBasic** tasks, uint32_t count) override {
        Tasks("ViewRemoved", view, tasks, count);
    }
    void FireCategoryTaskInserted(os::IUnknown* category, ITaskBasic** tasks,
                                  uint32_t count) override {
        Tasks("CategoryInserted", category, tasks, count);
    }
    void FireCategoryTaskRemoved(os::IUnknown* category, ITaskBasic** tasks,
                                 uint32_t count) override {
        Tasks("CategoryRemoved", category, tasks, count);
    }
    void FireViewTaskSelectedChanged(os::IUnknown* view) override {
        m_log->push_back("Selected " + NameOf(view));
    }
    void FireViewUnreadTaskCountChanged(os::IUnknown* view) override {
        m_log->push_back("Unread " + NameOf(view));
    }
    void FireViewTaskGrouped(os::IUnknown* view) override {
        m_log->push_back("Grouped " + NameOf(view));
    }

    // The tasks of the last task event, and what the next one does while firing.
    std::vector<ITaskBasic*> tasks;
    std::function<void()> onTasks;

private:
    // Shared by the four task events. The array is copied because a test looks at it after the
    // flush has returned; the copy holds plain pointers without references, so afterwards the
    // tests compare addresses and do not call through them.
    void Tasks(const char* event, os::IUnknown* object, ITaskBasic** given, uint32_t count) {
        m_log->push_back(std::string(event) + " " + NameOf(object) + " x" + std::to_string(count));
        tasks.assign(given, given + count);
        for (ITaskBasic* task : tasks) {
            // The id is thrown away: the call is there to read the task itself, so that one
            // released too early shows under ASan, as the name does for a view.
            int64_t id = 0;
            (void)task->GetId(&id);
        }
        // The hook is emptied before it runs, so it fires once, and an event raised from inside it
        // would not enter it again.
        if (onTasks) std::exchange(onTasks, nullptr)();
    }

    std::vector<std::string>* m_log;
};

// The storage transaction, logging its begins and commits.
class CTransactionLog : public IStorageTransaction {
public:
    using Interfaces = os::InterfaceMap<IStorageTransaction>;
    HRESULT Begin() override {
        log->push_back("Begin");
        begun = true;
        return S_OK;
    }
    HRESULT IsBegun() override { return begun ? S_OK : S_FALSE; }
    HRESULT Commit() override {
        log->push_back("Commit");
        begun = false;
        return S_OK;
    }
    HRESULT Rollback() override { return E_FAIL; }
    // Has to be set before the first Begin or Commit, which write through it unchecked; the
    // fixture's factory sets it right after creating the object.
    std::vector<std::string>* log = nullptr;
    bool begun = false;

protected:
    ~CTransactionLog() = default;
};

// Holds a journal wired to the logging fakes, plus two views, one category and five tasks. Members
// are destroyed in reverse order, so the journal goes before the target, the log and the clock
// declared above it.
class BatchOperationJournalTest : public ::testing::Test {
protected:
    BatchOperationJournalTest() {
        m_journal.SetCategoryMgr(&m_target);
        m_view = View("v1");
        m_other = View("v2");
        m_category = View("c1");
        for (int i = 0; i < 5; ++i) {
            os::ComPtr<CTaskBasic> basic;
            // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function
            // and cannot be used in a constructor.
            EXPECT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
            // m_tasks keeps the reference while m_raw repeats the same pointers in the same order,
            // as the plain array that the record calls take.
            m_tasks.emplace_back(static_cast<ITaskBasic*>(basic.Get()));
            m_raw.push_back(m_tasks.back().Get());
        }
    }
    // Makes categories as well as views, since the fakes need nothing from either but a name.
    static os::ComPtr<os::IUnknown> View(const char* name) {
        return os::ComPtr<os::IUnknown>(os::ComObject<CNamed>::Create(name).Get());
    }
    // The array from task number first on. The caller keeps first plus the count within the five
    // tasks: Insert(view, 2, 3) records tasks 3 and 4.
    ITaskBasic** Tasks(size_t first = 0) { return m_raw.data() + first; }
    uint32_t Insert(os::IUnknown* view, uint32_t count, size_t first = 0) {
        return m_journal.RecordViewTaskIds(view, Tasks(first), count, kJournalTaskInserted);
    }

    zk::testing::FakeClock m_clock;
    std::vector<std::string> m_log;
    CEventTarget m_target{&m_log};
    // The factory counts its calls so that a test can tell a reused transaction from a new one. It
    // must not run while the journal is being constructed: m_transactionsMade is initialised later
    // and would go back to 0.
    CBatchOperationJournal m_journal{[this] {
        auto transaction = os::ComObject<CTransactionLog>::Create();
        transaction->log = &m_log;
        ++m_transactionsMade;
        return os::ComPtr<IStorageTransaction>(transaction.Get());
    }};
    int m_transactionsMade = 0;
    os::ComPtr<os::IUnknown> m_view, m_other, m_category;
    std::vector<os::ComPtr<ITaskBasic>> m_tasks;
    std::vector<ITaskBasic*> m_raw;
};

// Start answers 0 when it opened the journal and 1 when it was open already; the second call must
// not drop the record made in between.
TEST_F(BatchOperationJournalTest, StartTwiceKeepsWhatWasRecorded) {
    EXPECT_EQ(m_journal.Start(), 0u);
    EXPECT_EQ(Insert(m_view.Get(), 1), 1u);
    EXPECT_EQ(m_journal.Start(), 1u);
    EXPECT_TRUE(m_journal.IsStarted());
    EXPECT_EQ(m_journal.Flush(), S_OK);
    EXPECT_FALSE(m_journal.IsStarted());
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin", "Commit", "ViewInserted v1 x1"}));
}

// 3 then 2 tasks of one view give one event with the 5 in record order; a task
// recorded twice is carried twice.
TEST_F(BatchOperationJournalTest, RecordsOfOneViewFireAsOneEventInRecordOrder) {
    (void)m_journal.Start();
    ASSERT_EQ(Insert(m_view.Get(), 3), 1u);
    ASSERT_EQ(Insert(m_view.Get(), 2, 3), 1u);
    ASSERT_EQ(m_journal.Flush(), S_OK);
    // The first call recorded tasks 0 to 2 and the second 3 and 4, so the event carries 3 + 2 = 5
    // tasks, equal to m_raw element by element.
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin", "Commit", "ViewInserted v1 x5"}));
    EXPECT_EQ(m_target.tasks, m_raw);

    (void)m_journal.Start();
    ASSERT_EQ(Insert(m_view.Get(), 1), 1u);
    ASSERT_EQ(Insert(m_view.Get(), 1), 1u);
    ASSERT_EQ(m_journal.Flush(), S_OK);
    EXPECT_EQ(m_target.tasks, (std::vector<ITaskBasic*>{m_raw[0], m_raw[0]}));
    // The second period begins and commits again, but on the transaction object made for the
    // first.
    EXPECT_EQ(m_transactionsMade, 1) << "one transaction serves every open period";
}

TEST_F(BatchOperationJournalTest, ASelectionChangeIsHeldOnlyAfterATaskRecord) {
    (void)m_journal.Start();
    EXPECT_EQ(m_journal.RecordObject(m_view.Get(), kJournalTaskSelectedChanged), 0u)
        << "alone, it fires at once";
    // The task record may belong to another view: one for v2 is enough for the journal to hold
    // v1's selection change.
    ASSERT_EQ(Insert(m_other.Get(), 1), 1u);
    // Three records of the same change on the same view collapse into the one "Selected v1" at the
    // end of the log.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_journal.RecordObject(m_view.Get(), kJournalTaskSelectedChanged), 1u);
    ASSERT_EQ(m_journal.Flush(), S_OK);
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"Begin", "Commit", "ViewInserted v2 x1", "Selected v1"}));
}

// Insertions before removals, views before categories, then selection, unread
// and grouping, whatever the order of recording; the commit before them all.
TEST_F(BatchOperationJournalTest, TheFlushFiresInItsOrderAfterTheCommit) {
    (void)m_journal.Start();
    // The four task records use the counts 1, 2, 3 and 4, so each log line can be matched to the
    // call it came from. This first one also lets the object records after it be held.
    ASSERT_EQ(m_journal.RecordCategoryTaskIds(m_category.Get(), Tasks(), 1, kJournalTaskRemoved),
              1u);
    ASSERT_EQ(m_journal.RecordObject(m_view.Get(), kJournalTaskGrouped), 1u);
    ASSERT_EQ(m_journal.RecordObject(m_view.Get(), kJournalUnreadTaskCountChanged), 1u);
    ASSERT_EQ(m_journal.RecordObject(m_other.Get(), kJournalTaskSelectedChanged), 1u);
    ASSERT_EQ(m_journal.RecordViewTaskIds(m_view.Get(), Tasks(), 2, kJournalTaskRemoved), 1u);
    ASSERT_EQ(m_journal.RecordCategoryTaskIds(m_category.Get(), Tasks(), 3, kJournalTaskInserted),
              1u);
    // Recorded last, yet fired first.
    ASSERT_EQ(Insert(m_view.Get(), 4), 1u);
    ASSERT_EQ(m_journal.Flush(), S_OK);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin", "Commit", "ViewInserted v1 x4",
                                               "CategoryInserted c1 x3", "ViewRemoved v1 x2",
                                               "CategoryRemoved c1 x1", "Selected v2", "Unread v1",
                                               "Grouped v1"}));
}

// The gap rule measures the quiet since the last record: 5000 ms holds, 5001
// flushes with the record that came late, and the journal opens again empty.
TEST_F(BatchOperationJournalTest, ARecordAfterMoreThanFiveSecondsOfQuietFlushes) {
    (void)m_journal.Start();
    ASSERT_EQ(Insert(m_view.Get(), 1), 1u);
    m_clock.Advance(5000);
    // This record comes at exactly 5000 ms, which still holds, and it restarts the measure of
    // quiet; the next wait counts from here.
    ASSERT_EQ(Insert(m_view.Get(), 1), 1u);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin"}));
    m_clock.Advance(6000);
    ASSERT_EQ(Insert(m_view.Get(), 1), 1u);
    // The late record joins the flush it causes: 1 + 1 + 1 = 3 tasks in one event.
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin", "Commit", "ViewInserted v1 x3"}));
    EXPECT_TRUE(m_journal.IsStarted());
    // A selection change serves as the probe for emptiness, since it is refused while no task
    // record is pending.
    EXPECT_EQ(m_journal.RecordObject(m_view.Get(), kJournalTaskSelectedChanged), 0u)
        << "open and empty";
    ASSERT_EQ(Insert(m_other.Get(), 1), 1u);
    EXPECT_EQ(m_log.back(), "Begin") << "a new transaction period";
}

// The kernel timer's flush: only a journal that holds records and has been
// quiet for more than 5000 ms, which then stays open.
TEST_F(BatchOperationJournalTest, FlushIfQuietFlushesOnlyAQuietJournalWithRecords) {
    EXPECT_FALSE(m_journal.FlushIfQuiet()) << "closed";
    (void)m_journal.Start();
    // Time alone is not enough: 6000 ms pass in an open journal, but there is nothing to flush.
    m_clock.Advance(6000);
    EXPECT_FALSE(m_journal.FlushIfQuiet()) << "nothing recorded";
    (void)m_journal.Flush();
    (void)m_journal.Start();
    ASSERT_EQ(Insert(m_view.Get(), 1), 1u);
    m_clock.Advance(5000);
    EXPECT_FALSE(m_journal.FlushIfQuiet());
    // Brings the quiet to 5001 ms, the first value past the limit.
    m_clock.Advance(1);
    EXPECT_TRUE(m_journal.FlushIfQuiet());
    // Unlike Flush, which closes the journal, the quiet flush leaves it open.
    EXPECT_TRUE(m_journal.IsStarted());
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin", "Commit", "ViewInserted v1 x1"}));
}

// Flush answers S_FALSE both for a closed journal and for an open empty one, but it still closes
// the latter. The empty log shows that Start alone begins no transaction.
TEST_F(BatchOperationJournalTest, NothingRecordedAnswersSFalseAndFiresNothing) {
    EXPECT_EQ(m_journal.Flush(), S_FALSE) << "closed";
    (void)m_journal.Start();
    EXPECT_EQ(m_journal.Flush(), S_FALSE);
    EXPECT_FALSE(m_journal.IsStarted());
    EXPECT_TRUE(m_log.empty());
}

// A count of 0 is taken: the kind is pending and the transaction begun, but
// no event fires for the view.
TEST_F(BatchOperationJournalTest, ACountOfZeroBeginsTheTransactionAndFiresNothing) {
    (void)m_journal.Start();
    EXPECT_EQ(Insert(m_view.Get(), 0), 1u);
    // Taken because the empty insertion already counts as a pending task record.
    EXPECT_EQ(m_journal.RecordObject(m_view.Get(), kJournalTaskSelectedChanged), 1u);
    EXPECT_EQ(m_journal.Flush(), S_OK);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin", "Commit", "Selected v1"}));
}

// Each case must leave no trace, neither a pending record nor a begun transaction. The log is not
// cleared between cases, so one stray line would fail the later ones too.
TEST_F(BatchOperationJournalTest, RecordsItDoesNotHandleAreNotTakenAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<uint32_t()> record;
    } cases[] = {
        {"closed", [&] { return Insert(m_view.Get(), 1); }},
        {"task kind 0", [&] { return m_journal.RecordViewTaskIds(m_view.Get(), Tasks(), 1, 0); }},
        {"task kind 4", [&] { return m_journal.RecordViewTaskIds(m_view.Get(), Tasks(), 1, 4); }},
        {"task kind 17",
         [&] { return m_journal.RecordCategoryTaskIds(m_category.Get(), Tasks(), 1, 17); }},
        {"task kind -1", [&] { return m_journal.RecordViewTaskIds(m_view.Get(), Tasks(), 1, -1); }},
        {"no view", [&] { return Insert(nullptr, 1); }},
        {"no array", [&] { return m_journal.RecordViewTaskIds(m_view.Get(), nullptr, 2, 1); }},
        {"object kind 2", [&] { return m_journal.RecordObject(m_view.Get(), 2); }},
        {"object kind 32", [&] { return m_journal.RecordObject(m_view.Get(), 32); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The std::string makes this compare the text, not two pointers. The closed case has to
        // stay first or follow a flush, as it relies on a journal that nobody has opened.
        if (c.name != std::string("closed")) (void)m_journal.Start();
        EXPECT_EQ(c.record(), 0u);
        // Also closes the journal, so the next case starts from a fresh one.
        EXPECT_EQ(m_journal.Flush(), S_FALSE) << "nothing pending";
        EXPECT_TRUE(m_log.empty());
    }
}

TEST_F(BatchOperationJournalTest, WithoutACategoryMgrTheFlushFailsAndKeepsTheRecords) {
    m_journal.SetCategoryMgr(nullptr);
    (void)m_journal.Start();
    ASSERT_EQ(Insert(m_view.Get(), 2), 1u);
    EXPECT_EQ(m_journal.Flush(), E_FAIL);
    EXPECT_TRUE(m_journal.IsStarted());
    m_clock.Advance(6000);
    // The 6000 ms of quiet make this record try a flush. That fails for want of a target, yet the
    // record is kept with the earlier two.
    ASSERT_EQ(Insert(m_view.Get(), 1), 1u) << "the gap rule's flush fails too";
    EXPECT_TRUE(m_journal.IsStarted());
    m_journal.SetCategoryMgr(&m_target);
    EXPECT_EQ(m_journal.Flush(), S_OK);
    // 2 + 1 = 3 tasks, and a single Commit: the two failed flushes gave up before committing.
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin", "Commit", "ViewInserted v1 x3"}));
}

// Listeners of the flush that raise events of their own find the journal
// closed: those fire at once.
TEST_F(BatchOperationJournalTest, EventsRaisedDuringTheFlushAreNotTaken) {
    (void)m_journal.Start();
    ASSERT_EQ(Insert(m_view.Get(), 1), 1u);
    // Starts at 2, an answer no record call here gives, so a hook that did not run fails the check
    // as well.
    uint32_t taken = 2;
    m_target.onTasks = [&] { taken = Insert(m_other.Get(), 1); };
    ASSERT_EQ(m_journal.Flush(), S_OK);
    EXPECT_EQ(taken, 0u);
}

// Views, categories and tasks whose owners let go of them inside the batch
// stay whole until the flush has fired them.
TEST_F(BatchOperationJournalTest, RecordedObjectsStayAliveUntilTheFlush) {
    (void)m_journal.Start();
    ASSERT_EQ(Insert(m_view.Get(), 2), 1u);
    ASSERT_EQ(m_journal.RecordObject(m_view.Get(), kJournalTaskGrouped), 1u);
    // Drops the fixture's own references. From here m_raw is backed by the journal's hold alone,
    // and the fakes read the name and the ids during the flush.
    m_view = nullptr;
    m_tasks.clear();
    ASSERT_EQ(m_journal.Flush(), S_OK);
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"Begin", "Commit", "ViewInserted v1 x2", "Grouped v1"}));
}

// Two views whose addresses share their low 32 bits keep their own tasks: in
// one sparse allocation 4 GiB apart, of which only their two pages are touched.
TEST_F(BatchOperationJournalTest, ViewsFourGigabytesApartKeepTheirOwnTasks) {
    constexpr size_t kApart = size_t{1} << 32;
    // The array is left uninitialised, since clearing it would touch the whole 4 GiB. The nothrow
    // form gives null when the space cannot be had, which skips the test.
    std::unique_ptr<char[]> space(new (std::nothrow) char[kApart + sizeof(CNamed) * 2]);
    if (!space) GTEST_SKIP() << "no 4 GiB of address space";
    struct Placed {
        explicit Placed(void* at, const char* name)
            : object(new (at) os::ComObject<CNamed>(name)) {}
        // Ends the object without freeing memory, which belongs to space; space is declared
        // earlier and so is released after both objects.
        ~Placed() { object->~ComObject(); }
        os::ComObject<CNamed>* object;
    };
    // Outlives the journal's hold on both: the journal lets go at the flush.
    Placed low(space.get(), "low");
    Placed high(space.get() + kApart, "high");
    (void)m_journal.Start();
    os::IUnknown* lowView = static_cast<INamed*>(low.object);
    os::IUnknown* highView = static_cast<INamed*>(high.object);
    ASSERT_EQ(Insert(lowView, 2), 1u);
    // Takes tasks 2 to 4. If the journal told views apart by the low 32 bits of the address, both
    // records would merge into one event of 2 + 3 = 5 tasks.
    ASSERT_EQ(Insert(highView, 3, 2), 1u);
    ASSERT_EQ(m_journal.Flush(), S_OK);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Begin", "Commit", "ViewInserted low x2",
                                               "ViewInserted high x3"}));
}

}  // namespace
}  // namespace ZkTorvane
