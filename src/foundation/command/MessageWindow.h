// The kernel's message-only window "Message": every result message of the command
// processors is posted to it and every timer of the system is set on it. Its
// messages go to the owner's handler with map id 0. Owned by the kernel; used on
// the interface thread (the timer-id table also lets other threads take ids).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/CookieTable.h"
#include "platform/MessageLoop.h"
#include "platform/sync/ThreadChecker.h"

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
    // back with another generation; never the id of a running explicit timer). Another
    // id resets that timer: a held fresh id keeps it, any other is an explicit id,
    // apart from the fresh ones. Answers the id, or 0 when no id is left or the window
    // refuses (a fresh id is then given back). Interface thread.
    uintptr_t SetTimer(uint32_t elapseMs, uintptr_t id = 0);
    // Kills the timer and gives its id back: a fresh id to the table, an explicit id
    // without touching any fresh one (an id it does not hold is ignored). Interface thread.
    bool KillTimer(uintptr_t id);

private:
    // A fresh id from the table that no running explicit timer uses; 0 when none is left.
    uint32_t TakeFreshId();

    os::ThreadChecker m_thread;
    IWindowMessageHandler* m_owner;
    os::HWND m_window = nullptr;
    zk::win32::CCookieTable m_timerIds;
    // Running explicit ids, each with whether the table holds its value back from
    // the fresh ids.
    std::map<uintptr_t, bool> m_explicitIds;
};

}  // namespace ZkTorvane
