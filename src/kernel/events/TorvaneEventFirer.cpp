/*
 * Keeps listener registration and event raising in one place, over a tuple holding one list per
 * interface. Attaching and detaching offer the object to each list in turn and add up the answers,
 * so a sum of zero means that no list wanted it.
 */
#include "kernel/events/TorvaneEventFirer.h"

#include <string>

#include "foundation/KernelResults.h"
#include "platform/DebugOutput.h"

namespace ZkTorvane {

HRESULT CTorvaneEventFirer::AttachEvent(os::IUnknown* listener) {
    if (!listener) return E_INVALIDARG;
    // The fold uses + because || would stop at the first list that took the object and leave it
    // out of the rest.
    const int taken =
        std::apply([listener](auto&... lists) { return (lists.Attach(listener) + ...); }, m_lists);
    return taken != 0 ? S_OK : kNoEventListTookListener;
}

HRESULT CTorvaneEventFirer::DetachEvent(os::IUnknown* listener) {
    if (!listener) return E_INVALIDARG;
    const int taken =
        std::apply([listener](auto&... lists) { return (lists.Detach(listener) + ...); }, m_lists);
    return taken != 0 ? S_OK : kNoEventListTookListener;
}

void CTorvaneEventFirer::ReleaseStatusListeners() {
    List<IDhtStatusEvents>().ReleaseListeners();
    List<IUpnpStatusEvents>().ReleaseListeners();
    List<IGlobalDownloadSpeedEvents>().ReleaseListeners();
    List<IGlobalUploadSpeedEvents>().ReleaseListeners();
    List<INatedEvents>().ReleaseListeners();
    List<INetworkQualityEvents>().ReleaseListeners();
}

HRESULT CTorvaneEventFirer::FireTorvanePropertyChanged(ITorvane* kernel, uint32_t property) {
    os::DebugOutput("CTorvaneEventFirer::FireTorvanePropertyChanged : ChangedProperty = " +
                    std::to_string(static_cast<int32_t>(property)));
    return List<ITorvaneEvents>().Fire(&ITorvaneEvents::PropertyChanged, kernel, property);
}

HRESULT CTorvaneEventFirer::FireCrashed2(ITorvane* kernel, int32_t* pVeto) {
    *pVeto = 0;
    // Not reset between listeners: a later one sees what an earlier one answered.
    int32_t answer = 0;
    List<ICrashVetoEvents>().ForEach([&](ICrashVetoEvents* listener) {
        (void)listener->Crashed2(kernel, &answer);
        // Checked after each call, so *pVeto stays 1 when a first listener answers 1 and a second
        // sets the shared answer back to 0.
        if (answer == 1) *pVeto = 1;
    });
    return S_OK;
}

}  // namespace ZkTorvane
