/*
 * Serves a task's channel figures to callers and keeps them up to date for the task extra. Blocks,
 * capacities and counters come in through the setters; sizes are recounted from the blocks or
 * raised to the capacities, and the samplers turn capacities into raw speeds. DistributeSpeed then
 * scales those to the task's speed, and the getters answer the stored results. Methods that answer
 * or fill a change mask compare with the old values before they store the new ones. After
 * CutFromExtra the stored figures can still be read, but the task and new tracking are refused.
 */
#include "task/channel/TaskChannelInfo.h"

#include <limits>

#include "foundation/KernelResults.h"
#include "platform/Clock.h"

namespace ZkTorvane {

namespace {

// Caps at the int64_t maximum, since a larger value would turn negative in the cast and read as a
// size below zero.
int64_t ToSigned(uint64_t value) {
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(value > kMax ? kMax : value);
}

}  // namespace

HRESULT CTaskChannelInfo::GetTask(ITask** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    // The caller's pointer must be null on entry, so that no reference it already holds is
    // overwritten and lost.
    if (!ppTask || *ppTask) return E_POINTER;
    if (!m_task) return E_FAIL;
    *ppTask = os::ComPtr<ITask>(m_task).Detach();
    return S_OK;
}

HRESULT CTaskChannelInfo::GetBlockCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = static_cast<uint32_t>(m_blocks.size());
    return S_OK;
}

HRESULT CTaskChannelInfo::GetBlockItem(uint32_t index, uint64_t* pBegin, uint64_t* pEnd,
                                       uint32_t* pChannel) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pBegin || !pEnd || !pChannel) return E_INVALIDARG;
    if (index >= m_blocks.size()) return kIndexOutOfRange;
    const ChannelBlock& block = m_blocks[index];
    *pBegin = block.begin;
    *pEnd = block.end;
    *pChannel = static_cast<uint32_t>(block.channel);
    return S_OK;
}

// The channel is not range-checked; the callers below pass 0 to 4. Without clamping, a stored -1
// is answered as the largest uint64_t.
HRESULT CTaskChannelInfo::GetSize(uint32_t channel, bool clampNegative, uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_POINTER;
    const int64_t size = m_sizes[channel];
    *pSize = clampNegative && size < 0 ? 0 : static_cast<uint64_t>(size);
    return S_OK;
}

HRESULT CTaskChannelInfo::GetOriginChannelDownloadSize(uint64_t* pSize) {
    return GetSize(0, false, pSize);
}
HRESULT CTaskChannelInfo::GetCommonP2pChannelDownloadSize(uint64_t* pSize) {
    return GetSize(1, true, pSize);
}
HRESULT CTaskChannelInfo::GetCommonP2sChannelDownloadSize(uint64_t* pSize) {
    return GetSize(2, true, pSize);
}
HRESULT CTaskChannelInfo::GetOfflineChannelDownloadSize(uint64_t* pSize) {
    return GetSize(3, true, pSize);
}
HRESULT CTaskChannelInfo::GetVipChannelDownloadSize(uint64_t* pSize) {
    return GetSize(4, true, pSize);
}

HRESULT CTaskChannelInfo::GetCommonP2sChannelServerInfo(uint32_t* pFirst, uint32_t* pSecond) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pFirst || !pSecond) return E_POINTER;
    *pFirst = m_counters[0];
    *pSecond = m_counters[1];
    return S_OK;
}

HRESULT CTaskChannelInfo::GetCommonP2pChannelPeerInfo(uint32_t* p1, uint32_t* p2, uint32_t* p3,
                                                      uint32_t* p4, uint32_t* p5) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t* outs[] = {p1, p2, p3, p4, p5};
    // Every pointer is checked before the first write, so a failed call leaves all five outputs
    // untouched.
    for (uint32_t* out : outs) {
        if (!out) return E_POINTER;
    }
    for (size_t i = 0; i < 5; ++i) *outs[i] = m_counters[2 + i];
    return S_OK;
}

HRESULT CTaskChannelInfo::GetSpeed(uint32_t channel, uint32_t* pSpeed) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSpeed) return E_POINTER;
    *pSpeed = m_speeds[channel];
    return S_OK;
}

HRESULT CTaskChannelInfo::GetOriginChannelDownloadSpeed(uint32_t* pSpeed) {
    return GetSpeed(0, pSpeed);
}
HRESULT CTaskChannelInfo::GetCommonP2pChannelDownloadSpeed(uint32_t* pSpeed) {
    return GetSpeed(1, pSpeed);
}
HRESULT CTaskChannelInfo::GetCommonP2sChannelDownloadSpeed(uint32_t* pSpeed) {
    return GetSpeed(2, pSpeed);
}
HRESULT CTaskChannelInfo::GetOfflineChannelDownloadSpeed(uint32_t* pSpeed) {
    return GetSpeed(3, pSpeed);
}
HRESULT CTaskChannelInfo::GetVipChannelDownloadSpeed(uint32_t* pSpeed) {
    return GetSpeed(4, pSpeed);
}

HRESULT CTaskChannelInfo::TrackChannel(uint32_t resourceType, ITaskChannelDetail** ppDetail) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppDetail || *ppDetail) return E_INVALIDARG;
    // A detail is filled and refreshed through the extra: without it, none is tracked.
    if (m_cut) return kKernelNotReady;
    // One detail per type: a second one would count its speed twice in DistributeSpeed's sum and
    // shrink the other shares.
    for (const os::ComPtr<CTaskChannelDetail>& detail : m_details) {
        uint32_t type = 0;
        if (SUCCEEDED(detail->GetResourceType(&type)) && type == resourceType) {
            *ppDetail = os::ComPtr<ITaskChannelDetail>(detail.Get()).Detach();
            return S_OK;
        }
    }
    os::ComPtr<CTaskChannelDetail> detail = CTaskChannelDetail::Create(resourceType);
    if (!detail) return E_OUTOFMEMORY;
    // The list keeps its own reference, so the detail goes on being tracked after the caller
    // releases it.
    m_details.push_back(detail);
    RefreshChannelDetail(detail.Get());
    *ppDetail = os::ComPtr<ITaskChannelDetail>(detail.Get()).Detach();
    return S_OK;
}

void CTaskChannelInfo::CutFromExtra() {
    ZK_ASSERT_THREAD(m_thread);
    m_cut = true;
    m_task = nullptr;
}

void CTaskChannelInfo::RecountChannelSizes() {
    ZK_ASSERT_THREAD(m_thread);
    m_sizes.fill(0);
    for (const ChannelBlock& block : m_blocks) {
        // A block whose channel is outside 0 to 4 adds to no size; the test also keeps the array
        // index in range.
        if (block.channel >= 0 && block.channel < static_cast<int32_t>(kChannelCount))
            m_sizes[block.channel] += ToSigned(block.Length());
    }
}

void CTaskChannelInfo::SubtractSize(uint32_t channel, uint64_t bytes) {
    ZK_ASSERT_THREAD(m_thread);
    if (channel >= kChannelCount || bytes == 0) return;
    int64_t& size = m_sizes[channel];
    // The sign is tested first because a negative size cast to unsigned would look huge. Taking 30
    // off 100 leaves 70; taking 150 off gives 0.
    size = (size <= 0 || static_cast<uint64_t>(size) <= bytes) ? 0 : size - ToSigned(bytes);
    if (size == 0) m_samplers[channel].Reset(0, os::TickCount());
}

void CTaskChannelInfo::ResetSpeedSamplers(uint32_t tick) {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        // A negative size has no unsigned equivalent, so the sampler starts at 0 instead.
        m_samplers[i].Reset(m_sizes[i] < 0 ? 0 : static_cast<uint64_t>(m_sizes[i]), tick);
        m_speeds[i] = 0;
    }
}

void CTaskChannelInfo::DistributeSpeed(uint32_t taskSpeed, uint32_t* pMask) {
    ZK_ASSERT_THREAD(m_thread);
    std::array<uint64_t, kChannelCount> sampled{};
    uint64_t sum = 0;
    // One tick for all channels, so that their speeds are measured at the same moment and can be
    // compared.
    const uint32_t now = os::TickCount();
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        sampled[i] = m_samplers[i].GetSpeedAt(now);
        sum += sampled[i];
    }
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        // With samples of 300 and 100 and a task speed of 200, the shares are 150 and 50. The
        // division rounds down, so the shares may add up to slightly less than the task speed. A
        // zero sum gives 0 and avoids dividing by it.
        const uint32_t speed =
            taskSpeed != 0 && sum != 0 ? static_cast<uint32_t>(sampled[i] * taskSpeed / sum) : 0;
        // Bits are only added to *pMask, so the ones the caller has already set survive.
        if (speed != m_speeds[i]) *pMask |= kChannelSpeedBits[i];
        m_speeds[i] = speed;
    }
    // Kept between passes, so that a pass allocates nothing.
    std::vector<uint64_t>& detailSpeeds = m_detailSpeeds;
    detailSpeeds.clear();
    uint64_t detailSum = 0;
    for (const os::ComPtr<CTaskChannelDetail>& detail : m_details) {
        detailSpeeds.push_back(detail->SampleSpeed());
        detailSum += detailSpeeds.back();
    }
    // The details are scaled by their own sum, apart from the channels, so they share the full
    // task speed among themselves. detailSpeeds[i] belongs to m_details[i], so both must keep the
    // same order.
    for (size_t i = 0; i < m_details.size(); ++i) {
        m_details[i]->SetSpeed(taskSpeed != 0 && detailSum != 0
                                   ? static_cast<uint32_t>(detailSpeeds[i] * taskSpeed / detailSum)
                                   : 0);
    }
}

// The resource counters, the tracked details and the task reference stay as they are.
void CTaskChannelInfo::Reset() {
    ZK_ASSERT_THREAD(m_thread);
    m_blocks.clear();
    for (CSpeedSampler& sampler : m_samplers) sampler = CSpeedSampler();
    m_sizes.fill(0);
    m_speeds.fill(0);
}

uint32_t CTaskChannelInfo::SetResourceCounters(
    const std::array<uint32_t, kResourceCounterCount>& counters) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kResourceCounterCount; ++i) {
        // With old and new counters differing only at index 1, the answer is 0x40; a difference at
        // index 2 as well makes it 0xC0.
        if (counters[i] != m_counters[i])
            mask |= i < 2 ? kChannelMaskServerCounters : kChannelMaskPeerCounters;
    }
    m_counters = counters;
    return mask;
}

void CTaskChannelInfo::SampleCapacities(std::span<const uint64_t, kChannelCount> capacities,
                                        uint32_t tick) {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t i = 0; i < kChannelCount; ++i) m_samplers[i].AddSample(capacities[i], tick);
}

// Sizes never shrink here: with a size of 500, a capacity of 400 changes nothing and sets no bit,
// while 600 replaces it.
uint32_t CTaskChannelInfo::RaiseSizes(std::span<const uint64_t, kChannelCount> capacities) {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        const int64_t capacity = ToSigned(capacities[i]);
        if (capacity > m_sizes[i]) {
            m_sizes[i] = capacity;
            mask |= kChannelSizeBits[i];
        }
    }
    return mask;
}

// The channel sizes are not touched; they match the new blocks only after RecountChannelSizes.
void CTaskChannelInfo::SetBlocks(std::vector<ChannelBlock> blocks) {
    ZK_ASSERT_THREAD(m_thread);
    m_blocks = std::move(blocks);
}

}  // namespace ZkTorvane
