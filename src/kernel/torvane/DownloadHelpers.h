// CDownloadHelpers: the kernel's hold on the process's three download helpers
// (P2SP, BitTorrent, eD2k) and their owner: what they need of the kernel (the
// executor, the task manager's BitTorrent settings, the kernel's property
// event). The helpers live on in the process; each is bound while the kernel
// holds it and forgets its owner before the kernel lets it go. Owned by the
// kernel object, which forwards its helper getters here; interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "family/bt/BtDownloadHelper.h"
#include "family/emule/EmuleDownloadHelper.h"
#include "family/helper/DownloadHelperOwner.h"
#include "family/p2sp/P2spDownloadHelper.h"
#include "kernel/TorvaneInterfaces.h"
#include "kernel/events/TorvaneEventFirer.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommandProcessor;
class CTaskMgr;

class CDownloadHelpers final : public IDownloadHelperOwner {
public:
    // REQUIRES: kernel, events, tasks and executor outlive the holder; the
    // kernel is the sender of the property event. Interface thread.
    CDownloadHelpers(ITorvane* kernel, CTorvaneEventFirer* events, CTaskMgr* tasks,
                     CCommandProcessor* executor);
    CDownloadHelpers(const CDownloadHelpers&) = delete;
    CDownloadHelpers& operator=(const CDownloadHelpers&) = delete;

    // Takes each helper not held yet and binds every one held. Interface thread.
    void Bind();
    // Each helper forgets its owner, then is let go. Interface thread.
    void Release();
    // The helper's interface into *ppHelper (REQUIRES: non-null, null on entry,
    // else E_INVALIDARG), taken and bound first when not held (E_FAIL when the
    // process has none). Interface thread.
    HRESULT GetP2spDownloadHelper(IP2spDownloadHelper** ppHelper);
    HRESULT GetBtDownloadHelper(IBtDownloadHelper** ppHelper);
    HRESULT GetEmuleDownloadHelper(IEmuleDownloadHelper** ppHelper);

    // After an engine restart: the eD2k helper sends its changed options again.
    // Interface thread.
    void ReplayEmuleOptions();

    // IDownloadHelperOwner.
    CCommandProcessor* GetCommandExecutor() override { return m_executor; }
    void SetBtConfigurationFilePath(const std::u16string& path) override;
    std::u16string GetBtConfigurationFilePath() override;
    void SetScheduledSeedingPeriod(uint32_t seconds) override;
    uint32_t GetScheduledSeedingPeriod() override;
    void FireTorvanePropertyChanged(uint32_t id) override;

private:
    ITorvane* const m_kernel;
    CTorvaneEventFirer* const m_events;
    CTaskMgr* const m_tasks;
    CCommandProcessor* const m_executor;
    os::ComPtr<CP2spDownloadHelper> m_p2spHelper GUARDED_BY(m_thread);
    os::ComPtr<CBtDownloadHelper> m_btHelper GUARDED_BY(m_thread);
    os::ComPtr<CEmuleDownloadHelper> m_emuleHelper GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
