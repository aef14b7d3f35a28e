#include "kernel/torvane/EngineProcess.h"

#include "engine/DownloadInterface.h"
#include "foundation/KernelResults.h"
#include "kernel/crash/EngineCrashState.h"

namespace ZkTorvane {

namespace {

// The engine's process thread runs once per process, whichever kernel starts it.
bool g_processThreadStarted = false;

}  // namespace

HRESULT CEngineProcess::Start(bool withProcessThread, const te_proxy_record& hubProxy) {
    ZK_ASSERT_THREAD(m_thread);
    // A retry after a later step failed finds the engine started, and init_u
    // refuses a second call: only the process thread may still be due.
    const bool fresh = !m_started;
    if (fresh) {
        if (CallEngine<&EngineFunctionTable::register_callback_func>(
                &CEngineCrashState::EngineStateCallback) != 0)
            return E_FAIL;
        const int32_t answer = CallEngine<&EngineFunctionTable::init_u>(&hubProxy);
        // -1: the engine refused the proxy record's type.
        if (answer == -1) return kProxyTypeInvalid;
        if (answer != 0) return E_FAIL;
        m_started = true;
        CEngineCrashState::Get().ClearCrashed();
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

bool CEngineProcess::IsRunning() {
    return g_processThreadStarted && !CEngineCrashState::Get().IsCrashed();
}

}  // namespace ZkTorvane
