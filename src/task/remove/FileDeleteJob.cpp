/*
 * Works through a list of deletes on the job's thread, while filling, completion and destruction
 * stay on the interface thread. The list is set before submission and Run only reads it, so it
 * needs no lock.
 */
#include "task/remove/FileDeleteJob.h"

#include <cassert>

#include "foundation/FileDeletion.h"

namespace ZkTorvane {

CFileDeleteJob::~CFileDeleteJob() {
    ZK_ASSERT_THREAD(m_thread);
    // Run reads m_targets, so the thread must have ended before the members are destroyed.
    StopAndWait();
}

void CFileDeleteJob::SetFileList(const std::vector<RemovalTarget>& targets) {
    ZK_ASSERT_THREAD(m_thread);
    m_targets = targets;
}

HRESULT CFileDeleteJob::Run() {
    assert(!m_thread.CalledOnValidThread() && "the deletes run on the job's own thread");
    for (const RemovalTarget& target : m_targets) {
        // Stopping takes effect between two deletes; one already begun is finished first.
        if (IsStopRequested()) return kJobStoppedEarly;
        // The outcome of a single delete is not looked at, so a missing file does not end the job.
        zk::win32::DeleteFileBelow(target.root, target.relative, m_mode);
    }
    return S_OK;
}

void CFileDeleteJob::OnCompleted(HRESULT) { ZK_ASSERT_THREAD(m_thread); }

}  // namespace ZkTorvane
