// ITaskAdditionalFlag: the extra's additional flags (only flag 0 exists) and the
// list of the task's downloaded files. Side interface of every task extra.
// Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct ITaskAdditionalFlag : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("BB62D8FE-CF09-44FE-820C-13C00DF1B8D0");

    // S_FALSE when the value does not change; E_INVALIDARG for a flag other than 0.
    virtual HRESULT SetAdditionalFlag(uint32_t flag, bool on) = 0;
    // S_OK when the flag is on, else S_FALSE; E_INVALIDARG for a flag other than 0.
    virtual HRESULT IsAdditionalFlagOn(uint32_t flag) = 0;
    // *ppFiles = a new array of *pCount new strings (the family's files), freed
    // with ReleaseDownloadFileList.
    virtual HRESULT GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) = 0;
    // Frees each of the count strings, then the array; E_INVALIDARG for null.
    virtual HRESULT ReleaseDownloadFileList(os::BSTR* files, uint32_t count) = 0;

protected:
    ~ITaskAdditionalFlag() = default;
};

}  // namespace ZkTorvane
