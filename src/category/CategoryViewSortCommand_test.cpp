#include "category/CategoryViewSortCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "category/CategoryTestSupport.h"
#include "category/list/ViewTaskListTestSupport.h"
#include "task/TaskCoreTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CategoryRun;

// The values of one test task, in memory (task object) and in its TaskBase row.
struct TaskValues {
    int64_t id;
    uint32_t type;
    uint32_t status;
    std::u16string savePath, name, description;
    uint64_t receive, send, valid, totalSend, resource, period, creation, completion;
    uint32_t using_;
    uint32_t downloadSpeed = 0, uploadSpeed = 0;
    uint64_t remainder = 0;
    uint64_t recycled = 0;  // the time it moved to the recycle bin; 0: not in it
};

// Four tasks whose orders differ property by property (see the table below).
const TaskValues kTasks[] = {
    {1, 1, TS_Started, u"c/", u"\u4E0B\u8F7D.txt", u"y", 30, 5, 50, 7, 100, 3, 40, 300, 2, 300, 5,
     60},
    {2, 2, TS_Succeeded, u"a/", u"\u963F.iso", u"x", 10, 8, 0, 5, 0, 1, 30, 100, 3, 0, 40, 0},
    {3, 3, TS_Stopped, u"D/", u"b.TXT", u"w", 40, 6, 10, 9, 1000, 4, 20, 400, 1, 100, 20, 90},
    {4, 1, TS_Failed, u"b/", u"Z.mp4", u"v", 20, 7, 300, 1, 400, 2, 10, 200, 4, 200, 10, 3600},
};

// Four tasks in the recycle bin, listed only by the recycle bin's view (type 4).
const TaskValues kRecycledTasks[] = {
    {11, 1, TS_Stopped, u"", u"r1", u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 500},
    {12, 1, TS_Stopped, u"", u"r2", u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200},
    {13, 1, TS_Stopped, u"", u"r3", u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 800},
    {14, 1, TS_Stopped, u"", u"r4", u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100},
};

// Logs TaskSorted with its flag, the other view events as the base does.
class CSortLog : public testing::CCategoryEventLog {
public:
    HRESULT TaskSorted(ICategoryView*, uint32_t flag) override {
        return Add("TaskSorted " + std::to_string(flag));
    }
    HRESULT TaskGrouped(ICategoryView*) override { return Add("TaskGrouped"); }
    int Count(const std::string& line) const {
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }
};

// The completion of both commands: "Complete <result> <cookie>" with the source's face.
class CCompletion : public ICategoryViewSortTaskCallback, public ICategoryViewGroupCallback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSortTaskCallback, ICategoryViewGroupCallback>;
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        sources.push_back(source);
        log.push_back("Complete " + std::to_string(result) + " " + std::to_string(cookie));
        return S_OK;
    }
    std::vector<std::string> log;
    std::vector<os::IUnknown*> sources;

protected:
    ~CCompletion() = default;
};

// Group keys from a function of the task; CompareGroup from another.
class CKeyCallback : public ICategoryViewGroupKeyCallback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewGroupKeyCallback>;
    std::function<void(CTaskBasic*, os::VARIANT*)> key;
    std::function<int32_t(const os::VARIANT&, const os::VARIANT&)> compare;

    HRESULT TaskGroupKey(ITaskBasic* task, ITaskPropertyList*, os::VARIANT* pKey) override {
        key(static_cast<CTaskBasic*>(task), pKey);
        return S_OK;
    }
    HRESULT CompareGroup(const os::VARIANT* a, const os::VARIANT* b, int32_t* pOrder) override {
        *pOrder = compare ? compare(*a, *b) : 0;
        return S_OK;
    }

protected:
    ~CKeyCallback() = default;
};

class SortFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_fixture.Init()); }
    void TearDown() override {
        // The basics hold their task objects, which hold them back.
        if (!m_run) return;
        for (const auto& basic : m_run->owner.tasks.basics) basic->SetTaskObject(nullptr);
    }

    void Start() {
        m_run = std::make_unique<CategoryRun>(&m_fixture);
        m_run->Start();
        m_run->Flush();
        m_log = os::ComObject<CSortLog>::Create();
        ASSERT_EQ(m_run->manager().AttachEvent(static_cast<ICategoryViewEvents*>(m_log.Get())),
                  S_OK);
        ASSERT_EQ(m_run->manager().AttachEvent(static_cast<ICategoryViewGroupEvents*>(m_log.Get())),
                  S_OK);
    }
    CCategoryView* View(uint32_t type = 0) {
        os::ComPtr<ICategoryView> view;
        EXPECT_EQ(m_run->manager().GetAggregateCategoryView(type, view.Put()), S_OK);
        return static_cast<CCategoryView*>(view.Get());
    }
    // A basic of values, with a task object when loaded, listed by the views.
    CTaskBasic* Add(const TaskValues& v, bool loaded) {
        CTaskBasic* basic = m_run->owner.tasks.Add(v.id);
        basic->SetType(v.type);
        basic->SetStatusBits(v.status);
        basic->SetLoadedFlags(v.recycled != 0, false, false, false);
        if (loaded) {
            auto task = os::ComObject<CFakeTask>::Create(&m_taskLog);
            auto detail = os::ComObject<CFakeStatusDetail>::Create();
            detail->SetTask(task.Get());
            task->SetStatusDetail(detail.Get());
            task->SetTaskBasic(basic);
            CTaskRecord* record = task->GetTaskRecord();
            record->savePath = v.savePath;
            record->name = v.name;
            record->description = v.description;
            record->totalReceiveValidSize = v.valid;
            record->totalSendSize = v.totalSend;
            record->resourceSize = v.resource;
            record->downloadingPeriod = v.period;
            record->creationTime = CChangeStamp(v.creation);
            record->completionTime = CChangeStamp(v.completion);
            record->removingToRecycleTime = CChangeStamp(v.recycled);
            (void)detail->SetReceiveSize(v.receive, false);
            (void)detail->SetSendSize(v.send);
            (void)detail->SetDownloadSpeed(v.downloadSpeed);
            (void)detail->SetUploadSpeed(v.uploadSpeed);
            (void)detail->SetRemainderPeriod(v.remainder);
            (void)detail->SetFamilyCounter1(v.using_);
            (void)detail->SetFamilyCounter3(v.using_ * 10);
            basic->SetTaskObject(task.Get());
        }
        (void)m_run->manager().DispatchTaskChange(basic, kTaskChangeLoaded);
        return basic;
    }
    // The TaskBase row of values (the fixture's own task 7 is there already).
    // REQUIRES: no run yet, whose worker would share the connection.
    void Store(const TaskValues& v) {
        const auto text = [](const std::u16string& s) { return "'" + os::ToUtf8(s) + "'"; };
        const auto n = [](uint64_t x) { return std::to_string(x); };
        ASSERT_TRUE(testing::Exec(
            m_fixture.db.db(),
            "INSERT INTO TaskBase(TaskId, Type, Status, CategoryId, RemovingToRecycleTime, "
            "SavePath, Name, Description, TotalReceiveValidSize, TotalSendSize, ResourceSize, "
            "DownloadingPeriod, CreationTime, CompletionTime) VALUES (" +
                n(v.id) + "," + n(v.type) + "," + n(v.status) + ",-1," + n(v.recycled) + "," +
                text(v.savePath) + "," + text(v.name) + "," + text(v.description) + "," +
                n(v.valid) + "," + n(v.totalSend) + "," + n(v.resource) + "," + n(v.period) + "," +
                n(v.creation) + "," + n(v.completion) + ")"));
    }
    void CheckOrders(bool loaded);
    void CheckGroups(bool loaded);
    static std::string Order(CCategoryView* view) {
        std::string out;
        for (uint32_t i = 0; i < view->GetTaskCount(); ++i)
            out += (i ? "," : "") + std::to_string(view->TaskList().GetTaskAt(i)->GetTaskId());
        return out;
    }
    // Sorts by keys and waits for the command: the order then.
    std::string SortBy(CCategoryView* view, std::vector<uint32_t> keys) {
        EXPECT_EQ(view->SortTaskAsync(keys.data(), static_cast<uint32_t>(keys.size()), nullptr, 0),
                  E_PENDING);
        m_run->Flush();
        return Order(view);
    }

    testing::TaskStorageFixture m_fixture;
    std::unique_ptr<CategoryRun> m_run;
    os::ComPtr<CSortLog> m_log;
    std::vector<std::string> m_taskLog;
};

using CategoryViewSortCommandTest = SortFixture;
using CategoryViewGroupCommandTest = SortFixture;

// Every property of the four tasks, ascending (descending is the reverse unless
// given): in memory (all loaded: task mode) and from the rows (none loaded: row
// mode, where properties without a column still read the task). "" where the
// mode has nothing to order by (figures of the engine, not loaded). The time
// of moving to the recycle bin orders the recycle bin's view (type 4).
struct OrderCase {
    std::vector<uint32_t> keys;
    const char* tasks;
    const char* rows;
    const char* tasksDescending = nullptr;
    const char* rowsDescending = nullptr;
    uint32_t viewType = 0;
} const kOrders[] = {
    {{0}, "2,4,1,3", "2,4,1,3"},  // save path, ASCII without case
    {{1}, "3,4,2,1", "3,4,2,1"},  // names: ASCII, then by pinyin (阿 a, 下 x)
    {{2}, "4,3,2,1", "4,3,2,1"},
    {{3}, "2,4,1,3", ""},          // received size
    {{4}, "1,3,4,2", ""},          // sent size
    {{5}, "2,3,1,4", "2,3,1,4"},   // valid received size
    {{6}, "4,2,1,3", "4,2,1,3"},   // total sent size
    {{7}, "2,3,4,1", ""},          // download speed
    {{8}, "1,4,3,2", ""},          // upload speed
    {{9}, "2,1,4,3", "2,1,4,3"},   // resource size
    {{10}, "2,4,3,1", "2,4,3,1"},  // status ranks: Succeeded, Failed, Stopped, Started
    {{11}, "3,1,2,4", ""},         // resources in use
    {{12}, "3,1,2,4", ""},         // total resources
    {{13}, "2,4,1,3", "2,4,1,3"},  // downloading period
    {{14}, "2,1,3,4", ""},         // remaining period
    // Type, then id (task mode) or creation time (rows); descending by type only.
    {{15, 17}, "1,4,2,3", "", "3,2,1,4"},
    {{15, 17}, "", "4,1,2,3", nullptr, "3,2,4,1"},
    {{16}, "4,1,2,3", "4,1,2,3"},  // type, then extension: mp4 before txt
    {{17}, "1,2,3,4", "4,3,2,1"},  // task ids in memory, creation times in rows
    {{18}, "3,1,4,2", "3,1,4,2"},  // progress; no size and Succeeded counts as done
    {{19}, "2,4,1,3", "2,4,1,3"},  // completion time
    {.keys = {20}, .tasks = "14,12,11,13", .rows = "14,12,11,13", .viewType = 4},
    // Remaining size: unknown (no size) counts as the largest in memory, and
    // sorts last both ways from the rows.
    {{21}, "1,4,3,2", "1,4,3,2", "2,3,4,1", "3,4,1,2"},
};

// "1,2,3" as "3,2,1".
std::string Reversed(const std::string& order) {
    std::vector<std::string> ids;
    for (size_t start = 0, end = 0; start <= order.size(); start = end + 1) {
        end = std::min(order.find(',', start), order.size());
        ids.push_back(order.substr(start, end - start));
    }
    std::string out;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) out += (out.empty() ? "" : ",") + *id;
    return out;
}

void SortFixture::CheckOrders(bool loaded) {
    {
        // The rows first: the test writes on the connection the worker uses.
        const auto all = {std::span(kTasks), std::span(kRecycledTasks)};
        if (!loaded)
            for (const auto& tasks : all)
                for (const TaskValues& v : tasks) Store(v);
        Start();
        for (const auto& tasks : all)
            for (const TaskValues& v : tasks) Add(v, loaded);
        for (const OrderCase& c : kOrders) {
            const std::string ascending = loaded ? c.tasks : c.rows;
            if (ascending.empty()) continue;
            SCOPED_TRACE("key " + std::to_string(c.keys[0]));
            CCategoryView* view = View(c.viewType);
            EXPECT_EQ(SortBy(view, c.keys), ascending);
            std::vector<uint32_t> descending = c.keys;
            descending[0] |= kSortKeyDescending;
            const char* given = loaded ? c.tasksDescending : c.rowsDescending;
            EXPECT_EQ(SortBy(view, descending), given ? given : Reversed(ascending));
        }
    }
}

TEST_F(CategoryViewSortCommandTest, SortsByEveryPropertyInTaskMode) { CheckOrders(true); }
TEST_F(CategoryViewSortCommandTest, SortsByEveryPropertyInRowMode) { CheckOrders(false); }

TEST_F(CategoryViewSortCommandTest, TaskModeOrdersAtOnceAndReportsOnCompletion) {
    Start();
    for (const TaskValues& v : kTasks) Add(v, true);
    CCategoryView* view = View();
    m_log->log.clear();
    auto completion = os::ComObject<CCompletion>::Create();
    os::IUnknown* callback = static_cast<ICategoryViewSortTaskCallback*>(completion.Get());
    const uint32_t byName[] = {1};
    ASSERT_EQ(view->SortTaskAsync(byName, 1, callback, 5), E_PENDING);
    // In memory the order is there before the call returns; the events follow.
    EXPECT_EQ(Order(view), "3,4,2,1");
    EXPECT_EQ(m_log->Count("TaskSorted 0"), 0);
    m_run->Flush();
    EXPECT_EQ(m_log->log, std::vector<std::string>{"TaskSorted 0"});
    EXPECT_EQ(completion->log, std::vector<std::string>{"Complete 0 5"});
    EXPECT_EQ(completion->sources, std::vector<os::IUnknown*>{static_cast<ICategoryView*>(view)});
    EXPECT_EQ(m_fixture.Rows("SELECT SortProperty FROM CategoryView WHERE CategoryViewId = " +
                             std::to_string(view->Id())),
              std::to_string(static_cast<int64_t>(view->GetSortProperty().Pack())));
    // No key: the order saved before the sort comes back (TaskSorted 0), and the
    // command without work completes with another TaskSorted 0.
    m_log->log.clear();
    ASSERT_EQ(view->SortTaskAsync(nullptr, 0, callback, 6), E_PENDING);
    EXPECT_EQ(Order(view), "1,2,3,4");
    m_run->Flush();
    EXPECT_EQ(m_log->log, (std::vector<std::string>{"TaskSorted 0", "TaskSorted 0"}));
    EXPECT_EQ(completion->log.back(), "Complete 0 6");
}

TEST_F(CategoryViewSortCommandTest, ActiveOutOfDateViewResortsOncePerRefreshPass) {
    Start();
    std::vector<CTaskBasic*> basics;
    for (const TaskValues& v : kTasks) basics.push_back(Add(v, true));
    CCategoryView* view = View();
    EXPECT_EQ(SortBy(view, {1}), "3,4,2,1");
    ASSERT_EQ(view->SetActive(true), S_OK);
    m_log->log.clear();
    // A name change puts the list out of date; two passes re-sort it once.
    basics[0]->GetTaskObject()->GetTaskRecord()->name = u"a.txt";
    (void)m_run->manager().DispatchTaskChange(basics[0], kTaskChangeName);
    m_run->manager().RefreshActiveViews();
    m_run->manager().RefreshActiveViews();
    m_run->Flush();
    EXPECT_EQ(m_log->log, std::vector<std::string>{"TaskSorted 1"});
    EXPECT_EQ(Order(view), "1,3,4,2");
    // An inactive view waits for its activation.
    ASSERT_EQ(view->SetActive(false), S_OK);
    basics[0]->GetTaskObject()->GetTaskRecord()->name = u"zz";
    (void)m_run->manager().DispatchTaskChange(basics[0], kTaskChangeName);
    m_run->manager().RefreshActiveViews();
    m_run->Flush();
    EXPECT_EQ(m_log->Count("TaskSorted 1"), 1);
    ASSERT_EQ(view->SetActive(true), S_OK);
    m_run->Flush();
    EXPECT_EQ(m_log->Count("TaskSorted 1"), 2);
    EXPECT_EQ(Order(view), "3,4,1,2");
}

// Sorting an active out-of-date view by a column with tasks not in memory: the
// preparation reads the tasks, which re-sorts first (flag 1), then the sort's
// own TaskSorted 0.
TEST_F(CategoryViewSortCommandTest, SortOfAnOutOfDateActiveViewFiresTheRefreshFirst) {
    for (const TaskValues& v : kTasks) Store(v);
    Start();
    for (const TaskValues& v : kTasks) Add(v, false);
    CCategoryView* view = View();
    ASSERT_EQ(view->SetActive(true), S_OK);
    m_run->Flush();
    CTaskBasic* late = m_run->owner.tasks.Add(9);
    (void)m_run->manager().DispatchTaskChange(late, kTaskChangeLoaded);
    m_log->log.clear();
    const uint32_t byName[] = {1};
    ASSERT_EQ(view->SortTaskAsync(byName, 1, nullptr, 0), E_PENDING);
    m_run->Flush();
    EXPECT_EQ(m_log->log, (std::vector<std::string>{"TaskSorted 1", "TaskSorted 0"}));
    // Task 9 has no row: it stays listed, after the ordered ones.
    EXPECT_EQ(Order(view), "3,4,2,1,9");
}

// The rows come from outside: NULLs, text in numeric columns, too few columns,
// unknown and repeated ids. Each is read leniently, and every listed task stays.
TEST_F(CategoryViewSortCommandTest, BadRowsOrderWhatTheyCanAndLoseNoTask) {
    Start();
    for (const TaskValues& v : kTasks) Add(v, false);
    CCategoryView* view = View();
    CStorageStatement rows(StatementId::kSelectTaskColumns);
    CSqlResultSet& set = rows.GetResultRows();
    set.SetColumnCount(3);
    const char16_t name[] = u"b";
    set.AddInt64(4), set.AddNull(), set.AddNull();                // no name, no sizes
    set.AddInt64(99), set.AddText(name, 1), set.AddInt64(1);      // not listed
    set.AddInt64(2), set.AddText(u"x", 1), set.AddText(u"9", 1);  // text size
    set.AddInt64(2), set.AddText(u"a", 1), set.AddInt64(5);       // repeated: ignored
    set.AddText(u"1", 1), set.AddNull(), set.AddNull();           // id as text
    set.AddInt64(3), set.AddText(name, 1), set.AddDouble(NAN);    // NaN size
    CTaskSortProperty byName;
    const uint32_t keys[] = {1, 21};
    byName.FromKeys(keys);
    CCategoryViewSortCommand::ApplyOrderFromRows(rows, view, byName, nullptr);
    // 4 (empty name) first, then b, then x; task 1 (no usable row) is re-offered after them.
    EXPECT_EQ(Order(view), "4,3,2,1");
    EXPECT_TRUE(view->GetSortProperty().Equals(byName));
}

// A view released while its row query waits is still whole when the rows come.
TEST_F(CategoryViewSortCommandTest, ViewReleasedWhileItsQueryWaitsIsHeld) {
    for (const TaskValues& v : kTasks) Store(v);
    Start();
    for (const TaskValues& v : kTasks) Add(v, false);
    auto completion = os::ComObject<CCompletion>::Create();
    ASSERT_TRUE(m_fixture.CloseGate());
    {
        os::ComPtr<ICategoryView> view;
        ASSERT_EQ(m_run->manager().GetAggregateCategoryView(0, view.Put()), S_OK);
        const uint32_t byName[] = {1};
        ASSERT_EQ(view->SortTaskAsync(
                      byName, 1, static_cast<ICategoryViewSortTaskCallback*>(completion.Get()), 3),
                  E_PENDING);
        ASSERT_EQ(static_cast<CCategoryView*>(view.Get())->CancelGroup(), S_OK);
    }
    ASSERT_EQ(m_run->manager().DestroyAggregateCategoryView(0), S_OK);
    m_fixture.OpenGate();
    m_run->Flush();
    EXPECT_EQ(completion->log, std::vector<std::string>{"Complete 0 3"});
}

// Progress 0.00019, 0.00005 and 0.00012 (listed in that order): within 0.0001 of
// each other pairwise but not all three. On the grid the smallest is its own
// class and sorts last descending, whatever the order the list had.
TEST_F(CategoryViewSortCommandTest, ProgressComparesOnTheGrid) {
    Start();
    for (const auto& [id, valid] : {std::pair<int64_t, uint64_t>{1, 19}, {2, 5}, {3, 12}})
        Add({id, 1, TS_StandBy, u"", u"", u"", 0, 0, valid, 0, 100000, 0, 0, 0, 0}, true);
    const std::string order = SortBy(View(), {18 | kSortKeyDescending});
    EXPECT_EQ(order.substr(order.size() - 1), "2");
}

TEST_F(CategoryViewSortCommandTest, SortedViewComesBackSortedAfterRestart) {
    for (const TaskValues& v : kTasks) Store(v);
    const auto place = [&] {
        for (const TaskValues& v : kTasks) {
            CTaskBasic* basic = m_run->owner.tasks.Add(v.id);
            basic->SetStatusBits(v.status);
            m_run->manager().PlaceLoadedTask(basic, -1);
        }
    };
    m_run = std::make_unique<CategoryRun>(&m_fixture);
    ASSERT_EQ(m_run->manager().Initialize(), S_OK);
    m_run->RaiseCountersFromFile();
    place();
    m_run->Load();
    EXPECT_EQ(SortBy(View(), {0x81}), "1,2,4,3");
    EXPECT_EQ(SortBy(View(3), {0x8A}), "2");
    TearDown();
    m_run.reset();

    m_run = std::make_unique<CategoryRun>(&m_fixture);
    ASSERT_EQ(m_run->manager().Initialize(), S_OK);
    m_run->RaiseCountersFromFile();
    place();
    m_run->Load();
    // By name descending from the rows of the start-up query.
    EXPECT_EQ(Order(View()), "1,2,4,3");
    uint32_t* keys = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(View()->GetTaskSortProperty(&keys, &count), S_OK);
    EXPECT_EQ(std::vector<uint32_t>(keys, keys + count), std::vector<uint32_t>{0x81});
    EXPECT_EQ(View()->ReleaseTaskSortProperty(keys), S_OK);
    EXPECT_EQ(View(3)->GetSortProperty().GetKeyId(0), 10u);
}

// Group keys 1, 3, 2 (tasks 1, 2, 3) and 1 (task 4): the groups of each order,
// then CancelGroup.
void SortFixture::CheckGroups(bool loaded) {
    struct Case {
        uint32_t order;
        const char* groups;
    } const cases[] = {
        {0, "1:0+2 2:2+1 3:3+1"},
        {1, "3:0+1 2:1+1 1:2+2"},
        {7, "2:0+1 1:1+2 3:3+1"},  // the callback's order: 2, 1, 3
    };
    {
        // The rows first: the test writes on the connection the worker uses.
        if (!loaded)
            for (const TaskValues& v : kTasks) Store(v);
        Start();
        for (const TaskValues& v : kTasks) Add(v, loaded);
        CCategoryView* view = View();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.order) + (loaded ? " task mode" : " row mode"));
            auto keys = os::ComObject<CKeyCallback>::Create();
            keys->key = [](CTaskBasic* task, os::VARIANT* pKey) {
                const int64_t id = task->GetTaskId();
                *pKey = testing::I8Key(id == 4 ? 1 : id == 2 ? 3 : id == 3 ? 2 : 1);
            };
            keys->compare = [](const os::VARIANT& a, const os::VARIANT& b) {
                const auto rank = [](int64_t k) { return k == 2 ? 0 : k == 1 ? 1 : 2; };
                return rank(a.llVal) - rank(b.llVal);
            };
            auto completion = os::ComObject<CCompletion>::Create();
            const uint32_t ids[] = {1};  // a column: row mode without task objects
            m_log->log.clear();
            ASSERT_EQ(view->GroupTaskAsync(
                          ids, 1, c.order, static_cast<ICategoryViewGroupKeyCallback*>(keys.Get()),
                          9, static_cast<ICategoryViewGroupCallback*>(completion.Get()), 4),
                      E_PENDING);
            m_run->Flush();
            EXPECT_EQ(testing::GroupRanges(view->TaskList()), c.groups);
            EXPECT_EQ(testing::CheckListInvariants(view->TaskList()), "");
            EXPECT_EQ(m_log->log, std::vector<std::string>{"TaskGrouped"});
            EXPECT_EQ(completion->log, std::vector<std::string>{"Complete 0 4"});
            EXPECT_EQ(completion->sources,
                      std::vector<os::IUnknown*>{static_cast<ICategoryView2*>(view)});
        }
        // CancelGroup: no groups, the type's default order (ids in memory,
        // creation times from the rows: here the same), TaskSorted 1.
        m_log->log.clear();
        ASSERT_EQ(view->CancelGroup(), S_OK);
        m_run->Flush();
        EXPECT_EQ(view->TaskList().GetGroupCount(), 0u);
        EXPECT_EQ(Order(view), loaded ? "1,2,3,4" : "4,3,2,1");
        EXPECT_EQ(m_log->log, std::vector<std::string>{"TaskSorted 1"});
    }
}

TEST_F(CategoryViewGroupCommandTest, GroupOrdersFormTheirGroupsInTaskMode) { CheckGroups(true); }
TEST_F(CategoryViewGroupCommandTest, GroupOrdersFormTheirGroupsInRowMode) { CheckGroups(false); }

// NaN keys, keys of mixed types and a CompareGroup that answers at random (and
// drops tasks from the view while it is asked): the sort stays in bounds, and
// the groups cover the listed tasks exactly.
TEST_F(CategoryViewGroupCommandTest, HostileKeysAndComparisonsRunClean) {
    Start();
    std::vector<CTaskBasic*> basics;
    for (int64_t id = 1; id <= 300; ++id)
        basics.push_back(Add({id, 1, TS_StandBy, u"", u"n", u"", 0, 0, 0, 0, 0, 0, 0, 0, 0}, true));
    CCategoryView* view = View();
    std::mt19937 random(58);
    auto keys = os::ComObject<CKeyCallback>::Create();
    keys->key = [&](CTaskBasic* task, os::VARIANT* pKey) {
        switch (task->GetTaskId() % 4) {
            case 0:
                pKey->vt = os::VT_R8, pKey->dblVal = NAN;
                break;
            case 1:
                pKey->vt = os::VT_R8, pKey->dblVal = double(random() % 5) * 0.00005;
                break;
            case 2:
                *pKey = testing::I8Key(static_cast<int64_t>(random() % 3));
                break;
            default:
                break;  // left empty
        }
    };
    int asked = 0;
    keys->compare = [&](const os::VARIANT&, const os::VARIANT&) {
        if (++asked % 97 == 0 && !basics.empty()) {
            m_run->manager().RemoveTaskFromViews(basics.back());
            basics.pop_back();
        }
        return static_cast<int32_t>(random() % 3) - 1;
    };
    const uint32_t ids[] = {10};
    for (uint32_t order : {0u, 1u, 2u}) {
        ASSERT_EQ(view->GroupTaskAsync(ids, 1, order,
                                       static_cast<ICategoryViewGroupKeyCallback*>(keys.Get()), 0,
                                       nullptr, 0),
                  E_PENDING);
        m_run->Flush();
        EXPECT_EQ(testing::CheckListInvariants(view->TaskList()), "");
        uint32_t grouped = 0;
        for (uint32_t i = 0; i < view->TaskList().GetGroupCount(); ++i)
            grouped += view->TaskList().GetGroup(i)->TaskCount();
        EXPECT_EQ(grouped, view->GetTaskCount());
        EXPECT_EQ(view->GetTaskCount(), basics.size());
    }
    EXPECT_GT(asked, 0);
}

// A task that leaves the view while its row query waits: its row still comes,
// but it is neither ordered nor counted in a group.
TEST_F(CategoryViewGroupCommandTest, TaskLeavingWhileTheRowQueryWaitsIsNotCounted) {
    for (const TaskValues& v : kTasks) Store(v);
    Start();
    std::vector<CTaskBasic*> basics;
    for (const TaskValues& v : kTasks) basics.push_back(Add(v, false));
    CCategoryView* view = View();
    auto keys = os::ComObject<CKeyCallback>::Create();
    std::vector<int64_t> asked;
    keys->key = [&](CTaskBasic* task, os::VARIANT* pKey) {
        asked.push_back(task->GetTaskId());
        *pKey = testing::I8Key(1);
    };
    const uint32_t ids[] = {1};
    ASSERT_TRUE(m_fixture.CloseGate());
    ASSERT_EQ(
        view->GroupTaskAsync(ids, 1, 0, static_cast<ICategoryViewGroupKeyCallback*>(keys.Get()), 0,
                             nullptr, 0),
        E_PENDING);
    m_run->manager().RemoveTaskFromViews(basics[2]);
    m_fixture.OpenGate();
    m_run->Flush();
    EXPECT_EQ(testing::GroupRanges(view->TaskList()), "1:0+3");
    EXPECT_EQ(testing::CheckListInvariants(view->TaskList()), "");
    EXPECT_EQ(view->GetTaskCount(), 3u);
    // Its key is never asked for: it is no task of the view any more.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int64_t>{1, 2, 4}));
}

}  // namespace
}  // namespace ZkTorvane
