/*
 * Runs a list of file copies or moves once, in the background, and answers questions about it
 * meanwhile. AddFile and RemoveFile shape the list while the state is idle; DoOperationAsync ends
 * that phase for good and hands a job to the executor. From then on the job thread reads the fixed
 * list, writes sizes and status into its atomics, and posts registered messages to the operator's
 * window, where ProcessWindowMessage passes them to the job on the interface thread. Answers go
 * the other way, through a control word and an event.
 */
#include "kernel/batch/BatchFileAsyncOperator.h"

#include <algorithm>

#include "kernel/batch/BatchFileOperationJob.h"
#include "platform/MessageLoop.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

uint64_t CBatchFileItem::ReadTotalSize() {
    uint64_t size = totalSize.load(std::memory_order_acquire);
    if (size != kUnknownSize) return size;
    // A finished move leaves no source behind, so a done item is measured at its destination.
    const std::u16string& path = status.load() == kBatchFileDone ? destination : source;
    const std::optional<uint64_t> read = os::GetFileSize(path);
    // Unknown until readable: a missing file would otherwise add all ones to the sum.
    if (!read || *read == kUnknownSize) return 0;
    // The job and a getter may read it at once: the first kept wins.
    if (totalSize.compare_exchange_strong(size, *read)) return *read;
    // The failed exchange has loaded the value kept by the other thread into size, so both callers
    // give the same number.
    return size;
}

uint32_t CBatchFileAsyncOperator::ProgressMessage() {
    static const uint32_t message =
        os::RegisterWindowMessage(u"Mabrin.Torvane.CBatchFileAsyncOperator.ProgressChangedMessage");
    return message;
}

uint32_t CBatchFileAsyncOperator::ErrorMessage() {
    static const uint32_t message =
        os::RegisterWindowMessage(u"Mabrin.Torvane.CBatchFileAsyncOperator.OperationErrorMessage");
    return message;
}

CBatchFileAsyncOperator::CBatchFileAsyncOperator(uint32_t kind, CCommandProcessor* executor,
                                                 os::IUnknown* kernel)
    : m_kind(kind), m_executor(executor), m_kernel(kernel), m_window(this) {}

HRESULT CBatchFileAsyncOperator::Create(uint32_t kind, CCommandProcessor* executor,
                                        os::IUnknown* kernel,
                                        IBatchFileAsyncOperator** ppOperator) {
    if (!ppOperator || *ppOperator || !executor) return E_INVALIDARG;
    // Another kind names no operation: such a batch could only fail every file.
    if (kind != kBatchFileCopy && kind != kBatchFileMove) return E_INVALIDARG;
    os::ComPtr<CBatchFileAsyncOperator> op =
        os::ComObject<CBatchFileAsyncOperator>::Create(kind, executor, kernel);
    if (!op) return E_OUTOFMEMORY;
    ZK_ASSERT_THREAD(op->m_thread);
    (void)ProgressMessage();
    (void)ErrorMessage();
    if (!op->m_window.Create()) return E_FAIL;
    // Kept apart from the guarded window object so that the job thread can read the handle without
    // touching m_window.
    op->m_windowHandle = op->m_window.GetHandle();
    *ppOperator = op.Detach();
    return S_OK;
}

HRESULT CBatchFileAsyncOperator::AddFile(const char16_t* source, const char16_t* destination,
                                         uint64_t tag) {
    ZK_ASSERT_THREAD(m_thread);
    if (!source || !destination) return E_INVALIDARG;
    if (m_state != kIdle) return E_FAIL;
    // The destination is the key, compared unit by unit with no path clean-up. Adding x to d with
    // tag 1 and then y to d with tag 5 leaves one item, y to d with tag 5, at its old place in the
    // list.
    for (const auto& item : m_items) {
        if (item->destination != destination) continue;
        item->tag = tag;
        // Size, progress and status belong to the old source, so they start afresh; the same
        // source again changes only the tag.
        if (item->source != source) {
            item->source = source;
            item->totalSize = CBatchFileItem::kUnknownSize;
            item->completed = 0;
            item->status = kBatchFileWaiting;
        }
        return S_FALSE;
    }
    auto item = std::make_unique<CBatchFileItem>();
    item->source = source;
    item->destination = destination;
    item->tag = tag;
    m_items.push_back(std::move(item));
    return S_OK;
}

HRESULT CBatchFileAsyncOperator::RemoveFile(const char16_t* source, const char16_t* destination) {
    ZK_ASSERT_THREAD(m_thread);
    if (!source || !destination) return E_INVALIDARG;
    if (m_state != kIdle) return E_FAIL;
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) {
        return item->source == source && item->destination == destination;
    });
    if (found == m_items.end()) return S_FALSE;
    m_items.erase(found);
    return S_OK;
}

HRESULT CBatchFileAsyncOperator::DoOperationAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Each operator runs one batch: started for good, whatever follows.
    if (m_state != kIdle) return E_FAIL;
    // Set before the checks below, so an empty list, a refused callback or a failed submission
    // uses up the operator's one run as well.
    m_state = kStarted;
    if (m_items.empty()) return S_FALSE;
    auto job = std::make_unique<CBatchFileOperationJob>(this);
    HRESULT hr = job->SetCallback(callback, static_cast<IBatchFileAsyncOperator*>(this), cookie);
    if (FAILED(hr)) return hr;
    // Taken before the move empties job, and before Submit, so a DetachJob made during that call
    // is not undone afterwards.
    m_job = job.get();
    hr = m_executor->Submit(std::move(job));
    if (hr == E_PENDING) return S_OK;
    return hr;
}

void CBatchFileAsyncOperator::SetControlAndWake(uint32_t control) {
    // Stored before the event is set: a job that wakes and then loads the word sees this answer,
    // not the one before it.
    m_control.store(control, std::memory_order_release);
    m_controlEvent.Set();
}

HRESULT CBatchFileAsyncOperator::Stop() {
    ZK_ASSERT_THREAD(m_thread);
    SetControlAndWake(kBatchFileStop);
    return S_OK;
}

HRESULT CBatchFileAsyncOperator::SetControl(uint32_t control) {
    ZK_ASSERT_THREAD(m_thread);
    SetControlAndWake(control);
    return S_OK;
}

HRESULT CBatchFileAsyncOperator::GetTotalFileSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    uint64_t total = 0;
    // An unreadable size adds 0 and is not kept, so a later call tries it again and the total may
    // grow.
    for (const auto& item : m_items) total += item->ReadTotalSize();
    *pSize = total;
    return S_OK;
}

HRESULT CBatchFileAsyncOperator::GetCompleteFileSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    uint64_t total = 0;
    for (const auto& item : m_items) total += item->completed.load(std::memory_order_acquire);
    *pSize = total;
    return S_OK;
}

HRESULT CBatchFileAsyncOperator::GetFileStatus(const char16_t* source, const char16_t* destination,
                                               uint64_t tag, uint32_t* pStatus) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pStatus) return E_INVALIDARG;
    const std::u16string_view wantedSource = os::TextView(source);
    const std::u16string_view wantedDestination = os::TextView(destination);
    bool matched = false;
    uint32_t status = kBatchFileDone;
    for (const auto& item : m_items) {
        if (!wantedSource.empty() && item->source != wantedSource) continue;
        if (!wantedDestination.empty() && item->destination != wantedDestination) continue;
        if (tag != UINT64_MAX && item->tag != tag) continue;
        const uint32_t itemStatus = item->status.load(std::memory_order_acquire);
        // The first difference settles it: items at 2 and 0 give 1, while two at 0 give 0.
        if (matched && itemStatus != status) {
            *pStatus = kBatchFileInProgress;
            return S_OK;
        }
        matched = true;
        status = itemStatus;
    }
    *pStatus = matched ? status : kBatchFileDone;
    return matched ? S_OK : E_FAIL;
}

HRESULT CBatchFileAsyncOperator::GetErrorInfo(uint32_t* pError, os::BSTR* pSource,
                                              os::BSTR* pDestination, uint64_t* pTag) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pError || !pSource || *pSource || !pDestination || *pDestination || !pTag)
        return E_INVALIDARG;
    uint32_t error;
    size_t index;
    {
        // Both fields are copied under one lock, so a code is never paired with the item of
        // another failure. The strings are made after it is released.
        os::MutexLock lock(m_errorMutex);
        error = m_error;
        index = m_errorItem;
    }
    *pError = error;
    if (error == 0 || index >= m_items.size()) return S_OK;
    const CBatchFileItem& item = *m_items[index];
    os::BSTR source = os::SysAllocString(item.source);
    os::BSTR destination = os::SysAllocString(item.destination);
    // One of the two may have been made, so both are freed, which does nothing for null; the
    // string outputs stay null.
    if (!source || !destination) {
        os::SysFreeString(source);
        os::SysFreeString(destination);
        return E_OUTOFMEMORY;
    }
    *pSource = source;
    *pDestination = destination;
    *pTag = item.tag;
    return S_OK;
}

void CBatchFileAsyncOperator::SetLastError(uint32_t error, size_t item) {
    os::MutexLock lock(m_errorMutex);
    m_error = error;
    m_errorItem = item;
}

void CBatchFileAsyncOperator::DetachJob(CBatchFileOperationJob* job) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_job == job) m_job = nullptr;
}

// lParam carries the job's address and is compared as a number, never followed, so a late message
// cannot reach a job that DetachJob has let go. Such a message still counts as handled; one that
// is neither of the two is left to others.
bool CBatchFileAsyncOperator::ProcessWindowMessage(os::HWND, uint32_t message, os::WPARAM,
                                                   os::LPARAM lParam, os::LRESULT* pResult,
                                                   uint32_t mapId) {
    ZK_ASSERT_THREAD(m_thread);
    if (mapId != 0 || (message != ProgressMessage() && message != ErrorMessage())) return false;
    *pResult = 0;
    // A message of a job already gone names nothing any more.
    if (!m_job || lParam != reinterpret_cast<os::LPARAM>(m_job)) return true;
    // Kept alive across the callback, which may drop the caller's last reference.
    const os::ComPtr<CBatchFileAsyncOperator> self(this);
    m_job->OnPostedMessage(message == ErrorMessage());
    return true;
}

}  // namespace ZkTorvane
