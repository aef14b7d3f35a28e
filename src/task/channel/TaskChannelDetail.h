// CTaskChannelDetail: the bytes and speed of one resource type of a task,
// tracked for a script through its channel information. Interface thread; the
// last reference ends it.
#pragma once

#include <cstdint>

#include "foundation/SpeedSampler.h"
#include "platform/sync/ThreadChecker.h"
#include "task/channel/TaskChannelInfoInterfaces.h"

namespace ZkTorvane {

class CTaskChannelDetail : public ITaskChannelDetail {
public:
    using Interfaces = os::InterfaceMap<ITaskChannelDetail>;
    static constexpr uint64_t kSizeNotSet = ~uint64_t{0};

    // Null when it cannot be made. Interface thread.
    static os::ComPtr<CTaskChannelDetail> Create(uint32_t resourceType);

    HRESULT GetResourceType(uint32_t* pType) override;
    HRESULT GetDownloadSize(uint64_t* pSize) override;
    HRESULT GetDownloadSpeed(uint32_t* pSpeed) override;

    // Stores size. kSizeNotSet unsets it and leaves the sampler alone; a size not
    // below a set one is sampled at tick, any other restarts the sampler there.
    // Interface thread.
    void UpdateDownloadSize(uint64_t size, uint32_t tick);
    // The size, 0 while not set. Interface thread.
    uint64_t GetDownloadSizeValue() const;
    // The sampler's speed, 0 while the size is not set. Interface thread.
    uint32_t SampleSpeed();
    // Interface thread.
    void SetSpeed(uint32_t speed);

protected:
    explicit CTaskChannelDetail(uint32_t resourceType) : m_resourceType(resourceType) {}
    virtual ~CTaskChannelDetail() = default;
    CTaskChannelDetail(const CTaskChannelDetail&) = delete;
    CTaskChannelDetail& operator=(const CTaskChannelDetail&) = delete;

private:
    const uint32_t m_resourceType;
    uint64_t m_size = kSizeNotSet;
    CSpeedSampler m_sampler;
    uint32_t m_speed = 0;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
