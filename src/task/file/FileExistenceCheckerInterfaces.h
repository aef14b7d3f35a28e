// Finding out off the interface thread which of a list of paths exist. Interface
// thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "task/file/FileInfoInterfaces.h"

namespace ZkTorvane {

struct IFileExistenceChecker : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5AE93F6A-0CA2-4F9F-A35B-39C5F2CFAAF8");
    // Starts checking the paths on a job thread; the callback (answering
    // IFileExistenceCheckCallback, else it is dropped) hears the end on the
    // interface thread. S_OK once submitted; the job's creation or submission
    // failure otherwise, and then no callback comes.
    virtual HRESULT CheckAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // The running check stops before its next path. S_OK.
    virtual HRESULT Cancel() = 0;
    // A new list of the existing files found by the last completed check, in path
    // order: name = the path as given, empty path, size all ones. E_INVALIDARG
    // unless ppList is non-null and points to null.
    virtual HRESULT GetExistingFileList(IFileInfoList** ppList) = 0;

protected:
    ~IFileExistenceChecker() = default;
};

struct IFileExistenceCheckCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("1663FF35-E810-4930-A9C1-7292ED359A5E");
    // result: S_OK after every path, kJobStoppedEarly when cancelled or stopped early
    // (the results found so far are kept).
    virtual HRESULT Complete(IFileExistenceChecker* checker, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IFileExistenceCheckCallback() = default;
};

}  // namespace ZkTorvane
