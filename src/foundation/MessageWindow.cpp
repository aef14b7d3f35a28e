/*
 * Wraps one window whose messages are handed to the owner, with the answer the owner leaves in
 * result, or 0, returned to the system. Timers are set on that same window, under ids taken from a
 * table or chosen by the caller. A second Create keeps the existing window.
 */
#include "foundation/MessageWindow.h"

namespace ZkTorvane {

CMessageWindow::CMessageWindow(IWindowMessageHandler* owner) : m_owner(owner) {}

CMessageWindow::~CMessageWindow() {
    if (m_window) os::DestroyWindow(m_window);
}

bool CMessageWindow::Create() {
    if (m_window) return true;
    m_window = os::CreateMessageWindow(
        [this](os::HWND window, uint32_t message, os::WPARAM wParam, os::LPARAM lParam) {
            os::LRESULT result = 0;
            if (m_owner) m_owner->ProcessWindowMessage(window, message, wParam, lParam, &result, 0);
            return result;
        });
    return m_window != nullptr;
}

uintptr_t CMessageWindow::SetTimer(uint32_t elapseMs, uintptr_t id) {
    bool fresh = false;
    if (id == 0) {
        uint32_t cookie = 0;
        if (m_timerIds.Allocate(&cookie, 0) != 0) return 0;
        id = cookie;
        fresh = true;
    }
    const uintptr_t set = os::SetTimer(m_window, id, elapseMs);
    // An id the caller passed in stays held.
    if (set == 0 && fresh) m_timerIds.Free(static_cast<uint32_t>(id));
    return set;
}

bool CMessageWindow::KillTimer(uintptr_t id) {
    m_timerIds.Free(static_cast<uint32_t>(id));
    return os::KillTimer(m_window, id);
}

}  // namespace ZkTorvane
