// ITaskSocketConnectInfo: the socket-connect data handed to a new engine task
// (one fixed 628-byte record, opaque outside the task core, and a byte block),
// and the creation request type. Side interface of every task extra. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "transfer_engine.h"

namespace ZkTorvane {

struct ITaskSocketConnectInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("C9FB61AD-4610-49F0-8B4B-D1A2A0B9E82C");

    // Replaces the extra's copies: none for a null record, an empty block for a
    // null block. S_OK.
    virtual HRESULT SetSocketConnectInfo(const te_socket_connect_record* record,
                                         const uint8_t* block, uint32_t size) = 0;
    // Copies the record into *pRecord and hands out a new copy of the block
    // (*ppBlock, *pSize), freed with ReleaseSocketConnectInfo. S_FALSE when the
    // extra holds no record; E_INVALIDARG for a null pointer or *ppBlock not null.
    virtual HRESULT GetSocketConnectInfo(te_socket_connect_record* pRecord, uint8_t** ppBlock,
                                         uint32_t* pSize) = 0;
    // Frees a block handed out by GetSocketConnectInfo (nothing for null). S_OK.
    virtual HRESULT ReleaseSocketConnectInfo(uint8_t* block) = 0;
    virtual HRESULT SetCreationRequestType(uint32_t type) = 0;
    virtual HRESULT GetCreationRequestType(uint32_t* pType) = 0;

protected:
    ~ITaskSocketConnectInfo() = default;
};

}  // namespace ZkTorvane
