// CFileExistenceCheckJob: checks a checker's paths in order on its own thread and
// hands the existing ones to the checker, then to the caller's callback, on the
// interface thread. Owned by the command processor after submission.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "task/file/FileExistenceChecker.h"
#include "task/file/FileThreadCommand.h"

namespace ZkTorvane {

inline constexpr os::GUID FileExistenceCheckJobKind =
    os::MakeGuid("77CC5FFE-8E8D-4D1B-B05F-DDB0BF19CD50");

class CFileExistenceCheckJob : public CFileThreadCommand {
public:
    // The size every found file is reported with.
    static constexpr uint64_t kUnknownSize = UINT64_MAX;
    // The longest path tested, as the combining buffer allows.
    static constexpr size_t kMaxPathLength = 1024;

    // REQUIRES: a non-null checker. Interface thread.
    explicit CFileExistenceCheckJob(CFileExistenceChecker* checker);
    ~CFileExistenceCheckJob() override;

    const os::GUID* GetTypeId() override { return &FileExistenceCheckJobKind; }
    // Keeps callback as IFileExistenceCheckCallback: S_OK, E_NOINTERFACE (nothing
    // kept) for a callback without it; null clears it. The source is the checker
    // and is ignored. Interface thread.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override;

protected:
    // S_OK after every path; kJobStoppedEarly when the cancel flag or the stop event
    // ended the loop before the last path. Job thread.
    HRESULT Run() override;
    // The results go to the checker, then the callback hears the end. Interface thread.
    void OnCompleted(HRESULT result) override;
    // Whether the tested path names a file (not a folder); exact, without
    // wildcards. Job thread.
    virtual bool PathExists(const std::u16string& path);

private:
    // The path as given, or joined to the folder; empty when longer than
    // kMaxPathLength. Job thread.
    std::u16string TestedPath(const std::u16string& path) const;

    os::ComPtr<CFileExistenceChecker> m_checker;
    os::ComPtr<IFileExistenceCheckCallback> m_callback;
    uint32_t m_cookie = 0;
    // Written only by Run, read by the completion after the thread posted it.
    std::vector<CFileExistenceResult> m_results;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
