// CVipResourceInfoStatusRequest: asks the engine whether it has accelerating
// (VIP) resources for the operator's file, how many, and the GCID it found them
// by. With the resubmit flag an unfinished answer is asked again until the
// engine has decided. Interface thread; the free processor owns it once submitted.
#pragma once

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "platform/com/Com.h"
#include "task/fileop/FileOperatorRequestTarget.h"

namespace ZkTorvane {

constexpr os::GUID kVipResourceInfoStatusRequestId =
    os::MakeGuid("85A4FD99-0799-465D-A726-46C32D720B80");

struct IVipResourceInfoStatusCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("8C09F787-0568-4825-87F1-27DF74F206BA");

protected:
    ~IVipResourceInfoStatusCallback() = default;
};

class CVipResourceInfoStatusRequest final : public CEngineRequest {
public:
    // target is held. Interface thread.
    explicit CVipResourceInfoStatusRequest(IVipResourceTarget* target);

    const os::GUID* GetTypeId() override { return &kVipResourceInfoStatusRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // S_FALSE, the callback told S_OK, when the status is 2 or 3 already; else
    // keeps the flag and answers S_OK to submit. Interface thread.
    [[nodiscard]] HRESULT Prepare(bool resubmit);

protected:
    const os::IID& GetCallbackIid() const override { return IVipResourceInfoStatusCallback::kIid; }
    // A task that skips block refresh only waits for the status; otherwise E_FAIL
    // when the status guard refuses, else the engine's question.
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    HRESULT SubmitToEngine();

    os::ComPtr<IVipResourceTarget> m_target;
    bool m_resubmit = false;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
