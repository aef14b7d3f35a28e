#include "kernel/torvane/EngineProcess.h"

#include <atomic>

#include "engine/DownloadInterface.h"
#include "foundation/KernelResults.h"

namespace ZkTorvane {

namespace {

// The engine's process thread runs once per process, whichever kernel starts it.
bool g_processThreadStarted = false;
// Set by the engine's crash call-back, on an engine thread; cleared when the
// engine is started again. Nothing polls the engine while it is set.
std::atomic<bool> g_engineCrashed{false};

// The engine's state call-back, on an engine thread: a crash (code 0) marks the
// engine crashed; no restart until the kernel handles crashes.
int32_t EngineStateCallback(int32_t code, uint32_t /*value*/, uint8_t* restart) {
    if (code == 0) g_engineCrashed = true;
    if (restart) *restart = 0;
    return 0;
}

}  // namespace

HRESULT CEngineProcess::Start(bool withProcessThread) {
    ZK_ASSERT_THREAD(m_thread);
    // A retry after a later step failed finds the engine started, and init_u
    // refuses a second call: only the process thread may still be due.
    const bool fresh = !m_started;
    if (fresh) {
        // No hub proxy set: a record of zeros, proxy type 0.
        const te_proxy_record hubProxy{};
        if (CallEngine<&EngineFunctionTable::register_callback_func>(&EngineStateCallback) != 0)
            return E_FAIL;
        const int32_t answer = CallEngine<&EngineFunctionTable::init_u>(&hubProxy);
        // -1: the engine refused the proxy record's type.
        if (answer == -1) return kProxyTypeInvalid;
        if (answer != 0) return E_FAIL;
        m_started = true;
        g_engineCrashed = false;
    }
    if (withProcessThread) StartProcessThreadOnce();
    if (fresh) (void)CallEngine<&EngineFunctionTable::register_client>();
    return S_OK;
}

void CEngineProcess::StartProcessThread() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_started) StartProcessThreadOnce();
}

void CEngineProcess::StartProcessThreadOnce() {
    if (g_processThreadStarted) return;
    g_processThreadStarted = true;
    (void)CallEngine<&EngineFunctionTable::start_process_thread>();
}

void CEngineProcess::Stop(bool startedWithEngine) {
    ZK_ASSERT_THREAD(m_thread);
    if (startedWithEngine || m_started) (void)CallEngine<&EngineFunctionTable::uninit>();
    m_started = false;
}

bool CEngineProcess::IsRunning() { return g_processThreadStarted && !g_engineCrashed; }

}  // namespace ZkTorvane
