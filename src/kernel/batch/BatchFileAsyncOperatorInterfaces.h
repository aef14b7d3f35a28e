// A batch of file copies or moves run on a job thread, and the callback that
// hears its progress, its failed files and its end. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

// The control word's values: SetControl answers a failed file with one of them.
enum BatchFileControl : uint32_t {
    kBatchFileSkip = 0,  // 3 skips too
    kBatchFileStop = 1,
    kBatchFileSkipToo = 3,
    // Any other value retries the failed file.
};

// An item's status.
enum BatchFileStatus : uint32_t {
    kBatchFileWaiting = 0,
    kBatchFileInProgress = 1,
    kBatchFileDone = 2,
};

struct IBatchFileAsyncOperator : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("639ABC86-5733-4C4F-8019-016FF2295DCE");
    // Adds source -> destination with the caller's tag (-1 for none). S_OK when
    // added; S_FALSE when an item had that destination: its tag is updated, and
    // a new source restarts it. E_INVALIDARG for a null path; E_FAIL once started.
    virtual HRESULT AddFile(const char16_t* source, const char16_t* destination, uint64_t tag) = 0;
    // S_OK when the item with both paths was removed; S_FALSE when none has
    // both; E_INVALIDARG for a null path; E_FAIL once started.
    virtual HRESULT RemoveFile(const char16_t* source, const char16_t* destination) = 0;
    // Starts the batch for good (one per operator). S_OK when its job was
    // submitted: the callback (answering IBatchFileAsyncOperatorCallback, or
    // null) hears Changed, ErrorOccured and last Complete. S_FALSE with an empty
    // list (no callback); E_NOINTERFACE for a callback without the interface;
    // the submission's failure (no callback then); E_FAIL once started.
    virtual HRESULT DoOperationAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // Stops the batch: the file under way is cancelled, a failed file's wait
    // ends, and Complete answers kBatchFileOperationStopped. S_OK.
    virtual HRESULT Stop() = 0;
    // Answers a failed file (BatchFileControl) and ends the job's wait for it. S_OK.
    virtual HRESULT SetControl(uint32_t control) = 0;
    // The sum of the items' sizes (a done item's destination, else its source;
    // one not readable yet counts 0). E_INVALIDARG for null.
    virtual HRESULT GetTotalFileSize(uint64_t* pSize) = 0;
    // The bytes copied or moved so far. E_INVALIDARG for null.
    virtual HRESULT GetCompleteFileSize(uint64_t* pSize) = 0;
    // The status of the items matching every given key (a null or empty path,
    // a tag of -1 matches all): their one status, 1 when they differ. E_FAIL
    // with status 2 when none matches; E_INVALIDARG for a null out.
    virtual HRESULT GetFileStatus(const char16_t* source, const char16_t* destination, uint64_t tag,
                                  uint32_t* pStatus) = 0;
    // The last failed file's error (0 while none failed) and, when not 0, new
    // strings with its paths and its tag (the strings are left null otherwise).
    // E_INVALIDARG unless all outputs are given and the strings point to null.
    virtual HRESULT GetErrorInfo(uint32_t* pError, os::BSTR* pSource, os::BSTR* pDestination,
                                 uint64_t* pTag) = 0;

protected:
    ~IBatchFileAsyncOperator() = default;
};

struct IBatchFileAsyncOperatorCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("7659CDFB-9552-4248-AAD7-2065CD875963");
    // The bytes done changed (GetCompleteFileSize).
    virtual HRESULT Changed(os::IUnknown* source, uint32_t cookie) = 0;
    // The batch ended: S_OK after the last item (skipped ones included),
    // kBatchFileOperationStopped after Stop or the kernel's shut-down.
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;
    // A file failed (GetErrorInfo): the job waits for SetControl or Stop.
    virtual HRESULT ErrorOccured(os::IUnknown* source, uint32_t cookie) = 0;

protected:
    ~IBatchFileAsyncOperatorCallback() = default;
};

}  // namespace ZkTorvane
