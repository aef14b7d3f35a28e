// A member-resource poll of one resource type holding 10, 100 and 1,000 listed
// server resources: the entry table collects the engine's answer, asks again and
// checks every resource against the listed ids (BM_PollListedServerResources), and
// a task file operator holding that many accepted offline servers runs its whole
// poll (BM_PollOperatorListedServers); each against the same engine calls made
// bare (submit, query with room for every record, release), measured in the same
// run. Reports "ratio" = poll time / bare time: the listed checks are lookups, so
// the ratio stays flat as the resources grow.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "platform/text/Text.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/resource/ResourceEntryTable.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr uint32_t kType = 8;

const EngineFunctionTable& Engine() { return CDownloadInterface::Functions(); }

// A fresh engine task with n member server resources; their URLs in *pUrls.
te_task_id MakeTask(zk::testing::EngineControl& control, uint32_t n,
                    std::vector<std::string>* pUrls) {
    control.ResetInitialised();
    control.te_ctl_set_default_pending_polls(0);
    const std::u16string url = u"http://host/a.bin", folder = u"/d/", name = u"a.bin";
    te_task_id task = NoEngineTask;
    Engine().create_new_task_u(url.data(), uint32_t(url.size()), 936, nullptr, 0, 0xFFFFFFFF,
                               nullptr, 0, folder.data(), uint32_t(folder.size()), name.data(),
                               uint32_t(name.size()), &task);
    for (uint32_t i = 0; i < n; ++i) {
        const std::string server = "http://mirror" + std::to_string(i) + ".example/a.bin";
        const std::u16string wide = os::FromUtf8(server);
        te_handle handle = TE_NO_HANDLE;
        Engine().submit_add_server_resource_ex_u_opt(task, wide.data(), uint32_t(wide.size()),
                                                     nullptr, 0, nullptr, 0, 0, kType, &handle);
        Engine().release_opt_result(handle);
        pUrls->push_back(server);
    }
    control.te_ctl_clear_log();
    return task;
}

// The bare side: one member-resource query of the task with room for every
// record, made straight to the engine; its seconds.
double TimeBareQuery(te_task_id task, std::vector<te_member_resource_record>* pRecords) {
    const auto start = Clock::now();
    te_handle handle = TE_NO_HANDLE;
    Engine().submit_get_member_res_info_opt(task, 0, kType, &handle);
    uint32_t count = uint32_t(pRecords->size());
    Engine().query_get_member_res_info_result(handle, &count, pRecords->data());
    Engine().release_opt_result(handle);
    benchmark::DoNotOptimize(count);
    return Seconds(Clock::now() - start);
}

void BM_PollListedServerResources(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    zk::testing::EngineControl control;
    if (!control.Load()) {
        state.SkipWithError("engine not loaded");
        return;
    }
    std::vector<std::string> urls;
    const te_task_id task = MakeTask(control, n, &urls);
    CResourceEntryTable table;
    table.AddReference(kType);
    table.SubmitQueries(task, 0, true);
    std::vector<te_member_resource_record> bareRecords(n);
    double polled = 0;
    double bare = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        table.CollectAnswers(true);
        table.SubmitQueries(task, 0, true);
        uint32_t listed = 0;
        for (const std::string& url : urls) listed += table.IsServerListed(kType, url) ? 1 : 0;
        benchmark::DoNotOptimize(listed);
        polled += Seconds(Clock::now() - start);

        bare += TimeBareQuery(task, &bareRecords);
    }
    state.counters["ratio"] = bare > 0 ? polled / bare : 0;
    table.DropReferences(kType, 1);
}
BENCHMARK(BM_PollListedServerResources)->Arg(10)->Arg(100)->Arg(1000);

// The owner of a task-level operator whose task runs on one engine task.
class BenchOwner final : public ITaskFileOperatorOwner {
public:
    explicit BenchOwner(te_task_id task) : m_task(task) {}
    void AddRefOwner() override {}
    void ReleaseOwner() override {}
    uint32_t GetLogicFileIndex() override { return 0; }
    int32_t GetFileIndex() override { return 0; }
    uint64_t GetTaskId() override { return 1; }
    int32_t GetEngineTaskId() override { return m_task; }
    std::u16string GetFileName() override { return u"a.bin"; }
    CCommandProcessor* GetCommandExecutor() override { return nullptr; }
    bool IsPersistent() override { return false; }
    bool IsFileSelected() override { return true; }
    bool IsFileActive() override { return true; }
    uint32_t GetTaskType() override { return 1; }
    uint32_t GetTaskStatus() override { return 5; }
    HRESULT CountVipResourceUse(bool) override { return S_FALSE; }
    HRESULT GetTaskExtra(ITaskExtra**) override { return E_FAIL; }
    bool SkipsBlockRefresh() override { return false; }
    void SetGcid(const uint8_t*) override {}
    bool HasTaskMgr() override { return false; }
    void FireHeadFirstStatusChanged(ITaskFileOperator4*) override {}
    void FireRemoteTaskStatusChanged(CTaskFileOperator*) override {}

private:
    const te_task_id m_task;
};

void BM_PollOperatorListedServers(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    zk::testing::EngineControl control;
    if (!control.Load()) {
        state.SkipWithError("engine not loaded");
        return;
    }
    zk::testing::FakeClock clock;
    std::vector<std::string> urls;
    const te_task_id task = MakeTask(control, 0, &urls);
    BenchOwner owner(task);
    CTaskFileOperator* op = nullptr;
    CTaskFileOperator::Create(&owner, &op);
    std::vector<os::ComPtr<IVipServerInfo>> infos;
    std::vector<IVipServerInfo*> pointers;
    for (uint32_t i = 0; i < n; ++i) {
        os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
        const std::u16string url =
            os::FromUtf8("http://mirror" + std::to_string(i) + ".example/a.bin");
        info->SetUrl(url.c_str());
        info->SetResourceType(kType);
        pointers.push_back(info.Get());
        infos.emplace_back(info.Get());
    }
    // Added (and sent), accepted and listed before the measured polls.
    op->AddOffLineServerResource(pointers.data(), n, false);
    for (int warm = 0; warm < 2; ++warm) {
        clock.Advance(10001);
        op->PollMemberResourceInfo();
    }
    std::vector<te_member_resource_record> bareRecords(n);
    double polled = 0;
    double bare = 0;
    for (auto _ : state) {
        clock.Advance(10001);
        const auto start = Clock::now();
        op->PollMemberResourceInfo();
        polled += Seconds(Clock::now() - start);

        bare += TimeBareQuery(task, &bareRecords);
    }
    state.counters["ratio"] = bare > 0 ? polled / bare : 0;
    state.counters["resent"] =
        double(control.te_ctl_call_count("submit_add_server_resource_extendable_u_opt")) - n;
    op->Release();
}
BENCHMARK(BM_PollOperatorListedServers)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
