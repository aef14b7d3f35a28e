#include "kernel/events/TaskMgrEventFirer.h"

#include "foundation/KernelResults.h"

namespace ZkTorvane {

HRESULT CTaskMgrEventFirer::AttachEvent(os::IUnknown* listener) {
    if (!listener) return E_INVALIDARG;
    const int taken =
        std::apply([listener](auto&... lists) { return (lists.Attach(listener) + ...); }, m_lists);
    return taken != 0 ? S_OK : kNoEventListTookListener;
}

HRESULT CTaskMgrEventFirer::DetachEvent(os::IUnknown* listener) {
    if (!listener) return E_INVALIDARG;
    const int taken =
        std::apply([listener](auto&... lists) { return (lists.Detach(listener) + ...); }, m_lists);
    return taken != 0 ? S_OK : kNoEventListTookListener;
}

void CTaskMgrEventFirer::ReleaseListeners() {
    std::apply([](auto&... lists) { (lists.ReleaseListeners(), ...); }, m_lists);
}

void CTaskMgrEventFirer::FireTaskBasicStatusChanged(ITaskBasic* basic, uint32_t previousStatus) {
    List<ITaskBasicEvents>().ForEach([&](ITaskBasicEvents* listener) {
        os::ComPtr<ITaskBasicStatusEvents> status;
        if (SUCCEEDED(listener->QueryInterface(ITaskBasicStatusEvents::kIid, status.PutVoid())) &&
            status) {
            (void)status->StatusChanged(basic, previousStatus);
            return;
        }
        (void)listener->StatusChanged(basic);
    });
}

}  // namespace ZkTorvane
