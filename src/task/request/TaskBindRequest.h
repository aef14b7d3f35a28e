// CTaskBindRequest: the command behind StartBindTaskAsync. Kind 1 has the engine
// create a transfer task from the two values and waits until it exists; kind 2
// binds the engine task the first value names. Either way it then queues the
// task's start on that engine task, which reports to the bind's callback. Interface
// thread; the free processor owns it once submitted.
#pragma once

#include <cstdint>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "foundation/KernelResults.h"
#include "platform/com/Com.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

constexpr os::GUID kTaskBindRequestId = os::MakeGuid("EA21863B-6164-4934-A0E4-31965E0A7181");

class CTaskBindRequest final : public CEngineRequest {
public:
    // basic is held. Interface thread.
    CTaskBindRequest(CTaskBasic* basic, int32_t first, int32_t second, int32_t kind);
    // A transfer task the engine created for this request and that no start took
    // over is deleted.
    ~CTaskBindRequest() override;

    const os::GUID* GetTypeId() override { return &kTaskBindRequestId; }
    int IsKindOf(const os::GUID& kind) override;

    // Always 0: everything happens when the request runs. Interface thread.
    [[nodiscard]] HRESULT Prepare() { return S_OK; }

protected:
    const os::IID& GetCallbackIid() const override { return ITaskStartCallback::kIid; }
    const os::IID* GetSourceIid() const override { return &ITaskBasic::kIid; }
    // Kind 1: submit_create_transfer_task_opt; kEngineTaskNotCreated when refused.
    // Then answers its own first poll.
    HRESULT Submit() override;
    // E_PENDING while the engine creates the task; kEngineTaskNotCreated when it
    // did not; else the answer of the queued start. A start that was queued has the
    // callback, so the bind's own completion then calls nobody.
    HRESULT Query() override;
    bool IsTargetGone() override;

private:
    os::ComPtr<CTaskBasic> m_basic;
    const int32_t m_first;
    const int32_t m_second;
    const int32_t m_kind;
    int32_t m_engineTaskId = NoEngineTask;
    // The engine task this request created, until a start takes it over.
    int32_t m_createdEngineTask = NoEngineTask;
    CEngineHandle m_handle;
};

}  // namespace ZkTorvane
