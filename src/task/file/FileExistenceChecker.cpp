/*
 * Holds a fixed set of paths and turns the hits of a background check into a file list. Create
 * filters the paths, CheckAsync wraps this object in a job and submits it, and the job later
 * returns its hits through SetResults. Hits refer to paths by index, so the path vector must not
 * change after construction. Only the cancel flag is both written and read across threads; the
 * results stay on the interface thread.
 */
#include "task/file/FileExistenceChecker.h"

#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "task/file/FileExistenceCheckJob.h"
#include "task/file/FileInfo.h"
#include "task/file/FileInfoList.h"

namespace ZkTorvane {

HRESULT CFileExistenceChecker::Create(const char16_t* const* paths, uint32_t count,
                                      const char16_t* folder, ICommandExecutorHost* host,
                                      IFileExistenceChecker** ppChecker) {
    // The out pointer must hold null on entry, so a reference already in it is not overwritten.
    // Null paths with a count of 0 pass and give a checker with nothing to test.
    if (!ppChecker || *ppChecker || !host || (!paths && count)) return E_INVALIDARG;
    const std::u16string_view folderText = os::TextView(folder);
    if (!folderText.empty() && folderText.front() != os::kPathSeparator) return E_INVALIDARG;
    std::vector<std::u16string> kept;
    for (uint32_t i = 0; i < count; ++i) {
        // Dropping entries shifts the indexes: "a", null, "", "b" is kept as "a" at 0 and "b" at
        // 1.
        if (paths[i] && paths[i][0]) kept.emplace_back(paths[i]);
    }
    os::ComPtr<CFileExistenceChecker> checker = os::ComObject<CFileExistenceChecker>::Create(
        std::move(kept), std::u16string(folderText), host);
    if (!checker) return E_FAIL;
    *ppChecker = checker.Detach();
    return S_OK;
}

CFileExistenceChecker::CFileExistenceChecker(std::vector<std::u16string> paths,
                                             std::u16string folder, ICommandExecutorHost* host)
    : m_paths(std::move(paths)), m_folder(std::move(folder)), m_host(host) {}

HRESULT CFileExistenceChecker::CheckAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = m_host->GetCommandExecutor();
    if (!executor) return E_UNEXPECTED;
    auto* job = new (std::nothrow) CFileExistenceCheckJob(this);
    if (!job) return E_OUTOFMEMORY;
    HRESULT hr = job->SetCallback(callback, static_cast<IFileExistenceChecker*>(this), cookie);
    // The check still runs and fills the results, but nobody is told when it ends.
    if (hr == E_NOINTERFACE) hr = S_OK;  // a callback of another kind is dropped
    if (FAILED(hr)) {
        delete job;
        return hr;
    }
    // A refused job is deleted by the executor and never calls back, so its code is
    // the caller's only answer.
    hr = executor->Submit(job);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CFileExistenceChecker::Cancel() {
    ZK_ASSERT_THREAD(m_thread);
    // Nothing here clears the flag again, so a check started after a cancel stops before its first
    // path.
    m_cancelled.store(1, std::memory_order_release);
    return S_OK;
}

HRESULT CFileExistenceChecker::GetExistingFileList(IFileInfoList** ppList) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppList || *ppList) return E_INVALIDARG;
    os::ComPtr<CFileInfoList> list = CFileInfoList::Create();
    if (!list) return E_FAIL;
    for (const CFileExistenceResult& result : m_results) {
        // The entry carries the path as the caller gave it, without the folder. The list is empty
        // until a check has completed.
        os::ComPtr<CFileInfo> info =
            CFileInfo::Create(result.size, 0, std::u16string(), m_paths[result.pathIndex]);
        if (!info || !list->Append(os::ComPtr<IFileInfo>(info.Get()))) return E_FAIL;
    }
    *ppList = list.Detach();
    return S_OK;
}

void CFileExistenceChecker::SetResults(std::vector<CFileExistenceResult> results) {
    ZK_ASSERT_THREAD(m_thread);
    // Replaces the earlier results, so a repeated check does not list a file twice.
    m_results = std::move(results);
}

}  // namespace ZkTorvane
