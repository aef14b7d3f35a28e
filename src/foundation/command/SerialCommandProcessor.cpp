#include "foundation/command/SerialCommandProcessor.h"

#include <new>

#include "foundation/command/Command.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/VerifyFailure.h"

namespace ZkTorvane {
namespace {
// How long Stop lets the worker drain its queue before telling it to leave.
constexpr uint32_t kStopDrainMs = 5000;
// The worker's parameter, and its exit codes.
constexpr uint32_t kWorkerParameter = 1;
constexpr uint32_t kWorkerEnded = 0;
constexpr uint32_t kWorkerFailed = 1;
// What a serial command's Execute answers to fail the processor for good.
constexpr HRESULT kExecuteFailsProcessor = 0;
}  // namespace

CSerialCommandProcessor::CSerialCommandProcessor(CCommandProcessor* owner)
    : CCommandProcessorBase(owner), m_worker(this, kWorkerParameter) {}

CSerialCommandProcessor::~CSerialCommandProcessor() { Stop(); }

bool CSerialCommandProcessor::Init() {
    ZK_ASSERT_THREAD(m_interfaceThread);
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
    ZK_ASSERT_THREAD(m_interfaceThread);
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

HRESULT CSerialCommandProcessor::Enqueue(std::unique_ptr<CCommand>& command, int* pAbsorbed) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    *pAbsorbed = 0;
    if (!m_initialized || HasFailed()) return kSerialProcessorFailed;
    const uint32_t flags = command->GetFlags();
    if (flags & (kCommandAbsorbsWhenNext | kCommandAbsorbsAny)) {
        *pAbsorbed = m_queue.FindAbsorber(command.get()) ? 1 : 0;
        if (*pAbsorbed && (flags & kCommandAbsorbedNotQueued)) {
            command.release();  // the absorber owns it now
            return kEnqueued;
        }
    }
    return m_queue.Push(command, flags) ? kEnqueued : E_FAIL;
}

HRESULT CSerialCommandProcessor::BeforeResult(CCommand* command, HRESULT) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    std::unique_ptr<CCommand> finished = m_queue.TakeFinished(command);
    if (!finished) return E_FAIL;
    finished.release();  // the completion deletes it once it has run
    return kCompletionGoesOn;
}

uint32_t CSerialCommandProcessor::ThreadMain(uint32_t*, uint32_t parameter) {
    m_workerThread.DetachFromThread();
    ZK_ASSERT_THREAD(m_workerThread);
    if (parameter > kWorkerParameter) return kWorkerFailed;
    m_queue.BindWorker();
    return Run();
}

uint32_t CSerialCommandProcessor::Run() {
    ZK_ASSERT_THREAD(m_workerThread);
    bool stopping = false;
    CCommand* command = m_queue.Wait(&stopping);
    while (command) {
        const uint32_t flags = command->GetFlags();
        const bool cancelled =
            command->IsCancelled() || CSerialCommandQueue::IsMarkedCancelled(command);
        const bool skip = (cancelled && !(flags & kCommandRunsWhenCancelled)) ||
                          (stopping && !(flags & kCommandRunsWhileStopping));
        if (m_group && (skip || !command->JoinsWriteGroup(*m_group))) EndWriteGroup(true);
        if (!skip && !m_group && m_queue.HasWorkWaiting()) m_group = command->OpenWriteGroup();
        if (!skip) {
            const HRESULT carryOn =
                os::GuardVerify([&] { return command->Execute(); }, kExecuteFailsProcessor);
            if (carryOn == kExecuteFailsProcessor) {
                if (m_group) EndWriteGroup(false);
                return FailedEnd();
            }
        }
        bool member = m_group != nullptr;
        if (member && !m_group->IsIntact()) {
            // This command's failure ended the transaction: it and every member
            // before it lost their work; the work behind runs afresh. It is
            // posted once finished, as any other command.
            command->OnWriteGroupLost(m_group->GetFailure());
            EndWriteGroup(false);
            member = false;
        }
        CCommand* next = nullptr;
        try {
            next = m_queue.FinishAndTakeNext(&stopping);
        } catch (const std::bad_alloc&) {
            if (m_group) EndWriteGroup(false);
            return FailedEnd();  // the finished list could not grow: the command is still current
        }
        // Posted once finished: its completion looks for it in the finished list. A
        // skipped command is finished and reported like one that ran. A member
        // waits for the group's end.
        if (member) {
            m_members.push_back(command);
            if (!next || m_members.size() >= kMaxWriteGroup) EndWriteGroup(true);
        } else {
            PostResult(command, kPlainEntryValue);
        }
        command = next ? next : m_queue.Wait(&stopping);
    }
    if (stopping || m_queue.IsEnding()) return kWorkerEnded;
    return FailedEnd();
}

void CSerialCommandProcessor::EndWriteGroup(bool keep) {
    ZK_ASSERT_THREAD(m_workerThread);
    if (!keep || !m_group->Commit()) LoseWriteGroup();
    m_group.reset();
    for (CCommand* member : m_members) PostResult(member, kPlainEntryValue);
    m_members.clear();
}

void CSerialCommandProcessor::LoseWriteGroup() {
    ZK_ASSERT_THREAD(m_workerThread);
    const int failure = m_group->GetFailure();
    for (CCommand* member : m_members) member->OnWriteGroupLost(failure);
}

uint32_t CSerialCommandProcessor::FailedEnd() {
    ZK_ASSERT_THREAD(m_workerThread);
    // Refuse new work before reporting, so nobody is told S_OK for a write that never runs.
    m_failed.store(true, std::memory_order_release);
    // The report carries the command on; Stop deletes it when it is never drained.
    PostError(m_queue.ReleaseCurrent());
    return kWorkerFailed;
}

}  // namespace ZkTorvane
