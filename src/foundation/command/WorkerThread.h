// One operating-system thread running an entry's ThreadMain; the only place where
// the kernel creates threads. Never terminated: Close waits for the thread.
// Owned by the object that started it.
#pragma once

#include <cstdint>

#include "platform/sync/Sync.h"

namespace ZkTorvane {

class IThreadEntry {
public:
    // The thread's body; its answer is the thread's exit code. Worker thread.
    virtual uint32_t ThreadMain(uint32_t* pState, uint32_t parameter) = 0;

protected:
    ~IThreadEntry() = default;
};

class CWorkerThread final {
public:
    CWorkerThread(IThreadEntry* entry, uint32_t parameter)
        : m_entry(entry), m_parameter(parameter) {}
    // Waits for a thread still running.
    ~CWorkerThread() { Close(); }
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Clears the state word and starts the entry on a new thread; false when the
    // system refuses or a thread is held already.
    bool Start();
    // True when no thread is held or it ended within the time-out.
    bool Join(uint32_t timeoutMs);
    // Waits for the thread to end, then lets go of it.
    void Close();

private:
    IThreadEntry* const m_entry;
    const uint32_t m_parameter;
    uint32_t m_state = 0;
    os::Thread m_thread;
};

}  // namespace ZkTorvane
