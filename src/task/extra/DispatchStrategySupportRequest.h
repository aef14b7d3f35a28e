// CDispatchStrategySupportRequest: asks the engine whether the extra's engine
// task supports the play-dispatch strategy and stores the answer in the extra.
// Interface thread; the free processor owns it once submitted.
#pragma once

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "platform/com/Com.h"
#include "task/extra/DispatchSupportTarget.h"

namespace ZkTorvane {

constexpr os::GUID kDispatchStrategySupportRequestId =
    os::MakeGuid("C9F10582-1706-46B8-B978-D7BDD22EE8DF");

struct IPlayDispatchSupportedCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("ACD2791E-381B-497A-8C31-7092B1CE8685");

protected:
    ~IPlayDispatchSupportedCallback() = default;
};

class CDispatchStrategySupportRequest final : public CEngineRequest {
public:
    // extra is held. Interface thread.
    explicit CDispatchStrategySupportRequest(IDispatchSupportTarget* extra);

    const os::GUID* GetTypeId() override { return &kDispatchStrategySupportRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // 0 to submit while the extra's answer is unknown; S_FALSE (the callback told
    // S_OK) when it is known; kNoEngineTaskForOperation (nobody told) for a task
    // without engine task. Interface thread.
    [[nodiscard]] HRESULT Prepare();

protected:
    const os::IID& GetCallbackIid() const override { return IPlayDispatchSupportedCallback::kIid; }
    // E_FAIL without engine task or when the engine refuses.
    HRESULT Submit() override;
    // The engine's 1 is supported, its 0 still undetermined (the extra keeps its
    // unknown state), anything else not supported.
    HRESULT Query() override;

private:
    os::ComPtr<IDispatchSupportTarget> m_extra;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
