/*
 * Tests the description-based search filter in two ways. Some tests run real searches against a
 * storage fixture and wait for the logging callbacks; others feed found tasks in directly to check
 * order, duplicates, union and argument errors. The fixture class stores the rows, starts the
 * category run and keeps three basics in memory, so a search can match tasks both in and out of
 * memory. Asynchronous tests pump until Complete arrives, then flush before comparing, so that a
 * surplus callback would show up.
 */
#include "category/CategoryViewSubsetFilter2.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "category/CategoryTestSupport.h"
#include "platform/text/Text.h"
#include "storage/task/TaskSearchLoadCommand.h"

namespace ZkTorvane {
namespace {

using testing::CategoryRun;

// Logs each ItemFound as "found" and each Complete as its result.
class CSearchLog : public ICategoryViewSubsetFilter2Callback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSubsetFilter2Callback>;
    void ItemFound(os::IUnknown*, uint32_t, os::IUnknown*) override { ++found; }
    void Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        // Results and cookies go into lists rather than single values, so a second Complete shows
        // as an extra entry instead of overwriting the first.
        results.push_back(result);
        cookies.push_back(cookie);
    }
    int found = 0;
    std::vector<HRESULT> results;
    std::vector<uint32_t> cookies;

protected:
    ~CSearchLog() = default;
};

// Logs each Complete as "plain" (cookie 0) or "refresh" (any other cookie).
class COrderLog : public ICategoryViewSubsetFilter2Callback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSubsetFilter2Callback>;
    // The list is borrowed, so a test must declare it before the log to make it outlive the log.
    explicit COrderLog(std::vector<std::string>* order) : m_order(order) {}
    void ItemFound(os::IUnknown*, uint32_t, os::IUnknown*) override {}
    void Complete(os::IUnknown*, HRESULT, uint32_t cookie) override {
        m_order->push_back(cookie ? "refresh" : "plain");
    }

protected:
    ~COrderLog() = default;

private:
    std::vector<std::string>* m_order;
};

// Stored tasks "abc" (id 1) and "xyz" (id 4) without category beside the
// fixture's; basics 1 to 3 kept.
class CategoryViewSubsetFilter2Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fixture.Init());
        ASSERT_TRUE(testing::Exec(m_fixture.db.db(),
                                  "INSERT INTO TaskBase(TaskId, Type, Status, Name, CategoryId, "
                                  "RemovingToRecycleTime) VALUES(1, 1, 7, 'abc', -1, 0), "
                                  "(4, 1, 7, 'xyz', -1, 0)"));
        m_run.Start();
        // Id n lands at index n - 1 of m_basics, which Found relies on. Task 4 is stored but gets
        // no basic, so a search matching it has something to load.
        for (int64_t id = 1; id <= 3; ++id) m_basics.push_back(m_run.owner.tasks.Add(id));
        m_description = Description();
    }
    // Each call makes a separate description, which lets a test build a filter that belongs to
    // another one. The check is an EXPECT because ASSERT macros cannot be used in a function that
    // returns a value.
    os::ComPtr<ICategoryViewDescription> Description() {
        os::ComPtr<ICategoryViewDescription> description;
        EXPECT_EQ(m_run.manager().CreateCategoryViewDescription(description.Put()), S_OK);
        return description;
    }
    static os::ComPtr<CCategoryViewSubsetFilter2> Filter(ICategoryViewDescription* description,
                                                         uint32_t kind, const char16_t* keyword) {
        os::ComPtr<os::IUnknown> made;
        EXPECT_EQ(description->CreateSubsetFilter(kind, keyword, made.Put()), S_OK);
        // The cast goes down through ICategoryViewSubsetFilter2 because the class has two
        // interface bases, and a pointer must return by the base it came from.
        return os::ComPtr<CCategoryViewSubsetFilter2>(static_cast<CCategoryViewSubsetFilter2*>(
            static_cast<ICategoryViewSubsetFilter2*>(static_cast<os::IUnknown*>(made.Get()))));
    }
    // Hands filter the kept basics of ids, as a search reports them.
    void Found(CCategoryViewSubsetFilter2* filter, std::vector<int> ids) {
        // Calls the request method directly, without a search. Ids must lie between 1 and 3, or
        // the index runs outside m_basics.
        for (int id : ids) filter->AppendFoundTask(static_cast<ITaskBasic*>(m_basics[id - 1]));
    }
    static std::vector<int64_t> Ids(CCategoryViewSubsetFilter2* filter) {
        std::vector<int64_t> ids;
        for (const auto& task : filter->FoundTasks()) ids.push_back(task->GetTaskId());
        return ids;
    }

    testing::TaskStorageFixture m_fixture;
    // Takes the address of m_fixture, so it is declared after it and destroyed before it. The
    // description below is released earlier still, while the run exists.
    CategoryRun m_run{&m_fixture};
    std::vector<CTaskBasic*> m_basics;
    os::ComPtr<ICategoryViewDescription> m_description;
};

TEST_F(CategoryViewSubsetFilter2Test, ASearchCompletesOnceWithItsCookieAndPlainOrRefresh) {
    // The refresh value changes only the command's priority, so both rounds expect the same single
    // result and cookie.
    for (uint32_t refresh : {0u, 1u}) {
        os::ComPtr<CCategoryViewSubsetFilter2> filter = Filter(m_description.Get(), 0, u"a%c");
        auto log = os::ComObject<CSearchLog>::Create();
        ASSERT_EQ(filter->FilterAsync(refresh, log.Get(), 6), S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !log->results.empty(); }));
        // Flushing after the first Complete gives a wrongly repeated one time to arrive before the
        // lists are compared.
        m_run.Flush();
        EXPECT_EQ(log->results, std::vector<HRESULT>{S_OK}) << refresh;
        EXPECT_EQ(log->cookies, std::vector<uint32_t>{6});
    }
}

// The double makes a basic for each match not in memory: the stored tasks a
// search matched. Keywords stay data; "_" and "%" stay wildcards.
TEST_F(CategoryViewSubsetFilter2Test, ASearchMakesTheBasicsOfItsMatchesNotInMemory) {
    // Pattern x_% matches "xyz": x, one character for the underscore, then the rest. That is task
    // 4, which is not in memory, so a basic is made. Pattern a_c matches "abc", but task 1 is
    // already kept and nothing is made. The keywords with a quote or a parameter-like mark must
    // match nothing yet still complete with S_OK. The last case uses the name of task 4 under kind
    // 1 and expects no match.
    const struct {
        uint32_t kind;
        const char16_t* keyword;
        std::vector<int64_t> made;
    } cases[] = {
        {0, u"x_%", {4}}, {0, u"a_c", {}}, {0, u"O'Neil", {}}, {0, u"$?1$", {}}, {1, u"xyz", {}}};
    for (const auto& c : cases) {
        // Drops what the previous case made. Otherwise the basic of task 4 from the first case
        // would still sit at index 3 and be counted in the next one.
        m_run.owner.tasks.basics.resize(3);
        os::ComPtr<CCategoryViewSubsetFilter2> filter =
            Filter(m_description.Get(), c.kind, c.keyword);
        auto log = os::ComObject<CSearchLog>::Create();
        ASSERT_EQ(filter->FilterAsync(0, log.Get(), 1), S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !log->results.empty(); }));
        m_run.Flush();
        EXPECT_EQ(log->results, std::vector<HRESULT>{S_OK}) << os::ToUtf8(c.keyword);
        std::vector<int64_t> made;
        // Indices 0 to 2 are the basics from SetUp, so whatever follows was made by this search.
        for (size_t i = 3; i < m_run.owner.tasks.basics.size(); ++i)
            made.push_back(m_run.owner.tasks.basics[i]->GetTaskId());
        EXPECT_EQ(made, c.made) << os::ToUtf8(c.keyword);
    }
}

// Queued behind a busy worker, a refresh search runs ahead of the storage
// commands queued before it (a plain search among them).
TEST_F(CategoryViewSubsetFilter2Test, ARefreshRunsAheadOfQueuedStorageCommands) {
    std::vector<std::string> order;
    auto log = os::ComObject<COrderLog>::Create(&order);
    os::ComPtr<CCategoryViewSubsetFilter2> plain = Filter(m_description.Get(), 0, u"a");
    os::ComPtr<CCategoryViewSubsetFilter2> refresh = Filter(m_description.Get(), 0, u"x");
    ASSERT_TRUE(m_fixture.CloseGate());
    // The worker must be held at the gate before anything is submitted; otherwise the plain search
    // could start at once and the order would prove nothing.
    ASSERT_TRUE(m_fixture.GateHeld());
    // The cookies double as labels: COrderLog writes "plain" for 0 and "refresh" for 1.
    ASSERT_EQ(plain->FilterAsync(0, log.Get(), 0), S_OK);
    ASSERT_EQ(refresh->FilterAsync(1, log.Get(), 1), S_OK);
    m_fixture.OpenGate();
    EXPECT_TRUE(zk::testing::PumpUntil([&] { return order.size() == 2; }));
    m_run.Flush();
    // The refresh was submitted second but has priority -10 against 0, so it finishes first.
    EXPECT_EQ(order, (std::vector<std::string>{"refresh", "plain"}));
}

TEST_F(CategoryViewSubsetFilter2Test, AKeywordPastTheLikePatternLimitCompletesWithTheFailure) {
    // The long string is a temporary that lives until the end of this statement, which is enough
    // because the filter stores its own copy.
    os::ComPtr<CCategoryViewSubsetFilter2> filter =
        Filter(m_description.Get(), 0, std::u16string(60000, u'a').c_str());
    auto log = os::ComObject<CSearchLog>::Create();
    // The call itself succeeds, since the failure appears only when the command runs and so
    // reaches the caller through Complete.
    ASSERT_EQ(filter->FilterAsync(0, log.Get(), 1), S_OK);
    EXPECT_TRUE(zk::testing::PumpUntil([&] { return !log->results.empty(); }));
    m_run.Flush();
    ASSERT_EQ(log->results.size(), 1u);
    EXPECT_TRUE(FAILED(log->results[0]));
    EXPECT_EQ(log->found, 0);
}

TEST_F(CategoryViewSubsetFilter2Test, AnotherKindIsRefusedAndNeverCallsBack) {
    os::ComPtr<CCategoryViewSubsetFilter2> filter = Filter(m_description.Get(), 2, u"abc");
    // Create dropped the keyword because kind 2 is not one it keeps.
    EXPECT_EQ(filter->GetKeyword(), u"");
    auto log = os::ComObject<CSearchLog>::Create();
    EXPECT_EQ(filter->FilterAsync(0, log.Get(), 1), E_INVALIDARG);
    // Lets any stray callback arrive before the log is checked for being empty.
    m_run.Flush();
    EXPECT_TRUE(log->results.empty());
}

TEST_F(CategoryViewSubsetFilter2Test, ARefusedSubmissionAnswersItsRefusalAndCompletesOnce) {
    os::ComPtr<CCategoryViewSubsetFilter2> filter = Filter(m_description.Get(), 1, u"abc");
    // With the executor shut down the command can no longer be submitted, which forces the refusal
    // path.
    m_fixture.host.executor().Shutdown();
    auto log = os::ComObject<CSearchLog>::Create();
    EXPECT_EQ(filter->FilterAsync(1, log.Get(), 4), E_UNEXPECTED);
    // The caller gets the refusal code while the callback gets E_ABORT. Nothing is pumped
    // beforehand, so Complete must have arrived during the FilterAsync call.
    EXPECT_EQ(log->results, std::vector<HRESULT>{E_ABORT});
    EXPECT_EQ(log->cookies, std::vector<uint32_t>{4});
}

TEST_F(CategoryViewSubsetFilter2Test, FoundTasksAddUpOnceEachAndUniteInTheOthersOrder) {
    os::ComPtr<CCategoryViewSubsetFilter2> mine = Filter(m_description.Get(), 0, u"a");
    os::ComPtr<CCategoryViewSubsetFilter2> theirs = Filter(m_description.Get(), 1, u"b");
    // The second 2 is ignored and the first keeps its place, which gives 2, 1.
    Found(mine.Get(), {2, 1, 2});
    EXPECT_EQ(Ids(mine.Get()), (std::vector<int64_t>{2, 1}));
    // The other filter is still empty here, hence S_FALSE.
    EXPECT_EQ(mine->UnionSubset(theirs.Get()), S_FALSE);
    // Of 3 and 1 only 3 is new, so the union appends just that one behind 2, 1.
    Found(theirs.Get(), {3, 1});
    EXPECT_EQ(mine->UnionSubset(theirs.Get()), S_OK);
    EXPECT_EQ(Ids(mine.Get()), (std::vector<int64_t>{2, 1, 3}));
    EXPECT_EQ(mine->UnionSubset(mine.Get()), S_OK);
    EXPECT_EQ(Ids(mine.Get()), (std::vector<int64_t>{2, 1, 3}));

    os::ComPtr<IEnumTask> tasks;
    ASSERT_EQ(mine->EnumTask(tasks.Put()), S_OK);
    std::vector<int64_t> listed;
    ITaskBasic* task = nullptr;
    uint32_t fetched = 0;
    // Reads the tasks back one by one through the public enumerator, which must show the same
    // order as FoundTasks. Each task fetched carries a reference that the loop releases.
    while (tasks->Next(1, &task, &fetched) == S_OK && fetched == 1) {
        listed.push_back(m_run.owner.tasks.FindKeptBasic(task)->GetTaskId());
        task->Release();
        task = nullptr;
    }
    EXPECT_EQ(listed, (std::vector<int64_t>{2, 1, 3}));
}

TEST_F(CategoryViewSubsetFilter2Test, BadCallsAnswerTheirErrors) {
    os::ComPtr<CCategoryViewSubsetFilter2> filter = Filter(m_description.Get(), 0, u"a");
    os::ComPtr<ICategoryViewSubsetFilter2> face(filter.Get());
    os::ComPtr<ICategoryViewDescription> other = Description();
    os::ComPtr<CCategoryViewSubsetFilter2> elsewhere = Filter(other.Get(), 0, u"a");
    // Gives the foreign filter a task, so E_INVALIDARG below comes from the differing description
    // and cannot be confused with the answer for an empty filter.
    Found(elsewhere.Get(), {1});
    os::ComPtr<ICategoryViewDescription> description;
    ASSERT_EQ(face->GetViewDescription(description.Put()), S_OK);
    EXPECT_EQ(description.Get(), m_description.Get());
    // A made-up non-null address. EnumTask only compares it with null and refuses, so it is never
    // dereferenced.
    IEnumTask* someEnum = reinterpret_cast<IEnumTask*>(uintptr_t{8});
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"GetViewDescription null", [&] { return face->GetViewDescription(nullptr); }, E_POINTER},
        {"GetViewDescription set",
         [&] {
             // A plain pointer without a reference of its own, so the method must refuse it
             // without writing to it or releasing it.
             ICategoryViewDescription* set = m_description.Get();
             return face->GetViewDescription(&set);
         },
         E_INVALIDARG},
        {"GetTaskCount null", [&] { return face->GetTaskCount(nullptr); }, E_POINTER},
        {"EnumTask null", [&] { return face->EnumTask(nullptr); }, E_POINTER},
        {"EnumTask set", [&] { return face->EnumTask(&someEnum); }, E_POINTER},
        {"UnionSubset null", [&] { return face->UnionSubset(nullptr); }, E_INVALIDARG},
        {"UnionSubset other description", [&] { return face->UnionSubset(elsewhere.Get()); },
         E_INVALIDARG},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
    // Starts at a value other than the expected 0, so the test notices if GetTaskCount answers
    // S_OK without writing.
    uint32_t count = 9;
    EXPECT_EQ(face->GetTaskCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace ZkTorvane
