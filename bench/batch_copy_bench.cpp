// Copying 16 files of 16 MiB through the batch file operator against a bare
// copy_file_range loop over the same files, in the same run with the sides
// interleaved (their order alternates between iterations). The operator syncs
// each copy before renaming it into place, so the bare loop is timed both
// with an fsync per file (ratio) and without (ratio_unsynced). Each side
// writes new targets, deleted outside the timed part; the files live in a
// temporary folder removed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "kernel/batch/BatchFileAsyncOperator.h"
#include "platform/MessageLoop.h"
#include "platform/file/File.h"
#include "platform/file/FileCopy.h"
#include "platform/text/Text.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ZkTorvane;

// BM_BatchCopy16x16MiB writes the total of 256 MiB (16 files of 16 MiB) as a literal when it
// computes MiB_per_s, so a change to either constant has to be carried over there.
constexpr int kFiles = 16;
constexpr size_t kFileSize = 16u << 20;

// A source and its copies share the index and differ in the subfolder alone, so file 3 is "/f3"
// under "/src", "/ours" and "/bare"; Clear relies on this to find the targets.
std::u16string Name(const std::u16string& folder, int i) {
    return folder + u"/f" + os::FromUtf8(std::to_string(i));
}

struct Files {
    std::u16string folder;
    Files() {
        // An empty folder is the mark of a failed setup: each failing step below leaves it empty,
        // and the benchmark tests it before it copies anything.
        folder = os::CreateTemporaryDirectory(u"batch_copy_bench").value_or(u"");
        const std::string bytes(kFileSize, 'b');
        for (const char16_t* sub : {u"/src", u"/ours", u"/bare"})
            if (!os::CreateDirectory(folder + sub)) folder.clear();
        for (int i = 0; i < kFiles && !folder.empty(); ++i)
            if (!os::WriteFile(Name(folder + u"/src", i), bytes)) folder.clear();
    }
    ~Files() {
        for (const char16_t* sub : {u"/src", u"/ours", u"/bare"}) {
            for (int i = 0; i < kFiles; ++i) (void)os::DeleteFile(Name(folder + sub, i));
            (void)os::RemoveDirectory(folder + sub);
        }
        (void)os::RemoveDirectory(folder);
    }
    // Deletes the targets and keeps the subfolder, so that the next round creates its files anew
    // instead of overwriting old ones.
    void Clear(const char16_t* sub) const {
        for (int i = 0; i < kFiles; ++i) (void)os::DeleteFile(Name(folder + sub, i));
    }
};

// The executor and the window it posts its results to, as the kernel has them.
class CExecutorHost final : public ICommandProcessorHost, public IWindowMessageHandler {
public:
    CExecutorHost() : m_window(this), m_executor(this) {}
    // The executor is shut down here while the window still exists; m_window is also declared
    // before m_executor, so it is destroyed after it.
    ~CExecutorHost() {
        m_executor.SignalStop();
        m_executor.Shutdown();
    }
    bool Init() { return m_window.Create() && m_executor.Init(); }
    CCommandProcessor& executor() { return m_executor; }
    CMessageWindow* GetMessageWindow() override { return &m_window; }
    // This host has no database; the executor is here for file copies alone.
    CStatementSet* GetStatementSet() override { return nullptr; }
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override {
        return m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
    }

private:
    CMessageWindow m_window;
    CCommandProcessor m_executor;
};

class CDone : public IBatchFileAsyncOperatorCallback {
public:
    using Interfaces = os::InterfaceMap<IBatchFileAsyncOperatorCallback>;
    HRESULT Changed(os::IUnknown*, uint32_t) override { return S_OK; }
    HRESULT Complete(os::IUnknown*, HRESULT hr, uint32_t) override {
        result = hr;
        done = true;
        return S_OK;
    }
    // Asks the operator to stop at an error. It leaves done unset: OperatorCopy goes on pumping
    // until Complete arrives or its limit runs out.
    HRESULT ErrorOccured(os::IUnknown* source, uint32_t) override {
        os::ComPtr<IBatchFileAsyncOperator> op;
        (void)os::ComPtr<os::IUnknown>(source).As(&op);
        if (op) (void)op->Stop();
        return S_OK;
    }
    bool done = false;
    HRESULT result = E_FAIL;
};

bool OperatorCopy(CExecutorHost& host, const Files& files) {
    os::ComPtr<IBatchFileAsyncOperator> op;
    if (FAILED(
            CBatchFileAsyncOperator::Create(kBatchFileCopy, &host.executor(), nullptr, op.Put())))
        return false;
    for (int i = 0; i < kFiles; ++i)
        (void)op->AddFile(Name(files.folder + u"/src", i).c_str(),
                          Name(files.folder + u"/ours", i).c_str(), i);
    auto done = os::ComObject<CDone>::Create();
    if (op->DoOperationAsync(done.Get(), 0) != S_OK) return false;
    // The completion arrives through messages, so this thread has to pump them while it waits. The
    // result is read only once done is set; a pump that gives up counts as a failed copy.
    return os::PumpMessages([&] { return done->done; }, 600000) && done->result == S_OK;
}

bool BareCopy(const Files& files, bool sync) {
    for (int i = 0; i < kFiles; ++i) {
        if (!os::CopyFileRangeLoop(Name(files.folder + u"/src", i),
                                   Name(files.folder + u"/bare", i), sync))
            return false;
    }
    return true;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_BatchCopy16x16MiB(benchmark::State& state) {
    // Static, so the sources are written at the first call and reused by later repetitions, while
    // each call makes its own executor host.
    static const Files files;
    CExecutorHost host;
    if (files.folder.empty() || !host.Init()) {
        state.SkipWithError("cannot set up the files or the executor");
        return;
    }
    double oursTime = 0;
    double bareTime = 0;
    double unsyncedTime = 0;
    int64_t round = 0;
    const auto ours = [&] {
        const auto start = Clock::now();
        if (!OperatorCopy(host, files)) state.SkipWithError("the operator's copy failed");
        // The clock is read before Clear, which keeps the deletions out of oursTime; bare does the
        // same for its two sums.
        oursTime += Seconds(Clock::now() - start);
        files.Clear(u"/ours");
    };
    const auto bare = [&](bool sync, double* pTime) {
        const auto start = Clock::now();
        if (!BareCopy(files, sync)) state.SkipWithError("the bare loop failed");
        *pTime += Seconds(Clock::now() - start);
        files.Clear(u"/bare");
    };
    for (auto _ : state) {
        // Round 0 runs ours, synced, unsynced and round 1 the reverse, so over 4 iterations ours
        // goes first twice and last twice, with the synced loop in the middle each time.
        if (round++ % 2 == 0) {
            ours();
            bare(true, &bareTime);
            bare(false, &unsyncedTime);
        } else {
            bare(false, &unsyncedTime);
            bare(true, &bareTime);
            ours();
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursTime * 1e3 / iterations;
    state.counters["bare_ms"] = bareTime * 1e3 / iterations;
    // With oursTime at 2 s over 4 iterations, ours_ms is 500 and this is 256 * 4 / 2 = 512.
    state.counters["MiB_per_s"] = 256.0 * iterations / oursTime;
    // Both ratios divide summed times, so the iteration count cancels out and a slow iteration
    // weighs more than a quick one.
    state.counters["ratio"] = oursTime / bareTime;
    state.counters["ratio_unsynced"] = oursTime / unsyncedTime;
}
// The benchmark's own time column spans whole iterations, all three copies and the deletions
// included; the counters are what tells the sides apart. An even iteration count keeps the two
// orders balanced.
BENCHMARK(BM_BatchCopy16x16MiB)
    ->Iterations(4)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
