// CFailureDetailRequest: asks the engine why the extra's task failed and saves the
// mapped code. One request per extra talks to the engine at a time (the extra's
// failure-detail mark); another one meanwhile waits for the first one's code.
// Interface thread; the free processor owns it once submitted.
#pragma once

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "platform/com/Com.h"
#include "task/extra/FailureDetailTarget.h"

namespace ZkTorvane {

constexpr os::GUID kFailureDetailRequestId = os::MakeGuid("8A0A930A-8F31-4573-A0EC-AE44272B4611");

struct IFailureErrorCodeCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("14C7B896-79ED-49CE-9B60-58B543CB6C43");

protected:
    ~IFailureErrorCodeCallback() = default;
};

class CFailureDetailRequest final : public CEngineRequest {
public:
    // extra is held. Interface thread.
    explicit CFailureDetailRequest(IFailureDetailTarget* extra);
    // Clears the mark this request set, whichever way it ended.
    ~CFailureDetailRequest() override;

    const os::GUID* GetTypeId() override { return &kFailureDetailRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // S_FALSE (the callback told S_OK) when the code is known already or there is
    // nothing to ask; 0 to submit. Interface thread.
    [[nodiscard]] HRESULT Prepare();

protected:
    const os::IID& GetCallbackIid() const override { return IFailureErrorCodeCallback::kIid; }
    // Waits without an engine call while another request holds the mark; E_FAIL
    // without engine task or when the engine refuses. The answer is saved only
    // while the task is still failed (or has no basic).
    HRESULT Submit() override;
    HRESULT Query() override;

private:
    os::ComPtr<IFailureDetailTarget> m_extra;
    bool m_ownsMark = false;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
