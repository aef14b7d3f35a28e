// The TaskMgr holder's eD2k event sinks: task events, heard with the task
// under the eD2k task class, and status detail changes. Embedded in
// CTaskMgrScriptHolder (CEmbeddedSink). Interface thread.
#pragma once

#include <cstdint>

#include "family/emule/EmuleTaskStatusDetailInterfaces.h"
#include "kernel/TaskMgrEventsInterfaces.h"
#include "script/taskmgr/TaskMgrEventSinks.h"

namespace ZkTorvane {

class CEmuleTaskEventSink : public IEmuleTaskEvents,
                            public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<IEmuleTaskEvents>;
    static const EventNameEntry kNames[];
    explicit CEmuleTaskEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT ExtraPropertyChanged(IEmuleTask* task, uint32_t property) override;

protected:
    ~CEmuleTaskEventSink() = default;
};

using CEmuleTaskStatusDetailEventSink =
    CStatusDetailEventSinkT<IEmuleTaskStatusDetailEvents, IEmuleTaskStatusDetail,
                            kEmuleTaskStatusDetailScriptClassName>;

}  // namespace ZkTorvane
