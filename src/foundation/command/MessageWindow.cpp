/*
 * Wraps a window whose messages go to an owner, and hands out its timer ids. An id is either
 * fresh, allocated from m_timerIds, or explicit, chosen by the caller and recorded in
 * m_explicitIds. SetTimer and KillTimer keep the two kinds from colliding, and the window is used
 * on the thread that called Create.
 */
#include "foundation/command/MessageWindow.h"

#include <limits>

namespace ZkTorvane {
namespace {

// Ids above 32 bits can never be cookies of the table.
bool FitsCookie(uintptr_t id) { return id <= std::numeric_limits<uint32_t>::max(); }

}  // namespace

CMessageWindow::CMessageWindow(IWindowMessageHandler* owner) : m_owner(owner) {}

CMessageWindow::~CMessageWindow() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_window) os::DestroyWindow(m_window);
}

bool CMessageWindow::Create() {
    // The window belongs to the thread that creates it, whichever built this object.
    if (!m_window) m_thread.DetachFromThread();
    ZK_ASSERT_THREAD(m_thread);
    if (m_window) return true;
    m_window = os::CreateMessageWindow(
        [this](os::HWND window, uint32_t message, os::WPARAM wParam, os::LPARAM lParam) {
            os::LRESULT result = 0;
            if (m_owner) m_owner->ProcessWindowMessage(window, message, wParam, lParam, &result, 0);
            return result;
        });
    return m_window != nullptr;
}

uint32_t CMessageWindow::TakeFreshId() {
    ZK_ASSERT_THREAD(m_thread);
    // With explicit id 5 in use, a cookie 5 is kept allocated but flagged, and the loop asks for
    // another.
    for (;;) {
        uint32_t cookie = 0;
        if (m_timerIds.Allocate(&cookie, 0) != 0) return 0;
        auto it = m_explicitIds.find(cookie);
        if (it == m_explicitIds.end()) return cookie;
        // Held back until that explicit timer is killed, so the two never meet.
        it->second = true;
    }
}

uintptr_t CMessageWindow::SetTimer(uint32_t elapseMs, uintptr_t id) {
    ZK_ASSERT_THREAD(m_thread);
    if (id == 0) {
        const uint32_t fresh = TakeFreshId();
        if (fresh == 0) return 0;
        const uintptr_t set = os::SetTimer(m_window, fresh, elapseMs);
        if (set == 0) m_timerIds.Free(fresh);
        return set;
    }
    uint32_t payload = 0;
    // A fresh id being set again stays fresh, so that KillTimer still returns its cookie to the
    // table. An id in m_explicitIds is ruled out first, because its cookie may be allocated merely
    // as held back.
    const bool heldFresh = FitsCookie(id) && !m_explicitIds.contains(id) &&
                           m_timerIds.Lookup(static_cast<uint32_t>(id), &payload) == 0;
    const uintptr_t set = os::SetTimer(m_window, id, elapseMs);
    // try_emplace keeps the held-back flag of an explicit id that is set again.
    if (set != 0 && !heldFresh) m_explicitIds.try_emplace(id, false);
    return set;
}

bool CMessageWindow::KillTimer(uintptr_t id) {
    ZK_ASSERT_THREAD(m_thread);
    auto it = m_explicitIds.find(id);
    if (it != m_explicitIds.end()) {
        if (it->second) m_timerIds.Free(static_cast<uint32_t>(id));
        m_explicitIds.erase(it);
    } else if (FitsCookie(id)) {
        m_timerIds.Free(static_cast<uint32_t>(id));
    }
    return os::KillTimer(m_window, id);
}

}  // namespace ZkTorvane
