/*
 * Drives category views through a running category manager and checks which views list a task, in
 * what order and with which events. CategoryRun supplies the manager and the owner of the tasks;
 * CViewLog turns the raw event log into lines such as "TaskInserted a0", while Membership and
 * Order read the views directly. A task's status and flags decide which views take it, and a
 * change to them reaches the views once it is dispatched or the task is inserted or placed. Tests
 * that place tasks take them out with RemoveTaskFromViews before the run ends, so that no view is
 * left listing them.
 */
#include "category/CategoryView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "category/CategoryTestSupport.h"
#include "category/list/ViewTaskListTestSupport.h"
#include "task/services/StartedTaskLimits.h"

namespace ZkTorvane {
namespace {

using testing::CategoryRun;

// The view events of a run, each as "<event> <view name>", views named by the
// test ("a0": the aggregate view of type 0, "c3": the category's of type 3).
class CViewLog : public testing::CCategoryEventLog {
public:
    // Keyed by view id and filled by Log. A view made after that call has no entry, and its events
    // would come out with an empty name.
    std::map<uint32_t, std::string> names;
    // Runs between the logging of TaskRemoving and the return to the view, so a test can change
    // views and tasks in the middle of a removal.
    std::function<void(ICategoryView*)> onRemoving;

    // Returns the view events since the last call and empties the log, so each step of a test sees
    // its own events alone.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        for (const std::string& line : log) {
            // Lines without one of these two prefixes are no view events and are dropped.
            if (line.rfind("V.", 0) != 0 && line.rfind("G.", 0) != 0) continue;
            const size_t space = line.find(' ');
            // Skips the space and the one character before the number; stoul then stops at the
            // first character that is no digit, so text after the id does no harm.
            const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(space + 2)));
            // Cuts off the two-character prefix: a "V.TaskMoved" line whose id is named "a0"
            // becomes "TaskMoved a0".
            out.push_back(line.substr(2, space - 2) + " " + names[id]);
        }
        log.clear();
        return out;
    }
    std::function<void()> onMoving;
    HRESULT TaskMoving(ICategoryView* v, ITaskBasic** tasks, uint32_t n, uint32_t flag) override {
        (void)CCategoryEventLog::TaskMoving(v, tasks, n, flag);
        // Called through a copy, as the listener may set onMoving to null and would otherwise
        // destroy the function while it runs.
        if (const auto call = onMoving) call();
        return S_OK;
    }
    HRESULT TaskRemoving(ICategoryView* v, ITaskBasic** tasks, uint32_t n) override {
        (void)CCategoryEventLog::TaskRemoving(v, tasks, n);
        // A copy: the listener may replace itself.
        if (const auto call = onRemoving) call(v);
        return S_OK;
    }
};

class CategoryViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_fixture.Init()); }

    // Attaches a log naming the aggregate views and category's views.
    os::ComPtr<CViewLog> Log(CategoryRun& run, CCategory* category) {
        auto log = os::ComObject<CViewLog>::Create();
        EXPECT_EQ(run.manager().AttachEvent(static_cast<ICategoryViewEvents*>(log.Get())), S_OK);
        // Types without a view give null and are skipped, so the log can be attached whether or
        // not a test has made the optional views.
        for (uint32_t type = 0; type < kViewTypeCount; ++type) {
            if (CCategoryView* view = Aggregate(run, type))
                log->names[view->Id()] = "a" + std::to_string(type);
            if (CCategoryView* view = category ? category->GetViewByType(type) : nullptr)
                log->names[view->Id()] = "c" + std::to_string(type);
        }
        return log;
    }
    // Returns null if the manager has no aggregate view of this type. The ComPtr lets go on
    // return, so the pointer is good only until the manager destroys the view; tests ask again
    // rather than keep it across a DestroyAggregateCategoryView.
    static CCategoryView* Aggregate(CategoryRun& run, uint32_t type) {
        os::ComPtr<ICategoryView> view;
        if (run.manager().GetAggregateCategoryView(type, view.Put()) != S_OK) return nullptr;
        return static_cast<CCategoryView*>(view.Get());
    }
    // The task ids of a view in order, as "1,2,3".
    static std::string Order(CCategoryView* view) {
        std::string out;
        for (uint32_t i = 0; i < view->GetTaskCount(); ++i)
            out += (i ? "," : "") + std::to_string(view->GetTaskAt(i)->GetTaskId());
        return out;
    }
    // The views of run (aggregate and category's) that list basic, by name.
    static std::string Membership(CategoryRun& run, CCategory* category, CTaskBasic* basic) {
        std::string out;
        for (uint32_t type = 0; type < kViewTypeCount; ++type) {
            CCategoryView* view = Aggregate(run, type);
            if (view && view->Lists(basic))
                out += (out.empty() ? "a" : " a") + std::to_string(type);
        }
        for (uint32_t type = 0; type < kViewTypeCount; ++type) {
            CCategoryView* view = category->GetViewByType(type);
            if (view && view->Lists(basic))
                out += (out.empty() ? "c" : " c") + std::to_string(type);
        }
        return out;
    }
    // Every view of both kinds: the aggregate type 1 and the category's four
    // types besides its necessary 3.
    static void MakeAllViews(CategoryRun& run, CCategory* category) {
        // An ASSERT in a helper ends the helper and not the calling test; a view missing after
        // that shows up in the test's own checks.
        ASSERT_EQ(run.manager().CreateAggregateCategoryView(1), S_OK);
        for (uint32_t type : {0u, 1u, 2u, 4u}) {
            os::ComPtr<ICategoryView> view;
            ASSERT_EQ(category->CreateView(type, view.Put()), S_OK);
        }
    }

    testing::TaskStorageFixture m_fixture;
};

TEST_F(CategoryViewTest, TasksLoadedBeforeTheTreeJoinTheirCategorysViewsWithTheLoad) {
    // Category 8 with its view of type 3 stored in the order 1, 2.
    ASSERT_TRUE(testing::Exec(
        m_fixture.db.db(),
        "INSERT INTO Category(CategoryId, ParentId, NextId) VALUES (8, -1, -1);"
        "INSERT INTO CategoryView(CategoryViewId, Type, CategoryId, OrderData) VALUES "
        "(20, 3, 8, X'01000000000000000200000000000000')"));
    CategoryRun run(&m_fixture);
    ASSERT_EQ(run.manager().Initialize(), S_OK);
    run.RaiseCountersFromFile();
    CTaskBasic* first = run.owner.tasks.Add(1);
    CTaskBasic* second = run.owner.tasks.Add(2);
    // The status comes before the placing, because it decides the view: succeeded tasks go to type
    // 3. Category 8 is not loaded yet, so at this point the aggregate view alone can take them.
    for (CTaskBasic* basic : {first, second}) {
        basic->SetStatusBits(TS_Succeeded);
        run.manager().PlaceLoadedTask(basic, 8);
    }
    CCategoryView* finished = Aggregate(run, 3);
    // The descending variant puts each new task first.
    EXPECT_EQ(Order(finished), "2,1");
    // Once the tree is there, the category's view takes the two waiting tasks in its stored order,
    // and the aggregate view keeps the order it had.
    run.Load();
    CCategoryView* ofCategory = run.manager().FindCategoryById(8)->GetViewByType(3);
    ASSERT_NE(ofCategory, nullptr);
    EXPECT_EQ(Order(ofCategory), "1,2");
    EXPECT_EQ(Order(finished), "2,1");
    CTaskBasic* late = run.owner.tasks.Add(3);
    late->SetStatusBits(TS_Succeeded);
    // With the tree loaded, a task joins both views at once. The stored order does not know task
    // 3, so it goes to the front as any new task does.
    run.manager().PlaceLoadedTask(late, 8);
    EXPECT_EQ(Order(ofCategory), "3,1,2");
    EXPECT_EQ(Order(finished), "3,2,1");
    // The owner still holds the tasks here; both views must be empty before those objects go.
    for (CTaskBasic* basic : {first, second, late}) run.manager().RemoveTaskFromViews(basic);
    EXPECT_EQ(ofCategory->GetTaskCount() + finished->GetTaskCount(), 0u);
}

TEST_F(CategoryViewTest, ChangesMoveATaskBetweenTheViewsWithTheirEvents) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* category = run.Child(run.Root(), -1, u"A");
    MakeAllViews(run, category);
    os::ComPtr<CViewLog> log = Log(run, category);
    // InsertTask takes an array of interface pointers, so the test keeps the task in this form as
    // well as the basic, whose status and flags it sets. Both point to the one object held by the
    // owner's list.
    ITaskBasic* face = run.owner.tasks.Add(1);
    CTaskBasic* basic = run.owner.tasks.basics.back().Get();
    basic->SetStatusBits(TS_StandBy);
    // Changes the flags silently. The views learn of it through the dispatch, read-change or
    // insert call that follows in the case.
    const auto flags = [&](bool recycled, bool background, bool read) {
        basic->SetLoadedFlags(recycled, background, read, false);
    };
    // The cases build on one another: each starts from the views and flags the one before left, so
    // they cannot be reordered or run alone.
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* listedIn;
        std::vector<std::string> events;
    } cases[] = {
        {"into the category, unread",
         [&] { ASSERT_EQ(category->InsertTask(&face, 1), S_OK); },
         "a0 a2 c0 c2",
         {"TaskInserted a0", "UnreadTaskCountChanged a0", "TaskInserted c0",
          "UnreadTaskCountChanged c0", "TaskInserted a2", "UnreadTaskCountChanged a2",
          "TaskInserted c2", "UnreadTaskCountChanged c2"}},
        {"succeeded",
         [&] {
             // Type 0 lists the task before and after, so it has no event here. The task leaves
             // type 2 before it enters type 3, and within a type the aggregate view goes before
             // the category's.
             basic->SetStatusBits(TS_Succeeded);
             (void)run.manager().DispatchTaskChange(basic, kTaskChangeStatus);
         },
         "a0 a3 c0 c3",
         {"TaskRemoving a2", "UnreadTaskCountChanged a2", "TaskRemoved a2", "TaskRemoving c2",
          "UnreadTaskCountChanged c2", "TaskRemoved c2", "TaskInserted a3",
          "UnreadTaskCountChanged a3", "TaskInserted c3", "UnreadTaskCountChanged c3"}},
        {"read",
         [&] {
             // Being read changes no membership, just the unread count of the four views that list
             // the task. Here both aggregate views are told first and then the category's, unlike
             // the type by type order of a status change.
             flags(false, false, true);
             run.manager().OnTaskUserReadChanged(basic);
         },
         "a0 a3 c0 c3",
         {"UnreadTaskCountChanged a0", "UnreadTaskCountChanged a3", "UnreadTaskCountChanged c0",
          "UnreadTaskCountChanged c3"}},
        {"into the recycle bin, read: no unread events",
         [&] {
             // The task stays read, so leaving types 0 and 3 and entering type 4 changes no unread
             // count.
             flags(true, false, true);
             (void)run.manager().DispatchTaskChange(basic, kTaskChangeRecycle);
         },
         "a4 c4",
         {"TaskRemoving a0", "TaskRemoved a0", "TaskRemoving c0", "TaskRemoved c0",
          "TaskRemoving a3", "TaskRemoved a3", "TaskRemoving c3", "TaskRemoved c3",
          "TaskInserted a4", "TaskInserted c4"}},
        {"out of the bin unread, moved to the root",
         [&] {
             // The flags change without a dispatch, so type 4 still lists the task when the move
             // starts. The insert then settles both things: the old category's view lets go first,
             // the aggregate views of types 0 and 3 take it, and the aggregate bin drops it last.
             flags(false, false, false);
             ASSERT_EQ(run.Root()->InsertTask(&face, 1), S_OK);
         },
         "a0 a3",
         {"TaskRemoving c4", "UnreadTaskCountChanged c4", "TaskRemoved c4", "TaskInserted a0",
          "UnreadTaskCountChanged a0", "TaskInserted a3", "UnreadTaskCountChanged a3",
          "TaskRemoving a4", "UnreadTaskCountChanged a4", "TaskRemoved a4"}},
        {"background: the views that list it drop it",
         [&] {
             // A background task is in no view whatever its status. The task now belongs to the
             // root, so the aggregate views alone have to drop it.
             flags(false, true, false);
             (void)run.manager().DispatchTaskChange(basic, kTaskChangeStatus);
         },
         "",
         {"TaskRemoving a0", "UnreadTaskCountChanged a0", "TaskRemoved a0", "TaskRemoving a3",
          "UnreadTaskCountChanged a3", "TaskRemoved a3"}},
        {"background, moved into the category: no view takes it",
         [&] { ASSERT_EQ(category->InsertTask(&face, 1), S_OK); },
         "",
         {}},
        {"foreground again",
         [&] {
             // The move made while the task was in the background raised no events but did change
             // its category, which is why c0 and c3 take it now.
             flags(false, false, false);
             (void)run.manager().DispatchTaskChange(basic, kTaskChangeStatus);
         },
         "a0 a3 c0 c3",
         {"TaskInserted a0", "UnreadTaskCountChanged a0", "TaskInserted c0",
          "UnreadTaskCountChanged c0", "TaskInserted a3", "UnreadTaskCountChanged a3",
          "TaskInserted c3", "UnreadTaskCountChanged c3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(Membership(run, category, basic), c.listedIn);
        EXPECT_EQ(log->Take(), c.events);
        uint32_t unread = 0;
        for (uint32_t type = 0; type < kViewTypeCount; ++type) {
            CCategoryView* view = Aggregate(run, type);
            ASSERT_EQ(view->GetUserUnreadTaskCount(&unread), S_OK);
            // With one task the count is 0 or 1, so it can be compared with the condition itself:
            // 1 if the view lists the task and it is unread.
            EXPECT_EQ(unread, view->Lists(basic) && !(basic->GetFlags() & CTaskBasic::kUserRead));
        }
    }
    run.manager().RemoveTaskFromViews(basic);
}

// A recycled task turned background is told to no view (its flag change is
// not dispatched); destroyed, it must still leave every view that lists it.
TEST_F(CategoryViewTest, ADestroyedTaskLeavesEveryViewWhateverItsFlags) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* category = run.Child(run.Root(), -1, u"A");
    MakeAllViews(run, category);
    ITaskBasic* face = run.owner.tasks.Add(1);
    CTaskBasic* basic = run.owner.tasks.basics.back().Get();
    // Set before the insert, so the task goes straight into the views of type 4.
    basic->SetLoadedFlags(true, false, false, false);
    ASSERT_EQ(category->InsertTask(&face, 1), S_OK);
    ASSERT_EQ(Membership(run, category, basic), "a4 c4");
    basic->SetLoadedFlags(true, true, false, false);
    // By its present flags the task belongs in no view, so the removal has to go by what the views
    // list and not by where the task should be.
    run.manager().RemoveTaskFromViews(basic);
    // Comes after the removal: the owner drops its reference here, and a view that still listed
    // the task would be left with a pointer to it.
    run.owner.tasks.basics.clear();
    EXPECT_EQ(Aggregate(run, 4)->GetTaskCount(), 0u);
    EXPECT_EQ(category->GetViewByType(4)->GetTaskCount(), 0u);
}

TEST_F(CategoryViewTest, ListenersMayDestroyTheViewOrTheTaskInsideTaskRemovingOrMoving) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* category = run.Child(run.Root(), -1, u"A");
    MakeAllViews(run, category);
    os::ComPtr<CViewLog> log = Log(run, category);
    ITaskBasic* faces[] = {run.owner.tasks.Add(1), run.owner.tasks.Add(2)};
    ASSERT_EQ(category->InsertTask(faces, 2), S_OK);
    // The category's view of type 0 goes while it removes the task.
    log->onRemoving = [&](ICategoryView*) { ASSERT_EQ(category->DestroyView(0), S_OK); };
    ASSERT_EQ(run.Root()->InsertTask(&faces[0], 1), S_OK);
    EXPECT_EQ(category->GetViewByType(0), nullptr);
    // A listener destroys the task the views remove, as the task manager does.
    CTaskBasic* second = run.owner.tasks.basics[1].Get();
    log->onRemoving = [&](ICategoryView*) {
        // Cleared first, because RemoveTaskFromViews below raises TaskRemoving again and would
        // call this listener without end.
        log->onRemoving = nullptr;
        second->SetDestroyed();
        run.manager().RemoveTaskFromViews(second);
        // The task is the last in the list, so pop_back drops the owner's reference to it. From
        // here on the test must not use second.
        run.owner.tasks.basics.pop_back();
    };
    // The status change makes the views of type 2 let go of the task, which sets off the listener
    // in the middle of the dispatch.
    second->SetStatusBits(TS_Succeeded);
    (void)run.manager().DispatchTaskChange(second, kTaskChangeStatus);
    EXPECT_EQ(run.owner.tasks.basics.size(), 1u);
    CTaskBasic* first = run.owner.tasks.basics[0].Get();
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        // The view of type 0 was destroyed above and gives null. The others must be empty: task 1
        // moved to the root and task 2 is gone.
        if (CCategoryView* view = category->GetViewByType(type)) {
            EXPECT_EQ(view->GetTaskCount(), 0u);
        }
        CCategoryView* view = Aggregate(run, type);
        EXPECT_EQ(Order(view), view->Lists(first) ? "1" : "");
    }
    // A TaskMoving listener destroys the task being moved, and the view: the
    // move finds nothing left to move.
    CCategoryView* view = Aggregate(run, 0);
    ASSERT_TRUE(view->Lists(first));
    // Task and view both go between TaskMoving and the move itself, so MoveTask has to look again
    // at what is left after the event.
    log->onMoving = [&] {
        log->onMoving = nullptr;
        first->SetDestroyed();
        run.manager().RemoveTaskFromViews(first);
        ASSERT_EQ(run.manager().DestroyAggregateCategoryView(0), S_OK);
    };
    const uint32_t position = 0;
    (void)log->Take();
    EXPECT_EQ(view->MoveTask(&position, 1, 0), S_FALSE);
    // The local view pointer is not used after the move, as the listener had the manager destroy
    // that view; asking again gives null.
    EXPECT_EQ(Aggregate(run, 0), nullptr);
    const std::vector<std::string> events = log->Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "TaskMoved a0"), 0);
}

TEST_F(CategoryViewTest, AManualMoveIsStoredAndBackAfterARestart) {
    // Places tasks 1 to 3 without a category, which is enough for the aggregate views. It serves
    // both runs, so the second starts from the same insertion order and a different result must
    // come from the database.
    const auto place = [](CategoryRun& run) {
        for (int64_t id = 1; id <= 3; ++id)
            run.manager().PlaceLoadedTask(run.owner.tasks.Add(id), -1);
    };
    {
        CategoryRun run(&m_fixture);
        run.Start();
        place(run);
        CCategoryView* view = Aggregate(run, 0);
        os::ComPtr<CViewLog> log = Log(run, nullptr);
        // The cases share one view, so positions refer to the order the previous case left: after
        // "2,3,1", position 2 is task 1, and moving it to 0 gives "1,2,3".
        const uint32_t last[] = {2}, own[] = {1}, repeated[] = {0, 0}, past[] = {3};
        struct Case {
            const char* name;
            const uint32_t* positions;
            uint32_t count;
            uint32_t target;
            // A refused call raises no event, a move that changes nothing raises TaskMoving alone,
            // and a real move raises TaskMoving and TaskMoved.
            HRESULT result;
            const char* order;
            size_t events;
        } cases[] = {
            {"null array", nullptr, 1, 0, E_INVALIDARG, "1,2,3", 0},
            {"count 0", last, 0, 0, E_INVALIDARG, "1,2,3", 0},
            {"count -1", last, 0xFFFFFFFF, 0, E_INVALIDARG, "1,2,3", 0},
            {"a position past the tasks", past, 1, 0, E_INVALIDARG, "1,2,3", 0},
            {"onto its own place: TaskMoving alone", own, 1, 1, S_FALSE, "1,2,3", 1},
            {"a repeated position counts once, target clamped", repeated, 2, 9, S_OK, "2,3,1", 2},
            {"the last task first", last, 1, 0, S_OK, "1,2,3", 2},
            {"the first last", own, 1, 2, S_OK, "1,3,2", 2},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The target counts in the list without the moved tasks. Moving position 1 of "1,2,3"
            // to 2 leaves 1 and 3 and puts task 2 after both. A target of 9 is cut to the end in
            // the same way.
            EXPECT_EQ(view->MoveTask(c.positions, c.count, c.target), c.result);
            EXPECT_EQ(Order(view), c.order);
            EXPECT_EQ(log->Take().size(), c.events);
        }
        // The new order is written by queued work, so the row is read after the flush.
        run.Flush();
        // Three ids of 8 bytes each, lowest byte first: 1, 3, 2. The -1 beside them is the sort
        // property of a view without sort keys.
        EXPECT_EQ(m_fixture.Rows("SELECT hex(OrderData), SortProperty FROM CategoryView "
                                 "WHERE CategoryViewId = " +
                                 std::to_string(view->Id())),
                  "010000000000000003000000000000000200000000000000|-1");
        for (const auto& basic : run.owner.tasks.basics)
            run.manager().RemoveTaskFromViews(basic.Get());
    }
    // The first run ended with its block, so this one knows nothing but what the database holds.
    CategoryRun again(&m_fixture);
    ASSERT_EQ(again.manager().Initialize(), S_OK);
    again.RaiseCountersFromFile();
    // Placed before the load, in the order 1, 2, 3; the load then brings the stored order back.
    place(again);
    again.Load();
    EXPECT_EQ(Order(Aggregate(again, 0)), "1,3,2");
    for (const auto& basic : again.owner.tasks.basics)
        again.manager().RemoveTaskFromViews(basic.Get());
}

// The scheduler moves a stalled task last in mode 1 through its queue's view.
TEST_F(CategoryViewTest, TheStartQueuesAreRealViews) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* mine = run.Child(run.Root(), -1, u"mine");
    ASSERT_EQ(mine->SetUserName(u"me"), S_OK);
    os::ComPtr<ICategoryView> ofUser;
    ASSERT_EQ(mine->CreateView(0, ofUser.Put()), S_OK);
    IKernelCategoryMgr& kernel = run.manager();
    // No user name is set on the owner yet, so the user queue has no view although a category for
    // "me" exists.
    EXPECT_EQ(kernel.GetStartQueueView(kStartQueueUser), nullptr);
    run.owner.userName = u"me";
    // Compared as IStartQueueView pointers: with several base classes the same object can have a
    // different address for each of them. The cast goes by way of CCategoryView, since the two
    // interfaces are not related directly.
    EXPECT_EQ(kernel.GetStartQueueView(kStartQueueUser),
              static_cast<IStartQueueView*>(static_cast<CCategoryView*>(ofUser.Get())));
    IStartQueueView* shared = kernel.GetStartQueueView(kStartQueueShared);
    ASSERT_EQ(shared, static_cast<IStartQueueView*>(Aggregate(run, 2)));
    for (int64_t id = 1; id <= 3; ++id) {
        CTaskBasic* basic = run.owner.tasks.Add(id);
        // Waiting to start is what brings the tasks into type 2, the view behind the shared queue.
        basic->SetStatusBits(TS_StartWaiting);
        run.manager().PlaceLoadedTask(basic, -1);
    }
    struct CMoveLog : testing::CCategoryEventLog {
        HRESULT TaskMoved(ICategoryView* v, ITaskBasic** tasks, uint32_t n,
                          uint32_t flag) override {
            int64_t id = 0;
            (void)tasks[0]->GetId(&id);
            // The task id is read during the event, and the line keeps the view, the number of
            // tasks and the mode, so one comparison checks the whole event.
            return Add("moved " + Id(v) + " x" + std::to_string(n) + " #" + std::to_string(id) +
                       " mode " + std::to_string(flag));
        }
    };
    auto log = os::ComObject<CMoveLog>::Create();
    ASSERT_EQ(run.manager().AttachEvent(static_cast<ICategoryViewEvents*>(log.Get())), S_OK);
    const uint32_t stalled[] = {0};
    // Position 0 goes to the last place, here 3 - 1 = 2, which turns "1,2,3" into "2,3,1".
    ASSERT_EQ(shared->MoveTaskPositions(stalled, 1, shared->GetTaskCount() - 1,
                                        CCategoryView::kMoveByScheduler),
              S_OK);
    EXPECT_EQ(Order(Aggregate(run, 2)), "2,3,1");
    EXPECT_EQ(log->log.back(), "moved " + CMoveLog::Id(Aggregate(run, 2)) + " x1 #1 mode 1");
    // The tasks are waiting and none is running, so the queue counts no active task.
    EXPECT_EQ(shared->GetActiveTaskCount(), 0u);
    for (const auto& basic : run.owner.tasks.basics) run.manager().RemoveTaskFromViews(basic.Get());
}

class CLoadLog : public ICategoryViewLoadTaskCallback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewLoadTaskCallback>;
    HRESULT ItemLoaded(os::IUnknown* source, uint32_t cookie, ITask*) override {
        // A missing source is written into the line, so a plain comparison of the calls also
        // catches a null source.
        calls.push_back("item " + std::to_string(cookie) + (source ? "" : " no source"));
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        // The result is written as a number: 0 stands for S_OK.
        calls.push_back("complete " + std::to_string(result) + " " + std::to_string(cookie));
        return S_OK;
    }
    std::vector<std::string> calls;

protected:
    ~CLoadLog() = default;
};

TEST_F(CategoryViewTest, LoadTaskAsyncReportsEachTaskOnceThenComplete) {
    CategoryRun run(&m_fixture);
    run.Start();
    for (int64_t id = 1; id <= 3; ++id) run.manager().PlaceLoadedTask(run.owner.tasks.Add(id), -1);
    CCategoryView* view = Aggregate(run, 0);
    auto log = os::ComObject<CLoadLog>::Create();
    os::IUnknown* callback = static_cast<ICategoryViewLoadTaskCallback*>(log.Get());
    // A count of 0 is refused before any callback is made, Complete included.
    EXPECT_EQ(view->LoadTaskAsync(0, 0, 1, callback, 5), E_INVALIDARG);
    EXPECT_TRUE(log->calls.empty());
    // A count of 0xFFFFFFFF runs to the end of the view: from position 1 that is two of the three
    // tasks. No flush is needed, as the calls have been made by the time the method returns.
    EXPECT_EQ(view->LoadTaskAsync(1, 0xFFFFFFFF, 1, callback, 5), S_OK);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"item 5", "item 5", "complete 0 5"}));
    EXPECT_EQ(run.owner.tasks.loaded,
              (std::vector<CTaskBasic*>{view->GetTaskAt(1), view->GetTaskAt(2)}));
    EXPECT_EQ(run.owner.tasks.loadLevel, 1);
    log->calls.clear();
    // Starting at the end leaves nothing to load. The call says so with S_FALSE, yet Complete
    // still comes with S_OK, so a caller waiting for it is not left hanging.
    EXPECT_EQ(view->LoadTaskAsync(3, 1, 0, callback, 6), S_FALSE);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"complete 0 6"}));
    for (const auto& basic : run.owner.tasks.basics) run.manager().RemoveTaskFromViews(basic.Get());
}

TEST_F(CategoryViewTest, PositionsAndTasksFromOutsideAreChecked) {
    CategoryRun run(&m_fixture);
    run.Start();
    for (int64_t id = 1; id <= 3; ++id) run.manager().PlaceLoadedTask(run.owner.tasks.Add(id), -1);
    CCategoryView* view = Aggregate(run, 0);
    os::ComPtr<CViewLog> log = Log(run, nullptr);
    const std::string a0 = "TaskSelectedChanged a0";
    // Holds a repeat and a position past the three tasks. The first is counted once and the second
    // ignored, so position 2 is what remains.
    const uint32_t twice[] = {2, 2, 7};
    struct Case {
        const char* name;
        uint32_t mode;
        const uint32_t* positions;
        uint32_t count;
        HRESULT result;
        const char* selected;
        std::vector<std::string> events;
    } cases[] = {
        {"mode 5", 5, twice, 3, E_INVALIDARG, "", {}},
        {"a repeat and a position past the end", 0, twice, 3, S_OK, "2", {a0}},
        {"again: nothing changes", 0, twice, 3, S_OK, "2", {}},
        {"every position", 0, nullptr, 0xFFFFFFFF, S_OK, "0,1,2", {a0}},
        {"a null array with a count: none", 2, nullptr, 2, S_OK, "0,1,2", {}},
        {"toggle and clear the rest", 4, twice, 1, S_OK, "", {a0}},
        {"every position afresh", 1, nullptr, 0xFFFFFFFF, S_OK, "0,1,2", {a0}},
    };
    // The selection carries over from case to case. Before the toggle all three are selected, so
    // toggling position 2 turns it off and clearing the rest leaves none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view->SelectTask(c.mode, c.positions, c.count), c.result);
        uint32_t* positions = nullptr;
        uint32_t count = 0;
        (void)view->GetTaskSelected(&positions, &count);
        std::string selected;
        for (uint32_t i = 0; i < count; ++i)
            selected += (i ? "," : "") + std::to_string(positions[i]);
        // The view hands out an array that the caller must give back. With nothing selected the
        // release is still called and answers S_OK.
        EXPECT_EQ(view->ReleaseTaskSelected(positions), S_OK);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(log->Take(), c.events);
    }
    EXPECT_EQ(view->IsTaskSelected(2), S_OK);
    EXPECT_EQ(view->IsTaskSelected(3), kIndexOutOfRange);
    os::ComPtr<ITaskBasic> task;
    EXPECT_EQ(view->GetTask(3, task.Put()), kIndexOutOfRange);
    ASSERT_EQ(view->GetTask(2, task.Put()), S_OK);
    uint32_t position = 0;
    EXPECT_EQ(view->GetTaskIndex(task.Get(), &position), S_OK);
    EXPECT_EQ(position, 2u);
    // A basic this kernel does not keep is not cast, and not listed.
    os::ComPtr<CTaskBasic> foreign;
    // Made outside the owner's list, so the view cannot know it. The answer is S_FALSE, and the
    // position is set to -1 rather than left at the 2 from before.
    ASSERT_EQ(CTaskBasic::Create(nullptr, &foreign), S_OK);
    EXPECT_EQ(view->GetTaskIndex(foreign.Get(), &position), S_FALSE);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    // A selected task removed tells the selection.
    run.manager().RemoveTaskFromViews(run.owner.tasks.basics[0].Get());
    // In type 0 the task was selected, so the selection event comes between TaskRemoving and
    // TaskRemoved. Type 2 lists it too but has no selection, so that event is missing there.
    EXPECT_EQ(log->Take(), (std::vector<std::string>{"TaskRemoving a0", "TaskSelectedChanged a0",
                                                     "UnreadTaskCountChanged a0", "TaskRemoved a0",
                                                     "TaskRemoving a2", "UnreadTaskCountChanged a2",
                                                     "TaskRemoved a2"}));
    uint32_t selectedCount = 0;
    ASSERT_EQ(view->GetSeletedTaskCount(&selectedCount), S_OK);
    EXPECT_EQ(selectedCount, 2u);
    // Task 1 is removed a second time here, although no view lists it any more.
    for (const auto& basic : run.owner.tasks.basics) run.manager().RemoveTaskFromViews(basic.Get());
}

// The sort and group calls check their arguments and keep them (the sort
// property stored); each call with work submits its command (E_PENDING).
TEST_F(CategoryViewTest, SortAndGroupCallsCheckAndKeepTheirArguments) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategoryView* view = Aggregate(run, 3);
    os::ComPtr<CViewLog> log = Log(run, nullptr);
    const uint32_t nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, byName[] = {0x82};
    // Gives the result code and the keys as text: "1:" is S_FALSE with no keys, "0:130 " is S_OK
    // with the one key 0x82.
    const auto keys = [&] {
        uint32_t* array = nullptr;
        uint32_t count = 0;
        const HRESULT hr = view->GetTaskSortProperty(&array, &count);
        std::string out = std::to_string(hr) + ":";
        for (uint32_t i = 0; i < count; ++i) out += std::to_string(array[i]) + " ";
        EXPECT_EQ(view->ReleaseTaskSortProperty(array), S_OK);
        return out;
    };
    EXPECT_EQ(view->SortTaskAsync(nine, 9, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(view->SortTaskAsync(nullptr, 1, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(keys(), "1:");
    // The keys are kept as soon as the call is accepted, before the submitted sort has run, which
    // is why keys() shows them without a flush.
    EXPECT_EQ(view->SortTaskAsync(byName, 1, nullptr, 0), E_PENDING);
    EXPECT_EQ(keys(), "0:130 ");
    // The keys it has: nothing to do.
    EXPECT_EQ(view->SortTaskAsync(byName, 1, nullptr, 0), S_OK);
    // No keys at all is a valid request that takes the sort away, unlike a null array with a count
    // of 1 above.
    EXPECT_EQ(view->SortTaskAsync(nullptr, 0, nullptr, 0), E_PENDING);
    EXPECT_EQ(keys(), "1:");
    // Both submitted commands run here. The row ends at -1 because the request without keys came
    // last.
    run.Flush();
    EXPECT_EQ(m_fixture.Rows("SELECT SortProperty FROM CategoryView WHERE CategoryViewId = " +
                             std::to_string(view->Id())),
              "-1");

    const uint32_t ids[] = {10};
    auto callback = os::ComObject<testing::CIdKeyCallback>::Create([](int64_t, os::VARIANT*) {});
    os::IUnknown* key = static_cast<ICategoryViewGroupKeyCallback*>(callback.Get());
    // A live object that does not offer the group key interface, so the call must ask for the
    // interface and refuse, not cast.
    os::IUnknown* notAKey = static_cast<ICategoryViewEvents*>(log.Get());
    EXPECT_EQ(view->GroupTaskAsync(nullptr, 1, 0, key, 3, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(view->GroupTaskAsync(ids, 0, 0, key, 3, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(view->GroupTaskAsync(ids, 1, 0, notAKey, 3, nullptr, 0), E_INVALIDARG);
    uint32_t* info = nullptr;
    uint32_t count = 0, order = 0, cookie = 0;
    EXPECT_EQ(view->GetGroupInfo(&info, &count, &order, &cookie), S_FALSE);
    // The ids, the order and the cookie can be read back at once, but the groups themselves come
    // from the submitted command, so GetGroup(0) below still finds none.
    EXPECT_EQ(view->GroupTaskAsync(ids, 1, 1, key, 3, nullptr, 0), E_PENDING);
    ASSERT_EQ(view->GetGroupInfo(&info, &count, &order, &cookie), S_OK);
    EXPECT_EQ(std::vector<uint32_t>(info, info + count), std::vector<uint32_t>{10});
    EXPECT_EQ(order, 1u);
    EXPECT_EQ(cookie, 3u);
    EXPECT_EQ(view->ReleaseGroupInfo(info), S_OK);
    os::ComPtr<ICategoryViewTaskGroup> group;
    EXPECT_EQ(view->GetGroup(0, group.Put()), kIndexOutOfRange);
    // CancelGroup drops the grouping and takes the type's default sort.
    EXPECT_EQ(view->CancelGroup(), S_OK);
    // The array was given back above, so the pointer is cleared before it is passed in again.
    info = nullptr;
    EXPECT_EQ(view->GetGroupInfo(&info, &count, &order, &cookie), S_FALSE);
    EXPECT_EQ(keys(), "0:147 ");
    os::ComPtr<os::IUnknown> filter;
    EXPECT_EQ(view->CreateSubsetFilter(0, u"x", filter.Put()), S_OK);
    // The second call changes nothing and must raise no event, so the log below holds a single
    // ActiveChanged.
    EXPECT_EQ(view->SetActive(true), S_OK);
    EXPECT_EQ(view->SetActive(true), S_OK);
    EXPECT_EQ(view->IsActive(), S_OK);
    // The sort and the return to no keys, completed by the flush.
    EXPECT_EQ(log->Take(),
              (std::vector<std::string>{"TaskSorted a3", "TaskSorted a3", "ActiveChanged a3"}));
}

TEST_F(CategoryViewTest, GetAllTaskCollectsTheSameTypesViewsOfTheSubtree) {
    CategoryRun run(&m_fixture);
    run.Start();
    CCategory* parent = run.Child(run.Root(), -1, u"parent");
    CCategory* child = run.Child(parent, -1, u"child");
    ITaskBasic* faces[] = {run.owner.tasks.Add(1), run.owner.tasks.Add(2)};
    // The status is set before the inserts, so each task goes into its category's view of type 3,
    // the one the test asks.
    for (CTaskBasic* basic : {run.owner.tasks.basics[0].Get(), run.owner.tasks.basics[1].Get()})
        basic->SetStatusBits(TS_Succeeded);
    ASSERT_EQ(parent->InsertTask(&faces[0], 1), S_OK);
    ASSERT_EQ(child->InsertTask(&faces[1], 1), S_OK);
    CCategoryView* view = parent->GetViewByType(3);
    struct Case {
        bool recursive;
        uint32_t count;
    } cases[] = {{false, 1}, {true, 2}};
    for (const Case& c : cases) {
        ITaskBasic** tasks = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(view->GetAllTask(c.recursive, &tasks, &count), S_OK);
        EXPECT_EQ(count, c.count);
        // Each task comes with a reference for the caller. These are returned first, because the
        // array that holds the pointers goes with ReleaseAllTask.
        for (uint32_t i = 0; i < count; ++i) tasks[i]->Release();
        EXPECT_EQ(view->ReleaseAllTask(tasks), S_OK);
    }
    os::ComPtr<IEnumTask> loaded;
    EXPECT_EQ(view->EnumTask(3, true, loaded.Put()), E_INVALIDARG);
    // None is loaded to level 1.
    ASSERT_EQ(view->EnumTask(1, true, loaded.Put()), S_OK);
    EXPECT_EQ(static_cast<CEnumTask*>(loaded.Get())->GetCount(), 0u);
    ITaskBasic** none = nullptr;
    // Starts at 7 to show that the call sets it to 0 itself when there is nothing to return.
    uint32_t count = 7;
    EXPECT_EQ(Aggregate(run, 4)->GetAllTask(true, &none, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
    for (const auto& basic : run.owner.tasks.basics) run.manager().RemoveTaskFromViews(basic.Get());
}

}  // namespace
}  // namespace ZkTorvane
