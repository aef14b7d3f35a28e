/*
 * Holds the three download helpers for the kernel and serves as their owner. A helper is taken
 * either by Bind or by the first getter that needs it, and both ways set this object as its owner.
 * Calls coming back from the helpers are passed on to the task manager or the event firer. Release
 * undoes the binding, after which a getter would take and bind the helper again.
 */
#include "kernel/torvane/DownloadHelpers.h"

#include "kernel/taskmgr/TaskMgr.h"

namespace ZkTorvane {

namespace {
// The helper's interface into *ppOut once the kernel holds the helper.
template <class Helper, class Interface>
HRESULT HandOut(os::ComPtr<Helper>* pHeld, Helper* (*instance)(), IDownloadHelperOwner* owner,
                Interface** ppOut) {
    // A pointer still set on entry is refused, as overwriting it would lose the reference it may
    // hold.
    if (!ppOut || *ppOut) return E_INVALIDARG;
    if (!*pHeld) {
        *pHeld = os::ComPtr<Helper>(instance());
        // The held pointer stays null on failure, so the next call asks for the instance again.
        if (!*pHeld) return E_FAIL;
        (*pHeld)->SetOwner(owner);
    }
    // The local pointer owns the interface until Detach passes that reference to the caller.
    os::ComPtr<Interface> face;
    (void)pHeld->As(&face);
    *ppOut = face.Detach();
    return S_OK;
}
}  // namespace

CDownloadHelpers::CDownloadHelpers(ITorvane* kernel, CTorvaneEventFirer* events, CTaskMgr* tasks,
                                   CCommandProcessor* executor)
    : m_kernel(kernel), m_events(events), m_tasks(tasks), m_executor(executor) {}

void CDownloadHelpers::Bind() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_p2spHelper)
        m_p2spHelper = os::ComPtr<CP2spDownloadHelper>(GetP2spDownloadHelperInstance());
    // SetOwner runs also for a helper held before, so Bind may be repeated; a helper that could
    // not be had is skipped without stopping the others.
    if (m_p2spHelper) m_p2spHelper->SetOwner(this);
    if (!m_btHelper) m_btHelper = os::ComPtr<CBtDownloadHelper>(GetBtDownloadHelperInstance());
    if (m_btHelper) m_btHelper->SetOwner(this);
    if (!m_emuleHelper)
        m_emuleHelper = os::ComPtr<CEmuleDownloadHelper>(GetEmuleDownloadHelperInstance());
    if (m_emuleHelper) m_emuleHelper->SetOwner(this);
}

void CDownloadHelpers::Release() {
    ZK_ASSERT_THREAD(m_thread);
    // Each helper forgets its owner first: the helpers live on in the process.
    if (m_p2spHelper) m_p2spHelper->SetOwner(nullptr);
    if (m_btHelper) m_btHelper->SetOwner(nullptr);
    if (m_emuleHelper) m_emuleHelper->SetOwner(nullptr);
    // Let go only after the owner is cleared, because SetOwner needs the pointer.
    m_p2spHelper = nullptr;
    m_btHelper = nullptr;
    m_emuleHelper = nullptr;
}

HRESULT CDownloadHelpers::GetP2spDownloadHelper(IP2spDownloadHelper** ppHelper) {
    ZK_ASSERT_THREAD(m_thread);
    // The instance function goes in as a pointer and is called only when no helper is held.
    return HandOut(&m_p2spHelper, &GetP2spDownloadHelperInstance, this, ppHelper);
}

HRESULT CDownloadHelpers::GetBtDownloadHelper(IBtDownloadHelper** ppHelper) {
    ZK_ASSERT_THREAD(m_thread);
    return HandOut(&m_btHelper, &GetBtDownloadHelperInstance, this, ppHelper);
}

HRESULT CDownloadHelpers::GetEmuleDownloadHelper(IEmuleDownloadHelper** ppHelper) {
    ZK_ASSERT_THREAD(m_thread);
    return HandOut(&m_emuleHelper, &GetEmuleDownloadHelperInstance, this, ppHelper);
}

void CDownloadHelpers::SetBtConfigurationFilePath(const std::u16string& path) {
    ZK_ASSERT_THREAD(m_thread);
    (void)m_tasks->SetBtConfigurationFilePath(path);
}

std::u16string CDownloadHelpers::GetBtConfigurationFilePath() {
    ZK_ASSERT_THREAD(m_thread);
    return m_tasks->GetBtConfigurationFilePath();
}

void CDownloadHelpers::SetScheduledSeedingPeriod(uint32_t seconds) {
    ZK_ASSERT_THREAD(m_thread);
    m_tasks->SetScheduledSeedingPeriod(seconds);
}

uint32_t CDownloadHelpers::GetScheduledSeedingPeriod() {
    ZK_ASSERT_THREAD(m_thread);
    return m_tasks->GetScheduledSeedingPeriod();
}

void CDownloadHelpers::FireTorvanePropertyChanged(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    (void)m_events->FireTorvanePropertyChanged(m_kernel, id);
}

void CDownloadHelpers::ReplayEmuleOptions() {
    ZK_ASSERT_THREAD(m_thread);
    // Without a held helper there is nothing to replay; this call doesn't fetch one.
    if (m_emuleHelper) m_emuleHelper->ReplayEmuleOptions();
}

}  // namespace ZkTorvane
