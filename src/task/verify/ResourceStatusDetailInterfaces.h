// IResourceStatusDetail: the read-only view of one member resource of an engine
// task, handed out by a task file operator; scripts see it as
// "Mabrin.Torvane.ResourceStatusDetail.Class". Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IResourceStatusDetail : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("9ECC1281-AC6F-4A92-99F9-393EA518D6EB");
    // Number getters: E_INVALIDARG for a null out pointer, else S_OK.
    virtual HRESULT GetResourceType(uint32_t* pType) = 0;
    virtual HRESULT GetStatus(uint32_t* pStatus) = 0;
    // A new string in *pId; E_INVALIDARG (nothing written) unless pId is non-null
    // and points to null.
    virtual HRESULT GetResourceId(os::BSTR* pId) = 0;
    virtual HRESULT GetReceiveSize(uint64_t* pSize) = 0;
    virtual HRESULT GetConnectionCount(uint32_t* pCount) = 0;
    virtual HRESULT GetRedirectResourceId(os::BSTR* pId) = 0;
    virtual HRESULT GetErrorCode(uint32_t* pCode) = 0;
    virtual HRESULT GetTickTime(uint32_t* pTick) = 0;

protected:
    ~IResourceStatusDetail() = default;
};

}  // namespace ZkTorvane
