// The object behind every TaskMgr value: it keeps the task manager and the
// event sinks scripts attach listeners to for the life of the process. Every
// TaskMgr value points to the one holder and none frees it (the class has no
// "__gc"). Interface thread, asserted.
#pragma once

#include "kernel/TaskMgrInterfaces.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "script/runtime/EmbeddedSink.h"
#include "script/taskmgr/BtTaskEventSinks.h"
#include "script/taskmgr/EmuleTaskEventSinks.h"
#include "script/taskmgr/P2spTaskEventSinks.h"
#include "script/taskmgr/TaskMgrEventSinks.h"

namespace ZkTorvane {

class CTaskMgrScriptHolder {
public:
    // REQUIRES: taskMgr non-null; the holder takes a reference.
    explicit CTaskMgrScriptHolder(ITaskMgr* taskMgr) : m_taskMgr(taskMgr) {}
    CTaskMgrScriptHolder(const CTaskMgrScriptHolder&) = delete;
    CTaskMgrScriptHolder& operator=(const CTaskMgrScriptHolder&) = delete;

    ITaskMgr* TaskMgr() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_taskMgr.Get();
    }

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
        ZK_ASSERT_THREAD(m_thread);
        VisitSinks(visit, taskMgrEvents, taskBasicEvents, taskEvents, taskExtraChannelInfoEvents,
                   taskStatusDetailEvents, p2spTaskEvents, p2spTaskStatusDetailEvents, btTaskEvents,
                   btTaskStatusDetailEvents, btFileEvents, emuleTaskEvents,
                   emuleTaskStatusDetailEvents, taskExtraEvents, taskFileOperatorEvents);
    }

private:
    os::ComPtr<ITaskMgr> m_taskMgr;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
