/*
 * Runs keyword searches over category views against the fixture's database and checks which tasks
 * come back, in what order and with what error. SetUp writes task rows, then keeps a part of them
 * in memory and lists a part of those in a category. A test makes a filter from a view with
 * Filter, drives it to its Complete with Search and reads the outcome as short strings through
 * Records. At writes a listed task in the same "id@position" form, so expectations follow the
 * view's own order rather than fixed positions.
 */
#include "category/CategoryViewSubsetFilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "category/CategoryTestSupport.h"
#include "platform/text/Text.h"
#include "storage/task/TaskSearchCommand.h"

namespace ZkTorvane {
namespace {

using testing::CategoryRun;

// Logs each Complete as its result.
class CCompletionLog : public ISubsetFilterCallback {
public:
    using Interfaces = os::InterfaceMap<ISubsetFilterCallback>;
    void Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        results.push_back(result);
        cookies.push_back(cookie);
    }
    std::vector<HRESULT> results;
    std::vector<uint32_t> cookies;

protected:
    ~CCompletionLog() = default;
};

// The position of a record whose task the view does not list: -1 as an unsigned 32-bit number.
constexpr uint32_t kUnlisted = 0xFFFFFFFF;

// TaskBase rows 1 to 6 beside the fixture's task 7 ("file.bin", category 0):
// 1 to 4 kept, 1 to 3 listed in category "A" (id 0), 4 without category and
// listed nowhere; 5 and 6 in "A" but not in memory. Task 3 is also a BitTorrent
// task shown as "Big Buck".
class CategoryViewSubsetFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fixture.Init());
        // Within category 0, "a_c" as a pattern matches tasks 1, 2 and 5, while as plain text it
        // would match task 2 alone, so the names tell a wildcard from a literal.
        struct Row {
            int64_t id;
            const char16_t* name;
            int32_t category;
        } rows[] = {{1, u"abc", 0},  {2, u"a_c", 0},  {3, u"xyz", 0},
                    {4, u"abc", -1}, {5, u"abcd", 0}, {6, u"xyzq", 0}};
        for (const Row& row : rows) {
            ASSERT_TRUE(testing::Exec(m_fixture.db.db(),
                                      "INSERT INTO TaskBase(TaskId, Type, Status, Name, "
                                      "CategoryId, RemovingToRecycleTime) VALUES(" +
                                          std::to_string(row.id) + ", 1, 7, '" +
                                          os::ToUtf8(row.name) + "', " +
                                          std::to_string(row.category) + ", 0)"));
        }
        ASSERT_TRUE(testing::Exec(m_fixture.db.db(),
                                  "INSERT INTO BtTask(TaskId, DisplayName) VALUES(3, 'Big Buck')"));
        m_run.Start();
        m_category = m_run.Child(m_run.Root(), -1, u"A");
        // The rows above carry category 0 as a literal, so the new category must get that very id,
        // or tasks 5 and 6 would fall outside it.
        ASSERT_EQ(m_category->Id(), 0u);
        os::ComPtr<ICategoryView> view;
        ASSERT_EQ(m_category->CreateView(0, view.Put()), S_OK);
        // The raw pointers outlast the ComPtr, which is gone at the end of SetUp; they are good
        // only while the category and the manager keep their views.
        m_view = static_cast<CCategoryView*>(view.Get());
        ASSERT_EQ(m_run.manager().GetAggregateCategoryView(0, view.Put()), S_OK);
        m_aggregate = static_cast<CCategoryView*>(view.Get());
        for (int64_t id = 1; id <= 4; ++id) {
            CTaskBasic* basic = m_run.owner.tasks.Add(id);
            (void)basic->SetStatusBits(TS_Stopped);
            ITaskBasic* face = basic;
            if (id <= 3) {
                ASSERT_EQ(m_category->InsertTask(&face, 1), S_OK);
            }
        }
        ASSERT_EQ(m_view->GetTaskCount(), 3u);
    }

    // Goes from the returned IUnknown to the class by unchecked static downcasts through
    // ICategoryViewSubsetFilter. They hold only if the view made this very class and handed out
    // the IUnknown of that interface.
    os::ComPtr<CCategoryViewSubsetFilter> Filter(CCategoryView* view, uint32_t kind,
                                                 const char16_t* keyword) {
        os::ComPtr<os::IUnknown> made;
        EXPECT_EQ(view->CreateSubsetFilter(kind, keyword, made.Put()), S_OK);
        return os::ComPtr<CCategoryViewSubsetFilter>(static_cast<CCategoryViewSubsetFilter*>(
            static_cast<ICategoryViewSubsetFilter*>(static_cast<os::IUnknown*>(made.Get()))));
    }
    // Runs filter's search to its Complete.
    HRESULT Search(CCategoryViewSubsetFilter* filter) {
        auto log = os::ComObject<CCompletionLog>::Create();
        HRESULT hr = filter->FilterAsync(static_cast<ISubsetFilterCallback*>(log.Get()), 9);
        // A failed call returns at once: kind 2, for example, sends no Complete, and the wait
        // below would not be met.
        if (FAILED(hr)) return hr;
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !log->results.empty(); }));
        // Work still queued runs before the count is taken, so that a second Complete would show
        // as a size of 2.
        m_run.Flush();
        EXPECT_EQ(log->results.size(), 1u);
        EXPECT_EQ(log->cookies, std::vector<uint32_t>{9});
        return log->results.empty() ? E_FAIL : log->results[0];
    }
    // The records as "id@position", "id@-" for an unlisted task.
    static std::vector<std::string> Records(const CCategoryViewSubsetFilter& filter) {
        std::vector<std::string> out;
        for (const SubsetFilterResultRecord& record : filter.Records()) {
            out.push_back(std::to_string(record.taskId) + "@" +
                          (record.position == kUnlisted ? std::string("-")
                                                        : std::to_string(record.position)));
        }
        return out;
    }
    // "id@position" of a listed task of view.
    static std::string At(CCategoryView* view, int64_t id) {
        // The position is that of the moment of the call, so a string made before the view is
        // reordered is stale afterwards.
        for (uint32_t i = 0; i < view->GetTaskCount(); ++i)
            if (view->GetTaskAt(i)->GetTaskId() == id)
                return std::to_string(id) + "@" + std::to_string(i);
        return std::to_string(id) + "@-";
    }

    // Declared before m_run, which takes its address: members are destroyed in reverse order, so
    // the run ends before the database it works on.
    testing::TaskStorageFixture m_fixture;
    CategoryRun m_run{&m_fixture};
    CCategory* m_category = nullptr;
    CCategoryView* m_view = nullptr;
    CCategoryView* m_aggregate = nullptr;
};

TEST_F(CategoryViewSubsetFilterTest, FindsTheViewsMatchesListedOnesInViewOrderUnlistedLast) {
    // A keyword may match anywhere in the name: "abc" finds "abc" and "abcd", and "g B" finds the
    // middle of "Big Buck".
    struct Case {
        const char* name;
        bool aggregate;
        uint32_t kind;
        const char16_t* keyword;
        std::vector<int64_t> listed;  // in any order: sorted by view position
        std::vector<int64_t> unlisted;
    } cases[] = {
        {"one category", false, 0, u"abc", {1}, {5}},
        {"\"_\" matches any character", false, 0, u"a_c", {1, 2}, {5}},
        {"\"%\" matches any run", false, 0, u"x%q", {}, {6}},
        {"all categories; a kept task the view does not list", true, 0, u"abc", {1}, {4, 5}},
        {"quotes and placeholders stay data", true, 0, u"O'Neil $?1$", {}, {}},
        {"no keyword matches all", false, 0, nullptr, {1, 2, 3}, {5, 6}},
        {"a BitTorrent display name", false, 1, u"g B", {3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCategoryView* view = c.aggregate ? m_aggregate : m_view;
        os::ComPtr<CCategoryViewSubsetFilter> filter = Filter(view, c.kind, c.keyword);
        ASSERT_EQ(Search(filter.Get()), S_OK);
        std::vector<std::string> listed;
        // Walking the view puts the expected strings in its order, whatever the order in the case:
        // for "a_c", tasks 1 and 2 are added as the walk meets them.
        for (uint32_t i = 0; i < view->GetTaskCount(); ++i) {
            const int64_t id = view->GetTaskAt(i)->GetTaskId();
            if (std::find(c.listed.begin(), c.listed.end(), id) != c.listed.end())
                listed.push_back(At(view, id));
        }
        std::vector<std::string> got = Records(*filter);
        // An ASSERT, because the iterators below step listed.size() entries into got and would
        // pass its end if it were shorter.
        ASSERT_EQ(got.size(), listed.size() + c.unlisted.size());
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + listed.size()), listed);
        std::vector<std::string> tail(got.begin() + listed.size(), got.end());
        // The order among unlisted tasks is left open, so the tail is sorted as text. That agrees
        // with the case's ids while they are ascending single digits: "4@-" comes before "5@-".
        std::sort(tail.begin(), tail.end());
        std::vector<std::string> unlisted;
        for (int64_t id : c.unlisted) unlisted.push_back(std::to_string(id) + "@-");
        EXPECT_EQ(tail, unlisted);
    }
}

TEST_F(CategoryViewSubsetFilterTest, EnumTaskGivesTheKeptTasksInRecordOrder) {
    os::ComPtr<CCategoryViewSubsetFilter> filter = Filter(m_view, kSearchByName, u"c");
    ASSERT_EQ(Search(filter.Get()), S_OK);
    os::ComPtr<IEnumTask> tasks;
    ASSERT_EQ(filter->EnumTask(0, tasks.Put()), S_OK);
    std::vector<std::string> got;
    ITaskBasic* task = nullptr;
    uint32_t fetched = 0;
    while (tasks->Next(1, &task, &fetched) == S_OK && fetched == 1) {
        got.push_back(At(m_view, m_run.owner.tasks.FindKeptBasic(task)->GetTaskId()));
        // Next gives a reference along with the pointer, so it is returned after the last use of
        // the task.
        task->Release();
        task = nullptr;
    }
    std::vector<std::string> records = Records(*filter);
    records.pop_back();  // task 5, not in memory
    EXPECT_EQ(got, records);
    os::ComPtr<IEnumTask> none;
    // With 99, far past the three records, the call still answers S_OK and gives an empty
    // enumerator.
    ASSERT_EQ(filter->EnumTask(99, none.Put()), S_OK);
    EXPECT_EQ(static_cast<CEnumTask*>(none.Get())->GetCount(), 0u);
}

TEST_F(CategoryViewSubsetFilterTest, UnionMergesByPositionKeepingThisFiltersRecords) {
    // After their searches abc holds tasks 1 and 5, xyz holds 3 and 6, and c holds 1, 2 and 5; the
    // last of each is unlisted.
    os::ComPtr<CCategoryViewSubsetFilter> abc = Filter(m_view, kSearchByName, u"abc");
    os::ComPtr<CCategoryViewSubsetFilter> xyz = Filter(m_view, kSearchByName, u"xyz");
    os::ComPtr<CCategoryViewSubsetFilter> c = Filter(m_view, kSearchByName, u"c");
    for (auto* filter : {abc.Get(), xyz.Get(), c.Get()}) ASSERT_EQ(Search(filter), S_OK);
    // Two unlisted tasks (5 and 6) share position -1: only this filter's stays.
    std::vector<std::string> expected = {At(m_view, 1), At(m_view, 3)};
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::stoul(a.substr(a.find('@') + 1)) < std::stoul(b.substr(b.find('@') + 1));
    });
    // Added after the sort, because the comparator hands the text after '@' to stoul, which throws
    // on "-".
    expected.push_back("5@-");
    ASSERT_EQ(abc->UnionSubset(xyz.Get()), S_OK);
    EXPECT_EQ(Records(*abc), expected);
    // A listed task both found occurs once.
    const std::vector<std::string> before = Records(*c);
    // By now abc holds 1, 3 and 5. Of these c lacks task 3 alone, so its three records become
    // four.
    ASSERT_EQ(c->UnionSubset(abc.Get()), S_OK);
    std::vector<std::string> merged = Records(*c);
    EXPECT_EQ(std::count(merged.begin(), merged.end(), At(m_view, 1)), 1);
    EXPECT_EQ(merged.size(), before.size() + 1);  // task 3 joins
    // Source and target are one object here, so a merge that reads records while rewriting them
    // would show as a changed list.
    ASSERT_EQ(c->UnionSubset(c.Get()), S_OK);
    EXPECT_EQ(Records(*c), merged);
    // A new search replaces the records.
    ASSERT_EQ(Search(abc.Get()), S_OK);
    EXPECT_EQ(Records(*abc), (std::vector<std::string>{At(m_view, 1), "5@-"}));
}

TEST_F(CategoryViewSubsetFilterTest, BadCallsAnswerTheirErrorsAndNeverHang) {
    os::ComPtr<CCategoryViewSubsetFilter> filter = Filter(m_view, kSearchByName, u"abc");
    os::ComPtr<CCategoryViewSubsetFilter> empty = Filter(m_view, kSearchByName, u"nothing");
    os::ComPtr<CCategoryViewSubsetFilter> otherView = Filter(m_aggregate, kSearchByName, u"abc");
    // Filter expects S_OK, so a kind of 2 passes creation and is refused when FilterAsync is
    // called.
    os::ComPtr<CCategoryViewSubsetFilter> kind2 = Filter(m_view, 2, u"abc");
    ASSERT_EQ(Search(filter.Get()), S_OK);
    ASSERT_EQ(Search(empty.Get()), S_OK);
    ASSERT_EQ(Search(otherView.Get()), S_OK);
    auto log = os::ComObject<CCompletionLog>::Create();
    uint32_t value = 0;
    // Set in advance for "GetView set": the out pointer must be null on entry, and the refused
    // call must leave this one as it was, which is checked after the loop.
    ICategoryView* view = m_view;
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
    } cases[] = {
        {"kind 2",
         [&] { return kind2->FilterAsync(static_cast<ISubsetFilterCallback*>(log.Get()), 1); },
         E_INVALIDARG},
        {"GetView null", [&] { return filter->GetView(nullptr); }, E_POINTER},
        {"GetView set", [&] { return filter->GetView(&view); }, E_POINTER},
        {"GetTaskCount null", [&] { return filter->GetTaskCount(nullptr); }, E_POINTER},
        {"GetTaskViewIndex at the count", [&] { return filter->GetTaskViewIndex(2, &value); },
         E_INVALIDARG},
        {"GetTaskViewIndex past it", [&] { return filter->GetTaskViewIndex(99, &value); },
         E_INVALIDARG},
        {"GetTaskViewIndex null", [&] { return filter->GetTaskViewIndex(0, nullptr); }, E_POINTER},
        {"EnumTask null", [&] { return filter->EnumTask(0, nullptr); }, E_POINTER},
        {"UnionSubset null", [&] { return filter->UnionSubset(nullptr); }, E_INVALIDARG},
        {"UnionSubset another view's", [&] { return filter->UnionSubset(otherView.Get()); },
         E_INVALIDARG},
        {"UnionSubset an empty one", [&] { return filter->UnionSubset(empty.Get()); }, S_FALSE},
        {"CreateSubsetFilter null out",
         [&] { return m_view->CreateSubsetFilter(0, u"a", nullptr); }, E_POINTER},
    };
    // Taken after the three searches, so an equal count after the flush shows that the refused
    // calls submitted no work.
    const int submitted = m_fixture.host.submitted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
    EXPECT_EQ(view, static_cast<ICategoryView*>(m_view));
    m_run.Flush();
    EXPECT_EQ(m_fixture.host.submitted(), submitted);
    EXPECT_TRUE(log->results.empty());
    EXPECT_EQ(Records(*filter), (std::vector<std::string>{At(m_view, 1), "5@-"}));
}

TEST_F(CategoryViewSubsetFilterTest, ARefusedSubmissionAnswersItsRefusalAndCompletesOnce) {
    os::ComPtr<CCategoryViewSubsetFilter> filter = Filter(m_view, kSearchByName, u"abc");
    // The arguments are valid and the executor is already shut, so it is the submission itself
    // that fails.
    m_fixture.host.executor().Shutdown();
    auto log = os::ComObject<CCompletionLog>::Create();
    EXPECT_EQ(filter->FilterAsync(static_cast<ISubsetFilterCallback*>(log.Get()), 4), E_UNEXPECTED);
    // Read without pumping: Complete came inside FilterAsync, with E_ABORT, while the call
    // answered E_UNEXPECTED. A caller must expect both from one call, unlike a bad kind, which
    // sends no Complete.
    EXPECT_EQ(log->results, std::vector<HRESULT>{E_ABORT});
    EXPECT_EQ(log->cookies, std::vector<uint32_t>{4});
}

TEST_F(CategoryViewSubsetFilterTest, AKeywordPastTheLikePatternLimitCompletesWithTheFailure) {
    // The long string is a temporary that ends with this statement, so the later search has to
    // manage without the caller's buffer.
    os::ComPtr<CCategoryViewSubsetFilter> filter =
        Filter(m_view, kSearchByName, std::u16string(60000, u'a').c_str());
    EXPECT_TRUE(FAILED(Search(filter.Get())));
    EXPECT_TRUE(filter->Records().empty());
}

}  // namespace
}  // namespace ZkTorvane
