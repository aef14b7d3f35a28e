/*
 * Carries a batch's files across one by one on the job's own thread and reports to the callback on
 * the interface thread. Run takes the items in order through RunItem; progress and errors travel
 * as window messages, which OnPostedMessage turns into callbacks. The operator's control and its
 * event bring the answers back. m_pending counts the messages still under way, so that Run does
 * not return, in the normal course, before they are handled.
 */
#include "kernel/batch/BatchFileOperationJob.h"

#include <cassert>

#include "foundation/KernelResults.h"
#include "kernel/batch/BatchFileTransfer.h"
#include "platform/MessageLoop.h"

namespace ZkTorvane {

CBatchFileOperationJob::CBatchFileOperationJob(CBatchFileAsyncOperator* op) : m_operator(op) {}

CBatchFileOperationJob::~CBatchFileOperationJob() {
    ZK_ASSERT_THREAD(m_thread);
    // Stopping comes first: Run uses the operator and this object from the job thread, so the
    // operator is detached only when that thread is through.
    StopAndWait();
    m_operator->DetachJob(this);
    // Dropped unhandled by the kernel's shut-down: the caller still hears the end.
    if (m_executed && !m_completed) OnCompleted(kBatchFileOperationStopped);
}

HRESULT CBatchFileOperationJob::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                            uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_callback.Set(callback, source, cookie);
}

HRESULT CBatchFileOperationJob::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                            uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (ppCallback) {
        os::ComPtr<IBatchFileAsyncOperatorCallback> callback = m_callback.GetCallback();
        os::ComPtr<os::IUnknown> held(static_cast<os::IUnknown*>(callback.Get()));
        *ppCallback = held.Detach();
    }
    if (ppSource) {
        os::ComPtr<os::IUnknown> source(m_callback.GetSource());
        *ppSource = source.Detach();
    }
    if (pCookie) *pCookie = m_callback.GetCookie();
    return S_OK;
}

HRESULT CBatchFileOperationJob::Execute() {
    ZK_ASSERT_THREAD(m_thread);
    m_executed = true;
    return CFileThreadCommand::Execute();
}

bool CBatchFileOperationJob::IsStopping() const {
    return m_operator->GetControl() == kBatchFileStop || IsStopRequested();
}

HRESULT CBatchFileOperationJob::Run() {
    assert(!m_thread.CalledOnValidThread() && "the batch runs on the job's own thread");
    CBatchFileAsyncOperator* op = m_operator.Get();
    for (const auto& item : op->GetItems()) (void)item->ReadTotalSize();
    HRESULT result = S_OK;
    // A skipped item answers S_OK like a finished one, so a batch of three with the second skipped
    // still runs the third and ends with S_OK.
    for (size_t i = 0; i < op->GetItems().size() && result == S_OK; ++i) result = RunItem(i);
    WaitForPostedMessages();
    return result;
}

HRESULT CBatchFileOperationJob::RunItem(size_t index) {
    CBatchFileAsyncOperator* op = m_operator.Get();
    CBatchFileItem& item = *op->GetItems()[index];
    const auto progress = [this, &item](uint64_t copied) { return OnProgress(item, copied); };
    for (;;) {
        if (IsStopping()) return kBatchFileOperationStopped;
        op->SetLastError(0, index);
        const uint32_t error = op->GetKind() == kBatchFileMove
                                   ? MoveFileNoReplace(item.source, item.destination, progress)
                                   : CopyFileNoReplace(item.source, item.destination, progress);
        if (error == 0) {
            const uint64_t total = item.ReadTotalSize();
            // A plain rename never calls the progress routine, so a renamed file's size is first
            // announced here. After a copy whose last progress already gave the total, the
            // exchange finds no change and posts nothing more.
            if (item.completed.exchange(total) != total) Post(op->ProgressMessage());
            item.status = kBatchFileDone;
            return S_OK;
        }
        op->SetLastError(error, index);
        // A failed file leaves nothing under the destination's name: what is
        // there now is someone else's and stays, whatever the controller says.
        if (!IsStopping()) {
            // Only an answer given after this error counts.
            op->GetControlEvent()->Reset();
            // Posted after the reset: the other way round, an answer given at once would be wiped
            // out by the reset and the wait below would miss it.
            Post(op->ErrorMessage());
            WaitForControl();
        }
        if (IsStopping()) return kBatchFileOperationStopped;
        const uint32_t control = op->GetControl();
        if (control == kBatchFileSkip || control == kBatchFileSkipToo) return S_OK;
    }
}

// False makes the transfer fail as cancelled; RunItem then finds IsStopping true and ends the
// batch without posting an error.
bool CBatchFileOperationJob::OnProgress(CBatchFileItem& item, uint64_t copied) {
    if (IsStopping()) return false;
    item.status = kBatchFileInProgress;
    if (item.completed.exchange(copied) != copied) Post(m_operator->ProgressMessage());
    return true;
}

void CBatchFileOperationJob::Post(uint32_t message) {
    // Counted before posting, because the interface thread may handle the message before
    // PostMessage returns; its decrement would then take the unsigned count from 0 to 4294967295.
    // A failed post takes the count back.
    m_pending.fetch_add(1, std::memory_order_acq_rel);
    if (!os::PostMessage(m_operator->GetWindowHandle(), message, 0,
                         reinterpret_cast<os::LPARAM>(this)))
        m_pending.fetch_sub(1, std::memory_order_acq_rel);
}

void CBatchFileOperationJob::WaitForControl() {
    (void)os::WaitAny({m_operator->GetControlEvent(), GetStopEvent()}, os::kInfinite);
}

void CBatchFileOperationJob::WaitForPostedMessages() {
    // Every callback comes before Complete; only the kernel's shut-down, which
    // handles no more messages, ends the wait early.
    while (m_pending.load(std::memory_order_acquire) != 0 && !IsStopRequested())
        (void)GetStopEvent()->Wait(1);
}

void CBatchFileOperationJob::OnPostedMessage(bool error) {
    ZK_ASSERT_THREAD(m_thread);
    if (auto callback = m_callback.GetCallback()) {
        if (error) {
            (void)callback->ErrorOccured(m_callback.GetSource(), m_callback.GetCookie());
        } else {
            (void)callback->Changed(m_callback.GetSource(), m_callback.GetCookie());
        }
    }
    // Lowered only after the callback has returned, and also when there is no callback: the job
    // thread waits for zero before it lets the batch end.
    m_pending.fetch_sub(1, std::memory_order_acq_rel);
}

void CBatchFileOperationJob::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    m_completed = true;
    m_callback.Complete(result);
}

}  // namespace ZkTorvane
