// 1,000 failure-detail requests outstanding together, run through the free
// processor to completion, against the same engine calls made bare: 1,000
// submits, then queries until each answers, then 1,000 releases. The engine
// keeps each answer pending for one poll on both sides; the processor's polls
// are driven by the fake tick, so the figure is the kernel's cost, not the
// 200 ms interval. Reports "ratio" = kernel time / bare time.
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchFixtures.h"
#include "engine/DownloadInterface.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "task/extra/FailureDetailRequest.h"

namespace {

using namespace ZkTorvane;
constexpr int kRequests = 1000;

// One extra's side of the request: no code yet, an engine task, the mark.
class Extra : public IFailureDetailTarget {
public:
    using Interfaces = os::InterfaceMap<IFailureDetailTarget>;
    // Every extra of a run is given the same engine task id, so the 1,000 requests differ only in
    // the target that takes the answer.
    explicit Extra(int32_t engineTask) : m_engineTask(engineTask) {}
    uint32_t GetStoredFailureCode() override { return m_code; }
    bool IsFailureDetailPending() override { return m_pending; }
    void SetFailureDetailPending(bool on) override { m_pending = on; }
    bool HasTask() override { return true; }
    int32_t GetEngineTaskId() override { return m_engineTask; }
    bool IsTaskFailedOrWithoutBasic() override { return false; }
    // Stored one higher, so an engine code of 0 becomes 1 and a stored 0 still means that no
    // answer has arrived. ThroughProcessor relies on this in its last check.
    void StoreEngineFailureCode(uint32_t engineCode) override { m_code = engineCode + 1; }

protected:
    ~Extra() = default;

private:
    int32_t m_engineTask;
    uint32_t m_code = 0;
    bool m_pending = false;
};

// Creates the single engine task that both sides ask about. A failed step aborts, since no figure
// would mean anything without the task.
int32_t StartEngine() {
    if (!CDownloadInterface::Load()) std::abort();
    const te_proxy_record config{};
    const auto& engine = CDownloadInterface::Functions();
    if (engine.init_u(&config) != TE_OK) std::abort();
    const std::u16string url = u"http://host/file.bin", folder = u"/downloads", name = u"f";
    te_task_id id = TE_NO_ENGINE_TASK;
    if (engine.create_new_task_u(url.data(), uint32_t(url.size()), 0xFFFFFFFF, nullptr, 0,
                                 0xFFFFFFFF, nullptr, 0, folder.data(), uint32_t(folder.size()),
                                 name.data(), uint32_t(name.size()), &id) != TE_OK)
        std::abort();
    return id;
}

// Extras are built before the clock starts and checked after it stops, so only preparing,
// submitting and completing are timed. The vector holds a reference to each extra until the
// return, while the requests are given plain pointers.
double ThroughProcessor(zk::bench::CommandHost& host, int32_t engineTask) {
    std::vector<os::ComPtr<Extra>> extras;
    for (int i = 0; i < kRequests; ++i) extras.push_back(os::ComObject<Extra>::Create(engineTask));
    const auto start = zk::bench::Clock::now();
    for (auto& extra : extras) {
        auto request = std::make_unique<CFailureDetailRequest>(extra.Get());
        // Prepare has to succeed before Submit is evaluated. The move then leaves request empty,
        // so it can't be used after this line.
        if (request->Prepare() != S_OK || host.executor().Submit(std::move(request)) != S_OK)
            std::abort();
    }
    // Each round makes one polling interval pass and then pumps the messages that became due.
    // Rounds 0 to 10 may run; a processor still busy at round 11 aborts instead of looping
    // forever.
    for (int round = 0; host.executor().IsBusy(); ++round) {
        if (round > 10) std::abort();
        os::AdvanceFakeTick(CEngineRequest::kDefaultInterval);
        os::PumpMessages(nullptr, 0);
    }
    const double seconds = zk::bench::Seconds(zk::bench::Clock::now() - start);
    // An idle executor does not prove that answers were delivered, so each extra must also hold a
    // non-zero code.
    for (auto& extra : extras)
        if (extra->GetStoredFailureCode() == 0) std::abort();
    return seconds;
}

double Bare(int32_t engineTask) {
    const auto& engine = CDownloadInterface::Functions();
    std::vector<te_handle> handles(kRequests, TE_NO_HANDLE);
    std::vector<uint32_t> codes(kRequests, 0);
    const auto start = zk::bench::Clock::now();
    // All submits come before the first query, which keeps the 1,000 requests outstanding together
    // as on the processor's side.
    for (auto& handle : handles)
        if (engine.submit_get_failure_detail_opt(engineTask, &handle) != TE_OK) std::abort();
    // Each sweep asks again only for handles without a code. With one pending poll per handle, the
    // first sweep leaves left at 1000 and the second brings it to 0.
    for (int left = kRequests; left > 0;) {
        for (int i = 0; i < kRequests; ++i) {
            if (codes[i] != 0 || handles[i] == TE_NO_HANDLE) continue;
            uint32_t code = 0;
            const int32_t answer = engine.query_get_failure_detail_result(handles[i], &code);
            if (answer == EngineResultPending) continue;
            if (answer != TE_OK) std::abort();
            // The added 1 marks the handle as answered even when the engine's code is 0, matching
            // Extra.
            codes[i] = code + 1;
            --left;
        }
    }
    for (te_handle handle : handles) engine.release_opt_result(handle);
    return zk::bench::Seconds(zk::bench::Clock::now() - start);
}

void BM_FailureDetailRequests(benchmark::State& state) {
    os::InstallFakeTick(1000);
    const int32_t engineTask = StartEngine();
    zk::bench::CommandHost host(nullptr);
    zk::bench::CompareKernelToBare(
        state, "request", kRequests, [&] { return ThroughProcessor(host, engineTask); },
        [&] { return Bare(engineTask); });
    os::RemoveFakeTick();
}

}  // namespace

// The fixed count spares the library its trial runs to choose one, so the engine task is not
// created again for each trial.
BENCHMARK(BM_FailureDetailRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
