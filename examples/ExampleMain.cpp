// A first look at the kernel's command executor: the interface thread runs the
// message loop; serial commands run one by one on the worker thread, a job runs
// on a thread of its own, a timed command ticks on a shared timer, and every
// completion is printed back on the interface thread.
#include <cstdio>
#include <string>

#include "foundation/command/Command.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"
#include "foundation/command/ThreadCommand.h"
#include "foundation/command/TimedCommand.h"
#include "platform/MessageLoop.h"

using namespace ZkTorvane;

namespace {

// The commands return the addresses of these ids from GetTypeId, so they need to live as long as
// the program.
constexpr os::GUID kStepId = os::MakeGuid("3B1F0C4E-7A2D-4E59-9B6A-1C2D3E4F5A6B");
constexpr os::GUID kJobId = os::MakeGuid("4C2A1D5F-8B3E-4F6A-AC7B-2D3E4F5A6B7C");
constexpr os::GUID kPollId = os::MakeGuid("5D3B2E60-9C4F-4A7B-BD8C-3E4F5A6B7C8D");

// Commands submitted but not yet completed. It is a plain int with no lock, so main and every
// caller of Done have to be on the interface thread.
int g_outstanding = 0;

void Done() {
    // Six commands are submitted, so when all are accepted it is the sixth completion that brings
    // the count to 0 and ends the message loop.
    if (--g_outstanding == 0) os::PostQuitMessage(0);
}

bool OnInterfaceThread(uint64_t interfaceThread) {
    return os::CurrentThreadId() == interfaceThread;
}

class StepCommand final : public CSerialCommand {
public:
    StepCommand(int n, int32_t priority, uint64_t ui) : m_n(n), m_priority(priority), m_ui(ui) {}
    const os::GUID* GetTypeId() override { return &kStepId; }
    int32_t GetPriority() override { return m_priority; }
    HRESULT Execute() override {
        // Execute only records where it ran; the printing waits for OnResult, which can then
        // report both threads in one line.
        m_ranOnWorker = !OnInterfaceThread(m_ui);
        // A success code, since only negative HRESULT values count as failures.
        return 1;
    }
    HRESULT OnResult(HRESULT result) override {
        std::printf("serial step %d (priority %d): ran on %s, completed on %s\n", m_n, m_priority,
                    m_ranOnWorker ? "the worker" : "the interface thread",
                    OnInterfaceThread(m_ui) ? "the interface thread" : "another thread");
        Done();
        return result;
    }

private:
    int m_n;
    int32_t m_priority;
    uint64_t m_ui;
    bool m_ranOnWorker = false;
};

class SumJob final : public CThreadCommand {
public:
    explicit SumJob(uint64_t limit) : m_limit(limit) {}
    const os::GUID* GetTypeId() override { return &kJobId; }

protected:
    HRESULT Run() override {
        // The stop flag is tested on every step so that a shutdown need not wait for the full
        // count. A stopped job keeps its partial sum. The full run to 10000000 gives
        // 50000005000000, well within 64 bits.
        for (uint64_t i = 1; i <= m_limit && !IsStopRequested(); ++i) m_sum += i;
        return S_OK;
    }
    void OnCompleted(HRESULT result) override {
        std::printf("job: sum of 1..%llu = %llu (result 0x%08X)\n",
                    static_cast<unsigned long long>(m_limit),
                    static_cast<unsigned long long>(m_sum), static_cast<unsigned>(result));
        Done();
    }

private:
    uint64_t m_limit;
    uint64_t m_sum = 0;
};

class PollCommand final : public CTimedCommand {
public:
    const os::GUID* GetTypeId() override { return &kPollId; }
    int32_t GetPriority() override { return 1; }
    // Execute only starts the timer. The command then goes on through OnTick until that calls
    // Finish.
    HRESULT Execute() override { return StartTimer(200, 5000) ? S_OK : E_FAIL; }

protected:
    void OnTick(bool timedOut) override {
        std::printf("timed command: tick %d%s\n", ++m_ticks, timedOut ? " (timed out)" : "");
        // The command ends at the third tick or at the timeout, whichever comes first.
        if (m_ticks == 3 || timedOut) {
            Done();
            Finish(S_OK);
        }
    }

private:
    int m_ticks = 0;
};

class ExampleHost final : public ICommandProcessorHost, public IWindowMessageHandler {
public:
    ExampleHost() : m_window(this), m_executor(this) {}
    ~ExampleHost() {
        // The executor is stopped in the destructor body, while the window and the host it refers
        // to still exist.
        m_executor.SignalStop();
        m_executor.Shutdown();
    }
    // The window comes first, and the executor is not initialised if the window could not be
    // created.
    bool Start() { return m_window.Create() && m_executor.Init(); }
    CCommandProcessor& executor() { return m_executor; }

    CMessageWindow* GetMessageWindow() override { return &m_window; }
    CStatementSet* GetStatementSet() override { return nullptr; }
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override {
        // The host is the window's handler and passes each message on to the executor, which is
        // how the executor gets to act on the interface thread.
        return m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
    }

private:
    // Declared before the executor, so it is built first and destroyed last.
    CMessageWindow m_window;
    CCommandProcessor m_executor;
};

}  // namespace

int main() {
    ExampleHost host;
    if (!host.Start()) {
        std::fprintf(stderr, "cannot start the command executor\n");
        return 1;
    }
    const uint64_t ui = os::CurrentThreadId();
    const int32_t priorities[] = {0, 5, -10, 0};
    for (int i = 0; i < 4; ++i) {
        // Counted before the submission, so that the matching Done, whether from the completion or
        // from the failure branch, has something to take away.
        ++g_outstanding;
        if (FAILED(host.executor().Submit(new StepCommand(i + 1, priorities[i], ui)))) Done();
    }
    ++g_outstanding;
    if (FAILED(host.executor().Submit(new SumJob(10000000)))) Done();
    ++g_outstanding;
    if (FAILED(host.executor().Submit(new PollCommand))) Done();
    const int code = os::RunMessageLoop();
    std::printf("all commands completed\n");
    return code;
}
