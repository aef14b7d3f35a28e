// The kernel's message-only window "Message": every result message of the command
// processors is posted to it and every timer of the system is set on it. Its
// messages go to the owner's handler with map id 0. Owned by the kernel; used on
// the interface thread (the timer-id table also lets other threads take ids).
#pragma once

#include <cstdint>

#include "foundation/CookieTable.h"
#include "platform/MessageLoop.h"

namespace ZkTorvane {

// Receives a window's messages; true when handled, with *pResult its answer.
class IWindowMessageHandler {
public:
    virtual bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                                      os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) = 0;

protected:
    ~IWindowMessageHandler() = default;
};

class CMessageWindow final {
public:
    explicit CMessageWindow(IWindowMessageHandler* owner);
    ~CMessageWindow();
    CMessageWindow(const CMessageWindow&) = delete;
    CMessageWindow& operator=(const CMessageWindow&) = delete;

    // Creates the window on the calling thread, which becomes its thread; true when
    // a handle results. Interface thread.
    bool Create();
    os::HWND GetHandle() const { return m_window; }

    // Sets a timer of elapseMs. Id 0 takes a fresh id (never 0; a freed id comes
    // back with another generation). Answers the id, or 0 when no id is left or the
    // window refuses (the fresh id is then given back). Interface thread.
    uintptr_t SetTimer(uint32_t elapseMs, uintptr_t id = 0);
    // Frees the id (one it does not hold is ignored) and kills the timer. Interface thread.
    bool KillTimer(uintptr_t id);

private:
    IWindowMessageHandler* m_owner;
    os::HWND m_window = nullptr;
    zk::win32::CCookieTable m_timerIds;
};

}  // namespace ZkTorvane
