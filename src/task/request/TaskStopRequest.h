// CTaskStopRequest: the command behind CTaskBasic::StopAsync. Its preparation
// moves the task towards Stopped (or ends a seeding task as Succeeded); when the
// engine task has to wind down it polls, refreshing the task every interval,
// until the status leaves StopPending. The caller's ITaskStopCallback hears the
// end. Interface thread; the free processor owns it once submitted.
#pragma once

#include "engine/EngineRequest.h"
#include "platform/com/Com.h"
#include "task/basic/TaskBasic.h"
#include "task/request/TaskRequestInterfaces.h"

namespace ZkTorvane {

constexpr os::GUID kTaskStopRequestId = os::MakeGuid("9D5403F7-6F52-4F04-8A46-2DA62C652B51");

class CTaskStopRequest final : public CEngineRequest {
public:
    // basic is held until the request is deleted. Interface thread.
    explicit CTaskStopRequest(CTaskBasic* basic);

    const os::GUID* GetTypeId() override { return &kTaskStopRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // 0: submit and poll. S_FALSE: completed at once (the callback heard S_OK).
    // E_INVALIDARG without a basic; kTaskStoppingOrWaiting while StartPending.
    // Interface thread.
    [[nodiscard]] HRESULT Prepare();

protected:
    const os::IID& GetCallbackIid() const override { return ITaskStopCallback::kIid; }
    const os::IID* GetSourceIid() const override { return &ITaskBasic::kIid; }
    // Answers its own first poll at once.
    HRESULT Submit() override { return Query(); }
    // Refreshes the task; E_PENDING while StopPending; S_OK once Stopped,
    // Succeeded or Failed; S_FALSE for any other status.
    HRESULT Query() override;
    bool IsTargetGone() override;

private:
    // Ends the request during its preparation: the callback hears S_OK.
    HRESULT CompleteAtOnce();

    os::ComPtr<CTaskBasic> m_basic;
};

}  // namespace ZkTorvane
