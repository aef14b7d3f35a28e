#include "kernel/tasks/TaskKeeper.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "family/bt/BtTestSupport.h"
#include "family/emule/EmuleTestSupport.h"
#include "family/p2sp/P2spTestSupport.h"
#include "storage/task/TaskLoadCommand.h"
#include "storage/task/TaskStorageTestSupport.h"
#include "task/TaskCoreTestSupport.h"
#include "task/channel/TaskChannelDetail.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/extra/TaskExtraT.h"
#include "task/load/LoadingTaskBasic.h"

namespace ZkTorvane {
namespace {

// Routes the task core's keeper calls to a real keeper.
class CKeeperManager final : public CFakeTaskManager {
public:
    explicit CKeeperManager(std::function<uint64_t()> estimate = nullptr)
        : taskKeeper(std::move(estimate)) {}
    ~CKeeperManager() { taskKeeper.Clear(); }
    void RegisterTask(CTaskBasic* basic) override { taskKeeper.Enter(basic); }
    void OnTaskReleased(CTaskBasic* basic) override { taskKeeper.OnTaskReleased(basic); }
    void OnExtraReleased(CTaskBasic* basic) override { taskKeeper.OnExtraReleased(basic); }
    void OnTaskLoadsEnded(CTaskBasic* basic) override { taskKeeper.OnTaskLoadsEnded(basic); }

    CTaskKeeper taskKeeper;
};

// A task the trim may unload: committed, without an extra.
LinkedTask MakeUnloadable(CFakeTaskManager* manager, std::vector<std::string>* log) {
    LinkedTask linked = MakeLinkedTask(manager, log, false);
    linked.task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    return linked;
}

// The task object as a script takes it from its basic.
os::ComPtr<ITask> Hold(CTaskBasic* basic) {
    ITask* held = nullptr;
    EXPECT_EQ(basic->GetTask(&held), S_OK);
    return os::ComPtr<ITask>::Adopt(held);
}

// Takes the task object from outside and gives it back, as a script does.
void HoldAndRelease(CTaskBasic* basic) { Hold(basic) = nullptr; }

// A common-layer extra whose family operations are stubs.
class CCommonExtra : public CTaskExtraT<IDoubleP2spTaskExtra> {
public:
    using Interfaces = TaskExtraInterfaceMap<IDoubleP2spTaskExtra>;
    CTaskChannelInfo* CreateChannelInfo() override { return nullptr; }
    void RefreshFileChannels() override {}
    void OnEngineTaskStopped() override {}
    void OnEngineTaskDeleted() override {}
    int NeedsGzipDecode() override { return 0; }
    HRESULT StartGzipDecode() override { return E_NOTIMPL; }
    void ResetForRedownload() override {}
    CTaskExtraRecord* GetExtraRecord() override { return &record; }
    HRESULT CreateCopy(ITaskExtra**) override { return E_NOTIMPL; }
    HRESULT ApplyResourceSearchSwitch(int32_t, uint32_t, uint32_t) override { return S_OK; }
    void OnResourceSizeKnown(std::vector<TaskByteRange>*) override {}
    HRESULT RefreshChannelDetails(int, CTaskResultInfoProcesser*) override { return E_NOTIMPL; }
    HRESULT GetDownloadFileList(os::BSTR**, uint32_t*) override { return E_NOTIMPL; }
    HRESULT IsPropertyVerify(uint32_t, uint32_t) override { return E_NOTIMPL; }

    CTaskExtraRecord record;

protected:
    ~CCommonExtra() = default;
};

// Gives linked's task an extra linked back to it, as a detail load does.
void AddExtra(CKeeperManager* manager, LinkedTask* linked) {
    os::ComPtr<CCommonExtra> extra = os::ComObject<CCommonExtra>::Create();
    linked->task->SetExtra(extra.Get());
    extra->SetTask(linked->task);
    extra->SetTaskMgr(manager);
}

TEST(TaskKeeperTest, HeldTaskIsInUseAndItsReleaseMovesItToTheReleasableList) {
    std::vector<std::string> log;
    CKeeperManager manager;
    LinkedTask linked = MakeUnloadable(&manager, &log);
    CTaskKeeper& keeper = manager.taskKeeper;
    EXPECT_EQ(keeper.Find(linked.basic->GetTaskId()), linked.basic.Get());

    ITask* held = nullptr;
    ASSERT_EQ(linked.basic->GetTask(&held), S_OK);
    os::ComPtr<ITask> script = os::ComPtr<ITask>::Adopt(held);
    EXPECT_EQ(keeper.CopyTasksInUse().size(), 1u);
    EXPECT_NE(*linked.task->GetKeeperEntry(), 0u);
    script = nullptr;
    EXPECT_TRUE(keeper.CopyTasksInUse().empty());
    EXPECT_EQ(*linked.task->GetKeeperEntry(), 0u);
    EXPECT_EQ(keeper.GetReleasableCount(), 1u);

    // Taken and given back again and again, it stands on the list once.
    for (int i = 0; i < 5; ++i) HoldAndRelease(linked.basic.Get());
    EXPECT_EQ(keeper.GetReleasableCount(), 1u);

    keeper.Purge(linked.basic.Get());
    EXPECT_EQ(keeper.Find(linked.basic->GetTaskId()), nullptr);
    EXPECT_EQ(keeper.GetReleasableCount(), 0u);
}

TEST(TaskKeeperTest, TrimUnloadsTheOldestReleasedTaskWhileTheEstimateIsHigh) {
    std::vector<std::string> log;
    uint64_t estimate = 0;
    CKeeperManager manager([&estimate] { return estimate; });
    LinkedTask oldest = MakeUnloadable(&manager, &log);
    LinkedTask newest = MakeUnloadable(&manager, &log);
    HoldAndRelease(oldest.basic.Get());
    HoldAndRelease(newest.basic.Get());

    // Above the start: unloads from the back until the target is met.
    estimate = CTaskKeeper::kTrimStart + 1;
    oldest.task->onRefresh = [&estimate] { estimate = CTaskKeeper::kTrimTarget; };
    manager.taskKeeper.Trim();
    EXPECT_EQ(oldest.basic->GetLoadLevel(), 0u);
    EXPECT_EQ(newest.basic->GetLoadLevel(), 1u);
    oldest.task = nullptr;
}

TEST(TaskKeeperTest, TrimEndsWhenNothingReleasableCanBeUnloaded) {
    std::vector<std::string> log;
    int estimates = 0;
    // Stays high for ever, unless the trim keeps asking: then a failing
    // trim ends too, and the count shows it.
    CKeeperManager manager(
        [&estimates] { return ++estimates > 10000 ? 0 : CTaskKeeper::kTrimStart + 1; });
    // Uncommitted tasks: none of them may be unloaded.
    LinkedTask first = MakeLinkedTask(&manager, &log, false);
    LinkedTask second = MakeLinkedTask(&manager, &log, false);
    HoldAndRelease(first.basic.Get());
    HoldAndRelease(second.basic.Get());
    estimates = 0;
    manager.taskKeeper.Trim();
    EXPECT_LT(estimates, 100);
    EXPECT_EQ(first.basic->GetLoadLevel(), 1u);
    EXPECT_EQ(manager.taskKeeper.GetReleasableCount(), 2u) << "both stay for a later trim";
}

// A released task whose detail a load command has planned keeps its object
// through a trim (the rows are read into it), and goes once the load is over.
TEST(TaskKeeperTest, TrimLeavesATaskWhoseLoadIsUnderWay) {
    std::vector<std::string> log;
    uint64_t estimate = CTaskKeeper::kTrimStart + 1;
    CKeeperManager manager([&estimate] { return estimate; });
    LinkedTask linked = MakeUnloadable(&manager, &log);
    linked.basic->SetType(1);
    HoldAndRelease(linked.basic.Get());
    {
        os::ComPtr<ILoadingTask> loading(
            os::ComObject<CLoadingTaskBasic>::Create(linked.basic.Get()));
        CTaskLoadCommand command(nullptr);
        ASSERT_EQ(command.LoadTask(loading.Get(), 1), 0);
        ASSERT_NE(loading->GetLoadingMarks() & kLoadingDetailMark, 0);
        manager.taskKeeper.Trim();
        EXPECT_EQ(linked.basic->GetLoadLevel(), 1u) << "unloaded while its detail is being loaded";
        EXPECT_EQ(manager.taskKeeper.GetReleasableCount(), 1u);
    }
    manager.taskKeeper.Trim();
    EXPECT_EQ(linked.basic->GetLoadLevel(), 0u);
    linked.task = nullptr;
}

// A second load of a task's detail, planned while the first one runs, waits for
// it. The first one's end clears the task's loading marks; a trim before the
// second reports leaves the task, which that load then reports loaded. Once the
// last load is over, the trim unloads it.
TEST(TaskKeeperTest, TrimLeavesATaskUntilItsLastPlannedLoadHasReported) {
    std::vector<std::string> log;
    uint64_t estimate = 0;
    CKeeperManager manager([&estimate] { return estimate; });
    LinkedTask linked = MakeUnloadable(&manager, &log);
    linked.basic->SetType(1);
    HoldAndRelease(linked.basic.Get());
    os::ComPtr<testing::CLoadOwnerLog> owner = os::ComObject<testing::CLoadOwnerLog>::Create();
    auto first = std::make_unique<CTaskLoadCommand>(owner.Get());
    CTaskLoadCommand second(owner.Get());
    ASSERT_EQ(
        first->LoadTask(os::ComObject<CLoadingTaskBasic>::Create(linked.basic.Get()).Get(), 1), 0);
    ASSERT_EQ(
        second.LoadTask(os::ComObject<CLoadingTaskBasic>::Create(linked.basic.Get()).Get(), 1), 0);

    // The first load reads the detail and ends.
    AddExtra(&manager, &linked);
    first->OnCompleted(S_OK);
    first.reset();
    ASSERT_EQ(linked.basic->GetFlags() & CTaskBasic::kLoadingMarks, 0);
    estimate = CTaskKeeper::kTrimStart + 1;
    manager.taskKeeper.Trim();
    EXPECT_EQ(linked.basic->GetLoadLevel(), 2u) << "unloaded while a load of it is still planned";
    second.OnCompleted(S_OK);
    // The first load's end, then the second's report of the task it waited for.
    const std::string loaded = "loaded " + std::to_string(linked.basic->GetTaskId());
    EXPECT_EQ(owner->log, (std::vector<std::string>{"completed", loaded, "completed"}));

    manager.taskKeeper.Trim();
    EXPECT_EQ(linked.basic->GetLoadLevel(), 0u);
    linked.task = nullptr;
}

// A task in use keeps its extra through a trim, whichever way it came onto the
// releasable list: released and taken again, or held while its extra was
// taken and given back. Once nothing holds it, the trim unloads both.
TEST(TaskKeeperTest, TrimLeavesTheExtraOfATaskInUse) {
    for (bool viaExtra : {false, true}) {
        SCOPED_TRACE(viaExtra ? "extra released" : "task held again");
        std::vector<std::string> log;
        uint64_t estimate = 0;
        CKeeperManager manager([&estimate] { return estimate; });
        LinkedTask linked = MakeUnloadable(&manager, &log);
        os::ComPtr<ITask> script;
        if (viaExtra) {
            // Loaded and never held: entered straight on the releasable list.
            manager.taskKeeper.Purge(linked.basic.Get());
            manager.taskKeeper.Enter(linked.basic.Get());
            ASSERT_EQ(manager.taskKeeper.GetReleasableCount(), 1u);
            AddExtra(&manager, &linked);
            script = Hold(linked.basic.Get());
            ITaskExtra* extra = nullptr;
            ASSERT_EQ(script->GetExtra(&extra), S_OK);
            os::ComPtr<ITaskExtra>::Adopt(extra) = nullptr;
        } else {
            // Released at level 1, its detail loaded, then taken again.
            HoldAndRelease(linked.basic.Get());
            AddExtra(&manager, &linked);
            script = Hold(linked.basic.Get());
        }
        ASSERT_EQ(manager.taskKeeper.GetReleasableCount(), 1u);
        ASSERT_EQ(linked.basic->GetLoadLevel(), 2u);
        estimate = CTaskKeeper::kTrimStart + 1;
        manager.taskKeeper.Trim();
        EXPECT_EQ(linked.basic->GetLoadLevel(), 2u) << "the extra of a task in use was unloaded";
        script = nullptr;
        manager.taskKeeper.Trim();
        EXPECT_EQ(linked.basic->GetLoadLevel(), 0u);
        linked.task = nullptr;
    }
}

// The P2SP family's double, its keeper calls routed to a real keeper.
class CP2spKeeperManager final : public CFakeP2spTaskManager {
public:
    explicit CP2spKeeperManager(std::function<uint64_t()> estimate)
        : taskKeeper(std::move(estimate)) {}
    ~CP2spKeeperManager() { taskKeeper.Clear(); }
    void RegisterTask(CTaskBasic* basic) override {
        ++entered;
        taskKeeper.Enter(basic);
    }
    void OnTaskReleased(CTaskBasic* basic) override { taskKeeper.OnTaskReleased(basic); }
    void OnExtraReleased(CTaskBasic* basic) override { taskKeeper.OnExtraReleased(basic); }
    void OnTaskLoadsEnded(CTaskBasic* basic) override { taskKeeper.OnTaskLoadsEnded(basic); }

    CTaskKeeper taskKeeper;
    int entered = 0;
};

// A detail-loaded P2SP task: the loaded channel sizes made its channel
// information, which holds the task. Nobody outside holding it, the trim
// unloads it; a caller keeping the information uses the task through it.
TEST(TaskKeeperTest, TrimUnloadsADetailLoadedTaskWhoseChannelInformationHoldsIt) {
    zk::testing::EngineControl control;
    ASSERT_TRUE(control.Load());
    ASSERT_TRUE(control.ResetInitialised());
    zk::testing::TempDir dir;
    for (bool infoHeld : {false, true}) {
        SCOPED_TRACE(infoHeld ? "information held" : "nothing held");
        uint64_t estimate = 0;
        CP2spKeeperManager manager([&estimate] { return estimate; });
        os::ComPtr<CP2spTask> task =
            MakeP2spTask(&manager, u"http://host/file.bin", dir.path() + u"/");
        ASSERT_TRUE(task);
        task->GetP2spRecord().flags |= kTaskRecordCommitted;
        task->GetP2spExtra()->LoadChannelSizes(std::array<uint64_t, kDownloadChannelCount>{});
        os::ComPtr<ITaskChannelInfo> info;
        if (infoHeld) {
            ASSERT_EQ(task->GetP2spExtra()->GetChannelInfo(info.Put()), S_OK);
        }
        // A script takes the extra and gives it back: the release lists the task.
        ITaskExtra* extra = nullptr;
        ASSERT_EQ(task->GetExtra(&extra), S_OK);
        os::ComPtr<CTaskBasic> basic(task->GetTaskBasic());
        task = nullptr;
        os::ComPtr<ITaskExtra>::Adopt(extra) = nullptr;
        ASSERT_EQ(basic->GetLoadLevel(), 2u);
        ASSERT_EQ(manager.taskKeeper.GetReleasableCount(), 1u);

        estimate = CTaskKeeper::kTrimStart + 1;
        manager.taskKeeper.Trim();
        EXPECT_EQ(basic->GetLoadLevel(), infoHeld ? 2u : 0u);
        info = nullptr;
        manager.taskKeeper.Trim();
        EXPECT_EQ(basic->GetLoadLevel(), 0u);
        EXPECT_EQ(manager.taskKeeper.GetReleasableCount(), 0u);
    }
}

// A P2SP task and its extra hold each other. Once the caller lets go of the
// task, neither stands in use, the basic is releasable and the trim unloads
// both: what the extra holds on the task counts as the task's owners'.
TEST(TaskKeeperTest, ATaskOnlyItsOwnersHoldIsReleasedAndTrimmed) {
    zk::testing::EngineControl control;
    ASSERT_TRUE(control.Load());
    ASSERT_TRUE(control.ResetInitialised());
    zk::testing::TempDir dir;
    uint64_t estimate = 0;
    CP2spKeeperManager manager([&estimate] { return estimate; });
    CTaskKeeper& keeper = manager.taskKeeper;
    os::ComPtr<CP2spTask> task = MakeP2spTask(&manager, u"http://host/file.bin", dir.path() + u"/");
    ASSERT_TRUE(task);
    task->GetP2spRecord().flags |= kTaskRecordCommitted;
    os::ComPtr<CTaskBasic> basic(task->GetTaskBasic());
    ASSERT_EQ(keeper.CopyTasksInUse().size(), 1u) << "the caller holds it";
    task = nullptr;
    EXPECT_TRUE(keeper.CopyTasksInUse().empty());
    EXPECT_TRUE(keeper.CopyExtrasInUse().empty());
    EXPECT_EQ(keeper.GetReleasableCount(), 1u);

    estimate = CTaskKeeper::kTrimStart + 1;
    keeper.Trim();
    EXPECT_EQ(basic->GetLoadLevel(), 0u);
    EXPECT_EQ(keeper.GetReleasableCount(), 0u);
    EXPECT_EQ(keeper.Find(basic->GetTaskId()), basic.Get()) << "the basic stays known";
}

// A release trims too: tasks a script held and let go of, with no task
// entered after them, are unloaded past the bound, and the task in the middle
// of its release stays for the next trim.
TEST(TaskKeeperTest, AReleaseTrimsTheTasksReleasedBeforeIt) {
    std::vector<std::string> log;
    bool high = false;
    CKeeperManager manager([&high] { return high ? CTaskKeeper::kTrimStart + 1 : 0; });
    std::vector<LinkedTask> tasks;
    std::vector<os::ComPtr<ITask>> held;
    for (int i = 0; i < 3; ++i) {
        tasks.push_back(MakeUnloadable(&manager, &log));
        held.push_back(Hold(tasks.back().basic.Get()));
    }
    high = true;
    const auto levels = [&] {
        std::vector<uint32_t> loaded;
        for (const LinkedTask& t : tasks) loaded.push_back(t.basic->GetLoadLevel());
        return loaded;
    };
    held[0] = nullptr;
    EXPECT_EQ(levels(), (std::vector<uint32_t>{1, 1, 1})) << "spared in its own release";
    held[1] = nullptr;
    EXPECT_EQ(levels(), (std::vector<uint32_t>{0, 1, 1}));
    held[2] = nullptr;
    EXPECT_EQ(levels(), (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(manager.taskKeeper.GetReleasableCount(), 1u);
    for (LinkedTask& t : tasks) {
        if (t.basic->GetLoadLevel() == 0) t.task = nullptr;
    }
}

// Unloading a task lets its extra go, whose last steps (its channel
// information's, its own) release the task: the parting must neither count as a new holder nor
// start a trim inside the one that unloads, so that every released task goes and the lists stay
// whole.
TEST(TaskKeeperTest, ATrimUnloadsEveryReleasedTaskWithItsExtra) {
    zk::testing::EngineControl control;
    ASSERT_TRUE(control.Load());
    ASSERT_TRUE(control.ResetInitialised());
    zk::testing::TempDir dir;
    bool high = false;
    CP2spKeeperManager manager([&high] { return high ? CTaskKeeper::kTrimStart + 1 : 0; });
    CTaskKeeper& keeper = manager.taskKeeper;
    std::vector<os::ComPtr<CTaskBasic>> basics;
    for (const char16_t* name : {u"a.bin", u"b.bin", u"c.bin", u"d.bin"}) {
        os::ComPtr<CP2spTask> task =
            MakeP2spTask(&manager, u"http://host/f", dir.path() + u"/", name);
        ASSERT_TRUE(task);
        task->GetP2spRecord().flags |= kTaskRecordCommitted;
        // Loaded in detail: its channel information holds it too.
        task->GetP2spExtra()->LoadChannelSizes(std::array<uint64_t, kDownloadChannelCount>{});
        basics.emplace_back(task->GetTaskBasic());
    }
    ASSERT_EQ(keeper.GetReleasableCount(), basics.size());
    const int entered = manager.entered;
    high = true;
    keeper.Trim();
    EXPECT_EQ(manager.entered, entered) << "a task entered the keeper while it was unloaded";
    for (const auto& basic : basics) EXPECT_EQ(basic->GetLoadLevel(), 0u);
    EXPECT_EQ(keeper.GetReleasableCount(), 0u);
    EXPECT_TRUE(keeper.CopyTasksInUse().empty());
    EXPECT_TRUE(keeper.CopyExtrasInUse().empty());
}

// A trim tries each released task once: one it must keep (uncommitted here)
// is not tried again at every later entry, so entering tasks while many wait
// costs constant time each. Released again, a kept task is tried again.
TEST(TaskKeeperTest, TheTrimTriesAKeptTaskAgainOnlyOnceItIsReleasedAgain) {
    std::vector<std::string> log;
    uint64_t estimates = 0;
    CKeeperManager manager([&estimates] {
        ++estimates;
        return CTaskKeeper::kTrimStart + 1;
    });
    constexpr int kTasks = 300;
    std::vector<LinkedTask> tasks;
    // Each is held while it is made and released after.
    for (int i = 0; i < kTasks; ++i) tasks.push_back(MakeLinkedTask(&manager, &log, false));
    EXPECT_EQ(manager.taskKeeper.GetReleasableCount(), static_cast<uint32_t>(kTasks));
    EXPECT_LT(estimates, uint64_t{10 * kTasks}) << "the trim walked the kept tasks again";

    LinkedTask& first = tasks.front();
    first.task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    HoldAndRelease(first.basic.Get());
    manager.taskKeeper.Trim();
    EXPECT_EQ(first.basic->GetLoadLevel(), 0u);
    first.task = nullptr;
}

// A BitTorrent task's channel information holds its task as well: made by
// the detail load, it keeps the task from nobody's trim.
TEST(TaskKeeperTest, TrimUnloadsABitTorrentTaskWhoseChannelInformationHoldsIt) {
    zk::testing::EngineControl control;
    ASSERT_TRUE(control.Load());
    ASSERT_TRUE(control.ResetInitialised());
    zk::testing::TempDir dir;
    const std::u16string seed = dir.File(u"t.torrent");
    ASSERT_TRUE(os::WriteFile(seed, MakeTorrent("t", {{{"f.bin"}, 1000}})));
    uint64_t estimate = 0;
    CP2spKeeperManager manager([&estimate] { return estimate; });
    CFakeBtServices services;
    BtTaskHandle made;
    MakeBtTask(&made, &manager, &services, seed, dir.path(), u"t", {0});
    ASSERT_TRUE(made.task);
    made.task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    ASSERT_TRUE(made.extra->ChannelInfo());
    // A script takes the extra and gives it back: the release lists the task.
    os::ComPtr<ITaskExtra> extra;
    ASSERT_EQ(made.task->GetExtra(extra.Put()), S_OK);
    os::ComPtr<CTaskBasic> basic = std::exchange(made.basic, nullptr);
    made.task = nullptr;
    extra = nullptr;
    ASSERT_EQ(basic->GetLoadLevel(), 2u);
    ASSERT_EQ(manager.taskKeeper.GetReleasableCount(), 1u);

    estimate = CTaskKeeper::kTrimStart + 1;
    manager.taskKeeper.Trim();
    EXPECT_EQ(basic->GetLoadLevel(), 0u);
}

// A caller keeps a task's channel information while the task leaves the kernel
// the way a deletion or the shut-down takes it (its extra goes): what the
// information holds stays readable, and tracking a channel, which needs the
// extra, answers kKernelNotReady and lists nothing.
TEST(TaskKeeperTest, AChannelInformationKeptPastItsTaskUnlinkNoLongerReachesTheExtra) {
    zk::testing::EngineControl control;
    ASSERT_TRUE(control.Load());
    ASSERT_TRUE(control.ResetInitialised());
    zk::testing::CommandHost host;
    ASSERT_TRUE(host.Init());
    zk::testing::TempDir dir;
    const std::u16string folder = dir.path() + u"/";
    struct Case {
        const char* name;
        std::function<os::ComPtr<ITask>(CP2spKeeperManager*)> make;
    } cases[] = {
        {"P2SP",
         [&](CP2spKeeperManager* manager) {
             return os::ComPtr<ITask>(
                 static_cast<ITask*>(MakeP2spTask(manager, u"http://host/file.bin", folder).Get()));
         }},
        {"eD2k",
         [&](CP2spKeeperManager* manager) {
             os::ComPtr<ITask> task;
             EXPECT_EQ(
                 CreateNewEmuleTask(
                     manager,
                     {.link = testing::kEmuleLink, .savePath = folder.c_str(), .name = u"a.avi"},
                     task.Put()),
                 S_OK);
             return task;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CP2spKeeperManager manager([] { return 0; });
        manager.executor = &host.executor();
        os::ComPtr<ITask> task = c.make(&manager);
        ASSERT_TRUE(task);
        os::ComPtr<ITaskExtra> extra;
        ASSERT_EQ(task->GetExtra(extra.Put()), S_OK);
        os::ComPtr<ITaskChannelInfo> info;
        ASSERT_EQ(extra->GetChannelInfo(info.Put()), S_OK);
        os::ComPtr<ITaskChannelInfo2> tracking;
        ASSERT_EQ(info->QueryInterface(ITaskChannelInfo2::kIid, tracking.PutVoid()), S_OK);
        os::ComPtr<ITaskChannelDetail> tracked;
        ASSERT_EQ(tracking->TrackChannel(1, tracked.Put()), S_OK);
        extra = nullptr;

        os::ComPtr<CTaskBasic> basic(static_cast<CTaskT*>(task.Get())->GetTaskBasic());
        task = nullptr;
        manager.taskKeeper.Purge(basic.Get());
        CTaskKeeper::UnlinkTaskObject(basic.Get());

        uint32_t count = 1;
        EXPECT_EQ(info->GetBlockCount(&count), S_OK);
        EXPECT_EQ(count, 0u);
        os::ComPtr<ITask> owner;
        EXPECT_EQ(info->GetTask(owner.Put()), E_FAIL);
        os::ComPtr<ITaskChannelDetail> detail;
        EXPECT_EQ(tracking->TrackChannel(2, detail.Put()), kKernelNotReady);
        EXPECT_FALSE(detail);
        EXPECT_EQ(tracking->TrackChannel(1, detail.Put()), kKernelNotReady)
            << "a detail no longer refreshed is not handed out";
    }
    host.executor().Shutdown();
}

// A caller holds the task (and maybe its extra) of a detail-loaded task when
// the keeper is cleared: the unlink's own references on the extra must not
// enter the task again, so the keeper ends empty, the objects keep no position
// and the caller's later releases find nothing to take off.
TEST(TaskKeeperTest, ClearLeavesNothingBehindForATaskACallerHolds) {
    for (bool extraHeld : {false, true}) {
        SCOPED_TRACE(extraHeld ? "task and extra held" : "task held");
        std::vector<std::string> log;
        CKeeperManager manager([] { return 0; });
        CTaskKeeper& keeper = manager.taskKeeper;
        LinkedTask linked = MakeUnloadable(&manager, &log);
        AddExtra(&manager, &linked);
        os::ComPtr<ITask> script = Hold(linked.basic.Get());
        os::ComPtr<ITaskExtra> extra;
        if (extraHeld) {
            ASSERT_EQ(script->GetExtra(extra.Put()), S_OK);
        }
        CTaskExtra* common = dynamic_cast<CTaskExtra*>(linked.task->GetExtraCore());
        ASSERT_NE(common, nullptr);
        const int64_t id = linked.basic->GetTaskId();
        ASSERT_EQ(keeper.Find(id), linked.basic.Get());

        keeper.Clear();
        EXPECT_EQ(keeper.Find(id), nullptr);
        EXPECT_EQ(keeper.GetCount(), 0u);
        EXPECT_TRUE(keeper.CopyTasksInUse().empty());
        EXPECT_TRUE(keeper.CopyExtrasInUse().empty());
        EXPECT_EQ(keeper.GetReleasableCount(), 0u);
        EXPECT_EQ(*linked.task->GetKeeperEntry(), 0u);
        // Held by the task alone, the extra went with the unlink.
        if (extraHeld) {
            EXPECT_EQ(*common->GetKeeperEntry(), 0u);
        }

        extra = nullptr;
        script = nullptr;
        linked.task = nullptr;
        EXPECT_EQ(keeper.Find(id), nullptr) << "a release after the clear entered the task";
        EXPECT_EQ(keeper.GetReleasableCount(), 0u);
    }
}

TEST(TaskKeeperTest, AnotherBasicUnderTheSameIdTakesTheOldOneOffTheLists) {
    std::vector<std::string> log;
    CKeeperManager manager;
    LinkedTask old = MakeUnloadable(&manager, &log);
    LinkedTask replacement = MakeUnloadable(&manager, &log);
    CTaskKeeper& keeper = manager.taskKeeper;
    ITask* held = nullptr;
    ASSERT_EQ(old.basic->GetTask(&held), S_OK);
    os::ComPtr<ITask> script = os::ComPtr<ITask>::Adopt(held);
    ASSERT_EQ(keeper.CopyTasksInUse().size(), 1u);
    replacement.basic->SetTaskId(old.basic->GetTaskId());
    keeper.Enter(replacement.basic.Get());
    EXPECT_EQ(keeper.Find(old.basic->GetTaskId()), replacement.basic.Get());
    for (const os::ComPtr<CTaskBasic>& inUse : keeper.CopyTasksInUse())
        EXPECT_NE(inUse.Get(), old.basic.Get()) << "the old basic is held by nothing here";
    EXPECT_EQ(*old.task->GetKeeperEntry(), 0u);
}

// Ids come in any order, as creations after a load bring them: each is found,
// no other id is, and a copy of all is in id order.
TEST(TaskKeeperTest, TasksEnteredInAnyOrderAreFoundAndCopiedInIdOrder) {
    CKeeperManager manager;
    CTaskKeeper& keeper = manager.taskKeeper;
    std::vector<os::ComPtr<CTaskBasic>> basics;
    for (int64_t id : {40, 10, 50, 30, 20, 60}) {
        os::ComPtr<CTaskBasic> basic;
        ASSERT_EQ(CTaskBasic::Create(&manager, &basic), S_OK);
        basic->SetTaskId(id);
        keeper.Enter(basic.Get());
        basics.push_back(basic);
    }
    keeper.Enter(basics.front().Get());  // entered again: no second entry
    EXPECT_EQ(keeper.GetCount(), basics.size());
    for (const auto& basic : basics) EXPECT_EQ(keeper.Find(basic->GetTaskId()), basic.Get());
    for (int64_t absent : {5, 25, 55, 70}) EXPECT_EQ(keeper.Find(absent), nullptr) << absent;
    std::vector<int64_t> order;
    for (const auto& basic : keeper.CopyAll()) order.push_back(basic->GetTaskId());
    EXPECT_EQ(order, (std::vector<int64_t>{10, 20, 30, 40, 50, 60}));
}

// The tasks in use are walked in place: the keeper may purge the basic the
// walk is on, and a task released before its turn is not visited.
TEST(TaskKeeperTest, AWalkOfTheTasksInUseTakesPurgesAndReleasesAsTheyCome) {
    std::vector<std::string> log;
    CKeeperManager manager;
    CTaskKeeper& keeper = manager.taskKeeper;
    LinkedTask tasks[] = {MakeUnloadable(&manager, &log), MakeUnloadable(&manager, &log),
                          MakeUnloadable(&manager, &log)};
    std::vector<os::ComPtr<ITask>> scripts;
    for (LinkedTask& linked : tasks) {
        ITask* held = nullptr;
        ASSERT_EQ(linked.basic->GetTask(&held), S_OK);
        scripts.push_back(os::ComPtr<ITask>::Adopt(held));
    }
    // Front first: the last one held.
    std::vector<CTaskBasic*> visited;
    keeper.ForEachTaskInUse([&](CTaskBasic* basic) {
        visited.push_back(basic);
        if (basic != tasks[2].basic.Get()) return;
        keeper.Purge(basic);
        scripts[1] = nullptr;
    });
    EXPECT_EQ(visited, (std::vector<CTaskBasic*>{tasks[2].basic.Get(), tasks[0].basic.Get()}));
    const std::vector<os::ComPtr<CTaskBasic>> inUse = keeper.CopyTasksInUse();
    ASSERT_EQ(inUse.size(), 1u);
    EXPECT_EQ(inUse[0].Get(), tasks[0].basic.Get());
}

}  // namespace
}  // namespace ZkTorvane
