/*
 * Drives the category manager over a task database and checks what a client can observe: the order
 * of its events, how ids are given out, the private category, the view filters and the routing
 * through the batch journal. Each test builds a CategoryRun on the fixture's file. Start takes it
 * through Initialize, the id counters and the load at once; tests about the time before the load
 * make those steps singly. Stored changes are written by queued commands, so a test calls Flush
 * before it reads rows. Listeners and the journal double turn calls into text lines, which are
 * compared whole, so an extra, absent or reordered event fails.
 */
#include "category/CategoryMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "category/CategoryTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CategoryRun;
using testing::Tree;

class CategoryMgrTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test meets a fixture
    // without its database.
    void SetUp() override { ASSERT_TRUE(m_fixture.Init()); }
    // Lives in the fixture object and so outlives the CategoryRun of a test body, which keeps a
    // pointer to it and still uses it while it shuts down.
    testing::TaskStorageFixture m_fixture;
};

// The cases form one story on one manager: each starts from the state the case before it left, so
// they can't be reordered or run alone. View ids run on through the whole story: the aggregate
// views hold v0 to v3, the view made with A is v4, the one made by CreateView is v5, and the view
// of B is v6 although v4 and v5 are gone by then.
TEST_F(CategoryMgrTest, EventsComeInTheirOrder) {
    CategoryRun run(&m_fixture);
    auto log = os::ComObject<testing::CCategoryEventLog>::Create();
    // One attach is enough for all four lists, since the manager offers the listener to each of
    // them. It comes before Initialize so that the events of the start are logged too.
    ASSERT_EQ(run.manager().AttachEvent(static_cast<ICategoryMgrEvents*>(log.Get())), S_OK);
    // Set by the cases and used by later ones, which is why the lambdas capture by reference.
    CCategory* child = nullptr;
    ITaskBasic* task = nullptr;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> events;
    } cases[] = {
        {"Initialize",
         [&] { ASSERT_EQ(run.manager().Initialize(), S_OK); },
         {"V.Initialized v?", "M.AggregateCategoryViewCreated v?", "V.Initialized v?",
          "M.AggregateCategoryViewCreated v?", "V.Initialized v?",
          "M.AggregateCategoryViewCreated v?", "V.Initialized v?",
          "M.AggregateCategoryViewCreated v?", "C.Initialized -1", "M.Initialized"}},
        {"the load gives the views their ids",
         [&] {
             // The file is empty, so both counters go to 0xFFFFFFFF and the first id is 0. After
             // the load the four aggregate views, logged as v? until now, carry v0 to v3. No event
             // announces this, so the expected list is empty.
             run.RaiseCountersFromFile();
             run.Load();
         },
         {}},
        {"CreateChild",
         [&] { child = run.Child(run.Root(), -1, u"A"); },
         {"V.Initialized v4", "C.Initialized 0", "C.ChildCreated -1 0", "C.NameChanged 0"}},
        {"CreateView of a new type, then of that type again",
         [&] {
             // Asking for a type that exists returns the same view. V.Initialized comes once, but
             // C.CategoryViewCreated is raised for both calls.
             os::ComPtr<ICategoryView> view, again;
             ASSERT_EQ(child->CreateView(1, view.Put()), S_OK);
             ASSERT_EQ(child->CreateView(1, again.Put()), S_OK);
             EXPECT_EQ(view, again);
             ASSERT_EQ(run.manager().SetCurrentCategoryView(view.Get()), S_OK);
             // Setting the view that is already current raises nothing, so one
             // CurrentCategoryViewChanged stands for the two calls.
             ASSERT_EQ(run.manager().SetCurrentCategoryView(view.Get()), S_OK);
         },
         {"V.Initialized v5", "C.CategoryViewCreated 0 v5", "C.CategoryViewCreated 0 v5",
          "M.CurrentCategoryViewChanged"}},
        {"DestroyView of the current view",
         [&] { ASSERT_EQ(child->DestroyView(1), S_OK); },
         {"V.Uninitializing v5", "M.CurrentCategoryViewChanged", "C.CategoryViewDestroying 0 v5",
          "V.Uninitialized v5", "C.CategoryViewDestroyed 0 v5"}},
        {"InsertTask into the child, then into the root",
         [&] {
             // The first insert puts the task into v0 and v1 and then into category 0. The second,
             // into the same category, still removes and inserts it there, and the third moves it
             // to the root (-1). The views log nothing for these two because the task is in them
             // already. The move to the root is also what lets the next case destroy the child,
             // since a category with tasks refuses.
             task = run.owner.tasks.Add(3);
             ASSERT_EQ(child->InsertTask(&task, 1), S_OK);
             ASSERT_EQ(child->InsertTask(&task, 1), S_OK);
             ASSERT_EQ(run.Root()->InsertTask(&task, 1), S_OK);
         },
         {"V.TaskInserted v0", "V.UnreadTaskCountChanged v0", "V.TaskInserted v1",
          "V.UnreadTaskCountChanged v1", "C.TaskInserted 0 x1", "C.TaskRemoving 0 x1",
          "C.TaskRemoved 0 x1", "C.TaskInserted 0 x1", "C.TaskRemoving 0 x1", "C.TaskRemoved 0 x1",
          "C.TaskInserted -1 x1"}},
        {"DestroyChild",
         [&] { ASSERT_EQ(run.Root()->DestroyChild(0), S_OK); },
         {"C.ChildDestroying -1 0", "V.Uninitializing v4", "C.CategoryViewDestroying 0 v4",
          "V.Uninitialized v4", "C.CategoryViewDestroyed 0 v4", "C.ChildDestroyed -1 0"}},
        {"DestroyAggregateCategoryView of the current view",
         [&] {
             // Destroying the current view also clears it as current, hence the second
             // CurrentCategoryViewChanged. Type 2 is v1 here.
             os::ComPtr<ICategoryView> view;
             ASSERT_EQ(run.manager().GetAggregateCategoryView(2, view.Put()), S_OK);
             ASSERT_EQ(run.manager().SetCurrentCategoryView(view.Get()), S_OK);
             ASSERT_EQ(run.manager().DestroyAggregateCategoryView(2), S_OK);
             // Type 0 still exists, so this does nothing and adds no line to the log.
             ASSERT_EQ(run.manager().CreateAggregateCategoryView(0), S_OK);
         },
         {"M.CurrentCategoryViewChanged", "V.Uninitializing v1", "M.CurrentCategoryViewChanged",
          "M.AggregateCategoryViewDestroying v1", "M.AggregateCategoryViewDestroyed v1",
          "V.Uninitialized v1"}},
        {"Uninitialize",
         [&] {
             // Gives the shutdown a category to take down. B gets id 1, not the 0 that A had,
             // because ids aren't reused. The log is cleared after it so that only the events of
             // Uninitialize are compared.
             run.Child(run.Root(), -1, u"B");
             log->log.clear();
             run.manager().Uninitialize();
         },
         {"M.Uninitializing", "M.AggregateCategoryViewDestroying v0", "V.Uninitializing v0",
          "V.Uninitialized v0", "M.AggregateCategoryViewDestroyed v0",
          "M.AggregateCategoryViewDestroying v2", "V.Uninitializing v2", "V.Uninitialized v2",
          "M.AggregateCategoryViewDestroyed v2", "M.AggregateCategoryViewDestroying v3",
          "V.Uninitializing v3", "V.Uninitialized v3", "M.AggregateCategoryViewDestroyed v3",
          // The child is held through its Uninitialized; its views go with it after.
          "C.Uninitializing 1", "C.Uninitialized 1", "V.Uninitializing v6", "V.Uninitialized v6",
          "M.Uninitialized"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->log.clear();
        // A failed ASSERT inside the lambda leaves only the lambda: the log is still compared and
        // the later cases still run.
        c.act();
        EXPECT_EQ(log->log, c.events);
    }
}

// The counter holds the last id given, and the next id is one more.
TEST_F(CategoryMgrTest, IdsWaitForTheLoadAndRunOutWithoutWrapping) {
    CategoryRun run(&m_fixture);
    ASSERT_EQ(run.manager().Initialize(), S_OK);
    os::ComPtr<ICategory> child;
    // No stored maximum yet: no id to hand out until the load completes.
    EXPECT_EQ(run.Root()->CreateChild(-1, child.Put()), kKernelNotReady);
    // The refused call must leave no half-made child in the tree.
    EXPECT_EQ(run.Root()->GetChildCount(), 0u);
    run.Load();
    ASSERT_EQ(run.Root()->CreateChild(-1, child.Put()), S_OK);
    // Starts at a value other than the expected 0, so that the check passes only if GetId wrote
    // it.
    uint32_t id = 1;
    ASSERT_EQ(child->GetId(&id), S_OK);
    EXPECT_EQ(id, 0u);
    run.Flush();

    // The highest id a file may hold: the next one would be "none", then 0.
    run.manager().RaiseCategoryIdCounter(0xFFFFFFFD);
    child = nullptr;
    ASSERT_EQ(run.Root()->CreateChild(-1, child.Put()), S_OK);
    ASSERT_EQ(child->GetId(&id), S_OK);
    EXPECT_EQ(id, 0xFFFFFFFEu);
    child = nullptr;
    // One past 0xFFFFFFFE is 0xFFFFFFFF, which is the root's own id, so a category is refused
    // instead of getting it.
    EXPECT_EQ(run.Root()->CreateChild(-1, child.Put()), kKernelNotReady);
    run.manager().RaiseViewIdCounter(0xFFFFFFFE);
    os::ComPtr<ICategoryView> view;
    // A view is treated differently from a category when the ids run out: CreateView still
    // succeeds and the view goes without an id.
    ASSERT_EQ(run.Root()->GetChildAt(0)->CreateView(0, view.Put()), S_OK);
    ASSERT_EQ(view->GetId(&id), S_OK);
    EXPECT_EQ(id, CCategoryView::kNoViewId);
    EXPECT_EQ(run.Root()->GetChildCount(), 2u);
    // The rows are written by queued commands, so these must have run before the query. 0xFFFFFFFE
    // is stored as -2 and therefore sorts before 0.
    run.Flush();
    // Ids are stored signed.
    EXPECT_EQ(m_fixture.Rows("SELECT CategoryId FROM Category ORDER BY CategoryId"), "-2;0");
}

// The first successful call makes the category under the digest of that moment, and later calls
// compare the kernel's digest with it. Changing one byte (1 to 99) or emptying the digest gives
// E_FAIL although the user name still matches.
TEST_F(CategoryMgrTest, CurrentUserCategoryNeedsTheKernelsDigest) {
    CategoryRun run(&m_fixture);
    run.Start();
    os::ComPtr<ICategory> category;
    EXPECT_EQ(run.manager().GetCurrentUserCategory(category.Put()), E_FAIL);  // no user
    // The manager asks the owner again at each call, so a change of these fields after Start takes
    // effect at once.
    run.owner.userName = u"alice";
    run.owner.digest = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(run.manager().GetCurrentUserCategory(category.Put()), S_OK);
    os::ComPtr<ICategory> again;
    ASSERT_EQ(run.manager().GetCurrentUserCategory(again.Put()), S_OK);
    EXPECT_EQ(category, again);
    // Exactly one child: the second call found the category and made no other. It has id 0 and a
    // view of type 0 whose id, 4, follows the 0 to 3 of the aggregate views.
    EXPECT_EQ(Tree(run.Root()), "#-1[Private#0|0:4]");
    run.owner.digest[0] = 99;
    again = nullptr;
    EXPECT_EQ(run.manager().GetCurrentUserCategory(again.Put()), E_FAIL);
    run.owner.digest.clear();
    EXPECT_EQ(run.manager().GetCurrentUserCategory(again.Put()), E_FAIL);
    run.Flush();
    EXPECT_EQ(m_fixture.Rows("SELECT substr(Description, 1, length(Description)), "
                             "substr(UserName, 1, length(UserName)) FROM Category"),
              "Private space|alice");
    // With an empty digest the category is made, and still refused.
    testing::TaskStorageFixture other;
    ASSERT_TRUE(other.Init());
    CategoryRun empty(&other);
    empty.Start();
    empty.owner.userName = u"bob";
    EXPECT_EQ(empty.manager().GetCurrentUserCategory(again.Put()), E_FAIL);
    EXPECT_EQ(Tree(empty.Root()), "#-1[Private#0|0:4]");
}

TEST_F(CategoryMgrTest, NecessaryViewTypesRefuseTypesPastFourOrRepeated) {
    // The manager is never initialized here: the type lists can be set and read before Initialize.
    CategoryRun run(&m_fixture);
    const uint32_t good[] = {1, 4}, past[] = {0, 5}, twice[] = {3, 3};
    struct Case {
        const char* name;
        const uint32_t* aggregate;
        uint32_t aggregateCount;
        const uint32_t* category;
        uint32_t categoryCount;
        HRESULT expected;
    } cases[] = {
        {"past four", good, 2, past, 2, E_INVALIDARG},
        {"repeated", twice, 2, good, 2, E_INVALIDARG},
        {"good", good, 2, nullptr, 3, S_OK},
    };
    // Order matters: the last case is the accepted one, and its lists are what the calls after the
    // loop read back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run.manager().SetNecessaryCategoryViewType(c.aggregate, c.aggregateCount,
                                                             c.category, c.categoryCount),
                  c.expected);
    }
    uint32_t* aggregate = nullptr;
    uint32_t* category = nullptr;
    // Starts at 9 so that the expected 0 must have been written. The accepted case gave a null
    // array with count 3, which counts as an empty list.
    uint32_t aggregateCount = 0, categoryCount = 9;
    ASSERT_EQ(run.manager().GetNecessaryCategoryViewType(&aggregate, &aggregateCount, &category,
                                                         &categoryCount),
              S_OK);
    ASSERT_EQ(aggregateCount, 2u);
    EXPECT_EQ(aggregate[1], 4u);
    EXPECT_EQ(categoryCount, 0u);
    EXPECT_EQ(category, nullptr);
    // The copies belong to the caller until they are given back here. The null of the empty list
    // is accepted as well.
    EXPECT_EQ(run.manager().ReleaseNecessaryCategoryViewTypeData(aggregate, category), S_OK);
    EXPECT_EQ(run.manager().GetNecessaryCategoryViewType(nullptr, nullptr, nullptr, nullptr),
              E_INVALIDARG);
}

TEST_F(CategoryMgrTest, TasksLoadedBeforeTheTreeTakeTheirCategoryWithIt) {
    // The row is written before the manager exists, so the tree load is the first to bring
    // category 8 into memory.
    ASSERT_TRUE(
        testing::Exec(m_fixture.db.db(),
                      "INSERT INTO Category(CategoryId, ParentId, NextId) VALUES (8, -1, -1)"));
    CategoryRun run(&m_fixture);
    ASSERT_EQ(run.manager().Initialize(), S_OK);
    run.RaiseCountersFromFile();
    CTaskBasic* early = run.owner.tasks.Add(1);
    CTaskBasic* orphan = run.owner.tasks.Add(2);
    // With no tree yet, the manager can only remember the wanted category. Until the load the task
    // reads as one of the root, 0xFFFFFFFF.
    run.manager().PlaceLoadedTask(early, 8);
    run.manager().PlaceLoadedTask(orphan, 77);
    EXPECT_EQ(early->GetCategoryId(), 0xFFFFFFFFu);
    run.Load();
    EXPECT_EQ(early->GetCategoryId(), 8u);
    // No row has id 77, so this task stays in the root and the load goes on.
    EXPECT_EQ(orphan->GetCategoryId(), 0xFFFFFFFFu);
    // After the load a task gets its category at once.
    CTaskBasic* late = run.owner.tasks.Add(3);
    run.manager().PlaceLoadedTask(late, 8);
    EXPECT_EQ(late->GetCategoryId(), 8u);
    // Tasks 1 and 3 are in category 8, so it can't be destroyed until both are taken out. Task 2
    // is in the root and doesn't matter.
    EXPECT_EQ(run.Root()->DestroyChild(0), kCategoryNotEmpty);
    run.manager().RemoveTaskFromViews(early);
    run.manager().RemoveTaskFromViews(late);
    EXPECT_EQ(run.Root()->DestroyChild(0), S_OK);
}

}  // namespace
}  // namespace ZkTorvane

namespace ZkTorvane {
namespace {

TEST_F(CategoryMgrTest, ViewsFilterByTheirTypeAndCategory) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* shared = run.Child(run.Root(), -1, u"shared");
    CCategory* hidden = run.Child(run.Root(), -1, u"hidden");
    // A user name makes the category private, and that alone keeps its tasks out of the aggregate
    // view below.
    ASSERT_EQ(hidden->SetUserName(u"someone"), S_OK);
    ITaskBasic* tasks[] = {run.owner.tasks.Add(1), run.owner.tasks.Add(2), run.owner.tasks.Add(3)};
    ASSERT_EQ(shared->InsertTask(&tasks[1], 1), S_OK);
    ASSERT_EQ(hidden->InsertTask(&tasks[2], 1), S_OK);
    os::ComPtr<ICategoryView> view;
    ASSERT_EQ(shared->CreateView(0, view.Put()), S_OK);
    // Refers into the view object, so the holder above must stay alive as long as the filter is
    // used.
    const CTaskFilterAnd& ofShared = static_cast<CCategoryView*>(view.Get())->GetFilter();
    os::ComPtr<ICategoryView> all;
    ASSERT_EQ(run.manager().GetAggregateCategoryView(0, all.Put()), S_OK);
    const CTaskFilterAnd& aggregate = static_cast<CCategoryView*>(all.Get())->GetFilter();
    const auto& basics = run.owner.tasks.basics;
    // The basics lie in the order they were added: index 0 is in the root, 1 in shared, 2 in
    // hidden. The category's view matches index 1 alone, while the aggregate view matches 0 and 1.
    EXPECT_FALSE(ofShared.Match(*basics[0]));
    EXPECT_TRUE(ofShared.Match(*basics[1]));
    EXPECT_FALSE(ofShared.Match(*basics[2]));
    EXPECT_TRUE(aggregate.Match(*basics[0]));
    EXPECT_TRUE(aggregate.Match(*basics[1]));
    EXPECT_FALSE(aggregate.Match(*basics[2]));
}

}  // namespace
}  // namespace ZkTorvane

namespace ZkTorvane {
namespace {

// A kernel started again after its shut-down loads its tree again.
TEST_F(CategoryMgrTest, ASecondStartLoadsTheTreeAgain) {
    CategoryRun run(&m_fixture);
    run.Start();
    // Keeps the old object alive past Uninitialize, so that its refusals can be checked and its
    // address can't be reused by the new tree.
    os::ComPtr<ICategory> held(run.Child(run.Root(), -1, u"kept"));
    // The category must be in the file before the manager goes, as the second load can bring back
    // only what was stored.
    run.Flush();
    run.manager().Uninitialize();
    // What a caller held of the old tree reaches no manager.
    os::ComPtr<ICategory> child;
    EXPECT_EQ(held->CreateChild(-1, child.Put()), kKernelNotReady);
    EXPECT_EQ(held->SetName(u"changed"), kKernelNotReady);
    ASSERT_EQ(run.manager().Initialize(), S_OK);
    run.Load();
    // The category returns with its stored id 0 and its view with id 4. It is a new object, not
    // the one still held.
    EXPECT_EQ(Tree(run.Root()), "#-1[kept#0|3:4]");
    EXPECT_NE(run.Root()->GetChildAt(0), held.Get());
}

}  // namespace
}  // namespace ZkTorvane

namespace ZkTorvane {
namespace {

// The journal as the router reaches it: open or not, taking or not; it logs
// what it was offered as "<kind> x<count>".
class CJournalDouble final : public IBatchOperationJournal {
public:
    bool IsStarted() override { return open; }
    // The answer decides what happens to the event: 1 means the journal took it and it must not
    // fire now, 0 leaves it to fire at once.
    uint32_t RecordViewTaskIds(os::IUnknown*, ITaskBasic**, uint32_t count, int32_t kind) override {
        return Offer(static_cast<uint32_t>(kind), count);
    }
    uint32_t RecordCategoryTaskIds(os::IUnknown*, ITaskBasic**, uint32_t count,
                                   int32_t kind) override {
        return Offer(static_cast<uint32_t>(kind), count);
    }
    // Carries no tasks, so it is logged with a count of 0, as in "8 x0".
    uint32_t RecordObject(os::IUnknown*, uint32_t kind) override { return Offer(kind, 0); }

    bool open = true;
    bool takes = true;
    std::vector<std::string> log;

private:
    uint32_t Offer(uint32_t kind, uint32_t count) {
        // Logged before the answer is given, so declined offers show up as well.
        log.push_back(std::to_string(kind) + " x" + std::to_string(count));
        return takes ? 1 : 0;
    }
};

// An event the open journal takes does not fire now; one it declines, and
// every event while it is closed, fires at once.
TEST_F(CategoryMgrTest, AnOpenJournalTakesTheRoutedEventsItAccepts) {
    // The task enters two aggregate views and one category. Each view offers the insert (kind 1)
    // and then the unread count (kind 8), and the category offers its insert, which makes five
    // offers. They match the five events of fired one by one.
    CategoryRun run(&m_fixture);
    CJournalDouble journal;
    run.owner.journal = &journal;
    run.Start();
    CCategory* child = run.Child(run.Root(), -1, u"A");
    auto log = os::ComObject<testing::CCategoryEventLog>::Create();
    ASSERT_EQ(run.manager().AttachEvent(static_cast<ICategoryViewEvents*>(log.Get())), S_OK);
    ITaskBasic* task = run.owner.tasks.Add(3);
    const std::vector<std::string> fired = {"V.TaskInserted v0", "V.UnreadTaskCountChanged v0",
                                            "V.TaskInserted v1", "V.UnreadTaskCountChanged v1",
                                            "C.TaskInserted 0 x1"};
    struct Case {
        const char* name;
        bool open;
        bool takes;
        std::vector<std::string> offered;
        std::vector<std::string> events;
    } cases[] = {
        {"open, taking", true, true, {"1 x1", "8 x0", "1 x1", "8 x0", "1 x1"}, {}},
        {"open, declining", true, false, {"1 x1", "8 x0", "1 x1", "8 x0", "1 x1"}, fired},
        {"closed", false, true, {}, fired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.open = c.open;
        journal.takes = c.takes;
        journal.log.clear();
        log->log.clear();
        // Each pass needs the task outside all views and categories, or InsertTask would raise a
        // removal first and leave out the view events. This removal is itself routed, so both logs
        // are cleared after it.
        run.manager().RemoveTaskFromViews(static_cast<CTaskBasic*>(task));
        journal.log.clear();
        log->log.clear();
        ASSERT_EQ(child->InsertTask(&task, 1), S_OK);
        EXPECT_EQ(journal.log, c.offered);
        EXPECT_EQ(log->log, c.events);
    }
}

// The journal's flush fires on the lists only for views and categories still
// of the manager: a category destroyed inside the batch, with its views, hears
// nothing more.
TEST_F(CategoryMgrTest, TheJournalsEventsReachOnlyViewsAndCategoriesStillThere) {
    CategoryRun run(&m_fixture);
    run.Start();
    // Held by the test so that the pointers passed to the target stay valid after the category is
    // destroyed.
    os::ComPtr<ICategory> child(run.Child(run.Root(), -1, u"A"));
    os::ComPtr<ICategoryView> view;
    ASSERT_EQ(child->CreateView(0, view.Put()), S_OK);
    os::ComPtr<ICategoryView> aggregate;
    ASSERT_EQ(run.manager().GetAggregateCategoryView(0, aggregate.Put()), S_OK);
    auto log = os::ComObject<testing::CCategoryEventLog>::Create();
    ASSERT_EQ(run.manager().AttachEvent(static_cast<ICategoryViewEvents*>(log.Get())), S_OK);
    ITaskBasic* task = run.owner.tasks.Add(3);
    // Called directly, as the journal would on its flush. These calls only announce: the task is
    // never put into the category, so DestroyChild isn't refused for holding tasks.
    IBatchJournalEventTarget* target = run.manager().GetJournalTarget();
    const auto fireAll = [&] {
        target->FireViewTaskInserted(view.Get(), &task, 1);
        target->FireViewTaskRemoved(aggregate.Get(), &task, 1);
        target->FireCategoryTaskInserted(child.Get(), &task, 1);
        target->FireCategoryTaskRemoved(run.Root()->Face(), &task, 1);
        target->FireViewTaskSelectedChanged(view.Get());
        target->FireViewUnreadTaskCountChanged(view.Get());
        target->FireViewTaskGrouped(aggregate.Get());
    };
    fireAll();
    EXPECT_EQ(log->log, (std::vector<std::string>{
                            "V.TaskInserted v5", "V.TaskRemoved v0", "C.TaskInserted 0 x1",
                            "C.TaskRemoved -1 x1", "V.TaskSelectedChanged v5",
                            "V.UnreadTaskCountChanged v5", "G.TaskGrouped v0"}));
    // Takes view v5 along with category 0. Of the seven calls, the three for the aggregate view v0
    // and the root still reach the listener.
    ASSERT_EQ(run.Root()->DestroyChild(0), S_OK);
    log->log.clear();
    fireAll();
    EXPECT_EQ(log->log, (std::vector<std::string>{"V.TaskRemoved v0", "C.TaskRemoved -1 x1",
                                                  "G.TaskGrouped v0"}));
}

}  // namespace
}  // namespace ZkTorvane
