// The task manager's seventeen event lists, one per listener interface, with
// AttachEvent and DetachEvent over all of them and the one firer whose
// behaviour goes beyond calling each listener (a basic's status change). The
// lists are kept in the order AttachEvent offers a listener to them. Owned by
// the task manager; interface thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "foundation/EventListenerList.h"
#include "kernel/events/TaskMgrEventsInterfaces.h"

namespace ZkTorvane {

class CTaskMgrEventFirer final {
public:
    CTaskMgrEventFirer() = default;
    CTaskMgrEventFirer(const CTaskMgrEventFirer&) = delete;
    CTaskMgrEventFirer& operator=(const CTaskMgrEventFirer&) = delete;

    // Offers the object to every list (each one is asked, so an object with
    // several listener interfaces joins all of their lists). S_OK when a list
    // took it, kNoEventListTookListener when none did, E_INVALIDARG for null.
    // Interface thread.
    [[nodiscard]] HRESULT AttachEvent(os::IUnknown* listener);
    // Takes the object off every list; answered as AttachEvent. Interface thread.
    [[nodiscard]] HRESULT DetachEvent(os::IUnknown* listener);
    // Releases every list's listeners. Interface thread.
    void ReleaseListeners();

    template <class I>
    CEventListenerList<I>& List() {
        return std::get<CEventListenerList<I>>(m_lists);
    }

    // StatusChanged of the TaskBasic list: a listener with
    // ITaskBasicStatusEvents hears it with the previous status, any other with
    // the basic alone. Interface thread.
    void FireTaskBasicStatusChanged(ITaskBasic* basic, uint32_t previousStatus);

private:
    std::tuple<CEventListenerList<ITaskMgrEvents>, CEventListenerList<ITaskBasicEvents>,
               CEventListenerList<ITaskEvents>, CEventListenerList<ITaskEvents2>,
               CEventListenerList<ITaskEvents3>, CEventListenerList<ITaskStatusDetailEvents>,
               CEventListenerList<IP2spTaskEvents>, CEventListenerList<IP2spTaskStatusDetailEvents>,
               CEventListenerList<IBtTaskEvents>, CEventListenerList<IBtTaskStatusDetailEvents>,
               CEventListenerList<IBtFileEvents>, CEventListenerList<IEmuleTaskEvents>,
               CEventListenerList<IEmuleTaskStatusDetailEvents>,
               CEventListenerList<ITaskExtraChannelInfoEvents>,
               CEventListenerList<ITaskFileOperatorEvents>, CEventListenerList<ITaskExtraEvents>,
               CEventListenerList<ITaskFileOperatorEvents2>>
        m_lists;
};

}  // namespace ZkTorvane
