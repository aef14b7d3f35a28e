// IBtTaskStatusDetail: the BitTorrent status detail's figures (resource and peer
// counts, health) after the common getters. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane {

struct IBtTaskStatusDetail : ITaskStatusDetailScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("60C9E6D1-074A-4D4D-B507-52BC8F0821F0");

    // Each writes a u32 through a non-null out pointer (E_INVALIDARG for null).
    virtual HRESULT GetUsingResourceCount(uint32_t* pCount) = 0;
    virtual HRESULT GetTotalResourceCount(uint32_t* pCount) = 0;
    virtual HRESULT GetConnectedSeedPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetConnectedBtPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetTotalBtPeerCount(uint32_t* pCount) = 0;
    virtual HRESULT GetHealthyGrade(uint32_t* pGrade) = 0;
    // *ppIndexes = a new array of the indexes of the files whose P2SP-transferring
    // flag is set, in file order (null when there are none), *pCount their count;
    // freed with ReleaseP2spTransferingFile. E_INVALIDARG for a null pointer or
    // *ppIndexes not null; E_FAIL without an owner task or without its extra.
    virtual HRESULT GetP2spTransferingFile(uint32_t** ppIndexes, uint32_t* pCount) = 0;
    // Frees an array handed out by GetP2spTransferingFile (nothing for null). S_OK.
    virtual HRESULT ReleaseP2spTransferingFile(uint32_t* indexes) = 0;

protected:
    ~IBtTaskStatusDetail() = default;
};

}  // namespace ZkTorvane
