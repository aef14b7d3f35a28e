// The TaskMgr script class: its holder, which keeps the task manager and the
// event sinks scripts attach listeners to for the life of the process, and its
// method table. Every TaskMgr value points to the
// one holder and none frees it (the class has no "__gc"). Interface thread.
#pragma once

#include "kernel/TaskMgrInterfaces.h"
#include "platform/com/Com.h"
#include "script/BtTaskEventSinks.h"
#include "script/EmbeddedSink.h"
#include "script/EmuleTaskEventSinks.h"
#include "script/P2spTaskEventSinks.h"
#include "script/ScriptClassNames.h"
#include "script/TaskMgrEventSinks.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

class CTaskMgrScriptHolder {
public:
    // REQUIRES: taskMgr non-null; the holder takes a reference.
    explicit CTaskMgrScriptHolder(ITaskMgr* taskMgr) : m_taskMgr(taskMgr) {}
    CTaskMgrScriptHolder(const CTaskMgrScriptHolder&) = delete;
    CTaskMgrScriptHolder& operator=(const CTaskMgrScriptHolder&) = delete;

    ITaskMgr* TaskMgr() const { return m_taskMgr.Get(); }

    CEmbeddedSink<CTaskMgrEventSink> taskMgrEvents{this};
    CEmbeddedSink<CTaskBasicEventSink> taskBasicEvents{this};
    CEmbeddedSink<CTaskEventSink> taskEvents{this};
    CEmbeddedSink<CTaskExtraChannelInfoEventSink> taskExtraChannelInfoEvents{this};
    CEmbeddedSink<CTaskStatusDetailEventSink> taskStatusDetailEvents{this};
    CEmbeddedSink<CP2spTaskEventSink> p2spTaskEvents{this};
    CEmbeddedSink<CP2spTaskStatusDetailEventSink> p2spTaskStatusDetailEvents{this};
    CEmbeddedSink<CBtTaskEventSink> btTaskEvents{this};
    CEmbeddedSink<CBtTaskStatusDetailEventSink> btTaskStatusDetailEvents{this};
    CEmbeddedSink<CBtFileEventSink> btFileEvents{this};
    CEmbeddedSink<CEmuleTaskEventSink> emuleTaskEvents{this};
    CEmbeddedSink<CEmuleTaskStatusDetailEventSink> emuleTaskStatusDetailEvents{this};
    CEmbeddedSink<CTaskExtraEventSink> taskExtraEvents{this};
    CEmbeddedSink<CTaskFileOperatorEventSink> taskFileOperatorEvents{this};

    // visit(sink, its listener face) for each of the fourteen sinks.
    template <class Visit>
    void ForEachSink(Visit visit) {
        VisitSinks(visit, taskMgrEvents, taskBasicEvents, taskEvents, taskExtraChannelInfoEvents,
                   taskStatusDetailEvents, p2spTaskEvents, p2spTaskStatusDetailEvents, btTaskEvents,
                   btTaskStatusDetailEvents, btFileEvents, emuleTaskEvents,
                   emuleTaskStatusDetailEvents, taskExtraEvents, taskFileOperatorEvents);
    }

private:
    os::ComPtr<ITaskMgr> m_taskMgr;
};

extern const ZKLRT_Method kTaskMgrScriptMethods[];

}  // namespace ZkTorvane
