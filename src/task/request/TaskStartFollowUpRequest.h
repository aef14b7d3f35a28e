// CTaskStartFollowUpRequest: what a start command leaves behind once it has
// started the engine task: it refreshes the task every interval until its status
// leaves StartPending and tells the start's ITaskStartCallback how the start
// ended. Interface thread; the free processor owns it once submitted.
#pragma once

#include "engine/EngineRequest.h"
#include "foundation/KernelResults.h"
#include "platform/com/Com.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

constexpr os::GUID kTaskStartFollowUpRequestId =
    os::MakeGuid("EA21863B-6164-4934-A0E4-31965E0A7181");

class CTaskStartFollowUpRequest final : public CEngineRequest {
public:
    // storedResult: the start's own result, answered in place of a status that
    // left StartPending when it is not S_OK. basic is held. Interface thread.
    CTaskStartFollowUpRequest(CTaskBasic* basic, HRESULT storedResult);

    const os::GUID* GetTypeId() override { return &kTaskStartFollowUpRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // The answer for the basic's status now: E_PENDING while StartPending; else the
    // stored result when not S_OK; else Started S_OK, StartWaiting kAlreadyStartWaiting,
    // Succeeded or Seeding kTaskAlreadyComplete, Failed E_FAIL, any other S_FALSE.
    // Interface thread.
    HRESULT ResultOfStatus() const;

protected:
    const os::IID& GetCallbackIid() const override { return ITaskStartCallback::kIid; }
    const os::IID* GetSourceIid() const override { return &ITaskBasic::kIid; }
    HRESULT Submit() override { return Query(); }
    // Refreshes the task, then ResultOfStatus.
    HRESULT Query() override;
    bool IsTargetGone() override;

private:
    os::ComPtr<CTaskBasic> m_basic;
    const HRESULT m_storedResult;
};

}  // namespace ZkTorvane
