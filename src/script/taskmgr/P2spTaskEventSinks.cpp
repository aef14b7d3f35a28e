#include "script/taskmgr/P2spTaskEventSinks.h"

#include "family/p2sp/P2spTaskInterfaces.h"
#include "script/runtime/ScriptObject.h"

namespace ZkTorvane {

namespace {

// The P2SP class holds the task's ITask face (its parent's methods read it).
void PushP2spTaskArgument(lua_State* L, IP2spTask* task) {
    PushQueriedHolderAsScriptObject<ITask>(L, kP2spTaskScriptClassName, task);
}

}  // namespace

HRESULT CP2spTaskEventSink::UrlChanged(IP2spTask* task) {
    return RaiseWith(0, [task](lua_State* L) { PushP2spTaskArgument(L, task); });
}

HRESULT CP2spTaskEventSink::ExtraPropertyChanged(IP2spTask* task, uint32_t property) {
    return RaiseWith(
        1, [task](lua_State* L) { PushP2spTaskArgument(L, task); }, property);
}

const EventNameEntry CP2spTaskEventSink::kNames[] = {
    {0, u"UrlChanged"}, {1, u"ExtraPropertyChanged"}, {0, nullptr}};

}  // namespace ZkTorvane
