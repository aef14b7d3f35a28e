// A client of the module drives the task manager as a host does: through
// libtorvane.so, ITaskMgr and our engine (progress on, a default file size
// set) it creates, commits, starts and finishes a task of each family and
// hears their events in order. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "category/CategoryEventsInterfaces.h"
#include "category/CategoryInterfaces.h"
#include "category/CategoryMgrInterfaces.h"
#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/bt/BtTaskInterfaces.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/TorvaneInterfaces.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/taskmgr/TaskMgrTestSupport.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskExtraInterfaces.h"
#include "transfer_engine_control.h"

namespace ZkTorvane {
namespace {

using testing::CEventLog;
using testing::CTaskStatusEventLog;

std::u16string BinFolder() {
    std::u16string path = os::GetExecutablePath();
    path.resize(path.find_last_of(u'/') + 1);
    return path;
}

// The callback of DestroyTaskAsync's single form as a client writes it from
// the interface tables: an object with one operation after IUnknown's three,
// Complete(source, result, cookie), whose QueryInterface answers IUnknown and,
// when answersListId, the list form's id. The test owns it; the kernel only
// counts its references.
// No virtual destructor: Complete must be the first operation after IUnknown's.
class CClientDestroyCallback final : public os::IUnknown {
public:
    explicit CClientDestroyCallback(bool answersListId) : m_answersListId(answersListId) {}

    HRESULT QueryInterface(const os::IID& iid, void** ppv) override {
        static constexpr os::IID kUnknown = os::MakeGuid("00000000-0000-0000-C000-000000000046");
        static constexpr os::IID kListForm = os::MakeGuid("D5A685A5-5661-4778-9CED-256EF32ADB3C");
        *ppv = nullptr;
        if (iid != kUnknown && !(m_answersListId && iid == kListForm)) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) {
        heard.push_back({source, result, cookie});
        return S_OK;
    }

    struct Call {
        os::IUnknown* source;
        HRESULT result;
        uint32_t cookie;
    };
    std::vector<Call> heard;
    uint32_t references = 0;

private:
    bool m_answersListId;
};

constexpr uint64_t kFileSize = 1000;
constexpr uint64_t kStep = 400;

// A one-file torrent of kFileSize bytes, its pieces' hashes made up.
std::string MakeTorrent() {
    auto text = [](const std::string& t) { return std::to_string(t.size()) + ":" + t; };
    return "d" + text("announce") + text("http://tracker.example/announce") + text("info") + "d" +
           text("length") + "i" + std::to_string(kFileSize) + "e" + text("name") +
           text("file.bin") + text("piece length") + "i16384e" + text("pieces") +
           text(std::string(20, 'h')) + "ee";
}

class TaskMgrModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = os::LoadLibrary(BinFolder() + u"libtorvane.so");
        ASSERT_NE(m_module, nullptr) << os::LastLoadErrorText();
        m_engine = os::LoadLibrary(BinFolder() + u"libtransfer_engine.so");
        ASSERT_NE(m_engine, nullptr);
        ASSERT_EQ(Resolve<decltype(&te_ctl_reset)>("te_ctl_reset")(), 1);
        auto folder = os::CreateTemporaryDirectory(u"zk_task_mgr_client_");
        ASSERT_TRUE(folder);
        m_folder = *folder + u"/";

        StartKernel();
        ASSERT_FALSE(HasFatalFailure());
        Resolve<decltype(&te_ctl_enable_progress)>("te_ctl_enable_progress")(kStep);
        Resolve<decltype(&te_ctl_set_default_file_size)>("te_ctl_set_default_file_size")(kFileSize);
    }
    void TearDown() override { StopKernel(); }
    // A kernel on the test's folder, started, its task manager listened to.
    void StartKernel() {
        auto getClassObject = reinterpret_cast<os::DllGetClassObjectFn>(
            os::GetProcAddress(m_module, "DllGetClassObject"));
        ASSERT_NE(getClassObject, nullptr);
        os::ComPtr<os::IClassFactory> factory;
        ASSERT_EQ(getClassObject(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid()),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, ITorvane::kIid, m_kernel.PutVoid()), S_OK);
        m_kernelEvents = os::ComObject<CEventLog>::Create();
        ASSERT_EQ(m_kernel->AttachEvent(static_cast<ITorvaneEvents*>(m_kernelEvents.Get())), S_OK);
        ASSERT_EQ(m_kernel->InitializeInitially(m_folder.c_str()), S_OK);
        ASSERT_EQ(m_kernel->InitializeAsync(m_startFlags, nullptr, 0), S_OK);
        const auto& log = m_kernelEvents->log;
        ASSERT_TRUE(os::PumpMessages(
            [&] { return std::find(log.begin(), log.end(), "Initialized") != log.end(); }, 10000));
        ASSERT_EQ(m_kernel->GetTaskMgr(m_taskMgr.Put()), S_OK);
        m_events = os::ComObject<CTaskStatusEventLog>::Create();
        ASSERT_EQ(m_taskMgr->AttachEvent(static_cast<ITaskMgrEvents*>(m_events.Get())), S_OK);
    }
    void StopKernel() {
        if (m_taskMgr) (void)m_taskMgr->DetachEvent(static_cast<ITaskMgrEvents*>(m_events.Get()));
        m_taskMgr = nullptr;
        if (m_kernel) (void)m_kernel->Uninitialize();
        m_kernel = nullptr;
    }
    template <class Function>
    Function Resolve(const char* name) {
        auto function = reinterpret_cast<Function>(os::GetProcAddress(m_engine, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }
    // A new P2SP task for http://host.example/file.bin into the test's folder.
    void CreateP2sp(os::ComPtr<ITask>* task) {
        os::ComPtr<IP2spTask> p2sp;
        ASSERT_EQ(m_taskMgr->CreateP2spTask(u"http://host.example/file.bin", nullptr,
                                            m_folder.c_str(), u"file.bin", u"", p2sp.Put()),
                  S_OK);
        ASSERT_EQ(p2sp.As(task), S_OK);
    }
    // A new BitTorrent task of a one-file torrent made in the test's folder.
    void CreateBt(os::ComPtr<ITask>* task) {
        const std::u16string seed = m_folder + u"made.torrent";
        ASSERT_TRUE(os::WriteFile(seed, MakeTorrent()));
        os::ComPtr<IBtDownloadHelper> helper;
        ASSERT_EQ(m_kernel->GetBtDownloadHelper(helper.Put()), S_OK);
        os::ComPtr<IBtSeedFileParser> parser;
        ASSERT_EQ(helper->CreateSeedFileParser(seed.c_str(), parser.Put()), S_OK);
        ASSERT_EQ(parser->ParseAsync(nullptr, 0), S_OK);
        os::ComPtr<IBtSeedFileInfo> info;
        ASSERT_TRUE(os::PumpMessages([&] { return parser->GetResult(info.Put()) == S_OK; }, 10000));
        const std::u16string folder = m_folder + u"bt/";
        const uint32_t indexes[] = {0};
        os::ComPtr<IBtTask> bt;
        ASSERT_EQ(m_taskMgr->CreateBtTask(seed.c_str(), info.Get(), folder.c_str(), nullptr,
                                          indexes, 1, nullptr, 0, bt.Put()),
                  S_OK);
        ASSERT_EQ(bt.As(task), S_OK);
    }
    // A new eD2k task of a 1000-byte file into the test's folder.
    void CreateEmule(os::ComPtr<ITask>* task, const char16_t* name = u"file.bin") {
        os::ComPtr<IEmuleTask> emule;
        ASSERT_EQ(m_taskMgr->CreateEmuleTask(
                      u"ed2k://|file|file.bin|1000|0123456789ABCDEF0123456789ABCDEF|/", nullptr,
                      m_folder.c_str(), name, u"", emule.Put()),
                  S_OK);
        ASSERT_EQ(emule.As(task), S_OK);
    }
    // The same, committed and started, pumped until it is Started; its basic in *basic.
    void StartP2sp(os::ComPtr<ITask>* task, os::ComPtr<ITaskBasic>* basic) {
        ASSERT_NO_FATAL_FAILURE(CreateP2sp(task));
        ASSERT_EQ((*task)->Commit(), S_OK);
        ASSERT_EQ((*task)->GetBasic(basic->Put()), S_OK);
        ASSERT_EQ((*basic)->StartAsync(nullptr, 0), S_OK);
        uint32_t status = 0;
        ASSERT_TRUE(os::PumpMessages(
            [&] { return SUCCEEDED((*basic)->GetStatus(&status)) && status == TS_Started; },
            15000));
    }
    // Commits and starts task, pumps until it is Started, gives its engine
    // task what onStarted does, then pumps until its download has ended.
    uint32_t RunToEnd(ITask* task, const std::function<void(te_task_id)>& onStarted) {
        EXPECT_EQ(task->Commit(), S_OK);
        os::ComPtr<ITaskBasic> basic;
        EXPECT_EQ(task->GetBasic(basic.Put()), S_OK);
        EXPECT_EQ(basic->StartAsync(nullptr, 0), S_OK);
        uint32_t status = 0;
        auto pumpUntil = [&](auto done) {
            (void)os::PumpMessages(
                [&] {
                    (void)basic->GetStatus(&status);
                    return done();
                },
                15000);
        };
        pumpUntil([&] { return status == TS_Started || status == TS_Failed; });
        onStarted(Resolve<decltype(&te_ctl_last_task_id)>("te_ctl_last_task_id")());
        // A finished BitTorrent download goes on seeding.
        pumpUntil(
            [&] { return status == TS_Succeeded || status == TS_Failed || status == TS_Seeding; });
        return status;
    }
    // The engine's CID and GCID for a P2SP task, which it needs to succeed.
    void GiveIds(te_task_id engineTask) {
        const uint8_t cid[20] = {1, 2, 3};
        const uint8_t gcid[20] = {4, 5, 6};
        Resolve<decltype(&te_ctl_set_task_ids)>("te_ctl_set_task_ids")(engineTask, cid, gcid);
    }
    // The creation's two events, then each status change with the status
    // before it: StandBy to StartPending to Started to the end.
    static std::vector<std::string> Lifecycle() {
        return {"BasicInitialized", "TaskCreated", "StatusChanged 1", "StatusChanged 4",
                "StatusChanged 5"};
    }
    std::vector<std::string> StatusLog() {
        std::vector<std::string> log;
        for (const std::string& line : m_events->log) {
            if (line.rfind("StatusChanged", 0) == 0 || line == "BasicInitialized" ||
                line == "TaskCreated")
                log.push_back(line);
        }
        return log;
    }

    // The flags of InitializeAsync.
    uint32_t m_startFlags = 0;
    os::HMODULE m_module = nullptr;
    os::HMODULE m_engine = nullptr;
    std::u16string m_folder;
    os::ComPtr<CEventLog> m_kernelEvents;
    os::ComPtr<ITorvane> m_kernel;
    os::ComPtr<ITaskMgr> m_taskMgr;
    os::ComPtr<CTaskStatusEventLog> m_events;
};

TEST_F(TaskMgrModuleTest, P2spTaskRunsToSucceeded) {
    os::ComPtr<ITask> task;
    ASSERT_NO_FATAL_FAILURE(CreateP2sp(&task));
    EXPECT_EQ(RunToEnd(task.Get(), [&](te_task_id id) { GiveIds(id); }), uint32_t{TS_Succeeded});
    EXPECT_EQ(StatusLog(), Lifecycle());
}

// The flags of the TaskSorted events of every view; the other view events count nothing.
class CSortedLog final : public ICategoryViewEvents {
public:
    HRESULT QueryInterface(const os::IID& iid, void** ppv) override {
        *ppv = nullptr;
        if (iid != os::IUnknown::kIid && iid != ICategoryViewEvents::kIid) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT Initialized(ICategoryView*) override { return S_OK; }
    HRESULT Uninitializing(ICategoryView*) override { return S_OK; }
    HRESULT Uninitialized(ICategoryView*) override { return S_OK; }
    HRESULT TaskInserted(ICategoryView*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT TaskRemoving(ICategoryView*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT TaskRemoved(ICategoryView*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT TaskMoving(ICategoryView*, ITaskBasic**, uint32_t, uint32_t) override { return S_OK; }
    HRESULT TaskMoved(ICategoryView*, ITaskBasic**, uint32_t, uint32_t) override { return S_OK; }
    HRESULT TaskSorted(ICategoryView* view, uint32_t flag) override {
        if (view == watched) flags.push_back(flag);
        return S_OK;
    }
    HRESULT UnreadTaskCountChanged(ICategoryView*) override { return S_OK; }
    HRESULT TaskSelectedChanged(ICategoryView*) override { return S_OK; }
    HRESULT ActiveChanged(ICategoryView*) override { return S_OK; }

    ICategoryView* watched = nullptr;
    std::vector<uint32_t> flags;
};

// The tick frozen at now for the guard's life: timers fire only as the test advances it.
struct FrozenClock {
    FrozenClock() { os::InstallFakeTick(os::TickCount64()); }
    ~FrozenClock() { os::RemoveFakeTick(); }
    FrozenClock(const FrozenClock&) = delete;
    FrozenClock& operator=(const FrozenClock&) = delete;
};

// An active view sorted by received size over two downloads, on a frozen clock
// with the engine's tick pinned to it (fresh data: a pass every 1000 ms, every
// other timer tick): each pass that changes both sizes re-sorts the view
// exactly once (TaskSorted 1) into the new order, and the tick between passes
// neither queries the engine nor re-sorts.
TEST_F(TaskMgrModuleTest, AnActiveSortedViewResortsOncePerRefreshPass) {
    auto setProgress = Resolve<decltype(&te_ctl_set_task_progress)>("te_ctl_set_task_progress");
    auto pinTick = Resolve<decltype(&te_ctl_set_engine_tick)>("te_ctl_set_engine_tick");
    auto callCount = Resolve<decltype(&te_ctl_call_count)>("te_ctl_call_count");
    // The sizes move only when the test sets them.
    Resolve<decltype(&te_ctl_enable_progress)>("te_ctl_enable_progress")(0);
    auto engineTaskCount = Resolve<decltype(&te_ctl_task_count)>("te_ctl_task_count");
    os::ComPtr<ITask> tasks[2];
    os::ComPtr<ITaskBasic> basics[2];
    te_task_id engineTasks[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        const std::u16string name = i == 0 ? u"a.bin" : u"b.bin";
        const std::u16string url = u"http://host.example/" + name;
        os::ComPtr<IP2spTask> p2sp;
        ASSERT_EQ(m_taskMgr->CreateP2spTask(url.c_str(), nullptr, m_folder.c_str(), name.c_str(),
                                            u"", p2sp.Put()),
                  S_OK);
        ASSERT_EQ(p2sp.As(&tasks[i]), S_OK);
        ASSERT_EQ(tasks[i]->Commit(), S_OK);
        ASSERT_EQ(tasks[i]->GetBasic(basics[i].Put()), S_OK);
        ASSERT_EQ(basics[i]->StartAsync(nullptr, 0), S_OK);
        ASSERT_TRUE(os::PumpMessages([&] { return engineTaskCount() == i + 1; }, 3000));
        engineTasks[i] = Resolve<decltype(&te_ctl_last_task_id)>("te_ctl_last_task_id")();
        Resolve<decltype(&te_ctl_set_task_state)>("te_ctl_set_task_state")(
            engineTasks[i], TE_TASK_STATE_DOWNLOADING);
        uint32_t status = 0;
        ASSERT_TRUE(os::PumpMessages(
            [&] { return SUCCEEDED(basics[i]->GetStatus(&status)) && status == TS_Started; },
            15000));
    }
    os::ComPtr<ICategoryMgr> categories;
    ASSERT_EQ(m_kernel->GetCategoryMgr(categories.Put()), S_OK);
    os::ComPtr<ICategoryView> view;
    ASSERT_EQ(categories->GetAggregateCategoryView(0, view.Put()), S_OK);
    CSortedLog log;
    log.watched = view.Get();
    ASSERT_EQ(categories->AttachEvent(&log), S_OK);
    const uint32_t byReceivedSize[] = {3 | 0x80};
    ASSERT_EQ(view->SortTaskAsync(byReceivedSize, 1, nullptr, 0), E_PENDING);
    ASSERT_EQ(view->SetActive(true), S_OK);
    ASSERT_TRUE(os::PumpMessages([&] { return !log.flags.empty(); }, 10000));

    FrozenClock clock;
    const auto queries = [&] { return callCount("query_p2sp_task_info_set_u"); };
    // Advances the clock by ms with the engine's tick, lets the due timer fire
    // and what it started end (no timer fires meanwhile: the clock stands).
    const auto advance = [&](uint32_t ms) {
        os::AdvanceFakeTick(ms);
        pinTick(os::TickCount());
        (void)os::PumpMessages([&] { return m_kernel->IsBusy() == S_FALSE; }, 10000);
        (void)os::PumpMessages([] { return false; }, 100);
    };
    // A full pass now (the last one is 30 s behind): the next falls due 30 s
    // on, past the passes below, which the period alone times.
    advance(30000);
    const auto first = [&] {
        uint32_t position = 0;
        EXPECT_EQ(view->GetTaskIndex(basics[0].Get(), &position), S_OK);
        return position == 0 ? 0 : 1;
    };
    struct Case {
        uint64_t sizes[2];
        int first;
    } const cases[] = {{{100, 200}, 1}, {{300, 250}, 0}, {{400, 500}, 1}, {{600, 550}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes[0]);
        for (int i = 0; i < 2; ++i) setProgress(engineTasks[i], kFileSize, c.sizes[i], 0);
        log.flags.clear();
        const uint32_t before = queries();
        advance(500);
        EXPECT_EQ(queries(), before) << "a pass within the period";
        EXPECT_TRUE(log.flags.empty());
        advance(500);
        EXPECT_EQ(queries(), before + 2) << "one pass over both tasks";
        EXPECT_EQ(log.flags, std::vector<uint32_t>{1});
        EXPECT_EQ(first(), c.first);
    }
    EXPECT_EQ(categories->DetachEvent(&log), S_OK);
    for (const auto& basic : basics) (void)basic->StopAsync(nullptr, 0);
}

// A kernel started without the engine's process thread: the first foreground
// start runs it, so the task is polled and finishes.
class TaskMgrModuleHeldProcessTest : public TaskMgrModuleTest {
protected:
    TaskMgrModuleHeldProcessTest() { m_startFlags = kStartWithoutProcessThread; }
};

TEST_F(TaskMgrModuleHeldProcessTest, AForegroundTaskStartsTheProcessThreadAndRunsToSucceeded) {
    os::ComPtr<ITask> task;
    ASSERT_NO_FATAL_FAILURE(CreateP2sp(&task));
    EXPECT_EQ(RunToEnd(task.Get(), [&](te_task_id id) { GiveIds(id); }), uint32_t{TS_Succeeded});
}

TEST_F(TaskMgrModuleTest, P2spTaskTheEngineFailsEndsFailedWithItsCode) {
    os::ComPtr<ITask> task;
    ASSERT_NO_FATAL_FAILURE(CreateP2sp(&task));
    auto fail = Resolve<decltype(&te_ctl_set_task_failure)>("te_ctl_set_task_failure");
    EXPECT_EQ(RunToEnd(task.Get(), [&](te_task_id id) { fail(id, 10001); }), uint32_t{TS_Failed});
    EXPECT_EQ(StatusLog(), Lifecycle());
    os::ComPtr<ITaskExtra> extra;
    ASSERT_EQ(task->GetExtra(extra.Put()), S_OK);
    uint32_t code = 0;
    EXPECT_EQ(extra->GetFailureErrorCode(&code), S_OK);
    EXPECT_EQ(code, 2u);
}

TEST_F(TaskMgrModuleTest, BtTaskOfATorrentMadeHereRunsToSucceeded) {
    os::ComPtr<ITask> task;
    ASSERT_NO_FATAL_FAILURE(CreateBt(&task));
    EXPECT_EQ(RunToEnd(task.Get(), [](te_task_id) {}), uint32_t{TS_Seeding});
    EXPECT_EQ(StatusLog(), Lifecycle());
}

TEST_F(TaskMgrModuleTest, EmuleTaskRunsToSucceeded) {
    os::ComPtr<ITask> task;
    ASSERT_NO_FATAL_FAILURE(CreateEmule(&task));
    EXPECT_EQ(RunToEnd(task.Get(), [](te_task_id) {}), uint32_t{TS_Succeeded});
    EXPECT_EQ(StatusLog(), Lifecycle());
}

// Every live task record counts with its extra, in each family, and stays
// counted while only the kernel holds it.
TEST_F(TaskMgrModuleTest, LiveTaskRecordsAreCountedWithTheirExtras) {
    uint32_t tasksBefore = 0;
    uint32_t extrasBefore = 0;
    ASSERT_EQ(m_taskMgr->GetInstanceCounts(&tasksBefore, &extrasBefore), S_OK);
    os::ComPtr<ITask> p2sp;
    ASSERT_NO_FATAL_FAILURE(CreateP2sp(&p2sp));
    os::ComPtr<IEmuleTask> emule;
    ASSERT_EQ(
        m_taskMgr->CreateEmuleTask(u"ed2k://|file|file.bin|1000|0123456789ABCDEF0123456789ABCDEF|/",
                                   nullptr, m_folder.c_str(), u"e.bin", u"", emule.Put()),
        S_OK);
    uint32_t tasks = 0;
    uint32_t extras = 0;
    ASSERT_EQ(m_taskMgr->GetInstanceCounts(&tasks, &extras), S_OK);
    EXPECT_EQ(tasks, tasksBefore + 2);
    EXPECT_EQ(extras, extrasBefore + 2);
    ASSERT_EQ(p2sp->Commit(), S_OK);
    p2sp = nullptr;
    emule = nullptr;
    ASSERT_EQ(m_taskMgr->GetInstanceCounts(&tasks, &extras), S_OK);
    EXPECT_EQ(tasks, tasksBefore + 2);
}

TEST_F(TaskMgrModuleTest, ShutdownWithARunningTaskLeavesNoEngineTask) {
    {
        os::ComPtr<ITask> task;
        os::ComPtr<ITaskBasic> basic;
        ASSERT_NO_FATAL_FAILURE(StartP2sp(&task, &basic));
    }
    auto count = Resolve<decltype(&te_ctl_task_count)>("te_ctl_task_count");
    EXPECT_EQ(count(), 1u);
    (void)m_taskMgr->DetachEvent(static_cast<ITaskMgrEvents*>(m_events.Get()));
    m_taskMgr = nullptr;
    EXPECT_EQ(m_kernel->Uninitialize(), S_OK);
    const uint32_t afterUninitialize = count();
    m_kernel = nullptr;
    EXPECT_EQ(afterUninitialize, 0u) << "engine tasks alive after Uninitialize";
    EXPECT_EQ(count(), 0u) << "engine tasks alive after the last release";
    EXPECT_EQ(Resolve<decltype(&te_ctl_live_total)>("te_ctl_live_total")(), 0u);
}

// While the engine is down the refresh pass leaves the tasks alone.
TEST_F(TaskMgrModuleTest, EngineCrashDoesNotFailRunningTasks) {
    Resolve<decltype(&te_ctl_enable_progress)>("te_ctl_enable_progress")(0);
    os::ComPtr<ITask> task;
    os::ComPtr<ITaskBasic> basic;
    ASSERT_NO_FATAL_FAILURE(StartP2sp(&task, &basic));
    ASSERT_EQ(Resolve<decltype(&te_ctl_crash_ex)>("te_ctl_crash_ex")(
                  1, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_NO_RECOVERY),
              1);
    (void)os::PumpMessages([] { return false; }, 3000);
    uint32_t status = 0;
    (void)basic->GetStatus(&status);
    EXPECT_NE(status, uint32_t{TS_Failed}) << "a task failed by the engine's crash";
    Resolve<decltype(&te_ctl_recover)>("te_ctl_recover")(TE_CTL_CRASH_SYNC);
}

// A task deleted with its files while its redownload is still queued is not
// started again behind the deletion: no engine task and no file outlive it.
TEST_F(TaskMgrModuleTest, ATaskDestroyedBehindItsRedownloadStaysDestroyed) {
    os::ComPtr<ITask> task;
    ASSERT_NO_FATAL_FAILURE(CreateP2sp(&task));
    ASSERT_EQ(RunToEnd(task.Get(), [&](te_task_id id) { GiveIds(id); }), uint32_t{TS_Succeeded});
    os::ComPtr<ITaskBasic> basic;
    ASSERT_EQ(task->GetBasic(basic.Put()), S_OK);
    os::ComPtr<ITaskBasic3> redownload;
    ASSERT_EQ(basic.As(&redownload), S_OK);
    ASSERT_EQ(redownload->ReDownloadAsync(false, nullptr, 0), S_OK);
    ASSERT_EQ(m_taskMgr->DestroyTaskAsync(basic.Get(), 1, nullptr, 0), S_OK);
    const auto& log = m_events->log;
    ASSERT_TRUE(os::PumpMessages(
        [&] { return std::find(log.begin(), log.end(), "TaskDestroyed") != log.end(); }, 10000));
    // Long enough for a start queued behind the deletion to reach the engine.
    (void)os::PumpMessages([] { return false; }, 500);
    EXPECT_EQ(Resolve<decltype(&te_ctl_task_count)>("te_ctl_task_count")(), 0u);
    for (const char16_t* name : {u"file.bin", u"file.bin.vd"})
        EXPECT_FALSE(os::FileExists(m_folder + name)) << os::ToUtf8(name);
}

// The single form of DestroyTaskAsync calls the client's object's one
// operation, whether the object answers the list form's id or only IUnknown,
// with the task manager, the task's result and the cookie, and lets it go.
TEST_F(TaskMgrModuleTest, ASingleFormDeletionCallsTheClientsOneOperation) {
    for (bool answersListId : {true, false}) {
        SCOPED_TRACE(answersListId);
        os::ComPtr<ITask> task;
        ASSERT_NO_FATAL_FAILURE(CreateP2sp(&task));
        ASSERT_EQ(task->Commit(), S_OK);
        os::ComPtr<ITaskBasic> basic;
        ASSERT_EQ(task->GetBasic(basic.Put()), S_OK);
        task = nullptr;
        CClientDestroyCallback callback(answersListId);
        ASSERT_EQ(m_taskMgr->DestroyTaskAsync(basic.Get(), 1, &callback, 7), S_OK);
        ASSERT_TRUE(os::PumpMessages([&] { return !callback.heard.empty(); }, 10000));
        ASSERT_EQ(callback.heard.size(), 1u);
        EXPECT_TRUE(os::IsSameObject(callback.heard[0].source, m_taskMgr.Get()));
        EXPECT_EQ(callback.heard[0].result, S_OK);
        EXPECT_EQ(callback.heard[0].cookie, 7u);
        EXPECT_TRUE(os::PumpMessages([&] { return callback.references == 0; }, 10000))
            << "the deletion keeps no reference to the client's object";
    }
}

// A started task whose client keeps only its basic still runs to its end.
TEST_F(TaskMgrModuleTest, StartedTaskHeldByItsBasicOnlyFinishes) {
    os::ComPtr<ITaskBasic> basic;
    {
        os::ComPtr<ITask> task;
        ASSERT_NO_FATAL_FAILURE(StartP2sp(&task, &basic));
        GiveIds(Resolve<decltype(&te_ctl_last_task_id)>("te_ctl_last_task_id")());
    }
    uint32_t status = 0;
    (void)os::PumpMessages(
        [&] { return SUCCEEDED(basic->GetStatus(&status)) && status != TS_Started; }, 8000);
    EXPECT_EQ(status, uint32_t{TS_Succeeded});
}

TEST_F(TaskMgrModuleTest, AStoredTaskIsFoundAtStartUpAndLoadsStopped) {
    // Without the engine's ids the download never ends: it is Started when stored.
    os::ComPtr<ITask> task;
    os::ComPtr<ITaskBasic> basic;
    ASSERT_NO_FATAL_FAILURE(StartP2sp(&task, &basic));
    int64_t id = 0;
    ASSERT_EQ(basic->GetId(&id), S_OK);
    ASSERT_TRUE(os::PumpMessages([&] { return m_kernel->IsBusy() == S_FALSE; }, 10000));
    basic = nullptr;
    task = nullptr;
    StopKernel();
    StartKernel();
    ASSERT_FALSE(HasFatalFailure());

    auto caller = os::ComObject<testing::CLoadCallbackLog>::Create();
    const auto completed = [&] { return !caller->log.empty() && caller->log.back()[0] == 'C'; };
    ASSERT_EQ(m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(caller.Get()), 7),
              S_OK);
    ASSERT_TRUE(os::PumpMessages(completed, 10000));
    EXPECT_EQ(caller->log, (std::vector<std::string>{"ItemLoaded #7", "Complete 0 #7"}));
    ASSERT_EQ(caller->basics.size(), 1u);
    basic = caller->basics[0];
    int64_t loadedId = 0;
    EXPECT_EQ(basic->GetId(&loadedId), S_OK);
    EXPECT_EQ(loadedId, id);
    uint32_t status = 0;
    EXPECT_EQ(basic->GetStatus(&status), S_OK);
    EXPECT_EQ(status, uint32_t{TS_Stopped});
    os::ComPtr<ITaskBasic> found;
    EXPECT_EQ(m_taskMgr->GetTaskFromId(static_cast<uint64_t>(id), found.Put()), S_OK);
    EXPECT_EQ(found.Get(), basic.Get());

    // The list is loaded once: a second call completes at once.
    caller->log.clear();
    EXPECT_EQ(m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(caller.Get()), 8),
              S_FALSE);
    EXPECT_EQ(caller->log, (std::vector<std::string>{"Complete 0 #8"}));

    caller->log.clear();
    ITaskBasic* basics[] = {basic.Get()};
    auto* loadCallback = static_cast<ILoadTaskCallback*>(caller.Get());
    EXPECT_EQ(m_taskMgr->LoadTaskAsync(nullptr, 1, 0, loadCallback, 9), E_INVALIDARG);
    EXPECT_EQ(m_taskMgr->LoadTaskAsync(basics, 0, 0, loadCallback, 9), E_INVALIDARG);
    EXPECT_TRUE(caller->log.empty());
    ASSERT_EQ(m_taskMgr->LoadTaskAsync(basics, 1, 0, loadCallback, 9), S_OK);
    ASSERT_TRUE(os::PumpMessages(completed, 10000));
    EXPECT_EQ(caller->log, (std::vector<std::string>{"ItemLoaded #9", "Complete 0 #9"}));
    ASSERT_EQ(caller->tasks.size(), 1u);
    os::ComPtr<ITaskBasic> taskBasic;
    ASSERT_EQ(caller->tasks[0]->GetBasic(taskBasic.Put()), S_OK);
    EXPECT_EQ(taskBasic.Get(), basic.Get());
    os::BSTR path = nullptr;
    ASSERT_EQ(caller->tasks[0]->GetSavePath(&path), S_OK);
    EXPECT_EQ(std::u16string(path), m_folder);
    os::SysFreeString(path);

    // Loaded already: reported and completed at once.
    caller->log.clear();
    EXPECT_EQ(m_taskMgr->LoadTaskAsync(basics, 1, 0, loadCallback, 10), S_FALSE);
    EXPECT_EQ(caller->log, (std::vector<std::string>{"ItemLoaded #10", "Complete 0 #10"}));
}

// The tasks a view's TaskRemoved carries, one line per event, as a client
// listens on the category manager's view list.
class CViewRemovalLog : public ICategoryViewEvents {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewEvents>;
    HRESULT Initialized(ICategoryView*) override { return S_OK; }
    HRESULT Uninitializing(ICategoryView*) override { return S_OK; }
    HRESULT Uninitialized(ICategoryView*) override { return S_OK; }
    HRESULT TaskInserted(ICategoryView*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT TaskRemoving(ICategoryView*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT TaskRemoved(ICategoryView*, ITaskBasic**, uint32_t count) override {
        log.push_back("TaskRemoved x" + std::to_string(count));
        return S_OK;
    }
    HRESULT TaskMoving(ICategoryView*, ITaskBasic**, uint32_t, uint32_t) override { return S_OK; }
    HRESULT TaskMoved(ICategoryView*, ITaskBasic**, uint32_t, uint32_t) override { return S_OK; }
    HRESULT TaskSorted(ICategoryView*, uint32_t) override { return S_OK; }
    HRESULT UnreadTaskCountChanged(ICategoryView*) override { return S_OK; }
    HRESULT TaskSelectedChanged(ICategoryView*) override { return S_OK; }
    HRESULT ActiveChanged(ICategoryView*) override { return S_OK; }

    std::vector<std::string> log;

protected:
    ~CViewRemovalLog() = default;
};

// A task of each family runs to its end; the client deletes the three in one
// batch inside a journal: the views hear one removal each, of all three, when
// the journal ends, and the kernel shuts down leaving no engine object.
TEST_F(TaskMgrModuleTest, ABatchDeletionInsideAJournalFiresOneRemovalPerView) {
    std::vector<os::ComPtr<ITask>> tasks(3);
    ASSERT_NO_FATAL_FAILURE(CreateP2sp(&tasks[0]));
    EXPECT_EQ(RunToEnd(tasks[0].Get(), [&](te_task_id id) { GiveIds(id); }),
              uint32_t{TS_Succeeded});
    ASSERT_NO_FATAL_FAILURE(CreateBt(&tasks[1]));
    EXPECT_EQ(RunToEnd(tasks[1].Get(), [](te_task_id) {}), uint32_t{TS_Seeding});
    ASSERT_NO_FATAL_FAILURE(CreateEmule(&tasks[2], u"e.bin"));
    EXPECT_EQ(RunToEnd(tasks[2].Get(), [](te_task_id) {}), uint32_t{TS_Succeeded});
    std::vector<os::ComPtr<ITaskBasic>> basics(3);
    std::vector<ITaskBasic*> raw;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(tasks[i]->GetBasic(basics[i].Put()), S_OK);
        raw.push_back(basics[i].Get());
    }
    tasks.clear();
    // A seeding task is active: it stops before it may be deleted.
    (void)basics[1]->StopAsync(nullptr, 0);
    uint32_t status = 0;
    ASSERT_TRUE(os::PumpMessages(
        [&] {
            return SUCCEEDED(basics[1]->GetStatus(&status)) && status != TS_Seeding &&
                   status != TS_StopPending;
        },
        15000))
        << status;
    os::ComPtr<ICategoryMgr> categories;
    ASSERT_EQ(m_kernel->GetCategoryMgr(categories.Put()), S_OK);
    auto views = os::ComObject<CViewRemovalLog>::Create();
    ASSERT_EQ(categories->AttachEvent(views.Get()), S_OK);
    os::ComPtr<ITaskMgr2> batch;
    ASSERT_EQ(m_taskMgr.As(&batch), S_OK);
    ASSERT_EQ(m_kernel->StartBatchOperationJournal(), S_OK);
    ASSERT_EQ(batch->DestroyTaskAsync(raw.data(), 3, 1, nullptr, 0), S_OK);
    const auto& log = m_events->log;
    ASSERT_TRUE(os::PumpMessages(
        [&] { return std::count(log.begin(), log.end(), "TaskDestroyed") == 3; }, 15000));
    EXPECT_TRUE(views->log.empty()) << "held by the journal";
    EXPECT_EQ(m_kernel->EndBatchOperationJournal(), S_OK);
    // The aggregate views of every finished task (types 0 and 3) list all three.
    EXPECT_EQ(views->log, (std::vector<std::string>{"TaskRemoved x3", "TaskRemoved x3"}));
    ASSERT_EQ(categories->DetachEvent(views.Get()), S_OK);
    categories = nullptr;
    batch = nullptr;
    raw.clear();
    basics.clear();
    StopKernel();
    EXPECT_EQ(Resolve<decltype(&te_ctl_live_total)>("te_ctl_live_total")(), 0u);
}

// A host that never ends its journal: the insertions of its 500 tasks, run in
// the journal's one transaction, are committed at shut-down and in the file.
TEST_F(TaskMgrModuleTest, TasksOfAJournalStillOpenAtShutDownAreInTheFile) {
    constexpr int kTasks = 500;
    ASSERT_EQ(m_kernel->StartBatchOperationJournal(), S_OK);
    for (int i = 0; i < kTasks; ++i) {
        const std::u16string name = u"file" + os::FromUtf8(std::to_string(i)) + u".bin";
        const std::u16string url = u"http://host.example/" + name;
        os::ComPtr<IP2spTask> p2sp;
        ASSERT_EQ(m_taskMgr->CreateP2spTask(url.c_str(), nullptr, m_folder.c_str(), name.c_str(),
                                            u"", p2sp.Put()),
                  S_OK);
        os::ComPtr<ITask> task;
        ASSERT_EQ(p2sp.As(&task), S_OK);
        ASSERT_EQ(task->Commit(), S_OK);
    }
    ASSERT_EQ(m_kernel->IsBatchOperationJournalStarted(), S_OK);
    StopKernel();
    StartKernel();
    ASSERT_FALSE(HasFatalFailure());
    auto caller = os::ComObject<testing::CLoadCallbackLog>::Create();
    ASSERT_EQ(m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(caller.Get()), 7),
              S_OK);
    ASSERT_TRUE(os::PumpMessages(
        [&] { return !caller->log.empty() && caller->log.back()[0] == 'C'; }, 30000));
    EXPECT_EQ(caller->basics.size(), size_t{kTasks});
}

}  // namespace
}  // namespace ZkTorvane
