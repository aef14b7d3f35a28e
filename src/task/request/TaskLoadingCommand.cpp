/*
 * Joins a storage load command to the task manager's loading reports. LoadBasic wraps the held
 * basic and plans its load; the reports then come back to this object, which forwards them to
 * m_services.loads when there is one. The end of the load stays here: OnLoadCompleted settles one
 * result and gives it to the subclass through OnLoadFinished.
 */
#include "task/request/TaskLoadingCommand.h"

#include "task/load/LoadingTaskBasic.h"
#include "task/load/TaskLoader.h"

namespace ZkTorvane {

namespace {

os::ComPtr<CTaskLoader> MakeLoader(ITaskLoadReport* report, CSecretSealer* sealer) {
    return os::ComObject<CTaskLoader>::Create(report, sealer);
}

}  // namespace

CTaskLoadingCommand::CTaskLoadingCommand(CTaskBasic* basic, const TaskCommandServices& services,
                                         const os::IID& callbackIid)
    : CTaskLoadCommand(MakeLoader(this, services.sealer).Get()),
      CManagerLoadReport(services.loads),
      m_basic(basic),
      m_services(services),
      m_callbackIid(callbackIid) {}

HRESULT CTaskLoadingCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                         uint32_t cookie) {
    return m_callback.Set(callback, m_callbackIid, source, nullptr, cookie);
}

int CTaskLoadingCommand::LoadBasic(int32_t level) {
    os::ComPtr<ILoadingTask> task(os::ComObject<CLoadingTaskBasic>::Create(m_basic.Get()));
    return LoadTask(task.Get(), level);
}

void CTaskLoadingCommand::OnTaskLoaded(CTaskBasic* basic) {
    if (m_services.loads) m_services.loads->OnTaskLoaded(basic);
}

void CTaskLoadingCommand::OnTaskLoadFailed(CTaskBasic* basic, HRESULT result) {
    // A failure of another basic is forwarded but does not become this command's result.
    if (basic == m_basic.Get()) m_loadFailure = result;
    if (m_services.loads) m_services.loads->OnTaskLoadFailed(basic, result);
}

// A failed result wins over m_loadFailure. S_FALSE with a stored E_FAIL gives the subclass E_FAIL;
// with no stored failure it gives S_OK.
void CTaskLoadingCommand::OnLoadCompleted(HRESULT result) {
    // A command with nothing to run (the task was loaded, or pending) ends with S_FALSE.
    if (SUCCEEDED(result)) result = FAILED(m_loadFailure) ? m_loadFailure : S_OK;
    OnLoadFinished(result);
}

}  // namespace ZkTorvane
