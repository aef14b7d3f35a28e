#include "script/taskmgr/EmuleTaskEventSinks.h"

#include "family/emule/EmuleTaskInterfaces.h"
#include "script/runtime/ScriptObject.h"

namespace ZkTorvane {

// The eD2k class holds the task's ITask face (its parent's methods read it).
HRESULT CEmuleTaskEventSink::ExtraPropertyChanged(IEmuleTask* task, uint32_t property) {
    return RaiseWith(
        0,
        [task](lua_State* L) {
            PushQueriedHolderAsScriptObject<ITask>(L, kEmuleTaskScriptClassName, task);
        },
        property);
}

const EventNameEntry CEmuleTaskEventSink::kNames[] = {{0, u"ExtraPropertyChanged"}, {0, nullptr}};

}  // namespace ZkTorvane
