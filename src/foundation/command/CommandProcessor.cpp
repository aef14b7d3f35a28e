/*
 * Ties the two processors, the stop event and the idle memory release together under one state
 * value, which decides what a call may do. Submit hands a command to a processor's Accept; a
 * posted end comes back later through ProcessWindowMessage, whose channel drain completes the
 * command and calls the sink methods here, which pass it on to the listener. Init must come before
 * Submit, and Shutdown undoes it, a half-finished Init included. Nothing here takes a lock: the
 * thread checks hold callers to the interface thread.
 */
#include "foundation/command/CommandProcessor.h"

#include <cassert>

#include "foundation/command/Command.h"

namespace ZkTorvane {

CCommandProcessor::CCommandProcessor(ICommandProcessorHost* host)
    : m_host(host),
      m_serial(std::make_unique<CSerialCommandProcessor>(this)),
      m_free(std::make_unique<CFreeCommandProcessor>(this)) {}

CCommandProcessor::~CCommandProcessor() {
    Shutdown();
    // Cleared only after Shutdown, which may still tell the listener that the executor is
    // stopping. The host goes last because the processors reach the message window through it.
    m_listener = nullptr;
    m_serial.reset();
    m_free.reset();
    m_host = nullptr;
}

bool CCommandProcessor::Init() {
    ZK_ASSERT_THREAD(m_thread);
    AssertValidState();
    // A repeated Init must not replace the stop event, which commands may hold by raw pointer.
    if (m_state == State::Running || m_state == State::Stopping) return true;
    m_stopEvent = std::make_unique<os::Event>(true, false);
    m_state = State::Starting;
    m_serial->SetSink(this);
    m_free->SetSink(this);
    if (!m_serial->Init() || !m_free->Init()) {
        Shutdown();
        return false;
    }
    m_state = State::Running;
    AssertValidState();
    m_idleRelease.Start(GetMessageWindow());
    if (m_listener) m_listener->OnExecutorStarted();
    return true;
}

HRESULT CCommandProcessor::Submit(std::unique_ptr<CCommand> command) {
    ZK_ASSERT_THREAD(m_thread);
    if (!command) return E_POINTER;
    if (m_state != State::Running && m_state != State::Stopping) return E_UNEXPECTED;
    if (command->SupportsKind(SerialCommandKind)) return m_serial->Accept(std::move(command));
    return m_free->Accept(std::move(command));
}

bool CCommandProcessor::HasCommand(const os::GUID& kind) {
    ZK_ASSERT_THREAD(m_thread);
    return m_serial->HasKind(kind) || m_free->HasKind(kind);
}

int CCommandProcessor::CancelCommands(os::IUnknown* callback) {
    ZK_ASSERT_THREAD(m_thread);
    if (!callback) return 0;
    // Both calls run before their answers are combined: inside the || a match in the free
    // processor would skip the serial one and leave its commands bound.
    const bool free = m_free->CancelBoundTo(callback);
    const bool serial = m_serial->CancelBoundTo(callback);
    return free || serial ? 1 : 0;
}

bool CCommandProcessor::IsBusy() {
    ZK_ASSERT_THREAD(m_thread);
    return !m_serial->IsIdle() || m_free->HasOutstanding();
}

bool CCommandProcessor::RestartSerialProcessor(const std::function<bool()>& reopen) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_state != State::Running || !m_serial->HasFailed()) return false;
    m_serial->Stop();
    if (reopen && !reopen()) return false;
    return m_serial->Init();
}

void CCommandProcessor::SignalStop() {
    ZK_ASSERT_THREAD(m_thread);
    AssertValidState();
    if (m_state != State::Running && m_state != State::Stopping) return;
    // Set before the state changes, as Stopping requires a set event. A second call repeats both
    // steps, which also reaches free commands accepted since the first, because Submit still takes
    // work while stopping.
    m_stopEvent->Set();
    m_state = State::Stopping;
    m_free->CancelAll();
}

void CCommandProcessor::Shutdown() {
    ZK_ASSERT_THREAD(m_thread);
    AssertValidState();
    if (m_state == State::ShuttingDown) return;
    // A failed Init does not tell the listener: it never heard of a start.
    const bool wasRunning = m_state == State::Running || m_state == State::Stopping;
    // Entered before the listener is told, so a Shutdown called from that callback returns at once
    // and a Submit gets E_UNEXPECTED.
    m_state = State::ShuttingDown;
    if (wasRunning && m_listener) m_listener->OnExecutorStopping();
    m_idleRelease.Stop();
    m_serial->Stop();
    m_free->Stop();
    // Closed after both processors have stopped, as commands may use the event through
    // GetStopEvent until then.
    m_stopEvent.reset();
    m_state = State::Stopped;
    AssertValidState();
}

void CCommandProcessor::AssertValidState() const {
    switch (m_state) {
        case State::Constructed:
        case State::Stopped:
            assert(!m_stopEvent);
            break;
        case State::Starting:
        case State::Running:
            assert(m_stopEvent);
            break;
        case State::Stopping:
            assert(m_stopEvent && m_stopEvent->IsSet());
            break;
        case State::ShuttingDown:
            break;
    }
}

bool CCommandProcessor::ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                                             os::LPARAM lParam, os::LRESULT* pResult,
                                             uint32_t mapId) {
    ZK_ASSERT_THREAD(m_thread);
    if (mapId != 0) return false;
    // When the idle release does not claim the timer id, the message goes on to the processors,
    // which can set timers on the same window.
    if (message == os::WM_TIMER && m_idleRelease.OnTimer(static_cast<uintptr_t>(wParam))) {
        *pResult = 0;
        return true;
    }
    return m_serial->ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId) ||
           m_free->ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
}

void CCommandProcessor::OnCommandSubmitted(CCommandProcessorBase*, CCommand* command,
                                           int absorbed) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_listener) m_listener->OnCommandSubmitted(command, absorbed);
}

void CCommandProcessor::OnCommandFinished(CCommandProcessorBase*, CCommand* command,
                                          HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_listener) m_listener->OnCommandFinished(command, result);
}

void CCommandProcessor::OnCommandFailed(CCommandProcessorBase*, CCommand* command) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_listener) m_listener->OnCommandFailed(command);
}

}  // namespace ZkTorvane
