#include "kernel/taskmgr/TaskDestroyJob.h"

#include <cassert>
#include <utility>

#include "kernel/tasks/TaskKeeper.h"
#include "task/remove/TaskDetach.h"

namespace ZkTorvane {

CTaskDestroyJob::CTaskDestroyJob(ITaskDestroyJobOwner* manager, DestroyedTaskMap tasks, int mode,
                                 bool allDone)
    : m_manager(manager), m_tasks(std::move(tasks)), m_mode(mode), m_allDone(allDone) {}

CTaskDestroyJob::~CTaskDestroyJob() {
    ZK_ASSERT_THREAD(m_thread);
    StopAndWait();
    // Deleted before its result was handled (refused at submission, or dropped
    // by a stop): the rows are gone all the same, so the tasks still leave and
    // the caller hears how far the files went.
    if (!m_tasks.empty()) Finish(E_ABORT);
}

HRESULT CTaskDestroyJob::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                     uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_callback.Set(callback, source, cookie);
}

HRESULT CTaskDestroyJob::Run() {
    assert(!m_thread.CalledOnValidThread() && "the deletes run on the job's own thread");
    // Only the removers and the flags beside them are touched here: the basics'
    // counts belong to the interface thread. A stop does not cut the deletes
    // short: the rows are gone, and a file left now no task would ever name.
    for (auto& [id, task] : m_tasks) {
        task.remover->DeleteFiles(m_mode);
        task.deleted = true;
    }
    return S_OK;
}

void CTaskDestroyJob::OnCompleted(HRESULT result) { Finish(result); }

void CTaskDestroyJob::Finish(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    DestroyedTaskMap tasks;
    tasks.swap(m_tasks);
    // The rows are gone whatever the job did: every task leaves the kernel.
    for (auto& [id, task] : tasks) {
        CTaskBasic* basic = task.basic.Get();
        DetachTask(basic, m_manager->GetDetachTarget());
        const std::vector<RemovalTarget>& postponed = task.remover->GetCollectedTargets();
        if (task.pinCount > 0) {
            // The files go with the pin first, so that the deletion's own unpin,
            // when it is the last, deletes them too.
            if (m_mode != 0) (void)m_manager->SetPendingFileDeletion(basic, postponed, m_mode);
            (void)m_manager->UnpinTask(basic);
        }
        // Files waiting for the last pin count as files left.
        const bool done = task.deleted && task.remover->GetResult() != 0 && postponed.empty();
        if (!done) m_allDone = false;
        if (auto callback = m_callback.GetCallback()) {
            for (uint32_t i = 0; i < task.reports; ++i)
                (void)callback->ItemDestroyed(m_callback.GetSource(),
                                              static_cast<ITaskBasic*>(basic),
                                              done ? S_OK : S_FALSE, m_callback.GetCookie());
        }
        // Reported: what a caller still holds of the task is cut from the kernel.
        CTaskKeeper::UnlinkTaskObject(basic);
    }
    if (FAILED(result)) {
        m_callback.Complete(result);
        return;
    }
    m_callback.Complete(m_allDone ? S_OK : S_FALSE);
}

}  // namespace ZkTorvane
