// The common layer of every engine request: a timed command of the free processor
// that submits when it executes, polls its query every interval on the interface
// thread until the query answers or the time-out passes, completes once and then
// finishes (the processor deletes it; the operation layer's destructor releases
// the engine handles). Interface thread throughout.
//
// States and the functions that move them:
//   created -> Execute: Submit answers E_PENDING -> polling (StartTimer)
//                       Submit answers >= 0     -> completed at once (OnCompleted), deleted
//                       Submit answers < 0      -> refused, deleted without completion
//   polling -> OnTick: Query answers E_PENDING -> polling
//                      any other answer / time-out / target gone -> completed -> Finish
//                      (a tick nested in Query completes only; the outer tick finishes,
//                      whatever its own Query answered)
//   any state -> processor Stop -> deleted without completion (also from inside a
//                call-out of a tick: the tick then touches nothing of the request)
#pragma once

#include <cstdint>

#include "foundation/KernelResults.h"
#include "foundation/command/TimedCommand.h"
#include "platform/WeakPtr.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CEngineAsyncOperation : public CTimedCommand {
public:
    // interval: ms between polls; timeout: ms until the request gives up, 0 = never.
    CEngineAsyncOperation(uint32_t intervalMs, uint32_t timeoutMs);

    int IsKindOf(const os::GUID& kind) override;
    // Submits; see the state list above for the answers.
    HRESULT Execute() override;
    // 1 while the request should be ticked. For requests bound to a task the
    // liveness check runs here: a gone target only marks the request, which its
    // next tick completes with kEngineRequestTaskGone and finishes, so that nothing
    // is deleted while the processor is asking for priorities.
    int32_t GetPriority() override;

    bool IsCompleted() const { return m_completed != 0; }

protected:
    void OnTick(bool timedOut) override;

    // The request's engine submit: E_PENDING when the engine accepted and an answer
    // is to be polled for; a value >= 0 when the answer is there at once; a failure
    // when refused.
    virtual HRESULT Submit() = 0;
    // One poll: E_PENDING while the engine works; any other value ends the request.
    virtual HRESULT Query() = 0;
    // The result of a time-out.
    virtual HRESULT GetTimeoutResult() { return kEngineRequestTimedOut; }
    // Called once per request with its result.
    virtual void OnCompleted(HRESULT result) = 0;
    // True when the task or extra the request is bound to is gone (task-bound
    // requests override it).
    virtual bool IsTargetGone() { return false; }

    // Completes the request once with result (no effect when already completed).
    // False when the completion call-back deleted the request (by shutting the
    // executor down): nothing of it may be touched then. Interface thread.
    bool Complete(HRESULT result);

    void AssertValidState() const;
    os::ThreadChecker m_threadChecker;

private:
    const uint32_t m_interval;
    const uint32_t m_timeout;
    uint32_t m_queryDepth = 0;
    uint32_t m_completed = 0;
    HRESULT m_result = S_OK;  // the result the request completed with
    bool m_targetGone = false;
    // Every call-out of a tick (Query, the time-out result, the completion) may
    // reach a call-back that shuts the executor down, which deletes the request
    // while its own tick still runs: the tick checks a weak pointer after each.
    os::WeakPtrFactory<CEngineAsyncOperation> m_weakFactory{this};
};

}  // namespace ZkTorvane
