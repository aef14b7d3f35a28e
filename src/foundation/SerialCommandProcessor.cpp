#include "foundation/SerialCommandProcessor.h"

#include "foundation/Command.h"
#include "foundation/CommandProcessor.h"
#include "platform/VerifyFailure.h"

namespace ZkTorvane {
namespace {
// How long Stop lets the worker drain its queue before telling it to leave.
constexpr uint32_t kStopDrainMs = 5000;
}  // namespace

CSerialCommandProcessor::CSerialCommandProcessor(CCommandProcessor* owner)
    : CCommandProcessorBase(owner), m_worker(this, 1) {}

CSerialCommandProcessor::~CSerialCommandProcessor() { Stop(); }

bool CSerialCommandProcessor::Init() {
    if (!InitChannels(u"MaBrin.Torvane.SerialCommandProcessor.ResultMessage",
                      u"MaBrin.Torvane.SerialCommandProcessor.ErrorMessage")) {
        return false;
    }
    if (!m_queue.Init(GetOwner()->GetStopEvent())) return false;
    m_failed.store(false, std::memory_order_release);
    if (!m_worker.Start()) return false;
    m_initialized = true;
    if (Sink()) Sink()->OnProcessorStarted(this);
    return true;
}

void CSerialCommandProcessor::Stop() {
    if (!m_initialized) {
        m_queue.Destroy();
        TeardownChannels();
        return;
    }
    m_initialized = false;
    if (Sink()) Sink()->OnProcessorStopping(this);
    // Queued saves still run: the worker drains the queue (only flag-64 commands
    // after the stop event) and ends. One that overruns is told to leave at its
    // next wait; it is never killed, so Close waits for the command in hand.
    m_queue.EndWhenDrained();
    if (!m_worker.Join(kStopDrainMs)) m_queue.Abort();
    m_worker.Close();
    m_queue.Destroy();
    // A command that failed the worker is in no list, only in its undrained report.
    for (CCommand* failed : TakeErrorCommands()) delete failed;
    TeardownChannels();
}

HRESULT CSerialCommandProcessor::Enqueue(CCommand* command, int* pAbsorbed) {
    *pAbsorbed = 0;
    if (!m_initialized || HasFailed()) return kSerialProcessorFailed;
    const uint32_t flags = command->GetFlags();
    if (flags & (2 | 4)) {
        *pAbsorbed = m_queue.FindAbsorber(command) ? 1 : 0;
        if (*pAbsorbed && (flags & 16)) return 0;
    }
    return m_queue.Push(command) ? 0 : E_FAIL;
}

HRESULT CSerialCommandProcessor::BeforeResult(CCommand* command, HRESULT) {
    return m_queue.RemoveFinished(command) ? 0 : E_FAIL;
}

uint32_t CSerialCommandProcessor::ThreadMain(uint32_t*, uint32_t parameter) {
    if (parameter > 1) return 1;
    return Run();
}

uint32_t CSerialCommandProcessor::Run() {
    bool stopping = false;
    while (m_queue.Wait(&stopping)) {
        CCommand* command = m_queue.Current();
        if (!command) return FailedEnd(nullptr);
        const uint32_t flags = command->GetFlags();
        const bool skip = (command->IsCancelled() && !(flags & 8)) || (stopping && !(flags & 64));
        if (!skip) {
            const HRESULT carryOn = os::GuardVerify([&] { return command->Execute(); }, HRESULT{0});
            if (carryOn == 0) return FailedEnd(command);
        }
        m_queue.FinishCurrent();
        PostResult(command, 0);
    }
    if (stopping || m_queue.IsEnding()) return 0;
    return FailedEnd(nullptr);
}

uint32_t CSerialCommandProcessor::FailedEnd(CCommand* command) {
    // Refuse new work before reporting, so nobody is told S_OK for a write that never runs.
    m_failed.store(true, std::memory_order_release);
    m_queue.ClearCurrent();
    PostError(command);
    return 1;
}

}  // namespace ZkTorvane
