// Throughput of the command executor through the real message loop, each figure
// against the bare operation it wraps, measured in the same run:
// - submission and completion of serial commands against bare posts of as many messages;
// - bursts of storage-style commands (absorbing, keyed by task) against a plain queue.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>

#include "foundation/Command.h"
#include "foundation/CommandProcessor.h"
#include "foundation/MessageWindow.h"
#include "platform/MessageLoop.h"
#include "platform/Sync.h"

using namespace ZkTorvane;

namespace {

constexpr os::GUID kBenchId = os::MakeGuid("7E6D5C4B-3A29-4180-9F8E-7D6C5B4A3928");
using Clock = std::chrono::steady_clock;

int g_completed = 0;

class BenchCommand final : public CSerialCommand {
public:
    BenchCommand(uint32_t flags, uint64_t key, os::Event* gate = nullptr)
        : m_flags(flags), m_key(key), m_gate(gate) {}
    const os::GUID* GetTypeId() override { return &kBenchId; }
    uint32_t GetFlags() override { return m_flags; }
    int GetAbsorptionKey(uint64_t* pKey) override {
        *pKey = m_key;
        return m_flags != 0;
    }
    // Absorbs a later change of the same task, as task storage commands do.
    int TryAbsorb(CCommand* command) override {
        auto* other = static_cast<BenchCommand*>(command);
        if (other->m_key != m_key) return 0;
        ++m_absorbed;
        delete command;
        return 1;
    }
    HRESULT Execute() override {
        if (m_gate) m_gate->Wait();
        benchmark::DoNotOptimize(m_key);
        return 1;
    }
    HRESULT OnResult(HRESULT result) override {
        g_completed += 1 + m_absorbed;
        return result;
    }

private:
    uint32_t m_flags;
    uint64_t m_key;
    os::Event* m_gate;
    int m_absorbed = 0;
};

class BenchHost final : public ICommandProcessorHost, public IWindowMessageHandler {
public:
    BenchHost() : m_window(this), m_executor(this) {
        m_window.Create();
        m_executor.Init();
        m_bareMessage = os::RegisterWindowMessage(u"Torvane.Bench.BareMessage");
    }
    ~BenchHost() { m_executor.Shutdown(); }
    CMessageWindow* GetMessageWindow() override { return &m_window; }
    CStatementSet* GetStatementSet() override { return nullptr; }
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override {
        if (message == m_bareMessage) {
            ++g_completed;
            return true;
        }
        return m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
    }
    CCommandProcessor& executor() { return m_executor; }
    os::HWND window() { return m_window.GetHandle(); }
    uint32_t bareMessage() const { return m_bareMessage; }

private:
    CMessageWindow m_window;
    CCommandProcessor m_executor;
    uint32_t m_bareMessage = 0;
};

void PumpUntilCompleted(int n) {
    os::PumpMessages([n] { return g_completed >= n; }, 60000);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SubmitAndComplete(benchmark::State& state) {
    BenchHost host;
    const int n = static_cast<int>(state.range(0));
    double commandTime = 0;
    double bareTime = 0;
    for (auto _ : state) {
        g_completed = 0;
        auto start = Clock::now();
        for (int i = 0; i < n; ++i) host.executor().Submit(new BenchCommand(0, 0));
        PumpUntilCompleted(n);
        commandTime += Seconds(Clock::now() - start);

        // The same number of messages posted from a worker thread and dispatched here.
        g_completed = 0;
        start = Clock::now();
        os::Thread poster;
        poster.Start([&] {
            for (int i = 0; i < n; ++i) {
                while (!os::PostMessage(host.window(), host.bareMessage(), 0, 0)) {
                }
            }
            return 0u;
        });
        PumpUntilCompleted(n);
        poster.Join(os::kInfinite);
        bareTime += Seconds(Clock::now() - start);
    }
    state.counters["ns_per_command"] =
        commandTime * 1e9 / (static_cast<double>(n) * state.iterations());
    state.counters["ns_per_bare_post"] =
        bareTime * 1e9 / (static_cast<double>(n) * state.iterations());
    state.counters["ratio"] = commandTime / bareTime;
}
BENCHMARK(BM_SubmitAndComplete)
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A burst submitted while the worker is held, so every command looks for an
// absorber among all pending ones; 100 tasks, so most commands are absorbed.
void BM_AbsorbingBurst(benchmark::State& state) {
    BenchHost host;
    const int n = static_cast<int>(state.range(0));
    double burstTime = 0;
    double plainTime = 0;
    for (auto _ : state) {
        os::Event gate(true, false);
        g_completed = -1;  // the gate command counts too
        auto start = Clock::now();
        host.executor().Submit(new BenchCommand(0, 0, &gate));
        for (int i = 0; i < n; ++i) host.executor().Submit(new BenchCommand(84, 1000 + i % 100));
        gate.Set();
        PumpUntilCompleted(n);
        burstTime += Seconds(Clock::now() - start);

        // The same commands through a plain queue: push, pop, run, complete, delete.
        g_completed = 0;
        start = Clock::now();
        std::deque<CCommand*> plain;
        for (int i = 0; i < n; ++i) plain.push_back(new BenchCommand(84, 1000 + i % 100));
        while (!plain.empty()) {
            CCommand* c = plain.front();
            plain.pop_front();
            c->Execute();
            c->OnResult(0);
            delete c;
        }
        plainTime += Seconds(Clock::now() - start);
    }
    state.counters["ns_per_command"] =
        burstTime * 1e9 / (static_cast<double>(n) * state.iterations());
    state.counters["ns_per_plain_command"] =
        plainTime * 1e9 / (static_cast<double>(n) * state.iterations());
    state.counters["ratio"] = burstTime / plainTime;
}
BENCHMARK(BM_AbsorbingBurst)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
