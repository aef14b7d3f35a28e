// ITaskUserData: values that other products keep with a task, one store per
// owner GUID, saved in the task's UserData column; and the CDN save mode. Side
// interface of every task extra. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct ITaskUserData : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("D38935E7-62F9-40BB-B9E1-79A8A400CD71");

    // *pMode = 1 when the CDN save mode is on, *pValue its value; E_INVALIDARG for null.
    virtual HRESULT GetCdnSaveModeInfo(uint32_t* pMode, uint32_t* pValue) = 0;
    // Stores value (VT_I1, VT_I2, VT_I4, VT_I8 as a 64-bit integer, VT_BSTR as a
    // string) under owner and key; VT_EMPTY clears what the key holds (S_OK,
    // nothing added, when it holds nothing). E_INVALIDARG for a null argument
    // or another type; E_FAIL without a data object.
    virtual HRESULT SetUserData(const os::GUID* owner, os::BSTR key, const os::VARIANT* value) = 0;
    // *pValue = a copy (VT_BSTR or VT_I8), written without being cleared first.
    // E_INVALIDARG for a null argument; E_FAIL when nothing is stored there.
    virtual HRESULT GetUserData(const os::GUID* owner, os::BSTR key, os::VARIANT* pValue) = 0;

protected:
    ~ITaskUserData() = default;
};

}  // namespace ZkTorvane
