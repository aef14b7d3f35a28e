/*
 * Takes commands in through Accept and ends them through OnResult or OnError, with the derived
 * processor's hooks deciding the steps in between. A worker hands a command over with PostResult
 * or PostError; the channel's message then reaches ProcessWindowMessage on the interface thread,
 * which drains the channel back into OnResult or OnError here. Those two own the command they are
 * given and delete it. InitChannels has to run first, since it registers the messages that a post
 * sends.
 */
#include "foundation/command/CommandProcessorBase.h"

#include "foundation/command/Command.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"
#include "platform/VerifyFailure.h"

namespace ZkTorvane {

CCommandProcessorBase::CCommandProcessorBase(CCommandProcessor* owner)
    : m_owner(owner),
      m_resultChannel(this, CCommandMessageChannel::Kind::Result),
      m_errorChannel(this, CCommandMessageChannel::Kind::Error) {}

bool CCommandProcessorBase::ProcessWindowMessage(os::HWND, uint32_t message, os::WPARAM, os::LPARAM,
                                                 os::LRESULT* pResult, uint32_t) {
    ZK_ASSERT_THREAD(m_thread);
    if (message == m_resultChannel.GetMessage()) {
        *pResult = m_resultChannel.Drain();
        return true;
    }
    if (message == m_errorChannel.GetMessage()) {
        *pResult = m_errorChannel.Drain();
        return true;
    }
    return false;
}

HRESULT CCommandProcessorBase::Accept(std::unique_ptr<CCommand> command) {
    ZK_ASSERT_THREAD(m_thread);
    command->SetProcessor(this);
    // Identity only for the sink: an absorber may have deleted the command already.
    CCommand* const submitted = command.get();
    int absorbed = 0;
    // On success Enqueue has emptied `command`, so nothing is deleted on return; on refusal it is
    // still held here and the sink is not told.
    const HRESULT code = Enqueue(command, &absorbed);
    if (code != kEnqueued) return code;  // a refused command is deleted here
    if (m_sink) m_sink->OnCommandSubmitted(this, submitted, absorbed);
    return absorbed ? E_PENDING : S_OK;
}

bool CCommandProcessorBase::PostResult(CCommand* command, HRESULT value) {
    return m_resultChannel.Post(command, value);
}

bool CCommandProcessorBase::PostError(CCommand* command) {
    return m_errorChannel.Post(command, kPlainEntryValue);
}

int CCommandProcessorBase::OnResult(CCommand* command, HRESULT value) {
    ZK_ASSERT_THREAD(m_thread);
    if (!command) return kEntryRefused;
    // Any value but 0 ends the completion here: with E_FAIL, say, neither the command's OnResult
    // nor AfterResult runs, and E_FAIL is what the sink hears.
    HRESULT code = BeforeResult(command, value);
    if (code == kCompletionGoesOn) {
        // A failed check inside one command's completion fails that command only.
        const HRESULT commandResult =
            os::GuardVerify([&] { return command->OnResult(value); }, E_UNEXPECTED);
        code = AfterResult(command, value, commandResult);
    }
    if (m_sink) m_sink->OnCommandFinished(this, command, code);
    // Deleted only after the sink call, in which the listener may still read the command.
    delete command;
    return kEntryHandled;
}

int CCommandProcessorBase::OnError(CCommand* command) {
    ZK_ASSERT_THREAD(m_thread);
    // Null leaves OnFailed nothing to work on, but the sink still hears of the failure. Deleting
    // null does nothing, and the entry counts as handled, unlike a null result entry.
    if (command) OnFailed(command);
    if (m_sink) m_sink->OnCommandFailed(this, command);
    delete command;
    return kEntryHandled;
}

uintptr_t CCommandProcessorBase::SetTimer(uint32_t intervalMs) {
    ZK_ASSERT_THREAD(m_thread);
    CMessageWindow* window = GetMessageWindow();
    return window ? window->SetTimer(intervalMs) : 0;
}

bool CCommandProcessorBase::KillTimer(uintptr_t id) {
    ZK_ASSERT_THREAD(m_thread);
    CMessageWindow* window = GetMessageWindow();
    return window && window->KillTimer(id);
}

CMessageWindow* CCommandProcessorBase::GetMessageWindow() const {
    return m_owner ? m_owner->GetMessageWindow() : nullptr;
}

bool CCommandProcessorBase::InitChannels(const std::u16string& resultName,
                                         const std::u16string& errorName) {
    return m_resultChannel.Init(resultName) && m_errorChannel.Init(errorName);
}

void CCommandProcessorBase::TeardownChannels() {
    m_resultChannel.Teardown();
    m_errorChannel.Teardown();
}

// Both channels are searched because either may hold the command. An entry left behind would make
// a later drain complete a deleted command.
void CCommandProcessorBase::RemoveChannelEntries(const CCommand* command) {
    m_resultChannel.RemoveEntries(command);
    m_errorChannel.RemoveEntries(command);
}

}  // namespace ZkTorvane
