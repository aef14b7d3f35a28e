/*
 * Starts each command as soon as it is enqueued, without waiting for earlier ones, and keeps those
 * still running in m_outstanding. A command leaves that set through Finish, which also drops its
 * timer and tells the sink, or through Stop, which ends and deletes whatever is left. Window
 * messages reach the timers first and then the base class. Enqueue, Finish and Stop assert that
 * they run on the processor's own thread.
 */
#include "foundation/FreeCommandProcessor.h"

#include <vector>

#include "foundation/Command.h"
#include "foundation/ThreadCommand.h"
#include "foundation/TimedCommand.h"

namespace ZkTorvane {

CFreeCommandProcessor::CFreeCommandProcessor(CCommandProcessor* owner)
    : CCommandProcessorBase(owner), m_timers(this) {}

CFreeCommandProcessor::~CFreeCommandProcessor() { Stop(); }

bool CFreeCommandProcessor::Init() {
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
    m_timers.CancelAll();
    std::set<CCommand*> doomed;
    // With the set emptied first, a Finish call for one of these commands finds nothing to erase
    // and returns false, so it neither notifies the sink nor deletes the command a second time.
    doomed.swap(m_outstanding);
    // A thread command is deleted only once its thread has ended.
    for (CCommand* command : doomed) {
        // All threads are asked to stop before any is waited for, so they wind down together and
        // not one after another.
        if (auto* job = dynamic_cast<CThreadCommand*>(command)) job->RequestStop();
    }
    for (CCommand* command : doomed) {
        if (auto* job = dynamic_cast<CThreadCommand*>(command)) job->WaitForThread(os::kInfinite);
        RemoveChannelEntries(command);
        delete command;
    }
    TeardownChannels();
}

bool CFreeCommandProcessor::ProcessWindowMessage(os::HWND window, uint32_t message,
                                                 os::WPARAM wParam, os::LPARAM lParam,
                                                 os::LRESULT* pResult, uint32_t mapId) {
    if (message == os::WM_TIMER && m_timers.OnTimer(wParam)) {
        *pResult = 0;
        return true;
    }
    return CCommandProcessorBase::ProcessWindowMessage(window, message, wParam, lParam, pResult,
                                                       mapId);
}

HRESULT CFreeCommandProcessor::Enqueue(CCommand* command, int* pAbsorbed) {
    ZK_ASSERT_THREAD(m_thread);
    *pAbsorbed = 0;
    // Both bits of 20 (16 and 4) must be set; a command with only one of them is never offered for
    // merging.
    if ((command->GetFlags() & 20) == 20) {
        for (CCommand* outstanding : m_outstanding) {
            // An absorbed command is neither executed nor stored here; *pAbsorbed tells the caller
            // so.
            if (outstanding->TryAbsorb(command)) {
                *pAbsorbed = 1;
                return 0;
            }
        }
    }
    const HRESULT code = command->Execute();
    if (code != 0) {
        // A command that finished inside Execute must not keep a timer registration.
        if (auto* timed = dynamic_cast<CTimedCommand*>(command)) m_timers.Remove(timed);
        return code;
    }
    // Stored only after Execute returned 0, so a failed command stays out of the set and Stop will
    // not delete it.
    m_outstanding.insert(command);
    return 0;
}

HRESULT CFreeCommandProcessor::BeforeResult(CCommand* command, HRESULT) {
    Finish(command, -1, false);
    return 0;
}

void CFreeCommandProcessor::OnFailed(CCommand* command) { Finish(command, -1, false); }

bool CFreeCommandProcessor::Finish(CCommand* command, HRESULT result, bool doDelete) {
    ZK_ASSERT_THREAD(m_thread);
    if (auto* timed = dynamic_cast<CTimedCommand*>(command)) m_timers.Remove(timed);
    // The erase doubles as the test for ownership: a second Finish for the same command stops
    // here.
    if (m_outstanding.erase(command) == 0) return false;
    if (Sink()) {
        // -1 means leave without any notice, as BeforeResult and OnFailed ask.
        if (result == E_UNEXPECTED) {
            Sink()->OnCommandFailed(this, command);
        } else if (result != -1) {
            Sink()->OnCommandFinished(this, command, result);
        }
    }
    // Deleted last, because the sink still receives the pointer above.
    if (doDelete && command) delete command;
    return true;
}

void CFreeCommandProcessor::CancelAll() {
    for (CCommand* command : m_outstanding) {
        if (!command->SupportsKind(CancellableCommandKind)) continue;
        if (auto* job = dynamic_cast<CThreadCommand*>(command)) job->RequestStop();
    }
}

bool CFreeCommandProcessor::HasKind(const os::GUID& kind) {
    for (CCommand* command : m_outstanding) {
        if (command->SupportsKind(kind)) return true;
    }
    return false;
}

bool CFreeCommandProcessor::DetachCallback(os::IUnknown* callback) {
    bool matched = false;
    for (CCommand* command : m_outstanding) {
        os::ComPtr<os::IUnknown> held;
        if (FAILED(command->GetCallback(held.Put(), nullptr, nullptr)) || !held) continue;
        if (os::IsSameObject(held.Get(), callback)) {
            // The loop goes on after a match, since several commands may share one callback.
            command->SetCallback(nullptr, nullptr, 0);
            matched = true;
        }
    }
    return matched;
}

}  // namespace ZkTorvane
