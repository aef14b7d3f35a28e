// The task manager's seventeen event lists, one per listener interface, with
// AttachEvent and DetachEvent over all of them and a firer for each event the
// task core and the families raise through the task manager. The lists are
// kept in the order AttachEvent offers a listener to them. Owned by the task
// manager; interface thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "family/bt/BtTaskServices.h"
#include "foundation/EventListenerList.h"
#include "kernel/events/TaskMgrEventsInterfaces.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

struct ITaskAdditionalFlag;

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
    // Each event to every listener of its list, with the arguments given: the
    // basic's Uninitialized and TaskDestroyed (manager the sender), the
    // basic's and the BitTorrent task's and file's events by their enums, the
    // task, status detail, family, channel and file-operator events; an
    // addition flag's change reaches ITaskExtraEvents with the extra's
    // ITaskExtra, and nobody without one. Interface thread.
    void FireTaskBasicUninitialized(ITaskBasic* basic);
    void FireTaskDestroyed(ITaskMgr* manager, ITaskBasic* basic);
    void FireTaskBasicEvent(TaskBasicEvent event, ITaskBasic* basic);
    void FireTaskNameChanged(ITask* task);
    void FireTaskSavePathChanged(ITask* task);
    void FireTaskDescriptionChanged(ITask* task);
    void FireTaskFileSafetyFlagChanged(ITask* task);
    void FireExtraPropertyChanged(ITask* task, uint32_t property);
    void FireTaskPreStarted(ITask* task);
    void FireP2pUploadAllowed(ITask* task);
    void FireTaskStatusDetailChanged(ITaskStatusDetail* detail, uint32_t mask);
    void FireUrlChanged(IP2spTask* task);
    void FireP2spExtraPropertyChanged(IP2spTask* task, uint32_t property);
    void FireP2spStatusDetailChanged(IP2spTaskStatusDetail* detail, uint32_t mask);
    void FireBtTaskEvent(BtTaskEvent event, IBtTask* task);
    void FireBtExtraPropertyChanged(IBtTask* task, uint32_t property);
    void FireBtFileEvent(BtFileEvent event, IBtFile* file);
    void FireBtStatusDetailChanged(IBtTaskStatusDetail* detail, uint32_t mask);
    void FireEmuleTaskStatusDetailChanged(IEmuleTaskStatusDetail* detail, uint32_t mask);
    void FireEmuleTaskExtraPropertyChanged(IEmuleTask* task, uint32_t property);
    void FireBlockInfoChanged(ITaskChannelInfo* info, uint32_t mask);
    void FireAdditionFlagChanged(ITaskAdditionalFlag* extra, uint32_t flag, int32_t previous);
    void FireRemoteTaskStatusChanged(ITaskFileOperator3* fileOperator);
    void FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator);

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
