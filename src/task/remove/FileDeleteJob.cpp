#include "task/remove/FileDeleteJob.h"

#include <cassert>

#include "foundation/FileDeletion.h"

namespace ZkTorvane {

CFileDeleteJob::~CFileDeleteJob() {
    ZK_ASSERT_THREAD(m_thread);
    StopAndWait();
}

void CFileDeleteJob::SetFileList(const std::vector<std::u16string>& paths) {
    ZK_ASSERT_THREAD(m_thread);
    m_paths = paths;
}

HRESULT CFileDeleteJob::Run() {
    assert(!m_thread.CalledOnValidThread() && "the deletes run on the job's own thread");
    for (const std::u16string& path : m_paths) {
        if (IsStopRequested()) return kJobStoppedEarly;
        zk::win32::DeleteFileLongPath(path, zk::win32::kDeleteFile);
    }
    return S_OK;
}

void CFileDeleteJob::OnCompleted(HRESULT) { ZK_ASSERT_THREAD(m_thread); }

}  // namespace ZkTorvane
