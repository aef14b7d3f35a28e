/*
 * Runs commands on the calling thread and owns in m_outstanding those whose Execute answered S_OK.
 * Enqueue hands a command to an absorber, executes it and leaves it with the caller, or executes
 * and keeps it. Window timer messages go to m_timers first, other messages to the base class. A
 * command leaves through Finish, which BeforeResult and OnFailed also use, or through Stop, which
 * deletes whatever is left.
 */
#include "foundation/command/FreeCommandProcessor.h"

#include <vector>

#include "foundation/command/Command.h"
#include "foundation/command/ThreadCommand.h"
#include "foundation/command/TimedCommand.h"

namespace ZkTorvane {

CFreeCommandProcessor::CFreeCommandProcessor(CCommandProcessor* owner)
    : CCommandProcessorBase(owner), m_timers(this) {}

CFreeCommandProcessor::~CFreeCommandProcessor() { Stop(); }

bool CFreeCommandProcessor::Init() {
    ZK_ASSERT_THREAD(m_thread);
    if (!InitChannels(u"MaBrin.Torvane.FreeCommandProcessor.ResultMessage",
                      u"MaBrin.Torvane.FreeCommandProcessor.ErrorMessage")) {
        return false;
    }
    if (Sink()) Sink()->OnProcessorStarted(this);
    return true;
}

void CFreeCommandProcessor::Stop() {
    ZK_ASSERT_THREAD(m_thread);
    if (Sink()) Sink()->OnProcessorStopping(this);
    // Timers go first, so no tick can reach a command that is deleted below.
    m_timers.CancelAll();
    std::set<std::unique_ptr<CCommand>, ByAddress> doomed;
    // With the set emptied up front, a Finish call for one of these commands finds no entry and
    // returns false, so nothing is deleted twice.
    doomed.swap(m_outstanding);
    // A thread command is deleted only once its thread has ended.
    for (const auto& command : doomed) {
        if (auto* job = dynamic_cast<CThreadCommand*>(command.get())) job->RequestStop();
    }
    // A second pass, so that the threads wind down at the same time instead of each being asked
    // only after the previous one ended.
    for (const auto& command : doomed) {
        if (auto* job = dynamic_cast<CThreadCommand*>(command.get()))
            job->WaitForThread(os::kInfinite);
        RemoveChannelEntries(command.get());
    }
    doomed.clear();
    TeardownChannels();
}

bool CFreeCommandProcessor::ProcessWindowMessage(os::HWND window, uint32_t message,
                                                 os::WPARAM wParam, os::LPARAM lParam,
                                                 os::LRESULT* pResult, uint32_t mapId) {
    ZK_ASSERT_THREAD(m_thread);
    if (message == os::WM_TIMER && m_timers.OnTimer(wParam)) {
        *pResult = 0;
        return true;
    }
    return CCommandProcessorBase::ProcessWindowMessage(window, message, wParam, lParam, pResult,
                                                       mapId);
}

HRESULT CFreeCommandProcessor::Enqueue(std::unique_ptr<CCommand>& command, int* pAbsorbed) {
    ZK_ASSERT_THREAD(m_thread);
    *pAbsorbed = 0;
    constexpr uint32_t kAbsorbable = kCommandAbsorbsAny | kCommandAbsorbedNotQueued;
    // Both flags are needed; a command with just one of them is executed like any other.
    if ((command->GetFlags() & kAbsorbable) == kAbsorbable) {
        for (const auto& outstanding : m_outstanding) {
            if (outstanding->TryAbsorb(command.get())) {
                *pAbsorbed = 1;
                command.release();  // the absorber owns it now
                return kEnqueued;
            }
        }
    }
    // The command is not yet in m_outstanding while Execute runs, so a Finish from inside it
    // returns false.
    const HRESULT code = command->Execute();
    if (code != S_OK) {
        // A command that finished inside Execute must not keep a timer registration.
        if (auto* timed = dynamic_cast<CTimedCommand*>(command.get())) m_timers.Remove(timed);
        return code;
    }
    m_outstanding.insert(std::move(command));
    return kEnqueued;
}

HRESULT CFreeCommandProcessor::BeforeResult(CCommand* command, HRESULT) {
    ZK_ASSERT_THREAD(m_thread);
    // The result is ignored and the sink told nothing; doDelete is false because the command must
    // live until its completion has run.
    Finish(command, kFinishUnreported, false);
    return kCompletionGoesOn;
}

void CFreeCommandProcessor::OnFailed(CCommand* command) {
    ZK_ASSERT_THREAD(m_thread);
    Finish(command, kFinishUnreported, false);
}

bool CFreeCommandProcessor::Finish(CCommand* command, HRESULT result, bool doDelete) {
    ZK_ASSERT_THREAD(m_thread);
    if (auto* timed = dynamic_cast<CTimedCommand*>(command)) m_timers.Remove(timed);
    auto it = m_outstanding.find(command);
    if (it == m_outstanding.end()) return false;
    // Ownership leaves the set before the sink is called, so a sink that stops the processor
    // cannot delete the command under this method.
    std::unique_ptr<CCommand> finished = std::move(m_outstanding.extract(it).value());
    if (Sink()) {
        if (result == E_UNEXPECTED) {
            Sink()->OnCommandFailed(this, command);
        } else if (result != kFinishUnreported) {
            Sink()->OnCommandFinished(this, command, result);
        }
    }
    // Without doDelete the caller's completion deletes it once it has run.
    if (!doDelete) finished.release();
    return true;
}

namespace {
// Asks a command of the cancellable kind to stop: a thread command's job sees
// its stop event at its next check.
void RequestStopIfCancellable(CCommand* command) {
    if (!command->SupportsKind(CancellableCommandKind)) return;
    if (auto* job = dynamic_cast<CThreadCommand*>(command)) job->RequestStop();
}
}  // namespace

void CFreeCommandProcessor::CancelAll() {
    ZK_ASSERT_THREAD(m_thread);
    // Thread commands outside the cancellable kind keep running here, whereas Stop asks them too.
    for (const auto& command : m_outstanding) RequestStopIfCancellable(command.get());
}

bool CFreeCommandProcessor::HasKind(const os::GUID& kind) {
    ZK_ASSERT_THREAD(m_thread);
    for (const auto& command : m_outstanding) {
        if (command->SupportsKind(kind)) return true;
    }
    return false;
}

bool CFreeCommandProcessor::CancelBoundTo(os::IUnknown* callback) {
    ZK_ASSERT_THREAD(m_thread);
    bool matched = false;
    for (const auto& command : m_outstanding) {
        os::ComPtr<os::IUnknown> held;
        if (FAILED(command->GetCallback(held.Put(), nullptr, nullptr)) || !held) continue;
        if (!os::IsSameObject(held.Get(), callback)) continue;
        // Cleared even when the command cannot be cancelled, so that it goes on without this
        // callback.
        command->SetCallback(nullptr, nullptr, 0);
        RequestStopIfCancellable(command.get());
        matched = true;
    }
    return matched;
}

}  // namespace ZkTorvane
