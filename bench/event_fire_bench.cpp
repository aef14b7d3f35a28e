// One kernel event fired to 1, 10 and 100 listeners through CEventListenerList
// (snapshot with a reference per listener, then one call each), against a bare
// loop making the same calls on the same listeners, in one run. "ratio" is the
// median over the iterations of list time / bare time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchFixtures.h"
#include "foundation/EventListenerList.h"
#include "kernel/events/TorvaneEventsInterfaces.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kCallsPerIteration = 1000000;

class CCountingListener : public ITorvaneEvents {
public:
    using Interfaces = os::InterfaceMap<ITorvaneEvents>;
    HRESULT Initialized(ITorvane*) override { return S_OK; }
    HRESULT Uninitializing(ITorvane*) override { return S_OK; }
    HRESULT Uninitialized(ITorvane*) override { return S_OK; }
    HRESULT BusyStateChanged() override { return S_OK; }
    HRESULT FatalError(ITorvane*, uint32_t) override { return S_OK; }
    HRESULT PropertyChanged(ITorvane*, uint32_t property) override {
        // Both loops pass 1 as the property, so the sum equals the number of calls received.
        calls += property;
        return S_OK;
    }
    uint64_t calls = 0;

protected:
    ~CCountingListener() = default;
};

void BM_FireToListeners(benchmark::State& state) {
    const auto listeners = static_cast<size_t>(state.range(0));
    std::vector<os::ComPtr<CCountingListener>> objects;
    // Plain pointers without references of their own; objects keeps the listeners alive for both
    // loops.
    std::vector<ITorvaneEvents*> bare;
    CEventListenerList<ITorvaneEvents> list;
    for (size_t i = 0; i < listeners; ++i) {
        objects.push_back(os::ComObject<CCountingListener>::Create());
        bare.push_back(objects.back().Get());
        (void)list.Attach(objects.back().Get());
    }
    // Keeps the listener calls per iteration equal for each argument: 1 listener gets 1,000,000
    // fires, 10 get 100,000 and 100 get 10,000.
    const int fires = kCallsPerIteration / static_cast<int>(listeners);
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int f = 0; f < fires; ++f)
            (void)list.Fire(&ITorvaneEvents::PropertyChanged, nullptr, 1u);
        const double listSeconds = Seconds(Clock::now() - start);
        start = Clock::now();
        for (int f = 0; f < fires; ++f) {
            for (ITorvaneEvents* listener : bare) (void)listener->PropertyChanged(nullptr, 1u);
            // Makes the compiler treat memory as read and changed after each fire, so it can't
            // fold the counter updates of many fires into one.
            benchmark::ClobberMemory();
        }
        const double bareSeconds = Seconds(Clock::now() - start);
        // The library's own time column therefore shows the list side alone; the bare side appears
        // only in the counters.
        state.SetIterationTime(listSeconds);
        // Overwritten in each iteration, so the two per-fire figures come from the last one, while
        // the ratio is the median of them all.
        state.counters["list_ns_per_fire"] = listSeconds * 1e9 / fires;
        state.counters["bare_ns_per_fire"] = bareSeconds * 1e9 / fires;
        ratios.push_back(listSeconds / bareSeconds);
    }
    state.counters["ratio"] = Median(ratios);
    // Uses a counter after the loops, so the calls' effect can't be dropped as unused.
    benchmark::DoNotOptimize(objects.front()->calls);
}

}  // namespace

BENCHMARK(BM_FireToListeners)->Arg(1)->Arg(10)->Arg(100)->Iterations(15)->UseManualTime();

BENCHMARK_MAIN();
