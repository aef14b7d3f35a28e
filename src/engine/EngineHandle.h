// One engine request handle held by a request's operation layer. It is released
// with release_opt_result exactly once: when the holder lets go of it or is
// destroyed, whichever way the request ended. NoEngineOperation means "none held".
// Interface thread.
#pragma once

#include <utility>

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

class CEngineHandle {
public:
    CEngineHandle() = default;
    CEngineHandle(const CEngineHandle&) = delete;
    CEngineHandle& operator=(const CEngineHandle&) = delete;
    ~CEngineHandle() { Release(); }

    bool IsHeld() const { return m_handle != TE_NO_HANDLE; }
    te_handle Get() const { return m_handle; }
    // The out parameter of a submit; a handle held before is released first.
    te_handle* Put() {
        Release();
        return &m_handle;
    }
    // Gives the handle back to the engine (when held) and holds none.
    void Release() {
        const te_handle handle = std::exchange(m_handle, TE_NO_HANDLE);
        if (handle == TE_NO_HANDLE) return;
        if (auto release = CDownloadInterface::Functions().release_opt_result) release(handle);
    }
    // The engine no longer knows the handle (it answered NoEngineOperation): hold
    // none without releasing it.
    void Forget() { m_handle = TE_NO_HANDLE; }

private:
    te_handle m_handle = TE_NO_HANDLE;
};

// The common reading of a submit's engine answer: 0 (accepted) -> E_PENDING, else E_FAIL.
inline HRESULT MapEngineSubmitResult(int32_t answer) { return answer == 0 ? E_PENDING : E_FAIL; }

// The common reading of a query's engine answer: EngineResultPending -> E_PENDING;
// NoEngineOperation -> the handle is no longer held, noOperation; any other
// non-zero answer -> E_FAIL; 0 -> S_OK (the request maps it to its own result).
inline HRESULT MapEngineQueryResult(int32_t answer, CEngineHandle* handle,
                                    HRESULT noOperation = E_FAIL) {
    if (answer == EngineResultPending) return E_PENDING;
    if (answer == NoEngineOperation) {
        if (handle) handle->Forget();
        return noOperation;
    }
    return answer == 0 ? S_OK : E_FAIL;
}

}  // namespace ZkTorvane
