// The TaskMgr holder's P2SP event sinks: task events, heard with the task
// under the P2SP task class, and status detail changes. Embedded in
// CTaskMgrScriptHolder (CEmbeddedSink). Interface thread.
#pragma once

#include <cstdint>

#include "family/p2sp/P2spTaskStatusDetailInterfaces.h"
#include "kernel/TaskMgrEventsInterfaces.h"
#include "script/taskmgr/TaskMgrEventSinks.h"

namespace ZkTorvane {

class CP2spTaskEventSink : public IP2spTaskEvents,
                           public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<IP2spTaskEvents>;
    static const EventNameEntry kNames[];
    explicit CP2spTaskEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT UrlChanged(IP2spTask* task) override;
    HRESULT ExtraPropertyChanged(IP2spTask* task, uint32_t property) override;

protected:
    ~CP2spTaskEventSink() = default;
};

using CP2spTaskStatusDetailEventSink =
    CStatusDetailEventSinkT<IP2spTaskStatusDetailEvents, IP2spTaskStatusDetail,
                            kP2spTaskStatusDetailScriptClassName>;

}  // namespace ZkTorvane
