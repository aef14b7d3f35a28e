// Throughput of the command executor through the real message loop, each figure
// against the bare operation it wraps, measured in the same run with the sides
// interleaved (their order rotates between repetitions):
// - submission and completion of serial commands against the same jobs through a
//   minimal pipeline (a FIFO under a mutex with a condition variable that wakes
//   only a sleeping worker, which takes every queued job in one lock hold and
//   hands them back in another, completions handed back as the executor's are)
//   and against bare cross-thread posts of as many messages; every Submit's
//   answer is checked and refusals (past the 65,536-pending limit) are counted;
//   "ratio" is the time per completed command over the time per pipeline job,
//   "post_ratio" over the time per post; the messages each side posts are
//   reported; run with the allocator's default heap and with a kept heap;
// - bursts of storage-style commands (absorbing, keyed by task) against a plain
//   queue, with the burst's fixed cost (a burst of none) and its marginal cost per
//   command apart.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "BenchFixtures.h"
#include "foundation/command/Command.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"
#include "platform/MessageLoop.h"
#include "platform/ResourceUsage.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Sync.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr os::GUID kBenchId = os::MakeGuid("7E6D5C4B-3A29-4180-9F8E-7D6C5B4A3928");

int g_completed = 0;

class BenchCommand final : public CSerialCommand {
public:
    BenchCommand(uint32_t flags, uint64_t key, os::Event* gate = nullptr)
        : m_flags(flags), m_key(key), m_gate(gate) {}
    const os::GUID* GetTypeId() override { return &kBenchId; }
    int IsKindOf(const os::GUID& kind) override {
        return kind == StorageCommandKind || CSerialCommand::IsKindOf(kind);
    }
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

// The minimal pipeline's unit of work: the bench command's payload, made with the
// global allocator, run through virtual calls as a command is.
class PipelineJob {
public:
    virtual ~PipelineJob() = default;
    virtual HRESULT Execute() = 0;
    virtual HRESULT OnResult(HRESULT result) = 0;
};

class BenchJob final : public PipelineJob {
public:
    BenchJob(uint32_t flags, uint64_t key) : m_flags(flags), m_key(key) {}
    HRESULT Execute() override {
        if (m_gate) m_gate->Wait();
        benchmark::DoNotOptimize(m_key);
        return 1;
    }
    HRESULT OnResult(HRESULT result) override {
        g_completed += 1 + m_absorbed;
        benchmark::DoNotOptimize(m_flags);
        return result;
    }

private:
    uint32_t m_flags;
    uint64_t m_key;
    os::Event* m_gate = nullptr;
    int m_absorbed = 0;
};

// A FIFO of jobs under a mutex, a condition variable the worker sleeps on, one
// worker, and completions handed back as the executor's are: a list under a lock
// and one window message while it is not empty, drained on the interface thread.
// The leanest such pipeline: a submit signals the condition variable only when the
// worker sleeps on it, and the worker takes the whole FIFO in one lock hold and
// hands the jobs it ran back in one more, so a burst costs one wake-up and few
// lock hand-overs, not one of each per job.
class MinimalPipeline final {
public:
    MinimalPipeline() {
        m_worker.Start([this] { return Run(); });
    }
    ~MinimalPipeline() {
        {
            os::MutexLock lock(m_mutex);
            m_stopping = true;
        }
        m_workArrived.notify_one();
        m_worker.Join(os::kInfinite);
        for (PipelineJob* job : m_fifo) delete job;
        for (PipelineJob* job : m_done) delete job;
    }
    void Bind(os::HWND window, uint32_t message) {
        m_window = window;
        m_message = message;
    }
    // Interface thread.
    void Submit(PipelineJob* job) {
        bool wake = false;
        {
            os::MutexLock lock(m_mutex);
            m_fifo.push_back(job);
            wake = std::exchange(m_workerSleeping, false);
        }
        if (wake) m_workArrived.notify_one();
    }
    // Completes every finished job, also those finished meanwhile. Interface thread.
    void Drain() {
        for (;;) {
            {
                os::MutexLock lock(m_doneMutex);
                if (m_done.empty()) {
                    m_messageOutstanding = false;
                    return;
                }
                m_batch.swap(m_done);
            }
            for (PipelineJob* job : m_batch) {
                job->OnResult(0);
                delete job;
            }
            m_batch.clear();
        }
    }

private:
    uint32_t Run() {
        std::deque<PipelineJob*> taken;
        for (;;) {
            {
                os::MutexLock lock(m_mutex);
                while (m_fifo.empty() && !m_stopping) {
                    m_workerSleeping = true;
                    lock.Wait(m_workArrived);
                }
                if (m_fifo.empty()) return 0;
                taken.swap(m_fifo);
            }
            for (PipelineJob* job : taken) job->Execute();
            bool post = false;
            {
                os::MutexLock lock(m_doneMutex);
                m_done.insert(m_done.end(), taken.begin(), taken.end());
                post = !std::exchange(m_messageOutstanding, true);
            }
            if (post) {
                while (!os::PostMessage(m_window, m_message, 0, 0)) {
                }
            }
            taken.clear();
        }
    }

    os::HWND m_window = nullptr;
    uint32_t m_message = 0;
    std::vector<PipelineJob*> m_batch;  // interface thread
    os::Mutex m_mutex;
    std::condition_variable m_workArrived;
    std::deque<PipelineJob*> m_fifo GUARDED_BY(m_mutex);
    bool m_stopping GUARDED_BY(m_mutex) = false;
    bool m_workerSleeping GUARDED_BY(m_mutex) = false;
    os::Mutex m_doneMutex;
    std::vector<PipelineJob*> m_done GUARDED_BY(m_doneMutex);
    bool m_messageOutstanding GUARDED_BY(m_doneMutex) = false;
    os::Thread m_worker;  // last: it runs on the members above
};

class BenchHost final : public ICommandProcessorHost, public IWindowMessageHandler {
public:
    BenchHost() : m_window(this), m_executor(this) {
        m_window.Create();
        m_executor.Init();
        m_bareMessage = os::RegisterWindowMessage(u"Torvane.Bench.BareMessage");
        m_pipelineMessage = os::RegisterWindowMessage(u"Torvane.Bench.PipelineMessage");
        m_pipeline.Bind(window(), m_pipelineMessage);
    }
    ~BenchHost() {
        m_executor.SignalStop();
        m_executor.Shutdown();
    }
    CMessageWindow* GetMessageWindow() override { return &m_window; }
    CStatementSet* GetStatementSet() override { return nullptr; }
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override {
        if (message == m_bareMessage) {
            ++g_completed;
            ++m_bareMessages;
            return true;
        }
        if (message == m_pipelineMessage) {
            ++m_pipelineMessages;
            m_pipeline.Drain();
            return true;
        }
        ++m_executorMessages;
        return m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
    }
    CCommandProcessor& executor() { return m_executor; }
    MinimalPipeline& pipeline() { return m_pipeline; }
    os::HWND window() { return m_window.GetHandle(); }
    uint32_t bareMessage() const { return m_bareMessage; }
    int64_t bareMessages() const { return m_bareMessages; }
    int64_t executorMessages() const { return m_executorMessages; }
    int64_t pipelineMessages() const { return m_pipelineMessages; }

private:
    CMessageWindow m_window;
    CCommandProcessor m_executor;
    MinimalPipeline m_pipeline;
    uint32_t m_bareMessage = 0;
    uint32_t m_pipelineMessage = 0;
    int64_t m_bareMessages = 0;
    int64_t m_pipelineMessages = 0;
    int64_t m_executorMessages = 0;
};

// Posts bursts of bare messages from its own thread, started before any timing.
class Poster final {
public:
    explicit Poster(BenchHost* host) : m_host(host) {
        m_thread.Start([this] {
            for (;;) {
                m_go.Wait();
                const int n = m_count.load();
                if (n < 0) return 0u;
                for (int i = 0; i < n; ++i) {
                    while (!os::PostMessage(m_host->window(), m_host->bareMessage(), 0, 0)) {
                    }
                }
            }
        });
    }
    ~Poster() {
        m_count.store(-1);
        m_go.Set();
        m_thread.Join(os::kInfinite);
    }
    void Post(int n) {
        m_count.store(n);
        m_go.Set();
    }

private:
    BenchHost* m_host;
    os::Event m_go{false, false};
    std::atomic<int> m_count{0};
    os::Thread m_thread;
};

bool PumpUntilCompleted(int n) {
    return os::PumpMessages([n] { return g_completed >= n; }, 60000);
}

double PerItemNs(double seconds, int64_t items) {
    return items ? seconds * 1e9 / static_cast<double>(items) : 0;
}

// The commands of a burst are allocated by the submitter and freed on completion,
// all of them between two bursts, as are the pipeline's jobs. A long-running host
// keeps its heap (glibc raises its trim threshold itself once the process frees a
// large block); a young one hands the freed top of its heap back to the system,
// so memory that is not kept costs a page fault per 4 KiB the next burst: the
// benchmark runs both ways (kept_heap 0 and 1).
void BM_SubmitAndComplete(benchmark::State& state) {
    os::KeepFreedHeap(state.range(1) != 0);
    BenchHost host;
    Poster poster(&host);
    const int n = static_cast<int>(state.range(0));
    struct Totals {
        double commandTime = 0;
        double pipelineTime = 0;
        double bareTime = 0;
        double submitTime = 0;  // the part of commandTime spent in Submit
        int64_t refused = 0;
        int64_t completed = 0;
        int64_t commandMessages = 0;
        int64_t pipelineMessages = 0;
        int64_t bareMessages = 0;
    } t;
    int64_t round = 0;
    const auto commands = [&] {
        const int64_t messagesBefore = host.executorMessages();
        g_completed = 0;
        int accepted = 0;
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i) {
            const HRESULT hr = host.executor().Submit(new BenchCommand(0, 0));
            if (hr == S_OK) {
                ++accepted;
            } else if (hr == E_FAIL) {
                ++t.refused;
            } else {
                state.SkipWithError("unexpected Submit answer");
                return;
            }
        }
        const auto submitted = Clock::now();
        if (!PumpUntilCompleted(accepted)) state.SkipWithError("commands did not complete");
        t.completed += accepted;
        t.commandTime += Seconds(Clock::now() - start);
        t.submitTime += Seconds(submitted - start);
        t.commandMessages += host.executorMessages() - messagesBefore;
    };
    const auto pipeline = [&] {
        const int64_t messagesBefore = host.pipelineMessages();
        g_completed = 0;
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i) host.pipeline().Submit(new BenchJob(0, 0));
        if (!PumpUntilCompleted(n)) state.SkipWithError("pipeline jobs did not complete");
        t.pipelineTime += Seconds(Clock::now() - start);
        t.pipelineMessages += host.pipelineMessages() - messagesBefore;
    };
    const auto bare = [&] {
        const int64_t messagesBefore = host.bareMessages();
        g_completed = 0;
        const auto start = Clock::now();
        poster.Post(n);
        if (!PumpUntilCompleted(n)) state.SkipWithError("posts did not arrive");
        t.bareTime += Seconds(Clock::now() - start);
        t.bareMessages += host.bareMessages() - messagesBefore;
    };
    const std::function<void()> sides[] = {commands, pipeline, bare};
    // Timed from the second burst on: each side's lists and the memory its jobs
    // take from the heap are then as a running host has them.
    for (const auto& side : sides) side();
    t = {};
    for (auto _ : state) {
        const int64_t first = round++;
        for (int64_t i = 0; i < 3; ++i) sides[(first + i) % 3]();
    }
    // Per completed command: a refused one costs its Submit only and is counted apart.
    const int64_t items = static_cast<int64_t>(n) * state.iterations();
    const double perCommand = PerItemNs(t.commandTime, t.completed);
    const double perJob = PerItemNs(t.pipelineTime, items);
    const double perPost = PerItemNs(t.bareTime, items);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ns_per_command"] = perCommand;
    state.counters["ns_per_pipeline_job"] = perJob;
    state.counters["ns_per_bare_post"] = perPost;
    state.counters["ns_submit"] = PerItemNs(t.submitTime, items);
    state.counters["ratio"] = perJob > 0 ? perCommand / perJob : 0;
    state.counters["post_ratio"] = perPost > 0 ? perCommand / perPost : 0;
    state.counters["refused"] = static_cast<double>(t.refused) / iterations;
    state.counters["command_msgs"] = static_cast<double>(t.commandMessages) / iterations;
    state.counters["pipeline_msgs"] = static_cast<double>(t.pipelineMessages) / iterations;
    state.counters["bare_msgs"] = static_cast<double>(t.bareMessages) / iterations;
}
BENCHMARK(BM_SubmitAndComplete)
    ->ArgNames({"commands", "kept_heap"})
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A burst of n storage-style commands submitted while the worker is held, so each
// looks for an absorber among the pending ones; 100 tasks, so most are absorbed.
// Answers the seconds until every command completed.
double Burst(BenchHost& host, benchmark::State& state, int n, int64_t* pRefused) {
    os::Event gate(true, false);
    g_completed = 0;
    int expected = 0;
    const auto start = Clock::now();
    if (host.executor().Submit(new BenchCommand(0, 0, &gate)) == S_OK) ++expected;
    for (int i = 0; i < n; ++i) {
        const HRESULT hr = host.executor().Submit(new BenchCommand(84, 1000 + i % 100));
        if (hr == S_OK || hr == E_PENDING) {
            ++expected;
        } else if (hr == E_FAIL) {
            ++*pRefused;
        } else {
            state.SkipWithError("unexpected Submit answer");
        }
    }
    gate.Set();
    if (!PumpUntilCompleted(expected)) state.SkipWithError("burst did not complete");
    return Seconds(Clock::now() - start);
}

// The same commands through a plain queue: push, pop, run, complete, delete.
double Plain(int n) {
    g_completed = 0;
    const auto start = Clock::now();
    std::deque<CCommand*> plain;
    for (int i = 0; i < n; ++i) plain.push_back(new BenchCommand(84, 1000 + i % 100));
    while (!plain.empty()) {
        CCommand* c = plain.front();
        plain.pop_front();
        c->Execute();
        c->OnResult(0);
        delete c;
    }
    return Seconds(Clock::now() - start);
}

// The burst's cost is fixed (the held command, the wake-up, the first message) plus
// marginal per command. The fixed cost is measured on its own, as a burst of no
// storage commands on each repetition, and the marginal cost is what the full
// burst takes beyond it: a fit of two burst sizes would leave the fixed cost as
// the small difference of two large, noisy times.
void BM_AbsorbingBurst(benchmark::State& state) {
    BenchHost host;
    const int n = static_cast<int>(state.range(0));
    double fullTime = 0;
    double fixedTime = 0;
    double plainTime = 0;
    int64_t refused = 0;
    int64_t round = 0;
    for (auto _ : state) {
        if (round++ % 2 == 0) {
            fullTime += Burst(host, state, n, &refused);
            plainTime += Plain(n);
        } else {
            plainTime += Plain(n);
            fullTime += Burst(host, state, n, &refused);
        }
        fixedTime += Burst(host, state, 0, &refused);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double fixed = fixedTime / iterations;
    const double marginal = (fullTime / iterations - fixed) / n;
    const double plainPerCommand = plainTime / iterations / n;
    state.counters["ns_marginal"] = marginal * 1e9;
    state.counters["us_fixed"] = fixed * 1e6;
    state.counters["ns_per_plain_command"] = plainPerCommand * 1e9;
    state.counters["marginal_ratio"] = marginal / plainPerCommand;
    state.counters["refused"] = static_cast<double>(refused) / iterations;
}
BENCHMARK(BM_AbsorbingBurst)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
