// The task manager's deletion on a whole kernel in the test's folder: its
// database, our engine and a category side that logs. Each case drives
// DestroyTaskAsync as a client does and looks at the rows, the files and the
// tasks afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/bt/BtTaskInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "foundation/KernelResults.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/taskmgr/TaskDestroyCommand.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/taskmgr/TaskMgrTestSupport.h"
#include "kernel/tasks/TaskKeeper.h"
#include "kernel/torvane/Torvane.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/sql/SqliteDatabase.h"
#include "task/TaskCoreTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "task/remove/FileDeleteJob.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

using testing::CDestroyCallbackLog;
using testing::CLoadCallbackLog;
using testing::CTaskEventLog;

class CStranger : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    ~CStranger() = default;
};

// A manager listener that runs hook once, when the first task is announced.
class CDestroyingHook : public CTaskEventLog {
public:
    HRESULT TaskDestroying(ITaskMgr*, ITaskBasic* basic) override {
        if (auto hook = std::exchange(this->hook, nullptr)) hook(basic);
        return S_OK;
    }
    std::function<void(ITaskBasic*)> hook;

protected:
    ~CDestroyingHook() = default;
};

class TaskMgrDestroyTest : public testing::WholeKernelTest {
protected:
    void SetUp() override {
        WholeKernelTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(m_taskMgr.As(&m_taskMgr2), S_OK);
        m_events->sharedLog = &m_log;
        m_callback->sharedLog = &m_log;
        ASSERT_EQ(m_taskMgr->AttachEvent(static_cast<ITaskMgrEvents*>(m_events.Get())), S_OK);
    }
    void TearDown() override {
        m_tasks.clear();
        m_taskMgr2 = nullptr;
        WholeKernelTest::TearDown();
    }

    // A committed P2SP task named name, stored once the kernel is idle.
    CTaskBasic* CommittedP2sp(const std::u16string& name) {
        os::ComPtr<ITask> task = NewP2sp(name);
        EXPECT_EQ(task->Commit(), S_OK);
        WaitIdle();
        os::ComPtr<ITaskBasic> basic;
        EXPECT_EQ(task->GetBasic(basic.Put()), S_OK);
        m_tasks.push_back(task);
        return os::ImplementationOf<CTaskBasic>(basic.Get());
    }
    HRESULT Destroy(std::vector<ITaskBasic*> basics, uint32_t mode) {
        return m_taskMgr2->DestroyTaskAsync(
            basics.data(), static_cast<uint32_t>(basics.size()), mode,
            static_cast<IDestroyTaskCallback*>(m_callback.Get()), 0);
    }
    bool WaitComplete() {
        return zk::testing::PumpUntil([&] { return m_callback->IsComplete(); });
    }
    // The rows of table whose column names the task.
    int Rows(const char* table, int64_t id, const char* column = "TaskId") {
        CSqliteDatabase db;
        EXPECT_TRUE(db.Open(Folder() + u"TaskDb.dat"));
        const std::string sql =
            std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + column + "=?1";
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.GetHandle(), sql.c_str(), -1, &statement, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(statement, 1, id);
        const int count =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        db.Close();
        return count;
    }
    void Exec(const char* sql) {
        CSqliteDatabase db;
        ASSERT_TRUE(db.Open(Folder() + u"TaskDb.dat"));
        ASSERT_EQ(sqlite3_exec(db.GetHandle(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
        db.Close();
    }
    bool IsRegistered(CTaskBasic* basic) {
        os::ComPtr<ITaskBasic> found;
        return m_taskMgr->GetTaskFromId(static_cast<uint64_t>(basic->GetTaskId()), found.Put()) ==
                   S_OK &&
               found.Get() == static_cast<ITaskBasic*>(basic);
    }
    static std::string Id(CTaskBasic* basic) { return std::to_string(basic->GetTaskId()); }
    // What a client hears of one task deleted with all its files.
    static std::vector<std::string> DeletedLog(CTaskBasic* basic) {
        return {"TaskDestroying",
                "BasicUninitializing",
                "BasicUninitialized",
                "TaskDestroyed",
                "ItemDestroyed " + Id(basic) + " 0x0",
                "Complete 0x0"};
    }

    os::ComPtr<ITaskMgr2> m_taskMgr2;
    std::vector<os::ComPtr<ITask>> m_tasks;
    std::vector<std::string> m_log;
    os::ComPtr<CTaskEventLog> m_events = os::ComObject<CTaskEventLog>::Create();
    os::ComPtr<CDestroyCallbackLog> m_callback = os::ComObject<CDestroyCallbackLog>::Create();
};

// The rows and the temporary file go; the task leaves the manager after its
// files, and its events come in their order before the reports.
TEST_F(TaskMgrDestroyTest, DeletesTheRowsAndTheFilesThenDetachesAndReports) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    const std::u16string temporary = Folder() + u"a.bin.vd";
    ASSERT_TRUE(os::WriteFile(temporary, "part"));
    ASSERT_EQ(Rows("TaskBase", basic->GetTaskId()), 1);
    m_log.clear();

    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    EXPECT_EQ(basic->GetStatusValue(), 11u) << "being destroyed until the files went";
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "TaskDestroying", "BasicUninitializing", "BasicUninitialized",
                         "TaskDestroyed", "ItemDestroyed " + Id(basic) + " 0x0", "Complete 0x0"}));
    EXPECT_EQ(Rows("TaskBase", basic->GetTaskId()), 0);
    EXPECT_EQ(Rows("P2spTask", basic->GetTaskId()), 0);
    EXPECT_FALSE(os::FileExists(temporary));
    EXPECT_FALSE(IsRegistered(basic));
    EXPECT_EQ(basic->IsDestroyed(), S_OK);

    // Destroyed already: reported so at once, nothing is queued.
    m_log.clear();
    EXPECT_EQ(Destroy({basic}, 1), S_FALSE);
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"ItemDestroyed " + Id(basic) + " 0x0", "Complete 0x0"}));
}

// A start while the task is being deleted, or once it is, is refused at the
// call: the status stays the deletion's and nothing is queued.
TEST_F(TaskMgrDestroyTest, AStartOfATaskBeingDeletedOrDeletedIsRefused) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    EXPECT_EQ(basic->StartAsync(nullptr, 0), kEngineRequestTaskGone);
    EXPECT_EQ(basic->GetStatusValue(), 11u);
    ASSERT_TRUE(WaitComplete());
    const uint32_t deleted = basic->GetStatusValue();
    EXPECT_EQ(basic->StartAsync(nullptr, 0), kEngineRequestTaskGone);
    EXPECT_EQ(basic->StartAsync2(true, nullptr, 0), kEngineRequestTaskGone);
    EXPECT_EQ(m_kernel->IsBusy(), S_FALSE);
    EXPECT_EQ(basic->GetStatusValue(), deleted);
}

TEST_F(TaskMgrDestroyTest, ModeZeroKeepsEveryFile) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    const std::u16string temporary = Folder() + u"a.bin.vd";
    ASSERT_TRUE(os::WriteFile(temporary, "part"));
    m_log.clear();
    ASSERT_EQ(Destroy({basic}, 0), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(m_log.back(), "Complete 0x0");
    EXPECT_EQ(Rows("TaskBase", basic->GetTaskId()), 0);
    EXPECT_TRUE(os::FileExists(temporary));
}

// A started task is refused and untouched; the one-task form reports that
// task's code, not the batch's.
TEST_F(TaskMgrDestroyTest, AStartedTaskIsRefusedInBothForms) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    ASSERT_EQ(basic->StartAsync(nullptr, 0), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return basic->GetStatusValue() == TS_Started; }));
    m_log.clear();

    EXPECT_EQ(Destroy({basic}, 1), S_FALSE);
    EXPECT_EQ(m_log, (std::vector<std::string>{"ItemDestroyed " + Id(basic) + " " +
                                                   CDestroyCallbackLog::Hex(kRefusedInStatus),
                                               "Complete 0x0"}));
    m_log.clear();
    EXPECT_EQ(m_taskMgr->DestroyTaskAsync(
                  basic, 1, static_cast<IDestroyOneTaskCallback*>(m_callback.Get()), 0),
              S_FALSE);
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"Complete " + CDestroyCallbackLog::Hex(kRefusedInStatus)}));
    EXPECT_EQ(basic->GetStatusValue(), uint32_t{TS_Started});
    EXPECT_TRUE(IsRegistered(basic));
    EXPECT_EQ(m_taskMgr->DestroyTaskAsync(nullptr, 1, nullptr, 0), E_INVALIDARG);
}

// A pinned task goes at once; its files wait for its last data-file
// reference, which the report tells with 1.
TEST_F(TaskMgrDestroyTest, APinnedTasksFilesGoAtItsLastUnpin) {
    CTaskBasic* basic = CommittedP2sp(u"b.bin");
    // Finished: the remover deletes the file itself, so a pin postpones it.
    (void)basic->SetStatusBits(TS_Succeeded);
    const std::u16string file = Folder() + u"b.bin";
    ASSERT_TRUE(os::WriteFile(file, "done"));
    ASSERT_EQ(basic->AddDataFileReference(), S_OK);
    m_log.clear();

    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "TaskDestroying", "BasicUninitializing", "BasicUninitialized",
                         "TaskDestroyed", "ItemDestroyed " + Id(basic) + " 0x1", "Complete 0x1"}));
    EXPECT_FALSE(IsRegistered(basic));
    EXPECT_TRUE(os::FileExists(file)) << "in use";
    EXPECT_EQ(basic->ReleaseDataFile(), S_OK);
    EXPECT_TRUE(zk::testing::PumpUntil([&] { return !os::FileExists(file); }));
}

// When the last data-file reference goes while the deletion runs, the
// deletion's own pin is the last: the postponed files go with it.
TEST_F(TaskMgrDestroyTest, PostponedFilesGoWhenTheDeletionHoldsTheLastPin) {
    CTaskBasic* basic = CommittedP2sp(u"b.bin");
    (void)basic->SetStatusBits(TS_Succeeded);
    const std::u16string file = Folder() + u"b.bin";
    ASSERT_TRUE(os::WriteFile(file, "done"));
    ASSERT_EQ(basic->AddDataFileReference(), S_OK);
    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    EXPECT_EQ(basic->ReleaseDataFile(), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_TRUE(zk::testing::PumpUntil([&] { return !os::FileExists(file); }));
}

// Only modes 1 and 3 delete a finished task's file, whether a pin postpones
// the deletion or not; a pin refuses modes 3 and 4 and the task stays.
TEST_F(TaskMgrDestroyTest, EachModeDeletesTheSameWhetherPinnedOrNot) {
    struct Case {
        uint32_t mode;
        bool pinned;
        bool fileGoes;
        HRESULT report;  // ItemDestroyed's result
    } cases[] = {
        {0, false, false, S_OK},    {0, true, false, S_OK},
        {1, false, true, S_OK},     {1, true, true, S_FALSE},
        {2, false, false, S_FALSE}, {2, true, false, S_FALSE},
        {3, false, true, S_OK},     {3, true, false, kTaskDataFileInUse},
        {4, false, false, S_FALSE}, {4, true, false, kTaskDataFileInUse},
    };
    CCommandProcessor* executor = m_kernel->GetCommandExecutor();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.pinned ? " pinned" : " unpinned"));
        const std::u16string name =
            u"m" + os::FromUtf8(std::to_string(c.mode)) + (c.pinned ? u"p.bin" : u"u.bin");
        CTaskBasic* basic = CommittedP2sp(name);
        (void)basic->SetStatusBits(TS_Succeeded);
        const std::u16string file = Folder() + name;
        ASSERT_TRUE(os::WriteFile(file, "done"));
        if (c.pinned) {
            ASSERT_EQ(basic->AddDataFileReference(), S_OK);
        }
        m_log.clear();

        (void)Destroy({basic}, c.mode);
        ASSERT_TRUE(WaitComplete());
        const std::string report =
            "ItemDestroyed " + Id(basic) + " " + CDestroyCallbackLog::Hex(c.report);
        EXPECT_EQ(std::count(m_log.begin(), m_log.end(), report), 1);
        if (c.pinned) {
            EXPECT_EQ(basic->ReleaseDataFile(), S_OK);
            EXPECT_TRUE(
                zk::testing::PumpUntil([&] { return !executor->HasCommand(FileDeleteJobKind); }));
        }
        EXPECT_EQ(os::FileExists(file), !c.fileGoes);
    }
}

// A deletion whose rows stay deletes no file and keeps every task as it was,
// reporting the storage failure per task and in Complete.
TEST_F(TaskMgrDestroyTest, AStorageFailureKeepsRowsFilesAndTasks) {
    CTaskBasic* first = CommittedP2sp(u"a.bin");
    CTaskBasic* second = CommittedP2sp(u"c.bin");
    ASSERT_EQ(second->AddDataFileReference(), S_OK);
    const std::u16string temporary = Folder() + u"a.bin.vd";
    ASSERT_TRUE(os::WriteFile(temporary, "part"));
    const uint32_t status = first->GetStatusValue();
    Exec("CREATE TRIGGER KeepP2sp BEFORE DELETE ON P2spTask BEGIN SELECT RAISE(ABORT,'kept'); END");
    m_log.clear();

    ASSERT_EQ(Destroy({second, first}, 1), S_OK);
    ASSERT_TRUE(WaitComplete());
    // Ascending ids: first was made first.
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "TaskDestroying", "BasicUninitializing", "TaskDestroying",
                         "BasicUninitializing", "ItemDestroyed " + Id(first) + " 0x80004005",
                         "ItemDestroyed " + Id(second) + " 0x80004005", "Complete 0x80004005"}));
    for (CTaskBasic* basic : {first, second}) {
        EXPECT_EQ(Rows("TaskBase", basic->GetTaskId()), 1);
        EXPECT_TRUE(IsRegistered(basic));
        EXPECT_EQ(basic->GetStatusValue(), status);
        EXPECT_NE(basic->IsDestroyed(), S_OK);
    }
    EXPECT_TRUE(os::FileExists(temporary));
    EXPECT_EQ(m_kernel->GetTaskMgrObject()->GetPinCount(second), 1) << "the deletion's pin went";
}

// A listener that deletes the task again while it is announced finds it being
// destroyed: refused, and the task goes once.
TEST_F(TaskMgrDestroyTest, ADeletionFromTheAnnouncementIsRefused) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    auto hook = os::ComObject<CDestroyingHook>::Create();
    auto inner = os::ComObject<CDestroyCallbackLog>::Create();
    HRESULT innerResult = E_FAIL;
    uint32_t statusSeen = 0;
    hook->hook = [&](ITaskBasic* announced) {
        statusSeen = basic->GetStatusValue();
        ITaskBasic* again[] = {announced};
        innerResult = m_taskMgr2->DestroyTaskAsync(
            again, 1, 1, static_cast<IDestroyTaskCallback*>(inner.Get()), 0);
    };
    ASSERT_EQ(m_taskMgr->AttachEvent(static_cast<ITaskMgrEvents*>(hook.Get())), S_OK);
    m_log.clear();

    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(statusSeen, 11u);
    EXPECT_EQ(innerResult, S_FALSE);
    EXPECT_EQ(inner->log, (std::vector<std::string>{"ItemDestroyed " + Id(basic) + " " +
                                                        CDestroyCallbackLog::Hex(kRefusedInStatus),
                                                    "Complete 0x0"}));
    EXPECT_EQ(m_log, DeletedLog(basic));
    (void)m_taskMgr->DetachEvent(static_cast<ITaskMgrEvents*>(hook.Get()));
}

// A task named twice in one array is deleted once and each element hears its result.
TEST_F(TaskMgrDestroyTest, ATaskNamedTwiceIsDeletedOnceAndReportedForEachElement) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    CTaskBasic* other = CommittedP2sp(u"c.bin");
    m_log.clear();
    ASSERT_EQ(Destroy({basic, other, basic}, 1), S_OK);
    ASSERT_TRUE(WaitComplete());
    const std::string reported = "ItemDestroyed " + Id(basic) + " 0x0";
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "TaskDestroyed"), 2);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), reported), 2);
    EXPECT_EQ(m_log.size(), 12u) << "four events for each task, three reports, Complete";
    EXPECT_EQ(m_log.back(), "Complete 0x0");
}

// A task waiting to start holds a refresh-timer reference: its deletion gives
// it back, a failed deletion keeps it.
TEST_F(TaskMgrDestroyTest, AWaitingTasksTimerReferenceGoesWithItsDeletion) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    const CTaskMgrTimer& timer = m_kernel->GetTaskMgrObject()->GetTimer();
    const uint32_t before = timer.GetReferences();
    (void)basic->SetStatus(TS_StartWaiting);
    ASSERT_EQ(timer.GetReferences(), before + 1);
    WaitIdle();

    Exec("CREATE TRIGGER KeepP2sp BEFORE DELETE ON P2spTask BEGIN SELECT RAISE(ABORT,'kept'); END");
    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(basic->GetStatusValue(), uint32_t{TS_StartWaiting});
    EXPECT_EQ(timer.GetReferences(), before + 1) << "put back with the task";

    Exec("DROP TRIGGER KeepP2sp");
    m_log.clear();
    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_FALSE(IsRegistered(basic));
    EXPECT_EQ(timer.GetReferences(), before);
}

// A deletion queued when the kernel shuts down still ends: rows and files go
// together and the client hears all of it.
TEST_F(TaskMgrDestroyTest, UninitializeLetsAQueuedDeletionEnd) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    const std::u16string temporary = Folder() + u"a.bin.vd";
    ASSERT_TRUE(os::WriteFile(temporary, "part"));
    const os::ComPtr<CTaskBasic> held(basic);
    m_log.clear();
    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    std::vector<std::string> expected = DeletedLog(basic);
    expected.insert(expected.end(), {"Uninitializing", "Uninitialized"});
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(Rows("TaskBase", held->GetTaskId()), 0);
    EXPECT_FALSE(os::FileExists(temporary));
}

// A file-deletion job the executor drops at its stop (a shut-down that could
// not wait for it) still deletes every file and reports, the stop in Complete.
TEST_F(TaskMgrDestroyTest, AJobCutOffByAStopStillDeletesAndReports) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    const std::u16string temporary = Folder() + u"a.bin.vd";
    ASSERT_TRUE(os::WriteFile(temporary, "part"));
    const os::ComPtr<CTaskBasic> held(basic);
    m_log.clear();
    ASSERT_EQ(Destroy({basic}, 1), S_OK);
    CCommandProcessor* executor = m_kernel->GetCommandExecutor();
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return executor->HasCommand(TaskDestroyJobKind); }));
    executor->SignalStop();
    executor->Shutdown();
    EXPECT_EQ(m_log, (std::vector<std::string>{"TaskDestroying", "BasicUninitializing",
                                               "BasicUninitialized", "TaskDestroyed",
                                               "ItemDestroyed " + Id(basic) + " 0x0",
                                               "Complete " + CDestroyCallbackLog::Hex(E_ABORT)}));
    EXPECT_FALSE(os::FileExists(temporary));
    EXPECT_FALSE(IsRegistered(basic));
}

// A deletion command deleted before it ran (refused by the executor, dropped
// at a stop) puts its tasks back and tells the client.
TEST_F(TaskMgrDestroyTest, ADeletionDroppedBeforeItRanPutsItsTasksBack) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    const CTaskMgrTimer& timer = m_kernel->GetTaskMgrObject()->GetTimer();
    (void)basic->SetStatus(TS_StartWaiting);
    WaitIdle();
    const uint32_t references = timer.GetReferences();
    ASSERT_EQ(basic->AddDataFileReference(), S_OK);
    CTaskMgr* manager = m_kernel->GetTaskMgrObject();
    m_log.clear();
    {
        DestroyRemoverSettings settings;
        settings.mode = 1;
        CTaskDestroyCommand command(manager, settings);
        ASSERT_EQ(command.SetCallback(static_cast<IDestroyTaskCallback*>(m_callback.Get()),
                                      static_cast<ITaskMgr*>(manager), 0),
                  S_OK);
        ITaskBasic* face = basic;
        ASSERT_EQ(command.Prepare({&face, 1}, {&basic, 1}), 0);
        EXPECT_EQ(basic->GetStatusValue(), 11u);
    }
    const std::string aborted = CDestroyCallbackLog::Hex(E_ABORT);
    EXPECT_EQ(m_log, (std::vector<std::string>{"TaskDestroying", "BasicUninitializing",
                                               "ItemDestroyed " + Id(basic) + " " + aborted,
                                               "Complete " + aborted}));
    EXPECT_EQ(basic->GetStatusValue(), uint32_t{TS_StartWaiting});
    EXPECT_EQ(timer.GetReferences(), references);
    EXPECT_EQ(manager->GetPinCount(basic), 1);
    EXPECT_TRUE(IsRegistered(basic));
    EXPECT_EQ(Rows("TaskBase", basic->GetTaskId()), 1);
}

// Nothing but basics of this manager: anything else refuses the whole call
// before any event or report.
TEST_F(TaskMgrDestroyTest, RefusesArgumentsItCannotTake) {
    CTaskBasic* basic = CommittedP2sp(u"a.bin");
    CFakeTaskManager otherManager;
    os::ComPtr<CTaskBasic> foreignBasic;
    ASSERT_EQ(CTaskBasic::Create(&otherManager, &foreignBasic), S_OK);
    auto stranger = os::ComObject<CStranger>::Create();
    ITaskBasic* one[] = {basic};
    ITaskBasic* withNull[] = {basic, nullptr};
    ITaskBasic* withStranger[] = {basic, reinterpret_cast<ITaskBasic*>(stranger.Get())};
    ITaskBasic* withForeign[] = {basic, foreignBasic.Get()};
    struct Case {
        const char* what;
        ITaskBasic** tasks;
        uint32_t count;
        uint32_t mode;
    } cases[] = {
        {"a null array", nullptr, 1, 1},
        {"count 0", one, 0, 1},
        {"mode 5", one, 1, 5},
        {"a null element", withNull, 2, 1},
        {"an object that is no basic", withStranger, 2, 1},
        {"a basic of another manager", withForeign, 2, 1},
    };
    m_log.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            m_taskMgr2->DestroyTaskAsync(c.tasks, c.count, c.mode,
                                         static_cast<IDestroyTaskCallback*>(m_callback.Get()), 0),
            E_INVALIDARG);
    }
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(basic->GetStatusValue(), uint32_t{TS_StandBy});
}

// Two tasks of one torrent share the kernel's copy of it: deleting one keeps
// the copy for the other, deleting the other deletes it.
TEST_F(TaskMgrDestroyTest, ATorrentCopyAnotherTaskNamesStays) {
    const ParsedTorrent parsed = ParseSingleFileTorrent();
    ASSERT_TRUE(parsed.info);
    const std::u16string& configuration = parsed.configuration;
    const std::u16string& seed = parsed.seed;
    const os::ComPtr<IBtSeedFileInfo>& info = parsed.info;
    std::vector<os::ComPtr<CTaskBasic>> basics;
    for (const char16_t* folder : {u"one/", u"two/"}) {
        const std::u16string saveFolder = Folder() + folder;
        const uint32_t indexes[] = {0};
        os::ComPtr<IBtTask> bt;
        ASSERT_EQ(m_taskMgr->CreateBtTask(seed.c_str(), info.Get(), saveFolder.c_str(), nullptr,
                                          indexes, 1, nullptr, 0, bt.Put()),
                  S_OK);
        os::ComPtr<ITask> task;
        ASSERT_EQ(bt.As(&task), S_OK);
        ASSERT_EQ(task->Commit(), S_OK);
        os::ComPtr<ITaskBasic> basic;
        ASSERT_EQ(task->GetBasic(basic.Put()), S_OK);
        basics.emplace_back(os::ImplementationOf<CTaskBasic>(basic.Get()));
        // Unloaded, as after a restart: the deletion reads the rows.
        task = nullptr;
        bt = nullptr;
        WaitIdle();
        CTaskKeeper::UnlinkTaskObject(basics.back().Get());
    }
    const auto copies = os::ListDirectory(configuration);
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), 1u) << "one copy, named by the info hash";
    const std::u16string copy = configuration + (*copies)[0].name;
    // The engine's companions of the torrent, named from the copy.
    const std::u16string base = copy.substr(0, copy.rfind(u'.'));
    std::vector<std::u16string> companions;
    for (const char16_t* ext : {u".bt.cfg", u".bt.dat", u".bt.dat.vd"}) {
        companions.push_back(base + ext);
        ASSERT_TRUE(os::WriteFile(companions.back(), "state"));
    }

    ASSERT_EQ(Destroy({basics[0].Get()}, 1), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(Rows("BtTask", basics[0]->GetTaskId()), 0);
    EXPECT_EQ(Rows("BtFile", basics[0]->GetTaskId(), "BtTaskId"), 0);
    EXPECT_EQ(Rows("BtTask", basics[1]->GetTaskId()), 1);
    EXPECT_TRUE(os::FileExists(copy)) << "the other task names it";
    for (const std::u16string& companion : companions)
        EXPECT_TRUE(os::FileExists(companion)) << os::ToUtf8(companion);
    EXPECT_EQ(m_log.back(), "Complete 0x0");

    m_log.clear();
    ASSERT_EQ(Destroy({basics[1].Get()}, 1), S_OK);
    ASSERT_TRUE(WaitComplete());
    EXPECT_FALSE(os::FileExists(copy));
    for (const std::u16string& companion : companions)
        EXPECT_FALSE(os::FileExists(companion)) << os::ToUtf8(companion);
}

// A second start-up list load while the first is under way is refused: only
// the first caller hears the list.
TEST_F(TaskMgrDestroyTest, ASecondInitialLoadWhileTheFirstRunsIsRefusedWithoutACallback) {
    auto first = os::ComObject<CLoadCallbackLog>::Create();
    auto second = os::ComObject<CLoadCallbackLog>::Create();
    ASSERT_EQ(m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(first.Get()), 1),
              S_OK);
    EXPECT_EQ(m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(second.Get()), 2),
              E_PENDING);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return !first->log.empty(); }));
    WaitIdle();
    (void)zk::testing::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(first->log, (std::vector<std::string>{"Complete 0 #1"}));
    EXPECT_TRUE(second->log.empty());
    EXPECT_EQ(m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(second.Get()), 3),
              S_FALSE);
    EXPECT_EQ(second->log, (std::vector<std::string>{"Complete 0 #3"}));
}

}  // namespace
}  // namespace ZkTorvane
