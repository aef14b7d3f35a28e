/*
 * Holds one resource type's size and speed, with kSizeNotSet marking a size not yet known. Sizes
 * go into the sampler, SampleSpeed reads the raw speed from it, and the owner hands back a share
 * through SetSpeed, which is what GetDownloadSpeed answers.
 */
#include "task/channel/TaskChannelDetail.h"

namespace ZkTorvane {

os::ComPtr<CTaskChannelDetail> CTaskChannelDetail::Create(uint32_t resourceType) {
    return os::ComObject<CTaskChannelDetail>::Create(resourceType);
}

HRESULT CTaskChannelDetail::GetResourceType(uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pType) return E_INVALIDARG;
    *pType = m_resourceType;
    return S_OK;
}

HRESULT CTaskChannelDetail::GetDownloadSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    *pSize = GetDownloadSizeValue();
    return S_OK;
}

// Unsetting the size leaves m_speed as it was, so the stale share is hidden here.
HRESULT CTaskChannelDetail::GetDownloadSpeed(uint32_t* pSpeed) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSpeed) return E_INVALIDARG;
    *pSpeed = m_size == kSizeNotSet ? 0 : m_speed;
    return S_OK;
}

void CTaskChannelDetail::UpdateDownloadSize(uint64_t size, uint32_t tick) {
    ZK_ASSERT_THREAD(m_thread);
    const uint64_t previous = m_size;
    m_size = size;
    if (size == kSizeNotSet) return;
    // An equal size still counts as a sample. After an unset even a larger size restarts the
    // sampler, because previous is then kSizeNotSet.
    if (previous != kSizeNotSet && size >= previous) {
        m_sampler.AddSample(size, tick);
    } else {
        m_sampler.Reset(size, tick);
    }
}

uint64_t CTaskChannelDetail::GetDownloadSizeValue() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_size == kSizeNotSet ? 0 : m_size;
}

uint32_t CTaskChannelDetail::SampleSpeed() {
    ZK_ASSERT_THREAD(m_thread);
    return m_size == kSizeNotSet ? 0 : m_sampler.GetSpeed();
}

void CTaskChannelDetail::SetSpeed(uint32_t speed) {
    ZK_ASSERT_THREAD(m_thread);
    m_speed = speed;
}

}  // namespace ZkTorvane
