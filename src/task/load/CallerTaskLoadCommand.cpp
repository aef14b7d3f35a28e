/*
 * Passes what the loader reports on to one caller's callback. A loaded task is handed over as an
 * ITask, and both ways a load can end, nothing to load or completion, go through Complete of the
 * same holder.
 */
#include "task/load/CallerTaskLoadCommand.h"

#include "task/basic/TaskBasic.h"
#include "task/load/TaskLoader.h"

namespace ZkTorvane {

CCallerTaskLoadCommand::CCallerTaskLoadCommand(ITaskLoadReport* loads, CSecretSealer* sealer)
    : CTaskLoadCommand(
          os::ComObject<CTaskLoader>::Create(static_cast<ITaskLoadReport*>(this), sealer).Get()),
      CManagerLoadReport(loads) {}

// Called in this body because m_callback still exists here and virtual calls still reach this
// class's overrides; a base class destructor would run too late for both.
CCallerTaskLoadCommand::~CCallerTaskLoadCommand() { CompleteIfDropped(); }

HRESULT CCallerTaskLoadCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                            uint32_t cookie) {
    return m_callback.Set(callback, source, cookie);
}

void CCallerTaskLoadCommand::OnTaskLoaded(CTaskBasic* basic) {
    auto callback = m_callback.GetCallback();
    if (!callback) return;
    os::ComPtr<ITask> task;
    if (FAILED(basic->GetTask(task.Put())) || !task) return;
    (void)callback->ItemLoaded(m_callback.GetSource(), m_callback.GetCookie(), task.Get());
}

void CCallerTaskLoadCommand::OnNothingToLoad(HRESULT result) { m_callback.Complete(result); }

void CCallerTaskLoadCommand::OnLoadCompleted(HRESULT result) { m_callback.Complete(result); }

}  // namespace ZkTorvane
