// CBatchFileAsyncOperator: a list of files to copy (kind 0) or move (kind 1),
// run once as one CBatchFileOperationJob on a thread of its own, whose
// progress and failed files reach the interface thread through this object's
// own window. After a failed file the job waits for SetControl or Stop (or
// the kernel's shut-down), on an event of this operator alone. Made by the
// kernel; its last reference ends it (the job holds one while it runs).
// Interface thread, unless a method says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"
#include "kernel/batch/BatchFileAsyncOperatorInterfaces.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CBatchFileOperationJob;

enum BatchFileKind : uint32_t {
    kBatchFileCopy = 0,
    kBatchFileMove = 1,
};

// One file of the batch. The paths and the tag change only before the batch
// starts; the job thread writes the sizes and the status, which the getters
// read meanwhile, so those are atomic.
struct CBatchFileItem {
    static constexpr uint64_t kUnknownSize = UINT64_MAX;

    std::u16string source;
    std::u16string destination;
    uint64_t tag;
    std::atomic<uint64_t> totalSize{kUnknownSize};
    std::atomic<uint64_t> completed{0};
    std::atomic<uint32_t> status{kBatchFileWaiting};

    // Reads the size once (the destination's when done, else the source's)
    // and keeps it; 0 while it cannot be read. Any thread.
    uint64_t ReadTotalSize();
};

class CBatchFileAsyncOperator : public IBatchFileAsyncOperator, private IWindowMessageHandler {
public:
    using Interfaces = os::InterfaceMap<IBatchFileAsyncOperator>;

    // A new idle operator of kind (BatchFileKind) with its window, submitting
    // to executor, which kernel (kept) owns. E_INVALIDARG for another kind, a
    // null executor or ppOperator not pointing to null; E_FAIL when the window
    // cannot be made.
    [[nodiscard]] static HRESULT Create(uint32_t kind, CCommandProcessor* executor,
                                        os::IUnknown* kernel, IBatchFileAsyncOperator** ppOperator);

    HRESULT AddFile(const char16_t* source, const char16_t* destination, uint64_t tag) override;
    HRESULT RemoveFile(const char16_t* source, const char16_t* destination) override;
    HRESULT DoOperationAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT Stop() override;
    HRESULT SetControl(uint32_t control) override;
    HRESULT GetTotalFileSize(uint64_t* pSize) override;
    HRESULT GetCompleteFileSize(uint64_t* pSize) override;
    HRESULT GetFileStatus(const char16_t* source, const char16_t* destination, uint64_t tag,
                          uint32_t* pStatus) override;
    HRESULT GetErrorInfo(uint32_t* pError, os::BSTR* pSource, os::BSTR* pDestination,
                         uint64_t* pTag) override;

    // For the job. The kind and the list are fixed once it runs. Any thread.
    uint32_t GetKind() const { return m_kind; }
    const std::vector<std::unique_ptr<CBatchFileItem>>& GetItems() const { return m_items; }
    uint32_t GetControl() const { return m_control.load(std::memory_order_acquire); }
    // Signalled by SetControl and Stop; the job resets it before it asks.
    os::Event* GetControlEvent() { return &m_controlEvent; }
    // The last error and the item (index into the list) it belongs to. Any thread.
    void SetLastError(uint32_t error, size_t item);
    // The window and the two registered messages the job posts to it. Any thread.
    os::HWND GetWindowHandle() const { return m_windowHandle; }
    static uint32_t ProgressMessage();
    static uint32_t ErrorMessage();
    // The job going away: its messages still queued are dropped.
    void DetachJob(CBatchFileOperationJob* job);

protected:
    CBatchFileAsyncOperator(uint32_t kind, CCommandProcessor* executor, os::IUnknown* kernel);
    ~CBatchFileAsyncOperator() = default;
    CBatchFileAsyncOperator(const CBatchFileAsyncOperator&) = delete;
    CBatchFileAsyncOperator& operator=(const CBatchFileAsyncOperator&) = delete;

private:
    enum State : uint32_t { kIdle = 1, kStarted = 2 };

    // The job's two messages, handed to the job they name while it is this
    // operator's. Map id 0 only.
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override;
    void SetControlAndWake(uint32_t control);

    os::ThreadChecker m_thread;  // the interface thread
    const uint32_t m_kind;
    uint32_t m_state GUARDED_BY(m_thread) = kIdle;
    // Written on the interface thread only while idle; the job reads it after.
    std::vector<std::unique_ptr<CBatchFileItem>> m_items;
    std::atomic<uint32_t> m_control{kBatchFileSkip};
    // Auto-reset, not signalled: the job's wait after a failed file.
    os::Event m_controlEvent{false, false};
    CCommandProcessor* const m_executor;
    os::ComPtr<os::IUnknown> m_kernel GUARDED_BY(m_thread);
    CMessageWindow m_window GUARDED_BY(m_thread);
    os::HWND m_windowHandle = nullptr;  // fixed once made
    CBatchFileOperationJob* m_job GUARDED_BY(m_thread) = nullptr;

    os::Mutex m_errorMutex;
    // Guarded by m_errorMutex:
    uint32_t m_error GUARDED_BY(m_errorMutex) = 0;
    size_t m_errorItem GUARDED_BY(m_errorMutex) = 0;
};

}  // namespace ZkTorvane
