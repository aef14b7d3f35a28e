// A refresh pass over 1,000 active BitTorrent tasks of 4 files each (each task's
// RefreshTaskDetailStatus: the answer of the previous pass taken, the next
// request built and submitted, the record's length checks and views, status,
// sizes, speeds, channels and the file list) against the engine calls of the
// same pass alone (the answer, the handle's release, the submission of the same
// request, the channel figures when the pass asks for them, the answer's
// release), measured in the same run. Reports "ratio" = refresh time / bare
// time, the median over the iterations. The tasks have a quiet task manager and
// BitTorrent services whose events are counted: no listener, no column written.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AlbumSeedInfo.h"
#include "BenchFixtures.h"
#include "RefreshPassCalls.h"
#include "engine/DownloadInterface.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/BtTaskServices.h"
#include "storage/StorageTransaction.h"
#include "task/basic/TaskBasic.h"
#include "testing/EngineControl.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;
constexpr uint32_t kFiles = 4;
const std::u16string kFolder = u"/nonexistent-bt-refresh-bench/";

const EngineFunctionTable& Engine() { return CDownloadInterface::Functions(); }

// The BitTorrent face of the task manager as far as a refresh reaches it.
class Services final : public IBtTaskServices {
public:
    std::u16string GetBtConfigurationFolder() override { return {}; }
    os::ComPtr<IStorageTransaction> CreateStorageTransaction() override { return nullptr; }
    uint32_t GetScheduledSeedingPeriod() override { return 0xFFFFFFFF; }
    void FireBtTaskEvent(BtTaskEvent, IBtTask*) override { ++events; }
    void FireBtExtraPropertyChanged(IBtTask*, uint32_t) override { ++events; }
    void FireBtFileEvent(BtFileEvent, IBtFile*) override { ++events; }
    void FireBtStatusDetailChanged(IBtTaskStatusDetail*, uint32_t) override { ++events; }

    uint64_t events = 0;
};

struct ActiveTask {
    os::ComPtr<CBtTask> task;
    te_task_id engineTask = NoEngineTask;
    // The bare side's pipeline: an engine task made the same way (a task has one
    // outstanding request), the request the kernel builds and its handle.
    te_task_id bareEngineTask = NoEngineTask;
    std::vector<uint8_t> request;
    te_handle handle = 0;
};

// An engine task of the album, downloading.
te_task_id MakeEngineTask(zk::testing::EngineControl& control, const std::u16string& seed) {
    te_task_id engineTask = NoEngineTask;
    static const uint32_t selected[kFiles] = {0, 1, 2, 3};
    if (Engine().create_new_bt_task_u(seed.data(), uint32_t(seed.size()), kFolder.data(),
                                      uint32_t(kFolder.size()), kFiles, selected, 0, nullptr,
                                      &engineTask) != 0)
        std::abort();
    control.te_ctl_set_task_progress(engineTask, uint64_t{1} << 40, 0, 0);
    control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    // Every file downloading: each pass reads all four file records.
    for (uint32_t i = 0; i < kFiles; ++i)
        control.te_ctl_set_bt_file(engineTask, i, 1, uint64_t{1} << 38, 1000 * (i + 1));
    return engineTask;
}

ActiveTask MakeTask(zk::testing::EngineControl& control, ITaskManagerServices* manager,
                    IBtTaskServices* services, IBtSeedFileInfo* info, int index) {
    ActiveTask made;
    const std::u16string seed =
        kFolder + u"album" + os::FromUtf8(std::to_string(index)) + u".torrent";
    static const uint32_t selected[kFiles] = {0, 1, 2, 3};
    made.engineTask = MakeEngineTask(control, seed);
    made.bareEngineTask = MakeEngineTask(control, seed + u".bare");
    BtTaskCreation source;
    source.seedFile = seed;
    source.info = info;
    source.saveFolder = kFolder;
    source.name = u"Album";
    source.selected = selected;
    if (FAILED(CBtTask::BuildBtTask({manager, services}, source, made.engineTask, &made.task)))
        std::abort();
    made.task->GetTaskBasic()->SetStatusBits(TS_Started);
    return made;
}

void Unload(ActiveTask& t) {
    os::ComPtr<CTaskBasic> basic(t.task->GetTaskBasic());
    t.task->DestroyEngineTask();
    t.task->SetExtra(nullptr);
    t.task = nullptr;
    basic->SetTaskObject(nullptr);
}

void BM_RefreshActiveBtTasks(benchmark::State& state) {
    zk::testing::EngineControl control;
    if (!control.Load() || !control.ResetInitialised()) {
        state.SkipWithError("engine not loaded");
        return;
    }
    control.te_ctl_enable_progress(4096);
    // An answer is in by the next pass, as the engine's are within its 500 ms.
    control.te_ctl_set_default_pending_polls(0);
    CQuietTaskManager manager;
    Services services;
    os::ComPtr<AlbumSeedInfo> info = os::ComObject<AlbumSeedInfo>::Create(kFiles);
    std::vector<ActiveTask> tasks;
    for (int i = 0; i < kTasks; ++i)
        tasks.push_back(MakeTask(control, &manager, &services, info.Get(), i));
    // The first pass only submits; the one after takes its answer, and shows
    // which engine calls a pass makes.
    uint32_t tick = 1;
    for (int pass = 0; pass < 2; ++pass) {
        control.te_ctl_set_engine_tick(tick += 1000);
        for (ActiveTask& t : tasks) {
            uint32_t out = 0;
            (void)t.task->RefreshTaskDetailStatus(0, &out);
        }
    }
    const uint64_t channelCalls = control.te_ctl_call_count("get_task_channel_data_ex");
    {
        ActiveTask& t = tasks.front();
        uint32_t out = 0;
        if (t.task->RefreshTaskDetailStatus(0, &out) != 1) std::abort();
    }
    const bool asksChannels = control.te_ctl_call_count("get_task_channel_data_ex") > channelCalls;
    // The bare side submits the request the kernel builds, once per task.
    for (ActiveTask& t : tasks) {
        te_bt_task_info_request request{};
        request.length = sizeof request;
        request.all_ones_low = 0xFFFFFFFF;
        request.all_ones_high = 0xFFFFFFFF;
        request.file_query_count = kFiles;
        request.file_query_offset = sizeof request;
        request.one = 1;
        const size_t queries = sizeof request + kFiles * sizeof(uint32_t);
        t.request.assign(queries + kFiles * sizeof(te_bt_file_query), 0);
        for (uint32_t i = 0; i < kFiles; ++i) {
            const auto at = static_cast<uint32_t>(queries + i * sizeof(te_bt_file_query));
            const te_bt_file_query query{sizeof(te_bt_file_query), i, 0xFFFFFFFF, 0xFFFFFFFF};
            std::memcpy(t.request.data() + sizeof request + i * sizeof(uint32_t), &at, sizeof at);
            std::memcpy(t.request.data() + at, &query, sizeof query);
        }
        std::memcpy(t.request.data(), &request, sizeof request);
        if (Engine().submit_get_bt_task_info_set_opt(
                t.bareEngineTask,
                reinterpret_cast<const te_bt_task_info_request*>(t.request.data()), &t.handle) != 0)
            std::abort();
    }
    uint64_t received = 0;
    uint64_t processed = 0;
    uint64_t passes = 0;
    CompareKernelToBare(
        state, "task", kTasks,
        [&] {
            control.te_ctl_set_engine_tick(tick += 1000);
            const auto start = Clock::now();
            for (ActiveTask& t : tasks) {
                uint32_t out = 0;
                processed += uint64_t(t.task->RefreshTaskDetailStatus(0, &out));
            }
            ++passes;
            return Seconds(Clock::now() - start);
        },
        [&] {
            const auto start = Clock::now();
            for (ActiveTask& t : tasks) {
                te_bt_task_info* answer = nullptr;
                if (Engine().query_get_bt_task_info_set_result(t.handle, &answer) != 0 || !answer)
                    std::abort();
                received += answer->received;
                (void)Engine().release_opt_result(t.handle);
                if (Engine().submit_get_bt_task_info_set_opt(
                        t.bareEngineTask,
                        reinterpret_cast<const te_bt_task_info_request*>(t.request.data()),
                        &t.handle) != 0)
                    std::abort();
                if (asksChannels) (void)QueryChannelFigures(t.bareEngineTask);
                (void)Engine().release_bt_task_result_info_set(answer);
            }
            return Seconds(Clock::now() - start);
        });
    benchmark::DoNotOptimize(received);
    benchmark::DoNotOptimize(services.events);
    // A pass that takes no answer for a task is counted here, not hidden.
    state.counters["answers_per_task"] = double(processed) / double(passes * kTasks);
    state.counters["events_per_task_pass"] = double(services.events) / double(passes * kTasks);
    for (ActiveTask& t : tasks) {
        (void)Engine().release_opt_result(t.handle);
        (void)Engine().delete_task(t.bareEngineTask);
        Unload(t);
    }
}
BENCHMARK(BM_RefreshActiveBtTasks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
