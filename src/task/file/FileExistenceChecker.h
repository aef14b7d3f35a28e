// CFileExistenceChecker: the paths to check, an optional folder they are relative
// to, and the results of the last completed check. The kernel creates it; its job
// (CFileExistenceCheckJob) runs on a thread of its own and hands the results over
// on the interface thread. The last reference ends it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "task/file/FileExistenceCheckerInterfaces.h"
#include "task/services/CommandExecutorHost.h"

namespace ZkTorvane {

struct CFileExistenceResult {
    uint32_t pathIndex;
    uint64_t size;
};

class CFileExistenceChecker : public IFileExistenceChecker {
public:
    using Interfaces = os::InterfaceMap<IFileExistenceChecker>;

    // A checker of the non-null, non-empty paths among count (indexes refer to the
    // kept ones). The folder (null = none) must be empty or absolute: a relative
    // folder would depend on the process's working folder. E_INVALIDARG for a bad
    // folder, null paths with a count, a null host or a bad out pointer; E_FAIL when
    // the object cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(const char16_t* const* paths, uint32_t count,
                                        const char16_t* folder, ICommandExecutorHost* host,
                                        IFileExistenceChecker** ppChecker);

    HRESULT CheckAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT Cancel() override;
    HRESULT GetExistingFileList(IFileInfoList** ppList) override;

    // For the job. Fixed after Create. Any thread.
    const std::vector<std::u16string>& GetPaths() const { return m_paths; }
    const std::u16string& GetFolder() const { return m_folder; }
    // Set by Cancel on the interface thread, polled by the job before each path.
    // Any thread.
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire) != 0; }
    // The job's completion. Interface thread.
    void SetResults(std::vector<CFileExistenceResult> results);

protected:
    CFileExistenceChecker(std::vector<std::u16string> paths, std::u16string folder,
                          ICommandExecutorHost* host);
    virtual ~CFileExistenceChecker() = default;
    CFileExistenceChecker(const CFileExistenceChecker&) = delete;
    CFileExistenceChecker& operator=(const CFileExistenceChecker&) = delete;

private:
    const std::vector<std::u16string> m_paths;
    std::vector<CFileExistenceResult> m_results;
    const std::u16string m_folder;
    // Atomic: the job polls it on its own thread.
    std::atomic<uint32_t> m_cancelled{0};
    os::ComPtr<ICommandExecutorHost> m_host;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
