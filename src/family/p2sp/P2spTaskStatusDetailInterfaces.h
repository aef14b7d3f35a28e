// IP2spTaskStatusDetail: the P2SP status detail's origin-resource flags,
// resource counts and id flags after the common getters. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane {

struct IP2spTaskStatusDetail : ITaskStatusDetailScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("F9C3AE7E-0F5C-4BE6-B866-E860F79723BC");

    // The Is... answer S_OK when the flag is set, else S_FALSE; the counts are
    // written through a non-null out pointer (E_INVALIDARG for null).
    virtual HRESULT IsOriginResourceUsed() = 0;
    virtual HRESULT IsOriginResourceSupportRange() = 0;
    virtual HRESULT GetUsingResourceCount(uint32_t* pCount) = 0;
    virtual HRESULT GetAdditionalResourceCount(uint32_t* pCount) = 0;
    virtual HRESULT GetTotalResourceCount(uint32_t* pCount) = 0;
    virtual HRESULT GetServerResourceCount(uint32_t* pCount) = 0;
    virtual HRESULT IsCidReceived() = 0;
    virtual HRESULT IsGcidReceived() = 0;

protected:
    ~IP2spTaskStatusDetail() = default;
};

}  // namespace ZkTorvane
