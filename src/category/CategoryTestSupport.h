// Test-only helpers for the category tests: a kernel double (the owner with a
// real executor over a test TaskDb.dat, a task source over basics the test
// makes), a listener that logs every category event, the tree as a text, and a
// manager that restarts on the same file. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "category/Category.h"
#include "category/CategoryEventsInterfaces.h"
#include "category/CategoryMgr.h"
#include "category/CategoryView.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "platform/text/Text.h"
#include "storage/task/TaskListLoadTarget.h"
#include "storage/task/TaskStorageTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "task/load/LoadTaskCallback.h"
#include "task/load/LoadedTaskBasic.h"
#include "task/load/TaskSearchLoader.h"
#include "task/model/EnumTask.h"
#include "testing/CountedUnknown.h"
#include "testing/Pump.h"
#include "testing/QuietTaskManager.h"

namespace ZkTorvane::testing {

// What a search with loading needs, over the basics the test made: the keeper
// finds them, a match not in memory becomes a basic there, and no type has a
// load family (a search finds no task, yet runs to its Complete).
class CSearchLoadDouble : public ITaskListLoadTarget,
                          public CQuietTaskManager,
                          public ITaskLoadReport {
public:
    using Interfaces = os::InterfaceMap<ITaskListLoadTarget>;
    // Borrows the vector of the task source, so a basic that a search adds is at once visible to
    // the test and to the categories. The vector must outlive this object.
    explicit CSearchLoadDouble(std::vector<os::ComPtr<CTaskBasic>>* basics) : m_basics(basics) {}

    bool IsLoadedInitially() override { return true; }
    bool IsTaskKnown(int64_t id) override { return FindTask(id) != nullptr; }
    HRESULT AddLoadedTaskBasic(const CLoadedTaskBasicRow& row, os::IUnknown** ppBasic) override {
        os::ComPtr<CTaskBasic> basic;
        const HRESULT hr = CreateLoadedTaskBasic(this, row, &basic);
        if (FAILED(hr)) return hr;
        // Must come before the Detach below, which empties the holder. The vector then has one
        // reference and the caller another. On a failed creation neither the vector nor the out
        // pointer is touched.
        m_basics->push_back(basic);
        *ppBasic = static_cast<ITaskBasic*>(basic.Detach());
        return S_OK;
    }
    void OnLoadedInitially(HRESULT) override {}
    // A plain walk in order of adding: if two basics had the same id, the first would win.
    // IsTaskKnown relies on it, so both give the same answer.
    CTaskBasic* FindTask(int64_t id) override {
        for (const auto& basic : *m_basics)
            if (basic->GetTaskId() == id) return basic.Get();
        return nullptr;
    }
    ITaskLoadFamily* GetLoadFamily(uint32_t) override { return nullptr; }
    // The reports from here on need no reaction, because what a test checks is kept in the shared
    // vector.
    void RegisterTask(CTaskBasic*) override {}
    void OnTaskLoaded(CTaskBasic*) override {}
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override {}
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT) override {}

protected:
    ~CSearchLoadDouble() = default;

private:
    std::vector<os::ComPtr<CTaskBasic>>* m_basics;
};

// The task manager as the categories see it: the basics the test made.
class CTaskSourceDouble : public ICategoryTaskSource {
public:
    // A basic with id, in the root, kept by this source.
    CTaskBasic* Add(int64_t id, uint32_t flags = 0) {
        // Only the id, type and flags are given, and the other fields keep the defaults of the
        // row.
        CLoadedTaskBasicRow row;
        row.taskId = id;
        row.type = 1;
        row.flags = flags;
        os::ComPtr<CTaskBasic> basic;
        EXPECT_EQ(CreateLoadedTaskBasic(&m_services, row, &basic), S_OK);
        basics.push_back(basic);
        // Borrowed: the reference is the one in basics, so the pointer lasts as long as its entry
        // there. The id isn't checked for duplicates.
        return basic.Get();
    }
    std::vector<os::ComPtr<CTaskBasic>> CollectTasksOfCategory(uint32_t id) const override {
        std::vector<os::ComPtr<CTaskBasic>> found;
        // The category is read from each task at the time of the call, so a moved task is found
        // under its new category. 0xFFFFFFFF collects the tasks of the root. The result holds its
        // own references and stays valid when basics changes.
        for (const auto& basic : basics) {
            if (basic->GetCategoryId() == id) found.push_back(basic);
        }
        return found;
    }
    CTaskBasic* FindKeptBasic(os::IUnknown* object) const override {
        for (const auto& basic : basics) {
            // Compares addresses and doesn't query for identity, so the object must be given as
            // its ITaskBasic pointer.
            if (static_cast<ITaskBasic*>(basic.Get()) == object) return basic.Get();
        }
        return nullptr;
    }
    // Every kept basic, whatever the kind.
    HRESULT EnumTask(int32_t, IEnumTask** ppEnum) override {
        return CreateEnumTaskOver(basics, ppEnum);
    }
    // Reports each basic of the range once (as no task object: the basics
    // have none), then Complete (S_OK), at once.
    HRESULT LoadViewTasksAsync(ILoadViewTaskList* list, uint32_t first, uint32_t count,
                               int32_t level, os::IUnknown* callback, os::IUnknown* source,
                               uint32_t cookie) override {
        // Kept so that a test can check the level the view asked for.
        loadLevel = level;
        os::ComPtr<ILoadTaskCallback> typed;
        // A callback that doesn't answer ILoadTaskCallback leaves typed null. The range is then
        // still recorded, but nothing is reported.
        if (callback) (void)callback->QueryInterface(ILoadTaskCallback::kIid, typed.PutVoid());
        // Added in 64 bits so that a large count can't wrap. With first 10, count 0xFFFFFFFF and a
        // list of 12, the sum is 4294967305, the end becomes 12 and positions 10 and 11 are read.
        const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, list->GetTaskCount());
        for (uint64_t position = first; position < end; ++position) {
            // Appended in list order, without emptying what earlier calls left.
            loaded.push_back(list->GetTaskAt(static_cast<uint32_t>(position)));
            if (typed) (void)typed->ItemLoaded(source, cookie, nullptr);
        }
        // Runs before this method returns, so a caller must have its state ready for the callback
        // before it calls.
        if (typed) (void)typed->Complete(source, S_OK, cookie);
        // An empty range, such as first 5 in a list of 5, gives S_FALSE, though Complete has still
        // been reported with S_OK.
        return first >= end ? S_FALSE : S_OK;
    }
    uint32_t GetStartedTaskLimit(uint32_t) override { return 0; }
    uint32_t GetSmartMoveTimeout(uint32_t) const override { return 0; }
    TaskSearchLoadServices GetSearchLoadServices() override {
        // One object fills all three roles, so whatever a search looks up or adds concerns the
        // same basics.
        return {m_search.Get(), m_search.Get(), m_search.Get()};
    }

    std::vector<os::ComPtr<CTaskBasic>> basics;
    // What the last LoadViewTasksAsync read.
    std::vector<CTaskBasic*> loaded;
    // Stays -1 until the first LoadViewTasksAsync.
    int32_t loadLevel = -1;

private:
    CQuietTaskManager m_services;
    // Keeps the address of basics, so this source must stay where it was made: the search double
    // of a copy would still add to the first one's vector. Declared after basics and so destroyed
    // before it.
    os::ComPtr<CSearchLoadDouble> m_search = os::ComObject<CSearchLoadDouble>::Create(&basics);
};

// The kernel as the category manager reaches it, over a test database.
class COwnerDouble : public ITorvaneCategoryOwner {
public:
    explicit COwnerDouble(TaskStorageFixture* fixture) : m_fixture(fixture) {}
    // The executor of the fixture, whose finished and submitted counts Load and Flush wait on.
    CCommandProcessor* GetCommandExecutor() override { return &m_fixture->host.executor(); }
    // There is no configuration store in these tests, so the manager has to work without one.
    CConfigurationStore* GetConfigurationStore() override { return nullptr; }
    CTableVersionRegistry* GetTableVersionRegistry() override { return &m_fixture->db.set; }
    ICategoryTaskSource* GetTaskMgr() override { return &tasks; }
    IBatchOperationJournal* GetBatchOperationJournal() override { return journal; }
    // This and the digest are returned by reference from public fields, so a test changes the
    // current user simply by assigning to them.
    const std::u16string& GetCurrentUserName() override { return userName; }
    const std::vector<uint8_t>& GetPasswordDigest() override { return digest; }

    CTaskSourceDouble tasks;
    // Null unless a test sets it, and events then fire at once. The journal stays the test's own.
    IBatchOperationJournal* journal = nullptr;
    std::u16string userName;
    std::vector<uint8_t> digest;

private:
    // Borrowed: the fixture must outlive this owner and the manager that uses it.
    TaskStorageFixture* m_fixture;
};

// Logs every event as "<list>.<event> <ids>", categories and views by id
// (views as v<id>, "v?" without one).
class CCategoryEventLog : public ICategoryMgrEvents,
                          public ICategoryEvents,
                          public ICategoryViewEvents,
                          public ICategoryViewGroupEvents {
public:
    using Interfaces = os::InterfaceMap<ICategoryMgrEvents, ICategoryEvents, ICategoryViewEvents,
                                        ICategoryViewGroupEvents>;
    // Public so that a test can clear it between steps and compare only what the next step raised.
    std::vector<std::string> log;

    static std::string Id(ICategory* category) {
        uint32_t id = 0;
        (void)category->GetId(&id);
        // Printed signed so that the root's 0xFFFFFFFF reads as -1.
        return std::to_string(static_cast<int32_t>(id));
    }
    static std::string Id(ICategoryView* view) {
        uint32_t id = 0;
        (void)view->GetId(&id);
        // A view made before the counters are known has no id yet and shows as "v?". The same view
        // can appear under a number later on.
        return id == CCategoryView::kNoViewId ? "v?" : "v" + std::to_string(id);
    }
    // Returns S_OK for the handlers to pass on, so the listener never reports a failure to whoever
    // raises the event.
    HRESULT Add(std::string line) {
        log.push_back(std::move(line));
        return S_OK;
    }
    // The manager, category and view lists share method names that differ only in the type of
    // their parameter. The letter in front keeps them apart in the log: M, C and V, with G for the
    // group list.
    HRESULT Initialized(ICategoryMgr*) override { return Add("M.Initialized"); }
    HRESULT Uninitializing(ICategoryMgr*) override { return Add("M.Uninitializing"); }
    HRESULT Uninitialized(ICategoryMgr*) override { return Add("M.Uninitialized"); }
    HRESULT AggregateCategoryViewCreated(ICategoryMgr*, ICategoryView* v) override {
        return Add("M.AggregateCategoryViewCreated " + Id(v));
    }
    HRESULT AggregateCategoryViewDestroying(ICategoryMgr*, ICategoryView* v) override {
        return Add("M.AggregateCategoryViewDestroying " + Id(v));
    }
    HRESULT AggregateCategoryViewDestroyed(ICategoryMgr*, ICategoryView* v) override {
        return Add("M.AggregateCategoryViewDestroyed " + Id(v));
    }
    HRESULT CurrentCategoryViewChanged(ICategoryMgr*) override {
        return Add("M.CurrentCategoryViewChanged");
    }
    HRESULT Initialized(ICategory* c) override { return Add("C.Initialized " + Id(c)); }
    HRESULT Uninitializing(ICategory* c) override { return Add("C.Uninitializing " + Id(c)); }
    HRESULT Uninitialized(ICategory* c) override { return Add("C.Uninitialized " + Id(c)); }
    // The parent comes first and the child second: "C.ChildCreated -1 0" is category 0 made under
    // the root.
    HRESULT ChildCreated(ICategory* p, ICategory* c) override {
        return Add("C.ChildCreated " + Id(p) + " " + Id(c));
    }
    HRESULT ChildDestroying(ICategory* p, ICategory* c) override {
        return Add("C.ChildDestroying " + Id(p) + " " + Id(c));
    }
    HRESULT ChildDestroyed(ICategory* p, ICategory* c) override {
        return Add("C.ChildDestroyed " + Id(p) + " " + Id(c));
    }
    HRESULT ChildInserted(ICategory* p, ICategory**, uint32_t count) override {
        // Logs how many children came, not which ones.
        return Add("C.ChildInserted " + Id(p) + " x" + std::to_string(count));
    }
    HRESULT CategoryViewCreated(ICategory* c, ICategoryView* v) override {
        return Add("C.CategoryViewCreated " + Id(c) + " " + Id(v));
    }
    HRESULT CategoryViewDestroying(ICategory* c, ICategoryView* v) override {
        return Add("C.CategoryViewDestroying " + Id(c) + " " + Id(v));
    }
    HRESULT CategoryViewDestroyed(ICategory* c, ICategoryView* v) override {
        return Add("C.CategoryViewDestroyed " + Id(c) + " " + Id(v));
    }
    // Task events of a category carry the number of tasks, as x1, but not their ids. Those of a
    // view carry the view alone, so a wrong task count there goes unseen.
    HRESULT TaskInserted(ICategory* c, ITaskBasic**, uint32_t n) override {
        return Add("C.TaskInserted " + Id(c) + " x" + std::to_string(n));
    }
    HRESULT TaskRemoving(ICategory* c, ITaskBasic**, uint32_t n) override {
        return Add("C.TaskRemoving " + Id(c) + " x" + std::to_string(n));
    }
    HRESULT TaskRemoved(ICategory* c, ITaskBasic**, uint32_t n) override {
        return Add("C.TaskRemoved " + Id(c) + " x" + std::to_string(n));
    }
    HRESULT NameChanged(ICategory* c) override { return Add("C.NameChanged " + Id(c)); }
    HRESULT DescriptionChanged(ICategory* c) override {
        return Add("C.DescriptionChanged " + Id(c));
    }
    HRESULT DefaultPathChanged(ICategory* c) override {
        return Add("C.DefaultPathChanged " + Id(c));
    }
    HRESULT IconIndexChanged(ICategory* c) override { return Add("C.IconIndexChanged " + Id(c)); }
    HRESULT IconPathChanged(ICategory* c) override { return Add("C.IconPathChanged " + Id(c)); }
    HRESULT Initialized(ICategoryView* v) override { return Add("V.Initialized " + Id(v)); }
    HRESULT Uninitializing(ICategoryView* v) override { return Add("V.Uninitializing " + Id(v)); }
    HRESULT Uninitialized(ICategoryView* v) override { return Add("V.Uninitialized " + Id(v)); }
    HRESULT TaskInserted(ICategoryView* v, ITaskBasic**, uint32_t) override {
        return Add("V.TaskInserted " + Id(v));
    }
    HRESULT TaskRemoving(ICategoryView* v, ITaskBasic**, uint32_t) override {
        return Add("V.TaskRemoving " + Id(v));
    }
    HRESULT TaskRemoved(ICategoryView* v, ITaskBasic**, uint32_t) override {
        return Add("V.TaskRemoved " + Id(v));
    }
    HRESULT TaskMoving(ICategoryView* v, ITaskBasic**, uint32_t, uint32_t) override {
        return Add("V.TaskMoving " + Id(v));
    }
    HRESULT TaskMoved(ICategoryView* v, ITaskBasic**, uint32_t, uint32_t) override {
        return Add("V.TaskMoved " + Id(v));
    }
    HRESULT TaskSorted(ICategoryView* v, uint32_t) override { return Add("V.TaskSorted " + Id(v)); }
    HRESULT UnreadTaskCountChanged(ICategoryView* v) override {
        return Add("V.UnreadTaskCountChanged " + Id(v));
    }
    HRESULT TaskSelectedChanged(ICategoryView* v) override {
        return Add("V.TaskSelectedChanged " + Id(v));
    }
    HRESULT ActiveChanged(ICategoryView* v) override { return Add("V.ActiveChanged " + Id(v)); }
    HRESULT TaskGrouped(ICategoryView* v) override { return Add("G.TaskGrouped " + Id(v)); }

protected:
    virtual ~CCategoryEventLog() = default;
};

// The subtree as "name#id[child,child]" in sibling order, views after '|'
// as type:id.
inline std::string Tree(CCategory* category) {
    // The name comes back as a string the caller owns. It is copied into out first and freed right
    // after.
    os::BSTR name = nullptr;
    (void)category->GetName(&name);
    std::string out = os::ToUtf8(os::BstrToString(name)) + "#" +
                      std::to_string(static_cast<int32_t>(category->Id()));
    os::SysFreeString(name);
    std::string views;
    // Walks the types in ascending order, so the text doesn't depend on the order in which the
    // views were made.
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (CCategoryView* view = category->GetViewByType(type))
            views += (views.empty() ? "" : ",") + std::to_string(type) + ":" +
                     std::to_string(static_cast<int32_t>(view->Id()));
    }
    // The views stand between the id and the bracket of the children. "#-1[kept#0|3:4]" is a
    // nameless root without views and one child, kept, with id 0 and a view of type 3 whose id is
    // 4.
    if (!views.empty()) out += "|" + views;
    // A category without children ends here and gets no empty brackets.
    if (category->GetChildCount() == 0) return out;
    out += "[";
    for (size_t i = 0; i < category->GetChildCount(); ++i)
        out += (i ? "," : "") + Tree(category->GetChildAt(i));
    return out + "]";
}

// One manager's run over the fixture's file: Initialize, the counters raised as
// the boot raises them from the stored rows, the tree loaded.
class CategoryRun {
public:
    // Members are built in the order of their declaration: owner and m_outer must exist before
    // Create takes their addresses, and m_manager refers to the object that m_face owns. They are
    // destroyed in reverse, so the manager goes before both.
    explicit CategoryRun(TaskStorageFixture* fixture)
        : owner(fixture),
          m_fixture(fixture),
          m_face(CCategoryMgr::Create(&m_outer, &owner)),
          m_manager(static_cast<CCategoryMgr&>(*m_face)) {}
    // Shuts down while the owner and its tasks are still there. It also runs after a test that
    // never initialized the manager or has already shut it down, so Uninitialize must bear both.
    ~CategoryRun() { m_manager.Uninitialize(); }

    CCategoryMgr& manager() { return m_manager; }
    // Initialized, counters raised from the file's rows, loaded.
    void Start() {
        // A failed ASSERT ends only this helper and not the calling test, which goes on with a
        // manager that isn't ready.
        ASSERT_EQ(m_manager.Initialize(), S_OK);
        RaiseCountersFromFile();
        Load();
    }
    void RaiseCountersFromFile() {
        const int64_t category =
            QueryInt(m_fixture->db.db(), "SELECT MAX(CategoryId) FROM Category");
        const int64_t view =
            QueryInt(m_fixture->db.db(), "SELECT MAX(CategoryViewId) FROM CategoryView");
        // A counter takes the last id in use. An empty table reads as -999 and is turned into
        // 0xFFFFFFFF, from which the first id is 0. A stored maximum of 8 makes 9 the next.
        m_manager.RaiseCategoryIdCounter(category == -999 ? 0xFFFFFFFF
                                                          : static_cast<uint32_t>(category));
        m_manager.RaiseViewIdCounter(view == -999 ? 0xFFFFFFFF : static_cast<uint32_t>(view));
    }
    void Load() {
        // Counted before the load is queued, since it may finish before the wait begins.
        const size_t before = m_fixture->host.finished().size();
        // E_PENDING is the only answer accepted: with the tree already loaded nothing would be
        // queued, and the wait below would have no command to wait for. So Load belongs once after
        // each Initialize.
        ASSERT_EQ(m_manager.LoadInitiallyAsync(nullptr, 0), E_PENDING);
        ASSERT_TRUE(m_fixture->WaitFinished(before + 1));
    }
    // Pumps until every command submitted so far has run.
    void Flush() {
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            // Both counts are read again on every turn, so a command submitted during the wait is
            // waited for as well.
            return static_cast<int>(m_fixture->host.finished().size()) >=
                   m_fixture->host.submitted();
        }));
    }
    CCategory* Root() {
        os::ComPtr<ICategory> root;
        EXPECT_EQ(m_manager.GetRootCategory(root.Put()), S_OK);
        // Borrowed from the manager, which keeps the root. After a shutdown and a new start the
        // root must be asked for again.
        return static_cast<CCategory*>(root.Get());
    }
    // A new child of parent at position, with a reference held by the run.
    CCategory* Child(CCategory* parent, int32_t position, const char16_t* name) {
        os::ComPtr<ICategory> child;
        EXPECT_EQ(parent->CreateChild(position, child.Put()), S_OK);
        // Creation is refused, for example, before the load, when there are no ids. The failure is
        // already recorded by then, and the caller gets null.
        if (!child) return nullptr;
        // Named in a second step, which is why the event log shows C.ChildCreated before
        // C.NameChanged.
        EXPECT_EQ(child->SetName(name), S_OK);
        return static_cast<CCategory*>(child.Get());
    }

    COwnerDouble owner;

private:
    TaskStorageFixture* m_fixture;
    // The kernel's identity: its counts are the manager's.
    zk::testing::CCountedUnknown m_outer;
    // Owns the manager. The reference below is the same object by its class, for the calls its
    // interface doesn't offer.
    std::unique_ptr<IKernelCategoryMgr> m_face;
    CCategoryMgr& m_manager;
};

}  // namespace ZkTorvane::testing
