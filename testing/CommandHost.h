// A kernel stand-in for tests of anything that runs commands: it owns the message
// window and the executor, routes the window's messages into the executor and
// records what the listener hears. Lives on the test's (interface) thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"

namespace zk::testing {

class CommandHost : public ZkTorvane::ICommandProcessorHost,
                    public ZkTorvane::IWindowMessageHandler,
                    public ZkTorvane::ICommandProcessorListener {
public:
    // Creates the window; the executor is made but not started.
    CommandHost();
    ~CommandHost();
    CommandHost(const CommandHost&) = delete;
    CommandHost& operator=(const CommandHost&) = delete;

    // Starts the executor; false when it fails.
    bool Init() { return m_executor.Init(); }
    ZkTorvane::CCommandProcessor& executor() { return m_executor; }
    ZkTorvane::CMessageWindow& window() { return m_window; }
    void SetStatementSet(ZkTorvane::CStatementSet* set) { m_statementSet = set; }
    // Counts the messages of one id that reach the window.
    void CountMessages(uint32_t message) { m_countedMessage = message; }
    int countedMessages() const { return m_counted; }

    // What the listener heard, in order.
    struct Finished {
        const ZkTorvane::CCommand* command;  // identity only: already deleted
        HRESULT result;
    };
    const std::vector<Finished>& finished() const { return m_finished; }
    const std::vector<const ZkTorvane::CCommand*>& failed() const { return m_failed; }
    int submitted() const { return m_submitted; }

    ZkTorvane::CMessageWindow* GetMessageWindow() override { return &m_window; }
    ZkTorvane::CStatementSet* GetStatementSet() override { return m_statementSet; }
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override;
    void OnExecutorStarted() override {}
    void OnExecutorStopping() override {}
    void OnCommandSubmitted(ZkTorvane::CCommand*, int) override { ++m_submitted; }
    void OnCommandFinished(ZkTorvane::CCommand* command, HRESULT result) override {
        m_finished.push_back({command, result});
    }
    void OnCommandFailed(ZkTorvane::CCommand* command) override { m_failed.push_back(command); }

private:
    ZkTorvane::CMessageWindow m_window;
    ZkTorvane::CCommandProcessor m_executor;
    ZkTorvane::CStatementSet* m_statementSet = nullptr;
    std::vector<Finished> m_finished;
    std::vector<const ZkTorvane::CCommand*> m_failed;
    int m_submitted = 0;
    uint32_t m_countedMessage = 0;
    int m_counted = 0;
};

}  // namespace zk::testing
