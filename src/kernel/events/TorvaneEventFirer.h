// The kernel's fourteen event lists, one per listener interface, in declaration
// order, with the kernel's AttachEvent and DetachEvent over all of them and the
// firers whose behaviour goes beyond calling each listener. Owned by the kernel
// object; interface thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "foundation/EventListenerList.h"
#include "kernel/events/TorvaneEventsInterfaces.h"

namespace ZkTorvane {

class CTorvaneEventFirer final {
public:
    CTorvaneEventFirer() = default;
    CTorvaneEventFirer(const CTorvaneEventFirer&) = delete;
    CTorvaneEventFirer& operator=(const CTorvaneEventFirer&) = delete;

    // Offers the object to every list (each one is asked, so an object with
    // several listener interfaces joins all of their lists). S_OK when a list
    // took it, kNoEventListTookListener when none did, E_INVALIDARG for null.
    // Interface thread.
    [[nodiscard]] HRESULT AttachEvent(os::IUnknown* listener);
    // Takes the object off every list; answered as AttachEvent. Interface thread.
    [[nodiscard]] HRESULT DetachEvent(os::IUnknown* listener);
    // Releases the listeners of the engine-status lists (DHT, UPnP, the global
    // speeds, NAT, network quality) at shut-down; the others keep theirs.
    // Interface thread.
    void ReleaseStatusListeners();

    template <class I>
    CEventListenerList<I>& List() {
        return std::get<CEventListenerList<I>>(m_lists);
    }

    // Writes the changed id to the debug output, then raises PropertyChanged.
    // S_OK. Interface thread.
    HRESULT FireTorvanePropertyChanged(ITorvane* kernel, uint32_t property);
    // Asks each crash-veto listener in turn with one shared answer, starting at 0;
    // *pVeto becomes 1 when the answer holds 1 after some listener returned. S_OK.
    // Interface thread.
    HRESULT FireCrashed2(ITorvane* kernel, int32_t* pVeto);

private:
    std::tuple<
        CEventListenerList<ITorvaneEvents>, CEventListenerList<ICrashEvents>,
        CEventListenerList<ICrashVetoEvents>, CEventListenerList<IDhtStatusEvents>,
        CEventListenerList<IUpnpStatusEvents>, CEventListenerList<IGlobalDownloadSpeedEvents>,
        CEventListenerList<IGlobalUploadSpeedEvents>, CEventListenerList<INatedEvents>,
        CEventListenerList<INetworkQualityEvents>, CEventListenerList<IDownloadBandwidthEvents>,
        CEventListenerList<IUploadBandwidthEvents>, CEventListenerList<IFlowRateEvents>,
        CEventListenerList<IBandwidthEvents>, CEventListenerList<ISpeedLimitStatusInfoEvents>>
        m_lists;
};

}  // namespace ZkTorvane
