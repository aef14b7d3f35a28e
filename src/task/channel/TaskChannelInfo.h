// CTaskChannelInfo: the common part of every family's channel information: the
// downloaded blocks with their channels, the five channels' sizes, samplers and
// speeds, the seven resource counters and the tracked channel details. The
// task extra fills it (its block accounting merges the engine's blocks into
// the kept ones and installs the result). Interface thread; held by the extra and
// handed out counted; the last reference ends it.
//
// It holds a reference on its task, which holds the extra, which holds this:
// the extra breaks that cycle with CutFromExtra as it goes. A caller may keep
// this past that: what needs the extra answers kKernelNotReady from then on.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/SpeedSampler.h"
#include "platform/sync/ThreadChecker.h"
#include "task/channel/TaskChannelDetail.h"
#include "task/channel/TaskChannelInfoInterfaces.h"
#include "task/model/Task.h"

namespace ZkTorvane {

constexpr uint32_t kResourceCounterCount = 7;

class CTaskChannelInfo : public ITaskChannelInfo, public ITaskChannelInfo2 {
public:
    using Interfaces = os::InterfaceMap<ITaskChannelInfo, ITaskChannelInfo2>;

    HRESULT GetTask(ITask** ppTask) override;
    HRESULT GetBlockCount(uint32_t* pCount) override;
    HRESULT GetBlockItem(uint32_t index, uint64_t* pBegin, uint64_t* pEnd,
                         uint32_t* pChannel) override;
    HRESULT GetOriginChannelDownloadSize(uint64_t* pSize) override;
    HRESULT GetCommonP2pChannelDownloadSize(uint64_t* pSize) override;
    HRESULT GetCommonP2sChannelDownloadSize(uint64_t* pSize) override;
    HRESULT GetOfflineChannelDownloadSize(uint64_t* pSize) override;
    HRESULT GetVipChannelDownloadSize(uint64_t* pSize) override;
    HRESULT GetCommonP2sChannelServerInfo(uint32_t* pFirst, uint32_t* pSecond) override;
    HRESULT GetCommonP2pChannelPeerInfo(uint32_t* p1, uint32_t* p2, uint32_t* p3, uint32_t* p4,
                                        uint32_t* p5) override;
    HRESULT GetOriginChannelDownloadSpeed(uint32_t* pSpeed) override;
    HRESULT GetCommonP2pChannelDownloadSpeed(uint32_t* pSpeed) override;
    HRESULT GetCommonP2sChannelDownloadSpeed(uint32_t* pSpeed) override;
    HRESULT GetOfflineChannelDownloadSpeed(uint32_t* pSpeed) override;
    HRESULT GetVipChannelDownloadSpeed(uint32_t* pSpeed) override;
    HRESULT TrackChannel(uint32_t resourceType, ITaskChannelDetail** ppDetail) override;

    // Family: fills one detail's size from the task's file operator(s); reached
    // from outside the extra only until the extra cuts this. Interface thread.
    virtual void RefreshChannelDetail(CTaskChannelDetail* detail) = 0;

    // The extra is going: the task reference goes, and the calls that need the
    // extra answer kKernelNotReady and change nothing from now on. Interface thread.
    void CutFromExtra();
    // True when this holds a reference on task and nobody but its extra holds
    // this (a caller that keeps the information uses the task through it).
    // Interface thread.
    bool HoldsTaskForItsExtraOnly(const ITask* task) const {
        ZK_ASSERT_THREAD(m_thread);
        return m_task && m_task.Get() == task && m_references == 1;
    }
    // Counts the references for HoldsTaskForItsExtraOnly (called by ComObject).
    // The task recounts its holders at each of its own reference steps: one
    // there and back lets it see that this came to be held by another than
    // the extra, or held by the extra alone again.
    void OnReferenceStep(uint32_t from, uint32_t to) {
        m_references = to;
        if ((from == 1 || to == 1) && m_task) os::ComPtr<ITask> recount(m_task);
    }
    // The five sizes become the sums of the blocks of each channel. Interface thread.
    void RecountChannelSizes();
    // Takes bytes off one channel's size, not below 0; a channel that reaches 0
    // restarts its sampler. Interface thread.
    void SubtractSize(uint32_t channel, uint64_t bytes);
    // Each sampler restarts at its channel's size and tick; the speeds become 0.
    // Interface thread.
    void ResetSpeedSamplers(uint32_t tick);
    // Splits the task speed over the channels and the tracked details in
    // proportion to their sampled speeds; the changed channel speeds set their
    // bits in *pMask. Interface thread.
    void DistributeSpeed(uint32_t taskSpeed, uint32_t* pMask);
    // Blocks, samplers, sizes and speeds emptied. Interface thread.
    void Reset();
    // Stores the seven resource counters; answers the mask bits of the changed
    // ones (0x40 the first two, 0x80 the other five). Interface thread.
    uint32_t SetResourceCounters(const std::array<uint32_t, kResourceCounterCount>& counters);
    // Samples each channel's capacity at tick. Interface thread.
    void SampleCapacities(std::span<const uint64_t, kChannelCount> capacities, uint32_t tick);
    // Raises each size to its capacity where that is larger; answers the size bits
    // of the channels that grew. Interface thread.
    uint32_t RaiseSizes(std::span<const uint64_t, kChannelCount> capacities);
    // The kept blocks become blocks (offset order, no overlaps). Interface thread.
    void SetBlocks(std::vector<ChannelBlock> blocks);
    const std::vector<ChannelBlock>& Blocks() const { return m_blocks; }
    int64_t Size(uint32_t channel) const { return m_sizes[channel]; }
    uint32_t Speed(uint32_t channel) const { return m_speeds[channel]; }
    const std::vector<os::ComPtr<CTaskChannelDetail>>& GetTrackedDetails() const {
        return m_details;
    }

protected:
    explicit CTaskChannelInfo(ITask* task) : m_task(task) {}
    virtual ~CTaskChannelInfo() = default;
    CTaskChannelInfo(const CTaskChannelInfo&) = delete;
    CTaskChannelInfo& operator=(const CTaskChannelInfo&) = delete;

private:
    HRESULT GetSize(uint32_t channel, bool clampNegative, uint64_t* pSize);
    HRESULT GetSpeed(uint32_t channel, uint32_t* pSpeed);

    os::ComPtr<ITask> m_task;
    bool m_cut = false;
    uint32_t m_references = 1;
    std::vector<ChannelBlock> m_blocks;
    std::array<CSpeedSampler, kChannelCount> m_samplers;
    std::array<uint32_t, kChannelCount> m_speeds{};
    std::array<int64_t, kChannelCount> m_sizes{};
    std::array<uint32_t, kResourceCounterCount> m_counters{};
    std::vector<os::ComPtr<CTaskChannelDetail>> m_details;
    // DistributeSpeed's samples of the details, its buffer between passes.
    std::vector<uint64_t> m_detailSpeeds;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
