/*
 * Passes each event of the task manager to the listener list of the matching interface, naming the
 * event by a pointer to member function. The tuple of lists is the only state: AttachEvent and
 * DetachEvent work across all of it, while a fire picks one list by its interface type. Most fires
 * just forward their arguments. The status change and the addition flag change first query for
 * another interface, and three groups of events are chosen by an enum through a table.
 */
#include "kernel/events/TaskMgrEventFirer.h"

#include "foundation/KernelResults.h"
#include "task/model/TaskAdditionalFlag.h"
#include "task/model/TaskExtraInterfaces.h"

namespace ZkTorvane {

HRESULT CTaskMgrEventFirer::AttachEvent(os::IUnknown* listener) {
    if (!listener) return E_INVALIDARG;
    // The fold adds the answers instead of joining them with a logical or, which would stop at the
    // first list that accepts. A listener with ITaskEvents and ITaskEvents2 gives 1 + 1 = 2 and
    // joins both lists; a sum of 0 means that no list knows its interfaces.
    const int taken =
        std::apply([listener](auto&... lists) { return (lists.Attach(listener) + ...); }, m_lists);
    return taken != 0 ? S_OK : kNoEventListTookListener;
}

HRESULT CTaskMgrEventFirer::DetachEvent(os::IUnknown* listener) {
    if (!listener) return E_INVALIDARG;
    // A list also counts 1 for an object that has its interface but is not attached, so S_OK does
    // not prove that the listener was attached before.
    const int taken =
        std::apply([listener](auto&... lists) { return (lists.Detach(listener) + ...); }, m_lists);
    return taken != 0 ? S_OK : kNoEventListTookListener;
}

void CTaskMgrEventFirer::ReleaseListeners() {
    // The lists stay in place but empty, so a later fire reaches nobody.
    std::apply([](auto&... lists) { (lists.ReleaseListeners(), ...); }, m_lists);
}

void CTaskMgrEventFirer::FireTaskBasicStatusChanged(ITaskBasic* basic, uint32_t previousStatus) {
    // ForEach instead of Fire, because the method to call depends on the listener.
    List<ITaskBasicEvents>().ForEach([&](ITaskBasicEvents* listener) {
        os::ComPtr<ITaskBasicStatusEvents> status;
        // Asked anew for each listener at each change. The reference taken here is released when
        // the lambda ends.
        if (SUCCEEDED(listener->QueryInterface(ITaskBasicStatusEvents::kIid, status.PutVoid())) &&
            status) {
            (void)status->StatusChanged(basic, previousStatus);
            // Leaves only the lambda, so the remaining listeners still get their turn. Without it
            // this listener would hear the same change twice.
            return;
        }
        (void)listener->StatusChanged(basic);
    });
}

void CTaskMgrEventFirer::FireTaskBasicUninitialized(ITaskBasic* basic) {
    List<ITaskBasicEvents>().Fire(&ITaskBasicEvents::Uninitialized, basic);
}

void CTaskMgrEventFirer::FireTaskDestroyed(ITaskMgr* manager, ITaskBasic* basic) {
    // Goes to the manager's list, not the basic's: a listener with ITaskBasicEvents alone hears
    // Uninitialized but not this.
    List<ITaskMgrEvents>().Fire(&ITaskMgrEvents::TaskDestroyed, manager, basic);
}

void CTaskMgrEventFirer::FireTaskBasicEvent(TaskBasicEvent event, ITaskBasic* basic) {
    using Event = HRESULT (ITaskBasicEvents::*)(ITaskBasic*);
    // Indexed by the value of TaskBasicEvent, so the two orders must stay equal: value 0 fires
    // InRecycleStateChanged and value 3 PlayableChanged. A new enum value needs its entry here at
    // the same position, as the index is not checked.
    static constexpr Event kEvents[] = {
        &ITaskBasicEvents::InRecycleStateChanged, &ITaskBasicEvents::CategoryChanged,
        &ITaskBasicEvents::UserReadChanged,       &ITaskBasicEvents::PlayableChanged,
        &ITaskBasicEvents::BackgroundChanged,
    };
    List<ITaskBasicEvents>().Fire(kEvents[static_cast<int>(event)], basic);
}

void CTaskMgrEventFirer::FireTaskNameChanged(ITask* task) {
    List<ITaskEvents>().Fire(&ITaskEvents::NameChanged, task);
}

void CTaskMgrEventFirer::FireTaskSavePathChanged(ITask* task) {
    List<ITaskEvents>().Fire(&ITaskEvents::SavePathChanged, task);
}

void CTaskMgrEventFirer::FireTaskDescriptionChanged(ITask* task) {
    List<ITaskEvents>().Fire(&ITaskEvents::DescriptionChanged, task);
}

void CTaskMgrEventFirer::FireTaskFileSafetyFlagChanged(ITask* task) {
    List<ITaskEvents>().Fire(&ITaskEvents::FileSafetyFlagChanged, task);
}

void CTaskMgrEventFirer::FireExtraPropertyChanged(ITask* task, uint32_t property) {
    List<ITaskEvents>().Fire(&ITaskEvents::ExtraPropertyChanged, task, property);
}

void CTaskMgrEventFirer::FireTaskPreStarted(ITask* task) {
    List<ITaskEvents2>().Fire(&ITaskEvents2::PreStarted, task);
}

void CTaskMgrEventFirer::FireP2pUploadAllowed(ITask* task) {
    List<ITaskEvents3>().Fire(&ITaskEvents3::P2pUploadAllowed, task);
}

void CTaskMgrEventFirer::FireTaskStatusDetailChanged(ITaskStatusDetail* detail, uint32_t mask) {
    List<ITaskStatusDetailEvents>().Fire(&ITaskStatusDetailEvents::StatusDetailChanged, detail,
                                         mask);
}

void CTaskMgrEventFirer::FireUrlChanged(IP2spTask* task) {
    List<IP2spTaskEvents>().Fire(&IP2spTaskEvents::UrlChanged, task);
}

void CTaskMgrEventFirer::FireP2spExtraPropertyChanged(IP2spTask* task, uint32_t property) {
    // Four interfaces have an event of this name, each with its own list. A listener that has only
    // ITaskEvents does not hear this one.
    List<IP2spTaskEvents>().Fire(&IP2spTaskEvents::ExtraPropertyChanged, task, property);
}

void CTaskMgrEventFirer::FireP2spStatusDetailChanged(IP2spTaskStatusDetail* detail, uint32_t mask) {
    // Separate from the list behind FireTaskStatusDetailChanged; a listener that wants both needs
    // both interfaces.
    List<IP2spTaskStatusDetailEvents>().Fire(&IP2spTaskStatusDetailEvents::StatusDetailChanged,
                                             detail, mask);
}

void CTaskMgrEventFirer::FireBtTaskEvent(BtTaskEvent event, IBtTask* task) {
    using Event = HRESULT (IBtTaskEvents::*)(IBtTask*);
    // In the order of BtTaskEvent.
    static constexpr Event kEvents[] = {
        &IBtTaskEvents::TrackerUrlChanged, &IBtTaskEvents::DisplayNameChanged,
        &IBtTaskEvents::SeedingFailed,     &IBtTaskEvents::DownloadFileChanged,
        &IBtTaskEvents::SeedFileCopied,
    };
    // The position in the table counts, not the one in the interface: value 2 fires SeedingFailed,
    // which IBtTaskEvents declares sixth. ExtraPropertyChanged cannot be in the table, since its
    // second parameter gives it another type.
    List<IBtTaskEvents>().Fire(kEvents[static_cast<int>(event)], task);
}

void CTaskMgrEventFirer::FireBtExtraPropertyChanged(IBtTask* task, uint32_t property) {
    List<IBtTaskEvents>().Fire(&IBtTaskEvents::ExtraPropertyChanged, task, property);
}

void CTaskMgrEventFirer::FireBtFileEvent(BtFileEvent event, IBtFile* file) {
    using Event = HRESULT (IBtFileEvents::*)(IBtFile*);
    // In the order of BtFileEvent.
    static constexpr Event kEvents[] = {
        &IBtFileEvents::DownloadChanged,
        &IBtFileEvents::P2spTransferingChanged,
        &IBtFileEvents::StatusChanged,
        &IBtFileEvents::CidGcidReceived,
    };
    // Value 3 fires CidGcidReceived. It is the fifth method of IBtFileEvents, because
    // ReceiveValidSizeChanged has no entry here.
    List<IBtFileEvents>().Fire(kEvents[static_cast<int>(event)], file);
}

void CTaskMgrEventFirer::FireBtStatusDetailChanged(IBtTaskStatusDetail* detail, uint32_t mask) {
    List<IBtTaskStatusDetailEvents>().Fire(&IBtTaskStatusDetailEvents::StatusDetailChanged, detail,
                                           mask);
}

void CTaskMgrEventFirer::FireEmuleTaskStatusDetailChanged(IEmuleTaskStatusDetail* detail,
                                                          uint32_t mask) {
    List<IEmuleTaskStatusDetailEvents>().Fire(&IEmuleTaskStatusDetailEvents::StatusDetailChanged,
                                              detail, mask);
}

void CTaskMgrEventFirer::FireEmuleTaskExtraPropertyChanged(IEmuleTask* task, uint32_t property) {
    List<IEmuleTaskEvents>().Fire(&IEmuleTaskEvents::ExtraPropertyChanged, task, property);
}

void CTaskMgrEventFirer::FireBlockInfoChanged(ITaskChannelInfo* info, uint32_t mask) {
    List<ITaskExtraChannelInfoEvents>().Fire(&ITaskExtraChannelInfoEvents::BlockInfoChanged, info,
                                             mask);
}

void CTaskMgrEventFirer::FireAdditionFlagChanged(ITaskAdditionalFlag* extra, uint32_t flag,
                                                 int32_t previous) {
    // Listeners are promised an ITaskExtra, while the caller holds an ITaskAdditionalFlag. The
    // ComPtr keeps the queried reference until the fire has returned, so the pointer is valid
    // during every listener's call.
    os::ComPtr<ITaskExtra> face;
    if (!extra || FAILED(extra->QueryInterface(ITaskExtra::kIid, face.PutVoid()))) return;
    List<ITaskExtraEvents>().Fire(&ITaskExtraEvents::AdditionFlagChanged, face.Get(), flag,
                                  previous);
}

void CTaskMgrEventFirer::FireRemoteTaskStatusChanged(ITaskFileOperator3* fileOperator) {
    List<ITaskFileOperatorEvents>().Fire(&ITaskFileOperatorEvents::RemoteTaskStatusChanged,
                                         fileOperator);
}

void CTaskMgrEventFirer::FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) {
    // A list of its own, although the interface name differs from the one above only by its
    // number.
    List<ITaskFileOperatorEvents2>().Fire(&ITaskFileOperatorEvents2::HeadFirstStatusChanged,
                                          fileOperator);
}

}  // namespace ZkTorvane
