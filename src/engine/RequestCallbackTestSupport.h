// A test callback for the engine requests: answers every request callback
// interface and records each completion it hears. Interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/KernelAsyncRequests.h"

namespace ZkTorvane::testing {

// Nine interfaces each bring a Complete with the same signature, and the one override below serves
// them all. Whichever of the nine IIDs a holder queries for, the completion lands in the same
// three lists.
class CRecordingRequestCallback : public IUploadDataBytesCallback,
                                  public IDownloadDataBytesCallback,
                                  public IDefaultListenPortCallback,
                                  public IScoreAndLevelCallback,
                                  public IProcessProtectStatusCallback,
                                  public IProcessProtectRecordCallback,
                                  public I3rdSpeedLimitStatusCallback,
                                  public ISetDcdnQuotaCallback,
                                  public IVerifyProxyCallback {
public:
    using Interfaces =
        os::InterfaceMap<IUploadDataBytesCallback, IDownloadDataBytesCallback,
                         IDefaultListenPortCallback, IScoreAndLevelCallback,
                         IProcessProtectStatusCallback, IProcessProtectRecordCallback,
                         I3rdSpeedLimitStatusCallback, ISetDcdnQuotaCallback, IVerifyProxyCallback>;
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        // Entry i of the three lists belongs to one call, so the three pushes stay together.
        sources.push_back(source);
        results.push_back(result);
        cookies.push_back(cookie);
        return S_OK;
    }
    // The object to hand a request as its callback.
    os::IUnknown* Unknown() { return static_cast<IUploadDataBytesCallback*>(this); }

    // Kept without a reference: compare these pointers, but do not call through one whose object
    // may be gone.
    std::vector<os::IUnknown*> sources;
    std::vector<HRESULT> results;
    std::vector<uint32_t> cookies;

protected:
    // Protected, so code outside cannot delete the object through this class or declare it as a
    // plain local.
    ~CRecordingRequestCallback() = default;
};

}  // namespace ZkTorvane::testing
