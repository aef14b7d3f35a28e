// Cross-thread posts through the platform message loop, each figure against the bare
// operation it wraps, measured in the same run: a locked queue handed between the
// same threads. `pairs` poster/window thread pairs run at once, so a lock that all
// posts and dispatches share shows as a ratio that grows with the pairs. Poster
// threads are made outside the timed section; `vs_bare` is the time per message
// against the bare queue's with as many pairs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/sync/Sync.h"

namespace {

constexpr uint32_t kMessage = os::WM_USER + 7;
constexpr int64_t kMessagesPerPair = 100000;
constexpr uint32_t kLongWaitMs = 60000;

std::map<int64_t, double> g_bareSecondsPerMessage;  // by pairs

// Starts `pairs` pairs, each a consumer thread that runs `consume` and a producer
// thread that runs `produce`, all released at once; answers the wall time from the
// release to the end of the last consumer.
template <class Consume, class Produce>
double RunPairs(int64_t pairs, Consume consume, Produce produce) {
    os::Event go(true, false);
    os::Semaphore started(0, static_cast<uint32_t>(2 * pairs));
    std::vector<std::unique_ptr<os::Thread>> threads;
    for (int64_t p = 0; p < pairs; ++p) {
        auto slot = std::make_shared<std::atomic<void*>>(nullptr);
        for (int role = 0; role < 2; ++role) {
            threads.push_back(std::make_unique<os::Thread>());
            threads.back()->Start([&, slot, role] {
                if (role == 0) {
                    consume(
                        *slot, [&] { started.Release(); }, go);
                } else {
                    while (!slot->load()) {
                    }
                    started.Release();
                    go.Wait();
                    produce(slot->load());
                }
                return 0u;
            });
        }
    }
    for (int64_t i = 0; i < 2 * pairs; ++i) started.Wait();
    const auto start = std::chrono::steady_clock::now();
    go.Set();
    for (size_t i = 0; i < threads.size(); i += 2) threads[i]->Join(os::kInfinite);
    const auto end = std::chrono::steady_clock::now();
    for (auto& t : threads) t->Join(os::kInfinite);
    return std::chrono::duration<double>(end - start).count();
}

// Runs the pairs once per iteration, each iteration taking their time; answers
// the seconds per message over all iterations.
template <class Consume, class Produce>
double SecondsPerMessage(benchmark::State& state, Consume consume, Produce produce) {
    const int64_t pairs = state.range(0);
    double total = 0;
    for (auto _ : state) {
        const double seconds = RunPairs(pairs, consume, produce);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.SetItemsProcessed(state.iterations() * pairs * kMessagesPerPair);
    return total / static_cast<double>(state.iterations() * pairs * kMessagesPerPair);
}

struct BareQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<int64_t> items;
};

void BM_BareQueue(benchmark::State& state) {
    g_bareSecondsPerMessage[state.range(0)] = SecondsPerMessage(
        state,
        [](std::atomic<void*>& slot, auto announce, os::Event& go) {
            BareQueue queue;
            slot = &queue;
            announce();
            go.Wait();
            for (int64_t taken = 0; taken < kMessagesPerPair;) {
                std::unique_lock lock(queue.mutex);
                queue.wake.wait(lock, [&] { return !queue.items.empty(); });
                taken += static_cast<int64_t>(queue.items.size());
                queue.items.clear();
            }
        },
        [](void* target) {
            auto* queue = static_cast<BareQueue*>(target);
            for (int64_t i = 0; i < kMessagesPerPair; ++i) {
                {
                    std::lock_guard lock(queue->mutex);
                    queue->items.push_back(i);
                }
                queue->wake.notify_one();
            }
        });
}

void BM_MessageLoop(benchmark::State& state) {
    const double perMessage = SecondsPerMessage(
        state,
        [](std::atomic<void*>& slot, auto announce, os::Event& go) {
            int64_t received = 0;
            os::SetMessageQueueLimit(static_cast<uint32_t>(kMessagesPerPair + 1));
            os::HWND window =
                os::CreateMessageWindow([&](os::HWND, uint32_t message, os::WPARAM, os::LPARAM) {
                    received += message == kMessage;
                    return os::LRESULT{0};
                });
            slot = window;
            announce();
            go.Wait();
            os::PumpMessages([&] { return received == kMessagesPerPair; }, kLongWaitMs);
            os::DestroyWindow(window);
        },
        [](void* target) {
            auto window = static_cast<os::HWND>(target);
            for (int64_t i = 0; i < kMessagesPerPair; ++i)
                os::PostMessage(window, kMessage, static_cast<os::WPARAM>(i), 0);
        });
    if (auto it = g_bareSecondsPerMessage.find(state.range(0)); it != g_bareSecondsPerMessage.end())
        state.counters["vs_bare"] = perMessage / it->second;
}

}  // namespace

BENCHMARK(BM_BareQueue)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageLoop)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
