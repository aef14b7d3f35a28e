// Tasks that outlive the task manager's run: a caller keeps a basic past the
// kernel, and a listener shuts the kernel down from inside the refresh pass.
// A whole kernel in the test's folder with our engine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "family/bt/BtTaskInterfaces.h"
#include "family/bt/BtTestSupport.h"
#include "family/emule/EmuleTaskExtraInterfaces.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "foundation/KernelResults.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/taskmgr/TaskMgrTestSupport.h"
#include "kernel/torvane/Torvane.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "platform/file/File.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/model/TaskForbidden.h"
#include "task/model/TaskSocketConnectInfo.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// Runs hook on the first StatusChanged it hears.
class CStatusHook : public testing::CTaskEventLog {
public:
    HRESULT StatusChanged(ITaskBasic* basic) override {
        if (auto run = std::move(hook)) run();
        return testing::CTaskEventLog::StatusChanged(basic);
    }
    std::function<void()> hook;

protected:
    ~CStatusHook() = default;
};

class TaskMgrShutDownTest : public testing::WholeKernelTest {
protected:
    // A P2SP task named name, committed when commit, stored once the kernel is idle.
    os::ComPtr<CTaskBasic> P2sp(const std::u16string& name, bool commit = true) {
        return BasicOf(NewP2sp(name).Get(), commit);
    }
    os::ComPtr<CTaskBasic> Emule(const std::u16string& name) {
        os::ComPtr<IEmuleTask> emule;
        EXPECT_EQ(m_taskMgr->CreateEmuleTask(
                      u"ed2k://|file|file.bin|1000|0123456789ABCDEF0123456789ABCDEF|/", nullptr,
                      Folder().c_str(), name.c_str(), u"", emule.Put()),
                  S_OK);
        os::ComPtr<ITask> task;
        EXPECT_EQ(emule.As(&task), S_OK);
        return BasicOf(task.Get(), true);
    }
    os::ComPtr<CTaskBasic> Bt(const std::u16string& name) {
        const std::u16string seed = Folder() + name + u".torrent";
        EXPECT_TRUE(os::WriteFile(seed, MakeTorrent("t", {{{"f.bin"}, 1000}})));
        const os::ComPtr<CBtSeedFileInfo> info = ParseTorrent(seed);
        const uint32_t indexes[] = {0};
        os::ComPtr<IBtTask> bt;
        EXPECT_EQ(m_taskMgr->CreateBtTask(seed.c_str(), info.Get(), Folder().c_str(), nullptr,
                                          indexes, 1, nullptr, 0, bt.Put()),
                  S_OK);
        os::ComPtr<ITask> task;
        EXPECT_EQ(bt.As(&task), S_OK);
        return BasicOf(task.Get(), true);
    }
    // A committed task of family ("p2sp", "bt" or "emule").
    os::ComPtr<CTaskBasic> OfFamily(const std::string& family) {
        return family == "bt" ? Bt(u"b") : family == "emule" ? Emule(u"e.bin") : P2sp(u"a.bin");
    }
    os::ComPtr<CTaskBasic> BasicOf(ITask* task, bool commit) {
        if (commit) {
            EXPECT_EQ(task->Commit(), S_OK);
        }
        WaitIdle();
        os::ComPtr<ITaskBasic> basic;
        EXPECT_EQ(task->GetBasic(basic.Put()), S_OK);
        return os::ComPtr<CTaskBasic>(os::ImplementationOf<CTaskBasic>(basic.Get()));
    }
    void Started(CTaskBasic* basic) {
        ASSERT_EQ(basic->StartAsync(nullptr, 0), S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return basic->GetStatusValue() == TS_Started; }));
    }
    // Lets go of the kernel: uninitialised and released, as a client ends.
    void EndKernel() {
        m_taskMgr = nullptr;
        (void)m_kernel->Uninitialize();
        m_kernel = nullptr;
    }
};

// Basics a caller keeps past the kernel, in each state a basic can be in when
// the kernel ends (registered and pinned, never registered, deleted): every
// call that would reach the task manager is refused and changes nothing, and
// so is each setter of a task object kept past it that would store a column.
TEST_F(TaskMgrShutDownTest, ABasicHeldPastTheKernelRefusesWhatNeedsTheTaskManager) {
    const os::ComPtr<CTaskBasic> pinned = P2sp(u"a.bin");
    ASSERT_EQ(pinned->AddDataFileReference(), S_OK);
    const os::ComPtr<CTaskBasic> uncommitted = P2sp(u"b.bin", false);
    const os::ComPtr<CTaskBasic> deleted = P2sp(u"c.bin");
    auto deletion = os::ComObject<testing::CDestroyCallbackLog>::Create();
    ITaskBasic* one[] = {deleted.Get()};
    os::ComPtr<ITaskMgr2> taskMgr2;
    ASSERT_EQ(m_taskMgr.As(&taskMgr2), S_OK);
    ASSERT_EQ(taskMgr2->DestroyTaskAsync(one, 1, 1,
                                         static_cast<IDestroyTaskCallback*>(deletion.Get()), 0),
              S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return deletion->IsComplete(); }));
    taskMgr2 = nullptr;
    os::ComPtr<ITask> task;
    ASSERT_EQ(pinned->GetTask(task.Put()), S_OK);
    os::ComPtr<ITaskOwner> owner;
    ASSERT_EQ(task.As(&owner), S_OK);
    EndKernel();
    // The task object's setters that would store a column are refused and
    // leave memory, and the file a rename would move, as they were.
    (void)pinned->SetStatus(TS_Succeeded);
    const std::u16string file = Folder() + u"a.bin";
    ASSERT_TRUE(os::WriteFile(file, "data"));
    const CTaskRecord before = *task->GetTaskRecord();
    os::BSTR text = os::SysAllocString(u"renamed.bin");
    EXPECT_EQ(task->Rename(text), kKernelNotReady);
    os::SysFreeString(text);
    text = os::SysAllocString(u"/elsewhere/");
    EXPECT_EQ(task->SetSavePath(text), kKernelNotReady);
    EXPECT_EQ(task->SetDescription(text), kKernelNotReady);
    EXPECT_EQ(task->SetFileSafetyFlag(before.fileSafetyFlag + 1), kKernelNotReady);
    EXPECT_EQ(owner->SetOwnerProductId(7, true), kKernelNotReady);
    os::SysFreeString(text);
    const CTaskRecord& after = *task->GetTaskRecord();
    EXPECT_EQ(after.savePath, before.savePath);
    EXPECT_EQ(after.description, before.description);
    EXPECT_EQ(after.fileSafetyFlag, before.fileSafetyFlag);
    EXPECT_EQ(after.ownerWord, before.ownerWord);
    EXPECT_EQ(after.name, before.name);
    EXPECT_TRUE(os::FileExists(file));
    owner = nullptr;
    task = nullptr;

    for (CTaskBasic* basic : {pinned.Get(), uncommitted.Get(), deleted.Get()}) {
        SCOPED_TRACE(basic->GetTaskId());
        EXPECT_EQ(basic->ReleaseDataFile(), kKernelNotReady);
        EXPECT_EQ(basic->AddDataFileReference(), kKernelNotReady);
        EXPECT_EQ(basic->SetUserRead(true), kKernelNotReady);
        EXPECT_EQ(basic->IsUserRead(), S_FALSE) << "a refused change is not kept";
        EXPECT_EQ(basic->SetBackground(true), kKernelNotReady);
        EXPECT_EQ(basic->RemoveToRecycle(), kKernelNotReady);
        EXPECT_EQ(basic->StartAsync(nullptr, 0), kKernelNotReady);
        EXPECT_EQ(basic->GetTaskMgr(), nullptr);
        // The deleted task keeps its being-destroyed mark, from which the
        // machine moves nowhere: it starts from a stopped status.
        (void)basic->SetStatusBits(TS_Stopped);
        EXPECT_EQ(basic->SetStatus(TS_Failed), 1) << "the status machine runs without a manager";
    }
}

class TaskMgrShutDownFamilyTest : public TaskMgrShutDownTest,
                                  public ::testing::WithParamInterface<const char*> {};

// An extra a caller keeps past the kernel, in each family: its calls that
// would reach the task manager's family services (events, the executor) reach
// nothing, and each setter that would store a column is refused and leaves
// memory as it was.
TEST_P(TaskMgrShutDownFamilyTest, AnExtraHeldPastTheKernelRefusesItsStoringSetters) {
    const std::string family = GetParam();
    const os::ComPtr<CTaskBasic> basic = OfFamily(family);
    os::ComPtr<ITaskExtra> extra;
    {
        os::ComPtr<ITask> task;
        ASSERT_EQ(basic->GetTask(task.Put()), S_OK);
        ASSERT_EQ(task->GetExtra(extra.Put()), S_OK);
    }
    os::ComPtr<ITaskForbidden> forbidden;
    ASSERT_EQ(extra.As(&forbidden), S_OK);
    os::ComPtr<ITaskSocketConnectInfo> connect;
    ASSERT_EQ(extra.As(&connect), S_OK);
    os::ComPtr<IP2spTaskExtra> p2sp;
    os::ComPtr<IP2spTaskStatistics> statistics;
    os::ComPtr<IP2spTaskResourceHub> hub;
    os::ComPtr<IBtTaskExtra> bt;
    os::ComPtr<IEmuleTaskExtra> emule;
    if (family == "p2sp") {
        ASSERT_EQ(extra.As(&p2sp), S_OK);
        ASSERT_EQ(extra.As(&statistics), S_OK);
        ASSERT_EQ(extra.As(&hub), S_OK);
    } else if (family == "bt") {
        ASSERT_EQ(extra.As(&bt), S_OK);
    } else {
        ASSERT_EQ(extra.As(&emule), S_OK);
    }
    EndKernel();
    if (p2sp) {
        EXPECT_EQ(p2sp->RequestReceiveOriginResourceSizeAsync(nullptr, 0), E_FAIL);
    }

    uint32_t specialType = 0;
    ASSERT_EQ(extra->GetSpecialType(&specialType), S_OK);
    uint32_t creationType = 0;
    ASSERT_EQ(connect->GetCreationRequestType(&creationType), S_OK);
    os::BSTR url = os::SysAllocString(u"http://stats.example/a");
    const uint8_t cid[20] = {1, 2, 3};
    const uint32_t order[] = {0};
    using Setters = std::vector<std::pair<const char*, std::function<HRESULT()>>>;
    Setters setters = {
        {"SetSpecialType", [&] { return extra->SetSpecialType(7); }},
        {"SetTemporary", [&] { return extra->SetTemporary(true); }},
        {"SetOpenOnComplete", [&] { return extra->SetOpenOnComplete(true); }},
        {"SetVipResourceEnableNecessary",
         [&] { return extra->SetVipResourceEnableNecessary(true); }},
        {"SetConsumedVipSize", [&] { return extra->SetConsumedVipSize(5); }},
        {"SetForbidden", [&] { return forbidden->SetForbidden(true); }},
        {"SetCreationRequestType", [&] { return connect->SetCreationRequestType(3); }},
    };
    const auto add = [&](const Setters& more) {
        setters.insert(setters.end(), more.begin(), more.end());
    };
    if (p2sp) {
        add(Setters{
            {"SetOriginResourceRetryStrategy",
             [&] { return p2sp->SetOriginResourceRetryStrategy(3, 4); }},
            {"SetResourceUsageStrategy", [&] { return p2sp->SetResourceUsageStrategy(9); }},
            {"SetResourceReportStrategy", [&] { return p2sp->SetResourceReportStrategy(9); }},
            {"SetResourceQueryCid", [&] { return p2sp->SetResourceQueryCid(cid); }},
            {"SetOriginResourceThreadCount", [&] { return p2sp->SetOriginResourceThreadCount(9); }},
            {"SetCookie", [&] { return p2sp->SetCookie(u"c=1"); }},
            {"ExcludeReferenceFromRequest",
             [&] { return p2sp->ExcludeReferenceFromRequest(true); }},
            {"SetIssueHub", [&] { return p2sp->SetIssueHub(true); }},
            {"SetDownloadSpeedLimit", [&] { return p2sp->SetDownloadSpeedLimit(9); }},
            {"SetOriginRequestHeader", [&] { return hub->SetOriginRequestHeader(u"X: y"); }},
            {"SetStatisticsReferenceUrl",
             [&] { return statistics->SetStatisticsReferenceUrl(url, 0); }},
        });
    } else if (bt) {
        add(Setters{
            {"SetSeedUrlInfo", [&] { return bt->SetSeedUrlInfo(url, url, url); }},
            {"SetDownloadFileOrder", [&] { return bt->SetDownloadFileOrder(order, 1); }},
        });
    } else {
        setters.push_back(
            {"SetStatisticsReferenceUrl", [&] { return emule->SetStatisticsReferenceUrl(url); }});
    }
    for (const auto& [name, set] : setters) EXPECT_EQ(set(), kKernelNotReady) << name;
    os::SysFreeString(url);

    uint32_t value = 0;
    EXPECT_EQ(extra->GetSpecialType(&value), S_OK);
    EXPECT_EQ(value, specialType);
    EXPECT_EQ(extra->IsTemporary(), S_FALSE);
    EXPECT_EQ(extra->IsOpenOnComplete(), S_FALSE);
    EXPECT_EQ(extra->IsVipResourceEnableNecessary(), S_FALSE);
    uint64_t size = 1;
    EXPECT_EQ(extra->GetConsumedVipSize(&size), S_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(forbidden->IsForbidden(), S_FALSE);
    EXPECT_EQ(connect->GetCreationRequestType(&value), S_OK);
    EXPECT_EQ(value, creationType);
    os::BSTR kept = nullptr;
    if (p2sp) {
        EXPECT_EQ(p2sp->IsIssueHub(), S_FALSE);
        EXPECT_EQ(p2sp->GetDownloadSpeedLimit(&value), S_OK);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(p2sp->GetStatisticsReferenceUrl(&kept), S_OK);
    } else if (emule) {
        EXPECT_EQ(emule->GetStatisticsReferenceUrl(&kept), S_OK);
    } else {
        os::BSTR seed = nullptr;
        os::BSTR reference = nullptr;
        EXPECT_EQ(bt->GetSeedUrlInfo(&seed, &reference, &kept), S_OK);
        os::SysFreeString(seed);
        os::SysFreeString(reference);
    }
    EXPECT_EQ(os::BstrToString(kept), u"");
    os::SysFreeString(kept);
}

// A task a caller holds with its extra loaded, when the kernel ends: the task
// manager lets go of it (no look-up finds it), and the caller's release
// afterwards reaches no keeper memory, in each family.
TEST_P(TaskMgrShutDownFamilyTest, ATaskHeldWithItsExtraIsNotFoundAfterTheKernelEnds) {
    const os::ComPtr<CTaskBasic> basic = OfFamily(GetParam());
    const int64_t id = basic->GetTaskId();
    os::ComPtr<ITask> task;
    ASSERT_EQ(basic->GetTask(task.Put()), S_OK);
    {
        os::ComPtr<ITaskExtra> extra;
        ASSERT_EQ(task->GetExtra(extra.Put()), S_OK);
    }
    CTaskMgr* taskMgr = m_kernel->GetTaskMgrObject();
    ASSERT_EQ(taskMgr->FindTask(id), basic.Get());
    m_taskMgr = nullptr;
    (void)m_kernel->Uninitialize();
    EXPECT_EQ(taskMgr->FindTask(id), nullptr);
    EXPECT_TRUE(taskMgr->CollectTasksOfCategory(basic->GetCategoryId()).empty());
    task = nullptr;
    EXPECT_EQ(taskMgr->FindTask(id), nullptr);
    m_kernel = nullptr;
}

// A StatusChanged listener of the refresh pass shuts the kernel down: the pass
// ends that task's refresh on what it holds, in each family.
TEST_P(TaskMgrShutDownFamilyTest, AStatusListenerOfThePassMayShutTheKernelDown) {
    const std::string family = GetParam();
    const os::ComPtr<CTaskBasic> basic = OfFamily(family);
    ASSERT_NO_FATAL_FAILURE(Started(basic.Get()));
    m_engine.te_ctl_set_task_state(basic->GetTaskObject()->GetEngineTask(), 12);
    auto hook = os::ComObject<CStatusHook>::Create();
    hook->hook = [&] { (void)m_kernel->Uninitialize(); };
    ASSERT_EQ(m_taskMgr->AttachEvent(static_cast<ITaskBasicEvents*>(hook.Get())), S_OK);
    // BitTorrent's refresh reads the answer a pass before asked for.
    for (int pass = 0; pass < 3 && basic->GetStatusValue() == TS_Started; ++pass)
        m_kernel->GetTaskMgrObject()->RefreshTasks(1);
    EXPECT_NE(basic->GetStatusValue(), uint32_t{TS_Started}) << "the pass changed it";
    EXPECT_EQ(basic->GetTaskObject(), nullptr) << "the kernel let go of the task";
}

INSTANTIATE_TEST_SUITE_P(Families, TaskMgrShutDownFamilyTest,
                         ::testing::Values("p2sp", "bt", "emule"));

}  // namespace
}  // namespace ZkTorvane
