// CBatchFileOperationJob: runs an operator's batch on a thread of its own, item
// after item, and tells the caller's callback on the interface thread of
// progress ("Changed"), of each failed file ("ErrorOccured", after which it
// waits for the operator's control) and of the end ("Complete"). Made by the
// operator; owned by the command processor after submission.
//
// An item's steps (Run):
//   waiting --transfer starts--> in progress (progress routine) --done--> done
//   a failure --> error posted, wait --control 0/3--> next item
//                                    --control 1 or job stop--> batch stopped
//                                    --any other control--> the same item again
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/command/AsyncCallbackHolder.h"
#include "kernel/batch/BatchFileAsyncOperator.h"
#include "platform/sync/ThreadChecker.h"
#include "task/file/FileThreadCommand.h"

namespace ZkTorvane {

inline constexpr os::GUID BatchFileOperationJobKind =
    os::MakeGuid("3E7A9C41-5B2D-4F86-9D13-C84E6A0B2F57");

class CBatchFileOperationJob final : public CFileThreadCommand {
public:
    // REQUIRES: a non-null operator (kept). Interface thread.
    explicit CBatchFileOperationJob(CBatchFileAsyncOperator* op);
    // A job that ran but whose end was never handled (the kernel's shut-down
    // dropped it) completes with kBatchFileOperationStopped. Interface thread.
    ~CBatchFileOperationJob() override;

    const os::GUID* GetTypeId() override { return &BatchFileOperationJobKind; }
    // Keeps callback as IBatchFileAsyncOperatorCallback with the operator as
    // source; E_NOINTERFACE (nothing kept) for a callback without it. Interface thread.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override;
    HRESULT Execute() override;

    // One of the job's posted messages arrived: Changed or ErrorOccured, then
    // it counts as handled. Interface thread.
    void OnPostedMessage(bool error);

protected:
    // S_OK after the last item; kBatchFileOperationStopped after Stop or the
    // job's stop. Job thread.
    HRESULT Run() override;
    // Complete (operator, result, cookie). Interface thread.
    void OnCompleted(HRESULT result) override;

private:
    // The item until it is done or the control moves on: S_OK, or
    // kBatchFileOperationStopped. Job thread.
    HRESULT RunItem(size_t index);
    // The progress routine: false (cancel) once stopping. Job thread.
    bool OnProgress(CBatchFileItem& item, uint64_t copied);
    // Stop was asked, by the operator's control or the job's stop event. Any thread.
    bool IsStopping() const;
    // Posts one of the operator's messages, counted until handled. Job thread.
    void Post(uint32_t message);
    // Waits until the controller answers a failed file or the job stops. Job thread.
    void WaitForControl();
    // Waits until every posted message was handled, or the job stops. Job thread.
    void WaitForPostedMessages();

    os::ComPtr<CBatchFileAsyncOperator> m_operator;
    CAsyncCallbackHolder<IBatchFileAsyncOperatorCallback> m_callback;
    // Posted by the job thread, handled on the interface thread.
    std::atomic<uint32_t> m_pending{0};
    bool m_executed = false;
    bool m_completed = false;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
