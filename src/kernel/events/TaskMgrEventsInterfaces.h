// The task manager's seventeen listener interfaces (the manager, task basics,
// tasks and their family parts, status details, BitTorrent files, extras,
// channel information and file operators) and the status listener a TaskBasic
// listener may add. A listener answers one or more of them; each operation is
// one event, raised on the interface thread in the order of attachment. What a
// listener answers is ignored.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

// Only pointers to these types appear below, so declarations are enough and the header stays
// light. A listener that calls into a sender has to include that type's own header.
struct IBtFile;
struct IBtTask;
struct IBtTaskStatusDetail;
struct IEmuleTask;
struct IEmuleTaskStatusDetail;
struct IP2spTask;
struct IP2spTaskStatusDetail;
struct ITask;
struct ITaskBasic;
struct ITaskChannelInfo;
struct ITaskExtra;
struct ITaskFileOperator3;
struct ITaskFileOperator4;
struct ITaskMgr;
struct ITaskStatusDetail;

// Events of the manager as a whole and of the tasks entering and leaving it. As with any COM
// interface, the order of the methods fixes their vtable slots, so adding, removing or moving one
// breaks listeners built against the old layout. New events belong in a new interface with its own
// IID, as ITaskEvents2 and ITaskEvents3 do for tasks.
struct ITaskMgrEvents : os::IUnknown {
    // The identity that QueryInterface compares. A listener must list the interface in its
    // interface map to be found by it; merely having the methods is not enough.
    static constexpr os::IID kIid = os::MakeGuid("0B3EA2BB-9F25-49B2-937F-9058AF147E9E");
    virtual HRESULT Initialized(ITaskMgr* manager) = 0;
    virtual HRESULT Uninitializing(ITaskMgr* manager) = 0;
    virtual HRESULT Uninitialized(ITaskMgr* manager) = 0;
    virtual HRESULT TaskCreated(ITaskMgr* manager, ITaskBasic* basic) = 0;
    virtual HRESULT TaskDestroying(ITaskMgr* manager, ITaskBasic* basic) = 0;
    virtual HRESULT TaskDestroyed(ITaskMgr* manager, ITaskBasic* basic) = 0;

protected:
    // Protected and not virtual: a listener cannot be deleted through this pointer, and its
    // lifetime is governed by AddRef and Release alone. The other interfaces here follow the same
    // pattern.
    ~ITaskMgrEvents() = default;
};

// Events of a single task basic. All methods are pure, so a listener must implement StatusChanged
// even if it also answers ITaskBasicStatusEvents and never hears it here.
struct ITaskBasicEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("08885C94-ADDB-4FD5-9F89-8E98A30646A4");
    virtual HRESULT Initialized(ITaskBasic* basic) = 0;
    virtual HRESULT Uninitializing(ITaskBasic* basic) = 0;
    virtual HRESULT Uninitialized(ITaskBasic* basic) = 0;
    // Heard only by listeners without ITaskBasicStatusEvents.
    virtual HRESULT StatusChanged(ITaskBasic* basic) = 0;
    // This method and the four after it share one signature because CTaskMgrEventFirer picks among
    // them through a table of member pointers. Giving one of them another parameter would stop
    // that table from compiling.
    virtual HRESULT InRecycleStateChanged(ITaskBasic* basic) = 0;
    virtual HRESULT CategoryChanged(ITaskBasic* basic) = 0;
    virtual HRESULT UserReadChanged(ITaskBasic* basic) = 0;
    virtual HRESULT PlayableChanged(ITaskBasic* basic) = 0;
    virtual HRESULT BackgroundChanged(ITaskBasic* basic) = 0;

protected:
    ~ITaskBasicEvents() = default;
};

// A TaskBasic listener that also answers this hears status changes here, with
// the status before the change, in place of ITaskBasicEvents::StatusChanged.
struct ITaskBasicStatusEvents : os::IUnknown {
    // No list in CTaskMgrEventFirer is kept for this interface; it is queried from listeners
    // already in the ITaskBasicEvents list. An object that answers only this one is therefore
    // refused by AttachEvent.
    static constexpr os::IID kIid = os::MakeGuid("DA1728BA-074C-467B-941D-5F193DDA0091");
    // Carries the old status only; the basic is passed along as the source for anything else.
    virtual HRESULT StatusChanged(ITaskBasic* basic, uint32_t previousStatus) = 0;

protected:
    ~ITaskBasicStatusEvents() = default;
};

struct ITaskEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("3C3BC44A-B9DF-4C63-9D3E-07E6B63E206D");
    virtual HRESULT SavePathChanged(ITask* task) = 0;
    virtual HRESULT NameChanged(ITask* task) = 0;
    virtual HRESULT DescriptionChanged(ITask* task) = 0;
    // One event for many properties: the number tells which one changed, and the new value is not
    // passed.
    virtual HRESULT ExtraPropertyChanged(ITask* task, uint32_t property) = 0;
    virtual HRESULT CacheLockLevelChanged(ITask* task) = 0;
    virtual HRESULT FileSafetyFlagChanged(ITask* task) = 0;

protected:
    ~ITaskEvents() = default;
};

// The first of four interfaces whose event is called StatusDetailChanged. Their first parameters
// differ in type, so a class that implements several of them needs a separate overload for each,
// and one override cannot serve two.
struct ITaskStatusDetailEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("718584BC-309C-42CD-8CEC-7E0114C9F0D0");
    virtual HRESULT StatusDetailChanged(ITaskStatusDetail* detail, uint32_t mask) = 0;

protected:
    ~ITaskStatusDetailEvents() = default;
};

struct IP2spTaskEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("95934D47-96D7-481D-B4A0-787A67701BE0");
    virtual HRESULT UrlChanged(IP2spTask* task) = 0;
    // Overloads with the events of the same name in ITaskEvents, IBtTaskEvents and
    // IEmuleTaskEvents; the type of the task tells them apart.
    virtual HRESULT ExtraPropertyChanged(IP2spTask* task, uint32_t property) = 0;

protected:
    ~IP2spTaskEvents() = default;
};

struct IP2spTaskStatusDetailEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("52A3D3ED-1FDC-4E75-945E-29F2005AE09A");
    virtual HRESULT StatusDetailChanged(IP2spTaskStatusDetail* detail, uint32_t mask) = 0;

protected:
    ~IP2spTaskStatusDetailEvents() = default;
};

// The order here is the binary layout and differs from that of BtTaskEvent: SeedFileCopied comes
// first here but last in the firer's table, at index 4. Either order can be right only for its own
// purpose, so do not align one with the other.
struct IBtTaskEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("647C43E5-697D-4945-AA95-2F43DFB276EC");
    virtual HRESULT SeedFileCopied(IBtTask* task) = 0;
    virtual HRESULT DownloadFileChanged(IBtTask* task) = 0;
    virtual HRESULT TrackerUrlChanged(IBtTask* task) = 0;
    virtual HRESULT FileTrackedChanged(IBtTask* task) = 0;
    virtual HRESULT ExtraPropertyChanged(IBtTask* task, uint32_t property) = 0;
    virtual HRESULT SeedingFailed(IBtTask* task) = 0;
    virtual HRESULT DisplayNameChanged(IBtTask* task) = 0;

protected:
    ~IBtTaskEvents() = default;
};

struct IBtTaskStatusDetailEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("53ACBD8C-A34F-4FD1-B661-AAE978B5B224");
    // The detail is the sender, not the task, so a listener that needs the task has to reach it
    // from there or keep its own link.
    virtual HRESULT StatusDetailChanged(IBtTaskStatusDetail* detail, uint32_t mask) = 0;

protected:
    ~IBtTaskStatusDetailEvents() = default;
};

// Events of one file inside a BitTorrent task. The sender is the file itself, so a listener
// attached once hears about the files of all tasks and must tell them apart by the pointer.
struct IBtFileEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("F3C1AC42-81AA-4620-A6EE-57217F438213");
    virtual HRESULT DownloadChanged(IBtFile* file) = 0;
    virtual HRESULT P2spTransferingChanged(IBtFile* file) = 0;
    virtual HRESULT StatusChanged(IBtFile* file) = 0;
    virtual HRESULT ReceiveValidSizeChanged(IBtFile* file) = 0;
    virtual HRESULT CidGcidReceived(IBtFile* file) = 0;

protected:
    ~IBtFileEvents() = default;
};

// Has a single event, while general changes of the same task reach listeners through ITaskEvents.
struct IEmuleTaskEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("41594E60-69D5-45AA-B42D-DF208C5AB230");
    virtual HRESULT ExtraPropertyChanged(IEmuleTask* task, uint32_t property) = 0;

protected:
    ~IEmuleTaskEvents() = default;
};

struct IEmuleTaskStatusDetailEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("1D4C522E-89FE-401E-814C-3C61138F6FDE");
    virtual HRESULT StatusDetailChanged(IEmuleTaskStatusDetail* detail, uint32_t mask) = 0;

protected:
    ~IEmuleTaskStatusDetailEvents() = default;
};

struct ITaskExtraChannelInfoEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5AE173C3-8080-4C2C-BFCA-EA85A147277F");
    // The mask is handed on by the firer exactly as its caller gave it.
    virtual HRESULT BlockInfoChanged(ITaskChannelInfo* info, uint32_t mask) = 0;

protected:
    ~ITaskExtraChannelInfoEvents() = default;
};

struct ITaskFileOperatorEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("3484F594-51A8-4858-AB9B-B2BD1D33FDEC");
    virtual HRESULT RemoteTaskStatusChanged(ITaskFileOperator3* fileOperator) = 0;

protected:
    ~ITaskFileOperatorEvents() = default;
};

// The sender is the ITaskExtra queried from the object that holds the flags. If that query fails,
// the event is not raised at all.
struct ITaskExtraEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("8786F6EC-F891-47B2-A57D-43EFFC4BE182");
    // state: the flag's previous state, 0, 1 or -1 (never set).
    virtual HRESULT AdditionFlagChanged(ITaskExtra* extra, uint32_t flag, int32_t state) = 0;

protected:
    ~ITaskExtraEvents() = default;
};

// Derives from IUnknown and not from ITaskFileOperatorEvents, so answering one says nothing about
// the other. The sender type differs as well: ITaskFileOperator4 here, ITaskFileOperator3 there.
struct ITaskFileOperatorEvents2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("94CD7F43-1EF6-4D1E-B1DF-B662BDD0B553");
    virtual HRESULT HeadFirstStatusChanged(ITaskFileOperator4* fileOperator) = 0;

protected:
    ~ITaskFileOperatorEvents2() = default;
};

// Also independent of ITaskEvents: a listener with only this interface is accepted by AttachEvent
// but hears no name or path changes.
struct ITaskEvents2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("B1E6611A-FF67-426F-99AA-4AB44D5E3370");
    virtual HRESULT PreStarted(ITask* task) = 0;
    virtual HRESULT PreStopped(ITask* task) = 0;

protected:
    ~ITaskEvents2() = default;
};

// Kept apart so that listeners written for the two earlier task interfaces need no new method.
struct ITaskEvents3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("97B3BBA3-F44F-4866-B25F-9608EFFC621B");
    virtual HRESULT P2pUploadAllowed(ITask* task) = 0;

protected:
    ~ITaskEvents3() = default;
};

}  // namespace ZkTorvane
