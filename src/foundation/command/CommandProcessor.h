// The command executor, one per kernel: routes every command to the serial or the
// free processor and delivers every end on the interface thread, where the command
// completes, its caller is called back, the listener is told and the command is
// deleted. While it runs, it gives the memory of finished command bursts back
// once the thread is idle. The kernel creates it, supplies host and listener, and
// routes its window's messages here. Interface thread, unless a method says otherwise.
//
// States (AssertValidState checks them at each transition):
//   Constructed, Stopped --Init--> Starting (stop event made) --> Running (both
//                                  processors up), or --> Stopped through Shutdown
//   Running      --SignalStop-->  Stopping       (stop event set, thread commands told)
//   Running, Stopping --Shutdown--> ShuttingDown --> Stopped (stop event closed)
// SignalStop and Shutdown in any other state change nothing.
#pragma once

#include <functional>
#include <memory>

#include "foundation/command/CommandProcessorHost.h"
#include "foundation/command/FreeCommandProcessor.h"
#include "foundation/command/IdleMemoryRelease.h"
#include "foundation/command/MessageWindow.h"
#include "foundation/command/SerialCommandProcessor.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommandProcessor final : public IWindowMessageHandler, private ICommandProcessorSink {
public:
    explicit CCommandProcessor(ICommandProcessorHost* host);
    ~CCommandProcessor() override;
    CCommandProcessor(const CCommandProcessor&) = delete;
    CCommandProcessor& operator=(const CCommandProcessor&) = delete;

    // Creates the stop event and starts both processors, then tells the listener.
    // Any failure shuts everything down again and answers false.
    bool Init();
    // Routes the command by kind. S_OK when accepted, E_PENDING when another command
    // absorbed it, otherwise the processor's code after the command was deleted: a
    // failure, or S_FALSE for a timed command that completed inside the call.
    // E_POINTER for null; E_UNEXPECTED before Init or after Shutdown.
    HRESULT Submit(std::unique_ptr<CCommand> command);
    // The same for a raw pointer, which the executor owns from here on.
    HRESULT Submit(CCommand* command) { return Submit(std::unique_ptr<CCommand>(command)); }
    // A queued, running, unprocessed or outstanding command counts as `kind`.
    bool HasCommand(const os::GUID& kind);
    // Cancels every command bound to that callback object (COM identity): its
    // callback is cleared, so nobody is called back, and one of the cancellable
    // kind stops its work (a queued serial one does not run, a running thread
    // command is asked to stop); other commands still do their work. 1 when a
    // free or a serial command matched, else 0.
    int CancelCommands(os::IUnknown* callback);
    bool IsBusy();
    // Whether a command failed the serial worker for good (serial work is refused).
    bool HasSerialFailed() const { return m_serial->HasFailed(); }
    // After a command failed the serial worker: stops it (what it still holds is
    // deleted without completion), runs reopen while no worker runs and starts
    // the worker again. False, the worker staying stopped and failed, when the
    // executor is not running, reopen answers false or the worker cannot start.
    bool RestartSerialProcessor(const std::function<bool()>& reopen);
    // The first step of stopping: signals the stop event and asks thread commands to stop.
    void SignalStop();
    // Stops both processors (deleting what they hold without completion) and closes
    // the stop event. Safe to call again.
    void Shutdown();

    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override;

    void SetListener(ICommandProcessorListener* listener) { m_listener = listener; }
    CMessageWindow* GetMessageWindow() const {
        return m_host ? m_host->GetMessageWindow() : nullptr;
    }
    CStatementSet* GetStatementSet() const { return m_host ? m_host->GetStatementSet() : nullptr; }
    // The manual-reset stop event shared with long-running commands. Any thread.
    os::Event* GetStopEvent() const { return m_stopEvent.get(); }
    CFreeCommandProcessor& GetFreeProcessor() { return *m_free; }

private:
    enum class State { Constructed, Starting, Running, Stopping, ShuttingDown, Stopped };

    void AssertValidState() const;
    void OnProcessorStarted(CCommandProcessorBase*) override {}
    void OnProcessorStopping(CCommandProcessorBase*) override {}
    void OnCommandSubmitted(CCommandProcessorBase*, CCommand* command, int absorbed) override;
    void OnCommandFinished(CCommandProcessorBase*, CCommand* command, HRESULT result) override;
    void OnCommandFailed(CCommandProcessorBase*, CCommand* command) override;

    ICommandProcessorHost* m_host;
    ICommandProcessorListener* m_listener = nullptr;
    std::unique_ptr<os::Event> m_stopEvent;
    std::unique_ptr<CSerialCommandProcessor> m_serial;
    std::unique_ptr<CFreeCommandProcessor> m_free;
    CIdleMemoryRelease m_idleRelease;
    State m_state = State::Constructed;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
