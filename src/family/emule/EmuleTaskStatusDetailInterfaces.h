// IEmuleTaskStatusDetail: the eD2k status detail's peer counts and id flags after
// the common getters. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane {

struct IEmuleTaskStatusDetail : ITaskStatusDetailScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("C9190996-A9B3-484B-9EE6-9BC05820362D");

    // Each writes a u32 through a non-null out pointer (E_INVALIDARG for null).
    virtual HRESULT GetTotalPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetConnectedPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetConnectedSeedPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetTransferingPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetP2spDownloadSpeed(uint32_t* pSpeed) = 0;
    // S_OK when the id has been received, else S_FALSE.
    virtual HRESULT IsCidReceived() = 0;
    virtual HRESULT IsGcidReceived() = 0;

protected:
    ~IEmuleTaskStatusDetail() = default;
};

}  // namespace ZkTorvane
