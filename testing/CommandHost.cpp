/*
 * Passes the window's messages on to the command executor, counting one chosen message id on the
 * way.
 */
#include "testing/CommandHost.h"

#include <gtest/gtest.h>

namespace zk::testing {

CommandHost::CommandHost() : m_window(this), m_executor(this) {
    m_executor.SetListener(this);
    if (!m_window.Create()) ADD_FAILURE() << "cannot create the message window";
}

// The executor is stopped in the body, while the window and the lists its listener calls fill
// still exist.
CommandHost::~CommandHost() {
    m_executor.SignalStop();
    m_executor.Shutdown();
}

bool CommandHost::ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                                       os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) {
    if (m_countedMessage != 0 && message == m_countedMessage) ++m_counted;
    return m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
}

}  // namespace zk::testing
