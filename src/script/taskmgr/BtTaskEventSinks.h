// The TaskMgr holder's BitTorrent event sinks: task events, heard with the
// task under the BitTorrent task class; status detail changes; and file
// events, heard with the file. Embedded in CTaskMgrScriptHolder
// (CEmbeddedSink). Interface thread.
#pragma once

#include <cstdint>

#include "family/bt/BtTaskStatusDetailInterfaces.h"
#include "kernel/TaskMgrEventsInterfaces.h"
#include "script/taskmgr/TaskMgrEventSinks.h"

namespace ZkTorvane {

// Forwards each task event under a fixed index that must match its entry in kNames. The methods
// keep no state of their own and return what the raise gives.
class CBtTaskEventSink : public IBtTaskEvents, public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<IBtTaskEvents>;
    static const EventNameEntry kNames[];
    // The holder is accepted but not stored, because these events pass only the task and not the
    // manager.
    explicit CBtTaskEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT SeedFileCopied(IBtTask* task) override { return Raise(0, task); }
    HRESULT DownloadFileChanged(IBtTask* task) override { return Raise(1, task); }
    HRESULT TrackerUrlChanged(IBtTask* task) override { return Raise(2, task); }
    HRESULT FileTrackedChanged(IBtTask* task) override { return Raise(3, task); }
    // Defined apart from the others because its handler also hears the property number after the
    // task.
    HRESULT ExtraPropertyChanged(IBtTask* task, uint32_t property) override;
    HRESULT SeedingFailed(IBtTask* task) override { return Raise(5, task); }
    HRESULT DisplayNameChanged(IBtTask* task) override { return Raise(6, task); }

protected:
    // Protected so that outside code cannot delete the sink directly; its lifetime is that of the
    // object embedding it.
    ~CBtTaskEventSink() = default;

private:
    // Shared path of the events whose only argument is the task.
    HRESULT Raise(uint32_t index, IBtTask* task);
};

using CBtTaskStatusDetailEventSink =
    CStatusDetailEventSinkT<IBtTaskStatusDetailEvents, IBtTaskStatusDetail,
                            kBtTaskStatusDetailScriptClassName>;

// Heard with the file in the plain form.
class CBtFileEventSink : public IBtFileEvents, public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<IBtFileEvents>;
    static const EventNameEntry kNames[];
    explicit CBtFileEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    // The index here picks the name in kNames, so reordering one without the other would call the
    // wrong handler.
    HRESULT DownloadChanged(IBtFile* file) override { return Raise(0, file); }
    HRESULT P2spTransferingChanged(IBtFile* file) override { return Raise(1, file); }
    HRESULT StatusChanged(IBtFile* file) override { return Raise(2, file); }
    HRESULT ReceiveValidSizeChanged(IBtFile* file) override { return Raise(3, file); }
    HRESULT CidGcidReceived(IBtFile* file) override { return Raise(4, file); }

protected:
    ~CBtFileEventSink() = default;

private:
    // Pushes the file as the interface it arrives as, without the ITask query that task events
    // need.
    HRESULT Raise(uint32_t index, IBtFile* file);
};

}  // namespace ZkTorvane
