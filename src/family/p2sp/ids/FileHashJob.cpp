/*
 * Hashes a task's file away from the interface thread. SetTask copies the path and marks the hash
 * as pending, Run works from that copy alone, and OnCompleted gives the outcome to the task.
 */
#include "family/p2sp/ids/FileHashJob.h"

#include "foundation/FileUtil.h"
#include "foundation/KernelResults.h"
#include "foundation/crypto/FileCid.h"

namespace ZkTorvane {

// The thread uses m_path and m_hash, so it must end before these members are destroyed; the base
// destructor would be too late.
CFileHashJob::~CFileHashJob() { StopAndWait(); }

HRESULT CFileHashJob::SetTask(ITaskIdsOwner* task) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // Null also answers 1, with nothing kept and no mark set.
    if (!task || task->GetCid()) return 1;
    m_task = os::ComPtr<ITaskIdsOwner>(task);
    m_path = task->GetFilePath();
    task->SetLocalHashPending(true);
    return 0;
}

HRESULT CFileHashJob::Run() {
    if (IsStopRequested()) return kJobStoppedEarly;
    uint8_t id[CHashId20::kSize] = {};
    uint32_t length = CHashId20::kSize;
    if (zk::win32::ComputeFileCid(m_path.c_str(), id, &length) != 0)
        return zk::win32::IsExistingFile(m_path.c_str()) ? E_FAIL : kFileNotFound;
    // The hash reads at most three samples: a stop asked for meanwhile still wins.
    if (IsStopRequested()) return kJobStoppedEarly;
    m_hash = CHashId20(id, length);
    return S_OK;
}

void CFileHashJob::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    if (!m_task) return;
    if (result == S_OK) {
        const std::optional<CHashId20> cid = m_hash;
        // An id equal to the task's present one is handed over as unchanged.
        m_task->SetCid(cid, m_task->BelongsToTaskManager() && m_task->GetCid() != cid);
    }
    m_task->SetLocalHashPending(false);
    if (result == kFileNotFound) m_task->OnFinishedFileMissing();
}

}  // namespace ZkTorvane
