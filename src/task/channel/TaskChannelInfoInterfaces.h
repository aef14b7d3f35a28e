// Where a task's bytes came from: ITaskChannelInfo over the five download
// channels (0 origin, 1 common P2P, 2 common P2S, 3 offline, 4 VIP), the
// downloaded blocks and the resource counters; ITaskChannelInfo2 tracks one
// resource type as an ITaskChannelDetail. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "task/record/ChannelBlock.h"

namespace ZkTorvane {

struct ITask;
struct ITaskChannelDetail;

// Change-mask bits of BlockInfoChanged.
constexpr uint32_t kChannelMaskBlocks = 0x1;
constexpr uint32_t kChannelMaskServerCounters = 0x40;
constexpr uint32_t kChannelMaskPeerCounters = 0x80;
// Size and speed bits of channels 0 to 4.
constexpr uint32_t kChannelSizeBits[kChannelCount] = {0x2, 0x8, 0x4, 0x10, 0x20};
constexpr uint32_t kChannelSpeedBits[kChannelCount] = {0x100, 0x400, 0x200, 0x800, 0x1000};

struct ITaskChannelInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("F13A37A9-5613-4391-948C-EC2AF040F65C");

    // *ppTask = the owning task with a reference; E_POINTER when ppTask is null
    // or *ppTask is not; E_FAIL once the task is gone.
    virtual HRESULT GetTask(ITask** ppTask) = 0;
    // E_INVALIDARG for a null out pointer.
    virtual HRESULT GetBlockCount(uint32_t* pCount) = 0;
    // E_INVALIDARG for a null out pointer; kIndexOutOfRange for an index not below the count.
    virtual HRESULT GetBlockItem(uint32_t index, uint64_t* pBegin, uint64_t* pEnd,
                                 uint32_t* pChannel) = 0;
    // The sizes and speeds of channels 0 to 4; E_POINTER for a null out pointer.
    // The origin size is answered as stored, a negative size of the others as 0.
    virtual HRESULT GetOriginChannelDownloadSize(uint64_t* pSize) = 0;
    virtual HRESULT GetCommonP2pChannelDownloadSize(uint64_t* pSize) = 0;
    virtual HRESULT GetCommonP2sChannelDownloadSize(uint64_t* pSize) = 0;
    virtual HRESULT GetOfflineChannelDownloadSize(uint64_t* pSize) = 0;
    virtual HRESULT GetVipChannelDownloadSize(uint64_t* pSize) = 0;
    // The two server counters; E_POINTER for a null out pointer.
    virtual HRESULT GetCommonP2sChannelServerInfo(uint32_t* pFirst, uint32_t* pSecond) = 0;
    // The five peer counters; E_POINTER for a null out pointer.
    virtual HRESULT GetCommonP2pChannelPeerInfo(uint32_t* p1, uint32_t* p2, uint32_t* p3,
                                                uint32_t* p4, uint32_t* p5) = 0;
    virtual HRESULT GetOriginChannelDownloadSpeed(uint32_t* pSpeed) = 0;
    virtual HRESULT GetCommonP2pChannelDownloadSpeed(uint32_t* pSpeed) = 0;
    virtual HRESULT GetCommonP2sChannelDownloadSpeed(uint32_t* pSpeed) = 0;
    virtual HRESULT GetOfflineChannelDownloadSpeed(uint32_t* pSpeed) = 0;
    virtual HRESULT GetVipChannelDownloadSpeed(uint32_t* pSpeed) = 0;

protected:
    ~ITaskChannelInfo() = default;
};

struct ITaskChannelInfo2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6A0E5C0B-2F7D-4B8E-9D31-5E8C1A7F4B26");

    // *ppDetail = the tracked detail of the resource type, made, listed and
    // filled at once on first use, with a reference. E_INVALIDARG when ppDetail
    // is null or *ppDetail is not; kKernelNotReady, and nothing tracked, once
    // the task's extra is gone (the task left the kernel).
    virtual HRESULT TrackChannel(uint32_t resourceType, ITaskChannelDetail** ppDetail) = 0;

protected:
    ~ITaskChannelInfo2() = default;
};

struct ITaskChannelDetail : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("A44D5E82-7F14-4B42-AB78-1A4706BB0BCA");

    // E_INVALIDARG for null out pointers. Size and speed answer 0 while the size
    // is not set.
    virtual HRESULT GetResourceType(uint32_t* pType) = 0;
    virtual HRESULT GetDownloadSize(uint64_t* pSize) = 0;
    virtual HRESULT GetDownloadSpeed(uint32_t* pSpeed) = 0;

protected:
    ~ITaskChannelDetail() = default;
};

}  // namespace ZkTorvane
