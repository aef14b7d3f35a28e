/*
 * Routes each submitted command to one of two executors, serial or free, by the kind the command
 * supports, and passes their events on to one optional listener. Init makes this object the sink
 * of both, so submitted, finished and failed events come back through it. Submit takes commands
 * only between a successful Init and Shutdown.
 */
#include "foundation/CommandProcessor.h"

#include "foundation/Command.h"

namespace ZkTorvane {

CCommandProcessor::CCommandProcessor(ICommandProcessorHost* host)
    : m_host(host),
      m_serial(std::make_unique<CSerialCommandProcessor>(this)),
      m_free(std::make_unique<CFreeCommandProcessor>(this)) {}

CCommandProcessor::~CCommandProcessor() {
    // Runs while the listener is still set, so it hears of the stop; the listener is then cleared
    // before the executors are destroyed, so events raised from there reach nobody.
    Shutdown();
    m_listener = nullptr;
    m_serial.reset();
    m_free.reset();
    m_host = nullptr;
}

// A call while running answers true without a second started event. If either executor fails,
// Shutdown stops both, and since m_running is still false the listener hears neither started nor
// stopping.
bool CCommandProcessor::Init() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_running) return true;
    m_stopEvent = std::make_unique<os::Event>(true, false);
    m_serial->SetSink(this);
    m_free->SetSink(this);
    if (!m_serial->Init() || !m_free->Init()) {
        Shutdown();
        return false;
    }
    m_running = true;
    if (m_listener) m_listener->OnExecutorStarted();
    return true;
}

HRESULT CCommandProcessor::Submit(CCommand* command) {
    ZK_ASSERT_THREAD(m_thread);
    if (!command) return E_POINTER;
    if (!m_running) {
        // Ownership has already passed at this point: the caller must not use the pointer after
        // E_UNEXPECTED.
        delete command;
        return E_UNEXPECTED;
    }
    if (command->SupportsKind(SerialCommandKind)) return m_serial->Accept(command);
    return m_free->Accept(command);
}

bool CCommandProcessor::HasCommand(const os::GUID& kind) {
    ZK_ASSERT_THREAD(m_thread);
    return m_serial->HasKind(kind) || m_free->HasKind(kind);
}

int CCommandProcessor::CancelCommands(os::IUnknown* callback) {
    ZK_ASSERT_THREAD(m_thread);
    if (!callback) return 0;
    m_serial->DetachCallback(callback);
    // Both executors are asked to detach the callback, but the answer comes from the free one
    // alone.
    return m_free->DetachCallback(callback) ? 1 : 0;
}

bool CCommandProcessor::IsBusy() { return !m_serial->IsIdle() || m_free->HasOutstanding(); }

void CCommandProcessor::SignalStop() {
    ZK_ASSERT_THREAD(m_thread);
    // The event exists only from Init to Shutdown. Setting it leaves m_running as it is, so Submit
    // still accepts commands afterwards.
    if (m_stopEvent) m_stopEvent->Set();
    m_free->CancelAll();
}

void CCommandProcessor::Shutdown() {
    ZK_ASSERT_THREAD(m_thread);
    // Stops a nested call, for example from a listener inside OnExecutorStopping, from running the
    // sequence twice.
    if (m_shuttingDown) return;
    m_shuttingDown = true;
    if (m_running && m_listener) m_listener->OnExecutorStopping();
    // Cleared before the executors stop, so a command submitted during the stop is refused; the
    // stop event is released only after both have returned.
    m_running = false;
    m_serial->Stop();
    m_free->Stop();
    m_stopEvent.reset();
    m_shuttingDown = false;
}

bool CCommandProcessor::ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                                             os::LPARAM lParam, os::LRESULT* pResult,
                                             uint32_t mapId) {
    // Only map 0 is served. The free executor sees a message only when the serial one did not
    // handle it.
    if (mapId != 0) return false;
    return m_serial->ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId) ||
           m_free->ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
}

void CCommandProcessor::OnCommandSubmitted(CCommandProcessorBase*, CCommand* command,
                                           int absorbed) {
    if (m_listener) m_listener->OnCommandSubmitted(command, absorbed);
}

void CCommandProcessor::OnCommandFinished(CCommandProcessorBase*, CCommand* command,
                                          HRESULT result) {
    if (m_listener) m_listener->OnCommandFinished(command, result);
}

void CCommandProcessor::OnCommandFailed(CCommandProcessorBase*, CCommand* command) {
    if (m_listener) m_listener->OnCommandFailed(command);
}

}  // namespace ZkTorvane
