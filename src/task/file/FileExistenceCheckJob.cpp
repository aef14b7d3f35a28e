/*
 * Joins each path of a checker to its folder and tests on a worker thread whether a file is there.
 * Run collects the hits in m_results without a lock, which holds because OnCompleted reads them
 * only once the thread has posted its end. OnCompleted then moves them into the checker and calls
 * the callback with the cookie. SetCallback has to come before submission for that call to reach
 * anyone.
 */
#include "task/file/FileExistenceCheckJob.h"

#include <cassert>

#include "platform/file/File.h"

namespace ZkTorvane {

CFileExistenceCheckJob::CFileExistenceCheckJob(CFileExistenceChecker* checker)
    : m_checker(checker) {}

CFileExistenceCheckJob::~CFileExistenceCheckJob() {
    // The wait belongs here and not in a base destructor: Run uses m_results and m_checker, which
    // are destroyed as soon as this body ends.
    ZK_ASSERT_THREAD(m_thread);
    StopAndWait();
}

HRESULT CFileExistenceCheckJob::SetCallback(os::IUnknown* callback, os::IUnknown*,
                                            uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<IFileExistenceCheckCallback> typed;
    if (callback &&
        (FAILED(callback->QueryInterface(IFileExistenceCheckCallback::kIid, typed.PutVoid())) ||
         !typed)) {
        return E_NOINTERFACE;
    }
    m_callback = std::move(typed);
    m_cookie = m_callback ? cookie : 0;
    return S_OK;
}

HRESULT CFileExistenceCheckJob::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                            uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (ppCallback) {
        os::ComPtr<os::IUnknown> callback(static_cast<os::IUnknown*>(m_callback.Get()));
        *ppCallback = callback.Detach();
    }
    if (ppSource) {
        os::ComPtr<os::IUnknown> source(static_cast<IFileExistenceChecker*>(m_checker.Get()));
        *ppSource = source.Detach();
    }
    if (pCookie) *pCookie = m_cookie;
    return S_OK;
}

std::u16string CFileExistenceCheckJob::TestedPath(const std::u16string& path) const {
    const std::u16string& folder = m_checker->GetFolder();
    std::u16string tested = folder;
    // The front() call needs a non-empty path, which the checker's Create guarantees. With '/' as
    // separator, "/a" and "b" give "/a/b", while "/a/" and "b" need nothing added.
    if (!folder.empty() && folder.back() != os::kPathSeparator &&
        path.front() != os::kPathSeparator) {
        tested += os::kPathSeparator;
    }
    tested += path;
    return tested.size() <= kMaxPathLength ? tested : std::u16string();
}

bool CFileExistenceCheckJob::PathExists(const std::u16string& path) { return os::FileExists(path); }

HRESULT CFileExistenceCheckJob::Run() {
    assert(!m_thread.CalledOnValidThread() && "the check runs on its own thread");
    const std::vector<std::u16string>& paths = m_checker->GetPaths();
    for (uint32_t i = 0; i < paths.size(); ++i) {
        if (m_checker->IsCancelled() || IsStopRequested()) return kJobStoppedEarly;
        const std::u16string tested = TestedPath(paths[i]);
        // An over-long path comes back empty and is skipped, so it counts as not existing and
        // doesn't end the run.
        if (!tested.empty() && PathExists(tested)) m_results.push_back({i, kUnknownSize});
    }
    return S_OK;
}

void CFileExistenceCheckJob::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    // Results go first so that the callback can already read the list, partial if the run stopped
    // early.
    m_checker->SetResults(std::move(m_results));
    // Kept alive across the call: the callback may drop its last other reference.
    os::ComPtr<IFileExistenceCheckCallback> callback = m_callback;
    if (callback) callback->Complete(m_checker.Get(), result, m_cookie);
}

}  // namespace ZkTorvane
