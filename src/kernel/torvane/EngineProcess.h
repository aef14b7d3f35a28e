// CEngineProcess: the kernel's start and stop of the engine. init_u answers 0
// once per start (a second call is refused, so a retry after a later start-up
// step failed leaves the engine as it is); the engine's process thread runs
// once per process, whichever kernel starts it; the engine's state call-back
// (CEngineCrashState) marks a crash, and nothing polls a crashed engine. Owned by the kernel
// object; interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CEngineProcess final {
public:
    CEngineProcess() = default;
    CEngineProcess(const CEngineProcess&) = delete;
    CEngineProcess& operator=(const CEngineProcess&) = delete;

    // Starts the engine unless this kernel started it (its state call-back,
    // init_u with the hub proxy record, the client), and its process thread when
    // withProcessThread: S_OK; kProxyTypeInvalid or E_FAIL when the engine
    // refused, with nothing started. Interface thread.
    [[nodiscard]] HRESULT Start(bool withProcessThread, const te_proxy_record& hubProxy);
    // The process thread, once this kernel has started the engine. Interface thread.
    void StartProcessThread();
    // The process thread, unless this process started it. Interface thread.
    static void StartProcessThreadOnce();
    // Stops the engine when asked or when this kernel started it; the next
    // Start starts it afresh. Interface thread.
    void Stop(bool startedWithEngine);
    // False while the engine is marked crashed or its process thread has not run.
    // Interface thread.
    static bool IsRunning();

private:
    // init_u answered 0 and no uninit followed.
    bool m_started GUARDED_BY(m_thread) = false;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
